#pragma once

#include <cstdint>
#include <string>

#include "app/foundation/ref_object.h"
#include "app/media/audio/wave_meter.h"
#include "app/model/movie_format.h"
#include "common/graph/egraph.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/win_types.h"

class CWnd;

namespace fw {

class AudioMixer;
class Compressor;
class Dib;

// A device that can record video: a DV camcorder, an analog card or box, an MPEG board, a TV card.
// The capture windows, the capture settings, the options pages, batch capture and the outputters
// talk to capture devices only through this class. Every operation has a default, and the defaults
// describe a software Motion-JPEG capture device with a sound-card input, so a device class overrides
// only what its hardware does differently.
//
// The base also holds the capture format model: a flat format index addresses the presets that the
// capture settings offer; each preset builds a `MovieFormat`.
//
// Video parameters are numbered as the processing amplifier's properties: 0 brightness, 1 contrast,
// 2 hue, 3 saturation, 4 sharpness, 5 gamma, 6 colour enable, 7 white balance, 8 backlight
// compensation, 9 gain. Audio balance runs from -100 (left only) to +100 (right only).
//
// UI thread only.
class Capturer : public RefObject {
    DECLARE_SERIAL(Capturer)

public:
    // The lParam of the capture window's engine message when the capture must end: the device
    // stopped sending, or the medium refused the capture file's data.
    static constexpr LPARAM kEngineStopCondition = 1, kEngineWriteRefused = 2;

    // The name of a capturer that was never named.
    static constexpr const char* kVirtualName = "VIRTUAL capturer!";
    // The state word; device classes define the values above 0 (1 idle, 2 previewing, 3 capturing,
    // 4 grab preview).
    static constexpr int kClosed = 0, kIdle = 1, kPreviewing = 2, kCapturing = 3, kGrabPreview = 4;
    // Format types.
    static constexpr int kTypeDv = 0, kTypeAvi = 1, kTypeMpeg = 2, kTypeProxy = 3;
    // Video parameter indexes.
    static constexpr int kBrightness = 0, kContrast = 1, kHue = 2, kSaturation = 3, kSharpness = 4;

    Capturer();
    ~Capturer() override;
    // A new capturer of the same class with nothing copied.
    Capturer* Clone() const override;

    // ---- Identity and life ---------------------------------------------------------------------
    virtual void SetName(const std::string& name) { _name = name; }
    virtual std::string GetName() { return _name; }
    virtual void SetDeviceName(const std::string& name) { _device_name = name; }
    virtual std::string GetDeviceName() { return _device_name; }
    virtual int GetState() { return _state; }
    // Called when the capturer becomes the current one.
    virtual bool OnSelected() { return false; }
    // Opens the device.
    virtual bool Initialize() { return false; }
    virtual bool IsOpen() { return _state != kClosed; }
    virtual void ShowConnectionHint();
    virtual void Close();
    // The device going on (true) or off line.
    virtual bool Activate(bool /*on*/) { return true; }
    virtual int Reserved1() { return 0; }
    // Drops every device interface.
    virtual void ReleaseInterfaces() {}
    virtual void InitVideoStandard() {}
    // Pushes the capture format to the device.
    virtual void InitCaptureParameters() {}
    virtual void RefreshDevice() {}
    virtual bool IsHardwareCapturer() { return false; }
    virtual void Reserved2() {}

