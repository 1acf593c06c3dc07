/*
 * Checks how a compression code and bit depth map to the scaler's format and layout numbers, then
 * scales a real picture through ImageScalerClient. The fixture registers the filter, scaler and
 * colour modules for its own test and takes them out again afterwards. The final test uses no
 * fixture and depends on that cleanup, because it expects the scaler class to be absent.
 */
#include "app/media/images/image_scaler_client.h"

#include <gtest/gtest.h>

#include "common/bitmap/dib.h"
#include "components/colour/colour_module.h"
#include "components/scaler/scaler_module.h"
#include "filters/video/video_module.h"

namespace fw {
namespace {

TEST(ImageScalerClient, KnowsTheScalerFormats) {
    struct Row {
        DWORD compression;
        int bits;
        LONG format;
        LONG layout;
    };
    // The code alone does not decide the format: YUY2 gives 7 at 16 bits and 17 at 32. UYVY at 16
    // bits shares format 7 with YUY2 and differs by its layout of -1.
    const Row rows[] = {
        {0, 15, 9, 1},  {0, 16, 10, 1}, {0, 24, 8, 1},  {0, 32, 11, 1},
        {MakeFourcc('I', 'Y', 'U', 'V'), 12, 5, 3},     {MakeFourcc('P', '4', '1', '1'), 12, 6, 3},
        {kFourccYuy2, 16, 7, 1},        {kFourccYuy2, 32, 17, 1},
        {kFourccUyvy, 16, 7, -1},       {kFourccUyvy, 24, 12, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.compression);
        LONG format = 0, layout = 0;
        ASSERT_EQ(GetScalerFormat(row.compression, row.bits, &format, &layout), S_OK);
        EXPECT_EQ(format, row.format);
        EXPECT_EQ(layout, row.layout);
    }
    LONG format = 0, layout = 0;
    EXPECT_EQ(GetScalerFormat(0, 8, &format, &layout), E_INVALIDARG);
    EXPECT_EQ(GetScalerFormat(kFourccYuy2, 12, &format, &layout), E_INVALIDARG);
    // Rows are rounded up to a multiple of 4 bytes: 101 pixels x 3 = 303 becomes 304, while 100 x
    // 2 = 200 already fits.
    EXPECT_EQ(ScalerStride(101, 24), 304);
    EXPECT_EQ(ScalerStride(100, 16), 200);
}

// The Image Scaler filter and the libraries it binds.
class ImageScalerModules : public ::testing::Test {
protected:
    void SetUp() override {
        for (const ModuleRecord* module : kModules) RegisterModule(*module);
    }
    void TearDown() override {
        for (const ModuleRecord* module : kModules) UnregisterModule(*module);
    }
    const ModuleRecord* kModules[3] = {&video::VideoFiltersModule(), &scaler::ScalerModule(),
                                       &colour::ColourModule()};
};

TEST_F(ImageScalerModules, ScalesAPictureThroughTheImageScaler) {
    // Red on the left half, blue on the right, 101 pixels wide (rows of 304 bytes).
    Dib source(101, 50, 24);
    source.Set(RGB(255, 0, 0));
    // The right edge is exclusive, so columns 0 to 50 stay red and 51 to 100 turn blue.
    RECT right_half{51, 0, 101, 50};
    source.Set(RGB(0, 0, 255), &right_half);
    Dib target(202, 100, 24);
    // Green occurs in neither half of the source, so a strong green value after scaling would
    // reveal a target pixel that was not written.
    target.Set(RGB(0, 255, 0));

    ImageScalerClient client;
    ASSERT_EQ(client.Scale(source.Bits(), source.Header(), false, target.Bits(), target.Header(), false, 2, 0), S_OK);
    // The seam lands near column 102 after doubling. Columns 20 and 180 lie well away from it, so
    // blending there cannot disturb the colours.
    const DWORD left = target.GetPixelValue(20, 50) & 0xFFFFFF;
    const DWORD right = target.GetPixelValue(180, 50) & 0xFFFFFF;
    EXPECT_GT(GetRValue(left), 200);
    EXPECT_LT(GetBValue(left), 60);
    EXPECT_GT(GetBValue(right), 200);
    EXPECT_LT(GetRValue(right), 60);
    EXPECT_LT(GetGValue(target.GetPixelValue(100, 50) & 0xFFFFFF), 60) << "the whole target was written";

    // Different layouts, an unknown one and missing pixels are refused before any scaling.
    Dib yuy2(64, 32, 16, kFourccYuy2);
    EXPECT_EQ(client.Scale(yuy2.Bits(), yuy2.Header(), false, target.Bits(), target.Header(), false, 2, 0), E_NOTIMPL);
    Dib grey(64, 32, 8);
    // GetScalerFormat answers E_INVALIDARG for 8-bit pictures, but Scale reports E_NOTIMPL for
    // them.
    EXPECT_EQ(client.Scale(grey.Bits(), grey.Header(), false, grey.Bits(), grey.Header(), false, 2, 0), E_NOTIMPL);
    EXPECT_EQ(client.Scale(nullptr, source.Header(), false, target.Bits(), target.Header(), false, 2, 0), E_POINTER);
}

TEST(ImageScalerClient, AnswersTheFailureWhenTheScalerIsMissing) {
    Dib source(16, 16, 24), target(32, 32, 24);
    ImageScalerClient client;
    // Scale hands the class-creation error back to its caller, so a missing scaler can be told
    // apart from a refused format.
    EXPECT_EQ(client.Scale(source.Bits(), source.Header(), false, target.Bits(), target.Header(), false, 2, 0),
              REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace fw
