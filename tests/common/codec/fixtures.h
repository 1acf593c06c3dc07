#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fw::test {

// Runs ffmpeg with these arguments (after "-y -loglevel error") writing `name` in the test home,
// once per name and process, and returns the file's bytes.
std::vector<uint8_t> MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& arguments);
std::filesystem::path FixturePath(const std::string& name);
std::vector<uint8_t> ReadAll(const std::filesystem::path& path);
// One line of ffprobe's compact output per packet or frame, e.g. ffprobe -show_entries frame=pict_type.
std::vector<std::string> ProbeLines(const std::filesystem::path& path, const std::vector<std::string>& arguments);

}  // namespace fw::test