    // ---- Preview and recording -----------------------------------------------------------------
    virtual bool IsPreviewing() { return _state == kPreviewing; }
    virtual bool StartPreview() { return false; }
    virtual bool StopPreview() { return false; }
    virtual bool Reserved3() { return false; }
    virtual bool IsCapturing() { return _state == kCapturing; }
    virtual int StopLevelMeter();
    virtual bool StartCapture() { return false; }
    virtual bool StopCapture() { return false; }
    // Stored only while the device is open.
    virtual void SetCaptureFileName(const std::string& name);
    virtual std::string GetCaptureFileName() { return _capture_file_name; }
    // The DV capture window passes 10.
    virtual bool Reserved4(int /*value*/) { return true; }
    virtual bool SetMaxCaptureSeconds(int /*seconds*/) { return true; }
    virtual int SelectVideoInput(int kind);
    virtual int GetVideoInput() { return _video_input; }
    virtual void SetAudioPreview(bool /*video*/, bool /*audio*/) {}
    // Whether the picture can show while the device records, whether the user may turn that off,
    // and whether turning it on deserves a warning because it may cost frames on this machine.
    // The choice is kept in the option word (1 on, 0 off); a capture reads it from the settings.
    virtual bool CanPreviewDuringCapture() { return true; }
    virtual bool PreviewDuringCaptureOptional() { return true; }
    virtual bool NeedsPreviewWarning() { return false; }
    virtual void SetPreviewDuringCapture(bool on) { SetOption(on ? 1 : 0); }
    // The tape deck's state and time code, handed on by the camcorder control's worker thread each
    // time it polls them while it is asked to.
    virtual void OnTransportStatus(int /*state*/, int32_t /*timecode*/) {}
    virtual bool IsCaptureTimeUp() { return false; }
    // How the device's recording ended, or is going: S_OK while it runs or when it ended as asked;
    // a failure when it stopped on its own (a full disk, a device that stopped sending) or got
    // nothing at all.
    virtual HRESULT GetRecordingResult() { return S_OK; }
    virtual bool AddsCapturedFileToAlbum() { return true; }
    virtual bool StartGrabPreview() { return false; }
    virtual bool StopGrabPreview() { return false; }
    // The next frame of the device, or null.
    virtual void GrabFrame(RefPtr<Dib>& out);
    virtual void SetPreviewWindow(CWnd* window, const RECT& rect);
    virtual void OnPreviewMoved(int, int) {}
    virtual void OnPreviewPainted(int, int) {}
    virtual void RedrawPreview() {}
    virtual bool GetCaptureCounters(int32_t& frames, int32_t& dropped);
    virtual void GetStartTimecode(int32_t& out) { out = 0; }
    virtual int GetSceneDetectMode() { return 0; }
    virtual bool CanSplitScene() { return false; }
    virtual bool SplitScene() { return false; }
    virtual bool GetNextSceneFrame(Dib* /*dib*/, int32_t& /*scene*/) { return false; }

    // ---- Files and compressors -----------------------------------------------------------------
    virtual std::string GetCaptureFileExtension();
    virtual std::string GetCaptureFileFilter();
    virtual std::string GetDvCompressionName() { return "DV"; }
    virtual std::string GetNativeCompressionName() { return "ROZ1"; }
    virtual int GetDeviceClassCode() { return 2; }
    // -1: no preference.
    virtual int GetPreferredOutputType() { return -1; }
    virtual bool HasOverlayPreview() { return false; }
    virtual bool IsCompressorSupported(Compressor* compressor);
    // Nonzero when the device has its own chooser of compressors, which lets the format page list
    // every installed one.
    virtual int GetCodecChooser() { return 0; }

    // ---- Frame sizes ---------------------------------------------------------------------------
    virtual int GetFrameWidth(bool pal, bool half, bool maximum, int size_index);
    virtual int GetFrameHeight(bool pal, bool half, bool maximum, int size_index);
    virtual int GetMaxFrameWidth(bool pal) { return pal ? 720 : 608; }
    virtual int GetMaxFrameHeight(bool pal) { return pal ? 540 : 464; }
    virtual void SetFrameSize(MovieFormat& format, bool half_width, bool half_height, bool maximum);
    virtual bool IsHalfWidth(const MovieFormat& format);
    virtual bool IsHalfHeight(const MovieFormat& format);
    virtual bool IsMaxWidth(const MovieFormat& format);

    // ---- Format model --------------------------------------------------------------------------
    virtual int GetDefaultFormatIndex() { return 0; }
    virtual int GetDefaultAviIndex() { return 0; }
    virtual int GetDefaultPreviewIndex() { return 0; }
    virtual int GetDefaultMpegIndex() { return 0; }
    virtual int GetFormatCount() { return 4; }
    virtual int GetFormatTypeCount() { return 0; }
    virtual int GetPresetCount(int type);
    virtual void SplitFormatIndex(int index, int& type, int& preset);
    virtual int JoinFormatIndex(int /*type*/, int preset) { return preset; }
    virtual bool IsFormatTypeAvailable(int /*type*/) { return false; }
    virtual std::string GetFormatTypeName(int type);
    virtual double GetDataRate();
    virtual void SetCaptureFormat(const MovieFormat& format) { _capture_format = format; }
    virtual void GetCaptureFormat(MovieFormat& format) { format = _capture_format; }
    virtual void GetCurrentPreset(MovieFormat& format);
    virtual void GetFormatPreset(MovieFormat& format, int index);
    virtual void BuildLowPreset(MovieFormat& format);
    virtual void BuildMediumPreset(MovieFormat& format);
    virtual void BuildHighPreset(MovieFormat& format);
    virtual void BuildCustomPreset(MovieFormat& format);
    virtual void BuildNamedHighPreset(MovieFormat& format);
    virtual void GetTypePreset(MovieFormat& format, int preset);
    virtual void BuildAviHighPreset(MovieFormat& format);
    virtual void BuildAviMediumPreset(MovieFormat& format);
    virtual void BuildAviLowPreset(MovieFormat& format);
    virtual void BuildAviCustomPreset(MovieFormat& format);
    virtual void BuildDvPreset(MovieFormat& format);
    virtual void BuildMpegPreset(MovieFormat& format, int mpeg_type);
    virtual void BuildMpegCustomPreset(MovieFormat& format);

