/*
 * Plays the part of MPEG capture hardware for tests, from the settings calls through to the coded
 * stream. SimulatedRecordSet checks a written property record by the rules of the plugged-in
 * driver and turns it into a SimulatedMpegAsk in the shared device state; CirrusDriver does the
 * same through setter calls that take effect in Apply. SimulatedMpegEncoder::Start takes such an
 * ask and builds a filter graph: pattern source, video and audio encoders, then a multiplexer
 * filter. There LiveProgramMux cuts the elementary streams into pictures and sound frames, stamps
 * and packs them, and pushes blocks into the encoder's queue, which a reader empties with Next.
 * Streaming threads hold the multiplexer's lock while they take the queue's, so code that holds
 * the queue's lock must not wait for the graph.
 */
#include "support/simulated_mpeg.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "capture/devices/cirrus/cirrus_driver.h"
#include "common/codec/params.h"
#include "common/interfaces/mpeg_codec.h"
#include "platform/graph/base_filter.h"

namespace fw::test {
namespace {

// These bits go out to callers of QuerySupported unchanged, so they have to keep the values of
// KSPROPERTY_SUPPORT_GET and KSPROPERTY_SUPPORT_SET.
constexpr ULONG kSupportGet = 1;
constexpr ULONG kSupportSet = 2;

// Reads 0 when the four bytes do not all lie within the record. The copy through memcpy allows
// offsets that are not aligned.
LONG Field(const std::vector<BYTE>& record, size_t offset) {
    LONG value = 0;
    if (offset + 4 <= record.size())
        std::memcpy(&value, record.data() + offset, 4);
    return value;
}

void PutField(std::vector<BYTE>& record, size_t offset, LONG value) {
    if (offset + 4 <= record.size())
        std::memcpy(record.data() + offset, &value, 4);
}

// Lays the values end to end as 32-bit fields, so the nth value, counted from 0, lies at offset
// 4n.
std::vector<BYTE> Fields(std::initializer_list<LONG> values) {
    std::vector<BYTE> record(values.size() * 4);
    size_t offset = 0;
    for (LONG value : values) {
        PutField(record, offset, value);
        offset += 4;
    }
    return record;
}

// Takes bits per second, not the kilobits that some records carry; those are multiplied by 1000
// first.
bool LayerTwoRate(LONG bitrate) {
    for (LONG rate : {32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000,
                      256000, 320000, 384000})
        if (rate == bitrate)
            return true;
    return false;
}

bool SampleRate(LONG rate) {
    return rate == 32000 || rate == 44100 || rate == 48000;
}

// Both sides must be multiples of 16, the size of an MPEG macroblock: 720x480 passes, 720x486 does
// not.
bool Picture(LONG width, LONG height) {
    return width >= 160 && width <= 720 && width % 16 == 0 && height >= 120 && height <= 576 &&
           height % 16 == 0;
}

// ---- the drivers' records, as the device holds them when it is plugged in

struct RecordSpec {
    SimulatedDriver driver;
    GUID set;
    ULONG id;
    // A read needs a buffer of at least this many bytes, a write must bring exactly this many.
    DWORD size;
    ULONG support;
};

// A record exists only for the driver in its row. The size has to equal the length of what
// InitialRecord builds for the same row, since a read checks the caller's buffer against the size
// but copies the whole stored record.
const RecordSpec kRecords[] = {
    {SimulatedDriver::kFerrox, kFerroxCapabilitySet, 0, 12, kSupportGet},
    {SimulatedDriver::kFerrox, kFerroxSettingsSet, 1, 8, kSupportGet | kSupportSet},
    {SimulatedDriver::kFerrox, kFerroxSettingsSet, 2, 44, kSupportGet | kSupportSet},
    {SimulatedDriver::kFerrox, kFerroxSettingsSet, 4, 24, kSupportGet | kSupportSet},
    {SimulatedDriver::kMorvek, kMorvekBoxSet, 18, 41, kSupportGet},
    {SimulatedDriver::kMorvek, kMorvekBoxSet, 129, 203, kSupportGet | kSupportSet},
    {SimulatedDriver::kMorvek, kMorvekBoxSet, 130, 4, kSupportGet},
    {SimulatedDriver::kMorvek, kMorvekBoxSet, 131, 52, kSupportGet | kSupportSet},
    {SimulatedDriver::kMorvek, kMorvekBoxSet, 136, 4, kSupportGet},
    {SimulatedDriver::kTivrel, kTivrelEncoderSet, 21, 32, kSupportGet},
    {SimulatedDriver::kTivrel, kTivrelEncoderSet, 1, 48, kSupportSet},
};

// Gives null for an unknown record and also for one that belongs to another driver than the
// plugged-in model's.
const RecordSpec* Spec(const SimulatedDeviceState& state, REFGUID set, ULONG id) {
    for (const RecordSpec& spec : kRecords)
        if (spec.driver == state.model.driver && spec.set == set && spec.id == id)
            return &spec;
    return nullptr;
}

// What a record holds before anything has been written to it. The fields that are set lie at the
// offsets where the Take functions read them.
std::vector<BYTE> InitialRecord(const SimulatedDeviceState& state, const RecordSpec& spec) {
    const LONG value = state.model.driver_value;
    if (spec.set == kFerroxCapabilitySet)
        return Fields({0, 0, value});
    if (spec.set == kFerroxSettingsSet && spec.id == 1)
        return Fields({2, 0});
    // Eleven fields make the 44 bytes. Among them the average rate 6000000 lies at offset 8, the
    // peak 8000000 at 24, the sample rate at 32 and the sound's 224 kbit/s at 36.
    if (spec.set == kFerroxSettingsSet && spec.id == 2)
        return Fields({720, 480, 6000000, 15, 3, 0, 8000000, 0, 48000, 224, 0});
    if (spec.set == kFerroxSettingsSet && spec.id == 4)
        return Fields({0, 15, 4, 2, 7500000, 7500000});
    if (spec.set == kMorvekBoxSet && spec.id == 129) {
        std::vector<BYTE> record(203);
        // The record begins with its own length, which TakeMorvek demands of a written one too, so
        // a caller can read the record, change fields and write it back.
        PutField(record, 0, 203);
        PutField(record, 4, 2);
        PutField(record, 24, 15);
        PutField(record, 28, 3);
        PutField(record, 48, 6000000);
        PutField(record, 52, 6000000);
        // As TakeMorvek reads this byte, the low two bits hold 1, which is 48000 Hz, and the high
        // four hold 11, which is 224000 bit/s.
        record[75] = 0x01 | 0x08 | (11 << 4);
        return record;
    }
    if (spec.set == kMorvekBoxSet && spec.id == 130)
        return Fields({value});
    if (spec.set == kMorvekBoxSet && spec.id == 136)
        return Fields({static_cast<LONG>(state.model.firmware)});
    if (spec.set == kMorvekBoxSet && spec.id == 131) {
        std::vector<BYTE> record(52);
        PutField(record, 0, 52);
        PutField(record, 8, 0);     // minimum
        PutField(record, 12, 200);  // maximum
        PutField(record, 16, 2);    // step
        PutField(record, 20, 100);  // nominal
        PutField(record, 24, 100);
        PutField(record, 28, 100);
        return record;
    }
    if (spec.set == kTivrelEncoderSet && spec.id == 21) {
        std::vector<BYTE> record(32);
        PutField(record, 24, value);
        return record;
    }
    // The remaining records start as zeros of the size in the table.
    return std::vector<BYTE>(spec.size);
}

// Builds the record on its first read and stores it, so that later reads and writes work on one
// copy. While it is stored, a change to the model's values no longer shows in it.
std::vector<BYTE> Current(SimulatedDeviceState& state, const RecordSpec& spec) {
    if (!state.HasRecord(spec.set, spec.id))
        state.StoreRecord(spec.set, spec.id, InitialRecord(state, spec));
    return state.Record(spec.set, spec.id);
}

// A nonzero `full` wins over the standard. With 0, NTSC and half, the result is 480 / 2 = 240.
LONG Height(LONG full, bool ntsc, bool half) {
    const LONG lines = full ? full : ntsc ? 480 : 576;
    return half ? lines / 2 : lines;
}

// What each driver takes from a written record; false refuses it.
bool TakeFerrox(ULONG id, const std::vector<BYTE>& record, SimulatedMpegAsk& ask) {
    if (id == 1) {
        const LONG kind = Field(record, 0), system = Field(record, 4);
        if (kind < 1 || kind > 3 || (system != 0 && system != 1))
            return false;
        // Kinds 1 and 3 both count as MPEG-1; only 2 asks for MPEG-2.
        ask.mpeg1 = kind != 2;
        ask.ntsc = system == 0;
        return true;
    }
    if (id == 2) {
        const LONG width = Field(record, 0), height = Field(record, 4), bitrate = Field(record, 8);
        const LONG peak = Field(record, 24), audio = Field(record, 28), rate = Field(record, 32);
        // The record holds kilobits per second: 224 becomes 224000, the unit of the ask.
        const LONG audio_bitrate = Field(record, 36) * 1000;
        if (!Picture(width, height) || bitrate < 500000 || bitrate > 15000000 || peak < bitrate ||
            audio != 0 || !SampleRate(rate) || !LayerTwoRate(audio_bitrate))
            return false;
        ask.width = width;
        ask.height = height;
        ask.bitrate = bitrate;
        ask.peak = peak;
        // This record has no flag for a variable rate: a peak above the average means one, and
        // equal values mean a constant rate.
        ask.vbr = peak > bitrate;
        ask.gop = Field(record, 12);
        ask.ip_distance = Field(record, 16);
        ask.audio_rate = rate;
        ask.audio_bitrate = audio_bitrate;
        return true;
    }
    // Record 4 is accepted whatever it holds and leaves the ask as it was; any other id that gets
    // here is refused.
    return id == 4;
}

// Indexes the record directly, so the caller must have checked its size. The ask is touched only
// after every check has passed.
bool TakeMorvek(ULONG id, const std::vector<BYTE>& record, SimulatedMpegAsk& ask) {
    if (id == 131)
        return Field(record, 0) == 52;
    if (id != 129 || Field(record, 0) != 203 || Field(record, 4) != 2)
        return false;
    const LONG type = Field(record, 8);
    if (type != 0 && type != 2 && type != 10 && type != 11 && type != 12)
        return false;
    // Indexed by the resolution code. Codes 2 and 3 share the width of 352 and differ in height,
    // which is settled further down.
    static constexpr LONG kWidths[] = {720, 480, 352, 352, 320, 640};
    const LONG code = Field(record, 12);
    if (code < 0 || code > 5)
        return false;
    const BYTE audio = record[75];
    static constexpr LONG kRates[] = {44100, 48000, 32000};
    const LONG rate_code = audio & 3, index = audio >> 4;
    // These limits keep both table lookups in range: three sample rates, and five bit rates for
    // the indexes 10 to 14.
    if (rate_code > 2 || index < 10 || index > 14)
        return false;
    static constexpr LONG kBitrates[] = {192000, 224000, 256000, 320000, 384000};
    const LONG average = Field(record, 48), maximum = Field(record, 52);
    if (maximum < 500000 || maximum > 15000000 || average > maximum || average < 500000)
        return false;
    ask.mpeg1 = type == 2 || type == 11;
    ask.width = kWidths[code];
    // The record does not name a television standard, so the height follows the one already in the
    // ask. Code 3 halves it, to 240 or 288 lines, and code 4 has 240 lines under either standard.
    ask.height = code == 4 ? 240 : Height(0, ask.ntsc, code == 3);
    ask.vbr = Field(record, 56) == 1;
    ask.bitrate = average;
    // The maximum is kept even when the rate is constant; the encoder's Start then uses the
    // average instead.
    ask.peak = maximum;
    ask.gop = Field(record, 24);
    ask.ip_distance = Field(record, 28);
    ask.audio_rate = kRates[rate_code];
    ask.audio_bitrate = kBitrates[index - 10];
    return true;
}

// This record carries no group length, picture distance or sound bit rate, so those stay as the
// ask had them.
bool TakeTivrel(ULONG id, const std::vector<BYTE>& record, SimulatedMpegAsk& ask) {
    if (id != 1)
        return false;
    const LONG bitrate = Field(record, 24), peak = Field(record, 28), vbr = Field(record, 32);
    const LONG width = Field(record, 36), height = Field(record, 40), mpeg1 = Field(record, 44);
    // The peak is compared with the average only for a variable rate; for a constant one its value
    // is ignored and replaced below.
    if (!Picture(width, height) || bitrate < 500000 || bitrate > 15000000 || (vbr != 0 && vbr != 1) ||
        (mpeg1 != 0 && mpeg1 != 1) || (vbr == 1 && peak < bitrate))
        return false;
    ask.width = width;
    ask.height = height;
    ask.bitrate = bitrate;
    ask.peak = vbr ? peak : bitrate;
    ask.vbr = vbr == 1;
    ask.mpeg1 = mpeg1 == 1;
    // The card codes its sound at 48 kHz, but for MPEG-1 at the Video CD's 44.1 kHz.
    ask.audio_rate = ask.mpeg1 ? 44100 : 48000;
    return true;
}

}  // namespace

// Two lowercase digits for each byte, high half first: the bytes 0x0B 0xA0 give "0ba0".
std::string HexBytes(const void* data, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    const auto* bytes = static_cast<const BYTE*>(data);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// The support bits are written before Call is asked, so they are filled in even when Call returns
// a failure.
HRESULT SimulatedRecordSupport(SimulatedDeviceState& state, REFGUID set, ULONG id, DWORD* support) {
    const RecordSpec* spec = Spec(state, set, id);
    if (!spec)
        return E_PROP_ID_UNSUPPORTED;
    if (support)
        *support = spec->support;
    return state.Call("IKsPropertySet::QuerySupported(" + GuidToString(set) + "," + std::to_string(id) + ")");
}

// An unreadable record or a null buffer is turned away before Call hears of it, while a short
// buffer is refused only afterwards.
HRESULT SimulatedRecordGet(SimulatedDeviceState& state, REFGUID set, ULONG id, void* data, DWORD size,
                           DWORD* returned) {
    const RecordSpec* spec = Spec(state, set, id);
    if (!spec || !(spec->support & kSupportGet))
        return E_PROP_ID_UNSUPPORTED;
    if (!data)
        return E_POINTER;
    const HRESULT failure =
        state.Call("IKsPropertySet::Get(" + GuidToString(set) + "," + std::to_string(id) + ")");
    if (FAILED(failure))
        return failure;
    if (size < spec->size)
        return E_INVALIDARG;
    // Reading a record for the first time also stores its initial contents in the state.
    const std::vector<BYTE> record = Current(state, *spec);
    std::memcpy(data, record.data(), record.size());
    if (returned)
        *returned = spec->size;
    return S_OK;
}

// A refused write changes neither the stored record nor the ask: the Take functions work on a
// copy, and both are stored together at the end.
HRESULT SimulatedRecordSet(SimulatedDeviceState& state, REFGUID set, ULONG id, const void* data, DWORD size) {
    const RecordSpec* spec = Spec(state, set, id);
    if (!spec || !(spec->support & kSupportSet))
        return E_PROP_ID_UNSUPPORTED;
    if (!data)
        return E_POINTER;
    // The written bytes go into the call's text with the caller's own size, before that size is
    // checked, so a write of the wrong length is passed to Call too.
    const HRESULT failure = state.Call("IKsPropertySet::Set(" + GuidToString(set) + "," + std::to_string(id) +
                                       "," + HexBytes(data, size) + ")");
    if (FAILED(failure))
        return failure;
    // The size must match exactly, because the Take functions read at fixed offsets of the record.
    if (size != spec->size)
        return E_INVALIDARG;
    std::vector<BYTE> record(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
    SimulatedMpegAsk ask = state.Ask();
    bool taken = false;
    switch (state.model.driver) {
        case SimulatedDriver::kFerrox:
            taken = TakeFerrox(id, record, ask);
            break;
        case SimulatedDriver::kMorvek:
            taken = TakeMorvek(id, record, ask);
            break;
        case SimulatedDriver::kTivrel:
            taken = TakeTivrel(id, record, ask);
            break;
        // A model with any other driver leaves `taken` false, so the write ends in E_INVALIDARG.
        default:
            break;
    }
    if (!taken)
        return E_INVALIDARG;
    state.StoreRecord(set, id, std::move(record));
    state.SetAsk(ask);
    return S_OK;
}

// Carries a change of television standard over into the ask, for settings records that do not name
// the standard themselves.
void SimulatedRecordStandard(SimulatedDeviceState& state, LONG standard) {
    SimulatedMpegAsk ask = state.Ask();
    // PAL-M belongs with NTSC here because it has the same 525-line system at 60 fields, unlike
    // the other PAL variants.
    const bool ntsc = (standard & (AnalogVideo_NTSC_M | AnalogVideo_PAL_M)) != 0;
    // Under an unchanged standard the height is left alone, and so is the stored ask.
    if (ask.ntsc == ntsc)
        return;
    // The picture keeps its width and takes the standard's lines.
    if (ask.height == 480 || ask.height == 576)
        ask.height = ntsc ? 480 : 576;
    else if (ask.height == 240 || ask.height == 288)
        ask.height = ntsc ? 240 : 288;
    // A height outside the four above is kept, though the standard still changes.
    ask.ntsc = ntsc;
    state.SetAsk(ask);
}

// ---- the encoder

namespace {

// Makes the multiplexer's MPEG-2 program stream that of a box that records its sound as linear
// PCM: every layer II packet becomes a private stream 1 packet of the pattern's tone over the span
// that the layer II bytes covered, so that both sounds keep the same pace.
class LpcmSound {
public:
    // The layer II bit rate is needed to turn a count of coded bytes back into a span of time; it
    // must be the one the audio encoder really uses.
    LpcmSound(LONG rate, LONG layer2_bitrate) : _rate(rate), _layer2_bitrate(layer2_bitrate) {}

    // The stream up to the last whole unit of what came so far.
    std::vector<BYTE> Take(const BYTE* data, size_t size) {
        // Bytes of a unit that is not yet complete stay here until the next call brings the rest.
        _pending.insert(_pending.end(), data, data + size);
        std::vector<BYTE> out;
        size_t at = 0;
        // Stops at the first unit whose header or body is still incomplete; `at` then marks how
        // much was used up.
        for (size_t unit = 0; (unit = UnitLength(at)) != 0 && at + unit <= _pending.size(); at += unit)
            Rewrite(_pending.data() + at, unit, &out);
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    }

private:
    static constexpr size_t kMostSamples = 16000;  // of one packet, well under its 64 KB

    // The length of the unit at `at`: a pack header, an end code or a packet; 0 while its header has
    // not all come. A byte out of step passes alone.
    size_t UnitLength(size_t at) const {
        // Six bytes cover the start code and the length field of a packet, enough to judge every
        // unit except an MPEG-2 pack header.
        const size_t left = _pending.size() - at;
        if (left < 6)
            return 0;
        const BYTE* unit = _pending.data() + at;
        if (unit[0] != 0 || unit[1] != 0 || unit[2] != 1)
            return 1;
        if (unit[3] == 0xBA) {
            // An MPEG-2 pack header has the bits 01 on top of its fifth byte; without them it is
            // MPEG-1's, of a fixed 12 bytes.
            if ((unit[4] & 0xC0) != 0x40)
                return 12;
            // The low three bits of the fourteenth byte count the stuffing bytes that follow.
            // PackHeader writes 0xF8 there, so its headers are 14 bytes long.
            return left < 14 ? 0 : 14 + (unit[13] & 7);
        }
        if (unit[3] == 0xB9)
            return 4;
        // The packet's length field is big-endian and counts the bytes after itself.
        return 6 + (static_cast<size_t>(unit[4]) << 8 | unit[5]);
    }

    // Copies pack headers, video and padding as they are, renames the sound in the system header,
    // and swaps each layer II packet for linear PCM.
    void Rewrite(const BYTE* unit, size_t size, std::vector<BYTE>* out) {
        // The minimum of nine bytes makes the packet header's fields, up to its length byte at
        // index 8, safe to read below.
        const bool coded = size >= 9 && unit[0] == 0 && unit[1] == 0 && unit[2] == 1;
        if (coded && unit[3] == 0xBB) {
            // The system header's bounds now name the private stream for the sound.
            const size_t first = out->size();
            out->insert(out->end(), unit, unit + size);
            // The list of streams starts after 12 bytes, the start code, the length and six bytes
            // of limits, with three bytes for each stream. Only the stream number changes; the
            // buffer size stays.
            for (size_t entry = first + 12; entry + 3 <= out->size(); entry += 3)
                if ((*out)[entry] >= 0xC0 && (*out)[entry] <= 0xDF)
                    (*out)[entry] = 0xBD;
            return;
        }
        // The bits 10 on top of the seventh byte mark an MPEG-2 packet header. What is not a sound
        // packet of that form passes through unchanged.
        if (!coded || unit[3] < 0xC0 || unit[3] > 0xDF || (unit[6] & 0xC0) != 0x80 || size < 9u + unit[8]) {
            out->insert(out->end(), unit, unit + size);
            return;
        }
        // Only the first time stamp is taken over. Later packets get theirs from the count of
        // samples written, so they do not depend on how the layer II packets were cut.
        if (!_started && (unit[7] & 0x80) && size >= 14) {
            _base = (LONGLONG(unit[9] & 0x0E) << 29) | (LONGLONG(unit[10]) << 22) |
                    (LONGLONG(unit[11] & 0xFE) << 14) | (LONGLONG(unit[12]) << 7) | (unit[13] >> 1);
            _started = true;
        }
        _layer2_bytes += static_cast<LONGLONG>(size - 9 - unit[8]);
        // Works from the totals since the start, so rounding does not build up. A frame of 672
        // bytes at 224000 bit/s and 48000 Hz gives 672 * 8 * 48000 / 224000 = 1152 samples.
        const LONGLONG due = _layer2_bytes * 8 * _rate / _layer2_bitrate;
        // Writes what is owed in as many packets as needed; when a packet's bytes complete no
        // further sample, nothing is written for it.
        while (_emitted < due) {
            const size_t count = static_cast<size_t>(std::min<LONGLONG>(due - _emitted, kMostSamples));
            Packet(count, out);
        }
    }

    void Packet(size_t count, std::vector<BYTE>* out) {
        // Must be worked out before _emitted grows, as it is the time of this packet's first
        // sample. After 1152 samples at 48000 Hz it lies 2160 ticks of the 90 kHz clock past the
        // base.
        const LONGLONG pts = _base + _emitted * 90000 / _rate;
        // Three bytes of flags and header length, five of time stamp, seven of sub-stream header,
        // then four for each stereo sample. 1152 samples make 4623, and the most allowed, 16000,
        // make 64015, which still fits the 16-bit length field.
        const size_t length = 3 + 5 + 7 + count * 4;
        // The DVD code for the sample rate: 0 stands for 48000 Hz. It goes into the upper half of
        // a header byte, beside the channel count less one.
        const BYTE rate_code = _rate == 44100 ? 2 : _rate == 32000 ? 3 : 0;
        const BYTE header[] = {0, 0, 1, 0xBD, BYTE(length >> 8), BYTE(length), 0x81, 0x80, 5,
                               BYTE(0x21 | ((pts >> 29) & 0x0E)), BYTE(pts >> 22),
                               BYTE(((pts >> 14) & 0xFE) | 1), BYTE(pts >> 7), BYTE(((pts << 1) & 0xFE) | 1),
                               // sub-stream, frames that start here, first frame's place, then the
                               // frame number, 16 bits at the rate in stereo, and no range control
                               0xA0, BYTE(std::max<size_t>(1, count * 600 / static_cast<size_t>(_rate))), 0,
                               4, 0, BYTE(rate_code << 4 | 1), 0x80};
        out->insert(out->end(), std::begin(header), std::end(header));
        for (size_t i = 0; i < count; ++i) {
            // The tone is taken at the sample's place in the whole stream, so it runs on without a
            // jump from one packet to the next. Both channels get the same value, high byte first.
            const int16_t value = SimulatedToneSample(_emitted + static_cast<LONGLONG>(i), _rate);
            const BYTE sample[] = {BYTE(uint16_t(value) >> 8), BYTE(value), BYTE(uint16_t(value) >> 8),
                                   BYTE(value)};
            out->insert(out->end(), std::begin(sample), std::end(sample));
        }
        _emitted += static_cast<LONGLONG>(count);
    }

    const LONG _rate, _layer2_bitrate;
    std::vector<BYTE> _pending;
    bool _started = false;
    // The base is in 90 kHz ticks, the emitted count in samples per channel.
    LONGLONG _base = 0, _layer2_bytes = 0, _emitted = 0;
};

// The device's own multiplexer: it packs each picture and each sound frame as the encoders hand
// them over, with a clock reference that follows the pictures' and frames' own times, as a hardware
// multiplexer does in real time: MPEG-2 program streams in DVD packs of 2048 bytes, or in the disc
// sectors' 2324 bytes for the Super Video CD's, and MPEG-1 system streams in 2324-byte packs. When
// both encoders have ended, what it still holds goes out with the stream's end code.
class LiveProgramMux {
public:
    LiveProgramMux(SimulatedMpegEncoder* encoder, const SimulatedMpegAsk& ask)
        : _encoder(encoder),
          _picture_ticks(ask.ntsc ? 3003 : 3600),
          _mpeg1(ask.mpeg1),
          _pack(ask.mpeg1 || IsSuperVideoCd(ask) ? kSectorPack : kDvdPack),
          _mux_rate(_pack == kDvdPack ? kDvdMuxRate : SectorMuxRate(ask)) {
        // MPEG-1 streams keep their layer II sound even when the ask wants linear PCM.
        if (ask.lpcm && !ask.mpeg1)
            _lpcm = std::make_unique<LpcmSound>(ask.audio_rate, ask.audio_bitrate);
    }

    // The ask has no field for the disc type, so it is told by a 480-wide MPEG-2 picture together
    // with 44.1 kHz sound.
    static bool IsSuperVideoCd(const SimulatedMpegAsk& ask) {
        return !ask.mpeg1 && ask.width == 480 && ask.audio_rate == 44100;
    }

    // The lock covers the cutting and the packing as well, because video and sound share the clock
    // reference, the pack count and the PCM converter.
    void TakeVideo(const BYTE* data, size_t size) {
        std::lock_guard lock(_mutex);
        _video.insert(_video.end(), data, data + size);
        CutPictures(false);
    }
    void TakeAudio(const BYTE* data, size_t size) {
        std::lock_guard lock(_mutex);
        _audio.insert(_audio.end(), data, data + size);
        CutFrames();
    }
    // A repeated end is ignored, since it would otherwise send a second end pack. The last
    // pictures are cut and sent first, so that they come before the end code.
    void EndVideo() {
        std::lock_guard lock(_mutex);
        if (_video_ended)
            return;
        CutPictures(true);
        _video_ended = true;
        EndWhenBothEnded();
    }
    // Nothing needs flushing here: CutFrames has already sent every whole frame, and the beginning
    // of an unfinished one is dropped.
    void EndAudio() {
        std::lock_guard lock(_mutex);
        if (_audio_ended)
            return;
        _audio_ended = true;
        EndWhenBothEnded();
    }

private:
    static constexpr size_t kDvdPack = 2048;
    static constexpr size_t kSectorPack = 2324;
    static constexpr int64_t kStart = 45000;  // the first picture's decoding time: half a second
    static constexpr int64_t kLead = 36000;   // packs arrive this long before their data is due
    static constexpr uint32_t kDvdMuxRate = 25200;  // 10.08 Mbit/s in units of 50 bytes a second
    static constexpr uint32_t kVideoCdMuxRate = 3528;  // 1.4112 Mbit/s

    // A sector stream's rate: the Video CD's, or a fifth above what its video and sound carry.
    static uint32_t SectorMuxRate(const SimulatedMpegAsk& ask) {
        const int64_t bits = int64_t(ask.vbr ? ask.peak : ask.bitrate) + ask.audio_bitrate;
        // One unit is 50 bytes, or 400 bits, a second. 2600000 + 224000 bit/s, raised by a fifth,
        // is 3388800, which gives 8472; a result below 3528 is raised to that.
        return std::max<uint32_t>(kVideoCdMuxRate, static_cast<uint32_t>(bits * 6 / 5 / 400));
    }

    // The stream ends with a last pack of padding whose last four bytes are the end code, so that
    // every pack keeps its size.
    void EndWhenBothEnded() {
        // Whichever stream ends last gets past this check, so the end pack goes out once.
        if (!_video_ended || !_audio_ended)
            return;
        SimulatedMpegEncoder::Block block;
        // Moves the clock on by the time one pack takes at the multiplex rate: 2048 * 90000 /
        // (25200 * 50) is 146 ticks.
        _scr += int64_t(_pack) * 90000 / (int64_t(_mux_rate) * 50);
        PackHeader(block.bytes, _scr);
        ++_packs;
        // What is left after the pack header, the padding packet's six bytes and the four of the
        // end code. For a later DVD pack that is 2048 - 14 - 6 - 4 = 2024.
        const size_t pad = _pack - block.bytes.size() - 6 - 4;
        const BYTE padding[] = {0, 0, 1, 0xBE, BYTE(pad >> 8), BYTE(pad)};
        block.bytes.insert(block.bytes.end(), std::begin(padding), std::end(padding));
        block.bytes.insert(block.bytes.end(), pad, 0xFF);
        const BYTE end[] = {0, 0, 1, 0xB9};
        block.bytes.insert(block.bytes.end(), std::begin(end), std::end(end));
        // The block must be queued before the end is marked, or a reader could find an empty,
        // ended queue and miss it.
        _encoder->Push(std::move(block));
        _encoder->PushEnd();
    }

    // Start codes in `bytes` from `from`: positions of 00 00 01 xx.
    static size_t NextStartCode(const std::vector<BYTE>& bytes, size_t from) {
        // The byte after 00 00 01 has to be there as well, since callers read it. A start code
        // split between two buffers is found once the rest has been appended.
        for (size_t i = from; i + 3 < bytes.size(); ++i)
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1)
                return i;
        return bytes.size();
    }

    // A picture runs from the sequence or group header before it (or its own header) to the header
    // that begins the next; it is cut once the next has begun, or at the end.
    void CutPictures(bool final) {
        for (;;) {
            // The search starts at the front each time, because every cut removes its picture from
            // the buffer.
            size_t picture = std::string::npos, next = std::string::npos;
            for (size_t at = NextStartCode(_video, 0); at < _video.size(); at = NextStartCode(_video, at + 3)) {
                const BYTE code = _video[at + 3];
                const bool header = code == 0xB3 || code == 0xB8 || code == 0x00;
                if (!header)
                    continue;
                if (picture == std::string::npos) {
                    // A sequence or group header ahead of the picture's own does not count as its
                    // beginning, yet its bytes still go out with the picture, since the cut takes
                    // everything from the buffer's start.
                    if (code == 0x00)
                        picture = at;
                } else {
                    next = at;
                    break;
                }
            }
            // The two bytes behind the start code hold the number and type read below, so the
            // picture waits until they have come.
            if (picture == std::string::npos || picture + 6 > _video.size())
                break;
            if (next == std::string::npos) {
                if (!final)
                    return;
                // At the end no further header will come, so the last picture takes all the
                // remaining bytes.
                next = _video.size();
            }
            // The temporal reference is ten bits wide: all of the fifth byte and the top two bits
            // of the sixth. The three bits below them are the type: 1 for I, 2 for P and 3 for B.
            const int temporal = (_video[picture + 4] << 2) | (_video[picture + 5] >> 6);
            const int type = (_video[picture + 5] >> 3) & 7;
            if (type == 1)
                _last_i = _coded;
            const int64_t dts = kStart + _coded * _picture_ticks;
            const int64_t pts = type == 3 ? dts : kStart + (_last_i + temporal + 1) * _picture_ticks;
            ++_coded;
            // An I or P picture goes out with the B pictures that are shown before it, so that a
            // stream cut at any point holds no picture whose predecessors are missing.
            if (type != 3)
                SendHeld();
            _held.push_back({std::vector<BYTE>(_video.begin(), _video.begin() + static_cast<std::ptrdiff_t>(next)),
                             pts, dts});
            _video.erase(_video.begin(), _video.begin() + static_cast<std::ptrdiff_t>(next));
            if (final && _video.empty())
                break;
        }
        if (final)
            SendHeld();
    }

    // Equal times are sent as one stamp, with -1 standing for no decoding time. The first picture
    // is due at 45000 - 36000 = 9000 ticks.
    void SendHeld() {
        for (const Picture& picture : _held)
            WritePes(0xE0, picture.bytes.data(), picture.bytes.size(), picture.pts,
                     picture.pts == picture.dts ? -1 : picture.dts, picture.dts - kLead);
        _held.clear();
    }

    // Layer II frames, each packed when whole.
    void CutFrames() {
        // Indexed straight from the frame header's bits. The zeros mark codes that give no usable
        // rate, and such a header is treated as out of step.
        static constexpr int kKbits[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
        static constexpr int kRates[] = {44100, 48000, 32000, 0};
        size_t at = 0;
        while (at + 4 <= _audio.size()) {
            if (_audio[at] != 0xFF || (_audio[at + 1] & 0xF0) != 0xF0) {
                ++at;  // out of step: find the next frame
                continue;
            }
            const int kbits = kKbits[_audio[at + 2] >> 4], rate = kRates[(_audio[at + 2] >> 2) & 3];
            if (kbits == 0 || rate == 0) {
                ++at;
                continue;
            }
            // A layer II frame of 1152 samples: 192 kbit/s at 44100 Hz gives 626 bytes, or 627
            // when the padding bit is set.
            const size_t length = static_cast<size_t>(144 * kbits * 1000 / rate + ((_audio[at + 2] >> 1) & 1));
            // The unfinished frame stays in the buffer and is looked at again when more sound
            // arrives.
            if (at + length > _audio.size())
                break;
            // The sound starts one picture time after kStart, when the first picture is shown. The
            // time comes from the total of samples, so that the rounding at 44100 Hz does not add
            // up.
            const int64_t pts = kStart + _picture_ticks + _samples * 90000 / rate;
            _samples += 1152;
            WritePes(0xC0, _audio.data() + at, length, pts, -1, pts - kLead);
            at += length;
        }
        _audio.erase(_audio.begin(), _audio.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // Spreads a 33-bit time over five bytes, with marker bits in the first, third and fifth. The
    // prefix is 2 for a showing time alone, 3 for one that a decoding time follows, and 1 for that
    // decoding time. 48003 with prefix 2 becomes 21 00 03 77 07 in hexadecimal.
    static void PutTime(std::vector<BYTE>& out, int prefix, int64_t time) {
        out.push_back(BYTE(prefix << 4 | ((time >> 29) & 0x0E) | 1));
        out.push_back(BYTE(time >> 22));
        out.push_back(BYTE(((time >> 14) & 0xFE) | 1));
        out.push_back(BYTE(time >> 7));
        out.push_back(BYTE(((time << 1) & 0xFE) | 1));
    }

    // Appends 12 bytes for MPEG-1 or 14 for MPEG-2, and the system header while _packs is 0.
    // Callers therefore count the pack only after this call, and measure what was written instead
    // of assuming a length.
    void PackHeader(std::vector<BYTE>& out, int64_t scr) {
        const uint32_t rate = _mux_rate;
        if (_mpeg1) {
            const BYTE header[] = {0, 0, 1, 0xBA,
                                   BYTE(0x21 | ((scr >> 29) & 0x0E)), BYTE(scr >> 22), BYTE(((scr >> 14) & 0xFE) | 1),
                                   BYTE(scr >> 7), BYTE(((scr << 1) & 0xFE) | 1),
                                   BYTE(0x80 | (rate >> 15)), BYTE(rate >> 7), BYTE(((rate << 1) & 0xFE) | 1)};
            out.insert(out.end(), std::begin(header), std::end(header));
        } else {
            const BYTE header[] = {0, 0, 1, 0xBA,
                                   BYTE(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)), BYTE(scr >> 20),
                                   BYTE(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)), BYTE(scr >> 5),
                                   BYTE(((scr << 3) & 0xF8) | 0x04), 0x01,
                                   BYTE(rate >> 14), BYTE(rate >> 6), BYTE(((rate << 2) & 0xFC) | 0x03),
                                   0xF8};
            out.insert(out.end(), std::begin(header), std::end(header));
        }
        // Only the stream's first pack carries the system header, which takes 18 bytes from that
        // pack's room.
        if (_packs == 0) {
            // The system header: one video stream in a 232 KB buffer (46 KB in MPEG-1), one sound
            // stream in 4 KB.
            const BYTE system[] = {0, 0, 1, 0xBB, 0, 12,
                                   BYTE(0x80 | (rate >> 15)), BYTE(rate >> 7), BYTE(((rate << 1) & 0xFE) | 1),
                                   0x04, 0xE1, BYTE(_mpeg1 ? 0xFF : 0x7F),
                                   0xE0, 0xE0, BYTE(_mpeg1 ? 46 : 232), 0xC0, 0xC0, 32};
            out.insert(out.end(), std::begin(system), std::end(system));
        }
    }

    // One elementary stream unit in as many packs as it needs, the first packet stamped.
    void WritePes(BYTE stream, const BYTE* data, size_t size, int64_t pts, int64_t dts, int64_t due) {
        // Gathers all the packs of the unit, so that a picture or sound frame reaches the queue as
        // one block.
        std::vector<BYTE> out;
        bool first = true;
        while (size > 0) {
            // Each pack is sent no earlier than the unit is due, and no sooner than the one before
            // has passed at the multiplex rate.
            _scr = std::max(_scr + int64_t(_pack) * 90000 / (int64_t(_mux_rate) * 50), due);
            // Room is measured from here, since `out` may already hold earlier packs of the same
            // unit.
            const size_t begin = out.size();
            PackHeader(out, _scr);
            ++_packs;
            // The packet's header after its length: MPEG-2's flags and header length and then
            // its times, or MPEG-1's times alone (a single marker byte without any).
            const size_t stamp = first ? (dts >= 0 ? 10 : 5) : 0;
            const size_t fields = _mpeg1 ? std::max<size_t>(stamp, 1) : 3 + stamp;
            // The payload a pack can still hold. A later DVD pack has 2048 - 14 - 6 - 3 = 2025
            // bytes, and one with both time stamps 2015.
            const size_t room = _pack - (out.size() - begin) - 6 - fields;
            size_t take = std::min(size, room);
            // A rest too short for a padding packet stays in this packet's header as stuffing.
            const size_t rest = room - take;
            // A padding packet needs six bytes for its own header. A rest of 5 becomes five
            // stuffing bytes, while a rest of 100 becomes a padding packet with 94 bytes of
            // filling.
            const size_t stuffing = rest > 0 && rest < 6 ? rest : 0;
            const size_t length = fields + stuffing + take;
            const BYTE pes[] = {0, 0, 1, stream, BYTE(length >> 8), BYTE(length)};
            out.insert(out.end(), std::begin(pes), std::end(pes));
            // MPEG-1 wants its stuffing ahead of the time stamps, MPEG-2 behind them; hence the
            // two places that write it.
            if (_mpeg1) {
                out.insert(out.end(), stuffing, 0xFF);
                if (stamp == 0)
                    out.push_back(0x0F);
            } else {
                // The second byte tells which time stamps follow, and the third counts them
                // together with the stuffing, so that a reader finds the payload.
                const BYTE flags[] = {0x81, BYTE(stamp == 10 ? 0xC0 : stamp == 5 ? 0x80 : 0), BYTE(stamp + stuffing)};
                out.insert(out.end(), std::begin(flags), std::end(flags));
            }
            if (stamp == 10) {
                PutTime(out, 3, pts);
                PutTime(out, 1, dts);
            } else if (stamp == 5) {
                PutTime(out, 2, pts);
            }
            if (!_mpeg1)
                out.insert(out.end(), stuffing, 0xFF);
            out.insert(out.end(), data, data + take);
            // Fills the pack to its fixed size, so that each one begins at a multiple of the pack
            // size until the sound is swapped for PCM.
            if (rest >= 6) {
                const size_t pad = rest - 6;
                const BYTE padding[] = {0, 0, 1, 0xBE, BYTE(pad >> 8), BYTE(pad)};
                out.insert(out.end(), std::begin(padding), std::end(padding));
                out.insert(out.end(), pad, 0xFF);
            }
            data += take;
            size -= take;
            first = false;
        }
        SimulatedMpegEncoder::Block block;
        // With linear PCM the sound packets change their length, so those packs no longer keep the
        // fixed size. A block left empty by the conversion is not queued.
        block.bytes = _lpcm ? _lpcm->Take(out.data(), out.size()) : std::move(out);
        if (!block.bytes.empty())
            _encoder->Push(std::move(block));
    }

    struct Picture {
        std::vector<BYTE> bytes;
        int64_t pts, dts;
    };

    // Not owned. The encoder has to outlive the graph that holds this multiplexer, which its Stop
    // and destructor see to.
    SimulatedMpegEncoder* _encoder;
    // One picture's duration in 90 kHz ticks: 3003 at 30000/1001 pictures a second, 3600 at 25.
    const int64_t _picture_ticks;
    const bool _mpeg1;
    // Must stay declared before _mux_rate, whose initialiser reads it.
    const size_t _pack;
    const uint32_t _mux_rate;
    std::unique_ptr<LpcmSound> _lpcm;
    std::mutex _mutex;
    std::vector<BYTE> _video, _audio;
    std::vector<Picture> _held;
    int64_t _coded = 0, _last_i = 0, _samples = 0;
    // The clock reference of the last pack in 90 kHz ticks; it only moves forward.
    int64_t _scr = 0;
    int64_t _packs = 0;
    bool _video_ended = false, _audio_ended = false;
};

// An encoder's output into the card's multiplexer.
class ElementarySinkPin final : public CBaseInputPin {
public:
    ElementarySinkPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LiveProgramMux* mux, bool video)
        : CBaseInputPin("Simulated multiplexer input", filter, lock, hr, video ? u"Video" : u"Audio"),
          _mux(mux), _video(video) {}
    // Checks the major type alone and leaves the sub-type to the encoders that Start connects.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && *mt->Type() == (_video ? MEDIATYPE_Video : MEDIATYPE_Audio) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Any answer of the base class other than S_OK goes straight back, and the sample's bytes are
    // not used.
    HRESULT Receive(IMediaSample* sample) override {
        const HRESULT hr = CBaseInputPin::Receive(sample);
        if (hr != S_OK)
            return hr;
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data)) && data) {
            const size_t size = static_cast<size_t>(std::max<LONG>(0, sample->GetActualDataLength()));
            if (_video)
                _mux->TakeVideo(data, size);
            else
                _mux->TakeAudio(data, size);
        }
        return S_OK;
    }
    // The end stops here and is told to the multiplexer, which marks the encoder's queue as ended
    // once both inputs have reported.
    HRESULT EndOfStream() override {
        if (_video)
            _mux->EndVideo();
        else
            _mux->EndAudio();
        return S_OK;
    }

private:
    LiveProgramMux* _mux;
    const bool _video;
};

