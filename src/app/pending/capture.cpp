/*
 * Answers questions about the current capture and output devices and wraps the current capturer
 * for the channel controls and the frame grabber. The plain questions fetch the device anew on
 * each call and give an empty optional when there is none. The tuner and grabber interfaces are
 * served by two static adapters, which CurrentTunerCapturer and CurrentGrabCapturer point at the
 * current capturer before returning them. All callers thus share one adapter of each kind, and a
 * later call can redirect a pointer handed out earlier.
 */
#include "app/pending/capture.h"

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/hal_audio_mixer.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer_tlvncap.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "common/bitmap/dib.h"

namespace fw::pending {

// The settings' defaults come from the current capturer once the capture manager has one.
std::optional<int> DefaultConformer() {
    // An empty optional keeps "no capturer" apart from a real class code of 0; the functions below
    // follow the same pattern.
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<int>(capturer->GetDeviceClassCode()) : std::nullopt;
}
std::optional<int> DefaultVideoSource() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<int>(capturer->GetDefaultVideoSource()) : std::nullopt;
}
std::optional<int> DefaultAviIndex() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<int>(capturer->GetDefaultAviIndex()) : std::nullopt;
}
std::optional<int> DefaultPreviewIndex() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<int>(capturer->GetDefaultPreviewIndex()) : std::nullopt;
}
std::optional<int> DefaultMpegIndex() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<int>(capturer->GetDefaultMpegIndex()) : std::nullopt;
}
std::optional<bool> CapturerFormatIsMpeg() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<bool>(capturer->IsMpegFormat()) : std::nullopt;
}
std::optional<std::string> CapturerDvCompressionName() {
    Capturer* capturer = GetCurrentCapturer(false);
    return capturer ? std::optional<std::string>(capturer->GetDvCompressionName()) : std::nullopt;
}
// The current output device's preroll once the output manager has been made.
std::optional<int> OutputterPausePlayPreroll() {
    OutputManager* manager = FindOutputManager();
    // Either step can come up empty: there may be no manager yet, or a manager without a selected
    // outputter.
    Outputter* outputter = manager ? manager->GetOutputter() : nullptr;
    return outputter ? std::optional<int>(outputter->GetDefaultPausePlayPreroll()) : std::nullopt;
}
std::optional<bool> CardVideoOutput() {
    // Empty means that there is no such card, which differs from false, an output that is switched
    // off.
    return std::nullopt;
}
bool SetCardVideoOutput(bool /*on*/) {
    return false;
}

namespace {
// A tuner installed from outside, not owned here. While it is set it takes precedence over the
// engine's capturer.
TunerCapturer* g_tuner_capturer = nullptr;

// The current engine capturer's tuner as the channel controls use it.
class EngineTuner final : public TunerCapturer {
public:
    // Each method tests `_capturer`, since the static adapter starts without one; it then reports
    // no tuner, a failed tune and channel 0.
    bool HasTuner() const override { return _capturer && _capturer->HasTunerInput(); }
    bool SetChannel(int channel) override { return _capturer && _capturer->SetTvChannel(channel); }
    int GetChannel() const override { return _capturer ? _capturer->GetTvChannel() : 0; }
    CapturerTlvnCap* _capturer = nullptr;
};
EngineTuner g_engine_tuner;
}  // namespace

TunerCapturer* CurrentTunerCapturer() {
    if (g_tuner_capturer)
        return g_tuner_capturer;
    // The cast gives null for a current capturer of another class, which then counts as having no
    // tuner.
    auto* engine = DynamicDowncast<CapturerTlvnCap>(GetCurrentCapturer(false));
    if (!engine || !engine->HasTunerInput())
        return nullptr;
    g_engine_tuner._capturer = engine;
    return &g_engine_tuner;
}
void SetCurrentTunerCapturer(TunerCapturer* capturer) {
    // Null brings back the search through the current engine capturer.
    g_tuner_capturer = capturer;
}

}  // namespace fw::pending

namespace fw::pending {
namespace {

// The current capturer as the frame grabber uses it: its grab preview is the preview the grabber
// shows and grabs from.
class EngineGrabber final : public GrabCapturer {
public:
    // The methods use `_capturer` untested, because CurrentGrabCapturer returns the adapter only
    // after setting a capturer in it.
    bool IsDvDevice() const override { return _capturer->IsDvDevice(); }
    int GetState() const override { return _capturer->GetState(); }
    bool StartPreview(CWnd* window, const RECT& rect) override {
        // The window and rectangle go in first, so that the preview has its place when it starts.
        _capturer->SetPreviewWindow(window, rect);
        return _capturer->StartGrabPreview();
    }
    bool IsPreviewRunning() const override { return _capturer->GetState() == Capturer::kGrabPreview; }
    void StopPreview() override { _capturer->StopGrabPreview(); }
    void SetActive(bool active) override { _capturer->Activate(active); }
    // The grabber itself takes the flicker out of the frame it shows.
    RefPtr<Dib> GrabFrame(bool /*deinterlace*/) override {
        RefPtr<Dib> frame;
        // The call's own result is not passed on; a frame that it leaves unset reaches the caller
        // as null.
        _capturer->GrabFrame(frame);
        return frame;
    }
    bool HasPreviewFlag() const override { return _capturer->HasCapability22(); }
    // 2 while the preview shows on the card's own video output.
    int GetPreviewType() const override {
        Settings* settings = GetSettings();
        return settings ? settings->GetPreviewMode() : 0;
    }
    // A DV camcorder's frames carry their own shape.
    bool KeepsFrameAspect() const override {
        return IsEqualGUID(_capturer->GetDeviceTypeId(), CLSID_CapturerDV);
    }

    // Unlike the tuner adapter's plain pointer, this holds a reference, which lasts until
    // CurrentGrabCapturer next replaces it.
    RefPtr<Capturer> _capturer;
};
EngineGrabber g_engine_grabber;

}  // namespace

GrabCapturer* CurrentGrabCapturer() {
    Capturer* capturer = GetCurrentCapturer(false);
    // Assigned before the null test, so that a call without a current capturer also drops the
    // reference to the previous one.
    g_engine_grabber._capturer = capturer;
    return capturer ? &g_engine_grabber : nullptr;
}

}  // namespace fw::pending

namespace fw::pending {
AudioMixer* CreateBoardAudioMixer() {
    return CapturerHAL::IsHardwarePresent(nullptr) ? new HALAudioMixer : nullptr;
}
std::optional<std::string> BoardCapturerAudioDevice() {
    // Only a current capturer of the board's class answers; any other device gives an empty
    // optional, not an empty name.
    if (auto* board = DynamicDowncast<CapturerHAL>(GetCurrentCapturer(false)))
        return board->GetAudioDevice();
    return std::nullopt;
}
std::optional<std::string> BoardOutputterAudioDevice() {
    // The outputter is recognized by its type code, and its own name serves as the audio device
    // name.
    if (OutputManager* manager = FindOutputManager())
        if (Outputter* current = manager->GetOutputter(); current && current->GetType() == Outputter::kHal)
            return current->GetName();
    return std::nullopt;
}
}  // namespace fw::pending
