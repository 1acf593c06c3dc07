/*
 * Holds two process-wide pointers, one to the shell's services and one to the settings, and
 * forwards calls to the services. A forwarder loads the pointer once and tests that same copy, so
 * a swap in between cannot turn it null before the call. With nothing installed, questions answer
 * false or no mode, and plain requests do nothing.
 */
#include "app/foundation/app_services.h"

#include <atomic>

#include "platform/object/trace.h"

namespace fw {
namespace {

// The release store pairs with the acquire load, so a thread that sees the pointer also sees the
// object it points to as it was before the store. Neither pointer owns its object, which must
// outlive calls already running, since storing null does not wait for them.
std::atomic<AppServices*> g_services{nullptr};
std::atomic<Settings*> g_settings{nullptr};

}  // namespace

void InstallAppServices(AppServices* services) { g_services.store(services, std::memory_order_release); }

AppServices* GetAppServices() { return g_services.load(std::memory_order_acquire); }

Settings* GetSettings() { return g_settings.load(std::memory_order_acquire); }

void SetSettings(Settings* settings) { g_settings.store(settings, std::memory_order_release); }

bool ShowHelpTopic(unsigned topic_id) {
    TracePrintf("ShowHelpTopic - opening the help at topic %u\n", topic_id);
    AppServices* services = GetAppServices();
    return services && services->ShowHelpTopic(topic_id);
}

void CloseSplashScreen() {
    if (AppServices* services = GetAppServices()) services->CloseSplashScreen();
}

bool FocusMainView() {
    AppServices* services = GetAppServices();
    return services && services->FocusMainView();
}

std::optional<AppMode> ApplicationMode() {
    if (AppServices* services = GetAppServices()) return services->Mode();
    return std::nullopt;
}

void AddToRecentFiles(const std::string& path) {
    if (AppServices* services = GetAppServices()) services->AddToRecentFiles(path);
}

void RemoveFromRecentFiles(const std::string& path) {
    if (AppServices* services = GetAppServices()) services->RemoveFromRecentFiles(path);
}

bool CaptureWindowIsCapturing() {
    AppServices* services = GetAppServices();
    return services && services->CaptureWindowIsCapturing();
}

bool SendToCaptureWindow(unsigned command) {
    AppServices* services = GetAppServices();
    return services && services->SendToCaptureWindow(command);
}

bool PostToWindow(void* window, unsigned message) {
    // A null window is refused before the services are asked.
    if (!window) return false;
    AppServices* services = GetAppServices();
    return services && services->PostToWindow(window, message);
}

bool ShowNotice(const std::string& text, const std::string& caption) {
    AppServices* services = GetAppServices();
    return services && services->ShowNotice(text, caption);
}

bool AltKeyIsDown() {
    AppServices* services = GetAppServices();
    return services && services->AltKeyIsDown();
}

}  // namespace fw
