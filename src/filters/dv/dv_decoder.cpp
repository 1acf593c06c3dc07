/*
 * Turns DV frames into pictures in a buffer the caller owns, through one entry point that takes a
 * command and a control record. Opening attaches a state object to the record; get, set and decode
 * need it, and close frees it. Settings change that state and mark the macroblock addresses stale,
 * and the next decode rebuilds them from placement tables that open decoders share. A decode then
 * walks the frame segment by segment, reconstructs each macroblock and writes it at its
 * precomputed address. The eighth-size codes skip placement and segments and go straight to a
 * decoder of their own.
 */
#include "filters/dv/dv_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "filters/dv/dv_decoder_blocks.h"
#include "filters/dv/dv_decoder_eighth.h"
#include "filters/dv/dv_decoder_hd.h"
#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/dv_pixel_colour.h"

namespace fw::dv {

namespace {

constexpr uint32_t kDirectionBit = 1;
// Two degrees of staleness: a changed setting raises both bits, while a new output pointer raises
// only kAddressesStale, so Prepare can add the old offsets to the new plane starts without going
// through the placement table again.
constexpr uint32_t kOffsetsStale = 2;
constexpr uint32_t kAddressesStale = 4;
constexpr uint32_t kBottomUp = 8;
constexpr uint32_t kLineShift = 16;
constexpr uint32_t kSecondPicture = 32;
// The display mode takes three bits, 6 to 8, just above kSecondPicture (bit 5); mode 2 is stored
// as 128.
constexpr int kDisplayModeShift = 6;
constexpr uint32_t kDisplayModeMask = 7u << kDisplayModeShift;
constexpr uint32_t kStaleBits = kOffsetsStale | kAddressesStale;

// Kinds 9, 10 and 12 have no name here: the size and layout rules treat 9 and 10 like 4:2:2 and 12
// like 24-bit RGB, but SetPixelFormat accepts none of the three.
constexpr int kKindNone = 0, kKind420 = 5, kKind411 = 6, kKind422 = 7, kKindRgb24 = 8, kKindRgb32 = 11,
              kKindYuva = 17;
constexpr int kPlanar = 3;
constexpr uint32_t kMaxQuality = 63;
// Bytes from the start of a 720-line frame to its second picture; Prepare adds it to the input
// pointer when the record asks for that picture.
constexpr int kSecondPictureOffset = 240000;

// Both values mean one interleaved plane. They differ for 4:2:2, where -1 puts chroma before luma
// and 1 puts luma first. Everything else, 0 included, counts as not packed.
bool IsPacked(int packing) { return packing == -1 || packing == 1; }

// The kind nearest to how the format is coded, used until the caller chooses one. The last test
// relies on the numeric order of the codes: whatever lies above kHd720 is taken as unknown.
int DefaultKind(int code) {
    switch (code) {
    case kNtscConsumer:
    case kNtsc25:
    case kPal25: return kKind411;
    case kPalConsumer: return kKind420;
    default: return code == kDetect || code > kHd720 ? kKindNone : kKind422;
    }
}

// Goes together with DefaultKind: the eighth-size and 50 Mb/s codes give chroma-first packed
// 4:2:2, so two bytes per pixel, and the other known codes give separate planes.
int DefaultPacking(int code) {
    switch (code) {
    case kNtscEighth:
    case kPalEighth:
    case kPal50:
    case kNtsc50: return -1;
    default: return code == kDetect || code > kHd720 ? 0 : kPlanar;
    }
}

// Bytes per pixel of the first plane, or 0 for a kind without a pitch rule.
int BytesPerPixel(int kind, int packing) {
    // A planar 4:2:2 picture counts one byte because only its luma plane sets the pitch: a
    // 720-pixel line takes 720 bytes planar and 1440 packed.
    switch (kind) {
    case kKind420:
    case kKind411: return 1;
    case kKind422:
    case 9:
    case 10: return IsPacked(packing) ? 2 : 1;
    case kKindRgb24:
    case 12: return 3;
    case kKindRgb32:
    case kKindYuva: return 4;
    default: return 0;
    }
}

// Layout kind of the placement tables, or -1 when the pair has no layout.
int LayoutKind(int kind, int packing) {
    // RGB and YUVA exist packed only. SetPixelFormat keeps the packing in force, so a caller who
    // picks RGB on a format that defaults to planes must also set a packed packing, or the pair
    // gets -1 here and Prepare refuses the frame.
    switch (kind) {
    case kKindNone:
    case kKind420:
    case kKind411: return kLayoutNative;
    case kKind422:
    case 9:
    case 10: return IsPacked(packing) ? 2 : packing == kPlanar ? kLayoutPlanar422 : -1;
    case kKindRgb24:
    case 12: return IsPacked(packing) ? 3 : -1;
    case kKindRgb32:
    case kKindYuva: return IsPacked(packing) ? 4 : -1;
    default: return -1;
    }
}

int ScaleShift(int scale) { return scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 4 : 0; }

// Shared placement tables, built on first use for each format and layout kind.
struct PlacementCache {
    // Guards every slot. Prepare holds it while it builds a table and copies the offsets out, so
    // one decoder can replace a table without disturbing the addresses another has already
    // computed.
    std::mutex lock;
    struct Slot {
        // A slot keeps one table, for the line shift noted beside it; a decoder with the opposite
        // setting rebuilds it in place.
        std::vector<Placement> table;
        bool line_shift = false;
    };
    // Indexed by format index times kLayoutKinds plus layout kind. The indices run from 0 to 8,
    // with 3 not in use by FormatIndex.
    std::array<Slot, 9 * kLayoutKinds> slots;
};

// A static local of a function is constructed once, at the first call, even when several threads
// arrive together.
PlacementCache& Cache() {
    static PlacementCache cache;
    return cache;
}

// Codes that return the same index share cached tables, so they must have the same placement, as
// kNtscConsumer and kNtsc25 do here. A code with -1 cannot be decoded through Prepare.
int FormatIndex(int code) {
    switch (code) {
    case kPalConsumer: return 0;
    case kNtscConsumer:
    case kNtsc25: return 1;
    case kPal25: return 2;
    case kPal50: return 4;
    case kNtsc50: return 5;
    case kHd1080At50: return 6;
    case kHd1080At60: return 7;
    case kHd720: return 8;
    default: return -1;
    }
}

// The offsets are kept beside the pointers so that a moved output buffer costs one addition per
// plane. They are signed, since a bottom-up picture steps backwards through memory.
struct MacroblockAddress {
    uint8_t* luma;
    uint8_t* cr;
    uint8_t* cb;
    ptrdiff_t luma_offset;
    ptrdiff_t chroma_offset;
    bool wide;    // a 32 x 8 macroblock of a 1080-line picture's bottom row
};

// Luma lines below this one hold the 32 x 8 macroblocks of a 1080-line picture.
constexpr int kLastFullHeightLine = 1070;
// Macroblocks of one picture of a 720-line frame; the frame's table lists both pictures.
constexpr size_t kPictureMacroblocks720 = 2700;
// In byte 1 of a DIF block: set for channels 0 and 1, clear for channels 2 and 3.
constexpr uint8_t kChannelSelectBit = 4;

}  // namespace

// One per open record: Open allocates it and DVC_CLOSE deletes it.
struct DvcState {
    // Each pointer is at the line shown at the top, which for a bottom-up picture is the last line
    // of the plane in memory.
    uint8_t* planes[3] = {};    // luma, Cb, Cr
    std::vector<MacroblockAddress> addresses;
    const uint8_t* dv_input = nullptr;
    // The output pointer the addresses were last computed for; Prepare compares it with the
    // record's to notice a new buffer.
    uint8_t* prepared_output = nullptr;
    int kind = kKindNone;
    int packing = 0;
    ptrdiff_t pitch = 0;
    uint32_t alpha = 255;
    // Zero when the caller has set none. ComputePitch uses it only when it is larger in magnitude
    // than the pitch the width needs.
    int explicit_pitch = 0;
    int scale = 1;
    uint32_t quality = kMaxQuality;
    uint32_t flags = 0;
    // Covers kind and packing together. While it is false both are derived from the record's
    // current format code at each use, and the stored values are ignored.
    bool kind_chosen = false;
};

namespace {


int ResolvedKind(const DvcState& state, int code) { return state.kind_chosen ? state.kind : DefaultKind(code); }
int ResolvedPacking(const DvcState& state, int code) { return state.kind_chosen ? state.packing : DefaultPacking(code); }

// The line pitch by the rule of the kind, replaced by an explicit pitch of larger magnitude.
bool ComputePitch(const DvcControl& record, DvcState& state) {
    // For example, a 720-pixel line of packed 4:2:2 at scale 2 needs 360 * 2 = 720 bytes: an
    // explicit pitch of 1024 is used, one of 704 is ignored. A kind without a pitch rule returns
    // false and leaves the old pitch in place.
    const int bytes = BytesPerPixel(ResolvedKind(state, record.formatCode), ResolvedPacking(state, record.formatCode));
    if (bytes == 0) return false;
    // The eighth-size codes are already reduced: the scale does not apply to them.
    const bool fixed_size = record.formatCode == kNtscEighth || record.formatCode == kPalEighth;
    const ptrdiff_t computed = ptrdiff_t(record.width / (fixed_size ? 1 : state.scale)) * bytes;
    state.pitch = std::abs(state.explicit_pitch) > std::abs(computed) ? state.explicit_pitch : computed;
    return true;
}

// Overwrites record.instance without looking at it, so a record that is already open must be
// closed first. When allocation fails the instance is null, and later calls report that the record
// is not open.
int32_t Open(DvcControl& record) {
    record.quality = kDvcMagic;
    record.secondPicture = 0;
    DvcState* state = new (std::nothrow) DvcState;
    record.instance = state;
    if (state == nullptr) return kDvcNoMemory;
    state->flags = kDirectionBit | kStaleBits;
    state->dv_input = static_cast<const uint8_t*>(record.input);
    if (record.formatCode == kDetect) {
        // For detection the caller passes the number of input bytes in record.result; a negative
        // count is taken as zero.
        const DetectedFormat found =
            DetectFormat(static_cast<const uint8_t*>(record.input), record.result < 0 ? 0 : size_t(record.result));
        record.formatCode = uint8_t(found.code);
        record.result = found.frame_bytes;
    }
    record.result = 63;
    const FrameFormat* format = FindFrameFormat(record.formatCode);
    // The state stays attached on this return too, so the caller still has to close the record to
    // release it.
    if (format == nullptr) return kDvcBadCode;
    record.width = uint16_t(format->width);
    record.height = uint16_t(format->height);
    // A starting display mode of 2 for the high-definition codes; each decode replaces it with the
    // mode read from the frame.
    if (record.formatCode >= kHd1080At50) state->flags |= 2u << kDisplayModeShift;
    state->kind = DefaultKind(record.formatCode);
    state->packing = DefaultPacking(record.formatCode);
    ComputePitch(record, *state);
    // 4:2:2 averages 16 bits a pixel, 4:2:0 and 4:1:1 average 12. A 720 x 576 picture at 12 bits
    // gives 414720 / 8 * 12 = 622080 bytes.
    const int bits = state->kind == kKind422 ? 16 : 12;
    record.pictureSize = uint32_t(format->width) * uint32_t(format->height) / 8 * uint32_t(bits);
    return 0;
}

// Puts the first character in the lowest byte, so the text reads in order in little-endian memory.
uint32_t FourCharacters(const char* text) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// Answers without changing the decoder state. Small answers go to record.value, the output size
// and the implementation name to record.result.
int32_t Get(uint32_t parameter, DvcControl& record) {
    DvcState* state = record.instance;
    if (state == nullptr) return kDvcNotOpen;
    const int code = record.formatCode;
    switch (parameter) {
    case DVC_INFO_IMPLEMENTATION:
        record.value = 0;
        record.result = int32_t(FourCharacters(code == kNtscEighth || code == kPalEighth ? "PICN"
                                               : code >= kHd1080At50                    ? "ERR "
                                                                                        : "MMX "));
        return 0;
    case 1: record.value = 1; return 0;
    case DVC_INFO_OUTPUT_SIZE: {
        // The eighth-size codes always write their fixed 90-pixel picture, whatever the scale says.
        const bool fixed_size = code == kNtscEighth || code == kPalEighth;
        // The scale shortens both width and height, hence the square: 720 x 480 at scale 2 is
        // 345600 / 4 = 86400 pixels, or 345600 bytes as 32-bit RGB. An explicit pitch is not
        // counted, so a caller who sets a wider one must allow for the longer lines.
        const uint32_t divisor = fixed_size ? 1 : uint32_t(state->scale * state->scale);
        const uint32_t pixels = uint32_t(record.width) * record.height / divisor;
        const int kind = ResolvedKind(*state, code);
        uint32_t size;
        switch (kind) {
        case kKind422:
        case 9:
        case 10: size = pixels * 2; break;
        case kKindRgb24:
        case 12: size = pixels * 3; break;
        case kKindRgb32:
        case kKindYuva: size = pixels * 4; break;
        default: size = pixels * 3 / 2; break;
        }
        record.result = int32_t(size);
        return 0;
    }
    case DVC_PARAM_PIXEL_FORMAT: record.value = uint16_t(ResolvedKind(*state, code)); return 0;
    // The cast to 16 bits makes a packing of -1 come back as 65535; Set reads it back as -1.
    case DVC_PARAM_PACKING: record.value = uint16_t(int16_t(ResolvedPacking(*state, code))); return 0;
    case DVC_PARAM_PITCH:
        // An explicit pitch is reported as it was set, even where ComputePitch prefers the larger
        // computed one.
        record.value = uint16_t(state->explicit_pitch != 0 ? state->explicit_pitch : int(state->pitch));
        return 0;
    case DVC_PARAM_BOTTOM_UP: record.value = (state->flags & kBottomUp) ? 1 : 0; return 0;
    case DVC_PARAM_ALPHA: record.value = uint16_t(state->alpha); return 0;
    case DVC_PARAM_SCALE: record.value = uint16_t(state->scale); return 0;
    case DVC_PARAM_LINE_SHIFT: record.value = (state->flags & kLineShift) ? 1 : 0; return 0;
    case DVC_PARAM_DISPLAY_MODE: record.value = uint16_t((state->flags & kDisplayModeMask) >> kDisplayModeShift); return 0;
    default: return kDvcBadParameter;
    }
}

// Fixes kind and packing from here on, whatever the format code. 4:2:0 and 4:1:1 are accepted just
// for formats coded that way, and both force separate planes; the other kinds keep the packing in
// force.
int32_t SetPixelFormat(DvcControl& record, DvcState& state) {
    const int value = int16_t(record.value);
    const int code = record.formatCode;
    if (state.kind_chosen && value == state.kind) return 0;
    // Raised before the value is checked: a refused value leaves the kind alone and merely makes
    // the next decode rebuild its offsets.
    state.flags |= kStaleBits;
    const bool is411 = code == kNtscConsumer || code == kNtsc25 || code == kPal25;
    switch (value) {
    // Asking for no kind pins the one in force, so it no longer follows the format code.
    case kKindNone:
        state.kind = ResolvedKind(state, code);
        state.packing = ResolvedPacking(state, code);
        break;
    case kKind420:
        if (code != kPalConsumer) return kDvcBadCode;
        state.kind = value;
        state.packing = kPlanar;
        break;
    case kKind411:
        if (!is411) return kDvcBadCode;
        state.kind = value;
        state.packing = kPlanar;
        break;
    case kKindRgb24:
    case kKindRgb32:
        // No format code has RGB as its default kind, so RGB output is reached only through this
        // case and the coefficients are loaded in time for ToRgb.
        LoadColourCoefficients();
        [[fallthrough]];
    case kKind422:
    case kKindYuva:
        state.packing = ResolvedPacking(state, code);
        state.kind = value;
        break;
    default: return kDvcBadCode;
    }
    // Set after the switch, because ResolvedKind and ResolvedPacking must still see the old flag
    // there to take the defaults of the current format code.
    state.kind_chosen = true;
    ComputePitch(record, state);
    return 0;
}

int32_t Set(uint32_t parameter, DvcControl& record) {
    DvcState* state = record.instance;
    if (state == nullptr) return kDvcNotOpen;
    // Read as signed, so 0xFFFF stands for packing -1 and a pitch may be negative.
    const int16_t value = int16_t(record.value);
    // Looks at the lowest bit alone, and leaves the addresses valid when the setting does not
    // change.
    const auto set_flag = [&](uint32_t bit) {
        const bool on = (value & 1) != 0;
        if (on == ((state->flags & bit) != 0)) return;
        state->flags = on ? state->flags | bit : state->flags & ~bit;
        state->flags |= kStaleBits;
    };
    switch (parameter) {
    case DVC_PARAM_PIXEL_FORMAT: return SetPixelFormat(record, *state);
    case DVC_PARAM_PACKING:
        if (state->kind_chosen && value == state->packing) return 0;
        // The flag covers both settings, so the kind has to be fixed from the format code before
        // the flag is raised; otherwise the stored kind would take effect unrefreshed.
        if (!state->kind_chosen) {
            state->kind = ResolvedKind(*state, record.formatCode);
            state->kind_chosen = true;
        }
        // Stored without a check. Whether a writer exists for the pair is decided at the next
        // decode.
        state->packing = value;
        state->flags |= kStaleBits;
        ComputePitch(record, *state);
        return 0;
    case DVC_PARAM_PITCH:
        if (value == state->explicit_pitch) return 0;
        state->explicit_pitch = value;
        state->flags |= kStaleBits;
        ComputePitch(record, *state);
        return 0;
    case DVC_PARAM_BOTTOM_UP: set_flag(kBottomUp); return 0;
    // The addresses do not depend on alpha, so nothing becomes stale. The walkers cut it to its
    // low eight bits.
    case DVC_PARAM_ALPHA: state->alpha = record.value; return 0;
    case DVC_PARAM_SCALE:
        if (value != 1 && value != 2 && value != 4 && value != 8) return kDvcRefused;
        if (value != state->scale) {
            // The pitch is not recomputed here: the next decode does that, and until then a query
            // for it returns the previous one.
            state->scale = value;
            state->flags |= kStaleBits;
        }
        return 0;
    case DVC_PARAM_LINE_SHIFT: set_flag(kLineShift); return 0;
    default: return kDvcBadParameter;
    }
}

// Recomputes the pitch, the plane starts and the macroblock addresses for the current picture.
int32_t Prepare(DvcControl& record, DvcState& state) {
    const int code = record.formatCode;
    // Input pointer, picture choice and quality are taken afresh on every call, before the early
    // return, so they may change from frame to frame at no cost.
    state.dv_input = static_cast<const uint8_t*>(record.input);
    state.flags = record.secondPicture ? state.flags | kSecondPicture : state.flags & ~kSecondPicture;
    if (code == kHd720 && record.secondPicture) state.dv_input += kSecondPictureOffset;
    state.quality = record.quality > kMaxQuality ? kMaxQuality : record.quality;
    uint8_t* output = static_cast<uint8_t*>(record.output);
    // A caller that cycles through buffers comes this way each time: the offsets stay valid and
    // only the pointers are rebuilt.
    if (output != state.prepared_output) {
        state.prepared_output = output;
        state.flags |= kAddressesStale;
    }
    // The usual exit when frames follow one another into the same buffer. Only the flags are
    // tested, so the record's format code and size must be as they were at the last full pass.
    if ((state.flags & kStaleBits) == 0) return 0;
    const int kind = ResolvedKind(state, code), packing = ResolvedPacking(state, code);
    if (!ComputePitch(record, state)) return kDvcUnsupported;
    const int layout = LayoutKind(kind, packing);
    if (layout < 0) return kDvcNotOpen;
    const int format_index = FormatIndex(code);
    const FrameFormat* format = FindFrameFormat(code);
    if (format_index < 0 || format == nullptr) return kDvcNoWalker;

    const bool bottom_up = (state.flags & kBottomUp) != 0;
    const int scale_shift = ScaleShift(state.scale);
    const ptrdiff_t height = record.height / state.scale;
    const ptrdiff_t luma_size = state.pitch * height;
    // 4:2:0 halves the chroma in both directions and 4:1:1 quarters its width, so a chroma plane
    // is a quarter of the luma in both cases; planar 4:2:2 takes half. WriteMacroblock does not
    // use the chroma pointers for packed pictures.
    const ptrdiff_t chroma_size = kind == kKind420 || kind == kKind411 ? luma_size / 4
                                  : layout == kLayoutPlanar422        ? luma_size / 2
                                                                      : luma_size;
    const bool is411 = code == kNtscConsumer || code == kNtsc25 || code == kPal25;
    ptrdiff_t pitch = state.pitch;
    ptrdiff_t chroma_pitch = is411 && layout == kLayoutNative ? pitch / 4 : pitch / 2;
    uint8_t* luma = output;
    // The planes follow each other without gaps as luma, Cb, Cr. A 720 x 480 4:1:1 picture with a
    // pitch of 720 has Cb at 345600 and Cr at 345600 + 86400 = 432000.
    uint8_t* cb = output + luma_size;
    uint8_t* cr = cb + chroma_size;
    // Moves every plane start to its last line and then negates the pitches, in that order, since
    // the moves need the positive values. With a pitch of 720 and 576 lines the luma start moves
    // by 414720 - 720 = 414000 bytes. 4:2:0 has half as many chroma lines, so its chroma moves
    // less.
    if (bottom_up) {
        luma += luma_size - pitch;
        const ptrdiff_t chroma_lines = kind == kKind420 ? height / 2 : height;
        cb += chroma_pitch * (chroma_lines - 1);
        cr += chroma_pitch * (chroma_lines - 1);
        pitch = -pitch;
        chroma_pitch = -chroma_pitch;
    }
    state.planes[0] = luma;
    state.planes[1] = cb;
    state.planes[2] = cr;

    PlacementCache& cache = Cache();
    // Held until the function returns, because the loop below reads the shared table while it
    // fills this decoder's own list.
    std::lock_guard hold(cache.lock);
    // A 720-line frame's table lists both pictures, 2 * 2700 = 5400 macroblocks, so switching
    // between them needs no new addresses, just another starting index in WalkHdFrame.
    const int pictures = code == kHd720 ? 2 : 1;
    const size_t count = size_t(pictures * format->channels * format->sequences * kMacroblocksPerSequence);
    if (state.addresses.size() != count) {
        try {
            state.addresses.assign(count, MacroblockAddress{});
        } catch (const std::bad_alloc&) {
            // Leaves the list empty and the stale bits set, so a later decode tries again.
            state.addresses.clear();
            return kDvcNoMemory;
        }
        // A fresh list holds zero offsets, so it must be filled even if only the output pointer
        // had changed.
        state.flags |= kOffsetsStale;
    }
    if (state.flags & kOffsetsStale) {
        const bool line_shift = (state.flags & kLineShift) != 0;
        PlacementCache::Slot& slot = cache.slots[size_t(format_index * kLayoutKinds + layout)];
        if (slot.table.empty() || slot.line_shift != line_shift) {
            slot.table = BuildPlacementTable(code, layout, line_shift);
            slot.line_shift = line_shift;
        }
        // Also catches a table that came back empty. A shorter one would be read past its end in
        // the loop below.
        if (slot.table.size() != count) return kDvcNoWalker;
        for (size_t i = 0; i < count; ++i) {
            const Placement& p = slot.table[i];
            state.addresses[i].luma_offset = ptrdiff_t(p.luma_line >> scale_shift) * pitch + (p.luma_column >> scale_shift);
            state.addresses[i].chroma_offset =
                ptrdiff_t(p.chroma_line >> scale_shift) * chroma_pitch + (p.chroma_column >> scale_shift);
            state.addresses[i].wide = code == kHd1080At60 && p.luma_line > kLastFullHeightLine;
        }
    }
    // Runs for either kind of staleness, since both new offsets and a new buffer change the final
    // pointers.
    for (MacroblockAddress& a : state.addresses) {
        a.luma = luma + a.luma_offset;
        a.cr = cr + a.chroma_offset;
        a.cb = cb + a.chroma_offset;
    }
    // Cleared at the very end, so that each error return above leaves the work to be done again by
    // the next decode.
    state.flags &= ~kStaleBits;
    return 0;
}

// What one macroblock writer needs to know about the picture.
struct WriteTarget {
    Family family;
    int kind;
    int packing;
    int layout;
    int block;                // pixels of a block side at this scale: 8, 4 or 2
    ptrdiff_t pitch;          // signed
    ptrdiff_t chroma_pitch;   // signed
    uint8_t alpha;
};

// Reconstructs one block at the scale of the target into `tile` with `pitch`.
void Reconstruct(DecodedBlock& block, uint32_t qno, const WriteTarget& target, uint8_t* tile, ptrdiff_t pitch) {
    // The quantisation row depends on the macroblock's qno and on the block's own flags, so blocks
    // of one macroblock can use different rows.
    const int row = QuantisationRow(qno, block.flags);
    if (target.block == 8) {
        ReconstructFull(block, row, tile, pitch);
    } else if (target.block == 4) {
        ReconstructHalf(block, row, tile, pitch);
    } else {
        // The quarter-size kernel returns its four pixels in a row; they are spread here over two
        // lines of the tile.
        uint8_t quad[4];
        ReconstructQuarter(block, row, quad);
        tile[0] = quad[0];
        tile[1] = quad[1];
        tile[pitch] = quad[2];
        tile[pitch + 1] = quad[3];
    }
}

// Either pitch may be negative, which is how bottom-up pictures are written; bytes is always the
// visible width, so the padding of a wide pitch is left untouched.
void CopyLines(const uint8_t* from, ptrdiff_t from_pitch, uint8_t* to, ptrdiff_t to_pitch, int bytes, int lines) {
    for (int y = 0; y < lines; ++y) std::memcpy(to + y * to_pitch, from + y * from_pitch, size_t(bytes));
}

using Bytes16 = uint8_t __attribute__((vector_size(16)));
using Words2 = uint64_t __attribute__((vector_size(16)));

// The first eight bytes of `a` and of `b` taken in turn (`upper`: the last eight).
Bytes16 Interleave(Bytes16 a, Bytes16 b, bool upper) {
    // Indices 0 to 15 name bytes of a and 16 to 31 bytes of b, so the lower half begins a0, b0,
    // a1, b1.
    return upper ? __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31)
                 : __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}

// Packs `pairs` pixel pairs of one line as Y0 Cb Y1 Cr, or Cb Y0 Cr Y1 with `chroma_first`, eight
// pairs at a time.
void PackLine422(uint8_t* out, const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, int pairs, bool chroma_first) {
    int i = 0;
    // One round takes 16 luma and 8 samples of each chroma and writes 32 bytes. Loads and stores
    // go through memcpy because the pointers need not be aligned.
    for (; i + 8 <= pairs; i += 8) {
        Bytes16 y;
        std::memcpy(&y, luma + 2 * i, 16);
        uint64_t u, v;
        std::memcpy(&u, cb + i, 8);
        std::memcpy(&v, cr + i, 8);
        // Merges the chroma first, to Cb0 Cr0 Cb1 Cr1 and so on; interleaving that with the luma
        // then yields Y0 Cb0 Y1 Cr0, or Cb0 Y0 Cr0 Y1 with the arguments exchanged.
        const Bytes16 uv = Interleave(Bytes16(Words2{u, 0}), Bytes16(Words2{v, 0}), false);
        const Bytes16 first = chroma_first ? Interleave(uv, y, false) : Interleave(y, uv, false);
        const Bytes16 second = chroma_first ? Interleave(uv, y, true) : Interleave(y, uv, true);
        std::memcpy(out + 4 * i, &first, 16);
        std::memcpy(out + 4 * i + 16, &second, 16);
    }
    // Handles what does not fill a round, such as the four pairs of a 4:2:0 macroblock at half
    // size.
    for (; i < pairs; ++i) {
        uint8_t* o = out + 4 * i;
        const uint8_t y0 = luma[2 * i], y1 = luma[2 * i + 1];
        if (chroma_first) {
            o[0] = cb[i], o[1] = y0, o[2] = cr[i], o[3] = y1;
        } else {
            o[0] = y0, o[1] = cb[i], o[2] = y1, o[3] = cr[i];
        }
    }
}

// Writes macroblock `mb` to its place in the picture.
void WriteMacroblock(MacroblockCoefficients& mb, bool right_edge, const MacroblockAddress& at, const WriteTarget& t) {
    // Works in two steps: the blocks are reconstructed into local tiles, then the tiles are copied
    // or converted into the layout of the picture. The tiles are sized for full scale and are
    // packed more tightly when b is 4 or 2.
    const int b = t.block;
    // The luma of the macroblock and its chroma at one sample per two pixels of a line.
    uint8_t luma[16 * 32];
    uint8_t chroma[2][16 * 16];    // Cr, Cb
    int width, lines;
    uint8_t blocks[2][8 * 8];      // Cr and Cb as coded
    switch (t.family) {
    case Family::k411:
        // A 4:1:1 macroblock is normally four luma blocks in a row, 32 x 8 pixels, but 720 is 22.5
        // times 32, so the last 16 columns are covered by macroblocks with the blocks two by two,
        // 16 x 16.
        if (right_edge) {
            width = 2 * b, lines = 2 * b;
            for (int i = 0; i < 4; ++i) {
                Reconstruct(mb.blocks[i], mb.qno, t, luma + (i >> 1) * b * width + (i & 1) * b, width);
            }
        } else {
            width = 4 * b, lines = b;
            for (int i = 0; i < 4; ++i) Reconstruct(mb.blocks[i], mb.qno, t, luma + i * b, width);
        }
        break;
    case Family::k420:
        width = 2 * b, lines = 2 * b;
        for (int i = 0; i < 4; ++i) Reconstruct(mb.blocks[i], mb.qno, t, luma + (i >> 1) * b * width + (i & 1) * b, width);
        break;
    case Family::k50Mbps:
    default:
        // Luma is in blocks 0 and 2. Blocks 1 and 3 are not read, so WalkFrame has to clear the
        // buffer after each segment of this family.
        width = 2 * b, lines = b;
        Reconstruct(mb.blocks[0], mb.qno, t, luma, width);
        Reconstruct(mb.blocks[2], mb.qno, t, luma + b, width);
        break;
    }
    Reconstruct(mb.blocks[4], mb.qno, t, blocks[0], b);
    Reconstruct(mb.blocks[5], mb.qno, t, blocks[1], b);

    // The native layout keeps the chroma as it was coded, so no resampling is needed and the
    // function ends here.
    if (t.layout == kLayoutNative) {
        CopyLines(luma, width, at.luma, t.pitch, width, lines);
        uint8_t* planes[2] = {at.cr, at.cb};
        for (int c = 0; c < 2; ++c) {
            if (right_edge) {
                // The coded block carries the upper lines in its left half and the lower lines in its right half.
                CopyLines(blocks[c], b, planes[c], t.chroma_pitch, b / 2, b);
                CopyLines(blocks[c] + b / 2, b, planes[c] + b * t.chroma_pitch, t.chroma_pitch, b / 2, b);
            } else {
                CopyLines(blocks[c], b, planes[c], t.chroma_pitch, b, b);
            }
        }
        return;
    }

    // From here on chroma is brought to one Cb and one Cr sample for each horizontal pair of
    // pixels, which the remaining layouts all need.
    const int half = width / 2;
    for (int y = 0; y < lines; ++y) {
        // Where line y of the macroblock takes its chroma: a row of the coded block, from a column on,
        // each sample serving one (or, for 4:1:1, two) pixel pairs.
        int source_row = y, first_column = 0;
        bool doubled = false;
        switch (t.family) {
        case Family::k411:
            doubled = true;
            if (right_edge) {
                source_row = y % b;
                first_column = y < b ? 0 : b / 2;
            }
            break;
        case Family::k420:
            // At full size each chroma line serves two lines of its own field.
            source_row = std::min(b == 8 ? (y / 4) * 2 + (y & 1) : y / 2, b - 1);
            break;
        case Family::k50Mbps:
        default: break;
        }
        for (int c = 0; c < 2; ++c) {
            const uint8_t* from = blocks[c] + source_row * b + first_column;
            uint8_t* to = chroma[c] + y * half;
            if (doubled) {
                for (int i = 0; i < half; ++i) to[i] = from[i / 2];
            } else {
                std::memcpy(to, from, size_t(half));
            }
        }
    }
    // Chroma has as many lines as luma here, each half as wide.
    if (t.layout == kLayoutPlanar422) {
        CopyLines(luma, width, at.luma, t.pitch, width, lines);
        CopyLines(chroma[0], half, at.cr, t.chroma_pitch, half, lines);
        CopyLines(chroma[1], half, at.cb, t.chroma_pitch, half, lines);
        return;
    }
    // One loop for each kind, so that no choice is made for every pixel.
    const auto each_pair = [&](auto write) {
        for (int y = 0; y < lines; ++y) {
            uint8_t* out = at.luma + y * t.pitch;
            const uint8_t* l = luma + y * width;
            const uint8_t* cr = chroma[0] + y * half;
            const uint8_t* cb = chroma[1] + y * half;
            for (int i = 0; i < half; ++i) write(out, l[2 * i], l[2 * i + 1], cb[i], cr[i], i);
        }
    };
    switch (t.kind) {
    case kKindRgb24:
        each_pair([](uint8_t* out, uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, int i) {
            // A pair fills six bytes. Both pixels use the same chroma, and the bytes are stored in
            // the order blue, green, red.
            out += 6 * i;
            for (const uint8_t luma_sample : {y0, y1}) {
                const Rgb rgb = ToRgb(luma_sample, cb, cr);
                out[0] = rgb.b, out[1] = rgb.g, out[2] = rgb.r;
                out += 3;
            }
        });
        break;
    case kKindRgb32: {
        const uint8_t alpha = t.alpha;
        each_pair([alpha](uint8_t* out, uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, int i) {
            out += 8 * i;
            for (const uint8_t luma_sample : {y0, y1}) {
                const Rgb rgb = ToRgb(luma_sample, cb, cr);
                out[0] = rgb.b, out[1] = rgb.g, out[2] = rgb.r, out[3] = alpha;
                out += 4;
            }
        });
        break;
    }
    case kKindYuva: {
        const uint8_t alpha = t.alpha;
        each_pair([alpha](uint8_t* out, uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, int i) {
            // Two pixels of four bytes each: Y, Cb, Cr, alpha, with the pair's chroma written
            // twice.
            out += 8 * i;
            out[0] = y0, out[1] = cb, out[2] = cr, out[3] = alpha;
            out[4] = y1, out[5] = cb, out[6] = cr, out[7] = alpha;
        });
        break;
    }
    // Packed 4:2:2. Cr lies in chroma[0] and Cb in chroma[1], the order in which they were coded,
    // so they are passed to PackLine422 the other way round.
    default:
        for (int y = 0; y < lines; ++y) {
            PackLine422(at.luma + y * t.pitch, luma + y * width, chroma[1] + y * half, chroma[0] + y * half, half,
                        t.packing == -1);
        }
        break;
    }
}

// Which kinds, packings and scales the walker of a standard-definition code writes.
int32_t CheckOutput(const DvcControl& record, const DvcState& state, int kind, int packing) {
    // Returns 0 when WalkFrame can write the picture. The high-definition walker does not come
    // through here and asks HdWriterExists instead.
    const int code = record.formatCode;
    const bool is411 = code == kNtscConsumer || code == kNtsc25 || code == kPal25;
    const bool planar = !IsPacked(packing);
    if (kind == kKind420 && code != kPalConsumer) return kDvcUnsupported;
    if (kind == kKind411 && !is411) return kDvcUnsupported;
    // Planar pictures are written at full size only, and eighth size comes from the DC-term codes.
    if ((planar && state.scale != 1) || state.scale == 8) return kDvcUnsupported;
    // Planar 4:2:2 from a 4:1:1 format is accepted with 720-byte lines only, so a wider explicit
    // pitch is refused.
    if (kind == kKind422 && planar && is411 && state.pitch != 720) return kDvcRefused;
    return 0;
}

// The 100 Mb/s walker: every segment's eight-block macroblocks through the high-definition writers.
int32_t WalkHdFrame(const DvcControl& record, DvcState& state, int kind, int packing) {
    const int code = record.formatCode;
    // Passes the pitch already signed for the line order; the addresses from Prepare follow the
    // same order, so the two must agree.
    const HdPicture picture{kind == kKindNone ? kKind422 : kind,
                            packing,
                            state.scale,
                            (state.flags & kBottomUp) ? -state.pitch : state.pitch,
                            uint8_t(state.alpha),
                            code == kHd720};
    // Comes before the HdWriterExists test, so that test concerns the larger scales alone.
    if (state.scale == 8) {
        // One pixel for each block, from the DC terms alone.
        const EighthSizeTarget target{state.planes[0], picture.pitch, picture.kind, packing, picture.alpha};
        return DecodeEighthSizeHd(state.dv_input, code, target);
    }
    if (!HdWriterExists(picture)) return kDvcUnsupported;
    const FrameFormat* format = FindFrameFormat(code);
    // The quality matters at half size only: scale 2 with quality 40 takes the reduced decoder and
    // with 63 the full one, while full size uses the full decoder at any quality.
    const SegmentDecoder decoder = state.scale == 4                          ? SegmentDecoder::kSmall
                                   : state.scale == 2 && state.quality < 44 ? SegmentDecoder::kReduced
                                                                             : SegmentDecoder::kFull;
    // One buffer for each thread, outliving the call, so it is cleared at the start of every
    // frame.
    static thread_local SegmentBuffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    // The second picture of a 720-line frame is carried as channels 2 and 3 and placed by their rule.
    // A picture whose first DIF block names channel 0 (a 720-line picture stored on its own) is
    // placed by the first picture's rule whichever half it lies in.
    const bool channels23 = (state.dv_input[1] & kChannelSelectBit) == 0;
    // The address list holds the first picture's 2700 macroblocks and then the second's, so the
    // walk starts at 0 or at 2700 and counts on in coded order.
    size_t index = code == kHd720 && (state.flags & kSecondPicture) && channels23 ? kPictureMacroblocks720 : 0;
    const int sequences = format->channels * format->sequences;
    for (int sequence = 0; sequence < sequences; ++sequence) {
        const uint8_t* base = state.dv_input + ptrdiff_t(sequence) * kDifSequenceBytes;
        for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
            DecodeSegment(base + SegmentOffset(segment), buffer, decoder, true);
            // Collected for the whole segment first, because WriteHdSegment writes its macroblocks
            // together.
            HdMacroblockTarget targets[kMacroblocksPerSegment];
            for (int k = 0; k < kMacroblocksPerSegment; ++k, ++index) {
                const MacroblockAddress& a = state.addresses[index];
                targets[k] = {a.luma, a.cr, a.cb, a.wide};
            }
            // The kernels leave every coefficient slot at zero for the next segment.
            WriteHdSegment(buffer, targets, picture);
        }
    }
    return 1;
}