// Puts the multiplexer into the graph as a filter with two inputs and no output; its stream leaves
// through the encoder's queue. Start relies on input 0 being video and input 1 being sound.
class LiveMuxFilter final : public CBaseFilter {
public:
    LiveMuxFilter(SimulatedMpegEncoder* encoder, const SimulatedMpegAsk& ask, HRESULT* hr)
        : CBaseFilter("Simulated card multiplexer", nullptr, &_lock, GUID_NULL, hr),
          _mux(encoder, ask),
          _video(this, &_lock, hr, &_mux, true),
          _audio(this, &_lock, hr, &_mux, false) {}
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_video : index == 1 ? &_audio : nullptr; }

private:
    // The lock and the multiplexer are declared before the pins that point to them, so they are
    // destroyed after the pins.
    CCritSec _lock;
    LiveProgramMux _mux;
    ElementarySinkPin _video, _audio;
};

// Counts only pins of the wanted direction, from 0. The pin comes back with the reference that
// Next gave, so the caller must take it over, as the callers do with Attach; null means there is
// none.
IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, int index) {
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return nullptr;
    for (IPin* pin = nullptr; pins->Next(1, &pin, nullptr) == S_OK;) {
        PIN_DIRECTION direction;
        pin->QueryDirection(&direction);
        if (direction == wanted && index-- == 0)
            return pin;
        pin->Release();
    }
    return nullptr;
}

