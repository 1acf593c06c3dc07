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

// The pairs at `at` and `at` + 4.
[[gnu::always_inline]] inline void LoadPairs(Doubles4& v, const double* at) {
    v = __builtin_shufflevector(LoadDoubles2(at), LoadDoubles2(at + 4), 0, 1, 2, 3);
}

// The stages of sizes 4 and 8 on each eight points, in four lanes: {a, c} against {b, d} (two
// points each) for the first stage, whose first butterflies (lanes 0 and 2) are not multiplied,
// then {a, b} against {c, d}, as the two-lane stages would do.
[[gnu::always_inline]] inline void StagesFourAndEight(double* re, double* im, int half, const double* wcos,
                                                      const double* wsin, const double* wcos2, const double* wsin2) {
    const Doubles4 wr = {wcos[0], wcos[1], wcos[0], wcos[1]}, wi = {wsin[0], wsin[1], wsin[0], wsin[1]};
    Doubles4 wr2, wi2;
    LoadLanes(wr2, wcos2), LoadLanes(wi2, wsin2);
    for (int start = 0; start < half; start += 8) {
        // Point pairs as the pre-twiddle stored them, so that each load takes one store's values.
        Doubles4 rp, rq, ip, iq;
        LoadPairs(rp, re + start), LoadPairs(rq, re + start + 2), LoadPairs(ip, im + start), LoadPairs(iq, im + start + 2);
        Doubles4 tr = rq * wr - iq * wi, ti = rq * wi + iq * wr;
        tr[0] = rq[0], tr[2] = rq[2], ti[0] = iq[0], ti[2] = iq[2];
        rq = rp - tr, iq = ip - ti, rp = rp + tr, ip = ip + ti;
        Doubles4 ra = __builtin_shufflevector(rp, rq, 0, 1, 4, 5), rc = __builtin_shufflevector(rp, rq, 2, 3, 6, 7);
        Doubles4 ia = __builtin_shufflevector(ip, iq, 0, 1, 4, 5), ic = __builtin_shufflevector(ip, iq, 2, 3, 6, 7);
        Butterfly(ra, ia, rc, ic, wr2, wi2, true);
        StoreLanes(re + start, ra), StoreLanes(re + start + 4, rc), StoreLanes(im + start, ia), StoreLanes(im + start + 4, ic);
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

// Every second value of the eight from `at`: the first, third, ... or the last, the one before
// its neighbour, ... backwards.
[[gnu::always_inline]] inline void Evens(Doubles4& v, const double* at) {
    Doubles4 v0, v1;
    LoadLanes(v0, at), LoadLanes(v1, at + 4);
    v = __builtin_shufflevector(v0, v1, 0, 2, 4, 6);
}

[[gnu::always_inline]] inline void OddsBackwards(Doubles4& v, const double* at) {
    Doubles4 v0, v1;
    LoadLanes(v0, at), LoadLanes(v1, at + 4);
    v = __builtin_shufflevector(v0, v1, 7, 5, 3, 1);
}

// The pre-twiddle and the butterfly stages: `re` and `im` get the complex spectrum whose turned
// points are the DCT-IV's outputs. Four neighbouring points (or butterflies) at a time, each lane
// doing exactly the arithmetic of one: the twiddle of the first butterfly of a group is 1 and is
// skipped.
template <typename P>
[[gnu::always_inline]] inline void Spectrum(const P& plan, const double* x, double* re, double* im) {
    const int m = plan.m, half = m / 2, quarter = m / 4;
    // Pre-twiddle into bit-reversed order, with the first butterfly stage: point n and point
    // n + half / 2 land next to each other, at the even place reverse(n).
    for (int n = 0; n < quarter; n += 4) {
        Doubles4 a, b, c, d, pc, ps, qc, qs;
        Evens(a, x + 2 * n), OddsBackwards(b, x + m - 8 - 2 * n);
        Evens(c, x + 2 * n + half), OddsBackwards(d, x + half - 8 - 2 * n);
        LoadLanes(pc, &plan.pre_cos[n]), LoadLanes(ps, &plan.pre_sin[n]);
        LoadLanes(qc, &plan.pre_cos[n + quarter]), LoadLanes(qs, &plan.pre_sin[n + quarter]);
        const Doubles4 r1 = a * pc - b * ps, i1 = a * ps + b * pc;
        const Doubles4 r2 = c * qc - d * qs, i2 = c * qs + d * qc;
        const Doubles4 rs = r1 + r2, rd = r1 - r2, is = i1 + i2, id = i1 - i2;
        double pairs[4][4];
        StoreLanes(pairs[0], __builtin_shufflevector(rs, rd, 0, 4, 1, 5));
        StoreLanes(pairs[1], __builtin_shufflevector(rs, rd, 2, 6, 3, 7));
        StoreLanes(pairs[2], __builtin_shufflevector(is, id, 0, 4, 1, 5));
        StoreLanes(pairs[3], __builtin_shufflevector(is, id, 2, 6, 3, 7));
        for (int k = 0; k < 4; ++k) {
            const int at = plan.reverse[n + k];
            std::memcpy(&re[at], &pairs[k >> 1][2 * (k & 1)], 2 * sizeof(double));
            std::memcpy(&im[at], &pairs[2 + (k >> 1)][2 * (k & 1)], 2 * sizeof(double));
        }
    }
    // The butterfly stages two at a time where two are left (sizes 4 and 8, 16 and 32, ...), in
    // four lanes.
    int size = 4, stage = 1;
    for (; size * 2 <= half; size <<= 2, stage = stage * 4 + 3) {
        const double *wcos = plan.fft_cos.data() + stage, *wsin = plan.fft_sin.data() + stage;
        const double *wcos2 = plan.fft_cos.data() + stage * 2 + 1, *wsin2 = plan.fft_sin.data() + stage * 2 + 1;
        if (size >= 8) TwoStages<Doubles4>(re, im, half, size, wcos, wsin, wcos2, wsin2);
        else StagesFourAndEight(re, im, half, wcos, wsin, wcos2, wsin2);
    }
    if (size <= half) {
        const double *wcos = plan.fft_cos.data() + stage, *wsin = plan.fft_sin.data() + stage;
        if (size >= 8) OneStage<Doubles4>(re, im, half, size, wcos, wsin);
        else OneStage<Doubles2>(re, im, half, size, wcos, wsin);
    }
}

}  // namespace

FW_AC3_BOTH_TARGETS void InverseTransform::DctIv(const double* x, double* y, int m) const {
    const Plan& plan = PlanFor(m);
    const int half = m / 2;
    alignas(32) double re[128], im[128];
    Spectrum(plan, x, re, im);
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

// Long block: x[n] = sum X[k] cos(pi / 256 (k + 1/2)(n + 128 + 1/2)), unfolded from the DCT-IV y:
// out[n] = scale y[n + 128] below 128, -scale y[383 - n] up to 384, -scale y[n - 384] above. The
// post-twiddle gives y's even places from point p and its odd places from point 127 - p
// backwards, so points p and 127 - p are turned together and their four products go straight to
// the four quarters of the block, four points at a time.
FW_AC3_BOTH_TARGETS void InverseTransform::Long(const double* coefficients, double* out, double scale) const {
    const Plan& plan = _long;
    alignas(32) double re[128], im[128];
    Spectrum(plan, coefficients, re, im);
    const double negated = -scale;
    for (int j = 0; j < 64; j += 4) {
        Doubles4 rp, ip, pc, ps, rq, iq, qc, qs;
        LoadLanes(rp, re + j), LoadLanes(ip, im + j);
        LoadLanes(pc, &plan.post_cos[j]), LoadLanes(ps, &plan.post_sin[j]);
        LoadLanes(rq, re + 124 - j), LoadLanes(iq, im + 124 - j);
        LoadLanes(qc, &plan.post_cos[124 - j]), LoadLanes(qs, &plan.post_sin[124 - j]);
        // y[2p] and y[255 - 2p] of p = j.. and of q = 124 - j.. (q's lanes are taken backwards below).
        const Doubles4 even_p = rp * pc - ip * ps, odd_p = -(rp * ps + ip * pc);
        const Doubles4 even_q = rq * qc - iq * qs, odd_q = -(rq * qs + iq * qc);
        // y[255 - 2p], y[254 - 2p], ... and y[2p], y[2p + 1], ...
        const Doubles4 middle_lo = __builtin_shufflevector(odd_p, even_q, 0, 7, 1, 6);
        const Doubles4 middle_hi = __builtin_shufflevector(odd_p, even_q, 2, 5, 3, 4);
        const Doubles4 outer_lo = __builtin_shufflevector(even_p, odd_q, 0, 7, 1, 6);
        const Doubles4 outer_hi = __builtin_shufflevector(even_p, odd_q, 2, 5, 3, 4);
        StoreLanes(out + 128 + 2 * j, negated * middle_lo);
        StoreLanes(out + 132 + 2 * j, negated * middle_hi);
        const Doubles4 first_lo = scale * middle_lo, first_hi = scale * middle_hi;
        StoreLanes(out + 120 - 2 * j, __builtin_shufflevector(first_hi, first_hi, 3, 2, 1, 0));
        StoreLanes(out + 124 - 2 * j, __builtin_shufflevector(first_lo, first_lo, 3, 2, 1, 0));
        const Doubles4 last_lo = negated * outer_lo, last_hi = negated * outer_hi;
        StoreLanes(out + 384 + 2 * j, last_lo);
        StoreLanes(out + 388 + 2 * j, last_hi);
        StoreLanes(out + 376 - 2 * j, __builtin_shufflevector(last_hi, last_hi, 3, 2, 1, 0));
        StoreLanes(out + 380 - 2 * j, __builtin_shufflevector(last_lo, last_lo, 3, 2, 1, 0));
    }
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
