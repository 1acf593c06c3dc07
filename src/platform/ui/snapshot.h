#pragma once

// How a developer or a test looks at a window that runs offscreen: a picture of it as it is on the
// screen now, children included, written to a PNG file, and the tool tip it shows under the pointer.

#include <string>

#include "platform/ui/win_types.h"

namespace fw::ui {

// False when the window is gone or the file cannot be written.
bool SaveWindowPicture(HWND hwnd, const std::string& png_path);

// The tool tip that the pointer resting at `point` (client coordinates of `hwnd`) brings up, as the
// toolkit asks for it; empty when no tip shows there.
std::string ToolTipAt(HWND hwnd, POINT point);

}  // namespace fw::ui
