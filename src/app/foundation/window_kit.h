#pragma once

#include <string>

namespace fw {

// What the window-free code needs of the window kit itself, with no window of its own: whether it
// runs away from the windows' thread while the windows run, and the program's error box. The window
// kit installs itself when the program's code is loaded; while none is installed, as in a program
// with no windows, no windows' thread runs and an error goes to the trace.
class WindowKit {
public:
    virtual ~WindowKit() = default;
    // Whether the windows run and the caller is on another thread than theirs.
    virtual bool AwayFromWindowThread() const = 0;
    // Tells the user of an error in the program's message box: the text under the product's name,
    // the stop icon and one OK button; returns when the box is closed. Any thread.
    virtual void ShowError(const std::string& text) = 0;
};

// The window kit installs itself; null takes it back. The object stays the caller's.
void SetWindowKit(WindowKit* kit);

bool AwayFromWindowThread();
void ShowErrorBox(const std::string& text);

}  // namespace fw
