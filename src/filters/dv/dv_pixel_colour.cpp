#include "filters/dv/dv_pixel_colour.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <iterator>
#include <mutex>

#include "components/colour/colour.h"

namespace fw::dv {
namespace {

ColourConstants DeriveColourConstants(double y_gain, double cb_to_b, double cr_to_r, double cb_to_g, double cr_to_g) {
    // The green pair is formed as one 32-bit integer whose halves are then read as signed lanes.
    const int32_t green = int32_t(std::trunc(32768 * cb_to_g)) + 65536 * int32_t(std::trunc(32768 * cr_to_g));
    return {int16_t(std::trunc(16384 * y_gain)), int16_t(std::trunc(8192 * cb_to_b)), int16_t(std::trunc(8192 * cr_to_r)),
            int16_t(uint16_t(uint32_t(green))), int16_t(uint16_t(uint32_t(green) >> 16))};
}

const ColourConstants kDefaultColour = DeriveColourConstants(1.164, 2.017, 1.596, -0.392, -0.813);

// Every set of constants ever loaded stays alive, so a conversion running on another thread never
// reads freed memory; a library gives one matrix, so the list stays tiny.
std::mutex g_load_lock;
std::deque<ColourConstants> g_loaded;
std::atomic<const ColourConstants*> g_colour{&kDefaultColour};

int16_t Saturate16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }
int16_t HighHalf(int a, int b) { return int16_t((a * b) >> 16); }
uint8_t ToByte(int v) { return uint8_t(std::clamp(Saturate16(v + 16) >> 5, 0, 255)); }

}  // namespace

void LoadColourCoefficients() {
    // Rows blue, green, red, fourth; columns Cb, Y, Cr, fourth.
    double matrix[16] = {};
    if (colour::CSC_ReadCoef_YUVRGB(matrix) < 0) return;
    const ColourConstants loaded = DeriveColourConstants(matrix[5], matrix[0], matrix[10], matrix[4], matrix[6]);
    std::lock_guard hold(g_load_lock);
    const auto same = [&](const ColourConstants& c) {
        return c.y_gain == loaded.y_gain && c.cb_to_b == loaded.cb_to_b && c.cr_to_r == loaded.cr_to_r &&
               c.cb_to_g == loaded.cb_to_g && c.cr_to_g == loaded.cr_to_g;
    };
    auto found = std::find_if(g_loaded.begin(), g_loaded.end(), same);
    if (found == g_loaded.end()) {
        g_loaded.push_back(loaded);   // keeps the earlier elements where they are
        found = std::prev(g_loaded.end());
    }
    g_colour.store(&*found, std::memory_order_release);
}

ColourConstants CurrentColourConstants() { return *g_colour.load(std::memory_order_acquire); }

Rgb ToRgb(uint8_t y, uint8_t cb, uint8_t cr) {
    const ColourConstants& k = *g_colour.load(std::memory_order_acquire);
    const int yt = HighHalf(int16_t((y - 16) * 128), k.y_gain);
    const int bt = HighHalf(int16_t((cb - 128) * 256), k.cb_to_b);
    const int rt = HighHalf(int16_t((cr - 128) * 256), k.cr_to_r);
    const int gt = int16_t(uint16_t(uint32_t(((cb - 128) * k.cb_to_g + (cr - 128) * k.cr_to_g) >> 10)));
    return {ToByte(Saturate16(yt + rt)), ToByte(Saturate16(yt + gt)), ToByte(Saturate16(yt + bt))};
}

}  // namespace fw::dv
