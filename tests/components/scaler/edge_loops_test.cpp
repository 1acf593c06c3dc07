// The block-edge functions on hand-made blocky planes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "components/scaler/scaler.h"

namespace fw::scaler {
namespace {

constexpr uint32_t kP420 = MakeFourcc('P', '4', '2', '0');
constexpr uint32_t kYuy2 = MakeFourcc('Y', 'U', 'Y', '2');

// Strength words for the vertical-edge function: edges at 0 and 8 pixels.
std::vector<uint8_t> VerticalWords(uint8_t b) {
    std::vector<uint8_t> w(16, 0);
    for (int k = 0; k < 4; ++k) {
        w[4 * k + 0] = b;
        w[4 * k + 2] = b;
    }
    return w;
}

TEST(EdgeLoops, LowerASmallStepAtABlockEdgeAndLeaveARealEdge) {
    for (const int bs : {1, 2, 3, 4}) {
        SCOPED_TRACE(bs);
        // 32 x 16 luma: two macroblocks side by side; an 8-level step at x = 24 (inside the second
        // macroblock, its edge at 8 pixels) and a 120-level step at x = 16 (its edge at 0).
        std::vector<uint8_t> plane(32 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                plane[y * 32 + x] = x < 16 ? 60 : (x < 24 ? 180 : 188);
        auto fn = GetEdgeLoopFkt(kP420, 12, 1, 0);
        ASSERT_NE(fn, nullptr);
        const auto words = VerticalWords(uint8_t(bs));
        fn(plane.data() + 16, 32, words.data(), 40, 40);
        EXPECT_LT(std::abs(plane[5 * 32 + 24] - plane[5 * 32 + 23]), 8);
        EXPECT_EQ(plane[5 * 32 + 15], 60);
        EXPECT_EQ(plane[5 * 32 + 16], 180);
    }
}

TEST(EdgeLoops, StrengthZeroAndLowIndicesChangeNothing) {
    std::vector<uint8_t> plane(32 * 16);
    for (int i = 0; i < 32 * 16; ++i)
        plane[i] = (i % 32) < 24 ? 100 : 106;
    const auto before = plane;
    auto fn = GetEdgeLoopFkt(kP420, 12, 1, 0);
    fn(plane.data() + 16, 32, VerticalWords(0).data(), 51, 51);
    fn(plane.data() + 16, 32, VerticalWords(2).data(), 10, 10);
    EXPECT_EQ(plane, before);
}

TEST(EdgeLoops, HorizontalEdgesOfPackedFramesFilterEveryComponentDownItsColumn) {
    // YUY2, 16 pixels wide (32 bytes), 32 lines: a step of 6 between lines 23 and 24 (row 8 of the
    // second macroblock row).
    std::vector<uint8_t> frame(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            frame[y * 32 + x] = uint8_t((x % 2 ? 128 : 90) + (y >= 24 ? 6 : 0));
    auto fn = GetEdgeLoopFkt(kYuy2, 16, 0, 0);
    ASSERT_NE(fn, nullptr);
    uint8_t words[16] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0};
    fn(frame.data() + 16 * 32, 32, words, 38, 38);
    for (int x = 0; x < 32; ++x)
        EXPECT_LT(std::abs(frame[24 * 32 + x] - frame[23 * 32 + x]), 6) << x;
}

TEST(EdgeLoops, ServeTheBlockFilterLayoutsOnly) {
    for (const auto& [fourcc, bits] : std::vector<std::pair<uint32_t, int>>{
             {kP420, 12}, {MakeFourcc('P', '4', '2', '2'), 16}, {kYuy2, 16}, {MakeFourcc('U', 'Y', 'V', 'Y'), 16},
             {0, 24}, {0, 32}, {MakeFourcc('Y', 'U', 'V', 'A'), 32}}) {
        for (int v = 0; v < 2; ++v)
            for (int c = 0; c < 2; ++c)
                EXPECT_NE(GetEdgeLoopFkt(fourcc, bits, v, c), nullptr) << std::hex << fourcc;
    }
    EXPECT_EQ(GetEdgeLoopFkt(MakeFourcc('P', '4', '1', '1'), 12, 1, 0), nullptr);
    EXPECT_EQ(GetEdgeLoopFkt(0, 16, 1, 0), nullptr);
    EXPECT_EQ(GetEdgeLoopFkt(MakeFourcc('X', 'Y', 'Z', 'W'), 16, 1, 0), nullptr);
}

}  // namespace
}  // namespace fw::scaler
