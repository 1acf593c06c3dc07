#include "disc/producer/video_cd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t kFiller = 0x55;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Elementary stream pieces: a sequence header, a group of pictures, a frame picture and, with the
// picture coding extension, a top or bottom field picture.
const Bytes kSequence{0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x23, 0xFF, 0xFF, 0xE0, 0x18};
const Bytes kGroup{0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x40};
const Bytes kFrame{0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8, kFiller, kFiller};
Bytes Field(uint8_t structure) { return kFrame + Bytes{0, 0, 1, 0xB5, 0x81, 0x11, uint8_t(0x10 | structure), kFiller}; }

size_t PackHead(bool second_coding) { return second_coding ? 14 : 12; }
size_t PacketHead(bool second_coding) { return 6 + (second_coding ? 8 : 1); }

// One pack of the video CD's size whose single packet carries `payload`, padded with filler.
// Packs of the first coding or the second, as video CDs and super video CDs have them.
Bytes Pack(uint8_t stream, Bytes payload, bool second_coding) {
    Bytes pack = second_coding ? Bytes{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, 0xF8}
                               : Bytes{0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
    const Bytes header = second_coding ? Bytes{0x81, 0x80, 0x05, 0x21, 0, 1, 0, 1} : Bytes{0x0F};
    const size_t length = vcd::kPackSize - pack.size() - 6;
    payload.resize(length - header.size(), kFiller);
    return pack + Bytes{0, 0, 1, stream, uint8_t(length >> 8), uint8_t(length)} + header + payload;
}

// Sound whose bytes read as start codes of pictures, groups and sequences.
Bytes Lookalikes() {
    Bytes sound;
    while (sound.size() < 2000) sound = sound + Bytes{0, 0, 1, 0x00, 0, 0, 1, 0xB8, 0, 0, 1, 0xB3, 0x12};
    return sound;
}

TEST(VideoCdGroupStarts, CountFramesOfTheVideoAloneAndStartAtTheLeadingSequenceHeader) {
    for (bool second_coding : {false, true}) {
        SCOPED_TRACE(second_coding ? "second coding" : "first coding");
        // A header split between two packets, with sound between them, belongs to the pack where it began.
        const Bytes split_end =
            Bytes(vcd::kPackSize - PackHead(second_coding) - PacketHead(second_coding) - 2, kFiller) + Bytes{0, 0};
        const Bytes stream =
            Pack(0xE0, kSequence + kGroup + kFrame + kFrame + kFrame, second_coding) +
            Pack(0xC0, Lookalikes(), second_coding) +
            Pack(0xE0, kSequence + kGroup + kFrame + kFrame, second_coding) +
            Pack(0xE0, split_end, second_coding) + Pack(0xC0, Lookalikes(), second_coding) +
            Pack(0xE0, Bytes(kSequence.begin() + 2, kSequence.end()) + kGroup + Field(1) + Field(2) + Field(3), second_coding) +
            Pack(0xBE, Lookalikes(), second_coding) + Pack(0xE0, kGroup + kFrame, second_coding);
        const fs::path path = test::ProcessHome().Root() / (second_coding ? "starts2.mpg" : "starts1.mpg");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        std::string error;
        const auto starts = vcd::FindGroupStarts(path.string(), &error);
        ASSERT_EQ(starts.size(), 4u) << error;
        const std::pair<int64_t, int64_t> expected[] = {{0, 0}, {2, 3}, {3, 5}, {7, 7}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(starts[i].pack, expected[i].first) << i;
            EXPECT_EQ(starts[i].picture, expected[i].second) << i;
        }
    }
}

TEST(VideoCdGroupStarts, AFileWithoutVideoOrUnreadableSaysSo) {
    const fs::path path = test::ProcessHome().Root() / "sound.mpg";
    const Bytes sound = Pack(0xC0, Lookalikes(), false);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(sound.data()), std::streamsize(sound.size()));
    std::string error;
    EXPECT_TRUE(vcd::FindGroupStarts(path.string(), &error).empty());
    EXPECT_NE(error.find("holds no group of pictures"), std::string::npos) << error;
    EXPECT_TRUE(vcd::FindGroupStarts((test::ProcessHome().Root() / "none.mpg").string(), &error).empty());
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

}  // namespace
}  // namespace fw
