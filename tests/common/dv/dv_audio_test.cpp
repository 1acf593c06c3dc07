/*
 * Checks DvAudio::Unpack and DvAudio::Pack by comparing samples byte for byte with what ffmpeg
 * reads from the same raw DV files. Unpacking runs on files that ffmpeg wrote with a tone and on
 * 12-bit frames from a fixture; packing overwrites the sound of silent frames in memory, saves
 * them and has ffmpeg decode the result. Sound is interleaved 16-bit stereo throughout: sample
 * counts are per channel, vector sizes count both channels, and the output size given to Unpack is
 * in bytes. Each test skips when ffmpeg is not installed.
 */
#include "common/dv/dv_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The sound of every frame of a raw DV file, unpacked here, against ffmpeg's reading of the file.
TEST(DvAudio, UnpacksEveryRateAsAnIndependentDecoderDoes) {
    if (!test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto folder = test::ProcessHome().MakeFolder("dv-audio");
    struct Case {
        int rate;
        bool ntsc;
    };
    for (const Case c : {Case{48000, false}, Case{44100, false}, Case{32000, false}, Case{48000, true}}) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.ntsc ? " NTSC" : " PAL"));
        const auto dv = folder / ("tone-" + std::to_string(c.rate) + (c.ntsc ? "n" : "p") + ".dv");
        const auto raw = folder / "tone.s16";
        const std::string size = c.ntsc ? "720x480" : "720x576";
        const std::string rate = c.ntsc ? "30000/1001" : "25";
        // Picture and tone both last 0.4 seconds, which is ten frames at 25 frames a second.
        auto made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=" + size + ":rate=" + rate + ":duration=0.4", "-f", "lavfi", "-i",
                                   "sine=frequency=700:sample_rate=" + std::to_string(c.rate) + ":duration=0.4",
                                   "-c:v", "dvvideo", "-pix_fmt", c.ntsc ? "yuv411p" : "yuv420p", "-c:a", "pcm_s16le",
                                   "-ac", "2", "-f", "dv", dv.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        made = test::RunTool(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", dv.string(), "-f", "s16le", raw.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        const std::string frames = test::ReadFileBytes(dv);
        const std::string expected = test::ReadFileBytes(raw);
        // A frame is a whole number of 12000-byte sequences, 10 for NTSC and 12 for PAL.
        const size_t frame_size = c.ntsc ? 120000 : 144000;
        std::vector<int16_t> all;
        // Has room for the largest frame and is reused, so after each Unpack just the first
        // samples * 2 values belong to the current frame.
        std::vector<int16_t> pcm(size_t(DvAudio::kMaxSamplesPerFrame) * 2);
        for (size_t at = 0; at + frame_size <= frames.size(); at += frame_size) {
            const auto* frame = reinterpret_cast<const uint8_t*>(frames.data() + at);
            DvAudioInfo info;
            ASSERT_TRUE(DvAudio::GetInfo(frame, frame_size, &info));
            EXPECT_EQ(info.samples_per_second, c.rate);
            EXPECT_EQ(info.pal, !c.ntsc);
            const int samples = DvAudio::Unpack(frame, frame_size, pcm.data(), pcm.size() * 2);
            ASSERT_EQ(samples, info.samples);
            all.insert(all.end(), pcm.begin(), pcm.begin() + samples * 2);
        }
        // The sizes must agree first, because memcmp reads expected.size() bytes from both sides.
        ASSERT_EQ(all.size() * 2, expected.size());
        EXPECT_EQ(std::memcmp(all.data(), expected.data(), expected.size()), 0);
        // A frame cut short is refused, never read past its end.
        const auto* first = reinterpret_cast<const uint8_t*>(frames.data());
        EXPECT_EQ(DvAudio::Unpack(first, frame_size / 2, pcm.data(), pcm.size() * 2), 0);
        // 100 bytes hold 25 stereo samples, less than the sound of one frame. The answer is 0 and
        // not a partial count.
        EXPECT_EQ(DvAudio::Unpack(first, frame_size, pcm.data(), 100), 0);
    }
}

