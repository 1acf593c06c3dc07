#pragma once

// The KAL core as a loadable module, "KalCore.dll", serving the core object by its class id.

#include "platform/object/module.h"

namespace fw::kal {

const ModuleRecord& KalCoreModule();

}  // namespace fw::kal
