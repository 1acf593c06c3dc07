/*
 * Drives the matrix encoder stage, which turns six planar channels into two, with impulses, square
 * waves and tones, and checks its delay, clamp, LFE gain and surround steering. Planes carries the
 * 1536-sample frames for the tests that look only at the output. The last test compares the type 2
 * stage with a plain model that works array by array. The model keeps its envelopes, gains and
 * network state from piece to piece, so reordering float operations on either side can break the
 * exact match.
 */
#include "filters/ac3/matrix_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/repeatable_random.h"

namespace fw::ac3 {
namespace {

struct Planes {
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(6, std::vector<float>(1536, 0.0f));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(1536, 0.0f));
    void Run(MatrixEncoderStage& stage) {
        const float* i[6] = {in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data(), in[5].data()};
        float* o[2] = {out[0].data(), out[1].data()};
        stage.Process(i, o, 1536);
    }
    void Clear() {
        for (auto& p : in) std::fill(p.begin(), p.end(), 0.0f);
    }
};

// Indices into the input planes; 0 and 1 are the left and right fronts.
constexpr int kLfe = 3, kLs = 4, kRs = 5, kC = 2;

TEST(MatrixEncoder, FactoryKnowsTwoTypes) {
    EXPECT_NE(CreateMatrixEncoderStage(1536, 1), nullptr);
    EXPECT_NE(CreateMatrixEncoderStage(1536, 2), nullptr);
    EXPECT_EQ(CreateMatrixEncoderStage(1536, 3), nullptr);
}

TEST(MatrixEncoder, CentreImpulseComesOutOfBothSidesAfterTheLookAhead) {
    auto stage = CreateMatrixEncoderStage(1536, 2);
    Planes p;
    p.in[kC][100] = 0.5f;
    std::vector<float> left, right;
    for (int frame = 0; frame < 3; ++frame) {
        p.Run(*stage);
        left.insert(left.end(), p.out[0].begin(), p.out[0].end());
        right.insert(right.end(), p.out[1].begin(), p.out[1].end());
        // The impulse must go in once only; the two later frames are silence that pushes it out of
        // the delay.
        p.Clear();
    }
    // The impulse enters at sample 100 and the delay is 2048, so nothing may sound before 2148.
    // Three frames give 4608 samples, enough to see it.
    for (size_t n = 0; n < 100 + 2048; ++n) ASSERT_EQ(left[n], 0.0f) << n;
    // The peak is sought by magnitude, since the impulse may come out with its sign turned.
    const auto peak = std::max_element(left.begin(), left.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) - left.begin();
    EXPECT_GE(peak, 2148);
    EXPECT_LT(peak, 2148 + 16);
    for (size_t n = 0; n < left.size(); ++n) ASSERT_FLOAT_EQ(left[n], right[n]) << n;
}

TEST(MatrixEncoder, OutputStaysWithinItsClamp) {
    for (int type : {1, 2}) {
        auto stage = CreateMatrixEncoderStage(512, type);
        Planes p;
        for (int ch = 0; ch < 6; ++ch) {
            // A full-scale square wave that flips every 7 samples: -1 for n = 0 to 6, +1 for 7 to
            // 13.
            for (int n = 0; n < 1536; ++n) p.in[ch][n] = (n / 7) % 2 ? 1.0f : -1.0f;
        }
        for (int frame = 0; frame < 3; ++frame) {
            p.Run(*stage);
            for (const auto& o : p.out) {
                for (float v : o) {
                    ASSERT_LE(v, 0.999999f);
                    ASSERT_GE(v, -1.0f);
                }
            }
        }
    }
}

TEST(MatrixEncoder, LfeGainTakesOnlyValuesInRange) {
    const auto lfe_peak = [](MatrixEncoderStage& stage) {
        Planes p;
        // Small enough that the default gain gives about 0.0316, far from the clamp, so the peak
        // stays proportional to the gain.
        p.in[kLfe][0] = 0.01f;
        float peak = 0.0f;
        for (int frame = 0; frame < 3; ++frame) {
            p.Run(stage);
            for (float v : p.out[0]) peak = std::max(peak, std::abs(v));
            p.Clear();
        }
        return peak;
    };
    auto reference = CreateMatrixEncoderStage(1536, 2);
    const float at_default = lfe_peak(*reference);  // gain 3.16
    auto stage = CreateMatrixEncoderStage(1536, 2);
    // 30 dB is out of range and must leave the default gain in force, so the peak does not move.
    stage->SetLfeGainDb(30.0f);
    EXPECT_FLOAT_EQ(lfe_peak(*stage), at_default);
    stage->Reset();
    stage->SetLfeGainDb(0.0f);
    // 0 dB is a gain of 1, so this peak times 3.16 gives the default one.
    EXPECT_NEAR(lfe_peak(*stage) * 3.16f, at_default, at_default * 1e-4f);
    stage->Reset();
    stage->EnableLfe(false);
    EXPECT_EQ(lfe_peak(*stage), 0.0f);
}

TEST(MatrixEncoder, DominantLeftSurroundIsSteeredIntoTheLeftSide) {
    auto stage = CreateMatrixEncoderStage(1536, 2);
    Planes p;
    for (int frame = 0; frame < 40; ++frame) {
        for (int n = 0; n < 1536; ++n) {
            const float s = std::sin(float(frame * 1536 + n) * 0.05f);
            // The surrounds are 20 dB apart, well past the 6 dB at which steering is complete.
            // Forty frames give the slow gains time to settle, and only the last frame is
            // measured.
            p.in[kLs][n] = 0.5f * s;
            p.in[kRs][n] = 0.05f * s;
        }
        p.Run(*stage);
    }
    double left = 0, right = 0;
    for (int n = 0; n < 1536; ++n) {
        left += p.out[0][n] * p.out[0][n];
        right += p.out[1][n] * p.out[1][n];
    }
    // In phase with the narrow gain plus the difference path: well louder on its own side.
    EXPECT_GT(left, 2.0 * right);
}

// The steered stage step by step as written out in its description, one array pass after
// another in single precision, with the four networks run one after the other by Run. The stage
// interleaves all of that a sample at a time; its samples must be these, bit for bit.
std::vector<std::vector<float>> SteeredByTheSteps(const std::vector<std::vector<float>>& in, size_t piece) {
    const size_t total = in[0].size();
    // Rows 0 to 3 hold left surround, left front, right surround and right front, the fronts with
    // centre and LFE mixed in. Rows 4 to 7 are the same delayed, 8 to 11 the network inputs and 12
    // to 15 the network outputs.
    std::vector<std::vector<float>> w(16, std::vector<float>(total, 0.0f));
    for (size_t n = 0; n < total; ++n) {
        const float f = 0.70710677f * in[kC][n] + 3.16f * in[kLfe][n];
        w[0][n] = in[kLs][n];
        w[2][n] = in[kRs][n];
        w[1][n] = in[0][n] + f;
        w[3][n] = in[1][n] + f;
    }
    for (size_t n = 2048; n < total; ++n) {
        for (int k = 0; k < 4; ++k) w[4 + k][n] = w[k][n - 2048];
    }
    AllPassNetwork networks[4] = {AllPassNetwork(0), AllPassNetwork(1), AllPassNetwork(0), AllPassNetwork(1)};
    float left = 0.0f, right = 0.0f, g[4] = {}, t[4] = {};
    std::vector<std::vector<float>> out(2, std::vector<float>(total, 0.0f));
    // The total must be a whole number of pieces, because the inner loops always run a full piece.
    for (size_t start = 0; start < total; start += piece) {
        for (size_t i = 0; i < piece; ++i) {
            const size_t n = start + i;
            // The envelopes follow the undelayed surrounds, so steering reacts 2048 samples before
            // the sound it acts on. Each rises by 5% of the excess and falls by 0.05% a sample.
            for (auto [e, x] : {std::pair<float*, float>{&left, w[0][n]}, {&right, w[2][n]}}) {
                *e = 0.9995f * *e + 0.05f * std::max(x - *e, 0.0f);
                // The floor keeps both envelopes positive, so the ratio and its logarithm below
                // stay finite even in silence.
                if (*e < 1e-8f) *e = 1e-8f;
            }
            if (i % 16 == 0) {
                const float k = 20.0f * std::log10(left / right);
                constexpr float kPi = 3.14159265f;
                // The angle runs from 0 at 3 dB to a quarter turn at 6 dB. A lead of 4.5 dB gives
                // 1.5 * pi / 6 = pi / 4, so sine and cosine are both 0.707.
                const float a = k <= 3.0f ? 0.0f : (k <= 6.0f ? (k - 3.0f) * kPi / 6.0f : kPi / 2.0f);
                const float b = k >= -3.0f ? 0.0f : (k >= -6.0f ? (-k - 3.0f) * kPi / 6.0f : kPi / 2.0f);
                t[0] = std::sin(a), t[1] = std::cos(a), t[2] = std::sin(b), t[3] = std::cos(b);
            }
            for (int j = 0; j < 4; ++j) {
                // A gain within 0.01 of its target rests. Otherwise it rises by 0.7% of the
                // distance or falls by 0.7% of itself: 0 becomes 0.007 on the way to 1, and 1
                // becomes 0.993 on the way to 0.
                if (t[j] - g[j] > 0.01f) g[j] = g[j] + 0.007f * (t[j] - g[j]);
                else if (t[j] - g[j] < -0.01f) g[j] = g[j] - 0.007f * g[j];
            }
            const float d = 0.65f * (w[4][n] - w[6][n]);
            w[8][n] = 0.4848f * g[0] * w[4][n] + w[5][n] + d;
            w[9][n] = 0.8746f * g[1] * w[4][n];
            w[10][n] = 0.4848f * g[2] * w[6][n] + w[7][n] - d;
            w[11][n] = 0.8746f * g[3] * w[6][n];
        }
        // The networks live outside the piece loop, so their state runs on across piece borders.
        for (int k = 0; k < 4; ++k) networks[k].Run(w[8 + k].data() + start, w[12 + k].data() + start, piece);
        const auto clamp = [](float v) { return v >= 0.999999f ? 0.999999f : (v <= -1.0f ? -1.0f : v); };
        for (size_t n = start; n < start + piece; ++n) {
            out[0][n] = clamp(w[13][n] + w[12][n]);
            out[1][n] = clamp(w[14][n] - w[15][n]);
        }
    }
    return out;
}

TEST(MatrixEncoder, SteeredStageGivesExactlyTheSamplesOfItsSteps) {
    constexpr size_t kPiece = 1536, kFrames = 10;
    // Fronts and LFE of their own, noise in everything, and surrounds that take turns to lead by
    // up to 10 dB, so that both steering angles sweep through all their ranges.
    std::vector<std::vector<float>> in(6, std::vector<float>(kPiece * kFrames));
    test::RepeatableRandom random(12345);
    // The shift leaves a signed 24-bit number; dividing by 2^23 brings it to -1 up to just below
    // 1, and the noise to within 0.01.
    const auto noise = [&] { return float(int32_t(random.Next()) >> 8) / float(1 << 23) * 0.01f; };
    for (size_t n = 0; n < in[0].size(); ++n) {
        const float time = float(n);
        const float lead = std::sin(time * 0.0004f);
        in[0][n] = 0.3f * std::sin(time * 0.031f) + noise();
        in[1][n] = 0.25f * std::sin(time * 0.047f) + noise();
        in[kC][n] = 0.2f * std::sin(time * 0.013f) + noise();
        in[kLfe][n] = 0.05f * std::sin(time * 0.002f) + noise();
        // With lead at 1 this tone has amplitude 0.949 and the right one 0.095; at -1 they change
        // places. The 15360 samples cover nearly one full cycle of lead.
        in[kLs][n] = 0.3f * std::pow(10.0f, 0.5f * lead) * std::sin(time * 0.05f) + noise();
        in[kRs][n] = 0.3f * std::pow(10.0f, -0.5f * lead) * std::sin(time * 0.07f) + noise();
    }
    const auto expected = SteeredByTheSteps(in, kPiece);
    auto stage = CreateMatrixEncoderStage(kPiece, 2);
    std::vector<float> left(kPiece), right(kPiece);
    for (size_t frame = 0; frame < kFrames; ++frame) {
        const size_t at = frame * kPiece;
        const float* i[6] = {in[0].data() + at, in[1].data() + at, in[2].data() + at,
                             in[3].data() + at, in[4].data() + at, in[5].data() + at};
        float* o[2] = {left.data(), right.data()};
        stage->Process(i, o, kPiece);
        for (size_t n = 0; n < kPiece; ++n) {
            // ASSERT_EQ compares floats exactly, where ASSERT_FLOAT_EQ would allow a few units in
            // the last place.
            ASSERT_EQ(left[n], expected[0][at + n]) << "left, sample " << at + n;
            ASSERT_EQ(right[n], expected[1][at + n]) << "right, sample " << at + n;
        }
    }
}

}  // namespace
}  // namespace fw::ac3
