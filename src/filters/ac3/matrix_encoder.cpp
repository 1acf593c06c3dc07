/*
 * Folds six channels, taken in the order L, R, C, LFE, Ls, Rs, down to a stereo pair in which the
 * surrounds travel as phase-shifted parts. CreateMatrixEncoderStage picks a stage with fixed gains
 * or one whose surround gains follow the level difference between Ls and Rs. Both cut a call into
 * pieces of at most the block length, mix into their own arrays, filter the mixes with
 * AllPassNetwork and clamp the sums. The steered stage also delays its signal, so that the gains
 * start moving before the sound that moves them. Filter states, delays and gains carry over
 * between pieces and calls, so one instance serves one stream until Reset.
 */
#include "filters/ac3/matrix_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fw::ac3 {

namespace {

// The numerator is the denominator kA0 in reverse order, which makes the filter all-pass: it
// changes phase and leaves the level at every frequency alone. Changing a coefficient in one table
// alone breaks that.
constexpr std::array<float, 7> kB0 = {-0.109733671f, 0.304034621f, 0.966181576f, -0.794148922f,
                                      -1.84630764f,  0.499542505f, 1.0f};
constexpr std::array<float, 7> kA0 = {1.0f,         0.499542505f, -1.84630764f, -0.794148922f,
                                      0.966181576f, 0.304034621f, -0.109733671f};
// 3 dB down, so that a centre sent to both outputs keeps its total power.
constexpr float kCentreGain = 0.70710677f;
constexpr float kOutputMax = 0.999999f;

float ClampOutput(float v) { return v >= kOutputMax ? kOutputMax : (v <= -1.0f ? -1.0f : v); }
Floats4 ClampOutput(Floats4 v) {
    const Floats4 high = {kOutputMax, kOutputMax, kOutputMax, kOutputMax}, low = {-1.0f, -1.0f, -1.0f, -1.0f};
    return v >= kOutputMax ? high : (v <= -1.0f ? low : v);
}

// Makes Lt = P(L + 0.707 C) + Q(0.707 (Ls + Rs)) and Rt = P(R + 0.707 C) - Q(0.707 (Ls + Rs)),
// where P and Q are the all-pass networks of set 0 and set 1. The LFE channel is not read.
class FixedMatrixEncoder final : public MatrixEncoderStage {
public:
    explicit FixedMatrixEncoder(size_t n) : _n(n), _left(0), _right(0), _surround(1) {
        for (auto& w : _work) w.assign(n, 0.0f);
    }
    size_t Process(const float* const in[6], float* const out[2], size_t count) override {
        size_t piece = 0;
        for (size_t done = 0; done < count; done += piece) {
            // The work arrays hold _n samples, so longer calls are cut. With _n = 256, a count of
            // 600 runs as 256, 256 and 88; the networks keep their states, so the cuts do not show
            // in the output.
            piece = std::min(_n, count - done);
            const float *l = in[0] + done, *r = in[1] + done, *c = in[2] + done, *ls = in[4] + done,
                        *rs = in[5] + done;
            for (size_t i = 0; i < piece; ++i) {
                // With L and C both at 1 this reaches 1.707. Nothing is limited before the
                // networks; only the final sums are clamped.
                _work[0][i] = l[i] + kCentreGain * c[i];
                _work[1][i] = r[i] + kCentreGain * c[i];
                _work[2][i] = kCentreGain * (ls[i] + rs[i]);
            }
            _left.Run(_work[0].data(), _work[3].data(), piece);
            _right.Run(_work[1].data(), _work[4].data(), piece);
            _surround.Run(_work[2].data(), _work[5].data(), piece);
            for (size_t i = 0; i < piece; ++i) {
                // The surround enters the two outputs with opposite signs: a filtered value of 0.5
                // with silent fronts gives 0.5 on the left and -0.5 on the right.
                out[0][done + i] = ClampOutput(_work[5][i] + _work[3][i]);
                out[1][done + i] = ClampOutput(_work[4][i] - _work[5][i]);
            }
        }
        // The length of the last piece, 88 in the example of 600 samples, and 0 for an empty call.
        return piece;
    }
    void Reset() override {
        for (auto& w : _work) std::fill(w.begin(), w.end(), 0.0f);
        _left.Reset();
        _right.Reset();
        _surround.Reset();
    }

private:
    size_t _n;
    AllPassNetwork _left, _right, _surround;
    std::array<std::vector<float>, 6> _work;
};

// Sends each surround down two paths, a narrow one that shares the front channel's network and a
// wide one with a network of the other set. The gains of the two are a sine and a cosine, so a
// surround moves between them at constant power as it grows louder than its opposite.
class SteeredMatrixEncoder final : public MatrixEncoderStage {
public:
    // The sets alternate with the lanes: 0 and 2 carry L and R with the narrow surrounds, 1 and 3
    // the wide surrounds.
    explicit SteeredMatrixEncoder(size_t n) : _n(n), _net{AllPassNetwork(0), AllPassNetwork(1), AllPassNetwork(0), AllPassNetwork(1)} {
        for (auto& w : _w) w.assign(n, 0.0f);
        _paths.assign(n, Floats4{});
    }

