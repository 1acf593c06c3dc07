/*
 * Turns transport modes into command frames for a tape subunit and reads mode and time code back
 * out of its responses. A caller builds a frame with one of the command or query functions and
 * passes it to SendCommand, which sends it through the channel and judges the response code. The
 * response then goes to TransportModeOf or TimecodeOf, which check it again by themselves and
 * answer empty for a frame that does not fit. ToQuadlets and FromQuadlets convert between these
 * byte frames and the bus's 32-bit words. Nothing here keeps state between calls.
 */
#include "capture/devices/dv_firewire/avc_tape.h"

#include "platform/object/hresult.h"

namespace fw::firewire {
namespace {

// Play operands: forward, reverse, the paused forms, one picture on or back, the slowest and
// fastest trick speeds each way.
constexpr uint8_t kPlayForward = 0x75, kPlayForwardPause = 0x7D, kPlayReversePause = 0x6D;
// TransportModeOf uses the slowest and fastest operands as the ends of a range, so the speeds
// between them are recognized too.
constexpr uint8_t kPlayNextFrame = 0x30, kPlaySlowestForward = 0x31, kPlayFastestForward = 0x3F;
constexpr uint8_t kPlayPreviousFrame = 0x40, kPlaySlowestReverse = 0x41, kPlayFastestReverse = 0x4F;
// Wind operands, and record.
constexpr uint8_t kWindStop = 0x60, kWindRewind = 0x65, kWindFastForward = 0x75;
constexpr uint8_t kRecord = 0x75, kRecordPause = 0x7D;
constexpr uint8_t kEject = 0x60;

AvcFrame Control(uint8_t opcode, uint8_t operand) {
    return {kAvcControl, kTapeSubunit, opcode, operand};
}

// Both halves of the byte must be decimal digits: 0x59 passes and 0x5A does not.
bool IsBcd(uint8_t value) {
    return (value & 0x0F) <= 9 && (value >> 4) <= 9;
}

}  // namespace

// A mode without a command gives an empty frame, which SendCommand answers with E_INVALIDARG
// before anything reaches the bus.
AvcFrame TransportCommand(LONG mode) {
    switch (mode) {
        case ED_MODE_PLAY:
            return Control(kOpPlay, kPlayForward);
        case ED_MODE_STOP:
            return Control(kOpWind, kWindStop);
        case ED_MODE_FREEZE:
            return Control(kOpPlay, kPlayForwardPause);
        case ED_MODE_FF:
            return Control(kOpWind, kWindFastForward);
        case ED_MODE_REW:
            return Control(kOpWind, kWindRewind);
        case ED_MODE_RECORD:
            return Control(kOpRecord, kRecord);
        case ED_MODE_RECORD_FREEZE:
            return Control(kOpRecord, kRecordPause);
        case ED_MODE_STEP_FWD:
            return Control(kOpPlay, kPlayNextFrame);
        case ED_MODE_STEP_REV:
            return Control(kOpPlay, kPlayPreviousFrame);
        case ED_MODE_PLAY_FASTEST_FWD:
            return Control(kOpPlay, kPlayFastestForward);
        case ED_MODE_PLAY_SLOWEST_FWD:
            return Control(kOpPlay, kPlaySlowestForward);
        case ED_MODE_PLAY_FASTEST_REV:
            return Control(kOpPlay, kPlayFastestReverse);
        case ED_MODE_PLAY_SLOWEST_REV:
            return Control(kOpPlay, kPlaySlowestReverse);
        default:
            return {};
    }
}

AvcFrame EjectCommand() {
    return Control(kOpLoadMedium, kEject);
}

AvcFrame TransportStateQuery() {
    return {kAvcStatus, kTapeSubunit, kOpTransportState, 0x7F};
}

AvcFrame TimecodeQuery() {
    // The four 0xFF bytes hold the places where the response carries frames, seconds, minutes and
    // hours, which makes the query as long as the eight bytes TimecodeOf asks for.
    return {kAvcStatus, kTapeSubunit, kOpTimeCode, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
}

std::optional<LONG> TransportModeOf(const AvcFrame& response) {
    // The length is tested first, as the opcode and operand are read from bytes 2 and 3. A refusal
    // or an interim response gives no mode.
    if (response.size() < 4 || (response[0] != kAvcStable && response[0] != kAvcInTransition) ||
        response[1] != kTapeSubunit)
        return std::nullopt;
    // The state is told as the command that brought it: its opcode and operand.
    const uint8_t operand = response[3];
    switch (response[2]) {
        case kOpPlay:
            if (operand == kPlayForwardPause || operand == kPlayReversePause)
                return ED_MODE_FREEZE;
            // Speeds between the two ends are folded into the nearest mode on offer: 0x32 is told
            // as slowest forward, and 0x38 to 0x3E as plain play. The fastest operand, 0x3F, is
            // left to the next test.
            if (operand >= kPlaySlowestForward && operand < kPlayFastestForward)
                return operand < 0x38 ? ED_MODE_PLAY_SLOWEST_FWD : ED_MODE_PLAY;
            if (operand == kPlayFastestForward)
                return ED_MODE_PLAY_FASTEST_FWD;
            // In reverse there is no plain play mode to fall back on, so the whole range from 0x41
            // to 0x4E is told as slowest reverse.
            if (operand >= kPlaySlowestReverse && operand < kPlayFastestReverse)
                return ED_MODE_PLAY_SLOWEST_REV;
            if (operand == kPlayFastestReverse)
                return ED_MODE_PLAY_FASTEST_REV;
            // Normal play, 0x75, ends here, and so do the single picture operands 0x30 and 0x40,
            // which lie outside both ranges.
            return ED_MODE_PLAY;
        case kOpRecord:
            return operand == kRecordPause ? ED_MODE_RECORD_FREEZE : ED_MODE_RECORD;
        case kOpWind:
            if (operand == kWindRewind || operand == 0x45)
                return ED_MODE_REW;
            if (operand == kWindFastForward)
                return ED_MODE_FF;
            // Any other wind operand, kWindStop included, counts as stopped.
            return ED_MODE_STOP;
        case kOpLoadMedium:
            return ED_MODE_STOP;  // no tape, or ejecting
        default:
            return std::nullopt;
    }
}

std::optional<uint32_t> TimecodeOf(const AvcFrame& response) {
    if (response.size() < 8 || response[0] != kAvcStable || response[1] != kTapeSubunit ||
        response[2] != kOpTimeCode || response[3] != 0x71)
        return std::nullopt;
    // The response lists frames first and hours last. The masks drop the bits above the tens
    // digit, which are not part of the number: a frames byte of 0xD2 becomes 0x12.
    const uint8_t frames = response[4] & 0x3F, seconds = response[5] & 0x7F, minutes = response[6] & 0x7F,
                  hours = response[7] & 0x3F;
    // A field still at 0xFF fails here, since after its mask the low half is F, and the response
    // then counts as holding no time code.
    for (uint8_t digit : {frames, seconds, minutes, hours})
        if (!IsBcd(digit))
            return std::nullopt;
    // The order is turned round so that hours are on top: 01:23:45:12 gives 0x01234512, and two
    // codes compare as plain numbers.
    return uint32_t(hours) << 24 | uint32_t(minutes) << 16 | uint32_t(seconds) << 8 | frames;
}

// The command type decides which codes count: stable is a success for a status query but not for a
// control command, while in transition serves for both. An interim response is a success for
// neither.
bool Succeeded(const AvcFrame& response, uint8_t command_type) {
    if (response.empty())
        return false;
    if (command_type == kAvcControl)
        return response[0] == kAvcAccepted || response[0] == kAvcInTransition;
    return response[0] == kAvcStable || response[0] == kAvcInTransition;
}

std::vector<uint32_t> ToQuadlets(const AvcFrame& frame) {
    // The count is rounded up, so 5 bytes take 2 quadlets. Play forward, 00 20 C3 75, becomes
    // 0x0020C375.
    std::vector<uint32_t> quadlets((frame.size() + 3) / 4, 0);
    for (size_t i = 0; i < frame.size(); ++i)
        quadlets[i / 4] |= uint32_t(frame[i]) << (24 - 8 * (i % 4));
    return quadlets;
}

// The result is a multiple of four bytes long, so padding comes back as data: a frame of 5 bytes
// returns as 8. The response readers therefore test for a least length and not for an exact one.
AvcFrame FromQuadlets(const uint32_t* quadlets, size_t count) {
    AvcFrame frame(count * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(quadlets[i / 4] >> (24 - 8 * (i % 4)));
    return frame;
}

HRESULT SendCommand(AvcChannel& channel, const AvcFrame& command, AvcFrame* response) {
    AvcFrame answer;
    if (command.empty())
        return E_INVALIDARG;
    if (!channel.Transact(command, &answer) || answer.empty())
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    // The response is handed over before it is judged, so a caller that gets E_FAIL can still read
    // the refusal. After a timeout `response` is left as it was.
    if (response)
        *response = answer;
    return Succeeded(answer, command[0]) ? S_OK : E_FAIL;
}

}  // namespace fw::firewire
