#pragma once

// The inverse transform of AC-3 audio blocks: 256 coefficients to 512 samples before windowing,
// as one long block or as a pair of short blocks (even coefficients first, odd second).

#include <array>

namespace fw::ac3 {

class InverseTransform {
public:
    InverseTransform();

    // `out` gets 512 unwindowed samples, each multiplied by `scale`; the caller windows them
    // against the previous block.
    void Long(const double* coefficients, double* out, double scale = 1.0) const;
    void ShortPair(const double* coefficients, double* out, double scale = 1.0) const;

    // y[m] = sum over k of x[k] cos(pi / M (k + 1/2)(m + 1/2)) for M = 256 or 128, through a
    // complex FFT of M / 2 points.
    void DctIv(const double* x, double* y, int m) const;

private:
    struct Plan {
        int m = 0;
        std::array<double, 256> pre_cos{}, pre_sin{}, post_cos{}, post_sin{};
        // Twiddles of every butterfly stage one after another: stage of size 2^s starts at 2^(s-1) - 1.
        std::array<double, 128> fft_cos{}, fft_sin{};
        std::array<int, 128> reverse{};
    };
    static void MakePlan(Plan& plan, int m);
    const Plan& PlanFor(int m) const { return m == 256 ? _long : _short; }

    Plan _long, _short;
};

}  // namespace fw::ac3
