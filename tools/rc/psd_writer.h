#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fw::rc {

// One layer of a document being written: its name and its pixels over the whole document, four
// bytes a pixel in red, green, blue, alpha order, rows from the top. A layer is stored cut to the
// bounding box of its visible pixels.
struct PsdLayer {
    std::string name;
    std::vector<uint8_t> rgba;
};

// A layered Photoshop document of 8-bit RGB layers with transparency: PackBits channels (raw when
// that is smaller), no image resources, "8BIM" blocks only, and the composite image of the given
// pixels (RGBA, alpha ignored). Layers are listed bottom first.
std::vector<uint8_t> WritePsd(int width, int height, const std::vector<PsdLayer>& layers,
                              const std::vector<uint8_t>& composite);

// PackBits, as the format uses it, of one row.
std::vector<uint8_t> PackBits(const uint8_t* row, size_t count);

}  // namespace fw::rc
