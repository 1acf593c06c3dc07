/*
 * Converts colours between packed RGB, hue-saturation-value and video luma and chroma, in integers
 * on scales of 1024. One shared set of lookup tables serves the level conversions and the sines
 * and cosines behind the video hue. The level functions clamp their argument before indexing, so
 * out-of-range input gives the end entry of a table. Integer division truncates, so a colour taken
 * there and back can come out a step lower.
 */
#include "titler/model/geometry/hsv_color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace fw::titler {

namespace {

struct Tables {
    std::array<int, 256> to1024;
    std::array<int, 1025> to255;
    std::array<int, 361> cosine, sine;  // scaled by 1024
    std::array<int, 256> luma_forward, chroma_forward, luma_back, chroma_back;

    Tables() {
        for (int i = 0; i < 256; ++i)
            to1024[i] = i * 1024 / 255;
        // Truncates like the table above: 0 and 255 survive the round trip, but 128 goes to 514
        // and returns as 127.
        for (int j = 0; j <= 1024; ++j)
            to255[j] = j * 255 / 1024;
        for (int degree = 0; degree <= 360; ++degree) {
            const double r = degree * 0.017453292519943295;
            cosine[degree] = int(std::lround(std::cos(r) * 1024));
            sine[degree] = int(std::lround(std::sin(r) * 1024));
        }
        for (int i = 0; i < 256; ++i) {
            luma_forward[i] = (i * 219 + 128) / 255 + 16;
            // Signed about zero: 0 gives -112, 128 gives 0 and 255 gives 112.
            chroma_forward[i] = (i * 225 - 28672) / 255;
            luma_back[i] = i < 16 ? 0 : i < 235 ? (255 * (i - 16) + 110) / 219 : 255;
            // Indexed by a chroma byte whose middle is 128, not by the signed value chroma_forward
            // yields: 128 gives 0 and 240 gives 127.
            chroma_back[i] = i < 16 ? -128 : i <= 240 ? (255 * (i - 16) - 28448) / 225 : 127;
        }
    }
};

// A local static is built on the first call, so the tables are ready even for callers that run
// during static initialisation.
const Tables& T() {
    static const Tables tables;
    return tables;
}

// The chroma of one square-edge component (-512..512) at a saturation.
int EdgeChroma(int edge, int saturation) {
    // Full saturation on a 512 edge gives 128 + 128 = 256, which the clamp brings to 255 and the
    // table to 112.
    return T().chroma_forward[std::clamp(edge * saturation / 4096 + 128, 0, 255)];
}

}  // namespace

int To1024(int byte) { return T().to1024[std::clamp(byte, 0, 255)]; }
int To255(int scaled) { return T().to255[std::clamp(scaled, 0, 1024)]; }
int VideoLumaForward(int full) { return T().luma_forward[std::clamp(full, 0, 255)]; }
int VideoChromaForward(int full) { return T().chroma_forward[std::clamp(full, 0, 255)]; }
int VideoLumaBack(int luma) { return T().luma_back[std::clamp(luma, 0, 255)]; }
int VideoChromaBack(int chroma) { return T().chroma_back[std::clamp(chroma, 0, 255)]; }

// Hue 1024 is kept here, not wrapped to 0; ToRgb does the wrapping.
void HsvColor::Set(int h, int s, int v, int a) {
    hue = std::min(h, 1024), saturation = std::min(s, 1024), value = std::min(v, 1024), alpha = std::min(a, 1024);
}

void HsvColor::FromRgb(std::uint32_t argb) {
    alpha = int(argb >> 24);
    const int r = To1024(int((argb >> 16) & 0xFF)), g = To1024(int((argb >> 8) & 0xFF)), b = To1024(int(argb & 0xFF));
    const int largest = std::max({r, g, b}), smallest = std::min({r, g, b});
    value = largest;
    const int difference = largest - smallest;
    // A grey has no hue: it is left as it was, as for black.
    if (largest == 0 || difference == 0) {
        saturation = 0;
        return;
    }
    saturation = difference * 1024 / largest;
    // Counts 1024 per sixth of the turn, with red at 0, green at 2048 and blue at 4096. Scaled r
    // 1024, g 514, b 0 gives 514, and the division by 6 makes it 85, about 30 degrees.
    int h;
    if (largest == r)
        h = (g - b) * 1024 / difference;
    else if (largest == g)
        h = (b - r) * 1024 / difference + 2048;
    else
        h = (r - g) * 1024 / difference + 4096;
    h /= 6;
    // Red largest with more blue than green lands below zero: magenta gives -1024 / 6 = -170,
    // wrapped to 854.
    if (h < 0)
        h += 1024;
    else if (h >= 1024)
        h -= 1024;
    hue = h;
}

