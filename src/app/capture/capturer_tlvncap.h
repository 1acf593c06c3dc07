#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "app/uikit/progress_dialog.h"
#include "common/interfaces/capture.h"
#include "common/interfaces/scene_detect.h"
#include "platform/object/com_ptr.h"

namespace fw {

class Transcoder;

// The capturer of every device that the capture engine serves: DV camcorders, MicroMV camcorders,
// analog cards and boxes, USB TV and MPEG boxes. The engine finds the devices and builds their graphs;
// this class turns the program's capture device (name, format presets, standard, audio, preview
// window) into the engine's interfaces and capture parameters. It records an intermediate file and
// transcodes it afterwards when the device cannot record the chosen format live.
//
// UI thread, except the notification sink, which the engine calls on its own threads: it only reads
// two values and posts the capture window a message.
class CapturerTlvnCap : public Capturer, public ProgressDlgCallback {
    DECLARE_SERIAL(CapturerTlvnCap)

public:
    // The capture window's message of an engine event: wParam 1 for 16:9, lParam 1 while capturing.
    static constexpr UINT kEventMessage = 3081;

    CapturerTlvnCap();
    // An enumerated engine device.
    explicit CapturerTlvnCap(ITlvnCaptureControl2* control);
    // A device of a type and instance number, whose engine object is made when it is opened.
    CapturerTlvnCap(const GUID& device_type, int device_index);
    ~CapturerTlvnCap() override;
    CapturerTlvnCap* Clone() const override;

    // ---- The engine ----------------------------------------------------------------------------
    // The process's engine manager, made on first use; null when it cannot be made.
    static ITlvnCaptureManager2* GetTlvnCapture();
    static void ReleaseTlvnCapture();
    bool CreateEngineCapturer();
    bool GetInterfaces(ITlvnCaptureControl2* control);
    bool ReadCapabilities();
    bool GetProfileFormat(MovieFormat& format, const std::string& profile_class, int rank);
    void CountProfiles();
    // Whether a capture in `format` records an intermediate file that is transcoded afterwards.
    bool NeedsTranscoding(const MovieFormat& format);
    // The device's capture size nearest the intermediate format's frame size.
    bool FindNearestCaptureSize(LONG& value);
    // The MPEG encoder's quality for this processor and frame size.
    int GetMpegEncodeQuality(int width, int height);

    const GUID& GetCapturerId() const { return _capturer_id; }
    const std::string& GetEngineName() const { return _engine_name; }
    int GetDeviceIndex() const { return _device_index; }
    ITlvnCaptureControl2* GetControl() const { return _control.Get(); }
    ITlvnCaptureDeviceControl* GetDeviceControl() const { return _device_control.Get(); }

    // ---- Set-up and formats --------------------------------------------------------------------
    void ReleaseInterfaces() override;
    bool IsHardwareCapturer() override { return _hardware != 0; }
    int GetFrameWidth(bool pal, bool half, bool maximum, int size_index) override;
    int GetFrameHeight(bool pal, bool half, bool maximum, int size_index) override;
    int GetDefaultFormatIndex() override;
    int GetDefaultAviIndex() override { return 2; }
    int GetDefaultPreviewIndex() override { return 1; }
    int GetDefaultMpegIndex() override { return 0; }
    int GetFormatCount() override;
    int GetFormatTypeCount() override;
    void SplitFormatIndex(int index, int& type, int& preset) override;
    int JoinFormatIndex(int type, int preset) override;
    bool IsFormatTypeAvailable(int type) override;
    bool IsAnalogSource() override { return !_dv; }
    bool IsDigitalSource() override { return _dv != 0; }
    void GetCurrentPreset(MovieFormat& format) override;
    void GetFormatPreset(MovieFormat& format, int index) override;
    bool IsProxyMjpeg() override;
    bool IsDvFormat() override;
    bool IsMpegFormat() override;
    bool IsVr10WdmCapturer() override;
    bool IsNotVr10WdmCapturer() override { return !IsVr10WdmCapturer(); }
    void SetDeviceTypeId(const GUID& id) override { _device_type = id; }
    bool HasTunerInput() override { return _tuner_inputs != 0; }
    bool HasCompositeInput() override { return _composite_inputs != 0; }
    bool HasSecondCompositeInput() override { return _composite_inputs > 1; }
    bool HasSVideoInput() override { return _svideo_inputs != 0; }
    bool HasCapability22() override { return _capability22 != 0; }
    bool LacksCapability22() override { return _capability22 == 0; }
    bool UsesSoundCardMeter() override { return false; }