    // ---- Audio ---------------------------------------------------------------------------------
    virtual bool CanUseAudioMixer(AudioMixer* /*mixer*/) { return false; }
    virtual std::string GetAudioDevice() { return _audio_device; }
    virtual std::string GetAudioInput() { return _audio_input; }
    virtual bool SetAudioDevice(const std::string& device, const std::string& input);
    virtual int GetAudioInputCount();
    virtual bool GetAudioInputInfo(int index, std::string& device, std::string& input, int& id);
    virtual bool GetRecordLevels(int& left, int& right);
    virtual bool GetBalanceAndVolume(int& balance, int& volume);
    virtual void SetAudioBalanceAndVolume(int balance, int volume);
    virtual void SelectDefaultAudioInput() {}

    // ---- Kind and capabilities -----------------------------------------------------------------
    // Chooses the DV capture window.
    virtual bool IsDvDevice() { return false; }
    virtual void Reserved6(int) {}
    virtual bool IsAnalogSource() { return true; }
    virtual bool IsDigitalSource() { return !IsAnalogSource() && GetFormatCount() >= 2; }
    virtual bool IsSceneDetectModeSupported(int /*mode*/) { return false; }
    virtual bool HasTunerInput() { return false; }
    virtual bool HasCapability22() { return false; }
    virtual bool HasCompositeInput() { return true; }
    virtual bool HasSecondCompositeInput() { return false; }
    virtual bool HasSVideoInput() { return true; }
    virtual bool LacksCapability22() { return false; }
    virtual bool HasAudioMixerControl() { return false; }
    virtual bool IsAviMux() { return false; }
    virtual bool HasVolumeControl() { return true; }
    virtual bool IsRecordLevelAdjustable();
    virtual bool RecordLevelAvailable();
    virtual bool CanChangeSourceWhileCapturing() { return true; }
    virtual bool Reserved7() { return true; }
    virtual bool IsProxyMjpeg() { return false; }
    virtual bool IsDvFormat() { return false; }
    virtual bool IsMpegFormat() { return false; }
    virtual bool Reserved8() { return false; }
    virtual bool IsVr10WdmCapturer() { return false; }
    virtual bool IsNotVr10WdmCapturer() { return true; }
    virtual bool UsesSoundCardMeter() { return true; }
    virtual bool SupportsVcrInput() { return false; }

    // ---- Picture controls ----------------------------------------------------------------------
    virtual bool IsVideoParameterAvailable(int k);
    virtual bool IsBrightnessAvailable() { return IsVideoParameterAvailable(kBrightness); }
    virtual bool IsContrastAvailable() { return IsVideoParameterAvailable(kContrast); }
    virtual bool IsHueAvailable() { return IsVideoParameterAvailable(kHue); }
    virtual bool IsSaturationAvailable() { return IsVideoParameterAvailable(kSaturation); }
    virtual bool IsSharpnessAvailable() { return IsVideoParameterAvailable(kSharpness); }
    virtual int SetVideoParameter(int /*k*/, int value) { return value; }
    virtual int SetBrightness(int value) { return SetVideoParameter(kBrightness, value); }
    virtual int SetContrast(int value) { return SetVideoParameter(kContrast, value); }
    virtual int SetSharpness(int value) { return SetVideoParameter(kSharpness, value); }
    virtual int SetHue(int value) { return SetVideoParameter(kHue, value); }
    virtual int SetSaturation(int value) { return SetVideoParameter(kSaturation, value); }
    virtual int GetVideoParameterMax(int /*k*/) { return 255; }
    virtual int GetBrightnessMax() { return GetVideoParameterMax(kBrightness); }
    virtual int GetContrastMax() { return GetVideoParameterMax(kContrast); }
    virtual int GetSharpnessMax() { return GetVideoParameterMax(kSharpness); }
    virtual int GetHueMax() { return GetVideoParameterMax(kHue); }
    virtual int GetSaturationMax() { return GetVideoParameterMax(kSaturation); }
    virtual int GetVideoParameterMin(int /*k*/) { return 0; }
    virtual int GetBrightnessMin() { return GetVideoParameterMin(kBrightness); }
    virtual int GetContrastMin() { return GetVideoParameterMin(kContrast); }
    virtual int GetSharpnessMin() { return GetVideoParameterMin(kSharpness); }
    virtual int GetHueMin() { return GetVideoParameterMin(kHue); }
    virtual int GetSaturationMin() { return GetVideoParameterMin(kSaturation); }
    virtual int GetVideoParameterDefault(int k) {
        return (GetVideoParameterMax(k) + GetVideoParameterMin(k)) / 2;
    }
    virtual int GetBrightnessDefault() { return GetVideoParameterDefault(kBrightness); }
    virtual int GetContrastDefault() { return GetVideoParameterDefault(kContrast); }
    virtual int GetSharpnessDefault() { return GetVideoParameterDefault(kSharpness); }
    virtual int GetHueDefault() { return GetVideoParameterDefault(kHue); }
    virtual int GetSaturationDefault() { return GetVideoParameterDefault(kSaturation); }