HRESULT Connect(IGraphBuilder* graph, IBaseFilter* from, int output, IBaseFilter* to, int input) {
    ComPtr<IPin> out, in;
    out.Attach(FindPin(from, PINDIR_OUTPUT, output));
    in.Attach(FindPin(to, PINDIR_INPUT, input));
    if (!out || !in)
        return VFW_E_NOT_FOUND;
    return graph->Connect(out.Get(), in.Get());
}

// Writes in the order given and stops at the first failure; the values written before it stay in
// force.
HRESULT Settings(IBaseFilter* filter, std::initializer_list<std::pair<LONG, LONG>> writes) {
    ComPtr<IGetSetParam> params;
    HRESULT hr = filter->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    for (const auto& [id, value] : writes) {
        hr = params->SetParam(id, value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// On a failure to join the graph, `filter` still holds the created object.
HRESULT AddFilter(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name, ComPtr<IBaseFilter>* filter) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                  filter->ReleaseAndGetVoidAddress());
    return FAILED(hr) ? hr : graph->AddFilter(filter->Get(), name);
}

// Sets the source's output 0 to the ask's picture and output 1 to its sound. Start does this
// before connecting, so that the encoders are offered the right formats.
HRESULT SetPictureFormat(IBaseFilter* source, const SimulatedMpegAsk& ask) {
    ComPtr<IPin> capture;
    capture.Attach(FindPin(source, PINDIR_OUTPUT, 0));
    ComPtr<IAMStreamConfig> config;
    if (!capture || FAILED(capture->QueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress())))
        return E_NOINTERFACE;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    // Relies on the source describing its picture with a VIDEOINFOHEADER. Fields not changed here
    // keep the source's own values.
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    info->bmiHeader.biWidth = ask.width;
    info->bmiHeader.biHeight = ask.height;
    // Two bytes for each pixel: 720x480 takes 691200 bytes.
    info->bmiHeader.biSizeImage = static_cast<DWORD>(ask.width * ask.height * 2);
    // In units of 100 ns: 29.97 pictures a second for NTSC, otherwise 25.
    info->AvgTimePerFrame = ask.ntsc ? 333667 : 400000;
    mt->lSampleSize = info->bmiHeader.biSizeImage;
    hr = config->SetFormat(mt);
    // Freed before the result is looked at, so that a refused format does not leak.
    DeleteMediaType(mt);
    if (FAILED(hr))
        return hr;
    ComPtr<IPin> audio;
    audio.Attach(FindPin(source, PINDIR_OUTPUT, 1));
    ComPtr<IAMStreamConfig> audio_config;
    if (!audio ||
        FAILED(audio->QueryInterface(IAMStreamConfig::kIid, audio_config.ReleaseAndGetVoidAddress())))
        return E_NOINTERFACE;
    hr = audio_config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
    wave->nSamplesPerSec = static_cast<DWORD>(ask.audio_rate);
    // Four bytes for each moment of 16-bit stereo: 48000 Hz makes 192000 bytes a second.
    wave->nAvgBytesPerSec = static_cast<DWORD>(ask.audio_rate * 4);
    hr = audio_config->SetFormat(mt);
    DeleteMediaType(mt);
    return hr;
}

}  // namespace

