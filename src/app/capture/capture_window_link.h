#pragma once

class CWnd;

namespace fw {

// The capture window as the capture manager and the capturers reach it: taken off a device before
// the current capturer changes and brought back up after, and the window that engine events are
// posted to. The main view's capture window implements it and installs its getter.
class CaptureWindowLink {
public:
    virtual ~CaptureWindowLink() = default;
    virtual bool Activate(bool reactivate) = 0;
    virtual void Deactivate(bool keep) = 0;
    // The window that takes the capture messages; null while it has none.
    virtual CWnd* GetMessageWindow() = 0;
};

// Answers the capture window, making it when `create` is set; null when there is none.
using CaptureWindowGetter = CaptureWindowLink* (*)(bool create);
void SetCaptureWindowGetter(CaptureWindowGetter getter);
CaptureWindowLink* GetCaptureWindowLink(bool create);

}  // namespace fw
