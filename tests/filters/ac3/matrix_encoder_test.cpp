#include "filters/ac3/matrix_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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
        p.Clear();
    }
    for (size_t n = 0; n < 100 + 2048; ++n) ASSERT_EQ(left[n], 0.0f) << n;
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
    stage->SetLfeGainDb(30.0f);
    EXPECT_FLOAT_EQ(lfe_peak(*stage), at_default);
    stage->Reset();
    stage->SetLfeGainDb(0.0f);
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

}  // namespace
}  // namespace fw::ac3
