#include "filters/ac3/encoder/forward_transform.h"

#include <cmath>

namespace fw::ac3enc {

namespace {
// Coefficients at the scale that gives the decoder back the encoder's input level.
constexpr double kScale = 1.0 / 128.0;
// A transform of half the length sums half as many samples into each coefficient.
constexpr double kShortScale = 2.0 * kScale;
}  // namespace

ForwardTransform::ForwardTransform() {
    MakePlan(_long, 256);
    MakePlan(_short, 128);
    MakeFold(_fold_long, 256, 128);
    MakeFold(_fold_first, 128, 0);
    MakeFold(_fold_second, 128, 128);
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
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len / 2, step = n / len;
        for (int k = 0; k < half; ++k) {
            plan.stage_re[half - 1 + k] = plan.twiddle[k * step].real();
            plan.stage_im[half - 1 + k] = plan.twiddle[k * step].imag();
        }
    }
}

void ForwardTransform::DctIv(const double* x, double* y, int m) const {
    const Plan& plan = m == 256 ? _long : _short;
    const int n = m / 2;
    // Plain real arithmetic: the library's complex product checks for infinities on every call.
    double re[128], im[128];
    for (int i = 0; i < n; ++i) {
        const double a = x[2 * i], b = x[m - 1 - 2 * i];
        const double c = plan.pre[i].real(), d = plan.pre[i].imag();
        re[plan.reverse[i]] = a * c - b * d;
        im[plan.reverse[i]] = a * d + b * c;
    }
    // The first stage's twiddle is 1; later stages take theirs in order, so that the butterflies
    // of a group run on vectors.
    for (int p = 0; p < n; p += 2) {
        const double tr = re[p + 1] * 1.0 - im[p + 1] * 0.0, ti = re[p + 1] * 0.0 + im[p + 1] * 1.0;
        re[p + 1] = re[p] - tr;
        im[p + 1] = im[p] - ti;
        re[p] += tr;
        im[p] += ti;
    }
    for (int len = 4; len <= n; len <<= 1) {
        const int half = len / 2;
        const double* cr = plan.stage_re.data() + half - 1;
        const double* ci = plan.stage_im.data() + half - 1;
        for (int start = 0; start < n; start += len) {
            double* pr = re + start;
            double* pi = im + start;
            double* qr = pr + half;
            double* qi = pi + half;
            for (int k = 0; k < half; ++k) {
                const double c = cr[k], d = ci[k];
                const double tr = qr[k] * c - qi[k] * d, ti = qr[k] * d + qi[k] * c;
                qr[k] = pr[k] - tr;
                qi[k] = pi[k] - ti;
                pr[k] += tr;
                pi[k] += ti;
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        const double c = plan.post[k].real(), d = plan.post[k].imag();
        y[2 * k] = re[k] * c - im[k] * d;
        y[m - 1 - 2 * k] = -(re[k] * d + im[k] * c);
    }
}

void ForwardTransform::MakeFold(FoldMap& map, int m, int shift) {
    map.m = m;
    std::array<int, 256> seen{};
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
        if (seen[j]++ == 0) {
            map.first[j] = static_cast<int16_t>(i);
            map.first_sign[j] = sign;
        } else {
            map.second[j] = static_cast<int16_t>(i);
            map.second_sign[j] = sign;
        }
    }
}

// Each output is the sum of its two signed inputs, taken in input order, as adding them one by
// one to zero gives.
void ForwardTransform::Fold(const double* x, const FoldMap& map, double* u) {
    for (int k = 0; k < map.m; ++k) u[k] = map.first_sign[k] * x[map.first[k]] + map.second_sign[k] * x[map.second[k]];
}

void ForwardTransform::Long(const double* in, double* out) const {
    double u[256];
    Fold(in, _fold_long, u);
    DctIv(u, out, 256);
    for (int k = 0; k < 256; ++k) out[k] *= -kScale;
}

void ForwardTransform::ShortPair(const double* in, double* out) const {
    double u[128], y[128];
    Fold(in, _fold_first, u);
    DctIv(u, y, 128);
    for (int k = 0; k < 128; ++k) out[2 * k] = -kShortScale * y[k];
    Fold(in + 256, _fold_second, u);
    DctIv(u, y, 128);
    for (int k = 0; k < 128; ++k) out[2 * k + 1] = -kShortScale * y[k];
}

}  // namespace fw::ac3enc
