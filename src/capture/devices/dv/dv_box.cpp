// The Clipcase DV box's controls: its analog input, picture and sound levels, set and read through
// AV/C vendor-dependent commands sent over the DV driver's raw command channel.

#include <algorithm>
#include <cstring>

#include "capture/devices/dv/dv_capturer.h"
#include "common/graph/device_lookup.h"
#include "platform/object/variant.h"
#include "platform/system/clock.h"

namespace fw::capture {
namespace {

// Turns the caller's 0 to 100 picture and volume values and -100 to 100 balance into bytes for the
// box, and back again. Commands are built in a small buffer that starts with one shared head and
// go out through SendRawAvcCommand, which leaves the answer in the same buffer, so the read
// methods pick their values out of the frame they sent. Picture readings are cached and refreshed
// after a write, while sound levels are read from the box at each use. The chosen input is
// remembered here and changes once the box has taken the command.
constexpr DWORD kCommandWaitMs = 100;
// The answer's first byte replaces the command type that was sent; these three values count as
// success, and a different one makes the command fail.
constexpr BYTE kAccepted = 9, kInTransition = 11, kStable = 12;
constexpr BoxRange kControlRange{0, 100, 50};
constexpr BoxRange kLevelRange{-128, 48, 0};

struct PictureControl {
    const GUID* id;
    BYTE code;
    BoxRange range;
};
// The order matters: ReadPictureStatus stores four consecutive answer bytes by this index, so a
// row moved here would pair a control with another one's reading.
const PictureControl kPicture[] = {
    {&PRMID_VideoBrightness, 0x33, {0, 255, 128}},
    {&PRMID_VideoContrast, 0x55, {0, 127, 71}},
    {&PRMID_VideoSaturation, 0x5B, {0, 127, 64}},
    {&PRMID_VideoHue, 0x5C, {0, 127, 0}},
};

// The frame's head: command type, subunit, opcode 00, the company identifier, 08.
size_t Head(BYTE* frame, BYTE type, BYTE subunit) {
    frame[0] = type;
    frame[1] = subunit;
    frame[2] = 0x00;
    // The identifier has to be three bytes long, since the next fixed byte goes to offset 6 and
    // callers continue at offset 7.
    std::memcpy(frame + 3, kClipcaseCompanyId.data(), kClipcaseCompanyId.size());
    frame[6] = 0x08;
    return 7;
}

}  // namespace

// Maps each side of the centre on its own straight line, so centre meets centre even where the
// halves differ in length. From 0..100 to brightness, 75 gives 128 + 127 * 25 / 50 = 191, as the
// division truncates; to the sound levels, 25 gives -128 + 128 * 25 / 50 = -64. The value is not
// clamped here.
LONG MapThroughRange(LONG value, BoxRange source, BoxRange target) {
    // A centre at either end would leave one half with a length of zero to divide by. Such a range
    // can still be the target.
    if (source.centre == source.minimum || source.centre == source.maximum)
        return 0;
    if (value > source.centre)
        return target.centre +
               (target.maximum - target.centre) * (value - source.centre) / (source.maximum - source.centre);
    return target.minimum +
           (target.centre - target.minimum) * (value - source.minimum) / (source.centre - source.minimum);
}

// The louder channel is the volume, and the balance is how far the other lies below it, as a
// percentage of the louder one's height above -128. Left 0 and right -64 give volume 0 and balance
// -64 * 100 / 128 = -50; negative means the left is louder.
void VolumeAndBalance(LONG left, LONG right, LONG* volume, LONG* balance) {
    if (left == right) {
        *volume = left;
        *balance = 0;
        return;
    }
    *volume = std::max(left, right);
    const LONG smaller = std::min(left, right);
    // A channel at the bottom of the scale is silent, so the balance is fully to the other side
    // without a division.
    if (smaller < -127) {
        *balance = right > left ? 100 : -100;
        return;
    }
    *balance = std::clamp((right - left) * 100 / (*volume + 128), LONG(-100), LONG(100));
}

// Undoes VolumeAndBalance: volume 0 and balance -50 lower the right channel by 50 * 128 / 100 to
// -64 and leave the left at 0. At a volume of -128 there is nothing left to lower and both
// channels come out at -128.
void LevelsOf(LONG volume, LONG balance, LONG* left, LONG* right) {
    volume = std::min<LONG>(volume, 48);
    const LONG lowered = volume - std::abs(balance) * (volume + 128) / 100;
    *left = balance > 0 ? lowered : volume;
    *right = balance < 0 ? lowered : volume;
}

CCapturerEastmere::CCapturerEastmere() {
    _capabilities = kCapabilitiesBox;
}

bool CCapturerEastmere::SendRawAvcCommand(BYTE* command, LONG length, DWORD wait_ms) {
    ComPtr<IAMExtTransport> transport;
    if (FAILED(DeviceInterface(transport))) {
        // With no usable bound filter the box is looked up afresh, so a command can be sent before
        // a graph has been built.
        DeviceLookup devices(CLSID_VideoInputDeviceCategory);
        if (!devices.MoveTo(FindDvDevice(true)) || !devices.BindTransport(&transport) || !transport)
            return false;
    }
    // The transport call takes the length and the buffer by address and the answer is read from
    // that same buffer, so it must be writable and at least as long as the length given.
    LONG value = length;
    auto* text = reinterpret_cast<LPOLESTR>(command);
    const HRESULT hr = transport->GetTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &value, &text);
    // The pause comes before the result is looked at, so a failed command is followed by it as
    // well.
    Clock::SleepMs(wait_ms);
    return SUCCEEDED(hr) && (command[0] == kAccepted || command[0] == kInTransition || command[0] == kStable);
}

