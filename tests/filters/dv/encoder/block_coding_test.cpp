// The coding stages on hand-made blocks, judged by bit strings and values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "filters/dv/dv_decoder_segment.h"
#include "filters/dv/encoder/block_coder.h"
#include "filters/dv/encoder/quantiser.h"
#include "filters/dv/encoder/segment_packer.h"

namespace fw::dvencoder {
namespace {

std::string BitsOf(const uint64_t* words, int from, int count) {
    std::string bits;
    for (int i = from; i < from + count; ++i) bits += (words[i / 64] >> (63 - i % 64)) & 1 ? '1' : '0';
    return bits;
}

struct Coded {
    std::string area;     // the AC bits in the area
    std::string spill;
    int32_t free_bits;
    int32_t budget;
};

Coded Code(const int16_t* block, int area_bits = 112, int last_position = 63, int32_t budget = kSpillBudget) {
    BuildVlcTables();
    BlockArea area{};
    MacroblockSpill spill{};
    spill.spillBudget = budget;
    int32_t free = area_bits - 12;
    CodeBlock(block, area, free, area_bits, spill, last_position);
    return {BitsOf(area.bits, 12, area_bits - 12 - free), BitsOf(spill.words, 0, spill.spillLength), free,
            spill.spillBudget};
}

TEST(DvBlockCoder, CodesRunsAndAmplitudesAsTheStandardTable) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> coefficients;    // position, value
        int last_position;
        std::string bits;
    };
    const std::vector<Case> cases{
        {"empty", {}, 63, "0110"},
        {"last position 0", {{1, 5}}, 0, "0110"},
        {"+1", {{1, 1}}, 63, "000" "0110"},
        {"-1", {{1, -1}}, 63, "001" "0110"},
        {"run 17", {{18, 1}}, 63, "1111110010000" "000" "0110"},
        {"amplitude 23", {{1, 23}}, 63, "1111111000101110" "0110"},
        {"amplitude 255", {{1, -255}}, 63, "1111111111111111" "0110"},
        {"run 3 amplitude 10", {{4, 10}}, 63, "111110101100" "11011100" "0110"},
        {"run 15 amplitude 1", {{16, 1}}, 63, "1111110001110" "000" "0110"},
        {"beyond the last position", {{1, 1}, {30, 1}}, 29, "000" "0110"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int16_t block[64] = {};
        for (const auto& [position, value] : c.coefficients) block[position] = int16_t(value);
        const Coded coded = Code(block, 112, c.last_position);
        EXPECT_EQ(coded.area, c.bits);
        EXPECT_EQ(coded.spill, "");
    }
}

TEST(DvBlockCoder, SpillsTheCodeThatCrossesTheAreaAndDropsWhatTheBudgetCannotHold) {
    // Twenty +2 coefficients: 4 bits each, 80 bits and the end of block; the 64-bit area has 52.
    int16_t block[64] = {};
    for (int p = 1; p <= 20; ++p) block[p] = 2;
    std::string all;
    for (int p = 1; p <= 20; ++p) all += "0100";
    all += "0110";
    const Coded spilled = Code(block, 64);
    EXPECT_EQ(spilled.free_bits, 0);
    EXPECT_EQ(spilled.area, all.substr(0, 52));
    EXPECT_EQ(spilled.spill, all.substr(52));
    EXPECT_EQ(spilled.budget, kSpillBudget - int32_t(all.size() - 52));

    // With 10 bits of budget the second spilled code no longer fits: it and the rest are dropped.
    const Coded dropped = Code(block, 64, 63, 10);
    EXPECT_EQ(dropped.spill, all.substr(52, 8));
    EXPECT_EQ(dropped.budget, 0);
}

TEST(DvBlockCoder, LengthTableAgreesWithTheCoder) {
    BuildVlcTables();
    for (int run = 0; run < kLengthRuns; ++run) {
        for (int magnitude = 1; magnitude < 256; magnitude += (magnitude < 30 ? 1 : 17)) {
            int16_t block[64] = {};
            block[run + 1] = int16_t(magnitude);
            const Coded coded = Code(block, 112, run + 1, 1 << 20);
            const size_t bits = coded.area.size() + coded.spill.size() - 4;    // less the end of block
            EXPECT_EQ(bits, VlcLengthTable[run][magnitude]) << "run " << run << " magnitude " << magnitude;
        }
    }
}

TEST(DvQuantiser, StepsAndRoundingFollowTheClassAndArea) {
    BuildVlcTables();
    BuildQuantTables();
    struct Case {
        int qno, block_class, position, magnitude, expected;
    };
    for (const Case& c : {Case{15, 2, 1, 200, 200}, Case{15, 2, 0, 7, 4}, Case{0, 0, 3, 5, 2}, Case{0, 0, 50, 5, 0},
                          Case{6, 3, 30, 10, 1}, Case{15, 3, 10, 600, 255}, Case{15, 2, 1, 900, 255}}) {
        SCOPED_TRACE(testing::Message() << "qno " << c.qno << " class " << c.block_class << " position " << c.position
                                        << " magnitude " << c.magnitude);
        for (const int sign : {1, -1}) {
            int16_t in[64] = {}, out[64] = {};
            in[c.position] = int16_t(sign * c.magnitude);
            QuantiseSd(in, out, c.block_class, c.qno, 63);
            EXPECT_EQ(out[c.position], sign * c.expected);
        }
    }
    int16_t zeros[64] = {}, out[64];
    EXPECT_EQ(QuantiseCountSd(zeros, out, 0, 9, 63), 4);
    // Only groups that the last position reaches are written.
    int16_t in[64];
    for (int16_t& v : in) v = 40;
    int16_t kept[64];
    std::memset(kept, 0x55, sizeof kept);
    QuantiseSd(in, kept, 2, 15, 17);
    EXPECT_EQ(kept[19], 40);
    EXPECT_EQ(kept[20], 0x5555);
    // Magnitudes held at 255 keep every counted length inside the table.
    int16_t large[64];
    for (int16_t& v : large) v = -32768;
    EXPECT_EQ(QuantiseCountSd(large, out, 3, 15, 63), 63 * 16 + 4);
}

TEST(DvQuantiser, HighDefinitionMultipliersDivideAndRefuseWideMagnitudes) {
    BuildVlcTables();
    BuildQuantTables();
    int16_t multipliers[64];
    for (int16_t& m : multipliers) m = 16384;
    int16_t in[64] = {}, out[64];
    in[0] = 8192;
    in[1] = 9;
    in[2] = -1024;
    EXPECT_EQ(QuantiseCountHd(in, out, multipliers, 63), -1);
    in[2] = -1020;
    EXPECT_GT(QuantiseCountHd(in, out, multipliers, 63), 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], -255);
    // The encoding direction's DC multiplier: 32768 / 16; QNO 9 class 2 at position 60: 32768 / 512.
    EXPECT_EQ(HdMultipliers(0, 9, 2)[0], 2048);
    EXPECT_EQ(HdMultipliers(0, 9, 2)[60], 64);
}

