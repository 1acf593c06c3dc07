#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw::discmenu {

// Writes `bytes` to `path` whole or not at all. False with `error` naming the file otherwise.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace fw::discmenu