// Returns 1 when the picture is written and an error code otherwise. Prepare must have succeeded
// first, since the walk uses its pitch and addresses without checking them.
int32_t WalkFrame(const DvcControl& record, DvcState& state) {
    const int code = record.formatCode;
    const int kind = ResolvedKind(state, code), packing = ResolvedPacking(state, code);
    if (code == kHd1080At60 || code == kHd720) return WalkHdFrame(record, state, kind, packing);
    if (const int32_t refused = CheckOutput(record, state, kind, packing); refused != 0) return refused;
    const FrameFormat* format = FindFrameFormat(code);
    WriteTarget target{};
    if (!FamilyOf(code, target.family)) return kDvcNoWalker;
    target.kind = kind;
    target.packing = packing;
    target.layout = LayoutKind(kind, packing);
    // Gives 8, 4 or 2; CheckOutput has already refused scale 8.
    target.block = 8 / state.scale;
    target.alpha = uint8_t(state.alpha);
    const bool bottom_up = (state.flags & kBottomUp) != 0;
    target.pitch = bottom_up ? -state.pitch : state.pitch;
    const bool native411 = target.family == Family::k411 && target.layout == kLayoutNative;
    // Must follow the rule by which Prepare laid out the chroma planes, or the lines of a
    // macroblock would drift away from its address.
    target.chroma_pitch = native411 ? target.pitch / 4 : target.pitch / 2;
    const SegmentDecoder decoder = state.scale == 4                          ? SegmentDecoder::kSmall
                                   : state.scale == 2 && state.quality < 44 ? SegmentDecoder::kReduced
                                                                             : SegmentDecoder::kFull;
    const int sequences = format->channels * format->sequences;
    // On the caller's thread: the library starts none of its own.
    SegmentBuffer buffer;
    std::memset(&buffer, 0, sizeof buffer);
    for (int sequence = 0; sequence < sequences; ++sequence) {
        const uint8_t* base = state.dv_input + ptrdiff_t(sequence) * kDifSequenceBytes;
        // Segments follow the coded order, five macroblocks each, so sequence 2 starts at address
        // 2 * 27 * 5 = 270.
        size_t index = size_t(sequence) * kSegmentsPerSequence * kMacroblocksPerSegment;
        for (int segment = 0; segment < kSegmentsPerSequence; ++segment) {
            DecodeSegment(base + SegmentOffset(segment), buffer, decoder, false);
            for (int k = 0; k < kMacroblocksPerSegment; ++k, ++index) {
                // In 4:1:1 the 16 x 16 macroblocks of the right edge are the fifth ones of the
                // last three segments, 24 to 26, of each sequence.
                const bool right_edge = target.family == Family::k411 && k == 4 && segment >= 24;
                WriteMacroblock(buffer.macroblocks[k], right_edge, state.addresses[index], target);
            }
            // Blocks that no writer reads still hold coefficients; the writers of 4:2:0 and 4:1:1
            // macroblocks read, and so clear, all six.
            if (target.family != Family::k420 && target.family != Family::k411) std::memset(&buffer, 0, sizeof buffer);
        }
    }
    return 1;
}