SimulatedMpegEncoder::SimulatedMpegEncoder() = default;
// Streaming threads push into this object, so the graph has to be stopped before the queue and its
// lock go away.
SimulatedMpegEncoder::~SimulatedMpegEncoder() {
    Stop();
}

// Builds a new graph for the ask. With `ready` the graph is only paused, and Run sets it going
// later. The members are filled in only on success, so after a failure the encoder is as Stop left
// it.
HRESULT SimulatedMpegEncoder::Start(const SimulatedMpegAsk& ask, std::shared_ptr<const SimulatedSignal> signal,
                                    bool ready) {
    // Ends an earlier run and clears its blocks and end mark, which would otherwise be read as
    // part of the new stream.
    Stop();
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                  graph.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> source, video, audio, mux;
    hr = CreateSimulatedPatternSource(source.GetAddressOf(), std::move(signal));
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(source.Get(), u"Pattern");
    if (SUCCEEDED(hr))
        hr = SetPictureFormat(source.Get(), ask);
    if (SUCCEEDED(hr)) {
        // The constructor reports its failure through hr. The filter is handed to `mux` before hr
        // is looked at, so that it is released in that case as well.
        auto* filter = new LiveMuxFilter(this, ask, &hr);
        mux = static_cast<IBaseFilter*>(filter);
        if (SUCCEEDED(hr))
            hr = graph->AddFilter(mux.Get(), u"Multiplexer");
    }
    if (SUCCEEDED(hr))
        hr = AddFilter(graph.Get(), CLSID_TalverneMpeg2Encoder, u"Video encoder", &video);
    if (SUCCEEDED(hr))
        hr = AddFilter(graph.Get(), CLSID_TalverneMpaEncoder, u"Audio encoder", &audio);
    if (FAILED(hr))
        return hr;
    // With a constant rate the ask's peak may hold an unrelated value, so the average takes its
    // place.
    const LONG peak = ask.vbr ? ask.peak : ask.bitrate;
    hr = Settings(video.Get(), {{231, ask.vbr ? 1 : 0},
                                {228, peak},
                                {236, ask.bitrate},
                                {234, ask.mpeg1 ? 4 : 2},
                                {229, ask.gop},
                                {230, ask.ip_distance},
                                {233, ask.mpeg1 ? 1 : 2},
                                {11, ask.mpeg1 ? 0 : 1}});
    if (SUCCEEDED(hr))
        hr = Settings(audio.Get(), {{1201, ask.audio_bitrate}, {1203, 0}, {1204, 1}});
    if (FAILED(hr))
        return hr;
    // The encoders are set up by now, and the joins run from the source towards the multiplexer,
    // so each connection is made with the final formats.
    const std::tuple<IBaseFilter*, int, IBaseFilter*, int> joins[] = {
        {source.Get(), 0, video.Get(), 0}, {source.Get(), 1, audio.Get(), 0},
        {video.Get(), 0, mux.Get(), 0}, {audio.Get(), 0, mux.Get(), 1}};
    for (const auto& [from, output, to, input] : joins) {
        if (SUCCEEDED(hr))
            hr = Connect(graph.Get(), from, output, to, input);
    }
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(hr))
        hr = graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr))
        hr = ready ? control->Pause() : control->Run();
    if (FAILED(hr)) {
        // Part of the graph may already have started when Run or Pause fails, so it is stopped
        // before the local pointers let it go.
        if (control)
            control->Stop();
        return hr;
    }
    _graph = graph;
    _source = source;
    _ready = ready;
    return S_OK;
}

