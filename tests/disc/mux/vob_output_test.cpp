// The multiplexer's VOB files, read by an outside demultiplexer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "disc/mux/mux_fixtures.h"
#include "disc/mux/mux_steps.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

using test::FfmpegOutput;
using test::ReadBytes;

std::filesystem::path TitleVob(const std::filesystem::path& root, int k = 1) {
    return root / "VIDEO_TS" / ("VTS_01_" + std::to_string(k) + ".VOB");
}

// The engine is gone when this returns, so callers judge a build by the files under the returned
// root. A wrong result is only an EXPECT, because ASSERT cannot be used in a function that returns
// a value; the test goes on after it. The first error's text is added when there is one.
std::filesystem::path Build(const std::string& name, const std::string& video, const std::vector<std::string>& audios,
                            int expect = 1) {
    const auto root = test::ProcessHome().MakeFolder(name);
    auto engine = test::OneTitle(root, video, audios);
    EXPECT_EQ(BuildDvdImageWorker(*engine), expect) << (engine->GetError(1) ? engine->GetError(1)->text : "");
    return root;
}

// Walks through all sectors, since one pack of the wrong length would shift the start codes of
// those behind it.
TEST(DvdMultiplexer, WritesWholePacksAtTheDiscRateFromTheFirstPictureAt19681) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("pal.m2v", false, 12, 4, {"-bf", "2"});
    const auto audio = test::MakeWithFfmpeg("tone.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "4",
                                                         "-ac", "2", "-c:a", "ac3", "-b:a", "448k"});
    const auto root = Build("packs", video.string(), {audio.string()});
    const auto vob = ReadBytes(TitleVob(root));
    ASSERT_FALSE(vob.empty());
    EXPECT_EQ(vob.size() % 2048, 0u);
    for (size_t at = 0; at < vob.size(); at += 2048) {
        ASSERT_EQ(std::memcmp(vob.data() + at, "\x00\x00\x01\xBA", 4), 0) << "sector " << at / 2048;
        // The three bytes hold the rate of 25200 units of 50 bytes a second, which is 10.08
        // Mbit/s.
        ASSERT_EQ(std::memcmp(vob.data() + at + 10, "\x01\x89\xC3", 3), 0) << "sector " << at / 2048;
    }
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pts",
                                      "-of", "default=nw=1:nk=1", TitleVob(root).string()});
    ASSERT_TRUE(probe.ok()) << probe.output;
    // ffprobe lists frames in display order, so the first line is the first picture shown, even
    // with B pictures in the stream.
    EXPECT_EQ(probe.output.substr(0, probe.output.find('\n')), "19681");
    // The program chain lasts the four seconds of the video, and so does its one cell as its VOBUs
    // measure it (BCD seconds, PAL frame-rate code).
    const auto pgc = ReadBytes(root / "vts_1" / "titles" / "vts_1t.pgc");
    ASSERT_GE(pgc.size(), 8u + 12 + 2 + 28);
    // The bytes are hours, minutes, seconds and frames. The top two bits of 0x40 are the code for
    // 25 pictures a second, and the rest says 0 frames.
    EXPECT_EQ(std::vector<uint8_t>(pgc.begin() + 16, pgc.begin() + 20), (std::vector<uint8_t>{0, 0, 0x04, 0x40}));
    EXPECT_EQ(std::vector<uint8_t>(pgc.begin() + 26, pgc.begin() + 30), (std::vector<uint8_t>{0, 0, 0x04, 0x40}));
    // The VOS information lists the one title VOB file and its size.
    const auto vos = ReadBytes(root / "vts_1" / "titles" / "vts_1t.vos");
    const std::string expected = "1\n" + TitleVob(root).string() + "\n1\n" + std::to_string(vob.size()) + "\n";
    EXPECT_EQ(std::string(vos.begin(), vos.end()), expected);
}

// The two sounds differ in format, so a mix-up of the audio groups would show: the first path must
// come out as the first audio stream and the second path as the second.
TEST(DvdMultiplexer, StreamsComeOutAsTheyWentIn) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("pal_b.m2v", false, 12, 3, {"-bf", "2"});
    const auto ac3 = test::MakeWithFfmpeg("out.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3",
                                                      "-ac", "2", "-c:a", "ac3", "-b:a", "448k"});
    const auto mp2 = test::MakeWithFfmpeg("out.mp2", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "3",
                                                      "-ac", "2", "-c:a", "mp2", "-b:a", "224k"});
    const auto root = Build("copies", video.string(), {ac3.string(), mp2.string()});
    const auto vob = TitleVob(root);
    EXPECT_EQ(FfmpegOutput(vob, {"-map", "0:v", "-c", "copy", "-f", "mpeg2video"}), ReadBytes(video));
    EXPECT_EQ(FfmpegOutput(vob, {"-map", "0:a:0", "-c", "copy", "-f", "ac3"}), ReadBytes(ac3));
    EXPECT_EQ(FfmpegOutput(vob, {"-map", "0:a:1", "-c", "copy", "-f", "mp2"}), ReadBytes(mp2));
}

