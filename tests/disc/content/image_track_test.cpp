// Image tracks: an MPEG program stream packed one pack a sector into 2336-byte mode-2 sectors
// with doubled subheaders, and prepared images counted in their own sectors.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/access/disc_base.h"
#include "disc/content/bit_stream.h"
#include "disc/content/image_track.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc::content {
namespace {

namespace fs = std::filesystem;

// Writes small MPEG and plain data files into test folders, opens a TImageTrack over them and
// checks the bytes of the sectors it streams. ReadAll drains the stream into one string, which the
// tests index as sector number times sector size plus an offset. Pack makes synthetic packs of
// exactly known size, while the ffmpeg clip supplies a real programme stream. File name, mode and
// lead lengths are set before OpenTrack, and the stream is read after it.
std::string ReadAll(TStream& s) {
    std::string out;
    std::vector<char> buffer(2336 * 16);
    for (int64_t n; (n = s.Read(buffer.data(), int64_t(buffer.size()))) > 0;) out.append(buffer.data(), size_t(n));
    return out;
}

// An MPEG-1 pack header (12 bytes) followed by `packets` padding packets of `payload` bytes, the
// last one `extra` bytes longer.
std::string Pack(int packets, int payload, int extra = 0, uint8_t id = 0xBE) {
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end. The 0x21 behind the start code has the top bits 0010 of an MPEG-1 pack.
    std::string p("\x00\x00\x01\xBA\x21\x00\x01\x00\x01\x80\x01\x01", 12);
    for (int i = 0; i < packets; ++i) {
        // The parameter is a copy, so the last round may grow it. Pack(10, 225, 2) gives 12 + 10 *
        // 6 + 9 * 225 + 227 = 2324 bytes, the payload of one sector.
        if (i + 1 == packets) payload += extra;
        p += std::string("\x00\x00\x01", 3);
        p.push_back(char(id));
        // The packet length goes high byte first: 2306 is 0x0902 and gives 09 02.
        p.push_back(char(payload >> 8));
        p.push_back(char(payload & 0xFF));
        p += std::string(size_t(payload), '\xFF');
    }
    return p;
}

TEST(ImageTrack, MpegTrackGivesFormTwoSectorsWithDoubledSubheaders) {
    if (!test::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const fs::path dir = test::ProcessHome().MakeFolder("vcd");
    const fs::path mpg = dir / "clip.mpg";
    const auto made = test::RunTool({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                     "testsrc=size=352x288:rate=25", "-f", "lavfi", "-i", "sine=r=44100", "-t", "2",
                                     "-target", "pal-vcd", mpg.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    TImageTrack track;
    track.SetFileName(mpg.string());
    track.VideoMode = 1;
    track.LeadIn = 2;
    track.LeadOut = 3;
    track.OpenTrack(0);
    EXPECT_EQ(track.SectorSize(), 2336);
    EXPECT_EQ(track.SectorMode, smMode2_XA12_sh);
    const std::string s = ReadAll(*track.Stream());
    ASSERT_EQ(s.size(), size_t(track.Length()) * 2336);
    const size_t sectors = s.size() / 2336;
    size_t video = 0, audio = 0, last = 0;
    for (size_t i = 0; i < sectors; ++i) {
        const char* sector = s.data() + i * 2336;
        EXPECT_EQ(std::string(sector, 4), std::string(sector + 4, 4)) << i;  // doubled
        // Byte 2 of the subheader is the submode: 0x02 marks video, 0x04 audio and 0x80 the end of
        // the file, while 0x60 is real-time form 2 with no content bit.
        const uint8_t submode = uint8_t(sector[2]);
        if (submode & 0x02) ++video;
        if (submode & 0x04) ++audio;
        if (submode & 0x80) last = i;
        if (i < 2) {
            EXPECT_EQ(submode, 0x60) << i;  // lead-in: empty sectors
        }
    }
    EXPECT_GT(video, 10u);
    EXPECT_GT(audio, 10u);
    // The last pack ends the file; every sector after it is empty.
    ASSERT_GT(last, 2u);
    EXPECT_EQ(std::string(s.data() + last * 2336 + 8, 4), std::string("\x00\x00\x01\xBA", 4));
    for (size_t i = last + 1; i < sectors; ++i) EXPECT_EQ(uint8_t(s[i * 2336 + 2]), 0x60) << i;
    // Behind the last pack come the 3 lead-out sectors; the check lets at most one more empty
    // sector follow.
    EXPECT_GE(last + 1 + 3, sectors - 1);
}

// The second pack holds more packets than the reader lists. The end mark must still sit on sector
// 3 alone of the two sectors checked, and sector 2 must begin with a pack header, which fails if
// the reader loses its place in the long pack.
TEST(ImageTrack, EightPacketsInAPackDoNotEndTheStream) {
    const fs::path dir = test::ProcessHome().MakeFolder("packets");
    // Four packs of 2324 bytes, the second of ten packets.
    std::string stream = Pack(1, 2306) + Pack(10, 225, 2) + Pack(1, 2306) + Pack(1, 2306);
    ASSERT_EQ(stream.size(), 4u * 2324);
    std::ofstream(dir / "p.mpg", std::ios::binary) << stream;
    TImageTrack track;
    track.SetFileName((dir / "p.mpg").string());
    track.VideoMode = 1;
    track.OpenTrack(0);
    const std::string s = ReadAll(*track.Stream());
    ASSERT_EQ(s.size(), 4u * 2336);
    EXPECT_EQ(uint8_t(s[2336 + 2]) & 0x80, 0);  // the pack of ten packets
    EXPECT_EQ(std::string(s.data() + 2 * 2336 + 8, 4), std::string("\x00\x00\x01\xBA", 4));
    EXPECT_EQ(uint8_t(s[3 * 2336 + 2]) & 0x80, 0x80);  // the real end

    // The reader lists eight of the ten and copies the whole pack.
    TFilelistStream file((dir / "p.mpg").string(), 0, fmOpenRead);
    TMPEGVideoBitStream reader(&file, false);
    std::vector<uint8_t> buffer(2324);
    TPackInfo info;
    // This call only moves past the one-packet pack, so that the next one meets the pack of ten.
    ASSERT_GT(reader.ReadPack(buffer.data(), 2324, info), 0);
    EXPECT_EQ(reader.ReadPack(buffer.data(), 2324, info), 2324);
    EXPECT_EQ(info.PacketCount, 8);
    EXPECT_FALSE(info.LastPack);
    EXPECT_FALSE(info.IsMPEG2);
}

TEST(ImageTrack, LengthsCountInTheTracksOwnSectors) {
    const fs::path dir = test::ProcessHome().MakeFolder("lengths");
    std::ofstream(dir / "data.bin", std::ios::binary) << std::string(4648, 'd');
    TImageTrack mpeg;
    mpeg.SetFileName((dir / "data.bin").string());
    mpeg.VideoMode = 1;
    mpeg.LeadIn = 2;
    mpeg.LeadOut = 1;
    // 4648 bytes are two payloads of 2324, so 2 + 2 + 1 gives 5; counted in 2048-byte sectors the
    // data would take three.
    EXPECT_EQ(mpeg.Length(), 5);
    TImageTrack plain;
    plain.SetFileName((dir / "data.bin").string());
    plain.SetSectorMode(smMode1_ISO);
    // DataSize is below the file's 4648 bytes, so the track takes two whole sectors of 2048 and
    // leaves the last 552 bytes out.
    plain.DataSize = 4096;
    plain.LeadIn = 1;
    EXPECT_EQ(plain.Length(), 3);
    EXPECT_EQ(plain.SectorSize(), 2048);
    plain.OpenTrack(0);
    const std::string s = ReadAll(*plain.Stream());
    ASSERT_EQ(s.size(), 3u * 2048);
    EXPECT_EQ(s.substr(0, 2048), std::string(2048, '\0'));
    EXPECT_EQ(s.substr(2048), std::string(4096, 'd'));
}

}  // namespace
}  // namespace fw::disc::content
