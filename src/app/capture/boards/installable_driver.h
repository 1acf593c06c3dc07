#pragma once

// Installable drivers: a driver module that exports "DriverProc", opened by its file name and
// spoken to by messages. Opening loads the module and sends it the load, enable and open messages;
// the open message's answer is the driver's own id for this opening, given back with every message.

#include <string>

#include "platform/object/types.h"

namespace fw {

struct DriverOpening;
using HDRVR = DriverOpening*;

// The driver's entry: (driver id, handle, message, first parameter, second parameter).
using DriverProcFunction = LRESULT (*)(DWORD_PTR id, HDRVR driver, UINT message, LPARAM first, LPARAM second);

inline constexpr UINT DRV_LOAD = 1, DRV_ENABLE = 2, DRV_OPEN = 3, DRV_CLOSE = 4, DRV_DISABLE = 5,
                      DRV_FREE = 6;

// Null when no such module is installed, it has no entry or it refuses to load, enable or open.
HDRVR OpenDriver(const std::u16string& name, const char16_t* section, LPARAM parameter);
// The driver's answer; 0 for a null handle.
LRESULT SendDriverMessage(HDRVR driver, UINT message, LPARAM first, LPARAM second);
// Sends the close, disable and free messages and lets the handle go.
LRESULT CloseDriver(HDRVR driver, LPARAM first, LPARAM second);

}  // namespace fw