// ---- inputs

HRESULT CCapturerEastmere::get_VideoSourceCount(ULONG* count) {
    // The count must match the rows of kInputs, which GetVideoSourceInfo checks its index against.
    if (!count)
        return E_POINTER;
    *count = 3;
    return S_OK;
}

namespace {

struct BoxInput {
    const char* name;
    LONG type;
};
constexpr BoxInput kInputs[] = {{"Video 1394", 3}, {"S-Video", 1}, {"Composite", 0}};

void WriteInput(const char* text, LONG source_type, BSTR* name, LONG* type, LONG* type_index) {
    // A null pointer means the caller does not want that value. A name handed out is the caller's
    // to free.
    if (name)
        *name = Utf8ToBstr(text);
    if (type)
        *type = source_type;
    if (type_index)
        *type_index = 0;
}

}  // namespace

HRESULT CCapturerEastmere::GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name && !type && !type_index)
        return E_INVALIDARG;
    if (index >= std::size(kInputs))
        return E_FAIL;
    WriteInput(kInputs[index].name, kInputs[index].type, name, type, type_index);
    return S_OK;
}

// The input last chosen on the box (composite until one is).
HRESULT CCapturerEastmere::GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    const char* text = _source_type == 3   ? "Video 1394"
                       : _source_type == 1 ? "Video S-Video"
                                           : "Video Composite";
    WriteInput(text, _source_type, name, type, type_index);
    return S_OK;
}

// Tells the box which input to use; a box that refuses keeps its input and the call fails.
HRESULT CCapturerEastmere::SetVideoSource(LONG type, LONG) {
    // Composite is the default here: a type other than 1 or 3 selects it too.
    BYTE code = 4;
    LONG chosen = 0;
    if (type == 1) {
        code = 0;
        chosen = 1;
    } else if (type == 3) {
        code = 12;
        chosen = 3;
    }
    BYTE frame[16] = {};
    size_t at = Head(frame, 0x00, 0x20);
    frame[at++] = 0x20;
    frame[at++] = code;
    if (!SendRawAvcCommand(frame, LONG(at), kCommandWaitMs))
        return E_FAIL;
    // Stored after the box has agreed, so GetCurrentVideoSourceInfo does not report an input that
    // was refused.
    _source_type = chosen;
    return S_OK;
}

// ---- picture

int CCapturerEastmere::PictureIndex(REFGUID id) const {
    // The index found serves both kPicture and the cached _picture.
    for (size_t i = 0; i < std::size(kPicture); ++i)
        if (*kPicture[i].id == id)
            return int(i);
    return -1;
}

bool CCapturerEastmere::ReadPictureStatus() {
    BYTE frame[16];
    // In a status request the bytes from offset 8 on are filler that the answer replaces with the
    // four readings.
    std::memset(frame, 0xFF, sizeof frame);
    size_t at = Head(frame, 0x01, 0x38);
    frame[at] = 0x33;
    // On failure the cache keeps its earlier values, which are -1 until a first read succeeds.
    if (!SendRawAvcCommand(frame, sizeof frame, kCommandWaitMs))
        return false;
    for (int i = 0; i < 4; ++i)
        _picture[i] = frame[8 + i];
    return true;
}

HRESULT CCapturerEastmere::GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) {
    if (PictureIndex(id) < 0)
        return E_FAIL;
    if (!minimum || !maximum || !step)
        return E_POINTER;
    *minimum = 0;
    *maximum = 100;
    *step = 1;
    return S_OK;
}

HRESULT CCapturerEastmere::GetVideoControlParameterDefault(GUID id, LONG* value) {
    if (PictureIndex(id) < 0)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    *value = 50;
    return S_OK;
}

HRESULT CCapturerEastmere::PutVideoControlParameter(GUID id, LONG value) {
    const int index = PictureIndex(id);
    if (index < 0)
        return E_FAIL;
    LONG minimum = 0, maximum = 0, step = 0;
    const HRESULT hr = GetVideoControlParameterRange(id, &minimum, &maximum, &step);
    const PictureControl& control = kPicture[index];
    // The value is clamped before the mapping, so the result fits the control's range and a single
    // byte. Hue has its centre at its minimum: 0 to 50 all become 0, and 75 becomes 127 * 25 / 50
    // = 63.
    const LONG box = MapThroughRange(std::clamp(value, minimum, maximum), kControlRange, control.range);
    BYTE frame[12] = {};
    size_t at = Head(frame, 0x00, 0x38);
    frame[at++] = control.code;
    frame[at++] = 0x03;
    frame[at++] = static_cast<BYTE>(box);
    SendRawAvcCommand(frame, sizeof frame, kCommandWaitMs);
    // Asks the box again so that the cache holds what the box reports, not what was requested.
    ReadPictureStatus();
    return hr;
}

