#pragma once

// What the system tells the program as a whole, passed on to its windows as messages: activation
// of the program (WM_ACTIVATEAPP), the end of the user's session (WM_QUERYENDSESSION, then
// WM_ENDSESSION) and volumes that come and go (WM_DEVICECHANGE). Each reaches every top-level
// window of the UI thread. The application object starts the watch when it starts; the calls below
// are what the watch runs, and run on the UI thread.

#include <memory>

namespace fw {
struct VolumeChange;
}

namespace fw::ui {

class SystemEventWatch {
public:
    // Starts listening to the windowing system and to the mounted volumes.
    SystemEventWatch();
    ~SystemEventWatch();
    SystemEventWatch(const SystemEventWatch&) = delete;
    SystemEventWatch& operator=(const SystemEventWatch&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> _watch;
};

// WM_ACTIVATEAPP with wParam `active` to every top-level window.
void BroadcastActivateApp(bool active);
// WM_QUERYENDSESSION to every top-level window until one refuses, then WM_ENDSESSION to those
// asked, with TRUE when none refused. Answers whether the session may end.
bool QueryEndSession();
// WM_DEVICECHANGE for a volume that came or went to every top-level window.
void BroadcastVolumeChange(const VolumeChange& change);

}  // namespace fw::ui
