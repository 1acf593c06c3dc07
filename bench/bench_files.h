#pragma once

// A benchmark's own temporary folder, removed when the program ends, and shell commands that must
// succeed.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// "fw-bench-NAME-PID" in the temporary folder; one per program.
inline const std::filesystem::path& BenchFolder(const std::string& name) {
    static const std::filesystem::path folder = [&] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// Runs the command; a failure ends the program, as a benchmark without its input means nothing.
inline void RunOrAbort(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        std::abort();
}
