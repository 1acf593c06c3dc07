// The inverse DCT against exact arithmetic, and every instruction set against the plain code.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "filters/videodecoder/kernels.h"
#include "filters/videodecoder/vlc.h"
#include "support/instruction_sets.h"

namespace fw::videodecoder::test {
namespace {

// Checks the decoder's kernels against floating-point arithmetic, hand-worked values and their own
// output on other instruction sets, then checks the code tables and scan orders. A Block holds 64
// values by rows, zeroed by default. ForwardDct turns random samples into coefficients, and
// ReferenceIdct and kernels::InverseDct both turn those same coefficients back, so only the
// inverse step is compared. kernels::InverseDct overwrites its argument, so tests that need the
// coefficients again hand it a copy.
struct alignas(16) Block {
    int16_t v[64] = {};
};

// The exact inverse DCT of a block, rounded, clipped to -256..255 as the accuracy test wants.
Block ReferenceIdct(const Block& in) {
    const double pi = std::acos(-1.0);
    Block out;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v) {
                for (int u = 0; u < 8; ++u) {
                    // The zero frequencies are weighted by the square root of one half. A block
                    // holding only 8 at index 0 sums to 0.5 * 8 = 4, and 4 / 4 gives 1 in each
                    // sample.
                    const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                    sum += cu * cv * in.v[8 * v + u] * std::cos((2 * x + 1) * u * pi / 16) *
                           std::cos((2 * y + 1) * v * pi / 16);
                }
            }
            out.v[8 * y + x] = static_cast<int16_t>(std::clamp(std::lround(sum / 4), -256L, 255L));
        }
    }
    return out;
}

// Inverse of ReferenceIdct up to rounding, clipped to the 12-bit coefficient range. A flat block
// of 1s sums to 64, and 0.5 * 64 / 4 gives 8 at index 0; a flat block of -256 gives exactly -2048.
Block ForwardDct(const int spatial[64]) {
    const double pi = std::acos(-1.0);
    Block out;
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    sum += spatial[8 * y + x] * std::cos((2 * x + 1) * u * pi / 16) * std::cos((2 * y + 1) * v * pi / 16);
                }
            }
            const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
            out.v[8 * v + u] = static_cast<int16_t>(std::clamp(std::lround(cu * cv * sum / 4), -2048L, 2047L));
        }
    }
    return out;
}

TEST(InverseDct, MeetsTheAccuracyOfTheStandardsTest) {
    // Random spatial blocks in three ranges, transformed and rounded, as the accuracy test for
    // MPEG decoders does; the limits are its peak, mean and mean square errors.
    std::mt19937 random(1);
    // A range r draws -r..r-1, so 5 gives -5..4. With 300 the clamp below piles the values beyond
    // the limits onto -256 and 255, which makes extreme samples frequent.
    for (const int range : {256, 5, 300}) {
        SCOPED_TRACE(range);
        double squared = 0, mean = 0;
        int peak = 0;
        const int blocks = 2000;
        for (int n = 0; n < blocks; ++n) {
            int spatial[64];
            for (int& s : spatial) {
                s = static_cast<int>(random() % (2 * range)) - range;
                s = std::clamp(s, -256, 255);
            }
            const Block coefficients = ForwardDct(spatial);
            const Block expected = ReferenceIdct(coefficients);
            Block actual = coefficients;
            kernels::InverseDct(actual.v);
            for (int i = 0; i < 64; ++i) {
                // ReferenceIdct is already clipped to this range, so the kernel's result is
                // clipped too; otherwise a legitimate overshoot past 255 would count as an error.
                const int error = std::clamp<int>(actual.v[i], -256, 255) - expected.v[i];
                peak = std::max(peak, std::abs(error));
                squared += error * error;
                mean += error;
            }
        }
        // Over 2000 * 64 = 128000 samples these limits allow errors of at most one, no more than
        // 2560 such samples, and a net drift of 192. The mean keeps its signs, so it catches a
        // rounding bias that the other two limits would let through.
        EXPECT_LE(peak, 1);
        EXPECT_LE(squared / (64.0 * blocks), 0.02);
        EXPECT_LE(std::abs(mean) / (64.0 * blocks), 0.0015);
    }
}

