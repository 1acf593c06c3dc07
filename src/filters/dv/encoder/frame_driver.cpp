/*
 * Writes a DV frame in stored order: for each DIF sequence the header, subcode and VAUX blocks,
 * then nine groups of one audio block and three video segments. EncodeFrame settles the format
 * plan and the input converter before it touches the output. Each segment is then built, given a
 * quantiser number and packed, in that order, since each stage reads what the one before left in
 * the record. One EncodeSegment on the stack serves the whole frame and carries the running
 * segment index and the start number of the next search.
 */
#include "filters/dv/encoder/frame_driver.h"

#include <array>
#include <cstring>

#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/quantiser.h"
#include "filters/dv/encoder/segment_builder.h"
#include "filters/dv/encoder/segment_packer.h"
#include "filters/dv/encoder/dv_encoder.h"

namespace fw::dvencoder {
namespace {

struct Variant {
    uint8_t system;          // header byte 3
    uint8_t header;          // header bytes 4-7
    uint8_t source[4];       // VS pack bytes 1-4
    bool pal;
};

// Indexed by the variant number from PlanFor, so the order is fixed. WriteNonVideoBlocks and
// VideoControlPack also compare that number with 0, 2, 6 and 8, which a reordering would break.
constexpr std::array<Variant, 9> kVariants{{
    {0xBF, 0xF8, {0xFF, 0xFF, 0xE0, 0xFF}, true},
    {0x3F, 0xF8, {0xFF, 0xFF, 0xC0, 0xFF}, false},
    {0xBF, 0xF9, {0xFF, 0xFF, 0xE0, 0xFF}, true},
    {0x3F, 0xF9, {0xFF, 0xFF, 0xC0, 0xFF}, false},
    {0xBF, 0xF9, {0xFF, 0xFF, 0xE4, 0xFF}, true},
    {0x3F, 0xF9, {0xFF, 0xFF, 0xC4, 0xFF}, false},
    {0xBF, 0xF9, {0xFF, 0xFF, 0xF4, 0x7F}, true},
    {0x3F, 0xF9, {0xFF, 0xFF, 0xD4, 0x7F}, false},
    {0x3F, 0xF9, {0xFF, 0xFF, 0xD8, 0x7F}, false},
}};

constexpr uint8_t kHeaderType = 0x1F, kSubcodeType = 0x3F, kVauxType = 0x5F, kAudioType = 0x7F;
constexpr uint8_t kAudioSource[5] = {0x50, 0xFF, 0x0F, 0xC0, 0xC0};
constexpr uint8_t kAudioControl[5] = {0x51, 0x3F, 0xFF, 0xA0, 0xFF};
constexpr int kNonVideoBytes = 6 * dv::kDifBlockBytes;
// With 80-byte blocks a group is 1280 bytes, and 480 + 9 x 1280 makes a sequence of 12000 bytes.
constexpr int kGroupBytes = 16 * dv::kDifBlockBytes;    // an audio block and fifteen video blocks
// A 25 or 50 Mb/s segment that does not fit at this number is short of space.
constexpr int kShortOfSpaceQno = 8;

void WriteId(uint8_t* block, uint8_t type, int channel, int sequence, int number) {
    block[0] = type;
    // The sequence number takes the upper four bits, which is enough for the highest one, 11.
    block[1] = uint8_t(sequence * 16 + ChannelNibble(channel));
    block[2] = uint8_t(number);
}

// The VSC pack: display mode in the low bits of byte 2; consumer 625/50 frames carry it as a
// 16-bit display code over bytes 2 and 3.
void VideoControlPack(int variant, int display_mode, uint8_t* pack) {
    pack[0] = 0x61;
    pack[1] = 0x3F;
    pack[2] = 0xC8;
    pack[3] = variant == 8 ? 0xEC : 0xFC;
    pack[4] = 0xFF;
    // These variants carry a fixed 2 and ignore `display_mode`.
    if (variant >= 6) {
        pack[2] |= 2;
    } else if (variant == 0) {
        // Mode 1 is code 0x105: its low byte turns 0xC8 into 0xCD and its high byte turns 0xFC
        // into 0xFD. The remainder keeps the index inside the table, since the flag field can hold
        // values up to 7.
        static constexpr uint16_t kDisplayCode[3] = {0, 0x105, 0x107};
        const uint16_t code = kDisplayCode[display_mode % 3];
        pack[2] |= uint8_t(code & 0xFF);
        pack[3] |= uint8_t(code >> 8);
    } else {
        pack[2] |= uint8_t(display_mode & 7);
    }
}

struct DriverPlan {
    int variant;
    int channels;
    int sequences;
    int blocks_per_macroblock;
    void (*pack)(const EncodeSegment&, uint8_t*, int, int, int, bool);
};

// The packer must match the block count beside it, because it reads the segment as five
// macroblocks of that size.
bool PlanFor(int code, DriverPlan& plan) {
    switch (code) {
    case dv::kNtscConsumer: plan = {1, 1, 10, 6, &PackSegment6}; return true;
    case dv::kNtsc25: plan = {3, 1, 10, 6, &PackSegment6}; return true;
    case dv::kPal25: plan = {2, 1, 12, 6, &PackSegment6}; return true;
    case dv::kPalConsumer: plan = {0, 1, 12, 6, &PackSegment6}; return true;
    case dv::kPal50: plan = {4, 2, 12, 4, &PackSegment4}; return true;
    case dv::kNtsc50: plan = {5, 2, 10, 4, &PackSegment4}; return true;
    case dv::kHd1080At60: plan = {7, 4, 10, 8, &PackSegment8}; return true;
    // Two channels, not four: one call codes one of the two pictures of the frame.
    case dv::kHd720: plan = {8, 2, 10, 8, &PackSegment8}; return true;
    default: return false;
    }
}

// The builder and converter for the input, or false when the driver has none.
bool ChooseBuilder(int code, const EncoderState& state, uint32_t quality, BuilderChoice& choice) {
    const int format = state.format, packing = state.packing;
    Reader reader;
    if (format == kFormatYcbcr32) {
        reader = Reader::kYcbcr32;
    } else if (format == kFormat422 && packing == kPackingCbFirst) {
        reader = Reader::kCbFirst;
    } else if (format == kFormat422 && packing == kPackingLumaFirst) {
        reader = Reader::kLumaFirst;
    } else {
        // Other combinations count as planar here; the checks below then refuse those whose chroma
        // layout has no builder.
        reader = Reader::kPlanar;
    }
    const bool planar422 = format == kFormat422 && packing == kPackingPlanar;
    choice.reader = reader;
    choice.filtered = quality > 44;
    const bool packed = reader != Reader::kPlanar;
    if (code == dv::kHd1080At60 || code == dv::kHd720) {
        // The comma expression stores the builder and then yields true; the returns below work the
        // same way.
        if (packed) return choice.builder = Builder::kHd, true;
        return false;
    }
    dv::Family family;
    if (!dv::FamilyOf(code, family)) return false;
    switch (family) {
    case dv::Family::k411:
        if (packed) return choice.builder = Builder::kPacked411, true;
        if (format == kFormatPlanar411) return choice.builder = Builder::kPlanar411, true;
        return false;
    case dv::Family::k420:
        if (packed) return choice.builder = Builder::kPacked420, true;
        if (format == kFormatPlanar420) return choice.builder = Builder::kPlanar420, true;
        // Planar 4:2:2 has twice the chroma lines that 4:2:0 needs, hence a builder of its own.
        if (planar422) return choice.builder = Builder::kPlanar422To420, true;
        return false;
    case dv::Family::k50Mbps:
        if (packed) return choice.builder = Builder::kPacked422, true;
        if (planar422) return choice.builder = Builder::kPlanar422, true;
        return false;
    }
    return false;
}

}  // namespace

void WriteNonVideoBlocks(uint8_t* at, int channel, int sequence, int variant, int display_mode) {
    const Variant& v = kVariants[size_t(variant)];
    // Bytes 0 to 7 are written one by one below. The fill runs 80 bytes past the six blocks, over
    // the first audio block, so this call has to come before WriteAudioBlock for the same
    // sequence.
    std::memset(at + 8, 0xFF, 560 - 8);
    WriteId(at, kHeaderType, channel, sequence, 0);
    at[3] = v.system;
    std::memset(at + 4, v.header, 4);
    for (int s = 0; s < 2; ++s) {
        uint8_t* block = at + (1 + s) * dv::kDifBlockBytes;
        WriteId(block, kSubcodeType, channel, sequence, s);
        // Variants 0 and 1 keep the 0xFF fill in their subcode data.
        if (variant < 2) continue;
        const bool first_half = sequence <= (v.pal ? 5 : 4);
        for (int sync = 0; sync < 6; ++sync) {
            // Six sync blocks of 8 bytes follow the three ID bytes. The top bit is clear in the
            // first half of the channel's sequences (0 to 5 of 12, or 0 to 4 of 10) and set in the
            // second.
            block[3 + 8 * sync] = sync == 0 ? (first_half ? 0x1F : 0x9F) : (first_half ? 0x7F : 0xFF);
        }
    }
    for (int b = 0; b < 3; ++b) WriteId(at + (3 + b) * dv::kDifBlockBytes, kVauxType, channel, sequence, b);
    uint8_t packs[10];
    packs[0] = 0x60;
    std::memcpy(packs + 1, v.source, 4);
    VideoControlPack(variant, display_mode, packs + 5);
    // Odd sequences hold the two packs at the start of the first VAUX block. Even ones hold them
    // in the third block at byte 48, which is 3 + 9 x 5, the tenth pack position.
    uint8_t* target = sequence % 2 == 1 ? at + 3 * dv::kDifBlockBytes + 3 : at + 5 * dv::kDifBlockBytes + 48;
    std::memcpy(target, packs, sizeof packs);
}

void WriteAudioBlock(uint8_t* at, int channel, int sequence, int block) {
    std::memset(at, 0xFF, dv::kDifBlockBytes);
    WriteId(at, kAudioType, channel, sequence, block);
    const bool odd = sequence % 2 == 1;
    // The source pack goes into audio block 0 of odd sequences and 3 of even ones, with the
    // control pack in the block after it.
    if (block == (odd ? 0 : 3)) std::memcpy(at + 3, kAudioSource, 5);
    if (block == (odd ? 1 : 4)) std::memcpy(at + 3, kAudioControl, 5);
}

int32_t EncodeFrame(int code, EncoderState& state, uint32_t quality) {
    DriverPlan plan;
    if (!PlanFor(code, plan)) return dv::kDvcNoWalker;
    BuilderChoice choice;
    // Still before the first write, so a refused input leaves the output buffer as it was.
    if (state.scale != 1 || !ChooseBuilder(code, state, quality, choice)) return dv::kDvcUnsupported;
    alignas(32) EncodeSegment segment;
    segment.lastPosition = int32_t(quality);
    segment.blocksPerMacroblock = plan.blocks_per_macroblock;
    const int display_mode = int((state.flags & kDisplayModeMask) >> kDisplayModeShift);
    const bool hd = plan.blocks_per_macroblock == 8;
    // A 720-line frame holds two pictures: the second is channels 2 and 3, in the second half.
    const bool second = code == dv::kHd720 && (state.flags & kSecondPicture) != 0;
    const int first_channel = second ? 2 : 0;
    // The first picture takes 2 channels x 10 sequences x 27 segments = 540 numbers, 0 to 539.
    segment.segmentIndex = second ? 540 : 0;
    // Selects the multiplier rows for SearchQnoHd: 2 and 3 for 720 lines, 0 and 1 for 1080.
    const int weight_rows = code == dv::kHd720 ? 2 : 0;
    uint8_t* out = state.output;
    for (int n = 0; n < plan.channels; ++n) {
        const int channel = first_channel + n;
        for (int sequence = 0; sequence < plan.sequences; ++sequence) {
            uint8_t* base = out + ptrdiff_t(n * plan.sequences + sequence) * dv::kDifSequenceBytes;
            WriteNonVideoBlocks(base, channel, sequence, plan.variant, display_mode);
            // Within a sequence each search starts from the number found for the segment before.
            // Restarting here keeps one sequence's searches independent of the previous sequence.
            segment.qnoStart = hd ? 4 : 9;
            int block_number = 0;
            for (int a = 0; a < 9; ++a) {
                uint8_t* group = base + kNonVideoBytes + a * kGroupBytes;
                WriteAudioBlock(group, channel, sequence, a);
                for (int s = 0; s < 3; ++s) {
                    BuildSegment(segment, state, choice);
                    if (hd) {
                        SearchQnoHd(segment, weight_rows);
                    } else {
                        if (CountSegmentSd(segment, kShortOfSpaceQno) > SegmentBudgetSd(segment)) {
                            // One number serves the whole segment and the coarse numbers lie far
                            // apart: a segment that needs one of them may leave a fifth of its space
                            // unused. Its coefficients rounded toward zero need fewer bits, and let
                            // the search find a finer number.
                            std::memcpy(segment.transformed, segment.transformedTowardZero, sizeof segment.transformed);
                            // The classes were chosen from the peaks of their own coefficients, so
                            // they have to be swapped together with them.
                            std::memcpy(segment.blockClass, segment.blockClassTowardZero, sizeof segment.blockClass);
                        }
                        SearchQnoSd(segment);
                    }
                    // Set for all three segments of the last group in a channel's last sequence,
                    // and left false at 100 Mb/s.
                    const bool end = !hd && a == 8 && sequence == plan.sequences - 1;
                    // The audio block comes first, so the three segments start at blocks 1, 6 and
                    // 11 of the group.
                    plan.pack(segment, group + dv::kDifBlockBytes * (1 + 5 * s), channel, block_number, sequence,
                              end);
                    // Restarts with each sequence and steps through 0, 5, ... 130, whereas
                    // `segmentIndex` runs on through the whole picture.
                    block_number += 5;
                    ++segment.segmentIndex;
                }
            }
        }
    }
    return 1;
}

}  // namespace fw::dvencoder
