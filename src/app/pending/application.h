#pragma once

namespace fw {

class Settings;

// The application object's settings, reached through the application; none until the
// application object exists.
Settings* GetSettings();

}  // namespace fw
