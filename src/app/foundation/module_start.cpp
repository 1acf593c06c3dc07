/*
 * Keeps one function pointer in an atomic, so the code that installs the start and the code that
 * runs it share nothing else.
 */
#include "app/foundation/module_start.h"

#include <atomic>

namespace fw {

namespace {

std::atomic<ModuleStart> g_start{nullptr};

}  // namespace

void InstallModuleStart(ModuleStart start) { g_start.store(start); }

bool StartInstalledModules(Settings& settings) {
    const ModuleStart start = g_start.load();
    return start && start(settings);
}

}  // namespace fw
