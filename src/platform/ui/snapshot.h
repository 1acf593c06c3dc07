#pragma once

// A picture of a window as it is on the screen now, children included, written to a PNG file:
// how a developer or a test looks at a window that runs offscreen.

#include <string>

#include "platform/ui/win_types.h"

namespace fw::ui {

// False when the window is gone or the file cannot be written.
bool SaveWindowPicture(HWND hwnd, const std::string& png_path);

}  // namespace fw::ui
