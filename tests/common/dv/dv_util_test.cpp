#include "common/dv/dv_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPalFrame = 144000;

// A frame with no packs anywhere, as far as the readers are concerned.
Bytes EmptyFrame(bool pal = true) {
    Bytes frame(pal ? kPalFrame : 120000, 0xFF);
    frame[3] = pal ? 0x80 : 0x00;
    return frame;
}

// Writes a 5-byte VAUX pack into pack slot `slot` of VAUX block `block` (3-5) of sequence `sequence`.
void PutVauxPack(Bytes& frame, int sequence, int block, int slot, std::initializer_list<uint8_t> pack) {
    std::memcpy(&frame[size_t(sequence) * 12000 + block * 80 + 3 + slot * 5], std::data(pack), 5);
}

// Writes a subcode pack into sync block `sync` (0-5) of subcode block `block` (1-2).
void PutSubcodePack(Bytes& frame, int sequence, int block, int sync, std::initializer_list<uint8_t> pack) {
    std::memcpy(&frame[size_t(sequence) * 12000 + block * 80 + 3 + sync * 8 + 3], std::data(pack), 5);
}

TEST(DvUtil, ReadsTheDisplayAspectAndPrefersTheLaterPack) {
    struct Case { uint8_t display; int aspect; };
    for (const Case c : {Case{0, kDvAspect4x3}, Case{1, kDvAspect16x9Letterbox}, Case{2, kDvAspect16x9Anamorphic},
                         Case{3, kDvAspect16x9Letterbox}, Case{6, kDvAspect14x9Anamorphic},
                         Case{7, kDvAspect16x9Anamorphic}}) {
        SCOPED_TRACE(int(c.display));
        Bytes frame = EmptyFrame();
        PutVauxPack(frame, 0, 3, 0, {0x61, 0x3F, 0xC8, 0xFC, 0xFF});  // 4:3 first
        PutVauxPack(frame, 0, 5, 14, {0x61, 0x3F, uint8_t(0xC8 | c.display), 0xFC, 0xFF});
        int aspect = -1;
        EXPECT_TRUE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), frame.size()));
        EXPECT_EQ(aspect, c.aspect);
    }
    Bytes frame = EmptyFrame();
    int aspect = -1;
    EXPECT_FALSE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), frame.size()));   // no pack
    PutVauxPack(frame, 0, 4, 2, {0x61, 0x3F, 0xCA, 0xFC, 0xFF});
    EXPECT_FALSE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), 11999));
    EXPECT_FALSE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), 2));
    EXPECT_TRUE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), 12000));
    EXPECT_EQ(aspect, kDvAspect16x9Anamorphic);
}

TEST(DvUtil, ChecksTheTitleTimecode) {
    struct Case { uint8_t f, s, m, h; bool ok; int hours, minutes, seconds, frames; };
    for (const Case c : {Case{0x29, 0x59, 0x59, 0x03, true, 3, 59, 59, 29}, Case{0x00, 0x00, 0x00, 0x04, false, 4, 0, 0, 0},
                         Case{0xC5, 0x80, 0x80, 0xC1, true, 1, 0, 0, 5}, Case{0x31, 0x00, 0x00, 0x00, false, 0, 0, 0, 31}}) {
        Bytes frame = EmptyFrame();
        // The pack lies in the second block of the fourth sequence: every sequence is searched.
        PutSubcodePack(frame, 3, 2, 4, {0x13, c.f, c.s, c.m, c.h});
        int h = -1, m = -1, s = -1, f = -1;
        EXPECT_EQ(DvUtil().GetFrameTimecode(frame.data(), frame.size(), &h, &m, &s, &f), c.ok);
        EXPECT_EQ(h, c.hours);
        EXPECT_EQ(m, c.minutes);
        EXPECT_EQ(s, c.seconds);
        EXPECT_EQ(f, c.frames);
    }
}

TEST(DvUtil, ReadsNothingBeyondTheBufferItIsGiven) {
    Bytes frame = EmptyFrame();
    PutSubcodePack(frame, 11, 1, 0, {0x13, 0x01, 0x02, 0x03, 0x01});
    PutVauxPack(frame, 11, 3, 0, {0x63, 0xFF, 0x05, 0x04, 0x02});
    PutVauxPack(frame, 11, 3, 1, {0x62, 0xFF, 0x28, 0x12, 0x26});
    int a = 0, b = 0, c = 0, d = 0;
    // The header says 625/50 but only eleven sequences are there: the packs of the twelfth are not read.
    Bytes cut(frame.begin(), frame.begin() + 11 * 12000);
    EXPECT_FALSE(DvUtil().GetFrameTimecode(cut.data(), cut.size(), &a, &b, &c, &d));
    EXPECT_FALSE(DvUtil().GetRecordingTime(cut.data(), cut.size(), &a, &b, &c, &d));
    EXPECT_FALSE(DvUtil().GetRecordingDate(cut.data(), cut.size(), &a, &b, &c));
    EXPECT_FALSE(DvUtil().GetFrameTimecode(frame.data(), 3, &a, &b, &c, &d));
    EXPECT_TRUE(DvUtil().GetFrameTimecode(frame.data(), frame.size(), &a, &b, &c, &d));
    // A 525/60 header stops at ten sequences even when the buffer is longer.
    frame[3] = 0;
    EXPECT_FALSE(DvUtil().GetRecordingTime(frame.data(), frame.size(), &a, &b, &c, &d));
}

