#pragma once

// Streams made with ffmpeg for the multiplexer's tests, projects of one title, and the outside
// reading of what the multiplexer wrote.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "disc/author/project.h"

namespace fw::test {

// A file in the process's home made once by `ffmpeg -v error -y ARGS... PATH`.
std::filesystem::path MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& args);
// MPEG-2 test pattern video with a sequence header before every GOP of `gop` pictures.
std::filesystem::path MakeVideo(const std::string& name, bool ntsc, int gop, double seconds,
                                const std::vector<std::string>& extra = {});
// A PCM WAVE file (format tag 1) of a stereo tone whose channels differ, with `bits` 16, 20 or 24,
// each sample left-justified in `container` bytes (0: its own whole bytes).
std::filesystem::path MakeWave(const std::string& name, int bits, double seconds, int channels = 2,
                               int container = 0);

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// What ffmpeg copies or decodes out of a file: `ffmpeg -i IN ARGS... -` (stdout).
std::vector<uint8_t> FfmpegOutput(const std::filesystem::path& in, const std::vector<std::string>& args);

// An engine project of one title set with one title of one VOB: the video, one audio group per
// audio path, and one cell and program per chapter start (seconds, the first 0).
std::unique_ptr<CDiscAuth_Project> OneTitle(const std::filesystem::path& root, const std::string& video,
                                            const std::vector<std::string>& audios,
                                            const std::vector<double>& chapters = {0});

// The sectors of a VOB file whose pack carries a system header (navigation packs).
size_t CountNavigationPacks(const std::vector<uint8_t>& vob);

// The lines of the mux error log under `root`.
std::vector<std::string> LogLines(const std::filesystem::path& root);

}  // namespace fw::test
