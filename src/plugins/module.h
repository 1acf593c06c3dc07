#pragma once

#include "platform/object/module.h"

namespace fw::plugins {

// The video effects module and the sound effects module, each with one plug-in class that the
// effect manager creates through the module's "DllGetClassObject".
const ModuleRecord& VideoRackModule();
const ModuleRecord& AudioRackModule();

}  // namespace fw::plugins
