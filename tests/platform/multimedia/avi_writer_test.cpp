#include "platform/multimedia/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// A small video stream of numbered frames (each frame's bytes hold its number), written into
// `bytes` by the writer as a medium that takes at most `room` bytes.
struct SmallMedium {
    std::vector<char> bytes;
    size_t room = SIZE_MAX;
    AviWriter::WriteAt Write() {
        return [this](uint64_t offset, const void* data, uint32_t size) {
            const size_t end = std::min<size_t>(offset + size, room);
            if (end > bytes.size())
                bytes.resize(end);
            if (end > offset)
                std::memcpy(bytes.data() + offset, data, end - offset);  // a full disk takes what fits
            return offset + size <= room;
        };
    }
};

AviWriter::Stream SmallVideo() {
    AviWriter::Stream video;
    video.type = MakeFourCC('v', 'i', 'd', 's');
    video.rate = 25;
    video.width = 32;
    video.height = 16;
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 32;
    header.biHeight = 16;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = 32 * 16 * 3;
    video.format.assign(reinterpret_cast<BYTE*>(&header), reinterpret_cast<BYTE*>(&header) + sizeof header);
    return video;
}

// The frames the reader finds in the bytes, by their numbers.
std::vector<int> ReadFrames(const std::vector<char>& bytes) {
    AviReader reader;
    const bool opened = reader.Open(
        [&](uint64_t offset, void* buffer, uint32_t size) -> long {
            if (offset >= bytes.size())
                return 0;
            const size_t n = std::min<size_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, n);
            return long(n);
        },
        bytes.size());
    std::vector<int> numbers;
    if (!opened || reader.Streams().size() != 1)
        return numbers;
    for (const auto& chunk : reader.Streams()[0].chunks)
        numbers.push_back(int(uint8_t(bytes[chunk.offset])));
    return numbers;
}

std::vector<int> Numbers(int count) {
    std::vector<int> numbers(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        numbers[size_t(i)] = i;
    return numbers;
}

// A medium that fills up mid-way (a full disk): the writer fails from there on, and the file it
// leaves reads up to the last whole frame, in our reader and in ffprobe, which finds no error.
TEST(AviWriter, AFileWhoseMediumFilledUpReadsToItsLastWholeFrame) {
    FW_REQUIRE_FFMPEG();
    SmallMedium medium;
    const uint32_t frame_bytes = 32 * 16 * 3;
    AviWriter writer;
    ASSERT_TRUE(writer.Begin(medium.Write(), {SmallVideo()}, 40000));
    // Room for the headers and ten and a half frames.
    medium.room = writer.Size() + 10 * (frame_bytes + 8) + frame_bytes / 2;
    std::vector<BYTE> frame(frame_bytes);
    int written = 0;
    for (int i = 0; i < 20; ++i) {
        std::fill(frame.begin(), frame.end(), BYTE(i));
        if (!writer.WriteChunk(0, frame.data(), frame_bytes, true))
            break;
        ++written;
    }
    ASSERT_EQ(written, 10);
    EXPECT_FALSE(writer.WriteChunk(0, frame.data(), frame_bytes, true));
    EXPECT_FALSE(writer.Finish());  // the index found no room
    EXPECT_EQ(ReadFrames(medium.bytes), Numbers(10));

    const auto path = test::ProcessHome().MakeFolder("full") / "full.avi";
    std::ofstream(path, std::ios::binary).write(medium.bytes.data(), std::streamsize(medium.bytes.size()));
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                                      "stream=nb_read_packets,nb_frames", "-of", "default=nw=1", path.string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_EQ(probe.output, "nb_frames=10\nnb_read_packets=10\n");
}

// A writer that never came to its end (a killed capture) leaves the sizes at the start as 0: the
// reader takes every whole frame there is, up to a frame cut off at the end.
TEST(AviReader, AFileWhoseWriterNeverEndedReadsToItsLastWholeFrame) {
    SmallMedium medium;
    AviWriter writer;
    ASSERT_TRUE(writer.Begin(medium.Write(), {SmallVideo()}, 40000));
    std::vector<BYTE> frame(32 * 16 * 3);
    for (int i = 0; i < 7; ++i) {
        std::fill(frame.begin(), frame.end(), BYTE(i));
        ASSERT_TRUE(writer.WriteChunk(0, frame.data(), uint32_t(frame.size()), true));
    }
    EXPECT_EQ(ReadFrames(medium.bytes), Numbers(7));
    medium.bytes.resize(medium.bytes.size() - 100);
    EXPECT_EQ(ReadFrames(medium.bytes), Numbers(6));
}

// An index whose entries point a little into their chunks, or whose sizes reach past them or past
// the file, is not trusted: the frames are read from the chunks themselves.
TEST(AviReader, AnIndexThatDisagreesWithItsChunksIsReadPast) {
    SmallMedium medium;
    AviWriter writer;
    ASSERT_TRUE(writer.Begin(medium.Write(), {SmallVideo()}, 40000));
    std::vector<BYTE> frame(32 * 16 * 3);
    for (int i = 0; i < 7; ++i) {
        // Only a frame's first byte holds its number.
        std::fill(frame.begin(), frame.end(), BYTE(0xEE));
        frame[0] = BYTE(i);
        ASSERT_TRUE(writer.WriteChunk(0, frame.data(), uint32_t(frame.size()), true));
    }
    ASSERT_TRUE(writer.Finish());
    const std::string idx1 = "idx1";
    const auto at = std::search(medium.bytes.begin(), medium.bytes.end(), idx1.begin(), idx1.end());
    ASSERT_NE(medium.bytes.end(), at);
    const size_t index = size_t(at - medium.bytes.begin()) + 8;
    uint32_t size = 0;
    std::memcpy(&size, &medium.bytes[index - 4], 4);
    ASSERT_LE(index + size, medium.bytes.size());
    for (const auto& [field, change] : {std::pair{8u, 2u}, std::pair{12u, 64u}, std::pair{12u, 0x7FFF0000u}}) {
        std::vector<char> changed = medium.bytes;
        for (size_t e = index; e + 16 <= index + size; e += 16) {
            uint32_t value;
            std::memcpy(&value, &changed[e + size_t(field)], 4);
            value += uint32_t(change);
            std::memcpy(&changed[e + size_t(field)], &value, 4);
        }
        EXPECT_EQ(ReadFrames(changed), Numbers(7)) << "index field " << field;
    }
}

}  // namespace
}  // namespace fw
