#pragma once

#include <string>
#include <vector>

namespace fw::test {

// What a tool said and how it ended: the exit code (128 + signal when a signal ended it, -1 when
// it could not be started) and its standard output and error together, in the order written.
struct ToolResult {
    int exit_code = -1;
    std::string output;
    bool ok() const { return exit_code == 0; }
};

// Runs a program with these arguments (argv[0] is the program, looked up in PATH), no shell, with
// standard input from /dev/null.
ToolResult RunTool(const std::vector<std::string>& argv);

// The output without the lines that contain `remark` (a tool's known remark that is no fault).
std::string WithoutLinesContaining(const std::string& output, const std::string& remark);

// What ffmpeg's raw DV reader says of frames whose subcode carries no time code pack (ours carry
// none); the pictures decode all the same.
inline constexpr char kNoTimecodeRemark[] = "Detected timecode is invalid";

// Whether a program of that name can be found in PATH.
bool HaveTool(const std::string& name);

}  // namespace fw::test

// Skips the current test, with the reason, when ffmpeg or ffprobe is not installed.
#define FW_REQUIRE_FFMPEG()                                                        \
    do {                                                                           \
        if (!::fw::test::HaveTool("ffmpeg") || !::fw::test::HaveTool("ffprobe")) { \
            GTEST_SKIP() << "ffmpeg is not installed";                             \
        }                                                                          \
    } while (false)
