#include "app/capture/capture_link.h"

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/hal_audio_mixer.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer_tlvncap.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/settings.h"
#include "common/bitmap/dib.h"

namespace fw {
namespace {

// The current engine capturer's tuner as the channel controls use it.
class EngineTuner final : public TunerCapturer {
public:
    bool HasTuner() const override { return _capturer && _capturer->HasTunerInput(); }
    bool SetChannel(int channel) override { return _capturer && _capturer->SetTvChannel(channel); }
    int GetChannel() const override { return _capturer ? _capturer->GetTvChannel() : 0; }
    CapturerTlvnCap* _capturer = nullptr;
};

// The current capturer as the frame grabber uses it: its grab preview is the preview the grabber
// shows and grabs from.
class EngineGrabber final : public GrabCapturer {
public:
    bool IsDvDevice() const override { return _capturer->IsDvDevice(); }
    int GetState() const override { return _capturer->GetState(); }
    bool StartPreview(CWnd* window, const RECT& rect) override {
        _capturer->SetPreviewWindow(window, rect);
        return _capturer->StartGrabPreview();
    }
    bool IsPreviewRunning() const override { return _capturer->GetState() == Capturer::kGrabPreview; }
    void StopPreview() override { _capturer->StopGrabPreview(); }
    void SetActive(bool active) override { _capturer->Activate(active); }
    // The grabber itself takes the flicker out of the frame it shows.
    RefPtr<Dib> GrabFrame(bool /*deinterlace*/) override {
        RefPtr<Dib> frame;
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

    RefPtr<Capturer> _capturer;
};

// Each answer asks the managers that exist at that moment, and makes none: the settings' defaults
// come from the current capturer, the preroll from the selected outputter.
class CaptureLink final : public CaptureServices {
public:
    std::optional<int> DefaultConformer() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<int>(capturer->GetDeviceClassCode()) : std::nullopt;
    }
    std::optional<int> DefaultVideoSource() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<int>(capturer->GetDefaultVideoSource()) : std::nullopt;
    }
    std::optional<int> DefaultAviIndex() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<int>(capturer->GetDefaultAviIndex()) : std::nullopt;
    }
    std::optional<int> DefaultPreviewIndex() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<int>(capturer->GetDefaultPreviewIndex()) : std::nullopt;
    }
    std::optional<int> DefaultMpegIndex() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<int>(capturer->GetDefaultMpegIndex()) : std::nullopt;
    }
    std::optional<bool> CapturerFormatIsMpeg() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<bool>(capturer->IsMpegFormat()) : std::nullopt;
    }
    std::optional<std::string> CapturerDvCompressionName() override {
        Capturer* capturer = GetCurrentCapturer(false);
        return capturer ? std::optional<std::string>(capturer->GetDvCompressionName()) : std::nullopt;
    }
    std::optional<int> OutputterPausePlayPreroll() override {
        OutputManager* manager = FindOutputManager();
        Outputter* outputter = manager ? manager->GetOutputter() : nullptr;
        return outputter ? std::optional<int>(outputter->GetDefaultPausePlayPreroll()) : std::nullopt;
    }
    TunerCapturer* CurrentTunerCapturer() override {
        auto* engine = DynamicDowncast<CapturerTlvnCap>(GetCurrentCapturer(false));
        if (!engine || !engine->HasTunerInput())
            return nullptr;
        _tuner._capturer = engine;
        return &_tuner;
    }
    GrabCapturer* CurrentGrabCapturer() override {
        Capturer* capturer = GetCurrentCapturer(false);
        _grabber._capturer = capturer;
        return capturer ? &_grabber : nullptr;
    }
    // Always one, hardware or not: the mixer list ends with it and is never empty.
    AudioMixer* CreateBoardAudioMixer() override { return new HALAudioMixer; }
    std::optional<std::string> BoardCapturerAudioDevice() override {
        if (auto* board = DynamicDowncast<CapturerHAL>(GetCurrentCapturer(false)))
            return board->GetAudioDevice();
        return std::nullopt;
    }
    std::optional<std::string> BoardOutputterAudioDevice() override {
        if (OutputManager* manager = FindOutputManager())
            if (Outputter* current = manager->GetOutputter();
                current && current->GetType() == Outputter::kHal)
                return current->GetName();
        return std::nullopt;
    }

private:
    EngineTuner _tuner;
    EngineGrabber _grabber;
};

}  // namespace

void InstallCaptureLink() {
    static CaptureLink link;
    InstallCaptureServices(&link);
}

}  // namespace fw
