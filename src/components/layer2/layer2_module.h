#pragma once

// The layer-2 audio encoding library as loadable modules: "Audrel32.DLL" with its three entries and
// its companion "Aurel.DLL", which carries nothing of its own but must be present.

#include "platform/object/module.h"

namespace fw::audrel {

const ModuleRecord& LibraryModule();
const ModuleRecord& CompanionModule();

}  // namespace fw::audrel
