#pragma once

// The reader of pictures held as "TARGA" resources: raw or run-length Targa data to 32-bit
// pixels (blue, green, red, alpha in memory; row 0 at the top), premultiplied by their alpha.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fw::titler {

struct TargaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row after row from the top
};

// None when the data are short, malformed or of a depth other than 16, 24 or 32 bits.
std::unique_ptr<TargaPicture> DecodeTarga(std::span<const std::uint8_t> data);
// The module holds no resource of this type, so every number answers none.
std::unique_ptr<TargaPicture> LoadTargaResource(int id);

}  // namespace fw::titler
