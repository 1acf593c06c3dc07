// Single frames of disk-I/O files through the frame-grabbing graph, judged by the numbers that the
// fixtures carry in their pictures.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/filters/video/dio_media_graph.h"
#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/dio_media_file.h"
#include "app/modules.h"
#include "common/bitmap/dib.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/picture_number.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// Grabs single frames of generated videos through the shared graph and reads the number drawn in
// each picture, so a wrong frame shows up as a wrong number. The fixture resets the state that
// outlives a test: the file cache, the media manager and the graph behind GetDIOMediaGraph(). A
// test opens a file through the cache, describes the wanted picture in a 24-bit header and
// compares what GetFrame hands back. Loops over several files close the graph after each one and
// clear the cache before opening the next.
BITMAPINFOHEADER Wanted(int width, int height) {
    // Zeroing leaves biCompression at 0, which is BI_RGB.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height describes a bottom-up DIB.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    return header;
}

class FrameGrab : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterShippedModules();
        MediaFile::ClearCache();
        ReleaseMediaManager();
    }
    void TearDown() override {
        // The graph is closed first, while the cache and the media manager that served it are
        // still in place.
        GetDIOMediaGraph().Close();
        MediaFile::ClearCache();
        ReleaseMediaManager();
    }

    // Returns an empty pointer when the file does not open or is not a DIOVideoMediaFile, since
    // dynamic_cast gives null in both cases. Callers therefore assert the result before using it.
    RefPtr<DIOVideoMediaFile> Open(const test::VideoSpec& spec) {
        const auto path = test::MakeNumberedVideo(spec);
        RefPtr<MediaFile> file = MediaFile::OpenCached(path.string(), kVideoStream, 0);
        auto* video = dynamic_cast<DIOVideoMediaFile*>(file.Get());
        // Wrapped while the local file pointer still holds its reference, so the object outlives
        // this function even if the cache lets it go.
        return RefPtr<DIOVideoMediaFile>(video);
    }
};

TEST_F(FrameGrab, GivesTheExactFrameInAnyOrder) {
    struct Case {
        const char* name;
        test::VideoFormat format;
        int width, height;  // of the picture asked for
    };
    // DV at full size is decoded straight into the grabber's type, at half size through the scaler.
    for (const Case& c : {Case{"MPEG-2", test::VideoFormat::kMpeg2Video, 352, 288},
                          Case{"MJPEG", test::VideoFormat::kAviMjpeg, 352, 288},
                          Case{"MPEG-4", test::VideoFormat::kAviMpeg4, 352, 288},
                          Case{"DV half", test::VideoFormat::kAviDvType2, 352, 288},
                          Case{"DV full", test::VideoFormat::kAviDvType2, 720, 576}}) {
        SCOPED_TRACE(c.name);
        test::VideoSpec spec;
        spec.format = c.format;
        spec.frames = 40;
        spec.width = 352;
        spec.height = 288;
        // Both DV cases use the same spec, so without this the second could be handed the file
        // object that the first one used.
        MediaFile::ClearCache();
        RefPtr<DIOVideoMediaFile> file = Open(spec);
        ASSERT_TRUE(file);
        const BITMAPINFOHEADER wanted = Wanted(c.width, c.height);
        // Jumps forward and back, with the last frame (39 of 0 to 39) followed directly by the
        // first. Frame 18 comes after 0, not after 17, so no grab can succeed merely by reading on
        // to the next frame.
        for (unsigned n : {17u, 3u, 39u, 0u, 18u, 1u, 25u}) {
            SCOPED_TRACE(n);
            RefPtr<Dib> frame = GetDIOMediaGraph().GetFrame(file.Get(), n, &wanted);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->Width(), c.width);
            EXPECT_EQ(frame->Height(), c.height);
            // Numbering starts at 0 here, so frame n shows n.
            EXPECT_EQ(test::NumberShown(*frame), int(n));
        }
        GetDIOMediaGraph().Close();
    }
}

// The other MPEG-4 codes go to other decoders: XviD to the DivX decoder, which takes it when
// asked, and the older Microsoft code to its media object; both decode from the key frame before.
TEST_F(FrameGrab, OtherMpeg4CodesGiveTheExactFrameToo) {
    test::VideoSpec spec;
    // MJPEG serves only as the numbered source; both codecs below are encoded from this one file.
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 30;
    const auto numbered = test::MakeNumberedVideo(spec);
    for (const auto& [codec, tag] : {std::pair{"mpeg4", "XVID"}, std::pair{"msmpeg4v2", "MP42"}}) {
        SCOPED_TRACE(tag);
        // The tag in the name keeps the two encodings apart, and -y lets a new run overwrite the
        // old file.
        const auto path = numbered.parent_path() / (std::string("numbered-") + tag + ".avi");
        // -vtag sets the code the AVI announces, which is what selects the decoder. -g 12 allows
        // at most 12 frames from one key frame to the next, so most frames need earlier ones to be
        // decoded first.
        const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", numbered.string(), "-c:v",
                                         codec, "-q:v", "2", "-g", "12", "-vtag", tag, "-an", path.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        MediaFile::ClearCache();
        RefPtr<MediaFile> opened = MediaFile::OpenCached(path.string(), kVideoStream, 0);
        RefPtr<DIOVideoMediaFile> file(dynamic_cast<DIOVideoMediaFile*>(opened.Get()));
        ASSERT_TRUE(file);
        const BITMAPINFOHEADER wanted = Wanted(320, 240);
        // Frame 29 is the last of the 30, and 3 and 12 each need a step back from the frame
        // grabbed before.
        for (unsigned n : {17u, 3u, 29u, 12u}) {
            SCOPED_TRACE(n);
            RefPtr<Dib> frame = GetDIOMediaGraph().GetFrame(file.Get(), n, &wanted);
            ASSERT_TRUE(frame);
            EXPECT_EQ(test::NumberShown(*frame), int(n));
        }
        GetDIOMediaGraph().Close();
    }
}