    // ---- Capture parameters --------------------------------------------------------------------
    void InitVideoStandard() override;
    void InitCaptureParameters() override;
    double GetDataRate() override;
    std::string GetNativeCompressionName() override;
    bool IsCompressorSupported(Compressor* compressor) override;
    bool IsVideoStandardSupported(int standard) override;
    bool IsAudioSampleRateSupported(int rate, const std::string& compression) override;
    bool IsAudioFormatSupported(int channels, int bits, const std::string& compression) override;
    void FitFrameWidth(int& width, int& height, int wanted, const std::string& compression) override;
    void FitFrameHeight(int& width, int& height, int wanted, const std::string& compression) override;
    bool IsMpegCaptureModeAvailable(int mode) override;
    void GetDataRateLimits(int type, int& minimum, int& maximum) override;
    bool IsSlowMachine() override;
    bool NeedsMpegWarning(const MovieFormat& format) override;
    std::string GetCaptureFileExtension() override;
    bool IsAviMux() override;

    // ---- Run time ------------------------------------------------------------------------------
    bool OnSelected() override;
    bool Initialize() override;
    void ShowConnectionHint() override;
    void Close() override;
    bool Activate(bool on) override;
    bool StartPreview() override;
    bool StopPreview() override;
    bool StopGrabPreview() override;
    bool StartGrabPreview() override;
    bool StartCapture() override;
    bool StopCapture() override;
    void SetCaptureFileName(const std::string& name) override;
    bool SetMaxCaptureSeconds(int seconds) override;
    bool IsCaptureTimeUp() override;
    HRESULT GetRecordingResult() override;
    bool GetCaptureCounters(int32_t& frames, int32_t& dropped) override;
    void GrabFrame(RefPtr<Dib>& out) override;
    void SetPreviewWindow(CWnd* window, const RECT& rect) override;
    void OnPreviewMoved(int x, int y) override;
    void OnPreviewPainted(int x, int y) override;
    void RedrawPreview() override;
    void GetStartTimecode(int32_t& out) override;
    int GetSceneDetectMode() override;
    bool CanSplitScene() override { return true; }
    bool SplitScene() override;
    bool GetNextSceneFrame(Dib* dib, int32_t& scene) override;
    bool IsSceneDetectModeSupported(int mode) override;
    void SetAudioPreview(bool video, bool audio) override;
    // An open device shows its picture only through its preview control. Below 1000 MHz choosing
    // the device turned the picture off, so turning it on again is warned of.
    bool CanPreviewDuringCapture() override;
    bool NeedsPreviewWarning() override;
    bool SetAudioDevice(const std::string& device, const std::string& input) override;
    int GetAudioInputCount() override;
    bool GetAudioInputInfo(int index, std::string& device, std::string& input, int& id) override;
    void SelectDefaultAudioInput() override;
    bool GetRecordLevels(int& left, int& right) override;
    bool GetBalanceAndVolume(int& balance, int& volume) override;
    void SetAudioBalanceAndVolume(int balance, int volume) override;
    bool IsRecordLevelAdjustable() override;
    bool RecordLevelAvailable() override { return true; }
    bool HasVolumeControl() override;
    int SelectVideoInput(int kind) override;
    bool IsVideoParameterAvailable(int k) override;
    int SetVideoParameter(int k, int value) override;
    int GetVideoParameterMax(int k) override;
    int GetVideoParameterMin(int k) override;
    int GetVideoParameterDefault(int k) override;
    bool IsDvDevice() override;
    bool IsDeviceAvailable() override;
    void DeleteTemporaryFile() override;
    bool SupportsVcrInput() override;

    // ---- The TV tuner --------------------------------------------------------------------------
    virtual bool SetTvChannel(int channel);
    virtual int GetTvChannel() { return _channel; }
    virtual bool IsTvChannelInRange(int channel) { return channel >= _min_channel && channel < _max_channel; }
    virtual int Reserved15() { return _reserved; }
    virtual int GetMinTvChannel() { return _min_channel; }
    virtual int GetMaxTvChannel() { return _max_channel; }

    bool StartPreviewMode(bool grab);
    bool InitTuner();
    void ShowTunerProperties();

