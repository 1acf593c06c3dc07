#pragma once

// The modules that the program ships. Loading a library by name finds only what this list has
// registered, so a module that is missing here does not exist for the program.

#include <vector>

#include "platform/object/module.h"

namespace fw {

class Settings;

// Every shipped module record, in the order in which they are registered.
std::vector<const ModuleRecord*> ShippedModules();

// Adds every shipped record to the process's module list. Records already listed are kept, so it
// may be called more than once.
void RegisterShippedModules();

// What the program does with its modules at start, once `settings` have been loaded: registers
// every shipped record and, on the first start of this version, runs each module's
// "DllRegisterServer" entry and records the program's own codecs in the driver tables, as an
// installer would have. False when a module's registration entry failed (each failure is traced);
// the modules are usable either way. UI thread.
bool StartModules(Settings& settings);

}  // namespace fw