// 12-bit sound at 32 kHz, written into ffmpeg-made frames with known codes; ffmpeg reads the first
// pair back as the judge.
TEST(DvAudio, ExpandsTwelveBitSoundAsAnIndependentDecoderDoes) {
    if (!test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        const test::TwelveBitDv made = test::MakeTwelveBitDv(ntsc);
        const auto raw = test::ProcessHome().MakeFolder("dv-audio-12") / "twelve.s16";
        const auto decoded = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                            made.dv.string(), "-map", "0:a:0", "-f", "s16le", raw.string()});
        ASSERT_TRUE(decoded.ok()) << decoded.output;
        const std::string expected = test::ReadFileBytes(raw);
        const std::string frames = test::ReadFileBytes(made.dv);
        const size_t frame_size = ntsc ? 120000 : 144000;
        const auto* frame = reinterpret_cast<const uint8_t*>(frames.data());

        DvAudioInfo info;
        ASSERT_TRUE(DvAudio::GetInfo(frame, frame_size, &info));
        EXPECT_EQ(info.samples_per_second, 32000);
        EXPECT_EQ(info.bits, 12);
        EXPECT_EQ(info.samples, made.samples_per_frame);
        std::vector<int16_t> pcm(size_t(DvAudio::kMaxSamplesPerFrame) * 2);
        ASSERT_EQ(DvAudio::Unpack(frame, frame_size, pcm.data(), pcm.size() * 2), made.samples_per_frame);
        // Each stereo sample takes four bytes. ffmpeg decodes the whole file while one frame is
        // unpacked here, so the comparison below covers the first frame's length.
        ASSERT_EQ(expected.size(), size_t(made.samples_per_frame * made.frames) * 4);
        EXPECT_EQ(std::memcmp(pcm.data(), expected.data(), size_t(made.samples_per_frame) * 4), 0);
        // Index 10 is the left value of sample 5.
        EXPECT_EQ(pcm[2 * 5], 0) << "the bad-sample code is silence";
    }
}

