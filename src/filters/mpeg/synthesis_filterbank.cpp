#include "filters/mpeg/synthesis_filterbank.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/mpeg/synthesis_kernels.h"
#include "filters/mpeg/synthesis_window.h"

namespace fw::mpeg {
namespace {

constexpr double kPi = 3.14159265358979323846;

// 1 / (2 cos((2i + 1) pi / 2N)) for the stages of the fast transform, N = 32, 16, 8, 4, 2.
struct Tables {
    float reciprocal32[16], reciprocal16[8], reciprocal8[4], reciprocal4[2], reciprocal2[1];
    // The window, scaled to 16-bit range, in the order in which Run reads it.
    alignas(32) float window[16][32];

    Tables() {
        Fill(reciprocal32, 32);
        Fill(reciprocal16, 16);
        Fill(reciprocal8, 8);
        Fill(reciprocal4, 4);
        Fill(reciprocal2, 2);
        for (int step = 0; step < 16; ++step) {
            for (int j = 0; j < 32; ++j) {
                window[step][j] = static_cast<float>(kSynthesisWindow[32 * step + j] * (32768.0 / 65536.0));
            }
        }
    }
    template <int M>
    static void Fill(float (&table)[M], int n) {
        for (int i = 0; i < M; ++i) table[i] = static_cast<float>(1.0 / (2.0 * std::cos((2 * i + 1) * kPi / (2 * n))));
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

template <int N>
const float* Reciprocals(const Tables& t) {
    if constexpr (N == 32) return t.reciprocal32;
    if constexpr (N == 16) return t.reciprocal16;
    if constexpr (N == 8) return t.reciprocal8;
    if constexpr (N == 4) return t.reciprocal4;
    return t.reciprocal2;
}

// out[n] = sum over k of in[k] cos(pi (2k + 1) n / 2N), by halving: the even outputs are the
// transform of the sums, the odd ones follow from the transform of the scaled differences.
template <int N>
[[gnu::always_inline]] inline void Dct(const float* in, float* out, const Tables& t) {
    if constexpr (N == 1) {
        out[0] = in[0];
    } else {
        constexpr int kHalf = N / 2;
        const float* r = Reciprocals<N>(t);
        float sums[kHalf], differences[kHalf], even[kHalf], odd[kHalf];
        for (int k = 0; k < kHalf; ++k) {
            sums[k] = in[k] + in[N - 1 - k];
            differences[k] = (in[k] - in[N - 1 - k]) * r[k];
        }
        Dct<kHalf>(sums, even, t);
        Dct<kHalf>(differences, odd, t);
        for (int m = 0; m < kHalf; ++m) {
            out[2 * m] = even[m];
            out[2 * m + 1] = odd[m] + (m + 1 < kHalf ? odd[m + 1] : 0.0f);
        }
    }
}

}  // namespace

void SynthesisFilterbank::Reset() {
    std::memset(_history, 0, sizeof _history);
    _head = 0;
}

void SynthesisFilterbank::Run(const float* subbands, int16_t* pcm, int stride) {
    const Tables& t = TheTables();
    float x[32];
    Dct<32>(subbands, x, t);
    _head = (_head + 15) & 15;
    // V[i] = sum over k of cos((16 + i)(2k + 1) pi / 64) S[k], from the transform's outputs.
    float* v = _history[_head];
    for (int i = 0; i < 16; ++i) v[i] = x[i + 16];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i) v[i] = -x[48 - i];
    for (int i = 48; i < 64; ++i) v[i] = -x[i - 48];
    SynthesisWindow(t.window, _history, _head, pcm, stride);
}

}  // namespace fw::mpeg
