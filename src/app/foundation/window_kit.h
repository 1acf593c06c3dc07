#pragma once

#include <memory>
#include <string>

#include "platform/object/types.h"

class CWnd;
// The window layer's opaque window handle, as its types name it.
struct HWND__;
using HWND = HWND__*;

namespace fw {

// What the window-free code needs of the window kit itself, with no window of its own: whether it
// runs away from the windows' thread while the windows run, the program's error box, the posting
// of a message to a window that it was handed, and the wait cursor. The window kit installs itself when the program's code
// is loaded; while none is installed, as in a program with no windows, no windows' thread runs, an
// error goes to the trace, a window has no handle, nothing is posted and no wait cursor shows.
class WindowKit {
public:
    virtual ~WindowKit() = default;
    // Whether the windows run and the caller is on another thread than theirs.
    virtual bool AwayFromWindowThread() const = 0;
    // Tells the user of an error in the program's message box: the text under the product's name,
    // the stop icon and one OK button; returns when the box is closed. Any thread.
    virtual void ShowError(const std::string& text) = 0;
    // The handle of `window`; null for none.
    virtual HWND HandleOf(CWnd* window) const = 0;
    // Puts `message` in the queue of `window`'s thread; a handle that names no live window is
    // refused. Any thread.
    virtual void Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Shows the wait cursor on the windows' thread until the returned object is let go of; nothing
    // on another thread.
    virtual std::shared_ptr<void> WaitCursor() = 0;
};

// The window kit installs itself; null takes it back. The object stays the caller's.
void SetWindowKit(WindowKit* kit);

bool AwayFromWindowThread();
void ShowErrorBox(const std::string& text);
HWND WindowHandleOf(CWnd* window);
void PostWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Null while no kit is installed.
std::shared_ptr<void> ShowWaitCursor();

}  // namespace fw