TEST(DvQuantiser, SearchFillsTheSegmentWithoutExceedingIt) {
    BuildVlcTables();
    BuildQuantTables();
    // Blocks of decreasing detail: the search must land where the next finer number overflows.
    EncodeSegment segment{};
    segment.blocksPerMacroblock = 6;
    segment.lastPosition = 63;
    uint32_t seed = 1;
    for (int d = 0; d < 30; ++d) {
        for (int p = 0; p < 64; ++p) {
            seed = seed * 1103515245 + 12345;
            segment.transformed[d][p] = int16_t(int((seed >> 16) % 61) - 30);
        }
        segment.blockClass[d] = d % 4;
    }
    for (const int start : {1, 9, 15}) {
        SCOPED_TRACE(start);
        segment.qnoStart = start;
        SearchQnoSd(segment);
        const int chosen = segment.qnoStart;
        int16_t scratch[64];
        int32_t at_chosen = 0, finer = 0;
        for (int d = 0; d < 30; ++d) {
            at_chosen += QuantiseCountSd(segment.transformed[d], scratch, segment.blockClass[d], chosen, 63);
            if (chosen < 15) finer += QuantiseCountSd(segment.transformed[d], scratch, segment.blockClass[d], chosen + 1, 63);
            int16_t expected[64];
            QuantiseSd(segment.transformed[d], expected, segment.blockClass[d], chosen, 63);
            EXPECT_EQ(std::memcmp(expected, segment.quantised[d], sizeof expected), 0);
        }
        for (const int32_t qno : segment.qno) EXPECT_EQ(qno, chosen);
        if (chosen > 1) {
            EXPECT_LE(at_chosen, kSegmentBudget6);
        }
        if (chosen < 15) {
            EXPECT_TRUE(finer > kSegmentBudget6 || at_chosen >= kSegmentBudget6 - 100) << at_chosen;
        }
    }
}

