/*
 * Implements the encoder's command interface: one entry point, DVC_Encode, opens, configures, runs
 * and closes an encoder whose state hangs behind the caller's control record. Open creates the
 * state and fills in the picture geometry, while Set mostly stores a choice and marks derived data
 * as stale. Encode then lets Prepare rebuild pitch, plane starts and macroblock addresses where
 * needed before it passes the frame to EncodeFrame. Placement tables are shared between encoders
 * in a locked cache, while the addresses made from them belong to each state.
 */
#include "filters/dv/encoder/dv_encoder.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>

#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/block_coder.h"
#include "filters/dv/encoder/encode_segment.h"
#include "filters/dv/encoder/frame_driver.h"
#include "filters/dv/encoder/quantiser.h"

namespace fw::dvencoder {
namespace {

using dv::kDvcBadCode, dv::kDvcBadParameter, dv::kDvcNoMemory, dv::kDvcNoRecord, dv::kDvcNotOpen, dv::kDvcRefused,
    dv::kDvcUnsupported, dv::kDvcNoWalker, dv::kDvcMagic;

constexpr uint32_t kMaxQuality = 63;
// Distance in bytes from the start of the output to the second picture of a 720-line frame.
constexpr int kSecondPictureOffset = 240000;
// Macroblocks that start below this line are the 8-line bottom row of a 1080-line picture.
constexpr int kLastFullHeightLine = 1070;

// The record names the decoder's state type; the encoder keeps its own state behind the pointer.
EncoderState* StateOf(const DvcControl& record) { return reinterpret_cast<EncoderState*>(record.instance); }
void Attach(DvcControl& record, EncoderState* state) { record.instance = reinterpret_cast<dv::DvcState*>(state); }

int DefaultFormat(int code) {
    switch (code) {
    case dv::kNtscConsumer:
    case dv::kNtsc25:
    case dv::kPal25: return kFormatPlanar411;
    case dv::kPalConsumer: return kFormatPlanar420;
    // Other known codes default to 4:2:2; automatic detection and codes past the last known one
    // have no default.
    default: return code == dv::kDetect || code > dv::kHd720 ? kFormatDefault : kFormat422;
    }
}

bool Is411(int code) { return code == dv::kNtscConsumer || code == dv::kNtsc25 || code == dv::kPal25; }
bool IsPacked(int packing) { return packing == kPackingCbFirst || packing == kPackingLumaFirst; }
// A range test, so it depends on the numeric order of the format codes.
bool IsHd(int code) { return code >= dv::kHd1080At50 && code <= dv::kHd720; }

int EffectiveFormat(const EncoderState& state, int code) {
    // An explicit choice wins; until one is made, the format follows from the code.
    return state.format != kFormatDefault ? state.format : DefaultFormat(code);
}

int BytesPerPixel(int format, int packing) {
    if (format == kFormatYcbcr32) return 4;
    if (format == kFormat422 && IsPacked(packing)) return 2;
    // For planar input this counts the luma plane only; Prepare derives the chroma pitch from it.
    return 1;
}

void Repitch(const DvcControl& record, EncoderState& state) {
    const int bytes = BytesPerPixel(EffectiveFormat(state, record.formatCode), state.packing);
    const ptrdiff_t computed = ptrdiff_t(record.width / state.scale) * bytes;
    // The caller's pitch counts only if it is larger in magnitude than a packed line. At width 720
    // in packed 4:2:2 a line takes 1440 bytes, so 1600 or -1600 is used and 1000 is not.
    state.pitch = std::abs(state.explicit_pitch) > std::abs(computed) ? state.explicit_pitch : computed;
}

struct FrameSize {
    int width, height;
};

// Indexed by format code, so the entries must stay in the order of the code values.
constexpr std::array<FrameSize, 12> kSizes{{{720, 480}, {720, 576}, {0, 0}, {720, 480}, {720, 576}, {720, 480},
                                            {720, 576}, {720, 576}, {720, 480}, {1440, 1080}, {1280, 1080},
                                            {960, 720}}};

int32_t Open(DvcControl& record) {
    record.quality = kDvcMagic;
    record.result = 63;
    EncoderState* state = new (std::nothrow) EncoderState;
    // Stored before the null check, so after a failed allocation the record holds a null instance
    // and later calls report an encoder that is not open.
    Attach(record, state);
    if (state == nullptr) return kDvcNoMemory;
    state->prepared_input = static_cast<const uint8_t*>(record.input);
    // The two eighth codes are replaced in the caller's record itself, so the size lookup below
    // and later calls work with the consumer codes.
    if (record.formatCode == dv::kNtscEighth) record.formatCode = dv::kNtscConsumer;
    if (record.formatCode == dv::kPalEighth) record.formatCode = dv::kPalConsumer;
    const int code = record.formatCode;
    // Must come before kSizes is indexed, as the table ends with the known codes.
    if (code == dv::kDetect || code > dv::kHd720) return kDvcBadCode;
    record.width = uint16_t(kSizes[size_t(code)].width);
    record.height = uint16_t(kSizes[size_t(code)].height);
    // High-definition codes start in display mode 2, the only one Set accepts for them.
    if (IsHd(code)) state->flags |= 2u << kDisplayModeShift;
    Repitch(record, *state);
    // Average bits per pixel: 16 for 4:2:2, 12 for 4:1:1 and 4:2:0. A 720 x 480 picture at 12 bits
    // takes 518400 bytes.
    const uint32_t bits = DefaultFormat(code) == kFormat422 ? 16 : 12;
    record.pictureSize = uint32_t(record.width) * record.height / 8 * bits;
    return 0;
}

uint32_t FourCharacters(const char* text) {
    // The first character goes to the lowest byte, so "ABCD" gives 0x44434241. The casts to
    // uint8_t keep characters above 127 from spreading sign bits.
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

int32_t Get(uint32_t parameter, DvcControl& record) {
    EncoderState* state = StateOf(record);
    if (state == nullptr) return kDvcNotOpen;
    const int code = record.formatCode;
    switch (parameter) {
    case dv::DVC_INFO_IMPLEMENTATION:
        record.value = 0;
        record.result = int32_t(FourCharacters(code <= dv::kHd720 ? "MMX " : "ERR "));
        return 0;
    case 1: record.value = 1; return 0;
    case dv::DVC_INFO_OUTPUT_SIZE: {
        const dv::FrameFormat* format = dv::FindFrameFormat(code);
        if (format == nullptr) return kDvcBadCode;
        record.result = format->frame_bytes;
        return 0;
    }
    case dv::DVC_PARAM_PIXEL_FORMAT: record.value = uint16_t(state->format); return 0;
    case dv::DVC_PARAM_PACKING: record.value = uint16_t(int16_t(state->packing)); return 0;
    case dv::DVC_PARAM_PITCH:
        // A pitch set by the caller is reported as given, even when Repitch uses the larger
        // computed one.
        record.value = uint16_t(state->explicit_pitch != 0 ? state->explicit_pitch : int(state->pitch));
        return 0;
    case dv::DVC_PARAM_BOTTOM_UP: record.value = (state->flags & kBottomUp) ? 1 : 0; return 0;
    case dv::DVC_PARAM_SCALE: record.value = uint16_t(state->scale); return 0;
    case dv::DVC_PARAM_LINE_SHIFT: record.value = (state->flags & kLineShift) ? 1 : 0; return 0;
    case dv::DVC_PARAM_DISPLAY_MODE:
        record.value = uint16_t((state->flags & kDisplayModeMask) >> kDisplayModeShift);
        return 0;
    default: return kDvcBadParameter;
    }
}

int32_t SetFormat(DvcControl& record, EncoderState& state) {
    const int value = int16_t(record.value);
    const int code = record.formatCode;
    // Compares with the format in effect, so naming the current default changes nothing and causes
    // no rebuild.
    if (value == EffectiveFormat(state, code)) return 0;
    state.flags |= kStaleBits;
    switch (value) {
    case kFormatDefault:
        // The default is resolved to a concrete format at once, which is impossible for a code
        // that has none.
        if (DefaultFormat(code) == kFormatDefault) return kDvcRefused;
        state.format = DefaultFormat(code);
        state.packing = kPackingPlanar;
        break;
    case kFormatPlanar420:
        if (code != dv::kPalConsumer) return kDvcBadCode;
        state.format = value;
        state.packing = kPackingPlanar;
        break;
    case kFormatPlanar411:
        if (!Is411(code)) return kDvcBadCode;
        state.format = value;
        state.packing = kPackingPlanar;
        break;
    case kFormat422:
    // Keeps the current packing, unlike the planar formats. Whether the two go together is decided
    // by LayoutKind at the next Encode.
    case kFormatYcbcr32: state.format = value; break;
    default: return kDvcBadCode;
    }
    Repitch(record, state);
    return 0;
}

int32_t Set(uint32_t parameter, DvcControl& record) {
    EncoderState* state = StateOf(record);
    if (state == nullptr) return kDvcNotOpen;
    const int16_t value = int16_t(record.value);
    // Looks at the lowest bit of the value only. A flag that already has the wanted state is left
    // alone, so the addresses remain valid.
    const auto set_flag = [&](uint32_t bit) {
        const bool on = (value & 1) != 0;
        if (on == ((state->flags & bit) != 0)) return;
        state->flags = on ? state->flags | bit : state->flags & ~bit;
        state->flags |= kStaleBits;
    };
    const int code = record.formatCode;
    switch (parameter) {
    case dv::DVC_PARAM_PIXEL_FORMAT: return SetFormat(record, *state);
    case dv::DVC_PARAM_PACKING:
        if (value == state->packing) return 0;
        // Stored unchecked; a packing without a layout is turned down later, in Prepare.
        state->packing = value;
        state->flags |= kStaleBits;
        Repitch(record, *state);
        return 0;
    case dv::DVC_PARAM_PITCH:
        if (value == state->explicit_pitch) return 0;
        state->explicit_pitch = value;
        state->flags |= kStaleBits;
        Repitch(record, *state);
        return 0;
    case dv::DVC_PARAM_BOTTOM_UP: set_flag(kBottomUp); return 0;
    case dv::DVC_PARAM_SCALE:
        // Prepare turns the scale into a shift, so only these powers of two can work.
        if (value != 1 && value != 2 && value != 4) return kDvcRefused;
        if (value != state->scale) {
            state->scale = value;
            // The pitch depends on the scale too, but is left to Prepare, which calls Repitch when
            // stale bits are set.
            state->flags |= kStaleBits;
        }
        return 0;
    case dv::DVC_PARAM_LINE_SHIFT: set_flag(kLineShift); return 0;
    case dv::DVC_PARAM_DISPLAY_MODE: {
        int mode = value;
        if (mode < 0 || mode > 2) return kDvcRefused;
        if (IsHd(code) && mode != 2) return kDvcRefused;
        if (mode == 1 && (code == dv::kNtsc25 || code == dv::kPal50 || code == dv::kNtsc50)) {
            // These codes get mode 2 in place of mode 1, and the record is changed so that the
            // caller sees the mode in force.
            mode = 2;
            record.value = 2;
        }
        // No stale bit is needed, because Prepare does not use the display mode for addresses.
        state->flags = (state->flags & ~kDisplayModeMask) | uint32_t(mode) << kDisplayModeShift;
        return 0;
    }
    default: return kDvcBadParameter;
    }
}

// The layout kind of the placement tables for the input, or -1 when it has no geometry.
int LayoutKind(int format, int packing) {
    switch (format) {
    case kFormatPlanar420:
    case kFormatPlanar411: return dv::kLayoutNative;
    case kFormat422: return IsPacked(packing) ? 2 : packing == kPackingPlanar ? dv::kLayoutPlanar422 : -1;
    // 32-bit pixels need a packed setting as well; with the planar one they have no layout and
    // Prepare fails.
    case kFormatYcbcr32: return IsPacked(packing) ? 4 : -1;
    default: return -1;
    }
}

// Shared placement tables of every format and layout kind, built on first use.
struct PlacementCache {
    // Guards the slots, which encoders on different threads may share.
    std::mutex lock;
    struct Slot {
        std::vector<dv::Placement> table;
        // The line shift the table was built with. It is not part of the slot index, so a change
        // of it rebuilds the table in place.
        bool line_shift = false;
        bool built = false;
    };
    // One slot for each pair of format code and layout kind, at code * kLayoutKinds + layout.
    std::array<Slot, 12 * dv::kLayoutKinds> slots;
};

PlacementCache& Cache() {
    // A local static is constructed once, on the first call, even if several threads arrive
    // together.
    static PlacementCache cache;
    return cache;
}

// Recomputes the pitch, the plane starts and the macroblock addresses of the picture at `input`.
int32_t Prepare(DvcControl& record, EncoderState& state) {
    const int code = record.formatCode;
    // Output, picture flag and quality are read from the record on each call, before the early
    // return below, so changing them needs no rebuild.
    state.output = static_cast<uint8_t*>(record.output);
    if (code == dv::kHd720 && record.secondPicture) state.output += kSecondPictureOffset;
    state.flags = record.secondPicture ? state.flags | kSecondPicture : state.flags & ~kSecondPicture;
    if (state.format == kFormatDefault) {
        state.format = DefaultFormat(code);
        state.flags |= kStaleBits;
    }
    state.quality = record.quality > kMaxQuality ? kMaxQuality : record.quality;
    const uint8_t* input = static_cast<const uint8_t*>(record.input);
    if (input != state.prepared_input) {
        state.prepared_input = input;
        // A new input pointer moves the addresses but not the offsets, so the placement work is
        // not repeated.
        state.flags |= kAddressesStale;
    }
    // The emptiness test forces a build on the first frame, and again after a failure that cleared
    // the addresses.
    if ((state.flags & kStaleBits) == 0 && !state.addresses.empty()) return 0;
    const int layout = LayoutKind(state.format, state.packing);
    if (layout < 0) return kDvcNotOpen;
    const dv::FrameFormat* format = dv::FindFrameFormat(code);
    if (format == nullptr) return kDvcNoWalker;
    Repitch(record, state);

    const bool bottom_up = (state.flags & kBottomUp) != 0;
    const ptrdiff_t height = record.height / state.scale;
    const ptrdiff_t luma_size = state.pitch * height;
    const bool native = layout == dv::kLayoutNative;
    // Size of one chroma plane. For 720 x 480 in 4:1:1, luma takes 345600 bytes and each chroma
    // plane 86400, so cb starts at 345600 and cr at 432000.
    const ptrdiff_t chroma_size = native ? luma_size / 4 : layout == dv::kLayoutPlanar422 ? luma_size / 2 : luma_size;
    ptrdiff_t pitch = state.pitch;
    // 4:1:1 has a quarter of the luma samples on each chroma line, 4:2:0 and 4:2:2 half: pitch 720
    // gives 180 or 360.
    ptrdiff_t chroma_pitch = native && Is411(code) ? pitch / 4 : pitch / 2;
    const uint8_t* luma = input;
    const uint8_t* cb = input + luma_size;
    const uint8_t* cr = cb + chroma_size;
    if (bottom_up) {
        // A bottom-up picture starts at its last line and is walked with negative pitches. The
        // plane sizes above must be computed first, from the positive pitch.
        luma += luma_size - pitch;
        const ptrdiff_t chroma_lines = state.format == kFormatPlanar420 ? height / 2 : height;
        cb += chroma_pitch * (chroma_lines - 1);
        cr += chroma_pitch * (chroma_lines - 1);
        pitch = -pitch;
        chroma_pitch = -chroma_pitch;
    }
    state.planes[0] = luma;
    state.planes[1] = cb;
    state.planes[2] = cr;
    state.signed_pitch = pitch;
    state.chroma_pitch = chroma_pitch;

    PlacementCache& cache = Cache();
    // Held until Prepare returns, because the slot's table is still read while the offsets are
    // computed.
    std::lock_guard hold(cache.lock);
    // A 720-line frame's table holds both of its pictures.
    const int channels = code == dv::kHd720 ? 2 * format->channels : format->channels;
    const size_t count = size_t(channels * format->sequences * dv::kMacroblocksPerSequence);
    if (state.addresses.size() != count) {
        try {
            state.addresses.assign(count, MacroblockAddress{});
        } catch (const std::bad_alloc&) {
            state.addresses.clear();
            return kDvcNoMemory;
        }
        // Fresh entries hold no offsets yet, so these must be computed whatever was stale before.
        state.flags |= kOffsetsStale;
    }
    if (state.flags & kOffsetsStale) {
        const bool line_shift = (state.flags & kLineShift) != 0;
        PlacementCache::Slot& slot = cache.slots[size_t(code * dv::kLayoutKinds + layout)];
        if (!slot.built || slot.line_shift != line_shift) {
            try {
                slot.table = dv::BuildPlacementTable(code, layout, line_shift);
            } catch (const std::bad_alloc&) {
                slot.table.clear();
                // Marks the slot as unbuilt, so the next use tries again and does not take the
                // emptied table for a finished one.
                slot.built = false;
                return kDvcNoMemory;
            }
            slot.line_shift = line_shift;
            slot.built = true;
        }
        if (slot.table.size() != count) {
            // With the addresses cleared, the early return above cannot pass on a later call.
            state.addresses.clear();
            return kDvcNoWalker;
        }
        const int shift = state.scale == 2 ? 1 : state.scale == 4 ? 2 : 0;
        for (size_t i = 0; i < count; ++i) {
            const dv::Placement& p = slot.table[i];
            state.addresses[i].luma_offset = ptrdiff_t(p.luma_line >> shift) * pitch + (p.luma_column >> shift);
            state.addresses[i].chroma_offset =
                ptrdiff_t(p.chroma_line >> shift) * chroma_pitch + (p.chroma_column >> shift);
            // Compared before scaling, since the limit refers to lines of the full-size picture.
            state.addresses[i].half_height = p.luma_line > kLastFullHeightLine;
        }
    }
    // Runs for both kinds of staleness: it adds the current plane starts to offsets that may be
    // kept from an earlier frame.
    for (MacroblockAddress& a : state.addresses) {
        a.luma = luma + a.luma_offset;
        a.cr = cr + a.chroma_offset;
        a.cb = cb + a.chroma_offset;
    }
    // Cleared only on success; after an error return the stale bits remain and the next call tries
    // again.
    state.flags &= ~kStaleBits;
    return 0;
}

int32_t Encode(DvcControl& record) {
    EncoderState* state = StateOf(record);
    if (state == nullptr) return kDvcNoRecord;
    const int code = record.formatCode;
    // Checked again here because the format code lives in the caller's record and may have changed
    // since Open.
    if (dv::FindFrameFormat(code) == nullptr || code == dv::kNtscEighth || code == dv::kPalEighth) {
        return kDvcNoWalker;
    }
    if (const int32_t prepared = Prepare(record, *state); prepared != 0) return prepared;
    // High-definition input is read as packed 4:2:2 or 32-bit pixels only; a planar picture would
    // be read as if it were packed.
    if (IsHd(code) && !IsPacked(state->packing)) return kDvcUnsupported;
    // Passes the quality as limited by Prepare, not the raw value from the record.
    return EncodeFrame(code, *state, state->quality);
}

void LoadTables() {
    BuildVlcTables();
    BuildQuantTables();
}

}  // namespace

int32_t DVC_Encode(uint32_t command, uint32_t parameter, DvcControl* record) {
    static std::once_flag loaded;
    // Both table sets are ready before any command runs; threads that arrive during the first call
    // wait for it to finish.
    std::call_once(loaded, LoadTables);
    if (record == nullptr) return kDvcNoRecord;
    // Only the low 16 bits of command and parameter count; higher bits are ignored.
    command &= 0xFFFF;
    parameter &= 0xFFFF;
    switch (command) {
    case dv::DVC_OPEN: return Open(*record);
    case dv::DVC_GET: return Get(parameter, *record);
    case dv::DVC_SET: return Set(parameter, *record);
    case DVC_ENCODE: return Encode(*record);
    case dv::DVC_CLOSE:
        delete StateOf(*record);
        // Clearing the pointer makes a second close harmless, as deleting null does nothing, and
        // lets later calls see that the encoder is closed.
        record->instance = nullptr;
        return 0;
    case dv::DVC_PARAM_PIXEL_FORMAT:
    // These two parameter numbers also work as commands: the command itself names what to set, and
    // `parameter` is ignored.
    case dv::DVC_PARAM_PACKING: return Set(command, *record);
    default: return kDvcUnsupported;
    }
}

}  // namespace fw::dvencoder