    // ---- Standard, rates and limits ------------------------------------------------------------
    virtual double GetCaptureDataRate();
    virtual bool IsVideoStandardSupported(int standard) { return standard == 0 || standard == 1; }
    virtual bool SetVideoStandard(int standard);
    virtual void SetWideScreen(bool wide) { _capture_format.Set16x9(wide); }
    virtual void SetDeviceTypeId(const GUID& id) { _device_type = id; }
    virtual const GUID& GetDeviceTypeId() { return _device_type; }
    virtual bool IsDeviceAvailable() { return false; }
    virtual bool IsNativeFrameRate(double rate);
    virtual bool IsPcmAudio(const std::string& compression) {
        return compression.empty() || compression == "PCM";
    }
    virtual bool IsAudioSampleRateSupported(int /*rate*/, const std::string& /*compression*/) { return true; }
    virtual bool IsAudioFormatSupported(int /*channels*/, int bits, const std::string& /*compression*/) {
        return bits != 8;
    }
    virtual void FitFrameWidth(int& width, int& height, int wanted, const std::string& compression);
    virtual void FitFrameHeight(int& width, int& height, int wanted, const std::string& compression);
    // Whether the user may type the frame size of a custom format.
    virtual bool CanSetFrameSize() { return true; }
    // Whether MPEG can be captured at full quality as well as in draft mode.
    virtual bool SupportsFullQualityMpeg() { return true; }
    virtual bool Reserved11() { return true; }
    virtual int GetOption() { return _option; }
    virtual void SetOption(int option) { _option = option; }
    virtual void DeleteTemporaryFile() {}
    virtual bool IsMpegCaptureModeAvailable(int /*mode*/) { return false; }
    virtual bool AcceptsFrameSize(int /*width*/, int /*height*/) { return true; }
    // Whether the device sizes its frames by full or half width and height (and its own full size)
    // rather than by typed sizes.
    virtual bool HasResolutionOptions() { return false; }
    // Whether the compressor may be listed when every installed compressor is asked for.
    virtual bool SupportsCompressorWhenListingAll(Compressor* /*compressor*/) { return false; }
    virtual void GetDataRateLimits(int type, int& minimum, int& maximum);
    virtual bool IsSlowMachine() { return false; }
    virtual bool NeedsMpegWarning(const MovieFormat& /*format*/) { return false; }

    // ---- Not virtual ---------------------------------------------------------------------------
    int GetVideoStandard() const { return _capture_format.GetVideoStandard(); }
    // The video input a device starts on: the first composite input, on every device.
    int GetDefaultVideoSource() const { return 0; }
    bool IsWideScreen() const { return _capture_format.Is16x9(); }
    void GetProxyPreset(MovieFormat& format, int index);
    CWnd* GetPreviewWindow() const { return _preview_window; }
    const RECT& GetPreviewRect() const { return _preview_rect; }

protected:
    // Every preset row's common part: standard, frame size of `size_index`, rate, audio switch,
    // Motion-JPEG with quality, the default audio compression.
    void BuildPresetRow(MovieFormat& format, int size_index, int quality, int rate, int bits, int channels);
    // Whether this is the capture manager's current capturer.
    bool IsCurrent();

    MovieFormat _capture_format;
    WaveMeter _level_meter;
    CWnd* _preview_window = nullptr;
    RECT _preview_rect{0, 0, 0, 0};
    int32_t _state = kClosed;
    int32_t _video_input = -1;
    std::string _name = kVirtualName;
    std::string _device_name;
    EFilter _video_filter;
    EFilter _audio_filter;
    std::string _audio_device;
    std::string _audio_input;
    int32_t _option = 0;
    GUID _device_type{};
    std::string _capture_file_name;
};

}  // namespace fw
