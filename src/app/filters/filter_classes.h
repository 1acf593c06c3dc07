#pragma once

// The program's in-process class table: the own filters that the graph wrappers may also create by
// class identifier ("Kestova Sequencer", "Kestova Audio Mixer", ...). EFilter asks it before the
// registered modules.

#include "platform/object/module.h"

namespace fw {

const ModuleRecord& OwnFilterClasses();

}  // namespace fw
