/*
 * Checks the mapping between a FOURCC with a bit count and a pair of format code and order, in
 * both directions, then the sign of descriptor heights. The first two tests drive tables through
 * FormatFromFourcc and FourccFromFormat, then try inputs that must be refused with E_INVALIDARG.
 * The two directions are not exact inverses, so each has its own table.
 */
#include "common/video/frame_descriptor.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

// fourcc and bits are the input of a row; code and order are the results expected for it.
struct FourccCase {
    uint32_t fourcc;
    int32_t bits;
    int32_t code;
    int32_t order;
};

// YUY2 and UYVY share a code at each bit count and differ in the sign of order: at 16 bits both
// give 7, with order 1 and -1.
const FourccCase kReadCases[] = {
    {kFourccRgb, 15, kFormatRgb555, 1},
    {kFourccRgb, 16, kFormatRgb565, 1},
    {kFourccRgb, 24, kFormatRgb24, 1},
    {kFourccRgb, 32, kFormatRgb32, 1},
    {MakeFourcc('I', '4', '2', '0'), 0, 5, 3},
    {MakeFourcc('I', 'Y', 'U', 'V'), 12, 5, 3},
    {MakeFourcc('P', '4', '2', '0'), 12, 5, 3},
    {MakeFourcc('P', '4', '1', '1'), 12, 6, 3},
    {MakeFourcc('P', '4', '2', '2'), 16, 7, 3},
    {MakeFourcc('Y', 'U', 'Y', '2'), 16, 7, 1},
    {MakeFourcc('Y', 'U', 'Y', '2'), 24, 12, 1},
    {MakeFourcc('Y', 'U', 'Y', '2'), 32, 17, 1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 16, 7, -1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 24, 12, -1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 32, 17, -1},
    {MakeFourcc('Y', 'U', 'V', 'A'), 7, 17, 1},
    {MakeFourcc('8', 'b', 'p', 'p'), 8, 18, 1},
};

TEST(FrameFormats, FourccAndBitCountGiveLayout) {
    for (const auto& c : kReadCases) {
        int32_t code = 0;
        int32_t order = 0;
        ASSERT_EQ(FormatFromFourcc(c.fourcc, c.bits, &code, &order), S_OK) << c.fourcc << "/" << c.bits;
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(order, c.order);
    }
    int32_t code = 0;
    int32_t order = 0;
    // A known FOURCC with an unsupported bit count, an unlisted FOURCC and a null result pointer
    // all give the same error.
    EXPECT_EQ(FormatFromFourcc(kFourccRgb, 8, &code, &order), E_INVALIDARG);
    EXPECT_EQ(FormatFromFourcc(MakeFourcc('Y', 'U', 'Y', '2'), 12, &code, &order), E_INVALIDARG);
    EXPECT_EQ(FormatFromFourcc(MakeFourcc('Y', 'V', '1', '2'), 12, &code, &order), E_INVALIDARG);
    EXPECT_EQ(FormatFromFourcc(kFourccRgb, 24, nullptr, &order), E_INVALIDARG);
}

TEST(FrameFormats, LayoutGivesFourccAndBitCount) {
    // Several codes can lead to one FOURCC: code 4 with order 1 gives YUY2 at 16 bits, although
    // reading YUY2 at 16 bits gives code 7.
    struct Case {
        int32_t code, order;
        uint32_t fourcc;
        int32_t bits;
    } cases[] = {
        {4, 1, MakeFourcc('Y', 'U', 'Y', '2'), 16},
        {7, 3, MakeFourcc('P', '4', '2', '2'), 16},
        {4, -1, MakeFourcc('U', 'Y', 'V', 'Y'), 16},
        {5, -1, MakeFourcc('P', '4', '2', '0'), 12},
        {6, 1, MakeFourcc('P', '4', '1', '1'), 12},
        {8, 1, 0, 24},
        {9, 3, 0, 15},
        {10, 1, 0, 16},
        {11, 1, 0, 32},
        {12, 1, MakeFourcc('Y', 'U', 'Y', '2'), 24},
        {12, -1, MakeFourcc('U', 'Y', 'V', 'Y'), 24},
        {17, 1, MakeFourcc('Y', 'U', 'Y', '2'), 32},
        {17, -1, MakeFourcc('U', 'Y', 'V', 'Y'), 32},
        {18, 1, MakeFourcc('8', 'b', 'p', 'p'), 8},
    };
    for (const auto& c : cases) {
        // Starts at 1 because the RGB rows, codes 8 to 11, expect 0; an unwritten result would
        // otherwise pass.
        uint32_t fourcc = 1;
        int32_t bits = 0;
        ASSERT_EQ(FourccFromFormat(c.code, c.order, &fourcc, &bits), S_OK) << c.code << "/" << c.order;
        EXPECT_EQ(fourcc, c.fourcc);
        EXPECT_EQ(bits, c.bits);
    }
    uint32_t fourcc = 0;
    int32_t bits = 0;
    // The order must fit the code: 7 takes 3 but not 2, and 12 takes 1 or -1 but not 3.
    EXPECT_EQ(FourccFromFormat(7, 2, &fourcc, &bits), E_INVALIDARG);
    EXPECT_EQ(FourccFromFormat(12, 3, &fourcc, &bits), E_INVALIDARG);
    EXPECT_EQ(FourccFromFormat(13, 1, &fourcc, &bits), E_INVALIDARG);
}

// RGB heights change sign, so -480 becomes 480, while the 4:2:2 and planar 4:2:0 heights come out
// positive whatever sign went in.
TEST(FrameFormats, BitmapHeightSignFollowsLayout) {
    EXPECT_EQ(DescriptorHeight(480, kFormatRgb24), -480);  // bottom-up bitmap
    EXPECT_EQ(DescriptorHeight(-480, kFormatRgb32), 480);
    EXPECT_EQ(DescriptorHeight(480, kFormat422), 480);
    EXPECT_EQ(DescriptorHeight(-480, kFormatPlanar420), 480);
    FrameDescriptor d;
    SetAlphaFill(&d, 200);
    EXPECT_EQ(AlphaFill(d), 200);
}

}  // namespace
}  // namespace fw
