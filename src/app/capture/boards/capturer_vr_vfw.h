#pragma once

#include <atomic>
#include <string>

#include "app/capture/boards/vr_capture_server.h"
#include "app/capture/capturer.h"

namespace fw {

// The VR10 and VR30 Motion-JPEG capture cards under their old drivers. No graph is built: the card's
// OLE capture server owns the card, draws the preview into the program's window, writes the AVI
// file and reports progress through a callback.
//
// The callback runs on the server's thread and only writes the atomic counters and the done flag,
// which the UI thread polls.
class CapturerVrVfw : public Capturer {
    DECLARE_SERIAL(CapturerVrVfw)

public:
    static constexpr int kCapsBytes = 292;

    CapturerVrVfw();
    ~CapturerVrVfw() override;
    CapturerVrVfw* Clone() const override;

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
    bool StartGrabPreview() override;
    bool StopGrabPreview() override;
    void GrabFrame(RefPtr<Dib>& out) override;
    void OnPreviewMoved(int, int) override;
    void OnPreviewPainted(int, int) override;
    bool GetCaptureCounters(int32_t& frames, int32_t& dropped) override;
    bool IsCaptureTimeUp() override { return _capture_done.load(); }
    bool SetMaxCaptureSeconds(int seconds) override;
    int SelectVideoInput(int kind) override;
    void SetAudioPreview(bool video, bool audio) override;
    void SetCaptureFormat(const MovieFormat& format) override;
    std::string GetDvCompressionName() override { return "VR10 MJPEG"; }
    std::string GetNativeCompressionName() override { return "VR10 MJPEG"; }
    int GetDeviceClassCode() override { return 4; }
    int GetPreferredOutputType() override { return 2; }
    int GetDefaultFormatIndex() override { return 1; }
    void SplitFormatIndex(int index, int& type, int& preset) override {
        type = 1;
        preset = index;
    }
    int GetMaxFrameWidth(bool pal) override { return pal ? 720 : 608; }
    int GetMaxFrameHeight(bool pal) override { return pal ? 540 : 464; }
    // The square-pixel full frame.
    virtual int GetSquareFrameWidth(bool pal) { return pal ? 768 : 640; }
    virtual int GetSquareFrameHeight(bool pal) { return pal ? 576 : 480; }
    int GetFrameWidth(bool pal, bool half, bool maximum, int size_index) override;
    int GetFrameHeight(bool pal, bool half, bool maximum, int size_index) override;
    void BuildLowPreset(MovieFormat& format) override;
    void BuildMediumPreset(MovieFormat& format) override;
    void BuildHighPreset(MovieFormat& format) override;
    bool CanUseAudioMixer(AudioMixer* mixer) override;
    void SelectDefaultAudioInput() override;
    bool IsSceneDetectModeSupported(int mode) override { return mode >= 1 && mode <= 3; }
    bool IsVideoStandardSupported(int standard) override { return standard >= 0 && standard <= 2; }
    bool IsAudioSampleRateSupported(int rate, const std::string& compression) override;
    bool IsVr10WdmCapturer() override { return true; }
    bool IsNotVr10WdmCapturer() override { return false; }
    int SetBrightness(int value) override { return _server.SetVideoParameter(2, value); }
    int SetContrast(int value) override { return _server.SetVideoParameter(1, value); }
    int SetSharpness(int value) override { return _server.SetVideoParameter(3, value); }
    int SetHue(int value) override { return _server.SetVideoParameter(4, value); }
    int SetSaturation(int value) override { return _server.SetVideoParameter(0, value); }
    int GetBrightnessMax() override { return ParameterMax(120); }
    int GetContrastMax() override { return ParameterMax(110); }
    int GetSharpnessMax() override { return ParameterMax(130); }
    int GetHueMax() override { return ParameterMax(140); }
    int GetSaturationMax() override { return ParameterMax(100); }

    // What the server's callback reports for this capturer; 0 (1 for another's).
    int32_t OnServerCallback(int32_t mode, int32_t value);
    // The capturer whose callback is registered, or null.
    static CapturerVrVfw* GetRegistered();
    VrCaptureServer& GetServer() { return _server; }
    int GetTimeLimit() const { return _time_limit; }

private:
    void BuildPreset(MovieFormat& format, bool half_width, bool half_height, bool maximum, int name,
                     int rate);
    int ParameterMax(int id);

    std::string _default_file_name;
    std::atomic<int32_t> _captured_frames{0};
    std::atomic<int32_t> _dropped_frames{0};
    std::atomic<bool> _capture_done{false};
    int _time_limit = 0;
    VrCaptureServer _server;
    unsigned char _caps[kCapsBytes] = {};
    int _audio_enabled = 0;
    // The user value the callback is registered with.
    int32_t _callback_user = 0;
};

// The callback the server calls.
int32_t VrServerCallback(int32_t mode, int32_t value, int32_t user);

}  // namespace fw