// Repeats the edge lines into the lines that the one-line shift left unwritten.
void RepeatEdgeLines(const DvcControl& record, const DvcState& state) {
    const int code = record.formatCode;
    const int kind = ResolvedKind(state, code), packing = ResolvedPacking(state, code);
    const int w = record.width / state.scale, h = record.height / state.scale;
    const bool bottom_up = (state.flags & kBottomUp) != 0;
    const ptrdiff_t pitch = bottom_up ? -state.pitch : state.pitch;
    // Copies the second line over the first and the last but one over the last. A negative step
    // works too, because the plane pointers are at the shown top line; at least two lines are
    // needed.
    const auto repeat = [](uint8_t* plane, ptrdiff_t step, int bytes, int lines) {
        std::memcpy(plane, plane + step, size_t(bytes));
        std::memcpy(plane + (lines - 1) * step, plane + (lines - 2) * step, size_t(bytes));
    };
    repeat(state.planes[0], pitch, w * BytesPerPixel(kind, packing), h);
    // A packed picture has all its samples in the first plane, which is done by now.
    if (packing != kPlanar) return;
    if (kind == kKind420) {
        for (int p = 1; p < 3; ++p) repeat(state.planes[p], pitch / 2, w / 2, h / 2);
    } else if (kind == kKind411) {
        for (int p = 1; p < 3; ++p) repeat(state.planes[p], pitch / 4, w / 4, h);
    } else if (kind == kKind422) {
        for (int p = 1; p < 3; ++p) repeat(state.planes[p], pitch / 2, w / 2, h);
    }
}

