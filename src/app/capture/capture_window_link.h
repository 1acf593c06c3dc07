#pragma once

class CWnd;

namespace fw {

// The capture window as the capture manager and the capturers reach it: taken off a device before
// the current capturer changes and brought back up after, and the window that engine events are
// posted to. The main view's capture window implements it.
class CaptureWindowLink {
public:
    virtual ~CaptureWindowLink() = default;
    virtual bool Activate(bool reactivate) = 0;
    virtual void Deactivate(bool keep) = 0;
    // The window that takes the capture messages; null while it has none.
    virtual CWnd* GetMessageWindow() = 0;
};

// What the capture code asks of the program around it. The shell installs its answers at start-up;
// while none are installed there is no capture window, no player and no start-up in progress.
class CaptureShell {
public:
    virtual ~CaptureShell() = default;
    // The capture window, made when `create` is set; null when there is none.
    virtual CaptureWindowLink* GetCaptureWindow(bool create) = 0;
    virtual bool IsInitializing() = 0;
    // Shows or hides the player's video window (a capture without preview hides it).
    virtual void ShowPlayerVideo(bool show) = 0;
    // Lets go of every media file the program holds open, so that one can be deleted.
    virtual void ReleaseMediaFiles() = 0;
};

// The capture window's maker, which the window's code installs; the shell's GetCaptureWindow asks it.
using CaptureWindowGetter = CaptureWindowLink* (*)(bool create);
void SetCaptureWindowGetter(CaptureWindowGetter getter);
CaptureWindowGetter GetCaptureWindowGetter();

// The shell's answers; null takes them back. The object stays the caller's.
void SetCaptureShell(CaptureShell* shell);
CaptureShell* GetCaptureShell();
CaptureWindowLink* GetCaptureWindowLink(bool create);

}  // namespace fw
