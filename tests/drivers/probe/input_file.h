#pragma once

#include <string>

namespace fw::probe {

// A ProbeError naming `path` and the reason when it is no file that can be read.
void CheckInputFile(const std::string& path);

}  // namespace fw::probe
