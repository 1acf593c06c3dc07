#pragma once

#include <string>

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::probe {

// Throws a ProbeError "WHAT failed (CODE)" when `hr` is a failure.
void Check(HRESULT hr, const std::string& what);

// The first pin of `filter` in `direction`, or none.
ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction);

}  // namespace fw::probe
