/*
 * Converts packed colours between RGB, D1 and NTSC forms with integer 3x3 matrices. Each
 * conversion unpacks three signed channels, removes the luma offset, applies its matrix, then
 * limits or masks and packs the result. Alpha passes through unchanged.
 */
#include "titler/model/geometry/video_color.h"

#include <algorithm>

namespace fw::titler {

namespace {

// BT.601 video range in 13-bit fixed point, and the narrow-range NTSC forms.
constexpr ColorMatrix kRgbToD1 = {{2103, 4129, 802}, {-1216, -2381, 3598}, {3598, -3015, -582}};
// Columns are luma, blue difference and red difference; rows are red, green and blue. Full luma
// 219 gives (219 * 9538 + 4096) / 8192 = 255.
constexpr ColorMatrix kD1ToRgb = {{9538, 0, 13083}, {9538, -3208, -6658}, {9538, 16534, 0}};
constexpr ColorMatrix kNtscToRgb = {{13138, 0, 14977}, {13138, -5176, -7633}, {13138, 26644, 0}};
constexpr ColorMatrix kD1ToNtsc = {{5947, 0, 0}, {0, 5076, 0}, {0, 0, 7152}};
constexpr ColorMatrix kNtscToD1 = {{11283, 0, 0}, {0, 13202, 0}, {0, 0, 9382}};

// The results are pure functions of the input, so no remembered pair is kept: they cannot
// depend on which thread asked before.

std::uint32_t PackRgb(int alpha, const std::int16_t (&rgb)[3], bool* in_gamut) {
    std::uint32_t packed = std::uint32_t(alpha & 0xFF) << 24;
    for (int i = 0; i < 3; ++i) {
        // Allows one step of rounding: 256 passes and is packed as 255, 257 does not. The flag is
        // only ever cleared, so the caller must set it first.
        if (in_gamut && (rgb[i] < -1 || rgb[i] > 256))
            *in_gamut = false;
        packed |= std::uint32_t(std::clamp<int>(rgb[i], 0, 255)) << (16 - 8 * i);
    }
    return packed;
}

}  // namespace

// Adding 4096, half of 8192, rounds positive sums to nearest. Division truncates towards zero, so
// a right shift would not be equivalent for negative sums. The arrays must be separate, as out is
// filled while in is still read.
void ApplyColorMatrix(const ColorMatrix& matrix, const std::int16_t (&in)[3], std::int16_t (&out)[3]) {
    for (int row = 0; row < 3; ++row) {
        const int sum = matrix[row][0] * in[0] + matrix[row][1] * in[1] + matrix[row][2] * in[2] + 4096;
        out[row] = std::int16_t(sum / 8192);
    }
}

// White sums to 7034 * 255, giving 219 and luma 235. The masks keep a negative difference as its
// low byte: -112 becomes 0x90.
PackedVideoColor RgbToD1(std::uint32_t rgb) {
    const std::int16_t in[3] = {std::int16_t((rgb >> 16) & 0xFF), std::int16_t((rgb >> 8) & 0xFF),
                                std::int16_t(rgb & 0xFF)};
    std::int16_t out[3];
    ApplyColorMatrix(kRgbToD1, in, out);
    return PackedVideoColor((out[0] + 16) & 0xFF, out[1] & 0xFF, out[2] & 0xFF, int(rgb >> 24));
}

// Input is limited to the legal range first, so the gamut flag judges the limited colour.
std::uint32_t D1ToRgb(PackedVideoColor color, bool* in_gamut) {
    const std::int16_t in[3] = {std::int16_t(std::clamp(color.Luma(), 16, 235) - 16),
                                std::int16_t(std::clamp(color.BlueDifference(), -112, 112)),
                                std::int16_t(std::clamp(color.RedDifference(), -112, 112))};
    std::int16_t out[3];
    ApplyColorMatrix(kD1ToRgb, in, out);
    if (in_gamut)
        *in_gamut = true;
    return PackRgb(color.Alpha(), out, in_gamut);
}

std::uint32_t NtscToRgb(PackedVideoColor color) {
    const std::int16_t in[3] = {std::int16_t(std::clamp(color.Luma(), 63, 223) - 63),
                                std::int16_t(std::clamp(color.BlueDifference(), -80, 80)),
                                std::int16_t(std::clamp(color.RedDifference(), -80, 80))};
    std::int16_t out[3];
    ApplyColorMatrix(kNtscToRgb, in, out);
    return PackRgb(color.Alpha(), out, nullptr);
}

PackedVideoColor D1ToNtsc(PackedVideoColor color) {
    const std::int16_t in[3] = {std::int16_t(color.Luma() - 16), std::int16_t(color.BlueDifference()),
                                std::int16_t(color.RedDifference())};
    std::int16_t out[3];
    ApplyColorMatrix(kD1ToNtsc, in, out);
    // Luma 235 gives 159 and so 222. Red difference 112 gives 98, which is why the differences are
    // limited to 80.
    const int luma = out[0] < 0 ? 63 : out[0] > 160 ? 223 : out[0] + 63;
    return PackedVideoColor(luma, std::clamp<int>(out[1], -80, 80), std::clamp<int>(out[2], -80, 80), color.Alpha());
}

PackedVideoColor NtscToD1(PackedVideoColor color) {
    const std::int16_t in[3] = {std::int16_t(color.Luma() - 63), std::int16_t(color.BlueDifference()),
                                std::int16_t(color.RedDifference())};
    std::int16_t out[3];
    ApplyColorMatrix(kNtscToD1, in, out);
    // A luma of exactly 0 stays 0 instead of rising to 16. Luma 223 gives 220 + 16 = 236, cut to
    // 235.
    const int luma = color.Luma() == 0 ? 0 : std::clamp(out[0] + 16, 16, 235);
    return PackedVideoColor(luma, std::clamp<int>(out[1], -112, 112), std::clamp<int>(out[2], -112, 112),
                            color.Alpha());
}

// Legal components can still fail together: luma 235 with blue difference 112 gives a blue of 481.
bool IsD1InGamut(PackedVideoColor color) {
    bool in_gamut = true;
    D1ToRgb(color, &in_gamut);
    return in_gamut;
}

}  // namespace fw::titler
