/*
 * Reads generated AVI files through VideoFileProvider and AudioFileProvider and checks the stream
 * descriptions, frame bytes and times they report. The fixture registers the KalCore module around
 * each test, and Dv makes the DV files that the first two tests use. The tests look at the
 * providers' fields directly, since those hold the header, formats and lengths gathered when a
 * file is opened. Later tests cover a change of file that fails and a codec header whose size
 * field is damaged.
 */
#include "app/media/providers/file_providers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "components/kal/kal_core_module.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

class FileProviders : public ::testing::Test {
protected:
    // The result is kept so that TearDown unregisters the module only if this registration
    // succeeded.
    void SetUp() override { _registered = RegisterModule(kal::KalCoreModule()); }
    void TearDown() override {
        if (_registered) UnregisterModule(kal::KalCoreModule());
    }

    static std::string Dv(bool ntsc, int frames = 8) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.frames = frames;
        spec.ntsc = ntsc;
        return test::MakeNumberedVideo(spec).string();
    }

    bool _registered = false;
};

TEST_F(FileProviders, DescribeAndReadADvStreamAndItsSound) {
    FW_REQUIRE_FFMPEG();
    struct Row {
        bool ntsc;
        int width, height, frame_bytes;
    };
    // DV frames have a fixed size that depends on the system: 144000 bytes for PAL and 120000 for
    // NTSC. That lets the test compare exact byte counts.
    for (const Row& row : {Row{false, 720, 576, 144000}, Row{true, 720, 480, 120000}}) {
        SCOPED_TRACE(row.ntsc ? "NTSC" : "PAL");
        const std::string path = Dv(row.ntsc);
        VideoFileProvider video(path, 0);
        ASSERT_TRUE(video.IsUsable());
        ASSERT_TRUE(video._bitmap_header);
        EXPECT_EQ(video._bitmap_header->biWidth, row.width);
        EXPECT_EQ(video._bitmap_header->biHeight, row.height);
        EXPECT_EQ(video._bitmap_header->biSizeImage, static_cast<DWORD>(row.frame_bytes));
        EXPECT_EQ(video._field_order, 2);
        EXPECT_EQ(video._frame_count, 8);
        EXPECT_EQ(video._aspect_known, 1);
        EXPECT_EQ(video._aspect_x, 4);
        // Larger than either frame size, so the return value is the length of the frame and not
        // the limit of the buffer.
        std::vector<BYTE> frame(200000);
        EXPECT_EQ(video.ReadSample(3, frame.data(), static_cast<int>(frame.size())), row.frame_bytes);
        // A buffer too small for the frame gets its first bytes through the shared buffer.
        std::vector<BYTE> part(100000);
        // 100000 is below both frame sizes, so both rows take the short path. The return value is
        // the number of bytes delivered, not the full length of the frame.
        EXPECT_EQ(video.ReadSample(3, part.data(), static_cast<int>(part.size())), 100000);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), frame.begin()));
        int64_t start = -1, stop = -1;
        EXPECT_TRUE(video.GetSampleStart(2, &start, nullptr));
        EXPECT_TRUE(video.GetSampleStop(2, &stop, nullptr));
        EXPECT_GT(stop, start);
        // A null start pointer makes the call fail even though sample 2 exists.
        EXPECT_FALSE(video.GetSampleStart(2, nullptr, nullptr));
    }

    AudioFileProvider audio(Dv(false), 0);
    ASSERT_TRUE(audio._source_format);
    EXPECT_EQ(audio._source_format->wFormatTag, 1);
    EXPECT_EQ(audio._source_format->nChannels, 2);
    EXPECT_EQ(audio._source_format->nSamplesPerSec, 48000u);
    // Two 16-bit channels give a block of 4 bytes, and 48000 x 4 = 192000 bytes per second.
    EXPECT_EQ(audio._source_format->nAvgBytesPerSec, 192000u);
    EXPECT_EQ(audio._source_format->nBlockAlign, 4);
    // 18 bytes is the length of a WAVEFORMATEX. With no other format requested, the output format
    // equals the source format.
    EXPECT_EQ(std::memcmp(audio._source_format.get(), audio._output_format.get(), 18), 0);
    // 8 frames at 25 per second last 0.32 s, which is 15360 samples at 48000 Hz; a difference of
    // up to 2 is accepted.
    EXPECT_NEAR(audio._length, 8 * 48000 / 25, 2);
}

TEST_F(FileProviders, AFailedChangeOfFileKeepsTheOldOne) {
    FW_REQUIRE_FFMPEG();
    const std::string first = Dv(false, 8);
    const std::string second = Dv(false, 12);
    VideoFileProvider video(first, 0);
    ASSERT_TRUE(video.IsUsable());
    std::vector<BYTE> frame(200000);

    // The failed call must leave the old name in place, and setting that first file again must
    // still succeed and give full frames.
    EXPECT_EQ(video.SetFile("/nowhere/missing.avi", 0), E_FAIL);
    EXPECT_EQ(video.GetFileName(), first);
    EXPECT_EQ(video.SetFile(first, 0), S_OK);
    EXPECT_EQ(video.ReadSample(0, frame.data(), static_cast<int>(frame.size())), 144000);

    EXPECT_EQ(video.SetFile(second, 0), S_OK);
    EXPECT_EQ(video.GetFileName(), second);
    // Frame 11 is the last of the 12 in the second file and does not exist in the 8-frame first
    // one, so a full read proves that the stream changed along with the name.
    EXPECT_EQ(video.ReadSample(11, frame.data(), static_cast<int>(frame.size())), 144000);

    VideoFileProvider missing("/nowhere/missing.avi", 0);
    // Construction with a bad path still yields an object. Callers find out through IsUsable, and
    // later reads and time queries answer 0 or false.
    EXPECT_FALSE(missing.IsUsable());
    EXPECT_EQ(missing.ReadSample(0, frame.data(), 1000), 0);
    EXPECT_EQ(missing.GetSampleTime(3), 0);
    int64_t start = 7;
    EXPECT_FALSE(missing.GetSampleStart(0, &start, nullptr)) << "no stream, no time";
}

TEST_F(FileProviders, TheCodecHeaderOfAnMjpegFileIsBoundByItsChunk) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    const std::string made = test::MakeNumberedVideo(spec).string();
    std::vector<char> bytes;
    {
        std::ifstream in(made, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto strf = std::search(bytes.begin(), bytes.end(), std::begin("strf"), std::end("strf") - 1);
    ASSERT_NE(strf, bytes.end());
    // Skips the 4-byte tag and the 4-byte chunk length to reach biSize, the first field of the
    // bitmap header.
    const std::size_t header = static_cast<std::size_t>(strf - bytes.begin()) + 8;

    // A header that claims more than its chunk, or an absurd size, is not read.
    for (uint32_t claimed : {44u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(claimed);
        // Each round damages a new copy, so the second claimed size is not applied on top of the
        // first.
        std::vector<char> damaged = bytes;
        std::memcpy(&damaged[header], &claimed, 4);
        const std::string path = (test::ProcessHome().MakeFolder("mjpeg") / "damaged.avi").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the provider opens it.
        std::ofstream(path, std::ios::binary).write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        VideoFileProvider video(path, 0);
        ASSERT_TRUE(video._bitmap_header);
        // The provider still offers a header, with the plain size of 40 and the true width, so the
        // claimed size is not passed on.
        EXPECT_EQ(video._bitmap_header->biSize, 40u);
        EXPECT_EQ(video._bitmap_header->biWidth, 320);
    }
}

}  // namespace
}  // namespace fw