// Meant for an encoder started with `ready`; gives E_UNEXPECTED when no graph has been started.
HRESULT SimulatedMpegEncoder::Run() {
    ComPtr<IMediaControl> control;
    if (!_graph || FAILED(_graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())))
        return E_UNEXPECTED;
    _ready = false;
    return control->Run();
}

// May be called at any time and repeatedly. Blocks that were not read are thrown away.
void SimulatedMpegEncoder::Stop() {
    if (_graph) {
        ComPtr<IMediaControl> control;
        if (SUCCEEDED(_graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())))
            control->Stop();
        _graph = nullptr;
        _source = nullptr;
        _ready = false;
    }
    // Taken only after the graph has stopped: a streaming thread inside Push needs this same lock,
    // and stopping while holding it could wait for ever.
    std::lock_guard lock(_mutex);
    _blocks.clear();
    _ended = false;
}

void SimulatedMpegEncoder::CountFrom(uint64_t since_ms) {
    CountSimulatedPatternFrom(_source.Get(), since_ms);
}

// Gives false when nothing has been started. True means only that the source took the request;
// Ended follows once the end has come through both encoders and the multiplexer.
bool SimulatedMpegEncoder::Finish(uint64_t at_ms) {
    return _source && SUCCEEDED(EndSimulatedPatternSource(_source.Get(), at_ms));
}

