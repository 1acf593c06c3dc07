#include "platform/multimedia/avi_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/multimedia/avi_reader.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// OpenDML continuations are what files above 2 and 4 GB consist of; a small RIFF limit makes them here.
TEST(AviWriter, FrameRatesOfTheNtscFamilyAreExactFractions) {
    struct Case {
        int64_t duration;
        uint32_t scale, rate;
    };
    for (const Case& c : {Case{333667, 1001, 30000}, Case{333666, 1001, 30000}, Case{417083, 1001, 24000},
                          Case{166833, 1001, 60000}, Case{400000, 1, 25}, Case{200000, 1, 50}, Case{333333, 333333, 10000000},
                          Case{0, 1, 25}}) {
        uint32_t scale = 0, rate = 0;
        AviFrameRate(c.duration, scale, rate);
        EXPECT_EQ(scale, c.scale) << c.duration;
        EXPECT_EQ(rate, c.rate) << c.duration;
    }
}

TEST(AviWriter, ContinuationsPastTheRiffLimitStayReadable) {
    FW_REQUIRE_FFMPEG();
    const auto path = test::ProcessHome().MakeFolder("odml") / "big.avi";
    std::FILE* file = std::fopen(path.c_str(), "w+b");
    ASSERT_TRUE(file);
    auto write = [file](uint64_t offset, const void* data, uint32_t size) {
        return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fwrite(data, 1, size, file) == size;
    };
    AviWriter::Stream video;
    video.type = MakeFourCC('v', 'i', 'd', 's');
    video.scale = 1;
    video.rate = 25;
    video.width = 64;
    video.height = 48;
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 64;
    header.biHeight = 48;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = 64 * 48 * 3;
    video.format.assign(reinterpret_cast<BYTE*>(&header), reinterpret_cast<BYTE*>(&header) + sizeof header);
    AviWriter writer(64 * 1024);
    ASSERT_TRUE(writer.Begin(write, {video}, 40000));
    std::vector<BYTE> frame(header.biSizeImage);
    for (int i = 0; i < 40; ++i) {
        std::fill(frame.begin(), frame.end(), BYTE(i));
        ASSERT_TRUE(writer.WriteChunk(0, frame.data(), uint32_t(frame.size()), true));
    }
    ASSERT_TRUE(writer.Finish());
    std::fclose(file);

    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                      "stream=nb_read_packets", "-of", "default=nw=1:nk=1", path.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_EQ(40, std::atoi(probe.output.c_str()));

    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AviReader reader;
    ASSERT_TRUE(reader.Open(
        [&](uint64_t offset, void* buffer, uint32_t size) -> long {
            if (offset >= bytes.size())
                return 0;
            const size_t n = std::min<size_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, n);
            return long(n);
        },
        bytes.size()));
    ASSERT_EQ(1u, reader.Streams().size());
    const auto& chunks = reader.Streams()[0].chunks;
    ASSERT_EQ(40u, chunks.size());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(char(i), bytes[chunks[size_t(i)].offset]) << i;
}

}  // namespace
}  // namespace fw
