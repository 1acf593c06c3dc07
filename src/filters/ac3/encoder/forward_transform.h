#pragma once

// The forward transform of AC-3 audio blocks: 512 windowed samples to 256 coefficients, as one
// long transform or as two short ones whose coefficients interleave. Each is a fold onto a DCT-IV
// computed through a complex FFT of a quarter of the block length.

#include <array>
#include <complex>
#include <cstdint>

namespace fw::ac3enc {

class ForwardTransform {
public:
    ForwardTransform();

    // `in` holds 512 windowed samples, the older half first.
    void Long(const double* in, double* out) const;
    void ShortPair(const double* in, double* out) const;

    // y[k] = sum over n of x[n] cos(pi / m (n + 1/2)(k + 1/2)), m = 256 or 128.
    void DctIv(const double* x, double* y, int m) const;

private:
    struct Plan {
        int m = 0;
        std::array<std::complex<double>, 128> pre{}, post{}, twiddle{};
        // The twiddles of each stage in the order its butterflies take them: those of the stage
        // of `half` butterflies per group start at half - 1.
        std::array<double, 128> stage_re{}, stage_im{};
        std::array<int, 128> reverse{};
    };
    // The two inputs of 2m that land in each DCT-IV input, in input order, and with which sign,
    // for a transform whose phase starts `shift` samples in.
    struct FoldMap {
        int m = 0;
        std::array<int16_t, 256> first{}, second{};
        std::array<double, 256> first_sign{}, second_sign{};
    };
    static void MakePlan(Plan& plan, int m);
    static void MakeFold(FoldMap& map, int m, int shift);
    static void Fold(const double* x, const FoldMap& map, double* u);

    Plan _long, _short;
    FoldMap _fold_long, _fold_first, _fold_second;
};

}  // namespace fw::ac3enc