// Can be true while blocks are still queued, so a reader should go on until Next gives false.
bool SimulatedMpegEncoder::Ended() const {
    std::lock_guard lock(_mutex);
    return _ended;
}

// Called from the graph's streaming threads. The queue has no limit, so a slow reader does not
// hold up the graph.
void SimulatedMpegEncoder::Push(Block block) {
    std::lock_guard lock(_mutex);
    _blocks.push_back(std::move(block));
    _arrived.notify_all();
}

void SimulatedMpegEncoder::PushEnd() {
    std::lock_guard lock(_mutex);
    _ended = true;
    _arrived.notify_all();
}

// Waits for a block or the end. False means either that the time ran out or that the stream has
// ended and the queue is empty; Ended tells the two apart. Blocks left at the end are still handed
// out.
bool SimulatedMpegEncoder::Next(Block* block, DWORD wait_ms) {
    std::unique_lock lock(_mutex);
    if (!_arrived.wait_for(lock, std::chrono::milliseconds(wait_ms), [this] { return !_blocks.empty() || _ended; }) ||
        _blocks.empty())
        return false;
    *block = std::move(_blocks.front());
    _blocks.pop_front();
    return true;
}

// ---- the Cirrus boxes' driver

namespace {

// A slot of the driver's table that the capturers never call; used as FW_RESERVED(n);
#define FW_RESERVED(n)               \
    HRESULT Reserved##n() override { \
        return E_NOTIMPL;            \
    }                                \
    static_assert(true)

