#pragma once

// The kinds of WAV file that recorders and converters write, made by ffmpeg at test time (one second
// each, every channel its own level rising and falling), and ffmpeg's own reading of them to compare
// loudness over time with.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

struct SoundKind {
    const char* name;
    const char* codec;
    int channels;
    int rate;
    bool plain_header;  // the format chunk rewritten without the extension ffmpeg writes
};

// Each channel its own level, rising and falling over the second, so that loudness over time and a
// channel mixed into the wrong side both show.
inline const SoundKind kSoundKinds[] = {
    {"8-bit mono 8 kHz", "pcm_u8", 1, 8000, false},
    {"16-bit stereo 44.1 kHz", "pcm_s16le", 2, 44100, false},
    {"24-bit stereo 48 kHz, extensible", "pcm_s24le", 2, 48000, false},
    {"24-bit stereo 48 kHz, plain header", "pcm_s24le", 2, 48000, true},
    {"32-bit mono 96 kHz, extensible", "pcm_s32le", 1, 96000, false},
    {"32-bit stereo 32 kHz, plain header", "pcm_s32le", 2, 32000, true},
    {"32-bit float stereo 22.05 kHz, extensible", "pcm_f32le", 2, 22050, false},
    {"32-bit float mono 11.025 kHz, plain header", "pcm_f32le", 1, 11025, true},
    {"16-bit 5.1 48 kHz", "pcm_s16le", 6, 48000, false},
    {"24-bit 5.1 96 kHz", "pcm_s24le", 6, 96000, false},
};

inline std::string Expressions(int channels) {
    const char* levels[] = {"0.5", "0.3", "0.4", "0.6", "0.2", "0.25"};
    std::string exprs;
    for (int c = 0; c < channels; ++c) {
        if (c)
            exprs += "|";
        exprs += std::string(levels[c]) + "*sin(2*PI*" + std::to_string(300 + 110 * c) +
                 "*t)*(0.1+0.9*abs(sin(PI*t*" + std::to_string(c + 1) + ")))";
    }
    return exprs;
}

inline std::vector<char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The same file with a 16-byte format chunk whose tag is the extension's sub-format.
inline void RewriteWithPlainHeader(const std::filesystem::path& path) {
    std::vector<char> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 68u);
    ASSERT_EQ(std::string(bytes.data() + 12, 4), "fmt ");
    uint32_t fmt_size;
    std::memcpy(&fmt_size, bytes.data() + 16, 4);
    ASSERT_EQ(fmt_size, 40u);
    std::vector<char> out(bytes.begin(), bytes.begin() + 20);
    const uint32_t plain = 16;
    std::memcpy(out.data() + 16, &plain, 4);
    out.insert(out.end(), bytes.begin() + 20, bytes.begin() + 36);
    std::memcpy(out.data() + 20, bytes.data() + 44, 2);  // the sub-format's first two bytes are the tag
    out.insert(out.end(), bytes.begin() + 20 + 40, bytes.end());
    const uint32_t riff = uint32_t(out.size() - 8);
    std::memcpy(out.data() + 4, &riff, 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(out.data(), std::streamsize(out.size()));
}

inline std::filesystem::path MakeSound(const SoundKind& kind) {
    const auto path = test::ProcessHome().Root() / (std::string(kind.codec) + "-" + std::to_string(kind.channels) +
                                                    "-" + std::to_string(kind.rate) +
                                                    (kind.plain_header ? "-plain" : "") + ".wav");
    const auto made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "aevalsrc=exprs='" + Expressions(kind.channels) +
                                         "':s=" + std::to_string(kind.rate) + ":d=1",
                                     "-c:a", kind.codec, path.string()});
    EXPECT_TRUE(made.ok()) << made.output;
    if (kind.plain_header)
        RewriteWithPlainHeader(path);
    return path;
}

// ffmpeg's own reading of the file as 16-bit PCM of `channels` channels; a mono file read as stereo
// has the same sound on both sides, as the program's readers give it.
inline std::vector<int16_t> DecodeWithFfmpeg(const std::filesystem::path& file, int channels, int file_channels = 0) {
    const auto raw = file.string() + ".raw";
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", file.string()};
    if (file_channels == 1 && channels == 2)
        argv.insert(argv.end(), {"-af", "pan=stereo|c0=c0|c1=c0"});
    else
        argv.insert(argv.end(), {"-ac", std::to_string(channels)});
    argv.insert(argv.end(), {"-f", "s16le", "-c:a", "pcm_s16le", raw});
    const auto decoded = RunTool(argv);
    EXPECT_TRUE(decoded.ok()) << decoded.output;
    const std::vector<char> bytes = ReadBytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Loudness in dB of full scale of each channel over each 50 ms.
inline std::vector<double> Loudness(const std::vector<int16_t>& samples, int channels, int rate) {
    const size_t window = size_t(rate) / 20;
    std::vector<double> out;
    const size_t frames = samples.size() / size_t(channels);
    for (size_t start = 0; start + window <= frames; start += window)
        for (int c = 0; c < channels; ++c) {
            double sum = 0;
            for (size_t i = start; i < start + window; ++i)
                sum += double(samples[i * channels + c]) * samples[i * channels + c];
            out.push_back(10 * std::log10(std::max(sum / double(window), 1.0) / (32768.0 * 32768.0)));
        }
    return out;
}

// The largest difference in loudness between two readings of a sound, in dB, window by window;
// infinite when they differ in length.
inline double LoudnessDifference(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, int channels,
                                 int rate) {
    const std::vector<double> a = Loudness(ours, channels, rate), b = Loudness(theirs, channels, rate);
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

}  // namespace fw::test
