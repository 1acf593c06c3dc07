#pragma once

// The device manager for the machine's real drives, on the optical-disc library: it lists the
// recorders, reads their media and speeds, erases, and writes the layer's sector stream. A drive
// address "stdio:FILE" is the library's pseudo-drive that writes into a file.

#include <string>
#include <vector>

#include "disc/access/device_manager.h"
#include "platform/object/module.h"

namespace fw::disc {

// With addresses, the manager lists exactly those drives; without, every drive of the machine.
ComPtr<IDiscMgr> CreateBurnDeviceManager(std::vector<std::string> addresses = {});

// The way a drive writes a session layout: through the optical-disc library, through the
// disc-at-once recording program, or none, for a layout that neither writes as it is. `method` is
// the write command's (0 track-at-once, 1 disc-at-once); `cd` is true for a CD in a real drive,
// false for a DVD or the file of a "stdio:" address.
enum class RecorderRoad { kLibrary, kProgram, kRefused };
RecorderRoad RoadFor(const TSessionLayout& layout, LONG method, bool cd);

// The device manager as a module of its own, serving the device manager's class id.
const ModuleRecord& DeviceManagerModule();

}  // namespace fw::disc