TEST(DvdMultiplexer, PcmComesBackSampleForSampleAtEachDepth) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("pal_pcm.m2v", false, 12, 2);
    struct Case {
        int bits;
        double seconds;
        int container;  // bytes a sample takes in the file; 0 for its own whole bytes
    };
    // 2.01 seconds end in part of a 1/30-second block: the samples are cut to whole blocks in a work
    // copy beside the title's VOB files. 24 bits in 4 bytes must sound as the same samples in 3.
    for (const Case& c : {Case{16, 2, 0}, Case{20, 2, 0}, Case{24, 2, 0}, Case{16, 2.01, 0}, Case{24, 2, 4}}) {
        // Rounding is needed because 2.01 * 100 can fall just below 201 in floating point, and
        // cutting it off would give 200, the name of the 2-second file.
        const std::string name = "pcm" + std::to_string(c.bits) + "_" + std::to_string(std::lround(c.seconds * 100));
        // The container must be part of the name, because MakeWave returns an existing file by
        // name alone: without it, the 4-byte case would get the 3-byte file made a case earlier
        // and test nothing new.
        const std::string in_name = name + (c.container != 0 ? "_in" + std::to_string(c.container) : "");
        SCOPED_TRACE(in_name);
        const auto wave = test::MakeWave(in_name + ".wav", c.bits, c.seconds, 2, c.container);
        const auto root = Build(in_name, video.string(), {wave.string()});
        const auto decoded = FfmpegOutput(TitleVob(root), {"-map", "0:a", "-f", "s32le"});
        // For the 4-byte case this is the 3-byte file of the same depth and length; for the others
        // it is the input itself.
        const auto expected = FfmpegOutput(test::MakeWave(name + ".wav", c.bits, c.seconds), {"-f", "s32le"});
        ASSERT_FALSE(decoded.empty());
        // A block is 48000 / 30 = 1600 samples, with 2 channels and 4 decoded bytes each 12800
        // bytes. 2.01 seconds give 771840 bytes, or 60.3 blocks, of which 60 remain: 768000 bytes.
        const size_t whole_blocks = expected.size() / (1600 * 2 * 4) * (1600 * 2 * 4);
        EXPECT_EQ(decoded.size(), whole_blocks);
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), expected.begin()));
        // Two seconds are exactly 60 blocks, so nothing is cut and no work copy may appear.
        // Comparing with 2 is exact, as the value comes unchanged from the table.
        EXPECT_EQ(std::filesystem::exists(root / "VIDEO_TS" / "vts_01_1.1tm"), c.seconds != 2);
    }
}

TEST(DvdMultiplexer, PcmOfAProgramFileComesBackSampleForSample) {
    FW_REQUIRE_FFMPEG();
    // 16-bit big-endian samples in a program file, whose channels differ; the title takes both its
    // video and its sound from that one file.
    for (const std::string container : {"vob", "dvd"}) {
        SCOPED_TRACE(container);
        // The container is part of the file name, or the second round would be given the first
        // round's file.
        const auto program = test::MakeWithFfmpeg(
            "pcm_program_" + container + ".mpg",
            {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi", "-i",
             "aevalsrc=sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=48000", "-t", "2", "-c:v", "mpeg2video", "-g", "12",
             "-b:v", "4M", "-maxrate", "8M", "-bufsize", "1835k", "-c:a", "pcm_s16be", "-f", container});
        const auto root = Build("pcm_program_" + container, program.string(), {program.string()});
        const auto decoded = FfmpegOutput(TitleVob(root), {"-map", "0:a", "-f", "s16le"});
        const auto expected = FfmpegOutput(program, {"-map", "0:a", "-f", "s16le"});
        // Two seconds of 48000 samples in 2 channels of 2 bytes are 384000 bytes. Fixing the size
        // first keeps two empty outputs from passing as equal.
        ASSERT_EQ(expected.size(), 2u * 2 * 48000 * 2);
        // Compared inside EXPECT_TRUE so that a failure reports the size rather than printing the
        // samples.
        EXPECT_TRUE(decoded == expected) << decoded.size() << " bytes decoded";
    }
}

// Two GOPs of six share one VOBU, and each VOBU begins with one navigation pack. A pack for each
// GOP would give twice the expected count.
TEST(DvdMultiplexer, NtscGopsOfSixShareANavigationPackPerTwelvePictures) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("ntsc6.m2v", true, 6, 4.004);
    const auto root = Build("ntsc6", video.string(), {});
    const auto vob = ReadBytes(TitleVob(root));
    const auto frames = test::RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", video.string()});
    // The pictures are counted in the file rather than worked out from its length. If ffprobe
    // gives no number, std::stoi throws and the test fails here.
    const int pictures = std::stoi(frames.output);
    // Rounds up, as a last VOBU that is not full still needs its pack: 120 pictures give 10, and
    // 121 would give 11.
    EXPECT_EQ(test::CountNavigationPacks(vob), static_cast<size_t>((pictures + 11) / 12));
    // The VOBU address file lists one start sector for each navigation pack.
    const auto vbu = ReadBytes(root / "vts_1" / "titles" / "vts_1t.vbu");
    // The file has a 4-byte head and 4 bytes for each VOBU: ten packs give 44 bytes.
    EXPECT_EQ(vbu.size(), 4 + 4 * test::CountNavigationPacks(vob));
    // The head holds the offset of the table's last byte, high byte first, so 43 for a file of 44
    // bytes.
    EXPECT_EQ((uint32_t{vbu[0]} << 24 | uint32_t{vbu[1]} << 16 | uint32_t{vbu[2]} << 8 | vbu[3]), vbu.size() - 1);
}

// Sixteen is one more than the limit, and two seconds at 25 pictures a second hold several full
// GOPs of that size. The build must return 0, and the log must have the message as a whole line of
// its own.
TEST(DvdMultiplexer, RefusesAGopUnitOfSixteenPalPictures) {
    FW_REQUIRE_FFMPEG();
    const auto video = test::MakeVideo("pal16.m2v", false, 16, 2);
    const auto root = Build("gop16", video.string(), {}, 0);
    const auto lines = test::LogLines(root);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error, Number of Pictures in GOP is more than 15 (PAL)."),
              lines.end());
}

}  // namespace

}  // namespace fw