TEST(DvUtil, ReadsTheRecordingDateAndTime) {
    Bytes frame = EmptyFrame(false);
    PutVauxPack(frame, 2, 4, 7, {0x63, 0xFF, 0x07, 0x30, 0x23});  // frames: no information
    PutVauxPack(frame, 2, 4, 8, {0x62, 0xFF, 0x31, 0x12, 0x99});
    int h, m, s, f, day, month, year;
    ASSERT_TRUE(DvUtil().GetRecordingTime(frame.data(), frame.size(), &h, &m, &s, &f));
    EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({23, 30, 7, 0}));
    ASSERT_TRUE(DvUtil().GetRecordingDate(frame.data(), frame.size(), &day, &month, &year));
    EXPECT_EQ(std::vector<int>({day, month, year}), std::vector<int>({31, 12, 99}));
    PutVauxPack(frame, 0, 3, 0, {0x62, 0xFF, 0x01, 0x13, 0x05});  // month 13, found first
    EXPECT_FALSE(DvUtil().GetRecordingDate(frame.data(), frame.size(), &day, &month, &year));
    EXPECT_EQ(month, 13);
}

// ffmpeg's DV writer stamps the time code, the recording date and time and the display aspect.
TEST(DvUtil, ReadsWhatAnIndependentWriterStamps) {
    if (!test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto dv = test::ProcessHome().MakeFolder("dvutil") / "stamped.dv";
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25",
                                     "-frames:v", "1", "-aspect", "16:9", "-timecode", "01:23:45:12", "-metadata",
                                     "creation_time=2024-05-17T10:11:12Z", "-pix_fmt", "yuv420p", "-f", "dv",
                                     dv.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    const Bytes frame = fw::test::ReadFileData(dv);
    ASSERT_EQ(frame.size(), kPalFrame);
    int h, m, s, f;
    ASSERT_TRUE(DvUtil().GetFrameTimecode(frame.data(), frame.size(), &h, &m, &s, &f));
    EXPECT_EQ(std::vector<int>({h, m, s, f}), std::vector<int>({1, 23, 45, 12}));
    int aspect = -1;
    ASSERT_TRUE(DvUtil().GetFrameAspectRatio(&aspect, frame.data(), frame.size()));
    EXPECT_EQ(aspect, kDvAspect16x9Anamorphic);
    int day, month, year;
    ASSERT_TRUE(DvUtil().GetRecordingDate(frame.data(), frame.size(), &day, &month, &year));
    EXPECT_EQ(std::vector<int>({day, month, year}), std::vector<int>({17, 5, 24}));
    ASSERT_TRUE(DvUtil().GetRecordingTime(frame.data(), frame.size(), &h, &m, &s, &f));
    EXPECT_EQ(std::vector<int>({h, m, s}), std::vector<int>({10, 11, 12}));
}

// Frames of an independent writer, at 25 and 50 Mb/s, 625 and 525 lines, are DV frames; noise of a
// frame's size, a frame cut short or padded, and one whose DIF block stands in another's place are not.
TEST(DvUtil, TellsADvFrameByItsStructure) {
    if (!test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto folder = test::ProcessHome().MakeFolder("dvframes");
    struct Made { const char* size; const char* rate; const char* pixels; size_t bytes; };
    for (const Made m : {Made{"720x576", "25", "yuv420p", 144000}, Made{"720x480", "30000/1001", "yuv411p", 120000},
                         Made{"720x576", "25", "yuv422p", 288000}}) {
        SCOPED_TRACE(std::string(m.size) + " " + m.pixels);
        const auto dv = folder / (std::string(m.pixels) + ".dv");
        const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         std::string("testsrc=size=") + m.size + ":rate=" + m.rate, "-frames:v", "1",
                                         "-pix_fmt", m.pixels, "-f", "dv", dv.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        Bytes frame = fw::test::ReadFileData(dv);
        ASSERT_EQ(frame.size(), m.bytes);
        EXPECT_TRUE(DvUtil().IsDvFrame(frame.data(), frame.size()));
        EXPECT_FALSE(DvUtil().IsDvFrame(frame.data(), frame.size() - 12000));
        Bytes padded = frame;
        padded.resize(frame.size() + 12000, 0);
        EXPECT_FALSE(DvUtil().IsDvFrame(padded.data(), padded.size()));
        // The last sequence's first video block swapped with its audio block.
        std::swap_ranges(frame.end() - 12000 + 6 * 80, frame.end() - 12000 + 7 * 80, frame.end() - 12000 + 7 * 80);
        EXPECT_FALSE(DvUtil().IsDvFrame(frame.data(), frame.size()));
    }
    Bytes noise(kPalFrame);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
        byte = uint8_t((state = state * 1103515245 + 12345) >> 16);
    noise[3] = 0x80;
    EXPECT_FALSE(DvUtil().IsDvFrame(noise.data(), noise.size()));
}

}  // namespace
}  // namespace fw
