/*
 * Builds fixed-layout AV/C frames on the stack and hands them to the base's SendAvcCommand, which
 * puts the device's reply into the same buffer. Setters open their frame with type 0x00 and
 * readers with 0x01. The readers copy reply bytes into the cached video and audio levels, which
 * keep their old values when a read fails.
 */
#include "app/capture/eastmere_controller.h"

#include <algorithm>

#include "platform/object/trace.h"

namespace fw {

namespace {

constexpr DWORD kSettleMs = 100;

struct VideoControl {
    BYTE code;
    int minimum, maximum, fallback;
};

// The row index is the control number, the same index `_video` uses, so the order of the rows must
// match the order in which RefreshStatus stores the reply bytes.
constexpr VideoControl kControls[4] = {
    {0x33, 0, 255, 128}, {0x55, 0, 127, 71}, {0x5C, -128, 127, 0}, {0x5B, 0, 127, 64}};

// The frame's opening: command type, subunit, VENDOR-DEPENDENT and the company ID.
void Open(BYTE* frame, BYTE type, BYTE subunit) {
    frame[0] = type;
    frame[1] = subunit;
    frame[2] = 0x00;
    std::copy(EastmereController::kCompanyId.begin(), EastmereController::kCompanyId.end(), frame + 3);
}

}  // namespace

// The lock covers just this check, so the answer holds for the moment of the call.
bool EastmereController::HasDevice() {
    std::lock_guard lock(_lock);
    return _transport != nullptr;
}

bool EastmereController::SetMode(int mode) {
    static constexpr BYTE kModeBytes[3] = {4, 0, 12};
    if (mode < 0 || mode > 2)
        return false;
    BYTE frame[9];
    Open(frame, 0x00, 0x20);
    frame[6] = 0x08;
    frame[7] = 0x20;
    // Indexed by mode, hence the range check above: mode 0 sends 4, mode 1 sends 0 and mode 2
    // sends 12.
    frame[8] = kModeBytes[mode];
    return SendAvcCommand(frame, sizeof frame, kSettleMs);
}

bool EastmereController::RefreshStatus() {
    BYTE frame[16];
    Open(frame, 0x01, 0x38);
    frame[6] = 0x08;
    frame[7] = 0x33;
    // Placeholders for the reply, which carries the video controls in bytes 8 to 11 and the audio
    // levels in 14 and 15.
    std::fill(frame + 8, frame + 16, 0xFF);
    if (!SendAvcCommand(frame, sizeof frame, kSettleMs))
        return false;
    // Each control reads back in its own range: the third one is signed.
    _video[0] = frame[8];
    _video[1] = frame[9];
    _video[2] = static_cast<int8_t>(frame[10]);
    _video[3] = static_cast<int8_t>(frame[11]);
    _audio_left = static_cast<int8_t>(frame[14]);
    _audio_right = static_cast<int8_t>(frame[15]);
    return true;
}

int EastmereController::SetVideoControl(int control, int value) {
    if (control < 0 || control > 3 || !HasDevice())
        return value;
    const VideoControl& row = kControls[control];
    const int clamped = std::clamp(value, row.minimum, row.maximum);
    BYTE frame[12];
    Open(frame, 0x00, 0x38);
    frame[6] = 0x08;
    frame[7] = row.code;
    frame[8] = 0x03;
    // A negative value travels as two's complement: -5 for control 2 goes out as 0xFB, and
    // RefreshStatus turns it back into -5 through int8_t.
    frame[9] = static_cast<BYTE>(clamped);
    frame[10] = 0x00;
    frame[11] = 0x00;
    SendAvcCommand(frame, sizeof frame, kSettleMs);
    if (frame[0] == kRejected)
        TracePrintf("EastmereController::SetVideoControl - AVC command rejected\n");
    // Read back even after a rejection, so the cache follows what the device reports, while the
    // caller still gets the clamped value.
    RefreshStatus();
    return clamped;
}

void EastmereController::SetAudioInputLevel(int left, int right) {
    if (!HasDevice())
        return;
    BYTE frame[12];
    Open(frame, 0x00, 0x38);
    frame[6] = 0x08;
    frame[7] = 0x66;
    frame[8] = 0x11;
    frame[9] = 0x03;
    // Clamping comes before narrowing: 200 becomes 48, where a bare cast would give -56.
    frame[10] = static_cast<BYTE>(static_cast<int8_t>(std::clamp(left, -128, 48)));
    frame[11] = static_cast<BYTE>(static_cast<int8_t>(std::clamp(right, -128, 48)));
    SendAvcCommand(frame, sizeof frame, kSettleMs);
    if (frame[0] == kRejected)
        TracePrintf("EastmereController::SetAudioInputLevel - AVC command rejected\n");
}

bool EastmereController::GetAudioInputLevel(int* left, int* right) {
    BYTE frame[16];
    Open(frame, 0x01, 0x38);
    frame[6] = 0x08;
    frame[7] = 0x66;
    std::fill(frame + 8, frame + 16, 0xFF);
    if (!SendAvcCommand(frame, sizeof frame, kSettleMs))
        return false;
    // This reply has the levels in bytes 10 and 11, unlike the one RefreshStatus reads.
    _audio_left = static_cast<int8_t>(frame[10]);
    _audio_right = static_cast<int8_t>(frame[11]);
    if (left)
        *left = _audio_left;
    if (right)
        *right = _audio_right;
    return true;
}

int EastmereController::GetVideoControlMax(int control) {
    return control >= 0 && control < 4 ? kControls[control].maximum : 0;
}
int EastmereController::GetVideoControlMin(int control) {
    return control >= 0 && control < 4 ? kControls[control].minimum : 0;
}
int EastmereController::GetVideoControlDefault(int control) {
    return control >= 0 && control < 4 ? kControls[control].fallback : 0;
}

}  // namespace fw
