#pragma once

// Finds a present device by its hardware identifiers, as the capture factories and the CPU
// requirements of some devices ask: all device classes of one bus, each identifier compared upper
// case, the first that contains the text wins.

#include <optional>
#include <string>
#include <string_view>

#include "platform/object/types.h"

namespace fw::capture {

// The node status bit of a device that has a problem (no driver took it).
inline constexpr DWORD kDeviceNodeHasProblem = 0x400;

struct PresentHardware {
    std::string hardware_id;
    DWORD node_status = 0;  // kDeviceNodeHasProblem or 0
};

// The first present device of `enumerator` ("USB", "PCI", "1394") whose hardware identifier
// contains `text` (compared upper case); none when no device has it.
std::optional<PresentHardware> FindPresentHardware(std::string_view enumerator, std::string_view text);

// Whether such a device is present; its node status goes to `node_status` when one is found.
bool IsUsbHardwarePresent(std::string_view enumerator, std::string_view text, DWORD* node_status = nullptr);

}  // namespace fw::capture
