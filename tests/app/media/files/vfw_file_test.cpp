/*
 * Creates short numbered test videos with ffmpeg, opens them as VfwFile and checks that the
 * picture fetched for frame n shows the number n. Wanted builds the optional target size for
 * GetFrame, and a null header is passed where no size is requested. The second test counts how
 * often the frame getter is opened as that size changes, and the last one draws a frame through
 * DibSection.
 */
#include "app/media/files/vfw_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/bitmap/dib_section.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/object/module.h"
#include "support/media_fixtures.h"
#include "support/picture_number.h"
#include "support/run_tool.h"

namespace fw {
namespace {

BITMAPINFOHEADER Wanted(int width, int height) {
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    return h;
}

TEST(VfwFile, ReadsNumberedFramesAtAnySize) {
    FW_REQUIRE_FFMPEG();
    RegisterModule(dvfilter::DvCodecModule());
    for (const auto format : {test::VideoFormat::kAviRaw, test::VideoFormat::kAviDvType2}) {
        SCOPED_TRACE(int(format));
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 8;
        const auto path = test::MakeNumberedVideo(spec);
        RefPtr<VfwFile> file(new VfwFile(path.string(), 0, 0));
        ASSERT_TRUE(file->IsOpen());
        EXPECT_EQ(file->GetLength(), 8u);
        EXPECT_DOUBLE_EQ(file->GetRate(), 25.0);
        // The order jumps to the middle, back to the first frame and on to the last of the 8, so
        // reading cannot rely on sequential access.
        for (unsigned n : {5u, 0u, 7u}) {
            SCOPED_TRACE(n);
            RefPtr<Dib> frame;
            file->GetFrame(frame, n, nullptr, nullptr);
            ASSERT_TRUE(frame);
            EXPECT_EQ(test::NumberShown(*frame), int(n));
            const BITMAPINFOHEADER half = Wanted(file->GetRect().right / 2, file->GetRect().bottom / 2);
            file->GetFrame(frame, n, &half, nullptr);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Width(), half.biWidth);
            EXPECT_EQ(frame->Height(), half.biHeight);
            EXPECT_EQ(test::NumberShown(*frame), int(n));
        }
    }
}

TEST(VfwFile, ReopensItsFrameGetterOnlyWhenTheSizeChanges) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    const auto path = test::MakeNumberedVideo(spec);
    RefPtr<VfwFile> file(new VfwFile(path.string(), 0, 0));
    ASSERT_TRUE(file->IsOpen());
    const BITMAPINFOHEADER small = Wanted(160, 120);
    RefPtr<Dib> frame;
    file->GetFrame(frame, 1, nullptr, nullptr);
    file->GetFrame(frame, 2, nullptr, nullptr);
    // Two reads without a size share one getter. The 160 x 120 read then opens a second, and going
    // back to no size opens a third, because the earlier getter is not kept.
    EXPECT_EQ(file->GetterOpenCount(), 1);
    file->GetFrame(frame, 3, &small, nullptr);
    file->GetFrame(frame, 4, nullptr, nullptr);
    EXPECT_EQ(file->GetterOpenCount(), 3);
    EXPECT_FALSE(RefPtr<VfwFile>(new VfwFile(path.string(), 2, 0))->IsOpen());
}

TEST(VfwFile, DrawsAFrameIntoASection) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.frames = 6;
    const auto path = test::MakeNumberedVideo(spec);
    RefPtr<VfwFile> file(new VfwFile(path.string(), 0, 0));
    DibSection section;
    ASSERT_TRUE(section.LoadFromMediaFile(file.Get(), 4, RECT{0, 0, 200, 150}));
    EXPECT_EQ(section.Width(), 200);
    EXPECT_EQ(test::NumberShown(section), 4);
    // An empty target rectangle is refused, although the same file and frame were drawn just
    // above.
    EXPECT_FALSE(section.LoadFromMediaFile(file.Get(), 4, RECT{0, 0, 0, 0}));
}

}  // namespace
}  // namespace fw