// Sound packed into the frames of ffmpeg-made DV, frame after frame at the counts the rate asks for,
// is what ffmpeg then reads out of them; and what our own reader reads.
TEST(DvAudio, PacksSoundThatAnIndependentDecoderReadsBack) {
    if (!test::HaveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const auto folder = test::ProcessHome().MakeFolder("dv-audio-pack");
    struct Case {
        int rate;
        bool ntsc;
    };
    for (const Case c : {Case{48000, false}, Case{32000, false}, Case{48000, true}}) {
        SCOPED_TRACE(std::to_string(c.rate) + (c.ntsc ? " NTSC" : " PAL"));
        const auto dv = folder / "silent.dv";
        const auto packed = folder / "packed.dv";
        const auto raw = folder / "packed.s16";
        // anullsrc has no end of its own, so -t 0.4 is what stops the sound.
        auto made =
            test::RunTool({"ffmpeg",
                           "-hide_banner",
                           "-loglevel",
                           "error",
                           "-y",
                           "-f",
                           "lavfi",
                           "-i",
                           std::string("testsrc=size=") +
                               (c.ntsc ? "720x480:rate=30000/1001" : "720x576:rate=25") + ":duration=0.4",
                           "-f",
                           "lavfi",
                           "-i",
                           "anullsrc=sample_rate=" + std::to_string(c.rate),
                           "-t",
                           "0.4",
                           "-c:v",
                           "dvvideo",
                           "-pix_fmt",
                           c.ntsc ? "yuv411p" : "yuv420p",
                           "-c:a",
                           "pcm_s16le",
                           "-ac",
                           "2",
                           "-f",
                           "dv",
                           dv.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        std::string frames = test::ReadFileBytes(dv);
        const size_t frame_size = c.ntsc ? 120000 : 144000;
        // Five frames are the span over which NTSC counts at 48 kHz add up to a whole number, so
        // at least one full span is packed.
        ASSERT_GE(frames.size(), 5 * frame_size);
        std::vector<int16_t> sound;
        // The generator is not reset between frames, so the frames carry different sound and a
        // mix-up of their order would show.
        uint32_t noise = 12345;
        for (size_t at = 0, index = 0; at + frame_size <= frames.size(); at += frame_size, ++index) {
            // The count depends on the frame's index for NTSC, and Pack refuses a count that the
            // frame cannot hold.
            const int samples = DvAudio::SamplesPerFrame(int64_t(index), !c.ntsc, c.rate);
            std::vector<int16_t> pcm(size_t(samples) * 2);
            for (auto& value : pcm) {
                noise = noise * 1103515245u + 12345u;
                // Gives -30000 to 29999. The subtraction is unsigned and wraps, and the cast to 16
                // bits brings the sign back: a remainder of 0 becomes -30000.
                value = static_cast<int16_t>((noise >> 8) % 60000 - 30000);
            }
            // Pack writes straight into frames, and the same bytes are saved below as the file
            // that ffmpeg decodes.
            auto* frame = reinterpret_cast<uint8_t*>(frames.data() + at);
            ASSERT_TRUE(DvAudio::Pack(frame, frame_size, pcm.data(), samples, c.rate));
            std::vector<int16_t> back(size_t(DvAudio::kMaxSamplesPerFrame) * 2);
            ASSERT_EQ(DvAudio::Unpack(frame, frame_size, back.data(), back.size() * 2), samples);
            // back is sized for the largest frame, so the comparison stops at the length of pcm.
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), back.begin()));
            sound.insert(sound.end(), pcm.begin(), pcm.end());
        }
        {
            // The inner block ends the stream's life, which flushes and closes the file before
            // ffmpeg opens it.
            std::ofstream out(packed, std::ios::binary);
            out.write(frames.data(), std::streamsize(frames.size()));
        }
        made = test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", packed.string(),
                              "-f", "s16le", raw.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        const std::string expected = test::ReadFileBytes(raw);
        ASSERT_EQ(expected.size(), sound.size() * 2);
        EXPECT_EQ(std::memcmp(sound.data(), expected.data(), expected.size()), 0);
    }
    // The sound keeps its rate over the frames: 8008 samples in five NTSC frames.
    int five = 0;
    // 48000 * 1001 / 30000 is 1601.6 samples a frame, so no fixed count can keep the rate; five
    // times 1601.6 is 8008.
    for (int index = 0; index < 5; ++index)
        five += DvAudio::SamplesPerFrame(index, false, 48000);
    EXPECT_EQ(five, 8008);
    // 48000 / 25 is a whole number, so a PAL frame at this rate needs no varying count.
    EXPECT_EQ(DvAudio::SamplesPerFrame(7, true, 48000), 1920);
    // A count the frame cannot hold, or a rate it has no code for, leaves the frame alone.
    std::vector<uint8_t> frame(144000, 0);
    // Marks the otherwise empty frame as 625/50, to match its 144000 bytes.
    frame[3] = 0x80;
    std::vector<int16_t> pcm(4000, 7);
    // Each of the three calls breaks one condition: 1800 samples where PAL at 48 kHz has 1920, a
    // rate of 22050, and a buffer shorter than the frame. The 4000 source values cover 1920 stereo
    // samples, so a short source is not the cause.
    EXPECT_FALSE(DvAudio::Pack(frame.data(), frame.size(), pcm.data(), 1800, 48000));
    EXPECT_FALSE(DvAudio::Pack(frame.data(), frame.size(), pcm.data(), 1920, 22050));
    EXPECT_FALSE(DvAudio::Pack(frame.data(), 100000, pcm.data(), 1920, 48000));
    // Begins after byte 3, which was set by hand above.
    EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace fw
