/*
 * Passes calls from window-free code on to the installed WindowKit, which one atomic pointer
 * holds. Each forwarding function loads the pointer once and tests that copy, so a kit taken back
 * meanwhile cannot turn it null halfway. The kit must outlive the calls under way.
 */
#include "app/foundation/window_kit.h"

#include <atomic>

#include "platform/object/trace.h"

namespace fw {

namespace {
std::atomic<WindowKit*> g_kit{nullptr};
}  // namespace

void SetWindowKit(WindowKit* kit) { g_kit = kit; }

bool AwayFromWindowThread() {
    WindowKit* kit = g_kit.load();
    return kit && kit->AwayFromWindowThread();
}

void ShowErrorBox(const std::string& text) {
    if (WindowKit* kit = g_kit.load()) {
        kit->ShowError(text);
        return;
    }
    TracePrintf("ShowErrorBox - no interface to show: %s\n", text.c_str());
}

HWND WindowHandleOf(CWnd* window) {
    WindowKit* kit = g_kit.load();
    return kit && window ? kit->HandleOf(window) : nullptr;
}

void PostWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (WindowKit* kit = g_kit.load(); kit && window) kit->Post(window, message, wparam, lparam);
}

std::shared_ptr<void> ShowWaitCursor() {
    WindowKit* kit = g_kit.load();
    return kit ? kit->WaitCursor() : nullptr;
}

}  // namespace fw
