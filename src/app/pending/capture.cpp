#include "app/pending/capture.h"

namespace fw::pending {

std::optional<int> DefaultConformer() {
    return std::nullopt;
}
std::optional<int> DefaultVideoSource() {
    return std::nullopt;
}
std::optional<int> DefaultAviIndex() {
    return std::nullopt;
}
std::optional<int> DefaultPreviewIndex() {
    return std::nullopt;
}
std::optional<int> DefaultMpegIndex() {
    return std::nullopt;
}
std::optional<bool> CapturerFormatIsMpeg() {
    return std::nullopt;
}
std::optional<std::string> CapturerDvCompressionName() {
    return std::nullopt;
}
std::optional<int> OutputterPausePlayPreroll() {
    return std::nullopt;
}
bool RunDataRateTest(const std::string& /*path*/) {
    return false;
}
std::optional<bool> CardVideoOutput() {
    return std::nullopt;
}
bool SetCardVideoOutput(bool /*on*/) {
    return false;
}

namespace {
TunerCapturer* g_tuner_capturer = nullptr;
}  // namespace

TunerCapturer* CurrentTunerCapturer() {
    return g_tuner_capturer;
}
void SetCurrentTunerCapturer(TunerCapturer* capturer) {
    g_tuner_capturer = capturer;
}

}  // namespace fw::pending

namespace fw::pending {

GrabCapturer* CurrentGrabCapturer() { return nullptr; }
bool InitializeCapturerHardware() { return false; }
bool CloseCaptureWindow() { return false; }

bool CaptureWindowIsCapturing() { return false; }
bool SendToCaptureWindow(UINT /*command*/) { return false; }

}  // namespace fw::pending

namespace fw::pending {
AudioMixer* CreateBoardAudioMixer() { return nullptr; }
std::optional<std::string> BoardCapturerAudioDevice() { return std::nullopt; }
std::optional<std::string> BoardOutputterAudioDevice() { return std::nullopt; }
}  // namespace fw::pending