std::uint32_t HsvColor::ToRgb() const {
    if (saturation == 0) {
        const std::uint32_t grey = std::uint32_t(To255(value));
        return 0xFF000000u | grey << 16 | grey << 8 | grey;
    }
    const int v = value, c = saturation * v / 1024;
    // The remainder of a negative hue is negative, hence the added turn and second remainder;
    // sector then stays within 0..5.
    const int h = ((hue % 1024) + 1024) % 1024;
    const int sector = h * 6 / 1024;
    // How far the hue is through its sector, scaled by the chroma c. Hue 85 at full saturation and
    // value gives sector 0 and x = 510, so red is 255, green 127 and blue 0.
    const int x = ((h * 6) % 1024) * c / 1024;
    const int top = v, low = v - c, rise = v - c + x, fall = v - x;
    int r, g, b;
    switch (sector) {
    case 0: r = top, g = rise, b = low; break;
    case 1: r = fall, g = top, b = low; break;
    case 2: r = low, g = top, b = rise; break;
    case 3: r = low, g = fall, b = top; break;
    case 4: r = rise, g = low, b = top; break;
    default: r = top, g = low, b = fall; break;
    }
    return 0xFF000000u | std::uint32_t(To255(r)) << 16 | std::uint32_t(To255(g)) << 8 | std::uint32_t(To255(b));
}

PackedVideoColor VideoHsvToPixel(int hue, int saturation, int value, int alpha) {
    const int degree = (((hue % 1024) + 1024) % 1024) * 360 / 1024;
    const int cosine = T().cosine[degree], sine = T().sine[degree];
    int first, second;
    // Pushes the direction out to a square of half-side 512. The larger component becomes 512 or
    // -512 and the other keeps the ratio: 60 degrees gives 295 and 512. Dividing by the larger
    // magnitude also rules out a zero divisor.
    if (std::abs(cosine) >= std::abs(sine)) {
        first = cosine < 0 ? -512 : 512;
        second = sine * 512 / std::abs(cosine);
    } else {
        second = sine < 0 ? -512 : 512;
        first = cosine * 512 / std::abs(sine);
    }
    const int luma = value >= 1024 ? T().luma_forward[255] : T().luma_forward[std::clamp(value / 4, 0, 255)];
    return PackedVideoColor(luma, EdgeChroma(first, saturation), EdgeChroma(second, saturation), alpha);
}

HsvColor PixelToVideoHsv(PackedVideoColor pixel) {
    HsvColor result;
    result.alpha = pixel.Alpha();
    result.value = 4 * VideoLumaBack(pixel.Luma());
    const int first = pixel.BlueDifference(), second = pixel.RedDifference();
    // Without chroma there is no direction, and the square root below would be a zero divisor.
    // Unlike FromRgb, hue is set to 0.
    if (first == 0 && second == 0) {
        result.hue = result.saturation = 0;
        return result;
    }
    // Finds the angle as if in the first quadrant: the search takes the first degree whose table
    // sine reaches the target, and the signs then unfold it. For -112 and 112 the target is 724,
    // giving 45 degrees, angle 128, then 512 - 128 = 384.
    const int target = int(std::abs(second) * 1024 / std::sqrt(double(first * first + second * second)));
    int low = 0, high = 90;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (T().sine[middle] < target)
            low = middle + 1;
        else
            high = middle;
    }
    int angle = low * 1024 / 360;
    if (first < 0 && second < 0)
        angle += 512;
    else if (first < 0)
        angle = 512 - angle;
    else if (second < 0)
        angle = 1024 - angle;
    if (angle >= 1024)
        angle -= 1024;
    result.hue = angle;
    // VideoHsvToPixel puts the larger component on the square's edge, so that component alone
    // measures saturation: 56 of a full 112 gives 512.
    const int larger = std::max(std::abs(first), std::abs(second));
    const int full = std::abs(EdgeChroma(512, 1024));
    result.saturation = std::min(1022, larger * 1024 / full);
    return result;
}

}  // namespace fw::titler