TEST(DvQuantiser, HighDefinitionSearchFitsTheSegmentAndKeepsEightBitMagnitudes) {
    BuildVlcTables();
    BuildQuantTables();
    EncodeSegment segment{};
    segment.blocksPerMacroblock = 8;
    segment.lastPosition = 63;
    uint32_t seed = 5;
    for (const int amplitude : {40, 400, 4000}) {
        SCOPED_TRACE(amplitude);
        for (int d = 0; d < 40; ++d) {
            for (int p = 0; p < 64; ++p) {
                seed = seed * 1103515245 + 12345;
                segment.transformed[d][p] = int16_t(int((seed >> 16) % uint32_t(2 * amplitude + 1)) - amplitude);
            }
            segment.transformed[d][0] = 8192;
        }
        segment.qnoStart = 4;
        SearchQnoHd(segment, 0);
        int32_t total = 0;
        for (int d = 0; d < 40; ++d) {
            for (int p = 1; p < 64; ++p) ASSERT_LE(std::abs(segment.quantised[d][p]), 255);
            int16_t scratch[64];
            const int row = d % 8 < 4 ? 0 : 1;
            total += QuantiseCountHd(segment.transformed[d], scratch,
                                     HdMultipliers(row, segment.qnoStart, segment.blockClass[d]), 63);
        }
        if (segment.qnoStart < 15) {
            EXPECT_LE(total, kSegmentBudget8);
        }
        for (const int32_t qno : segment.qno) EXPECT_EQ(qno, segment.qnoStart);
    }
}

TEST(DvSegmentPacker, HeadersCarryDcModeAndClass) {
    EXPECT_EQ(BlockHeader(0, 0, 0), 0x101u << 3);
    EXPECT_EQ(BlockHeader(256, 1, 2), 0u << 3 | 4 | 2);
    EXPECT_EQ(BlockHeader(511, 0, 3), 255u << 3 | 3);
    EXPECT_EQ(BlockHeader(1, 0, 0), 0x101u << 3);
}

// A segment of flat blocks: every area ends with zero bits, the IDs name the block, and the
// 4-block layout fills its empty positions.
TEST(DvSegmentPacker, WritesIdsHeadersAndEmptyPositions) {
    BuildVlcTables();
    EncodeSegment segment{};
    segment.lastPosition = 63;
    for (int d = 0; d < kSegmentBlocks; ++d) segment.quantised[d][0] = 300;
    for (int m = 0; m < 5; ++m) segment.qno[m] = 10 + m;
    uint8_t blocks[5 * 80 + 16];
    std::memset(blocks, 0xAA, sizeof blocks);
    PackSegment4(segment, blocks, 1, 30, 3, true);
    for (int m = 0; m < 5; ++m) {
        const uint8_t* b = blocks + 80 * m;
        EXPECT_EQ(b[0], 0x9F);
        EXPECT_EQ(b[1], 0x3F);
        EXPECT_EQ(b[2], 30 + m);
        EXPECT_EQ(b[3], 10 + m);
        // Position 0: DC 44, mode 0, class 0, end of block: 000101100 0 00 0110.
        EXPECT_EQ(b[4], 0x16);
        EXPECT_EQ(b[5], 0x06);
        EXPECT_EQ(b[6], 0x00);
        // Positions 1 and 3 hold the empty block.
        EXPECT_EQ(b[18], 0xFF);
        EXPECT_EQ(b[19], 0xF6);
        EXPECT_EQ(b[46], 0xFF);
        EXPECT_EQ(b[47], 0xF6);
        EXPECT_EQ(b[20], 0);
    }
    for (size_t i = 400; i < sizeof blocks; ++i) EXPECT_EQ(blocks[i], 0xAA) << i;
    uint8_t hd[5 * 80];
    PackSegment8(segment, hd, 2, 6, 3, false);
    EXPECT_EQ(hd[80 * 2 + 0], 0x9F);
    EXPECT_EQ(hd[80 * 2 + 1], 0x33);
    EXPECT_EQ(hd[80 * 2 + 2], 0x08);
}

