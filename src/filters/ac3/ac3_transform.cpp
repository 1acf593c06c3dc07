#include "filters/ac3/ac3_transform.h"

#include <cmath>

namespace fw::ac3 {

InverseTransform::InverseTransform() {
    MakePlan(_long, 256);
    MakePlan(_short, 128);
}

void InverseTransform::MakePlan(Plan& plan, int m) {
    plan.m = m;
    const int half = m / 2;
    for (int n = 0; n < half; ++n) {
        plan.pre_cos[n] = std::cos(M_PI * n / m);
        plan.pre_sin[n] = -std::sin(M_PI * n / m);
        plan.post_cos[n] = std::cos(M_PI * (4 * n + 1) / (4.0 * m));
        plan.post_sin[n] = -std::sin(M_PI * (4 * n + 1) / (4.0 * m));
    }
    for (int size = 2, at = 0; size <= half; size <<= 1) {
        for (int j = 0; j < size / 2; ++j, ++at) {
            plan.fft_cos[at] = std::cos(2 * M_PI * j / size);
            plan.fft_sin[at] = -std::sin(2 * M_PI * j / size);
        }
    }
    int bits = 0;
    while ((1 << bits) < half) ++bits;
    for (int n = 0; n < half; ++n) {
        int r = 0;
        for (int b = 0; b < bits; ++b) r |= ((n >> b) & 1) << (bits - 1 - b);
        plan.reverse[n] = r;
    }
}

void InverseTransform::DctIv(const double* x, double* y, int m) const {
    const Plan& plan = PlanFor(m);
    const int half = m / 2;
    double re[128], im[128];
    for (int n = 0; n < half; ++n) {
        const double a = x[2 * n], b = x[m - 1 - 2 * n];
        const int r = plan.reverse[n];
        re[r] = a * plan.pre_cos[n] - b * plan.pre_sin[n];
        im[r] = a * plan.pre_sin[n] + b * plan.pre_cos[n];
    }
    for (int i = 0; i < half; i += 2) {
        const double r0 = re[i], i0 = im[i];
        re[i] = r0 + re[i + 1];
        im[i] = i0 + im[i + 1];
        re[i + 1] = r0 - re[i + 1];
        im[i + 1] = i0 - im[i + 1];
    }
    for (int size = 4, stage = 1; size <= half; size <<= 1, stage = stage * 2 + 1) {
        const double* wcos = plan.fft_cos.data() + stage;
        const double* wsin = plan.fft_sin.data() + stage;
        for (int start = 0; start < half; start += size) {
            // The first butterfly's twiddle is 1.
            {
                const int p = start, q = p + size / 2;
                const double tr = re[q], ti = im[q];
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
            for (int j = 1; j < size / 2; ++j) {
                const double wr = wcos[j], wi = wsin[j];
                const int p = start + j, q = p + size / 2;
                const double tr = re[q] * wr - im[q] * wi;
                const double ti = re[q] * wi + im[q] * wr;
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
        }
    }
    for (int p = 0; p < half; ++p) {
        const double cr = re[p] * plan.post_cos[p] - im[p] * plan.post_sin[p];
        const double ci = re[p] * plan.post_sin[p] + im[p] * plan.post_cos[p];
        y[2 * p] = cr;
        y[m - 1 - 2 * p] = -ci;
    }
}

// Long block: x[n] = sum X[k] cos(pi / 256 (k + 1/2)(n + 128 + 1/2)), unfolded from the DCT-IV.
void InverseTransform::Long(const double* coefficients, double* out) const {
    double y[256];
    DctIv(coefficients, y, 256);
    for (int n = 0; n < 128; ++n) out[n] = y[n + 128];
    for (int n = 128; n < 384; ++n) out[n] = -y[383 - n];
    for (int n = 384; n < 512; ++n) out[n] = -y[n - 384];
}

// Short pair: the first transform covers the block's first half like a long block's first half
// (odd about its middle), the second its second half (even about its middle).
void InverseTransform::ShortPair(const double* coefficients, double* out) const {
    double even[128], odd[128], y1[128], y2[128];
    for (int k = 0; k < 128; ++k) {
        even[k] = coefficients[2 * k];
        odd[k] = coefficients[2 * k + 1];
    }
    DctIv(even, y1, 128);
    DctIv(odd, y2, 128);
    for (int n = 0; n < 128; ++n) out[n] = y1[n];
    for (int n = 128; n < 256; ++n) out[n] = -y1[255 - n];
    for (int n = 0; n < 128; ++n) out[256 + n] = -y2[127 - n];
    for (int n = 128; n < 256; ++n) out[256 + n] = -y2[n - 128];
}

}  // namespace fw::ac3