    // ---- Transcoding ---------------------------------------------------------------------------
    // The progress dialog's job while the transcoder renders; posts the dialog's close at the end.
    void TranscoderProgress(ProgressDlg* dialog);
    void CancelTranscoding() { _transcode_cancelled = 1; }
    bool IsTranscoding() const { return _transcode != 0; }
    const std::string& GetTemporaryFileName() const { return _temporary_file; }
    void Run(ProgressDlg* dialog) override { TranscoderProgress(dialog); }
    void Cancel(ProgressDlg*) override { CancelTranscoding(); }

    // ---- The engine's notifications ------------------------------------------------------------
    // The sink registered with the engine capturer. Its count never deletes it: it lives as long as
    // the capturer.
    class Notification final : public ITlvnCaptureNotification {
    public:
        explicit Notification(CapturerTlvnCap& owner) : _owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override { return static_cast<ULONG>(++_refs); }
        ULONG Release() override { return static_cast<ULONG>(--_refs); }
        HRESULT OnEvent(GUID capturer_id, ULONG event_id) override {
            return _owner.OnEvent(capturer_id, event_id);
        }

    private:
        CapturerTlvnCap& _owner;
        std::atomic<LONG> _refs{0};
    };
    ITlvnCaptureNotification* GetNotificationSink() { return &_notification; }
    HRESULT OnEvent(GUID capturer_id, ULONG event_id);

private:
    void ClearFields();
    void FitFrameSize(int& width, int& height, int wanted, const std::string& compression, bool by_width);
    // The standard that profiles are matched against: 0 for NTSC and the fourth standard, else 1.
    int WantedProfileStandard();
    bool IsType(const GUID& id) const { return IsEqualGUID(_device_type, id); }
    int DvCount() const { return _dv ? 1 : 0; }
    int AviCount() const { return _avi ? _avi_profiles + _custom_entry : 0; }
    int MpegCount() const { return _mpeg ? _mpeg_profiles + _custom_entry : 0; }
    int ProxyCount() const { return _proxy ? _proxy_profiles + 1 : 0; }
    bool ReadParameter(const GUID& id, LONG& value);
    void ReleaseSceneDetector();
    void NameFromTable();

    GUID _capturer_id{};
    std::string _engine_name;
    int32_t _device_index = 0;
    int32_t _time_limit = 0;
    uint32_t _start_time = 0;
    int32_t _frames_baseline = 0;
    int32_t _dropped_baseline = 0;
    int32_t _hardware = 0;
    int32_t _composite_inputs = 0;
    int32_t _svideo_inputs = 0;
    int32_t _tuner_inputs = 0;
    int32_t _avi = 0, _mpeg = 0, _proxy = 0, _dv = 0;
    int32_t _kind2 = 0, _kind0 = 0;
    int32_t _min_channel = 0, _max_channel = 0, _channel = 0;
    Notification _notification{*this};
    int32_t _avi_profiles = 0, _mpeg_profiles = 0, _proxy_profiles = 0;
    int32_t _custom_entry = 0;
    int32_t _capability22 = 0;
    std::vector<int> _encodings;
    int32_t _transcode = 0;
    std::atomic<int32_t> _transcode_cancelled{0};
    // Set once the progress dialog has told the user that the rendering failed.
    std::atomic<bool> _transcode_failure_told{false};
    MovieFormat _intermediate_format;
    std::string _temporary_file;
    std::unique_ptr<Transcoder> _transcoder;
    int32_t _reserved = 0;

    ComPtr<ITlvnCaptureControl2> _control;
    ComPtr<ITlvnCaptureControl3> _control3;
    ComPtr<ITlvnCaptureVideoControl> _video_control;
    ComPtr<ITlvnCaptureAudioControl> _audio_control;
    ComPtr<ITlvnCapturePreviewControl> _preview_control;
    ComPtr<ITlvnCaptureProfileEnumerator> _profiles;
    ComPtr<ITlvnCaptureTunerControl> _tuner_control;
    ComPtr<ITlvnCaptureDeviceControl> _device_control;
    ComPtr<ISceneDetect> _scene_detector;
};

// The name under which a capture to `target` records its intermediate file: the extension replaced
// by ".avi", and a number added while a file of that name exists.
std::string IntermediateCaptureName(const std::string& target);

}  // namespace fw
