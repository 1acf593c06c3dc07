/*
 * Checks WaveFile's PCM reading against answers obtained elsewhere: a tone's known pitch and
 * amplitude, or the samples ffmpeg decodes from the same file. Each test makes a sound file,
 * encodes it again if another codec is wanted, opens it as a WaveFile and reads into a byte
 * buffer, which AsSamples turns into 16-bit values for comparison. Read results count frames, one
 * sample per channel, so indexes into interleaved data are multiplied by the channel count.
 * FW_REQUIRE_FFMPEG has to stay ahead of the helpers that run ffmpeg.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/media/files/wave_file.h"
#include "common/graph/media_type_util.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/sound_kinds.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The count is in 16-bit samples over all channels, so a stereo read of 250 frames needs 500; the
// buffer must hold twice that many bytes.
std::vector<int16_t> AsSamples(const std::vector<BYTE>& bytes, size_t count) {
    std::vector<int16_t> out(count);
    std::memcpy(out.data(), bytes.data(), count * 2);
    return out;
}

// Upward zero crossings per second of one channel of interleaved samples.
double Frequency(const std::vector<int16_t>& samples, int channels, int channel, double rate) {
    int crossings = 0;
    const size_t frames = samples.size() / size_t(channels);
    // A zero sample counts as already risen, so a wave touching zero is counted once. Half a
    // second at 48 kHz is 24000 frames with about 500 rises of a 1 kHz tone: 500 * 48000 / 24000 =
    // 1000.
    for (size_t i = 1; i < frames; ++i)
        if (samples[(i - 1) * channels + channel] < 0 && samples[i * channels + channel] >= 0)
            ++crossings;
    return crossings * rate / double(frames);
}

// The file's sound as ffmpeg decodes it to 16-bit PCM of its own layout.
std::vector<int16_t> DecodedByFfmpeg(const std::filesystem::path& path) {
    const auto raw = path.parent_path() / (path.stem().string() + ".s16");
    const auto result =
        test::RunTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path.string(), "-f", "s16le", raw.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    const std::string bytes = test::ReadFileBytes(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

std::filesystem::path Encode(const std::filesystem::path& source, const std::string& codec, const std::string& name) {
    const auto out = source.parent_path() / name;
    const auto result = test::RunTool(
        {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", source.string(), "-c:a", codec, out.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    if (codec == "adpcm_ima_wav") {
        // The encoder states its nominal bit rate as bytes per second; a reader finds the samples of
        // a block from the true rate, as other encoders write it.
        std::string bytes = test::ReadFileBytes(out);
        // The casts to uint8_t keep bytes of 0x80 and above from sign-extending into the upper
        // bits. The fixed offsets rely on the fmt chunk coming straight after the 12-byte RIFF
        // header: rate at 24, byte rate at 28, block size at 32, samples per block at 38.
        const auto u16 = [&](size_t at) { return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8; };
        const unsigned rate = u16(24) | u16(26) << 16;
        const unsigned block = u16(32);
        const unsigned per_block = u16(38);
        // For 22050 Hz stereo with 1024-byte blocks of 1017 samples this is 22050 * 1024 / 1017 =
        // 22201 bytes per second, stored low byte first.
        const unsigned average = unsigned(uint64_t(rate) * block / per_block);
        for (int i = 0; i < 4; ++i)
            bytes[size_t(28 + i)] = char(average >> (8 * i));
        std::ofstream(out, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    return out;
}

TEST(PcmReading, ResamplesMonoToStereoAtTheSamePitch) {
    FW_REQUIRE_FFMPEG();
    test::ToneSpec spec;
    spec.sample_rate = 44100;
    spec.channels = 1;
    RefPtr<WaveFile> file(new WaveFile(test::MakeTone(spec).string(), 1, 0));
    ASSERT_TRUE(file->IsOpen());
    const WAVEFORMATEX wanted = PcmWaveFormat(48000, 16, 2);
    for (bool resample : {true, false}) {
        SCOPED_TRACE(resample ? "built-in resampler" : "conversion stream");
        // Half a second: 96000 bytes at 4 bytes a frame are 24000 frames. The lower bound lets a
        // converter fall up to 99 frames short; the upper one also keeps AsSamples inside the
        // buffer.
        std::vector<BYTE> buffer(48000 * 4 / 2);
        const int got = file->ReadPcmSamples(&wanted, unsigned(buffer.size()), buffer.data(), 0, resample, 0);
        ASSERT_GT(got, 23900);
        ASSERT_LE(got, 24000);
        const auto samples = AsSamples(buffer, size_t(got) * 2);
        // 97 is one more than two 48-sample periods of the tone, so successive checks move through
        // its phases instead of hitting the same point.
        for (int i = 0; i < got; i += 97)
            ASSERT_EQ(samples[size_t(i) * 2], samples[size_t(i) * 2 + 1]);
        EXPECT_NEAR(Frequency(samples, 2, 0, 48000), 1000, 5);
    }
}

TEST(PcmReading, CopiesItsOwnFormatAndStartsWhereAsked) {
    test::ToneSpec spec;
    FW_REQUIRE_FFMPEG();
    const auto path = test::MakeTone(spec);
    RefPtr<WaveFile> file(new WaveFile(path.string(), 1, 0));
    ASSERT_TRUE(file->IsOpen());
    const auto expected = DecodedByFfmpeg(path);
    // Room for 250 whole stereo frames and 3 spare bytes. The read asks for 1000 frames, but the
    // buffer limits it to 1003 / 4 = 250, and start frame 100 becomes sample 200 in the reference.
    std::vector<BYTE> buffer(1003);
    EXPECT_EQ(file->ReadPcm(100, 1000, buffer.data(), int(buffer.size()), false), 250);
    EXPECT_EQ(std::memcmp(buffer.data(), expected.data() + 200, 1000), 0);
}

TEST(PcmReading, ExpandsMuLawAndAdpcmLikeAnIndependentDecoder) {
    FW_REQUIRE_FFMPEG();
    test::ToneSpec spec;
    spec.sample_rate = 22050;
    const auto tone = test::MakeTone(spec);
    struct Case {
        const char* codec;
        const char* name;
        // Largest allowed difference per 16-bit sample; mu-law expansion is a fixed mapping, so it
        // must match exactly.
        int tolerance;
    };
    // IMA decoders may round each step's difference their own way; the error stays far below one
    // quantiser step.
    for (const Case c : {Case{"pcm_mulaw", "mulaw.wav", 0}, Case{"adpcm_ima_wav", "ima.wav", 64}}) {
        SCOPED_TRACE(c.codec);
        const auto path = Encode(tone, c.codec, c.name);
        RefPtr<WaveFile> file(new WaveFile(path.string(), 1, 0));
        ASSERT_TRUE(file->IsOpen());
        const WAVEFORMATEX* pcm = file->GetPcmWaveFormatEx();
        ASSERT_NE(pcm, nullptr);
        EXPECT_EQ(pcm->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(pcm->wBitsPerSample, 16);
        EXPECT_EQ(pcm->nSamplesPerSec, 22050u);
        const auto expected = DecodedByFfmpeg(path);
        // A read from inside the stream, starting within a compressed block (IMA blocks hold 1017
        // samples here), and reaching no further than that block.
        const int start = 1500;
        // Frame 1500 lies 483 samples into the second block, and the last frame read, 1999, comes
        // before that block's end at 2034. The reference covers the whole file, so its index
        // starts at 1500 * 2.
        std::vector<BYTE> buffer(2000);
        const int got = file->ReadPcm(start, 500, buffer.data(), int(buffer.size()), false);
        ASSERT_EQ(got, 500);
        const auto samples = AsSamples(buffer, 1000);
        int worst = 0;
        for (size_t i = 0; i < samples.size(); ++i)
            worst = std::max(worst, std::abs(samples[i] - expected[size_t(start) * 2 + i]));
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(PcmReading, ReachesEightBitsFromMuLawInTwoStages) {
    FW_REQUIRE_FFMPEG();
    test::ToneSpec spec;
    spec.sample_rate = 8000;
    spec.channels = 1;
    const auto path = Encode(test::MakeTone(spec), "pcm_mulaw", "mulaw8k.wav");
    RefPtr<WaveFile> file(new WaveFile(path.string(), 1, 0));
    ASSERT_TRUE(file->IsOpen());
    const auto expected = DecodedByFfmpeg(path);
    const WAVEFORMATEX eight = PcmWaveFormat(8000, 8, 1);
    std::vector<BYTE> buffer(800);
    ASSERT_EQ(file->ReadPcmSamples(&eight, 800, buffer.data(), 400, false, 0), 800);
    // Eight-bit PCM is unsigned around 128, so byte 130 stands for (130 - 128) * 256 = 512. The
    // margin of 256 is one 8-bit step, which admits rounding as well as truncation.
    for (int i = 0; i < 800; ++i)
        ASSERT_NEAR((int(buffer[size_t(i)]) - 128) * 256, expected[size_t(400 + i)], 256) << i;
}

TEST(PcmReading, EveryKindOfSoundFileReadsAsFfmpegReadsIt) {
    FW_REQUIRE_FFMPEG();
    for (const test::SoundKind& kind : test::kSoundKinds) {
        SCOPED_TRACE(kind.name);
        const auto path = test::MakeSound(kind);
        RefPtr<WaveFile> file(new WaveFile(path.string(), 1, 0));
        ASSERT_TRUE(file->IsOpen());
        EXPECT_EQ(file->GetLength(), unsigned(kind.rate));
        ASSERT_TRUE(file->CanReadPcm());
        // 16-bit stereo at the file's rate, as the waveform and the sound tools read it.
        const WAVEFORMATEX stereo = PcmWaveFormat(DWORD(kind.rate), 16, 2);
        std::vector<BYTE> buffer(size_t(kind.rate) * 4);
        const int got = file->ReadPcmSamples(&stereo, unsigned(buffer.size()), buffer.data(), 0, false, 0);
        ASSERT_EQ(got, kind.rate);
        EXPECT_LT(test::LoudnessDifference(AsSamples(buffer, size_t(got) * 2), test::DecodeWithFfmpeg(path, 2, kind.channels), 2,
                                           kind.rate),
                  0.2);
        // The movie's sound tracks take the file as its parser delivers it: 16-bit PCM, at most stereo.
        CMediaType delivered;
        ASSERT_TRUE(MediaTypeUtil::SetAudioTypeFromFile(delivered, path.string()));
        const WAVEFORMATEX* wave = MediaTypeUtil::GetWaveFormat(delivered);
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(wave->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wave->wBitsPerSample, 16);
        EXPECT_EQ(wave->nChannels, std::min(kind.channels, 2));
        EXPECT_EQ(wave->nSamplesPerSec, DWORD(kind.rate));
        // The waveform's peaks, from the quarter second on.
        const int from = kind.rate / 4;
        const std::vector<int16_t> own = test::DecodeWithFfmpeg(path, kind.channels);
        int peak = 0;
        // The reference is the largest magnitude over all channels in 50 frames. Passing the
        // file's own rate to GetPeakLevels makes its position a frame number. The margin grows
        // with the peak: 2 + 8000 / 200 = 42 for a peak of 8000.
        for (size_t i = size_t(from) * kind.channels; i < size_t(from + 50) * kind.channels; ++i)
            peak = std::max(peak, std::abs(int(own[i])));
        short low = 0, high = 0;
        file->GetPeakLevels(from, kind.rate, low, high);
        EXPECT_NEAR(high, peak, 2 + peak / 200);
    }
}

TEST(PcmReading, PeakLevelsScanFiftySamples) {
    test::ToneSpec spec;
    FW_REQUIRE_FFMPEG();
    spec.amplitude = 0.25;
    RefPtr<WaveFile> file(new WaveFile(test::MakeTone(spec).string(), 1, 0));
    short low = 0;
    short high = 0;
    // 50 samples at 48 kHz cover a full 1 kHz period.
    file->GetPeakLevels(0, 48000, low, high);
    EXPECT_NEAR(high, 32767 / 4, 200);
    EXPECT_EQ(low, -high);
    // Position 100 at 100 per second is one second in, where the tone has ended. The first call
    // left about 8191 in high, so the zero shows that it is written even when there is no sound to
    // scan.
    file->GetPeakLevels(100, 100, low, high);
    EXPECT_EQ(high, 0);
}

}  // namespace
}  // namespace fw
