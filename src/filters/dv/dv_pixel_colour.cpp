#include "filters/dv/dv_pixel_colour.h"

#include <algorithm>
#include <cmath>

namespace fw::dv {
namespace {

struct ColourConstants {
    int16_t y_gain, cb_to_b, cr_to_r, cb_to_g, cr_to_g;
};

ColourConstants DeriveColourConstants(double y_gain, double cb_to_b, double cr_to_r, double cb_to_g, double cr_to_g) {
    // The green pair is formed as one 32-bit integer whose halves are then read as signed lanes.
    const int32_t green = int32_t(std::trunc(32768 * cb_to_g)) + 65536 * int32_t(std::trunc(32768 * cr_to_g));
    return {int16_t(std::trunc(16384 * y_gain)), int16_t(std::trunc(8192 * cb_to_b)), int16_t(std::trunc(8192 * cr_to_r)),
            int16_t(uint16_t(uint32_t(green))), int16_t(uint16_t(uint32_t(green) >> 16))};
}

const ColourConstants kColour = DeriveColourConstants(1.164, 2.017, 1.596, -0.392, -0.813);

int16_t Saturate16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
int16_t HighHalf(int a, int b) { return int16_t((a * b) >> 16); }
uint8_t ToByte(int v) { return uint8_t(std::clamp(Saturate16(v + 16) >> 5, 0, 255)); }

}  // namespace

Rgb ToRgb(uint8_t y, uint8_t cb, uint8_t cr) {
    const int yt = HighHalf(int16_t((y - 16) * 128), kColour.y_gain);
    const int bt = HighHalf(int16_t((cb - 128) * 256), kColour.cb_to_b);
    const int rt = HighHalf(int16_t((cr - 128) * 256), kColour.cr_to_r);
    const int gt = int16_t(uint16_t(uint32_t(((cb - 128) * kColour.cb_to_g + (cr - 128) * kColour.cr_to_g) >> 10)));
    return {ToByte(Saturate16(yt + rt)), ToByte(Saturate16(yt + gt)), ToByte(Saturate16(yt + bt))};
}

}  // namespace fw::dv
