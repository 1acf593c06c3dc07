#pragma once

#include <cstdint>

namespace fw::mpeg {

// The layer I/II synthesis window: D[i] = kSynthesisWindow[i] / 65536.
extern const int32_t kSynthesisWindow[512];

}  // namespace fw::mpeg
