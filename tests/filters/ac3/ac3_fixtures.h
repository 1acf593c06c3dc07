#pragma once

// AC-3 streams made by ffmpeg at test time, and ffmpeg's own decoding of them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fw::ac3::test {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

// Runs ffmpeg with `input_args` (the lavfi sources and filters) and encodes to AC-3 at `bitrate`
// into the test home under `name`; returns the stream's bytes. Fails the test when ffmpeg does.
std::vector<uint8_t> MakeAc3(const std::string& name, const std::vector<std::string>& input_args,
                             const std::string& bitrate);
// ffmpeg's decoding of a stream file, as interleaved 16-bit samples with `channels` channels (0: the
// stream's own layout, unmixed).
std::vector<int16_t> DecodeWithFfmpeg(const std::string& name, int channels);

// Stereo 16-bit samples of a whole stream through the decoder's stream transform.
struct Decoded {
    std::vector<int16_t> samples;
    uint32_t frames = 0, errors = 0;
};
Decoded DecodeStream(const std::vector<uint8_t>& stream);

// Sync frames of a stream in A/52 byte order: offsets and lengths.
std::vector<std::pair<size_t, size_t>> Frames(const std::vector<uint8_t>& stream);

double RmsDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t to);

}  // namespace fw::ac3::test