// Needs dv_input set for the current frame and a code that FindFrameFormat knows, as the result is
// used without a null test.
void ReadDisplayModeOf(DvcState& state, int code) {
    const int mode = ReadDisplayMode(state.dv_input, size_t(FindFrameFormat(code)->frame_bytes));
    state.flags = (state.flags & ~kDisplayModeMask) | uint32_t(mode) << kDisplayModeShift;
}

// Eighth-size pictures come from the DC terms alone, with no placement tables.
int32_t DecodeThumbnail(DvcControl& record, DvcState& state) {
    const int code = record.formatCode;
    state.dv_input = static_cast<const uint8_t*>(record.input);
    state.quality = record.quality > kMaxQuality ? kMaxQuality : record.quality;
    if (!ComputePitch(record, state)) return kDvcUnsupported;
    uint8_t* output = static_cast<uint8_t*>(record.output);
    ptrdiff_t pitch = state.pitch;
    // There is no Prepare on this path, so the move to the last line and the change of sign are
    // made here.
    if (state.flags & kBottomUp) {
        output += pitch * (record.height - 1);
        pitch = -pitch;
    }
    state.prepared_output = output;
    ReadDisplayModeOf(state, code);
    const EighthSizeTarget target{output, pitch, ResolvedKind(state, code), ResolvedPacking(state, code),
                                  uint8_t(state.alpha)};
    // record.value is an input on this path: whether it is zero is handed on as a flag.
    return DecodeEighthSize(state.dv_input, code, record.value != 0, target);
}

