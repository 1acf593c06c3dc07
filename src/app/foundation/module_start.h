#pragma once

namespace fw {

class Settings;

// How the program's modules start once the application has loaded its settings. The list of the
// shipped modules stands above every folder of the program and installs its start when the program
// is loaded; the application runs it.
using ModuleStart = bool (*)(Settings& settings);
void InstallModuleStart(ModuleStart start);
// Runs the installed start; false when a module's registration failed, and false with nothing
// done while none is installed.
bool StartInstalledModules(Settings& settings);

}  // namespace fw
