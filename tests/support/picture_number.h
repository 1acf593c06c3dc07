#pragma once

// The number that a picture of the numbered test videos shows, read from its grey levels; -1 when
// none can be read. For decoded pictures of 24 or 32 bits.

#include <cstdint>
#include <vector>

#include "common/bitmap/dib.h"
#include "support/media_fixtures.h"

namespace fw::test {

inline int NumberShown(const Dib& dib) {
    const int width = dib.Width();
    const int height = dib.Height();
    std::vector<uint8_t> luma(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const BYTE* p = dib.PixelAddress(x, y);
            luma[size_t(y) * width + x] = uint8_t((p[0] + p[1] + p[2]) / 3);
        }
    return ReadFrameNumber(luma.data(), width, height, width);
}

}  // namespace fw::test