// Returns 1 for a written picture. The order matters: Prepare sets the input pointer and addresses
// that the display mode reader and the walker use, and the edge lines can be repeated only once
// their neighbours are written.
int32_t Decode(DvcControl& record) {
    DvcState* state = record.instance;
    if (state == nullptr) return kDvcNoRecord;
    const int code = record.formatCode;
    if (code == kNtscEighth || code == kPalEighth) return DecodeThumbnail(record, *state);
    // The 1080-line 50 Hz shuffle has no placement table: such frames are refused.
    if (code == kHd1080At50 || FindFrameFormat(code) == nullptr) return kDvcNoWalker;
    if (const int32_t prepared = Prepare(record, *state); prepared != 0) return prepared;
    ReadDisplayModeOf(*state, code);
    const int32_t walked = WalkFrame(record, *state);
    if (walked != 1) return walked;
    if ((state->flags & kLineShift) && code != kHd720) RepeatEdgeLines(record, *state);
    return 1;
}

}  // namespace

int32_t DVC_Decode(uint32_t command, uint32_t parameter, DvcControl* record) {
    if (record == nullptr) return kDvcNoRecord;
    // Only the low 16 bits of both numbers count.
    command &= 0xFFFF;
    parameter &= 0xFFFF;
    switch (command) {
    case DVC_OPEN: return Open(*record);
    case DVC_GET: return Get(parameter, *record);
    case DVC_SET: return Set(parameter, *record);
    case DVC_DECODE: return Decode(*record);
    case DVC_CLOSE:
        // Deleting a null pointer does nothing, so closing twice, or after a failed allocation,
        // does no harm as long as the instance is null.
        delete record->instance;
        record->instance = nullptr;
        return 0;
    // These two parameter numbers are also accepted as commands and act like DVC_SET with that
    // parameter; the parameter argument is then ignored.
    case DVC_PARAM_PIXEL_FORMAT:
    case DVC_PARAM_PACKING: return Set(command, *record);
    default: return kDvcUnsupported;
    }
}

}  // namespace fw::dv
