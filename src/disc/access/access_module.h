#pragma once

// The disc access layer as a module: its class table ("DiscBuilder", "SectorModeInfo",
// "DiscCopier", "BufferedDisc", "BufferedDiscTrack", the cue-sheet reader) and its server entries.

#include "platform/object/module.h"

namespace fw::disc {

const ModuleRecord& AccessModule();

// Creates a component the layer uses by class id: the layer's own classes first, then every
// registered module (the device manager lives in a module of its own).
HRESULT CreateAccessComponent(REFCLSID clsid, REFIID iid, void** object);

}  // namespace fw::disc
