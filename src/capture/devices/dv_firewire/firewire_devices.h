#pragma once

// The camcorders and decks on the machine's IEEE 1394 ports: each tape subunit is listed among the
// video inputs while system devices are enabled and a FireWire port is there (/dev/raw1394 or a
// /dev/fw* node), as "FireWire DV Camera and VCR" when its output plug sends DV and "FireWire AV/C
// Tape Subunit Device" when it sends an MPEG-2 transport stream, with "1394\VEN_xxxxxx&MOD_xxxxxx"
// among the present hardware. Its filter has the simulated camcorder's faces: one output pin with
// the device's stream, the transport and time-code reader, and the raw AV/C command channel.

#include <string>

#include "platform/object/module.h"

namespace fw::firewire {

inline constexpr CLSID CLSID_FirewireTapeDevice = MakeGuid("{3E6C0B27-9A41-4D58-B7F2-61D8E4A09C35}");

inline constexpr char kDvDeviceName[] = "FireWire DV Camera and VCR";
inline constexpr char kStreamDeviceName[] = "FireWire AV/C Tape Subunit Device";

// "TlvnFirewire.ax": the filter's class.
const ModuleRecord& FirewireModule();

// Whether the machine has a FireWire port at all.
bool FirewirePresent();

// Lists the tape subunits with the system's other video devices, from now on.
void ListFirewireDevices();

// The "DevicePath" of a device: its port and its unique identifier.
std::string FirewireDevicePath(int port, uint64_t guid);
bool ParseFirewireDevicePath(const std::string& path, int* port, uint64_t* guid);

}  // namespace fw::firewire
