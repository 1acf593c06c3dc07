#pragma once

// The colour library as a loadable module: "ChromixX.dll" with its six conversion entries and the
// coefficient reader, found by the codec modules through LoadLibrary and GetProcAddress.

#include "platform/object/module.h"

namespace fw::colour {

const ModuleRecord& ColourModule();

}  // namespace fw::colour