// The 4-block layout's AC space is two 112-bit and two 80-bit areas less their headers, and the two
// empty positions less their empty block, in each of five macroblocks: 2640 bits. A segment whose
// codes fill exactly that much comes back whole from the decoder, every end of block read, with
// the surplus of the first macroblocks spread over the areas of the last ones; a few bits more
// (2672 among them) and the last codes have nowhere to go.
TEST(DvSegmentPacker, AFourBlockSegmentFilledToItsBudgetDecodesToTheCoefficientsItWasGiven) {
    BuildVlcTables();
    constexpr int kEndOfBlockBits = 4;
    BuildQuantTables();
    ASSERT_EQ(VlcLengthTable[0][2], 4);
    for (const int32_t fill : {kSegmentBudget4, kSegmentBudget4 + 4, int32_t(2672)}) {
        SCOPED_TRACE(fill);
        EncodeSegment segment{};
        segment.lastPosition = 63;
        segment.blocksPerMacroblock = 4;
        for (int m = 0; m < 5; ++m) segment.qno[m] = 8;
        // Codes of magnitude 2, four bits each, from the first block on, at most 50 to a block:
        // the first three macroblocks hold far more than their own areas, the last ones nothing.
        int codes = (fill - 20 * kEndOfBlockBits) / 4;
        int32_t counted = 0;
        for (int d = 0; d < 20; ++d) {
            segment.quantised[d][0] = int16_t(256 + 4 * d);
            segment.blockClass[d] = d % 4;
            const int here = std::min(codes, 50);
            for (int p = 1; p <= here; ++p) segment.quantised[d][p] = int16_t(p % 3 ? 2 : -2);
            codes -= here;
            // The search's own count; class 0 at number 15 keeps every value as it is.
            int16_t kept[64];
            counted += QuantiseCountSd(segment.quantised[d], kept, 0, 15, 63);
            ASSERT_EQ(std::memcmp(kept + 1, segment.quantised[d] + 1, 63 * sizeof(int16_t)), 0) << d;
        }
        ASSERT_EQ(codes, 0);
        ASSERT_EQ(counted, fill);
        uint8_t dif[5 * 80];
        PackSegment4(segment, dif, 0, 0, 0, false);
        dv::SegmentBuffer decoded{};
        dv::DecodeSegment(dif, decoded, dv::SegmentDecoder::kFull, false);
        int lost = 0;
        for (int d = 0; d < 20; ++d) {
            static constexpr int kPositionOfBlock[4] = {0, 2, 4, 5};
            const dv::DecodedBlock& block = decoded.macroblocks[d / 4].blocks[kPositionOfBlock[d % 4]];
            EXPECT_EQ(block.flags & 3, uint32_t(d % 4)) << d;
            for (int p = 0; p < 64; ++p) lost += block.coefficients[p] != segment.quantised[d][p];
            // A block whose end was read has its position moved below zero.
            lost += block.position >= 0;
        }
        if (fill <= kSegmentBudget4) {
            EXPECT_EQ(lost, 0);
        } else {
            EXPECT_GT(lost, 0);
        }
    }
}

TEST(DvSegmentPacker, SpreadsSurplusOverItsOwnBlocksFirstThenTheSegment) {
    BuildVlcTables();
    EncodeSegment segment{};
    segment.lastPosition = 63;
    segment.blocksPerMacroblock = 6;
    // Macroblock 0: block 0 carries 40 codes of 4 bits (160 bits in a 100-bit area), the rest flat.
    for (int p = 1; p <= 40; ++p) segment.quantised[0][p] = 2;
    for (int d = 0; d < 30; ++d) segment.quantised[d][0] = 256;
    uint8_t blocks[5 * 80];
    PackSegment6(segment, blocks, 0, 0, 0, false);
    BlockArea area{};
    // Block 1 of macroblock 0 continues with the surplus right after its own end of block.
    for (int i = 0; i < 14; ++i) area.bits[i / 8] |= uint64_t(blocks[18 + i]) << (56 - 8 * (i % 8));
    std::string expected;
    for (int p = 1; p <= 40; ++p) expected += "0100";
    expected += "0110";
    const std::string surplus = expected.substr(100);
    EXPECT_EQ(BitsOf(area.bits, 12, 4), "0110");
    EXPECT_EQ(BitsOf(area.bits, 16, int(surplus.size())), surplus);
}

}  // namespace
}  // namespace fw::dvencoder