    size_t Process(const float* const in[6], float* const out[2], size_t count) override {
        size_t piece = 0;
        for (size_t done = 0; done < count; done += piece) {
            piece = std::min(_n, count - done);
            RunPiece(in, out, done, piece);
        }
        return piece;
    }

    // Clears signal history only; the LFE settings stay. The gains restart at 0, so the surrounds
    // fade in again toward their targets.
    void Reset() override {
        for (auto& w : _w) std::fill(w.begin(), w.end(), 0.0f);
        for (auto& n : _net) n.Reset();
        _delay_left.Reset();
        _delay_right.Reset();
        _envelope_left = _envelope_right = 0.0f;
        _ga = _gb = _gc = _gd = 0.0f;
        _ta = _tb = _tc = _td = 0.0f;
    }

    void SetLfeGainDb(float db) override {
        _lfe_enabled = true;
        // -20 dB gives 0.1, 0 dB gives 1 and 10 dB about 3.16. A value outside the range leaves
        // the earlier gain in place.
        if (db >= -20.0f && db <= 10.0f) _lfe_gain = std::pow(10.0f, db * 0.05f);
    }
    void EnableLfe(bool flag) override {
        _lfe_enabled = flag;
        // The mix multiplies by the gain and does not look at the flag, so the zero is what
        // removes the LFE. Turning it on keeps the stored gain; after an off, the level comes from
        // the next SetLfeGainDb.
        if (!flag) _lfe_gain = 0.0f;
    }

private:
    // Each gain moves toward its target: up by 0.007 of the distance, down by 0.007 of itself,
    // and not at all within 0.01 of it.
    static Floats4 Follow(Floats4 g, Floats4 target) {
        const Floats4 d = target - g;
        // From 0 toward 1 the first step gives 0.007; from 1 toward 0 it gives 0.993. With gains
        // up to 1 a downward step is at most 0.007, less than the 0.01 dead zone, so it cannot
        // overshoot the target.
        const Floats4 up = g + 0.007f * d, down = g - 0.007f * g;
        return d > 0.01f ? up : (d < -0.01f ? down : g);
    }

    // Peak followers of the two surrounds in lanes 0 and 1, without a branch: which way a noisy
    // signal goes cannot be guessed.
    static Floats4 Envelope(Floats4 e, Floats4 x) {
        const Floats4 rise = x - e;
        // The samples are not rectified, so only positive swings raise the envelope. A steady
        // input of 1 settles at 0.05 / 0.0505, about 0.99.
        e = 0.9995f * e + 0.05f * (rise < 0.0f ? Floats4{} : rise);
        // The floor keeps the ratio of the two envelopes, and its logarithm, finite in silence.
        return e < 1e-8f ? Floats4{1e-8f, 1e-8f, 1e-8f, 1e-8f} : e;
    }

    // Lt = W13 + W12 and Rt = W14 - W15, clamped; four samples at a time, their paths turned from
    // a vector per sample into a vector per path.
    static void Outputs(const Floats4* paths, float* lt, float* rt, size_t n) {
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const Floats4 *y = paths + i;
            // Interleaves lanes 0 and 1 of two samples: {y0[0], y1[0], y0[1], y1[1]}. The second
            // round of shuffles joins such halves into lane 0 of four samples, lane 1 of four
            // samples and so on.
            const Floats4 low01 = __builtin_shufflevector(y[0], y[1], 0, 4, 1, 5);
            const Floats4 low23 = __builtin_shufflevector(y[2], y[3], 0, 4, 1, 5);
            const Floats4 high01 = __builtin_shufflevector(y[0], y[1], 2, 6, 3, 7);
            const Floats4 high23 = __builtin_shufflevector(y[2], y[3], 2, 6, 3, 7);
            const Floats4 w12 = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
            const Floats4 w13 = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
            const Floats4 w14 = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
            const Floats4 w15 = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
            const Floats4 left = ClampOutput(w13 + w12), right = ClampOutput(w14 - w15);
            std::memcpy(lt + i, &left, sizeof left);
            std::memcpy(rt + i, &right, sizeof right);
        }
        for (; i < n; ++i) {
            lt[i] = ClampOutput(paths[i][1] + paths[i][0]);
            rt[i] = ClampOutput(paths[i][2] - paths[i][3]);
        }
    }