// Setters only remember their values, and only when Call reports success; Apply then turns all of
// them into one ask. A test can thus make a single call fail and see the earlier setting stay.
class CirrusDriver final : public capture::ICirrusDriver {
public:
    CirrusDriver(SimulatedDeviceState& state, IUnknown* owner) : _state(state), _owner(owner) {}

    // Identity and reference counting belong to the owner, as for an aggregated object, so Release
    // does not delete this one.
    HRESULT QueryInterface(REFIID iid, void** object) override { return _owner->QueryInterface(iid, object); }
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }

    // Codes other than these three are refused before the call is logged.
    HRESULT SelectInput(LONG code) override {
        if (code != 0 && code != 1 && code != 5)
            return E_INVALIDARG;
        const HRESULT hr = Log("SelectInput", {code});
        if (SUCCEEDED(hr))
            _input = code;
        return hr;
    }
    HRESULT GetInput(LONG* code) override {
        if (!code)
            return E_POINTER;
        *code = _input;
        return S_OK;
    }
    HRESULT SetStandard(LONG code) override { return Take("SetStandard", code, 0, 2, &_standard); }
    HRESULT WriteRegister(LONG bus, LONG reg, LONG value) override {
        return Log("WriteRegister", {bus, reg, value});
    }
    HRESULT SetSampleRate(LONG code) override { return Take("SetSampleRate", code, 0, 2, &_rate); }
    // Take alone would let 2 to 6 through, so the two valid codes are checked first. Apply reads 7
    // as linear PCM.
    HRESULT SetAudioFormat(LONG code) override {
        if (code != 1 && code != 7)
            return E_INVALIDARG;
        return Take("SetAudioFormat", code, 1, 7, &_audio_format);
    }
    // Code 4 has no width in Apply's table, where it stands as 0, and must not get that far.
    HRESULT SetResolution(LONG code) override {
        if (code == 4)
            return E_INVALIDARG;
        return Take("SetResolution", code, 0, 5, &_resolution);
    }
    HRESULT SetVideoBitrate(LONG bitrate) override {
        return Take("SetVideoBitrate", bitrate, 500000, 15000000, &_bitrate);
    }
    HRESULT SetStreamType(LONG type) override { return Take("SetStreamType", type, 0, 2, &_stream_type); }
    // The mode is written before the call is logged, so it is filled in even when a failure is
    // returned.
    HRESULT GetDeviceMode(LONG* mode) override {
        if (!mode)
            return E_POINTER;
        *mode = _state.model.driver_value;
        return Log("GetDeviceMode", {});
    }
    HRESULT ResetFirst() override { return Log("ResetFirst", {}); }
    HRESULT ResetSecond() override { return Log("ResetSecond", {}); }
    // The one place where the remembered settings reach the device state; when the logged call
    // fails, the ask stays as it was.
    HRESULT Apply() override {
        const HRESULT hr = Log("Apply", {});
        if (FAILED(hr))
            return hr;
        static constexpr LONG kWidths[] = {704, 480, 352, 352, 0, 720};
        static constexpr LONG kRates[] = {44100, 48000, 32000};
        SimulatedMpegAsk ask = _state.Ask();
        // Only code 0 is NTSC; 1 and 2 both lead to 576 lines.
        ask.ntsc = _standard == 0;
        const LONG lines = ask.ntsc ? 480 : 576;
        ask.width = kWidths[_resolution];
        ask.height = _resolution == 3 ? lines / 2 : lines;
        ask.mpeg1 = _stream_type == 1;
        ask.bitrate = _bitrate;
        ask.vbr = _vbr == 1;
        // The driver takes a single rate, so a variable one gets a peak a quarter above it:
        // 6000000 gives 7500000.
        ask.peak = ask.vbr ? _bitrate + _bitrate / 4 : _bitrate;
        ask.audio_rate = kRates[_rate];
        ask.audio_bitrate = 192000 + (_audio_index - 10) * 32000 + (_audio_index >= 13 ? 32000 : 0);
        ask.lpcm = _audio_format == 7;
        _state.SetAsk(ask);
        return S_OK;
    }
    HRESULT SetVbr(LONG vbr) override { return Take("SetVbr", vbr, 0, 1, &_vbr); }
    HRESULT Open() override { return Log("Open", {}); }
    HRESULT SetAudioBitrateIndex(LONG index) override {
        return Take("SetAudioBitrateIndex", index, 10, 14, &_audio_index);
    }
    // Gains above 177 are accepted and cut down to 177, whereas SetGains refuses them.
    HRESULT SetInitialGains(LONG left, LONG right) override {
        const HRESULT hr = Log("SetInitialGains", {left, right});
        if (SUCCEEDED(hr)) {
            _left = std::min<LONG>(left, 177);
            _right = std::min<LONG>(right, 177);
        }
        return hr;
    }
    HRESULT SetGains(LONG left, LONG right) override {
        if (left < 0 || left > 177 || right < 0 || right > 177)
            return E_INVALIDARG;
        const HRESULT hr = Log("SetGains", {left, right});
        if (SUCCEEDED(hr)) {
            _left = left;
            _right = right;
        }
        return hr;
    }
    HRESULT ResumeCapture(LONG mode) override { return Log("ResumeCapture", {mode}); }
    // There is one pair of gains, so after SetGains this gives the new values as well.
    HRESULT GetInitialGains(LONG* left, LONG* right) override { return GetGains(left, right); }
    HRESULT GetGains(LONG* left, LONG* right) override {
        if (!left || !right)
            return E_POINTER;
        *left = _left;
        *right = _right;
        return S_OK;
    }

    FW_RESERVED(5);
    FW_RESERVED(6);
    FW_RESERVED(8);
    FW_RESERVED(9);
    FW_RESERVED(10);
    FW_RESERVED(11);
    FW_RESERVED(12);
    FW_RESERVED(13);
    FW_RESERVED(14);
    FW_RESERVED(15);
    FW_RESERVED(16);
    FW_RESERVED(17);
    FW_RESERVED(18);
    FW_RESERVED(19);
    FW_RESERVED(21);
    FW_RESERVED(23);
    FW_RESERVED(25);
    FW_RESERVED(26);
    FW_RESERVED(27);
    FW_RESERVED(29);
    FW_RESERVED(31);
    FW_RESERVED(33);
    FW_RESERVED(36);
    FW_RESERVED(40);
    FW_RESERVED(41);
    FW_RESERVED(42);
    FW_RESERVED(43);
    FW_RESERVED(44);
    FW_RESERVED(45);
    FW_RESERVED(46);
    FW_RESERVED(47);
    FW_RESERVED(48);
    FW_RESERVED(49);
    FW_RESERVED(50);
    FW_RESERVED(51);
    FW_RESERVED(52);
    FW_RESERVED(53);
    FW_RESERVED(55);
    FW_RESERVED(56);
    FW_RESERVED(57);
    FW_RESERVED(59);
    FW_RESERVED(60);
    FW_RESERVED(61);
    FW_RESERVED(62);
    FW_RESERVED(63);
    FW_RESERVED(64);
    FW_RESERVED(65);
    FW_RESERVED(66);
    FW_RESERVED(67);
    FW_RESERVED(68);
    FW_RESERVED(70);
    FW_RESERVED(71);
    FW_RESERVED(72);
    FW_RESERVED(73);
    FW_RESERVED(74);
    FW_RESERVED(75);
    FW_RESERVED(76);
    FW_RESERVED(77);
    FW_RESERVED(78);
    FW_RESERVED(79);
    FW_RESERVED(80);
    FW_RESERVED(81);
    FW_RESERVED(82);

