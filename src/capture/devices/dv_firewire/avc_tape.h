#pragma once

// The AV/C commands of a tape subunit on IEEE 1394, as the camcorder's transport and time-code reader
// send them: the frames of the transport modes, the eject, the transport-state and time-code status,
// and the reading of their responses. A command frame is the command type, the subunit's address
// (tape recorder 0), the opcode and its operands; the response carries the response code in place of
// the command type. The frames go over the bus through an AvcChannel.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/graph/types.h"
#include "platform/object/hresult.h"

namespace fw::firewire {

using AvcFrame = std::vector<uint8_t>;

// The result of a call on a device that left the bus (ERROR_DEVICE_NOT_CONNECTED).
inline constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(1167);
// What a play-out ends with when the stream itself cannot be sent to the device: a transport stream
// whose clock the bus cannot pace it by (ERROR_INVALID_DATA).
inline constexpr HRESULT kStreamNotSendable = HRESULT_FROM_WIN32(13);

// Command types and response codes (the frame's first byte).
enum AvcCode : uint8_t {
    kAvcControl = 0x00,
    kAvcStatus = 0x01,
    kAvcNotImplemented = 0x08,
    kAvcAccepted = 0x09,
    kAvcRejected = 0x0A,
    kAvcInTransition = 0x0B,
    kAvcStable = 0x0C,
    kAvcChanged = 0x0D,
    kAvcInterim = 0x0F,
};

inline constexpr uint8_t kTapeSubunit = 0x20;  // type 4 (tape recorder/player), id 0
inline constexpr uint8_t kUnit = 0xFF;

// Tape subunit opcodes.
inline constexpr uint8_t kOpLoadMedium = 0xC1, kOpRecord = 0xC2, kOpPlay = 0xC3, kOpWind = 0xC4;
inline constexpr uint8_t kOpTimeCode = 0x51, kOpTransportState = 0xD0;

// Sends one command frame and answers the device's response frame; false when the bus gave none.
class AvcChannel {
public:
    virtual ~AvcChannel() = default;
    virtual bool Transact(const AvcFrame& command, AvcFrame* response) = 0;
};

// The control command of a transport mode (ED_MODE_...); empty for a mode a tape subunit has none
// for.
AvcFrame TransportCommand(LONG mode);
AvcFrame EjectCommand();
AvcFrame TransportStateQuery();
AvcFrame TimecodeQuery();

// The transport mode a transport-state response reports; empty when the response is not one.
std::optional<LONG> TransportModeOf(const AvcFrame& response);
// The time code of a time-code response, packed in BCD as hours, minutes, seconds, frames; empty
// when the response holds none (no tape, or the code cannot be read).
std::optional<uint32_t> TimecodeOf(const AvcFrame& response);

// A command's success by its response code: accepted (or stable, in transition, for status).
bool Succeeded(const AvcFrame& response, uint8_t command_type);

// Frames as the bus carries them: quadlets, most significant byte first, the last padded with 0.
std::vector<uint32_t> ToQuadlets(const AvcFrame& frame);
AvcFrame FromQuadlets(const uint32_t* quadlets, size_t count);

// Sends `command` through `channel`, the response (when asked for) into `response`: S_OK when the
// device took or answered it, E_FAIL when it refused it or has no such command, and ERROR_TIMEOUT
// when the bus brought no response.
HRESULT SendCommand(AvcChannel& channel, const AvcFrame& command, AvcFrame* response = nullptr);

}  // namespace fw::firewire