    FW_AC3_BOTH_TARGETS void RunPiece(const float* const in[6], float* const out[2], size_t done, size_t n) {
        const float *l = in[0] + done, *r = in[1] + done, *c = in[2] + done, *lfe = in[3] + done,
                    *ls = in[4] + done, *rs = in[5] + done;
        auto& w = _w;
        // Four samples at a time, through pointers held here: the build does not assume that a
        // store of a sample leaves the arrays' own pointers alone.
        float *const ls_in = w[0].data(), *const left_in = w[1].data(), *const rs_in = w[2].data(),
                     *const right_in = w[3].data();
        const float lfe_gain = _lfe_gain;
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            Floats4 vl, vr, vc, vlfe, vls, vrs;
            std::memcpy(&vl, l + i, sizeof vl);
            std::memcpy(&vr, r + i, sizeof vr);
            std::memcpy(&vc, c + i, sizeof vc);
            std::memcpy(&vlfe, lfe + i, sizeof vlfe);
            std::memcpy(&vls, ls + i, sizeof vls);
            std::memcpy(&vrs, rs + i, sizeof vrs);
            const Floats4 f = kCentreGain * vc + lfe_gain * vlfe, vleft = vl + f, vright = vr + f;
            std::memcpy(ls_in + i, &vls, sizeof vls);
            std::memcpy(rs_in + i, &vrs, sizeof vrs);
            std::memcpy(left_in + i, &vleft, sizeof vleft);
            std::memcpy(right_in + i, &vright, sizeof vright);
        }
        for (; i < n; ++i) {
            const float f = kCentreGain * c[i] + lfe_gain * lfe[i];
            ls_in[i] = ls[i];
            rs_in[i] = rs[i];
            left_in[i] = l[i] + f;
            right_in[i] = r[i] + f;
        }
        // Only w[4] to w[7] are delayed. w[0] and w[2] keep the undelayed surrounds, which drive
        // the envelopes and so run ahead of the sound being scaled.
        _delay_left.Run(w[0].data(), w[1].data(), w[4].data(), w[5].data(), n);
        _delay_right.Run(w[2].data(), w[3].data(), w[6].data(), w[7].data(), n);
        // The four steering gains, the four network inputs and the four networks' states each
        // travel as one vector, lane k for path k; every lane does exactly the scalar arithmetic.
        const Floats4 path_gain = {kNarrowGain, kWideGain, kNarrowGain, kWideGain};
        // The state is worked on in locals and written back after the piece; anything added here
        // needs its store at the end as well, or the next piece starts from old values.
        Floats4 gain = {_ga, _gb, _gc, _gd};
        Floats4 target = {_ta, _tb, _tc, _td};
        AllPassNetwork::Lanes networks(_net);
        Floats4 envelopes = {_envelope_left, _envelope_right, 0.0f, 0.0f};
        const float *ls_ahead = w[0].data(), *rs_ahead = w[2].data(), *ls_now = w[4].data(), *left = w[5].data(),
                    *rs_now = w[6].data(), *right = w[7].data();
        Floats4* const paths = _paths.data();
        // One sample: its look-ahead surrounds (lanes 0 and 1 of `ahead`; the others are not
        // used), every 16th sample new targets, then the gains and the networks' step.
        const auto sample = [&](size_t i, bool steer, Floats4 ahead, Floats4 surround, Floats4 front,
                                Floats4 difference) __attribute__((always_inline)) {
            // Runs for every sample, and ahead of the steering, so that after a Reset the zero
            // envelopes are lifted to their floor before the division.
            envelopes = Envelope(envelopes, ahead);
            if (steer) {
                // dB by which the left surround is louder than the right.
                const float k = 20.0f * std::log10(envelopes[0] / envelopes[1]);
                constexpr float kPi = 3.14159265f;
                const auto targets = [](float angle, float& sine, float& cosine) {
                    // The two resting angles skip the library calls. The cosine at the upper one
                    // is a tiny nonzero number, because kPi is rounded.
                    if (angle == 0.0f) {
                        sine = 0.0f;
                        cosine = 1.0f;
                    } else if (angle == kPi / 2.0f) {
                        sine = 1.0f;
                        cosine = std::cos(kPi / 2.0f);
                    } else {
                        sine = std::sin(angle);
                        cosine = std::cos(angle);
                    }
                };
                float ta = 0.0f, tb = 0.0f, tc = 0.0f, td = 0.0f;
                // Up to 3 dB the angle is 0 and the surround is all wide; from 3 to 6 dB it turns
                // to a right angle, all narrow. At 4.5 dB it is 1.5 * pi / 6 = pi / 4, so both
                // gains are 0.707.
                targets(k <= 3.0f ? 0.0f : (k <= 6.0f ? (k - 3.0f) * kPi / 6.0f : kPi / 2.0f), ta, tb);
                // The mirror image for the right surround. At most one of the two angles is
                // nonzero, so only the louder side is steered.
                targets(k >= -3.0f ? 0.0f : (k >= -6.0f ? (-k - 3.0f) * kPi / 6.0f : kPi / 2.0f), tc, td);
                target = Floats4{ta, tb, tc, td};
            }
            // The gains move on every sample although the targets change on every 16th, which
            // keeps the steps small.
            gain = Follow(gain, target);
            paths[i] = networks.Step(path_gain * gain * surround + front + difference);
        };
        // Four samples' path inputs at a time, made from four-sample vectors: surround {Ls, Ls, Rs,
        // Rs}, front {L, -0, R, -0} and difference {d, -0, -d, -0}. Adding -0 leaves every value
        // as it is, a zero's sign included.
        const Floats4 zeros = {-0.0f, -0.0f, -0.0f, -0.0f};
        for (i = 0; i + 4 <= n; i += 4) {
            Floats4 la, ra, lsn, rsn, lf, rf;
            std::memcpy(&la, ls_ahead + i, sizeof la);
            std::memcpy(&ra, rs_ahead + i, sizeof ra);
            std::memcpy(&lsn, ls_now + i, sizeof lsn);
            std::memcpy(&rsn, rs_now + i, sizeof rsn);
            std::memcpy(&lf, left + i, sizeof lf);
            std::memcpy(&rf, right + i, sizeof rf);
            // The surround difference goes to L's path as d and to R's as -d, outside the steering
            // gains.
            const Floats4 d = kDifferenceGain * (lsn - rsn), nd = -d;
            // Samples 0 and 1 interleaved, and 2 and 3.
            const Floats4 ahead[2] = {__builtin_shufflevector(la, ra, 0, 4, 1, 5), __builtin_shufflevector(la, ra, 2, 6, 3, 7)};
            const Floats4 sides[2] = {__builtin_shufflevector(lsn, rsn, 0, 4, 1, 5), __builtin_shufflevector(lsn, rsn, 2, 6, 3, 7)};
            const Floats4 fronts[2] = {__builtin_shufflevector(lf, rf, 0, 4, 1, 5), __builtin_shufflevector(lf, rf, 2, 6, 3, 7)};
            const Floats4 diffs[2] = {__builtin_shufflevector(d, nd, 0, 4, 1, 5), __builtin_shufflevector(d, nd, 2, 6, 3, 7)};
            for (int k = 0; k < 2; ++k) {
                const Floats4 &a = ahead[k], &s = sides[k], &f = fronts[k], &e = diffs[k];
                // i is a multiple of 4 here, so only the first sample of a group can fall on a
                // multiple of 16. The count restarts with each piece, so the first sample of every
                // piece sets new targets.
                sample(i + 2 * k, k == 0 && i % 16 == 0, a, __builtin_shufflevector(s, s, 0, 0, 1, 1),
                       __builtin_shufflevector(f, zeros, 0, 4, 1, 4), __builtin_shufflevector(e, zeros, 0, 4, 1, 4));
                // The odd sample's values sit in lanes 2 and 3 and are moved down for the
                // envelopes. Samples must go in order, since each step builds on the states left
                // by the one before.
                sample(i + 2 * k + 1, false, __builtin_shufflevector(a, a, 2, 3, 2, 3), __builtin_shufflevector(s, s, 2, 2, 3, 3),
                       __builtin_shufflevector(f, zeros, 2, 4, 3, 4), __builtin_shufflevector(e, zeros, 2, 4, 3, 4));
            }
        }
        // The last one to three samples. For n = 17, sample 16 arrives here and still has to
        // steer.
        for (; i < n; ++i) {
            const float d = kDifferenceGain * (ls_now[i] - rs_now[i]);
            sample(i, i % 16 == 0, Floats4{ls_ahead[i], rs_ahead[i], 0.0f, 0.0f},
                   Floats4{ls_now[i], ls_now[i], rs_now[i], rs_now[i]}, Floats4{left[i], -0.0f, right[i], -0.0f},
                   Floats4{d, -0.0f, -d, -0.0f});
        }
        Outputs(paths, out[0] + done, out[1] + done, n);
        networks.Store(_net);
        _envelope_left = envelopes[0];
        _envelope_right = envelopes[1];
        _ga = gain[0], _gb = gain[1], _gc = gain[2], _gd = gain[3];
        _ta = target[0], _tb = target[1], _tc = target[2], _td = target[3];
    }

    static constexpr float kDifferenceGain = 0.65f;
    static constexpr float kWideGain = 0.8746f;
    static constexpr float kNarrowGain = 0.4848f;

    size_t _n;
    float _lfe_gain = 3.16f;
    bool _lfe_enabled = false;
    std::array<AllPassNetwork, 4> _net;
    // The piece's inputs and their delayed copies; the four paths after them are computed a
    // sample at a time and need no arrays.
    std::array<std::vector<float>, 8> _w;
    // The four networks' outputs of each sample (W12..W15), mixed into Lt and Rt after the piece.
    std::vector<Floats4> _paths;
    LookAheadDelay _delay_left, _delay_right;
    float _envelope_left = 0.0f, _envelope_right = 0.0f;
    float _ga = 0.0f, _gb = 0.0f, _gc = 0.0f, _gd = 0.0f;
    float _ta = 0.0f, _tb = 0.0f, _tc = 0.0f, _td = 0.0f;
};

}  // namespace