TEST(InverseDct, GivesTheWorkedValues) {
    Block dc;
    dc.v[0] = 8;
    kernels::InverseDct(dc.v);
    for (const int16_t value : dc.v) EXPECT_EQ(value, 1);
    Block zero;
    kernels::InverseDct(zero.v);
    for (const int16_t value : zero.v) EXPECT_EQ(value, 0);
    // Overflowing sums saturate instead of wrapping.
    Block large;
    // For sample 0 all the cosines are positive, so the 64 terms add up to roughly 14300. A sum
    // that wrapped on the way could come out negative, which the sign check detects.
    for (int16_t& value : large.v) value = 2047;
    kernels::InverseDct(large.v);
    EXPECT_GT(large.v[0], 0);
}

TEST(Kernels, EveryInstructionSetGivesThePlainCodesBytes) {
    // All random data is drawn outside the lambdas, so each run of a lambda works on identical
    // input.
    std::mt19937 random(3);
    std::vector<Block> blocks(200);
    for (Block& block : blocks) {
        for (int i = 0; i < 64; ++i) {
            // About three coefficients in four are zero and the rest span -2048..2047.
            block.v[i] = random() % 4 ? 0 : static_cast<int16_t>(static_cast<int>(random() % 4096) - 2048);
        }
    }
    fw::test::ExpectTheSameOnEveryInstructionSet<std::vector<int16_t>>([&] {
        std::vector<int16_t> all;
        // Copied by value because the transform works in place; a reference would feed the next
        // run already transformed blocks.
        for (Block block : blocks) {
            kernels::InverseDct(block.v);
            all.insert(all.end(), block.v, block.v + 64);
        }
        return all;
    });

    std::vector<uint8_t> picture(64 * 40);
    for (uint8_t& b : picture) b = static_cast<uint8_t>(random());
    fw::test::ExpectTheSameOnEveryInstructionSet<std::vector<uint8_t>>([&] {
        std::vector<uint8_t> out;
        // The four bits of mode run through every combination of the switches. Mode 11 (8 + 2 + 1)
        // interpolates in both directions and averages with the destination, with 1 as the step
        // argument.
        for (int mode = 0; mode < 16; ++mode) {
            std::vector<uint8_t> dst(64 * 16, 77);
            kernels::PredictRows(picture.data() + 3, 64, dst.data(), 64, 16, mode & 1, mode & 2, mode & 4 ? 2 : 1,
                                 mode & 8);
            out.insert(out.end(), dst.begin(), dst.end());
        }
        for (const bool add : {false, true}) {
            // Starts from picture bytes rather than zeros, so that add mode has varied values to
            // add to and clip.
            std::vector<uint8_t> dst(picture.begin(), picture.begin() + 64 * 8);
            kernels::StoreLumaRows(blocks[0].v, blocks[1].v, dst.data(), 64, add);
            kernels::StoreChromaRows(blocks[2].v, blocks[3].v, dst.data() + 16, 64, add);
            out.insert(out.end(), dst.begin(), dst.end());
        }
        for (const bool uyvy : {false, true}) {
            std::vector<uint8_t> dst(100);
            // Neither 90 nor 44 is a multiple of 8 or 16, so the handling of a row's remainder is
            // compared as well.
            kernels::PackYuvRow(picture.data(), picture.data() + 64, dst.data(), 90, uyvy);
            out.insert(out.end(), dst.begin(), dst.end());
            kernels::PackQuarterYuvRow(picture.data(), picture.data() + 64, dst.data(), 44, uyvy);
            out.insert(out.end(), dst.begin(), dst.end());
        }
        return out;
    });
}

