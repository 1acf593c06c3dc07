#pragma once

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/modules.h"
#include "platform/system/registry.h"

namespace fw::test {

// Starts the program as a test needs it: the registry opened afresh in the test's home, `settings`
// loaded from it and made the program's, and the modules started on them. False when a module does
// not start. The test keeps `settings` alive until it calls SetSettings(nullptr).
inline bool StartProgramOn(Settings& settings) {
    CloseRegistry();
    settings.Load();
    SetSettings(&settings);
    return StartModules(settings);
}

}  // namespace fw::test
