// The installed video decompressors against ffmpeg's own decoding of the same file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/multimedia/avi_reader.h"
#include "platform/multimedia/frame_decompressor.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

TEST(FrameDecompressor, DecodesMpeg4WithBPicturesAsFfmpegDoes) {
    FW_REQUIRE_FFMPEG();
    const auto folder = test::ProcessHome().MakeFolder("bpictures");
    const auto file = folder / "clip.avi";
    const auto pictures = folder / "clip.bgr";
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=176x144:rate=25",
                               "-t", "1.2", "-c:v", "mpeg4", "-bf", "2", "-vtag", "XVID", file.string()})
                    .ok());
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
                               "bgr24", "-sws_flags", "neighbor", pictures.string()})
                    .ok());
    std::ifstream in(file, std::ios::binary);
    AviReader reader;
    ASSERT_TRUE(reader.Open(
        [&](uint64_t offset, void* buffer, uint32_t size) -> long {
            in.clear();
            in.seekg(std::streamoff(offset));
            in.read(static_cast<char*>(buffer), size);
            return long(in.gcount());
        },
        std::filesystem::file_size(file)));
    const auto& stream = reader.Streams().at(0);
    auto decompressor = FrameDecompressor::Open(stream.handler);
    ASSERT_TRUE(decompressor);
    // Rows top first, as ffmpeg writes them.
    ASSERT_TRUE(decompressor->Begin({176, 144, 24, stream.handler, 0}, {176, -144, 24, 0, 0}));
    std::ifstream expected(pictures, std::ios::binary);
    const size_t size = 176 * 144 * 3;
    std::vector<uint8_t> picture(size), want(size), first(size);
    auto decode = [&](size_t i) {
        const auto& chunk = stream.chunks[i];
        std::vector<uint8_t> data(chunk.size);
        in.clear();
        in.seekg(std::streamoff(chunk.offset));
        in.read(reinterpret_cast<char*>(data.data()), chunk.size);
        return decompressor->Decompress(data.data(), data.size(), picture.data());
    };
    auto difference_from = [&](const std::vector<uint8_t>& other) {
        long long difference = 0;
        for (size_t at = 0; at < size; ++at)
            difference += std::abs(int(picture[at]) - int(other[at]));
        return difference;
    };
    ASSERT_EQ(30u, stream.chunks.size());
    for (size_t i = 0; i < stream.chunks.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(decode(i));
        expected.read(reinterpret_cast<char*>(want.data()), std::streamsize(size));
        if (i == 0)
            first = want;
        const long long difference = difference_from(want);
        // The codec's references survive the pictures it holds back: each picture is ffmpeg's, or where
        // the codec held one back, the one before it, which differs from it only in the moving corner.
        EXPECT_LT(double(difference) / double(size), 4.0);
    }
    // Back to the start, as a seek does: the first picture, not one held from before.
    decompressor->Flush();
    ASSERT_TRUE(decode(0));
    EXPECT_EQ(0, difference_from(first));
}

}  // namespace
}  // namespace fw
