#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fw::test {

// A file's whole contents as they are on disk; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fw::test
