#pragma once

// The capture engine ("IngestEngine.dll"): its one class, CaptureManager, finds the capture libraries
// through the capture factory category, matches every present video capture device to the first
// factory that claims it (by its "DeviceNameExpr", a case-blind regular expression searched in the
// friendly name, or by asking the factory when it has none) within the "CapabilityMask" filter,
// gives devices that nobody claims to the generic library, and creates their capturers.
//
// The manager is one object per process: every creation hands out the same one while it lives. It is
// apartment-threaded: call it on one thread.

#include "platform/object/module.h"

namespace fw::capture {

const ModuleRecord& EngineModule();

}  // namespace fw::capture
