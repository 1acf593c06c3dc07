#pragma once

#include "platform/object/module.h"

namespace fw::controls {

// The library of the knob, the spectrum display and the surround panner, registered at start.
const ModuleRecord& Module();

}  // namespace fw::controls
