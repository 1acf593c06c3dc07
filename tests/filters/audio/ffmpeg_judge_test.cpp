/*
 * Resamples one second of a 1 kHz stereo tone from 32 to 48 kHz with the converter and with
 * ffmpeg, and compares the two results sample by sample. WavSamples reads the tone, so both start
 * from the same 16-bit data. The converter is fed blocks of 1000 frames, drained after each one
 * and emptied at the end, and the difference is then measured as a signal-to-noise ratio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "filters/audio/audio_converter.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// The samples of a PCM WAV file's data chunk.
std::vector<int16_t> WavSamples(const std::filesystem::path& path) {
    const auto bytes = ReadFile(path);
    // The first chunk follows the 12 bytes of RIFF header. Each chunk begins with a 4-byte name
    // and a 4-byte size.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            // A size field larger than the file is cut to the bytes present, which keeps the copy
            // within the buffer.
            size = uint32_t(std::min<size_t>(size, bytes.size() - at - 8));
            std::vector<int16_t> v(size / 2);
            std::memcpy(v.data(), &bytes[at + 8], v.size() * 2);
            return v;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

TEST(MixlaneConverterAgainstFfmpeg, A32KilohertzToneResampledTo48MatchesFfmpeg) {
    FW_REQUIRE_FFMPEG();
    const auto tone = fw::test::MakeTone({.frequency_hz = 1000, .seconds = 1.0, .sample_rate = 32000, .channels = 2});
    const auto input = WavSamples(tone);
    ASSERT_EQ(input.size(), 64000u);

    const auto judged_path = fw::test::ProcessHome().MakeFolder("conv") / "tone48.raw";
    const auto run = fw::test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", tone.string(), "-ar", "48000", "-f",
                                        "s16le", "-acodec", "pcm_s16le", judged_path.string()});
    ASSERT_TRUE(run.ok()) << run.output;
    const auto raw = ReadFile(judged_path);
    std::vector<int16_t> judged(raw.size() / 2);
    std::memcpy(judged.data(), raw.data(), judged.size() * 2);

    MixlaneHandle h = MixlaneCreate();
    MixlaneFormat in{}, out{};
    in.wfx = {1, 2, 32000, 128000, 4, 16, 0};
    in.layout = 2;
    out.wfx = {1, 2, 48000, 192000, 4, 16, 0};
    out.layout = 2;
    ASSERT_EQ(MixlaneInit(h, &in, &out, 9000), 0);
    std::vector<int16_t> ours;
    std::vector<int16_t> block(2400 * 2);
    // The 64000 samples divide exactly into 32 blocks of 2000, so every block really holds the
    // 1000 frames it claims.
    for (size_t at = 0; at < input.size(); at += 2 * 1000) {
        MixlaneBuffer give{const_cast<int16_t*>(&input[at]), 0, 0, 1000};
        const MixlaneBuffer* g = &give;
        for (;;) {
            MixlaneBuffer o{block.data(), 9600, 0, 0};
            // 1000 input frames make about 1500 output frames, so some rounds give no block of
            // 2400 and the rest waits in the converter.
            if (MixlaneSequence(h, g, &o) != 0) break;
            g = nullptr;
            EXPECT_EQ(o.frames, 2400u);
            ours.insert(ours.end(), block.begin(), block.end());
        }
    }
    MixlaneBuffer last{block.data(), 9600, 0, 0};
    ASSERT_EQ(MixlaneGetLast(h, &last), 0);
    ours.insert(ours.end(), block.begin(), block.begin() + last.bytes / 2);
    EXPECT_EQ(MixlaneClose(h), 1);
    // Both sizes count samples, so the tolerance is 48 frames, one millisecond.
    EXPECT_NEAR(double(ours.size()), double(judged.size()), 2 * 48.0);

    // Same phase and level as ffmpeg's resampling over the first tenth of a second. The position step is a whole
    // number of 1/32768 input frames, so the two drift apart by half an input frame over the second; the pitch
    // stays within 0.02 Hz.
    double signal = 0, error = 0;
    // Starts at frame 300, past the onset, where the two filters may treat the silence before the
    // sound differently.
    for (size_t i = 2 * 300; i < 2 * 4800 && i < ours.size() && i < judged.size(); ++i) {
        signal += double(judged[i]) * judged[i];
        error += (double(ours[i]) - judged[i]) * (double(ours[i]) - judged[i]);
    }
    ASSERT_GT(signal, 0);
    // 40 dB means an error energy below 1/10000 of the signal. The floor of 1 avoids dividing by
    // zero if the two agree exactly.
    EXPECT_GT(10 * std::log10(signal / std::max(error, 1.0)), 40.0);
}

}  // namespace
