#pragma once

#include <optional>

#include "platform/ui/win_types.h"

namespace fw {

class Settings;

// The application object's settings: the one Settings object of the process, made and loaded by
// the application at start-up, which hands it over here; none before that or after it is taken
// back at exit. Read on the UI thread.
Settings* GetSettings();
// The application installs its settings (null takes them back); the object stays the caller's.
void SetSettings(Settings* settings);
// Opens the application's help at a topic, or at its start page when the topic is unknown; false
// when no help could be opened. There is no help viewer yet: it traces the request and answers false.
bool ShowHelpTopic(unsigned topic_id);

}  // namespace fw

namespace fw {

// Gives the keyboard focus back to the main view so that the program's keys work again; false
// while there is no main view, which is always until the application's window exists.
bool FocusMainView();

}  // namespace fw


namespace fw::pending {

// The application's mode (1 capture, 2 edit, 3 make movie); none while there is no application
// object.
std::optional<int> ApplicationMode();

}  // namespace fw::pending
