#pragma once

// The program's help: short HTML pages in one folder, shown in a window of their own that stays
// open beside the program. Page "index.html" is the start page, "topic-N.html" the page of context N.

#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw::ui {

// Shows the page of `context` (0: the start page) from `folder`; false when that page does not
// exist or cannot be read. UI thread.
bool ShowHelpPage(const std::string& folder, int context);
// The page that the help window shows now; empty while it is closed.
std::string ShownHelpPage();
// Where the help window stands on the screen; empty while it is closed.
RECT ShownHelpWindowRect();
// The texts of the buttons that the help window shows; empty while it is closed.
std::vector<std::string> ShownHelpButtons();
// Presses the help window's button of that text as a click would; false when there is none.
bool PressHelpButton(const std::string& text);

}  // namespace fw::ui
