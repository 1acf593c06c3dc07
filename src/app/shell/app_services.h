#pragma once

#include <optional>

#include "platform/ui/win_types.h"

namespace fw {

class Settings;

// The application object's settings: the one Settings object of the process, made and loaded by
// the application at start-up; none before that or after it is taken back at exit. Read on the UI
// thread.
Settings* GetSettings();
// The application (or a test) installs its settings; null takes them back. The object stays the
// caller's.
void SetSettings(Settings* settings);
// Opens the program's help at a context, or at its start page when the context is unknown; false
// when no help could be opened.
bool ShowHelpTopic(unsigned topic_id);
// Closes the splash screen when it is shown.
void CloseSplashScreen();
// Gives the keyboard focus back to the main view so that the program's keys work again; false
// while there is no main view.
bool FocusMainView();
// The application's mode (1 capture, 2 edit, 3 make movie); none while there is no application
// object.
std::optional<int> ApplicationMode();

}  // namespace fw
