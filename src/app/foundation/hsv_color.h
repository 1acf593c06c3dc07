#pragma once

#include <cstdint>

namespace fw {

// The colour model of the chroma-key panel and the colour effect, in integer steps: hue 0 to 1023
// for a full turn, saturation and value 0 to 1024, alpha 0 to 255. Pixels are 0xAARRGGBB.
class HsvColor {
public:
    HsvColor() = default;
    HsvColor(int32_t hue, int32_t saturation, int32_t value, int32_t alpha)
        : hue(hue), saturation(saturation), value(value), alpha(alpha) {}

    // A black pixel leaves hue and saturation as they were, and a grey one the hue.
    void FromArgb(uint32_t pixel);
    uint32_t ToArgb() const;

    int32_t hue = 0;
    int32_t saturation = 0;
    int32_t value = 0;
    int32_t alpha = 255;
};

}  // namespace fw
