#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "app/uikit/dib_static.h"
#include "common/interfaces/hal_server.h"
#include "platform/object/com_ptr.h"

namespace fw {

// The analog/DV capture board that the hardware-abstraction server drives. It captures DV to the
// file the capture window chooses, shows the live picture as the board's overlay inside the
// player's video window, meters the sound's peaks, sets the record volume and balance and the
// picture controls, and grabs single pictures.
//
// The server calls the two sinks on its own threads; they only touch the atomic counters and the
// picture hand-over. Everything else runs on the UI thread.
//
// While the board's picture is shown it keeps the player's video window from erasing its background:
// a background erase hides the overlay and shows it again in its place.
class CapturerHAL : public Capturer, public EraseHandler {
    DECLARE_SERIAL(CapturerHAL)

public:
    CapturerHAL();
    ~CapturerHAL() override;
    CapturerHAL* Clone() const override;

    // Whether the server has a capture board; `name` gets the board's display name. The server is
    // asked until it answers once.
    static bool IsHardwarePresent(std::string* name);

    // The player's video window is about to erase its background.
    void OnErase(CDC* dc) override;

    bool Initialize() override;
    bool Activate(bool on) override;
    void ReleaseInterfaces() override;
    void InitVideoStandard() override;
    void InitCaptureParameters() override;
    void RefreshDevice() override;
    bool StartPreview() override;
    bool StopPreview() override;
    bool StartCapture() override;
    bool StopCapture() override;
    bool SetMaxCaptureSeconds(int seconds) override;
    int SelectVideoInput(int kind) override;
    void SetAudioPreview(bool video, bool audio) override;
    bool IsCaptureTimeUp() override;
    bool StartGrabPreview() override;
    bool StopGrabPreview() override;
    void GrabFrame(RefPtr<Dib>& out) override;
    void OnPreviewMoved(int, int) override;
    void OnPreviewPainted(int, int) override;
    bool GetCaptureCounters(int32_t& frames, int32_t& dropped) override;
    int GetSceneDetectMode() override { return 0; }
    bool CanSplitScene() override { return true; }
    bool SplitScene() override { return true; }
    std::string GetDvCompressionName() override { return "DV"; }
    std::string GetNativeCompressionName() override { return "DV"; }
    int GetDeviceClassCode() override { return 4; }
    int GetPreferredOutputType() override { return 4; }
    bool IsCompressorSupported(Compressor* compressor) override;
    int GetMaxFrameWidth(bool) override { return 720; }
    int GetMaxFrameHeight(bool pal) override { return pal ? 576 : 480; }
    int GetDefaultPreviewIndex() override { return 0; }
    int GetFormatCount() override { return 1; }
    void SetCaptureFormat(const MovieFormat& format) override;
    void GetFormatPreset(MovieFormat& format, int index) override;
    void BuildHighPreset(MovieFormat& format) override { GetFormatPreset(format, 0); }
    bool CanUseAudioMixer(AudioMixer* mixer) override;
    int GetAudioInputCount() override { return 1; }
    bool GetAudioInputInfo(int index, std::string& device, std::string& input, int& id) override;
    bool GetRecordLevels(int& left, int& right) override;
    bool IsAnalogSource() override { return false; }
    bool IsSceneDetectModeSupported(int mode) override { return mode >= 1 && mode <= 3; }
    bool HasAudioMixerControl() override { return true; }
    bool IsAviMux() override { return true; }
    bool IsRecordLevelAdjustable() override { return true; }
    bool RecordLevelAvailable() override { return true; }
    bool IsNotVr10WdmCapturer() override { return false; }
    bool IsVideoParameterAvailable(int k) override;
    int SetBrightness(int value) override;
    int SetContrast(int value) override;
    int SetSharpness(int value) override;
    int SetHue(int value) override;
    int SetSaturation(int value) override;
    int GetBrightnessMax() override { return 256; }
    int GetContrastMax() override { return 256; }
    int GetSharpnessMax() override { return 256; }
    int GetHueMax() override { return 256; }
    int GetSaturationMax() override { return 256; }
    bool IsVideoStandardSupported(int standard) override { return standard >= 0 && standard <= 2; }
    bool IsNativeFrameRate(double rate) override;
    bool IsAudioSampleRateSupported(int rate, const std::string& compression) override;

    bool UpdateCaptureWindow(int mode);
    bool EnableAudioPreview(bool on);
    bool SetRecordVolume(unsigned left, unsigned right);
    bool SetVideoInControl(const GUID& id, int value, bool scale);
    // The time the free space of `root`'s volume holds at the capture's byte rate, 90 % of it, in
    // 100-ns units; with `fat_limit` a FAT volume counts at most 4294967295 bytes.
    static int64_t ComputeCaptureLimit(const char* root, IKALObject* capture_control, bool fat_limit);

    // The server's sinks call these.
    void OnDroppedSamples(long video, long audio, long other);
    void OnBuffer(IKALBuffer* buffer);

    bool IsInitialised() const { return _initialised; }
    bool IsAudioPreviewOn() const { return _audio_preview_on; }
    int GetVideoInputValue() const { return _video_input_value; }
    int GetFrameHeightValue() const { return _frame_height; }

private:
    // Stops being the erase handler of the picture window, if it still exists.
    void LeaveEraseWindow();
    HRESULT SetSystemState(int state);
    int ReadSystemState(int fallback);
    ComPtr<IKALClock> ControlClock() const;
    void ReleaseHeld();

    int _max_capture_seconds = 0;
    bool _audio_enabled = false;
    bool _video_enabled = true;
    bool _audio_preview_on = false;
    ComPtr<IKALRoot> _root;
    int _attach_cookie = 0;
    bool _attached = false;
    ComPtr<IKALObject> _system;
    ComPtr<IKALObject> _capture_control;
    ComPtr<IKALObject> _overlay;
    bool _initialised = false;
    // The picture window this capturer is the erase handler of; null while none.
    HWND _erase_window = nullptr;
    GUID _device_class_id{};
    GUID _device_instance_id{};
    unsigned _device_index = 0;
    int _video_input_value = -1;
    int _frame_width = 720;
    int _frame_height = 480;
    std::atomic<int> _dropped_video{0};
    std::atomic<int> _dropped_audio{0};
    uint32_t _capture_start_time = 0;
    ComPtr<IUnknown> _drop_sink;
    DWORD _drop_cookie = 0;
    ComPtr<IUnknown> _buffer_sink;
    DWORD _buffer_cookie = 0;
    ComPtr<IKALObject> _video_stream;
    // The last requested DV frame, published by the sink once it is copied.
    std::atomic<std::vector<BYTE>*> _picture{nullptr};
    std::atomic<int> _picture_requests{0};
    std::string _audio_device_name = "Talverne Kanto source";
};

}  // namespace fw
