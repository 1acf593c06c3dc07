#include "filters/ac3/encoder/forward_transform.h"

#include <cmath>

namespace fw::ac3enc {

namespace {
// Coefficients at the scale that gives the decoder back the encoder's input level.
constexpr double kScale = 1.0 / 128.0;
}  // namespace

ForwardTransform::ForwardTransform() {
    MakePlan(_long, 256);
    MakePlan(_short, 128);
}

void ForwardTransform::MakePlan(Plan& plan, int m) {
    plan.m = m;
    const int n = m / 2;
    for (int i = 0; i < n; ++i) {
        plan.pre[i] = std::polar(1.0, -M_PI * (i + 0.25) / m);
        plan.post[i] = std::polar(1.0, -M_PI * i / m);
        plan.twiddle[i] = std::polar(1.0, -2.0 * M_PI * i / n);
        int r = 0;
        for (int bit = 1, v = i; bit < n; bit <<= 1, v >>= 1) r = (r << 1) | (v & 1);
        plan.reverse[i] = r;
    }
}

void ForwardTransform::DctIv(const double* x, double* y, int m) const {
    const Plan& plan = m == 256 ? _long : _short;
    const int n = m / 2;
    std::complex<double> z[128];
    for (int i = 0; i < n; ++i) z[plan.reverse[i]] = std::complex<double>(x[2 * i], x[m - 1 - 2 * i]) * plan.pre[i];
    for (int len = 2; len <= n; len <<= 1) {
        const int step = n / len;
        for (int start = 0; start < n; start += len)
            for (int k = 0; k < len / 2; ++k) {
                const std::complex<double> t = z[start + k + len / 2] * plan.twiddle[k * step];
                z[start + k + len / 2] = z[start + k] - t;
                z[start + k] += t;
            }
    }
    for (int k = 0; k < n; ++k) {
        const std::complex<double> v = z[k] * plan.post[k];
        y[2 * k] = v.real();
        y[m - 1 - 2 * k] = -v.imag();
    }
}

void ForwardTransform::Fold(const double* x, int m, int shift, double* u) {
    for (int i = 0; i < m; ++i) u[i] = 0;
    for (int i = 0; i < 2 * m; ++i) {
        int j = i + shift;
        double sign = 1;
        while (j >= 2 * m) {
            j -= 2 * m;
            sign = -sign;
        }
        if (j >= m) {
            j = 2 * m - 1 - j;
            sign = -sign;
        }
        u[j] += sign * x[i];
    }
}

void ForwardTransform::Long(const double* in, double* out) const {
    double u[256];
    Fold(in, 256, 128, u);
    DctIv(u, out, 256);
    for (int k = 0; k < 256; ++k) out[k] *= -kScale;
}

void ForwardTransform::ShortPair(const double* in, double* out) const {
    double u[128], y[128];
    Fold(in, 128, 0, u);
    DctIv(u, y, 128);
    for (int k = 0; k < 128; ++k) out[2 * k] = -kScale * y[k];
    Fold(in + 256, 128, 128, u);
    DctIv(u, y, 128);
    for (int k = 0; k < 128; ++k) out[2 * k + 1] = -kScale * y[k];
}

}  // namespace fw::ac3enc
