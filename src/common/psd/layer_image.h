#pragma once

#include <cstdint>
#include <vector>

namespace fw::psd {

// A rendered layer: 8, 24 or 32 bits a pixel, blue, green, red (and alpha) in that byte order,
// rows from the top, each row padded to 4 bytes as device-independent bitmaps are.
struct LayerImage {
    int width = 0;
    int height = 0;
    int bits = 0;
    int stride = 0;
    std::vector<uint8_t> bytes;

    LayerImage() = default;
    LayerImage(int w, int h, int bit_count) { Create(w, h, bit_count); }

    // Sizes the image and clears it; a negative size is taken as 0.
    void Create(int w, int h, int bit_count);
    int BytesPerPixel() const { return bits / 8; }
    uint8_t* Row(int y) { return bytes.data() + size_t(y) * size_t(stride); }
    const uint8_t* Row(int y) const { return bytes.data() + size_t(y) * size_t(stride); }
};

}  // namespace fw::psd
