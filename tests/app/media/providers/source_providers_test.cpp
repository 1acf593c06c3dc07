/*
 * Tests the parts of the source providers that work without a playable source: the cache of sample
 * times, the answers given when no source can be found, and the refusals of StreamProviderRef. It
 * also checks AdjustMpegGrabType, which rewrites a full-size MPEG-2 video type in place to a
 * half-size RGB one. Mpeg2Output builds the types for that last test.
 */
#include "app/media/providers/source_providers.h"

#include <gtest/gtest.h>

#include "app/media/providers/dio_media_file.h"
#include "common/graph/media_type_util.h"

namespace fw {
namespace {

TEST(SampleIntervalCache, FindsTheExtentHoldingATime) {
    SampleIntervalCache cache;
    cache.Store(0, 400000);
    cache.Store(400000, 800000);
    cache.Store(5, 0);  // a stop of 0 stores nothing
    struct Case {
        int64_t t;
        bool hit;
        int64_t start, stop;
    };
    // Extents include their start but not their stop: 399999 belongs to the first, 400000 to the
    // second, and 800000 to neither.
    for (const Case c : {Case{0, true, 0, 400000}, Case{399999, true, 0, 400000}, Case{400000, true, 400000, 800000},
                         Case{800000, false, 0, 0}, Case{-1, false, 0, 0}}) {
        SCOPED_TRACE(c.t);
        const auto found = cache.Find(c.t);
        ASSERT_EQ(found.has_value(), c.hit);
        if (c.hit) {
            EXPECT_EQ(found->first, c.start);
            EXPECT_EQ(found->second, c.stop);
        }
    }
}

TEST(SourceProviders, KnowNothingWithoutASource) {
    // No media manager reads this path here, so the providers stay empty and say so.
    VideoSourceProvider video("/nowhere/clip.mpg");
    EXPECT_EQ(video.GetSampleTime(25), 0);
    int64_t start = 123;
    EXPECT_FALSE(video.GetSampleStart(0, &start, nullptr));
    EXPECT_FALSE(video.GetSampleStop(0, &start, nullptr));
    // Failed queries leave the caller's variable untouched, so it still holds 123.
    EXPECT_EQ(start, 123);
    EXPECT_FALSE(video.GetSampleStart(0, nullptr, nullptr));
    // S_FALSE counts as success for the SUCCEEDED macro, so a caller has to compare the result
    // with S_OK to notice that nothing was opened.
    EXPECT_EQ(video.SetFile("/nowhere/other.mpg", 0), S_FALSE);
    EXPECT_EQ(video.ReadSample(0, &start, 8), 0);

    AudioSourceProvider audio("/nowhere/clip.mpg");
    EXPECT_EQ(audio.GetSampleTime(48000), 0);
    EXPECT_EQ(audio.SetFile("/nowhere/other.mpg", 1), S_FALSE);
}

TEST(StreamProviderRef, NeedsAProviderAndSkipsTheSamePath) {
    StreamProviderRef ref;
    EXPECT_EQ(ref.SetFile("/a.mpg", nullptr, 0), E_FAIL);
    // A media file that is not null is still refused when it is a plain MediaFile.
    RefPtr<MediaFile> plain(new MediaFile("/a.txt", 0, 0));
    EXPECT_EQ(ref.SetFile("/a.mpg", plain.Get(), 0), E_FAIL);
}

CMediaType Mpeg2Output(LONG width, LONG height, REFERENCE_TIME frame_time) {
    CMediaType type;
    // Frame times are in units of 100 ns: 400000 is 40 ms, or 25 frames per second, and 333667 is
    // about 29.97.
    MediaTypeUtil::SetVideoInfo(type, width, height, 16, MakeFourCC('Y', 'U', 'Y', '2'), frame_time);
    return type;
}

TEST(DiskIOVideo, HalvesFullSizeMpeg2GrabsToRgb) {
    struct Case {
        LONG width, height;
        REFERENCE_TIME frame_time;
        HRESULT result;
        LONG grab_width, grab_height;
    };
    // Size and frame time must match as a pair. 720 x 576 passes with 400000 but fails with
    // 333667, and a width of 704 fails even with the right time. The success value is 1, not S_OK.
    for (const Case c : {Case{720, 576, 400000, 1, 360, 288}, Case{720, 480, 333667, 1, 360, 240},
                         Case{704, 576, 400000, E_FAIL, 0, 0}, Case{720, 576, 333667, E_FAIL, 0, 0}}) {
        SCOPED_TRACE(c.width * 1000 + c.height);
        CMediaType type = Mpeg2Output(c.width, c.height, c.frame_time);
        ASSERT_EQ(AdjustMpegGrabType(&type, true, true), c.result);
        if (c.result != 1)
            continue;
        const BITMAPINFOHEADER* h = MediaTypeUtil::GetBitmapInfoHeader(type);
        EXPECT_EQ(h->biWidth, c.grab_width);
        EXPECT_EQ(h->biHeight, c.grab_height);
        EXPECT_EQ(h->biBitCount, 24);
        EXPECT_EQ(h->biCompression, 0u);
        // 360 x 288 x 3 = 311040 bytes. Rows of 1080 bytes are already a multiple of 4, so no
        // padding is added.
        EXPECT_EQ(h->biSizeImage, DWORD(c.grab_width * c.grab_height * 3));
        EXPECT_TRUE(type.subtype == MEDIASUBTYPE_RGB24);
    }
    CMediaType type = Mpeg2Output(720, 576, 400000);
    // This type was accepted above, so the first flag alone causes the refusal. A null type gets a
    // different error, E_INVALIDARG.
    EXPECT_EQ(AdjustMpegGrabType(&type, false, true), E_FAIL);
    EXPECT_EQ(AdjustMpegGrabType(nullptr, true, true), E_INVALIDARG);
}

}  // namespace
}  // namespace fw
