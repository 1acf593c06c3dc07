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

// The scene detection filter's module ("CutFinderFilter.ax"), registered in the auxiliary category
// without pins.
const ModuleRecord& SceneDetectModule();
HRESULT SceneDetectRegisterServer();
HRESULT SceneDetectUnregisterServer();

// The variable speed filter's module ("PaceShiftFilter.ax").
const ModuleRecord& VariSpeedModule();

// The stream source filter's module ("FeedSource.ax"), registered in the auxiliary category without
// pins.
const ModuleRecord& FeedSourceModule();
HRESULT FeedSourceRegisterServer();
HRESULT FeedSourceUnregisterServer();

}  // namespace fw::video
