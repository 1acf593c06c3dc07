#pragma once

// The module of the five video transform filters ("ColorConvertFilter.ax"): its class table,
// registration with the filter mapper and removal.

#include "platform/object/module.h"

namespace fw::video {

const ModuleRecord& VideoFiltersModule();

// Registers the five filters in the auxiliary category (merit 0x200000, pins "I" and "O" of any video
// type) and answers the first failure.
HRESULT DllRegisterServer();
// Removes the five registrations; answers the last result.
HRESULT DllUnregisterServer();

}  // namespace fw::video
