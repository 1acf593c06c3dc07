/*
 * Makes media files for the codec tests with ffmpeg and examines them with ffprobe. The files lie
 * in one folder of the process's test home, and a file's presence there is the only sign that it
 * has been made. A tool that fails is recorded as a test failure with its output, but the call
 * still goes on and returns what it has.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

std::filesystem::path FixturePath(const std::string& name) { return ProcessHome().Root() / "codec-fixtures" / name; }

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

std::vector<uint8_t> MakeWithFfmpeg(const std::string& name, const std::vector<std::string>& arguments) {
    const auto path = FixturePath(name);
    // The name alone decides: a second call with the same name and other arguments gets the first
    // file, so each variant needs its own name.
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        std::vector<std::string> argv{"ffmpeg", "-y", "-loglevel", "error"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        argv.push_back(path.string());
        const auto result = RunTool(argv);
        EXPECT_TRUE(result.ok()) << result.output;
    }
    return ReadAll(path);
}

std::vector<std::string> ProbeLines(const std::filesystem::path& path, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"ffprobe", "-v", "error", "-of", "csv=p=0"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path.string());
    const auto result = RunTool(argv);
    EXPECT_TRUE(result.ok()) << result.output;
    std::vector<std::string> lines;
    std::istringstream in(result.output);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ',' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // A line such as "I," has become "I" by now. One made up of separators alone is empty and
        // dropped, so it does not count as a packet or frame.
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

}  // namespace fw::test
