#include "filters/ac3/ac3_transform.h"

#include <cmath>
#include <cstring>

#include "filters/ac3/ac3_vectors.h"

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

namespace {

// Vectors of two or four lanes, passed by reference only (four doubles by value would take an
// ABI that the build for other processors lacks). Everything here is inlined into the transform,
// so that each of its builds gets its own lanes.
template <typename V>
[[gnu::always_inline]] inline void LoadLanes(V& v, const double* at) {
    std::memcpy(&v, at, sizeof v);
}

template <typename V>
[[gnu::always_inline]] inline void StoreLanes(double* at, const V& v) {
    std::memcpy(at, &v, sizeof v);
}

// Butterflies of one stage, a lane each: q's point is turned by the twiddle (w_r, w_i), then
// p := p + q and q := p - q. `first` says that lane 0 is a group's first butterfly, whose twiddle
// is 1: it is not multiplied.
template <typename V>
[[gnu::always_inline]] inline void Butterfly(V& rp, V& ip, V& rq, V& iq, const V& wr, const V& wi, bool first) {
    V tr = rq * wr - iq * wi, ti = rq * wi + iq * wr;
    if (first) {
        tr[0] = rq[0];
        ti[0] = iq[0];
    }
    rq = rp - tr;
    iq = ip - ti;
    rp = rp + tr;
    ip = ip + ti;
}

// The stages of `size` and 2 `size` at once: each value is loaded and stored once for both, and
// the second works on the first's results just as when they run one after the other.
template <typename V>
[[gnu::always_inline]] inline void TwoStages(double* re, double* im, int half, int size, const double* wcos, const double* wsin,
               const double* wcos2, const double* wsin2) {
    constexpr int kLanes = sizeof(V) / sizeof(double);
    const int span = size / 2;
    for (int start = 0; start < half; start += 2 * size) {
        for (int j = 0; j < span; j += kLanes) {
            const int a = start + j, b = a + span, c = a + size, d = c + span;
            V ra, ia, rb, ib, rc, ic, rd, id, wr, wi;
            LoadLanes(ra, re + a), LoadLanes(ia, im + a), LoadLanes(rb, re + b), LoadLanes(ib, im + b);
            LoadLanes(rc, re + c), LoadLanes(ic, im + c), LoadLanes(rd, re + d), LoadLanes(id, im + d);
            LoadLanes(wr, wcos + j), LoadLanes(wi, wsin + j);
            Butterfly(ra, ia, rb, ib, wr, wi, j == 0);
            Butterfly(rc, ic, rd, id, wr, wi, j == 0);
            LoadLanes(wr, wcos2 + j), LoadLanes(wi, wsin2 + j);
            Butterfly(ra, ia, rc, ic, wr, wi, j == 0);
            LoadLanes(wr, wcos2 + j + span), LoadLanes(wi, wsin2 + j + span);
            Butterfly(rb, ib, rd, id, wr, wi, false);
            StoreLanes(re + a, ra), StoreLanes(im + a, ia), StoreLanes(re + b, rb), StoreLanes(im + b, ib);
            StoreLanes(re + c, rc), StoreLanes(im + c, ic), StoreLanes(re + d, rd), StoreLanes(im + d, id);
        }
    }
}

template <typename V>
[[gnu::always_inline]] inline void OneStage(double* re, double* im, int half, int size, const double* wcos, const double* wsin) {
    constexpr int kLanes = sizeof(V) / sizeof(double);
    const int span = size / 2;
    for (int start = 0; start < half; start += size) {
        for (int j = 0; j < span; j += kLanes) {
            const int p = start + j, q = p + span;
            V rp, ip, rq, iq, wr, wi;
            LoadLanes(rp, re + p), LoadLanes(ip, im + p), LoadLanes(rq, re + q), LoadLanes(iq, im + q);
            LoadLanes(wr, wcos + j), LoadLanes(wi, wsin + j);
            Butterfly(rp, ip, rq, iq, wr, wi, j == 0);
            StoreLanes(re + p, rp), StoreLanes(im + p, ip), StoreLanes(re + q, rq), StoreLanes(im + q, iq);
        }
    }
}

}  // namespace

