#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fw::test {

// Peak signal-to-noise ratio in dB of two 8-bit planes of `count` samples each: 99 when they are
// equal, 0 when there is nothing to compare.
inline double Psnr(const uint8_t* a, const uint8_t* b, size_t count) {
    if (count == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * double(count) / sum);
}

// The same over two whole planes; 0 when their sizes differ.
inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    return Psnr(a.data(), b.data(), a.size());
}

}  // namespace fw::test
