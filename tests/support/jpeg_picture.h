#pragma once

// A YUY2 picture as a camera's own compressor gives it: one baseline JPEG picture in 4:2:2.

#include <cstdint>
#include <vector>

namespace fw::test {

std::vector<uint8_t> Yuy2ToJpeg(const uint8_t* yuy2, int width, int height, int stride = 0);

}  // namespace fw::test