HRESULT CCapturerEastmere::GetVideoControlParameter(GUID id, LONG* value) {
    const int index = PictureIndex(id);
    if (index < 0)
        return E_FAIL;
    if (!value)
        return E_POINTER;
    // A negative entry means that no read has succeeded yet. If this one fails as well, the -1
    // still yields 0, since 50 * -1 divided by the lower half's length truncates to 0.
    if (std::any_of(std::begin(_picture), std::end(_picture), [](LONG cached) { return cached < 0; }))
        ReadPictureStatus();
    const BoxRange& range = kPicture[index].range;
    // The reading goes back through the range the put went through: a centre at the range's minimum
    // (hue) maps upward only, so the put's mapping is inverted here rather than mapped through again.
    const LONG cached = _picture[index];
    if (range.centre == range.minimum)
        *value = cached < 0 ? 0
                            : kControlRange.centre + (cached - range.centre) *
                                                         (kControlRange.maximum - kControlRange.centre) /
                                                         (range.maximum - range.centre);
    else
        *value = MapThroughRange(cached, range, kControlRange);
    return S_OK;
}

// ---- sound levels

bool CCapturerEastmere::ReadLevels(LONG* left, LONG* right) {
    // The levels come back as signed bytes at offsets 10 and 11, the same places where WriteLevels
    // puts them.
    BYTE frame[16];
    std::memset(frame, 0xFF, sizeof frame);
    size_t at = Head(frame, 0x01, 0x38);
    frame[at] = 0x66;
    if (!SendRawAvcCommand(frame, sizeof frame, kCommandWaitMs))
        return false;
    *left = static_cast<int8_t>(frame[10]);
    *right = static_cast<int8_t>(frame[11]);
    return true;
}

bool CCapturerEastmere::WriteLevels(LONG left, LONG right) {
    BYTE frame[12] = {};
    size_t at = Head(frame, 0x00, 0x38);
    frame[at++] = 0x66;
    frame[at++] = 0x11;
    frame[at++] = 0x03;
    // Clamped before the narrowing, as a value outside a signed byte would wrap; -64 travels as
    // 0xC0.
    frame[at++] = static_cast<BYTE>(static_cast<int8_t>(std::clamp<LONG>(left, -128, 48)));
    frame[at++] = static_cast<BYTE>(static_cast<int8_t>(std::clamp<LONG>(right, -128, 48)));
    return SendRawAvcCommand(frame, sizeof frame, kCommandWaitMs);
}

HRESULT CCapturerEastmere::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerBaseDV::GetAudioControlParameterRange(id, minimum, maximum);
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = id == PRMID_AudioMixLevel ? 0 : -100;
    *maximum = 100;
    return S_OK;
}

HRESULT CCapturerEastmere::GetAudioControlParameter(GUID id, LONG* value) {
    if (id == PRMID_AudioMono) {
        if (!value)
            return E_POINTER;
        *value = 0;
        return S_OK;
    }
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerBaseDV::GetAudioControlParameter(id, value);
    if (!value)
        return E_POINTER;
    LONG left = 0, right = 0, volume = 0, balance = 0;
    // There is no cache for the levels, so without an answer from the box there is no value to
    // give.
    if (!ReadLevels(&left, &right))
        return E_FAIL;
    VolumeAndBalance(left, right, &volume, &balance);
    *value = id == PRMID_AudioMixLevel ? MapThroughRange(volume, kLevelRange, kControlRange) : balance;
    return S_OK;
}

// A level write that the box refuses is a failure.
HRESULT CCapturerEastmere::PutAudioControlParameter(GUID id, LONG value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturerBaseDV::PutAudioControlParameter(id, value);
    // The box stores two channel levels, not volume and balance, so both are read first to keep
    // the one that is not being set. With levels 0 and -64, a volume of 75 becomes 24, the balance
    // stays -50, and 24 and -52 are written.
    LONG left = 0, right = 0, volume = 0, balance = 0;
    if (!ReadLevels(&left, &right))
        return E_FAIL;
    VolumeAndBalance(left, right, &volume, &balance);
    if (id == PRMID_AudioMixLevel)
        volume = MapThroughRange(value, kControlRange, kLevelRange);
    else
        balance = value;
    // A value beyond the range is not rejected: LevelsOf caps the volume at 48 and WriteLevels
    // clamps both channels.
    LevelsOf(volume, balance, &left, &right);
    return WriteLevels(left, right) ? S_OK : E_FAIL;
}

}  // namespace fw::capture
