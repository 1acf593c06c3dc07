/*
 * Forwards each question about the capture and output devices to the one installed CaptureServices
 * object, held in a pointer that starts null. The free functions hand a member pointer to Ask,
 * which makes the virtual call or returns an empty answer. The tuner alone has a second pointer,
 * looked at before the services. Both pointers are unowned, so whoever sets one must take it back
 * before the object dies.
 */
#include "app/foundation/capture_services.h"

namespace fw {
namespace {
CaptureServices* g_services = nullptr;
TunerCapturer* g_tuner = nullptr;

// Answer{} is nullopt for the optionals and null for the pointers, so one template serves both
// kinds. Answer cannot be deduced from the argument, so callers spell it out.
template <typename Answer, typename Question>
Answer Ask(Question question) {
    return g_services ? (g_services->*question)() : Answer{};
}
}  // namespace

void InstallCaptureServices(CaptureServices* services) {
    g_services = services;
}

std::optional<int> DefaultConformer() {
    return Ask<std::optional<int>>(&CaptureServices::DefaultConformer);
}
std::optional<int> DefaultVideoSource() {
    return Ask<std::optional<int>>(&CaptureServices::DefaultVideoSource);
}
std::optional<int> DefaultAviIndex() {
    return Ask<std::optional<int>>(&CaptureServices::DefaultAviIndex);
}
std::optional<int> DefaultPreviewIndex() {
    return Ask<std::optional<int>>(&CaptureServices::DefaultPreviewIndex);
}
std::optional<int> DefaultMpegIndex() {
    return Ask<std::optional<int>>(&CaptureServices::DefaultMpegIndex);
}
std::optional<bool> CapturerFormatIsMpeg() {
    return Ask<std::optional<bool>>(&CaptureServices::CapturerFormatIsMpeg);
}
std::optional<std::string> CapturerDvCompressionName() {
    return Ask<std::optional<std::string>>(&CaptureServices::CapturerDvCompressionName);
}
std::optional<int> OutputterPausePlayPreroll() {
    return Ask<std::optional<int>>(&CaptureServices::OutputterPausePlayPreroll);
}
GrabCapturer* CurrentGrabCapturer() {
    return Ask<GrabCapturer*>(&CaptureServices::CurrentGrabCapturer);
}
AudioMixer* CreateBoardAudioMixer() {
    return Ask<AudioMixer*>(&CaptureServices::CreateBoardAudioMixer);
}
std::optional<std::string> BoardCapturerAudioDevice() {
    return Ask<std::optional<std::string>>(&CaptureServices::BoardCapturerAudioDevice);
}
std::optional<std::string> BoardOutputterAudioDevice() {
    return Ask<std::optional<std::string>>(&CaptureServices::BoardOutputterAudioDevice);
}

TunerCapturer* CurrentTunerCapturer() {
    return g_tuner ? g_tuner : Ask<TunerCapturer*>(&CaptureServices::CurrentTunerCapturer);
}
void SetCurrentTunerCapturer(TunerCapturer* capturer) {
    g_tuner = capturer;
}

}  // namespace fw
