#pragma once

// The scaler library as a loadable module: "Gridmold.dll" with the entries "GridmoldCreate",
// "GridmoldClose", "GridmoldCheck", "GridmoldInit", "GridmoldDo" and "GetEdgeLoopFkt".

#include "platform/object/module.h"

namespace fw::scaler {

const ModuleRecord& ScalerModule();

}  // namespace fw::scaler
