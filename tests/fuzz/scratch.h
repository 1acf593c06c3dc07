#pragma once

// The files a fuzz target writes its inputs to: a folder of the process's own in the temporary
// folder, made on first use and removed with everything in it when the process ends. The target's
// home is in it too (scratch_home.cpp).

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fw::fuzzing {

inline const std::filesystem::path& ScratchFolder() {
    // Never destroyed, so that the removal at exit still has it.
    static const std::filesystem::path* folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fw-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(), ignored);
        });
        return made;
    }();
    return *folder;
}

inline std::string ScratchPath(const std::string& name) { return (ScratchFolder() / name).string(); }

// Writes `size` bytes to the scratch file `name` in place of what it held; its path.
inline std::string WriteScratch(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchPath(name);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);
    return path;
}

}  // namespace fw::fuzzing