TEST_F(FrameGrab, AnIndexPastTheEndGivesNoneAtOnce) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 10;
    RefPtr<DIOVideoMediaFile> file = Open(spec);
    ASSERT_TRUE(file);
    const BITMAPINFOHEADER wanted = Wanted(320, 240);
    // A valid grab first, so that building the graph does not count in the time measured below.
    ASSERT_TRUE(GetDIOMediaGraph().GetFrame(file.Get(), 2, &wanted));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(GetDIOMediaGraph().GetFrame(file.Get(), 500, &wanted));
    // The grab waits up to 6 s for a sample; a frame outside the range never waits.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

TEST_F(FrameGrab, ASecondFileOfTheSameTypeKeepsTheGraph) {
    test::VideoSpec first;
    first.format = test::VideoFormat::kAviMjpeg;
    first.frames = 12;
    test::VideoSpec second = first;
    // Frame 7 of the second file shows 107, so a picture still coming from the first file, which
    // would show 7, is noticed.
    second.first_number = 100;
    RefPtr<DIOVideoMediaFile> a = Open(first);
    RefPtr<DIOVideoMediaFile> b = Open(second);
    ASSERT_TRUE(a && b);
    const BITMAPINFOHEADER wanted = Wanted(320, 240);
    DIOMediaGraph& graph = GetDIOMediaGraph();
    RefPtr<Dib> from_a = graph.GetFrame(a.Get(), 5, &wanted);
    ASSERT_TRUE(from_a);
    EXPECT_EQ(test::NumberShown(*from_a), 5);
    // Only the change matters: the count is taken after the first file's grab and must not rise
    // for the second.
    const int builds = graph.BuildCount();
    RefPtr<Dib> from_b = graph.GetFrame(b.Get(), 7, &wanted);
    ASSERT_TRUE(from_b);
    EXPECT_EQ(test::NumberShown(*from_b), 107);
    EXPECT_EQ(graph.BuildCount(), builds);
}

TEST_F(FrameGrab, WantedHeightOf480AsksForTheFullSizeType) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Video;
    spec.frames = 10;
    spec.width = 720;
    spec.height = 576;
    // The two heights on either side of the limit: 480 takes the full-size type, 479 the reduced
    // one.
    for (const auto& [height, full] : {std::pair{480, true}, std::pair{479, false}}) {
        SCOPED_TRACE(height);
        MediaFile::ClearCache();
        RefPtr<DIOVideoMediaFile> file = Open(spec);
        ASSERT_TRUE(file);
        // The width is the same in both cases, so the height alone decides.
        const BITMAPINFOHEADER wanted = Wanted(640, height);
        RefPtr<Dib> frame = GetDIOMediaGraph().GetFrame(file.Get(), 4, &wanted);
        ASSERT_TRUE(frame);
        // The picture has the height asked for in both cases, whichever type the graph decoded to.
        EXPECT_EQ(frame->Height(), height);
        EXPECT_EQ(test::NumberShown(*frame), 4);
        EXPECT_EQ(GetDIOMediaGraph().IsFullFrame(), full);
        GetDIOMediaGraph().Close();
    }
}

