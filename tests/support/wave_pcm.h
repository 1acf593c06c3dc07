#pragma once

// The samples of a 16-bit stereo WAV file with a plain 44-byte header, as the music engine and the CD
// readers write them, and their loudness over a stretch of time (header only).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace fw::test {

struct Pcm {
    uint32_t rate = 0, channels = 0, frames = 0;
    std::vector<int16_t> samples;
};

// Empty for a file that is not such a WAV file.
inline Pcm ReadWave(const std::filesystem::path& path) {
    const std::string bytes = ReadFileBytes(path);
    Pcm pcm;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(36, 4, "data") != 0)
        return pcm;
    const auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | uint8_t(bytes[at + size_t(i)]);
        return v;
    };
    pcm.channels = le(22, 2);
    pcm.rate = le(24, 4);
    const uint32_t data = le(40, 4);
    pcm.frames = data / 4;
    pcm.samples.resize(data / 2);
    std::memcpy(pcm.samples.data(), bytes.data() + 44, std::min<size_t>(data, bytes.size() - 44));
    return pcm;
}

// The root mean square of the samples from `from_s` to `to_s` seconds.
inline double Rms(const Pcm& pcm, double from_s, double to_s) {
    const size_t a = size_t(from_s * pcm.rate) * 2, b = std::min(pcm.samples.size(), size_t(to_s * pcm.rate) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    return b > a ? std::sqrt(sum / double(b - a)) : 0;
}

}  // namespace fw::test