// Two neighbouring points (or butterflies) at a time, each lane doing exactly the arithmetic of
// one: the twiddle of the first butterfly of a group is 1 and is skipped.
FW_AC3_BOTH_TARGETS void InverseTransform::DctIv(const double* x, double* y, int m) const {
    const Plan& plan = PlanFor(m);
    const int half = m / 2, quarter = m / 4;
    alignas(16) double re[128], im[128];

    // Pre-twiddle into bit-reversed order, with the first butterfly stage: point n and point
    // n + half / 2 land next to each other, at the even place reverse(n).
    for (int n = 0; n < quarter; n += 2) {
        const Doubles2 a = {x[2 * n], x[2 * n + 2]}, b = {x[m - 1 - 2 * n], x[m - 3 - 2 * n]};
        const Doubles2 c = {x[2 * n + half], x[2 * n + 2 + half]}, d = {x[half - 1 - 2 * n], x[half - 3 - 2 * n]};
        const Doubles2 pc = LoadDoubles2(&plan.pre_cos[n]), ps = LoadDoubles2(&plan.pre_sin[n]);
        const Doubles2 qc = LoadDoubles2(&plan.pre_cos[n + quarter]), qs = LoadDoubles2(&plan.pre_sin[n + quarter]);
        const Doubles2 r1 = a * pc - b * ps, i1 = a * ps + b * pc;
        const Doubles2 r2 = c * qc - d * qs, i2 = c * qs + d * qc;
        const Doubles2 rs = r1 + r2, rd = r1 - r2, is = i1 + i2, id = i1 - i2;
        const int at0 = plan.reverse[n], at1 = plan.reverse[n + 1];
        StoreDoubles2(&re[at0], Doubles2{rs[0], rd[0]});
        StoreDoubles2(&im[at0], Doubles2{is[0], id[0]});
        StoreDoubles2(&re[at1], Doubles2{rs[1], rd[1]});
        StoreDoubles2(&im[at1], Doubles2{is[1], id[1]});
    }
    // The butterfly stages two at a time where two are left (sizes 4 and 8, 16 and 32, ...), in
    // four lanes wherever a stage's butterflies come in fours.
    int size = 4, stage = 1;
    for (; size * 2 <= half; size <<= 2, stage = stage * 4 + 3) {
        const double *wcos = plan.fft_cos.data() + stage, *wsin = plan.fft_sin.data() + stage;
        const double *wcos2 = plan.fft_cos.data() + stage * 2 + 1, *wsin2 = plan.fft_sin.data() + stage * 2 + 1;
        if (size >= 8) TwoStages<Doubles4>(re, im, half, size, wcos, wsin, wcos2, wsin2);
        else TwoStages<Doubles2>(re, im, half, size, wcos, wsin, wcos2, wsin2);
    }
    if (size <= half) {
        const double *wcos = plan.fft_cos.data() + stage, *wsin = plan.fft_sin.data() + stage;
        if (size >= 8) OneStage<Doubles4>(re, im, half, size, wcos, wsin);
        else OneStage<Doubles2>(re, im, half, size, wcos, wsin);
    }
    for (int p = 0; p < half; p += 2) {
        const Doubles2 r = LoadDoubles2(&re[p]), i = LoadDoubles2(&im[p]);
        const Doubles2 pc = LoadDoubles2(&plan.post_cos[p]), ps = LoadDoubles2(&plan.post_sin[p]);
        const Doubles2 cr = r * pc - i * ps, ci = -(r * ps + i * pc);
        y[2 * p] = cr[0];
        y[2 * p + 2] = cr[1];
        y[m - 1 - 2 * p] = ci[0];
        y[m - 3 - 2 * p] = ci[1];
    }
}

// Long block: x[n] = sum X[k] cos(pi / 256 (k + 1/2)(n + 128 + 1/2)), unfolded from the DCT-IV.
// A negated sample is scaled by the negated scale: the same product.
FW_AC3_BOTH_TARGETS void InverseTransform::Long(const double* coefficients, double* out, double scale) const {
    double y[256];
    DctIv(coefficients, y, 256);
    for (int n = 0; n < 128; ++n) out[n] = scale * y[n + 128];
    for (int n = 128; n < 384; ++n) out[n] = -scale * y[383 - n];
    for (int n = 384; n < 512; ++n) out[n] = -scale * y[n - 384];
}

// Short pair: the first transform covers the block's first half like a long block's first half
// (odd about its middle), the second its second half (even about its middle).
void InverseTransform::ShortPair(const double* coefficients, double* out, double scale) const {
    double even[128], odd[128], y1[128], y2[128];
    for (int k = 0; k < 128; ++k) {
        even[k] = coefficients[2 * k];
        odd[k] = coefficients[2 * k + 1];
    }
    DctIv(even, y1, 128);
    DctIv(odd, y2, 128);
    for (int n = 0; n < 128; ++n) out[n] = scale * y1[n];
    for (int n = 128; n < 256; ++n) out[n] = -scale * y1[255 - n];
    for (int n = 0; n < 128; ++n) out[256 + n] = -scale * y2[127 - n];
    for (int n = 128; n < 256; ++n) out[256 + n] = -scale * y2[n - 128];
}

}  // namespace fw::ac3