// Luma PSNR of a grabbed picture against ffmpeg's decode of the same frame.
double LumaPsnrAgainstFfmpeg(const Dib& dib, const std::filesystem::path& video, unsigned n) {
    const int width = dib.Width(), height = dib.Height();
    // Named after the video and put beside it; removed as soon as it has been read.
    const auto raw = video.parent_path() / (video.filename().string() + ".frame.gray");
    // The comma inside eq() is escaped because a bare one would separate filters. Going through
    // rgb24 before gray makes ffmpeg take the grey from RGB, as the loop below does.
    const test::ToolResult decoded =
        test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", video.string(), "-vf",
                       "select=eq(n\\," + std::to_string(n) + "),format=rgb24,format=gray", "-frames:v", "1", "-f",
                       "rawvideo", raw.string()});
    // Returning 0 also fails the caller's check for more than 40 dB.
    if (!decoded.ok()) {
        ADD_FAILURE() << decoded.output;
        return 0;
    }
    const std::string expected = test::ReadFileBytes(raw);
    std::filesystem::remove(raw);
    // Grey has one byte per pixel, so 352 by 288 must give 101376 bytes. This also catches an
    // empty file, and keeps the indexing below in range.
    if (expected.size() != size_t(width) * height) {
        ADD_FAILURE() << "ffmpeg gave " << expected.size() << " bytes";
        return 0;
    }
    double error = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const BYTE* p = dib.PixelAddress(x, y);
            // The same weights as ffmpeg's grey conversion, from blue, green and red.
            const double luma = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
            // The cast matters where char is signed: a grey of 200 would otherwise read as -56.
            const double d = luma - uint8_t(expected[size_t(y) * width + x]);
            error += d * d;
        }
    error /= double(width) * height;
    // Identical pictures have no finite PSNR, so 99 stands for them. The caller's limit of 40 dB
    // is a mean squared error of about 6.5, or some 2.5 grey levels.
    return error == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / error);
}

// A picture asked at the file's own size keeps the file's detail, however small the file is: a
// reduced decode scaled up again blurs it.
TEST_F(FrameGrab, APictureAtTheFilesOwnSizeKeepsItsDetail) {
    // Two of the heights, 288 and 240, lie below 480, so here the full-size type has to follow
    // from the match with the file's size.
    for (const auto& [format, width, height] : {std::tuple{test::VideoFormat::kMpeg2Video, 352, 288},
                                                std::tuple{test::VideoFormat::kMpeg1Video, 352, 240},
                                                std::tuple{test::VideoFormat::kMpeg2Video, 720, 576}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = 10;
        spec.width = width;
        spec.height = height;
        MediaFile::ClearCache();
        RefPtr<DIOVideoMediaFile> file = Open(spec);
        ASSERT_TRUE(file);
        const BITMAPINFOHEADER wanted = Wanted(width, height);
        RefPtr<Dib> frame = GetDIOMediaGraph().GetFrame(file.Get(), 6, &wanted);
        ASSERT_TRUE(frame);
        EXPECT_EQ(test::NumberShown(*frame), 6);
        EXPECT_TRUE(GetDIOMediaGraph().IsFullFrame());
        // The same spec is passed again to get the path of the video that the frame came from.
        EXPECT_GT(LumaPsnrAgainstFfmpeg(*frame, test::MakeNumberedVideo(spec), 6), 40.0);
        GetDIOMediaGraph().Close();
    }
}

// A full-size MPEG-2 picture is grabbed at half size in RGB, through the file's own frame call.
TEST_F(FrameGrab, FullSizeMpeg2IsGrabbedAtHalfSize) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kMpeg2Video;
    spec.frames = 12;
    spec.width = 720;
    spec.height = 576;
    RefPtr<DIOVideoMediaFile> file = Open(spec);
    ASSERT_TRUE(file);
    const CMediaType* grab = file->GetGrabMediaType(false);
    // The format type is checked before pbFormat is read as a VIDEOINFOHEADER; another format
    // would have a different layout.
    ASSERT_TRUE(grab && grab->formattype == FORMAT_VideoInfo);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(grab->pbFormat);
    // Half of 720 by 576 in each direction.
    EXPECT_EQ(info->bmiHeader.biWidth, 360);
    EXPECT_EQ(info->bmiHeader.biHeight, 288);
    EXPECT_EQ(info->bmiHeader.biBitCount, 24);
    EXPECT_EQ(grab->subtype, MEDIASUBTYPE_RGB24);
    // Matches the reduced type exactly, so the picture needs no further scaling.
    const BITMAPINFOHEADER wanted = Wanted(360, 288);
    for (unsigned n : {9u, 2u}) {
        SCOPED_TRACE(n);
        RefPtr<Dib> frame;
        file->GetFrame(frame, n, &wanted, nullptr);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->Width(), 360);
        EXPECT_EQ(frame->Height(), 288);
        EXPECT_EQ(test::NumberShown(*frame), int(n));
    }
    // The grab through the file used the shared graph too, which is why its state can be read
    // here.
    EXPECT_FALSE(GetDIOMediaGraph().IsFullFrame());
}

TEST_F(FrameGrab, TheCompressedSampleOfAFrame) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 10;
    RefPtr<DIOVideoMediaFile> file = Open(spec);
    ASSERT_TRUE(file);
    // Each MJPEG frame is a complete JPEG, so its undecoded bytes can be recognised by how they
    // begin.
    RefPtr<Dib> sample = GetDIOMediaGraph().GetCompressedFrame(file.Get(), 3);
    ASSERT_TRUE(sample);
    // A JPEG picture starts with its start-of-image marker.
    ASSERT_GT(sample->ImageSize(), 2u);
    EXPECT_EQ(sample->Bits()[0], 0xFF);
    EXPECT_EQ(sample->Bits()[1], 0xD8);
}

}  // namespace
}  // namespace fw
