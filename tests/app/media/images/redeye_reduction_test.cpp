#include "app/media/images/redeye_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../../foundation/trace_capture.h"
#include "common/bitmap/dib.h"
#include "components/redeye/redeye.h"
#include "platform/object/module.h"

namespace fw {
namespace {

constexpr COLORREF kSkin = RGB(200, 160, 130);
constexpr COLORREF kPupilRed = RGB(210, 30, 40);

// A 640 x 480 face-coloured picture with red discs ("pupils") of radius 12 at the given centres.
RefPtr<Dib> MakePicture(int bit_count, std::initializer_list<POINT> pupils) {
    RefPtr<Dib> picture = new Dib(640, 480, bit_count);
    picture->Set(kSkin);
    for (const POINT& centre : pupils)
        for (int y = centre.y - 12; y <= centre.y + 12; ++y)
            for (int x = centre.x - 12; x <= centre.x + 12; ++x)
                if (std::hypot(x - centre.x, y - centre.y) <= 12.0) {
                    BYTE* pixel = picture->PixelAddress(x, y);
                    pixel[0] = GetBValue(kPupilRed);
                    pixel[1] = GetGValue(kPupilRed);
                    pixel[2] = GetRValue(kPupilRed);
                }
    return picture;
}

bool SamePixel(const Dib* a, const Dib* b, int x, int y) {
    return std::memcmp(a->PixelAddress(x, y), b->PixelAddress(x, y), 3) == 0;
}

class RedeyeReduction : public ::testing::Test {
protected:
    // A component that an earlier test made stays made until released: each test starts without.
    void SetUp() override {
        ReleaseRedeyeComponent();
        RegisterModule(redeye::RedeyeModule());
    }
    void TearDown() override {
        ReleaseRedeyeComponent();
        UnregisterModule(redeye::RedeyeModule());
    }
};

TEST_F(RedeyeReduction, DarkensThePupilsInsideTheRectangleAndNothingElse) {
    for (int bit_count : {24, 32}) {
        SCOPED_TRACE(bit_count);
        // One pupil inside the rectangle (160, 240)-(480, 360), one outside it.
        RefPtr<Dib> picture = MakePicture(bit_count, {{300, 300}, {100, 100}});
        RefPtr<Dib> before = CloneDib(picture);

        ASSERT_TRUE(RedeyeReduceImage(picture, {0.25f, 0.5f, 0.5f, 0.25f}));

        const BYTE* centre = picture->PixelAddress(300, 300);
        EXPECT_LE(centre[2], std::max(centre[0], centre[1])) << "the pupil is no longer red";
        EXPECT_LT(centre[2] + centre[1] + centre[0], 3 * 80) << "the pupil is dark";
        int changed_inside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= 160 && x < 480 && y >= 240 && y < 360;
                if (!inside) {
                    ASSERT_TRUE(SamePixel(picture, before, x, y)) << x << "," << y;
                } else if (!SamePixel(picture, before, x, y)) {
                    ++changed_inside;
                }
            }
        EXPECT_GT(changed_inside, 400);  // the disc has about 450 pixels
        // The skin around the pupil keeps its colour.
        EXPECT_TRUE(SamePixel(picture, before, 200, 250));
    }
}

TEST_F(RedeyeReduction, ClipsARectangleThatReachesPastTheEdges) {
    RefPtr<Dib> picture = MakePicture(24, {{600, 460}, {300, 100}});
    RefPtr<Dib> before = CloneDib(picture);
    // The block is 320 x 240 from (480, 360); only (480, 360)-(640, 480) lies in the picture.
    ASSERT_TRUE(RedeyeReduceImage(picture, {0.75f, 0.75f, 0.5f, 0.5f}));
    EXPECT_FALSE(SamePixel(picture, before, 600, 460));
    EXPECT_TRUE(SamePixel(picture, before, 300, 100));
    EXPECT_TRUE(SamePixel(picture, before, 479, 460));
}

TEST_F(RedeyeReduction, WithoutTheComponentThePictureStaysAsItWas) {
    test::TraceCapture trace;
    UnregisterModule(redeye::RedeyeModule());
    RefPtr<Dib> picture = MakePicture(24, {{300, 300}});
    RefPtr<Dib> before = CloneDib(picture);
    EXPECT_FALSE(RedeyeReduceImage(picture, {0.25f, 0.5f, 0.5f, 0.25f}));
    EXPECT_FALSE(RedeyeReduceImage(picture, {0.25f, 0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(std::memcmp(picture->Bits(), before->Bits(), picture->ImageSize()), 0);
    EXPECT_EQ(trace.Count("GraphicAsset::RedeyeReduceImage: Error: Cannot initialize red eye correction\n"), 2);
    // Once the component is there again, the next call creates it.
    RegisterModule(redeye::RedeyeModule());
    EXPECT_TRUE(RedeyeReduceImage(picture, {0.25f, 0.5f, 0.5f, 0.25f}));
}

TEST_F(RedeyeReduction, APictureTheComponentRefusesIsReportedAndKept) {
    test::TraceCapture trace;
    RefPtr<Dib> picture = new Dib(64, 64, 8);
    EXPECT_FALSE(RedeyeReduceImage(picture, {0.0f, 0.0f, 0.5f, 0.5f}));
    EXPECT_EQ(trace.Count("GraphicAsset::RedeyeReduceImage: Error: red eye correction failed\n"), 1);
}

TEST(RedeyeComponent, LeavesPixelsWithoutARedCastAlone) {
    // Blue-green-red pixels: skin, a white highlight, a brown iris, dark grey, a red pupil.
    BYTE block[] = {130, 160, 200, 255, 255, 255, 40, 70, 120, 50, 50, 50, 30, 20, 220};
    EXPECT_EQ(redeye::CorrectBlock(block, 5, 1, sizeof block, 3), 1);
    EXPECT_EQ(block[14], 25);  // the pupil takes the grey of its green and blue
    EXPECT_EQ(std::vector<BYTE>(block, block + 12),
              (std::vector<BYTE>{130, 160, 200, 255, 255, 255, 40, 70, 120, 50, 50, 50}));
}

}  // namespace
}  // namespace fw
