#pragma once

// Small layered skin documents for the kit's tests: each layer is a canvas of the document's size
// on which flat rectangles are painted, written raw with its transparency.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw::titler::test {

struct SkinLayer {
    std::string name;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height, top row first

    SkinLayer(std::string layer_name, int w, int h)
        : name(std::move(layer_name)), width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    // Paints r with the colour (0x00BBGGRR) and alpha.
    SkinLayer& Fill(RECT r, uint32_t colour, uint8_t alpha = 255) {
        for (int y = std::max(0, int(r.top)); y < std::min(height, int(r.bottom)); ++y)
            for (int x = std::max(0, int(r.left)); x < std::min(width, int(r.right)); ++x) {
                uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = uint8_t(colour), p[1] = uint8_t(colour >> 8), p[2] = uint8_t(colour >> 16), p[3] = alpha;
            }
        return *this;
    }
};

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v >> 16);
    PutU16(out, v & 0xFFFF);
}

// The document's bytes; every layer covers the whole document.
inline std::vector<uint8_t> SkinDocument(int width, int height, const std::vector<SkinLayer>& layers) {
    std::vector<uint8_t> out{'8', 'B', 'P', 'S'};
    PutU16(out, 1);
    out.insert(out.end(), 6, 0);
    PutU16(out, 3);
    PutU32(out, uint32_t(height));
    PutU32(out, uint32_t(width));
    PutU16(out, 8);
    PutU16(out, 3);
    PutU32(out, 0);
    PutU32(out, 0);
    std::vector<uint8_t> info;
    PutU16(info, uint32_t(layers.size()));
    const size_t n = size_t(width) * size_t(height);
    for (const auto& layer : layers) {
        for (int32_t v : {0, 0, height, width}) PutU32(info, uint32_t(v));
        PutU16(info, 4);
        for (int16_t id : {0, 1, 2, -1}) {
            PutU16(info, uint16_t(id));
            PutU32(info, uint32_t(n + 2));
        }
        info.insert(info.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm', 255, 0, 0, 0});
        std::vector<uint8_t> extra;
        PutU32(extra, 0);
        PutU32(extra, 0);
        extra.push_back(uint8_t(layer.name.size()));
        extra.insert(extra.end(), layer.name.begin(), layer.name.end());
        while (extra.size() % 4 != 0) extra.push_back(0);
        PutU32(info, uint32_t(extra.size()));
        info.insert(info.end(), extra.begin(), extra.end());
    }
    for (const auto& layer : layers)
        for (int channel : {0, 1, 2, 3}) {
            PutU16(info, 0);
            for (size_t i = 0; i < n; ++i) info.push_back(layer.rgba[i * 4 + size_t(channel)]);
        }
    PutU32(out, uint32_t(info.size() + 8));
    PutU32(out, uint32_t(info.size()));
    out.insert(out.end(), info.begin(), info.end());
    PutU32(out, 0);
    PutU16(out, 0);
    out.insert(out.end(), n * 3, 0);
    return out;
}

}  // namespace fw::titler::test