private:
    // Passes on a text such as "ICirrusDriver::SetGains(100,100)"; the result of Call becomes the
    // result of the driver's method.
    HRESULT Log(const char* what, std::initializer_list<LONG> args) {
        std::string call = std::string("ICirrusDriver::") + what + "(";
        bool first = true;
        for (LONG arg : args) {
            if (!first) call += ',';
            call += std::to_string(arg);
            first = false;
        }
        return _state.Call(call + ")");
    }
    // Both limits are allowed values. One outside them is refused without being logged, and a
    // failed call leaves the stored value alone.
    HRESULT Take(const char* what, LONG value, LONG minimum, LONG maximum, LONG* stored) {
        if (value < minimum || value > maximum)
            return E_INVALIDARG;
        const HRESULT hr = Log(what, {value});
        if (SUCCEEDED(hr))
            *stored = value;
        return hr;
    }

    SimulatedDeviceState& _state;
    // Held without a reference of its own, so the owner has to outlive the driver.
    IUnknown* _owner;
    // Applied unchanged, these give 720x480 MPEG-2 at a constant 6000000 bit/s, with 48000 Hz
    // layer II sound.
    LONG _input = 0, _standard = 0, _rate = 1, _audio_format = 1, _resolution = 5, _bitrate = 6000000;
    LONG _stream_type = 2, _vbr = 0, _audio_index = 11, _left = 177, _right = 177;
};

#undef FW_RESERVED

struct CirrusBox {
    // The model name under which SimulatedDevice is searched for the box.
    const char* key;
    CLSID source;
};
constexpr CirrusBox kCirrusBoxes[] = {{"pelkob", capture::CLSID_PelkoBSource},
                                      {"wickam", capture::CLSID_WickamSource},
                                      {"clipcase-b", capture::CLSID_ClipcaseBSource}};

}  // namespace

// The caller owns the object and must end it with DeleteSimulatedCirrusDriver, because its Release
// only reaches the owner.
IUnknown* NewSimulatedCirrusDriver(SimulatedDeviceState& state, IUnknown* owner) {
    return new CirrusDriver(state, owner);
}

// The cast is valid only for a pointer that came from NewSimulatedCirrusDriver.
void DeleteSimulatedCirrusDriver(IUnknown* driver) {
    delete static_cast<CirrusDriver*>(driver);
}

// Gives null for a class that is not in the table; otherwise the answer is whatever FindByModel
// finds for that model.
std::shared_ptr<SimulatedDeviceState> PluggedCirrusBox(REFCLSID clsid) {
    for (const CirrusBox& box : kCirrusBoxes)
        if (box.source == clsid)
            return SimulatedDevice::FindByModel(box.key);
    return nullptr;
}

}  // namespace fw::test
