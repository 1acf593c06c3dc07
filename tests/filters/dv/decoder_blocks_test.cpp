#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "filters/dv/dv_decoder_blocks.h"
#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/dv_frame_layout.h"
#include "support/repeatable_random.h"

namespace fw::dv {
namespace {

// Writes bits most significant first into a block area.
struct BitWriter {
    uint8_t* area;
    int at = 0;
    void Put(const std::string& bits) {
        for (const char c : bits) {
            if (c == '1') area[at >> 3] |= uint8_t(0x80 >> (at & 7));
            ++at;
        }
    }
};

// Five DIF blocks of a segment whose every block holds only the header and the end of block.
struct HandMadeSegment {
    uint8_t bytes[5 * kDifBlockBytes] = {};
    HandMadeSegment() {
        static constexpr int kAreas[6] = {4, 18, 32, 46, 60, 70};
        for (int m = 0; m < 5; ++m) {
            for (const int area : kAreas) {
                BitWriter w{bytes + m * kDifBlockBytes + area};
                w.Put("000000000" "0" "00" "0110");
            }
        }
    }
    BitWriter Area(int macroblock, int offset) {
        uint8_t* area = bytes + macroblock * kDifBlockBytes + offset;
        std::memset(area, 0, offset >= 60 ? 10 : 14);
        return BitWriter{area};
    }
};

TEST(DvSegmentDecoder, ReadsCodesEscapesAndSpilledBits) {
    HandMadeSegment segment;
    // DC +5, 8-8 mode, class 2; run 0 +1; amplitude escape 23; zero-run escape of 17 zeros then -1; end.
    BitWriter y0 = segment.Area(0, 4);
    y0.Put("000000101" "0" "10" "000" "1111111000101110" "1111110010000" "001" "0110");
    SegmentBuffer out{};
    DecodeSegment(segment.bytes, out, SegmentDecoder::kFull, false);
    const DecodedBlock& b = out.macroblocks[0].blocks[0];
    EXPECT_EQ(b.coefficients[0], 5 + 256);
    EXPECT_EQ(b.flags, 2u);
    EXPECT_EQ(b.coefficients[1], 1);
    EXPECT_EQ(b.coefficients[2], 23);
    EXPECT_EQ(b.coefficients[20], -1);
    EXPECT_EQ(b.position, 20 - 66);
    const DecodedBlock& dc_only = out.macroblocks[1].blocks[3];
    EXPECT_EQ(dc_only.position, kDcOnly);
    EXPECT_EQ(dc_only.coefficients[0], 256);
}

TEST(DvSegmentDecoder, ContinuesABlockInTheSpaceOfOthers) {
    HandMadeSegment segment;
    // 30 codes of run 0 and amplitude 4 (5 bits each, 150 bits) cannot fit Y0's 100 code bits.
    std::string codes;
    for (int i = 0; i < 30; ++i) codes += "10010";
    codes += "0110";
    BitWriter y0 = segment.Area(0, 4);
    y0.Put("000000000" "0" "00");
    y0.Put(codes.substr(0, 100));
    // Y1 ends at once, so its free bits carry the rest.
    BitWriter y1 = segment.Area(0, 18);
    y1.Put("000000000" "0" "00" "0110");
    y1.Put(codes.substr(100));
    SegmentBuffer out{};
    DecodeSegment(segment.bytes, out, SegmentDecoder::kFull, false);
    const DecodedBlock& b = out.macroblocks[0].blocks[0];
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(b.coefficients[i], 4) << i;
    EXPECT_EQ(b.position, 30 - 66);

    // The reduced decoder reads Y0's own area only: 20 codes, no end of block.
    SegmentBuffer reduced{};
    DecodeSegment(segment.bytes, reduced, SegmentDecoder::kReduced, false);
    EXPECT_EQ(reduced.macroblocks[0].blocks[0].coefficients[20], 4);
    EXPECT_EQ(reduced.macroblocks[0].blocks[0].coefficients[21], 0);
}

struct KernelCase {
    const char* name;
    int16_t dc;
    int32_t position;
    uint32_t flags;
    uint8_t expected;
};

TEST(DvBlockKernels, FlatBlocks) {
    for (const KernelCase& c : {KernelCase{"mid grey", 256, 0, 2, 128}, KernelCase{"field coded", 256, 0, 6, 128},
                                KernelCase{"dc only white", 511, kDcOnly, 2, 255}, KernelCase{"dc only black", 1, kDcOnly, 2, 0}}) {
        SCOPED_TRACE(c.name);
        DecodedBlock block{};
        block.coefficients[0] = c.dc;
        block.position = c.position;
        block.flags = c.flags;
        uint8_t pixels[64];
        ReconstructFull(block, 0, pixels, 8);
        for (const uint8_t p : pixels) EXPECT_EQ(p, c.expected);
        for (const int16_t v : block.coefficients) EXPECT_EQ(v, 0);
    }
    DecodedBlock block{};
    block.coefficients[0] = 256;
    block.flags = 2;
    uint8_t half[16];
    ReconstructHalf(block, 0, half, 4);
    // The bias of each pass shows in the rows.
    const uint8_t rows[4] = {130, 127, 128, 128};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(half[y * 4 + x], rows[y]);
    }
    block.coefficients[0] = 256;
    uint8_t quarter[4];
    ReconstructQuarter(block, 0, quarter);
    for (const uint8_t p : quarter) EXPECT_EQ(p, 128);
}

TEST(DvBlockKernels, ClassThreeDoublesTheAcTerms) {
    const auto swing = [](uint32_t flags, int row) {
        DecodedBlock block{};
        block.coefficients[0] = 256;
        block.coefficients[1] = 4;
        block.position = 1;    // the last index written
        block.flags = flags;
        uint8_t pixels[64];
        ReconstructFull(block, row, pixels, 8);
        return int(pixels[0]) - int(pixels[7]);
    };
    // Class 2 at row 1 and class 3 at row 1 use the same shifts but class 3 one more.
    const int class2 = swing(2, 1), class3 = swing(3, 1);
    EXPECT_GT(class2, 0);
    EXPECT_NEAR(class3, 2 * class2, 2);    // each of the two pixels is rounded
}

// Damaged data never stops decoding: random bytes behind a valid header still give a whole picture.
TEST(DvSegmentDecoder, RandomSegmentsStayInsideTheirBuffers) {
    test::RepeatableRandom random(12345);
    for (int round = 0; round < 200; ++round) {
        uint8_t segment[5 * kDifBlockBytes];
        for (uint8_t& b : segment) b = random.Byte();
        for (const SegmentDecoder decoder : {SegmentDecoder::kFull, SegmentDecoder::kReduced, SegmentDecoder::kSmall}) {
            SegmentBuffer out{};
            DecodeSegment(segment, out, decoder, round % 2 == 1);
            for (const auto& mb : out.macroblocks) {
                EXPECT_LE(mb.qno, 15u);
                for (const auto& block : mb.blocks) {
                    EXPECT_LT(block.position, 64);
                    EXPECT_GE(block.position, -66);
                }
            }
        }
    }
}

}  // namespace
}  // namespace fw::dv
