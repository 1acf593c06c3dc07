#include "disc/author/menu/motion_prediction.h"

#include <gtest/gtest.h>

#include <vector>

namespace fw::discmenu {
namespace {

// Frame-sized 4:2:0 planes that own their samples.
struct Planes {
    Planes(int w, int h, uint8_t fill)
        : width(w),
          height(h),
          y(size_t(w) * h, fill),
          cb(size_t(w) * h / 4, fill),
          cr(size_t(w) * h / 4, fill) {}
    PlaneSet Set() { return PlaneSet{{y.data(), cb.data(), cr.data()}, height}; }
    uint8_t& Luma(int x, int row) { return y[size_t(row) * width + x]; }

    int width, height;
    std::vector<uint8_t> y, cb, cr;
};

TEST(BlockVariance16, MeasuresTheSpreadOfABlock) {
    std::vector<uint8_t> flat(32 * 16, 77);
    EXPECT_EQ(BlockVariance16(flat.data(), 32), 0u);
    // Half the block at 255 and half at 0, in a wider buffer whose other columns must not count.
    std::vector<uint8_t> halves(40 * 16, 9);
    for (int row = 0; row < 16; ++row) {
        for (int i = 0; i < 16; ++i) {
            halves[row * 40 + 3 + i] = row < 8 ? 255 : 0;
        }
    }
    EXPECT_EQ(BlockVariance16(halves.data() + 3, 40), 4161600u);
}

TEST(PredictPicture, VisitsEveryMacroblockInRasterOrder) {
    Planes reference(720, 576, 200), current(720, 576, 0);
    std::vector<MacroblockInfo> info(45 * 36);
    for (size_t k = 0; k < info.size(); ++k) {
        info[k].macroblock_type = k % 7 == 0 ? kMbIntra : kMbForward;
    }
    PredictionGeometry geometry{720, 576, kPredictedPicture, kFramePicture};
    PredictPicture(reference.Set(), reference.Set(), current.Set(), false, info.data(), geometry);
    for (int k = 0; k < 45 * 36; ++k) {
        const int x = (k % 45) * 16 + 5, y = (k / 45) * 16 + 11;
        ASSERT_EQ(current.Luma(x, y), k % 7 == 0 ? 0 : 200) << "macroblock " << k;
        ASSERT_EQ(current.cb[size_t(y / 2) * 360 + x / 2], k % 7 == 0 ? 0 : 200) << "macroblock " << k;
    }
}

TEST(PredictMacroblock, FollowsVectorsInHalfSamplesFieldsAndDirections) {
    Planes forward(64, 64, 0), backward(64, 64, 100);
    for (int row = 0; row < 64; ++row) {
        for (int x = 0; x < 64; ++x) {
            forward.Luma(x, row) = static_cast<uint8_t>(2 * x + (row % 2) * 50);
        }
    }
    const int no_selects[2][2] = {};
    const int no_dual[2] = {};
    {
        SCOPED_TRACE("frame vector of one and a half samples to the right");
        Planes current(64, 64, 0);
        const int vectors[2][2][2] = {{{3, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 16, 16, kPredictedPicture,
                          kFramePicture, kMbForward, kMotionFrame, false, vectors, no_selects, no_dual);
        // (2(x+1) + 2(x+2) + 1) / 2 at x = 16, row 16 (top field line)
        EXPECT_EQ(current.Luma(16, 16), (34 + 36 + 1) / 2);
        EXPECT_EQ(current.Luma(16, 17), (34 + 36 + 1) / 2 + 50);
        EXPECT_EQ(current.Luma(15, 16), 0);  // outside the macroblock nothing changes
    }
    {
        SCOPED_TRACE("field prediction, both fields from the bottom field");
        Planes current(64, 64, 0);
        const int vectors[2][2][2] = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
        const int selects[2][2] = {{1, 0}, {1, 0}};
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 0, 16, kPredictedPicture,
                          kFramePicture, kMbForward, kMotionField, false, vectors, selects, no_dual);
        EXPECT_EQ(current.Luma(4, 16), 8 + 50);
        EXPECT_EQ(current.Luma(4, 17), 8 + 50);
    }
    {
        SCOPED_TRACE("both directions are averaged, rounding up");
        Planes current(64, 64, 0);
        const int vectors[2][2][2] = {{{0, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 0, 0, kBidirectionalPicture,
                          kFramePicture, kMbForward | kMbBackward, kMotionFrame, false, vectors, no_selects,
                          no_dual);
        EXPECT_EQ(current.Luma(3, 0), (6 + 100 + 1) / 2);
    }
    {
        SCOPED_TRACE("a P macroblock without motion compensation copies the same place; intra is left alone");
        Planes current(64, 64, 7);
        const int vectors[2][2][2] = {{{9, 9}, {0, 0}}, {{0, 0}, {0, 0}}};
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 32, 0, kPredictedPicture,
                          kFramePicture, kMbPattern, kMotionFrame, false, vectors, no_selects, no_dual);
        EXPECT_EQ(current.Luma(33, 1), 66 + 50);
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 0, 0, kPredictedPicture,
                          kFramePicture, kMbIntra, kMotionFrame, false, vectors, no_selects, no_dual);
        EXPECT_EQ(current.Luma(1, 1), 7);
    }
    {
        SCOPED_TRACE("a vector past the edge takes the edge's samples");
        Planes current(64, 64, 0);
        const int vectors[2][2][2] = {{{200, 0}, {0, 0}}, {{0, 0}, {0, 0}}};
        PredictMacroblock(forward.Set(), backward.Set(), current.Set(), 64, 48, 0, kPredictedPicture,
                          kFramePicture, kMbForward, kMotionFrame, false, vectors, no_selects, no_dual);
        EXPECT_EQ(current.Luma(50, 0), 126);
    }
}

}  // namespace
}  // namespace fw::discmenu