// Set 1 negates the odd coefficients in both tables, which mirrors the response about a quarter of
// the sample rate. The order is even, so the tables stay each other's reverse and the filter stays
// all-pass.
AllPassNetwork::AllPassNetwork(int set) : _b(kB0), _a(kA0) {
    if (set == 1) {
        for (int i = 1; i < 7; i += 2) {
            _b[i] = -_b[i];
            _a[i] = -_a[i];
        }
    }
}

void AllPassNetwork::Run(const float* in, float* out, size_t count) {
    auto& s = _state;
    for (size_t n = 0; n < count; ++n) {
        const float x = in[n];
        const float y = _b[0] * x + s[0];
        // Ascending order matters: s[i] needs s[i + 1] from before this sample. The last round
        // reads s[6], which is not written here. _a[0] is 1 and so needs no division. A unit
        // impulse gives -0.1097 and then 0.3040 + 0.4995 * 0.1097, about 0.3589.
        for (int i = 0; i < 6; ++i) s[i] = _b[i + 1] * x + s[i + 1] - _a[i + 1] * y;
        out[n] = y;
    }
}

LookAheadDelay::LookAheadDelay() {
    _ring[0].assign(kLength, 0.0f);
    _ring[1].assign(kLength, 0.0f);
}

void LookAheadDelay::Run(const float* in0, const float* in1, float* out0, float* out1, size_t count) {
    size_t done = 0;
    while (done < count) {
        // Stopping at the end of the ring keeps each copy in one stretch. _position stays below
        // kLength, so a piece is never empty.
        const size_t piece = std::min(count - done, kLength - _position);
        const size_t bytes = piece * sizeof(float);
        // The old samples are taken out before the new ones replace them, which makes the delay
        // exactly kLength samples. An input must not share its output's buffer, or it would be
        // overwritten before it is stored.
        std::memcpy(out0 + done, _ring[0].data() + _position, bytes);
        std::memcpy(out1 + done, _ring[1].data() + _position, bytes);
        std::memcpy(_ring[0].data() + _position, in0 + done, bytes);
        std::memcpy(_ring[1].data() + _position, in1 + done, bytes);
        done += piece;
        _position = (_position + piece) % kLength;
    }
}

// After this the next kLength outputs are silence, as with a new object.
void LookAheadDelay::Reset() {
    std::fill(_ring[0].begin(), _ring[0].end(), 0.0f);
    std::fill(_ring[1].begin(), _ring[1].end(), 0.0f);
    _position = 0;
}

std::unique_ptr<MatrixEncoderStage> CreateMatrixEncoderStage(size_t block_length, int type) {
    // A length of 0 would give pieces of 0 samples, and Process would never finish. An unknown
    // type also returns null, so callers have to check the result.
    if (block_length == 0) return nullptr;
    if (type == 1) return std::make_unique<FixedMatrixEncoder>(block_length);
    if (type == 2) return std::make_unique<SteeredMatrixEncoder>(block_length);
    return nullptr;
}

}  // namespace fw::ac3
