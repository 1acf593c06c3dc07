/*
 * Gives the capture code one stateless object that forwards its requests to the capture window
 * getter, the application and the current player. Each is looked up at the time of the call, so a
 * request made while one is absent yields null, false or nothing.
 */
#include "app/shell/capture_shell.h"

#include "app/capture/batch_capturer.h"
#include "app/capture/capture_window_link.h"
#include "app/shell/kestova_app.h"
#include "app/shell/player/player.h"

namespace fw {
namespace {

class AppCaptureShell final : public CaptureShell {
public:
    CaptureWindowLink* GetCaptureWindow(bool create) override {
        const CaptureWindowGetter getter = GetCaptureWindowGetter();
        return getter ? getter(create) : nullptr;
    }
    bool IsInitializing() override {
        KestovaApp* app = GetApp();
        return app && app->IsInitializing() != 0;
    }
    void ShowPlayerVideo(bool show) override {
        if (Player* player = Player::GetCurrent())
            player->ShowVideoWindow(show, false, nullptr);
    }
    void ReleaseMediaFiles() override {
        if (KestovaApp* app = GetApp())
            app->ReleaseMediaFiles();
    }
};

AppCaptureShell g_capture_shell;

}  // namespace

void InstallCaptureShell(bool install) {
    InstallBatchCapture(install);
    // Uninstalling clears the slot only while it still holds this file's object, so a shell that
    // other code set in the meantime stays in place.
    if (install)
        SetCaptureShell(&g_capture_shell);
    else if (GetCaptureShell() == &g_capture_shell)
        SetCaptureShell(nullptr);
}

}  // namespace fw