TEST(Kernels, PutAndAddClipAndPredictionAveragesRoundUp) {
    Block values;
    values.v[0] = 200;
    values.v[1] = -200;
    values.v[2] = 0;
    values.v[3] = 10;
    values.v[4] = -10;
    uint8_t rows[16 * 8] = {};
    // Storing adds 128 and clips: 200 becomes 328 and then 255, -200 becomes -72 and then 0.
    kernels::StoreLumaRows(values.v, values.v, rows, 16, false);
    EXPECT_EQ(rows[0], 255);
    EXPECT_EQ(rows[1], 0);
    EXPECT_EQ(rows[2], 128);
    rows[3] = 250;
    rows[4] = 5;
    // Adding uses the bytes already there without the 128: 250 + 10 clips to 255 and 5 - 10 clips
    // to 0.
    kernels::StoreLumaRows(values.v, values.v, rows, 16, true);
    EXPECT_EQ(rows[3], 255);
    EXPECT_EQ(rows[4], 0);

    uint8_t source[32 * 18] = {};
    source[0] = 10, source[1] = 13, source[32] = 20, source[33] = 30;
    uint8_t out[32 * 16] = {};
    kernels::PredictRows(source, 32, out, 32, 16, true, false, 1, false);
    EXPECT_EQ(out[0], 12);  // (10 + 13 + 1) >> 1
    kernels::PredictRows(source, 32, out, 32, 16, true, true, 1, false);
    EXPECT_EQ(out[0], 18);  // (10 + 13 + 20 + 30 + 2) >> 2
    // The last argument makes the call read its destination, so the 18 left by the call before is
    // replaced by a known value.
    out[0] = 100;
    kernels::PredictRows(source, 32, out, 32, 16, false, false, 1, true);
    EXPECT_EQ(out[0], 55);  // (100 + 10 + 1) >> 1
}

TEST(CodeTables, AreCompleteAndPrefixFree) {
    // Every table is prefix-free; those that use all their code space sum to one, the others
    // leave exactly the patterns that the standard forbids.
    struct Row {
        const char* name;
        const VlcTable& table;
        // Sum of 2^-length over the table's codes: codes of one and two bits give 1/2 + 1/4 =
        // 0.75. A missing, extra or wrongly sized code changes the sum even when the table stays
        // prefix-free.
        double kraft;
    };
    const Row rows[] = {
        // Unused: 0000 0000, 0000 0010 and six codes of 0000 0001 xxx.
        {"macroblock_address_increment", vlc::AddressIncrement(), 1.0 - 2 / 256.0 - 6 / 2048.0},
        {"macroblock_type I", vlc::MacroblockTypeI(), 0.75},
        {"macroblock_type P", vlc::MacroblockTypeP(), 1.0 - 1 / 64.0},
        {"macroblock_type B", vlc::MacroblockTypeB(), 1.0 - 1 / 64.0},
        {"coded_block_pattern", vlc::CodedBlockPattern(), 1.0 - 1 / 512.0},
        // Unused: 0000 0000, 0000 0001 and 0000 0010.
        {"motion_code", vlc::MotionCode(), 1.0 - 3 / 256.0},
        {"dct_dc_size_luminance", vlc::DcSizeLuma(), 1.0},
        {"dct_dc_size_chrominance", vlc::DcSizeChroma(), 1.0},
        {"table zero", vlc::CoefficientsZero(), 1.0 - 1 / 4096.0},
        {"table zero, first coefficient", vlc::CoefficientsZeroFirst(), 1.0 - 1 / 4096.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.table.PrefixFree());
        EXPECT_DOUBLE_EQ(row.table.KraftSum(), row.kraft);
    }
    EXPECT_TRUE(vlc::CoefficientsOne().PrefixFree());
    for (const uint8_t* scan : {vlc::kZigZag, vlc::kAlternateScan}) {
        std::vector<bool> seen(64);
        // A repeated position would leave another one unset and the count below 64, so 64 proves
        // that the scan is a permutation.
        for (int i = 0; i < 64; ++i) seen[scan[i]] = true;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);
    }
}

}  // namespace
}  // namespace fw::videodecoder::test
