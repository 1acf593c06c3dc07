// The three panners' coefficients at the positions whose gains can be worked out by hand.

#include "app/filters/audio/channel_panner.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

constexpr float kHalfSqrt2 = 0.70710677f;
constexpr float kSqrt2 = 1.4142135f;

using Row = std::array<float, 6>;

void ExpectRow(const Row& actual, const Row& expected) {
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(actual[size_t(k)], expected[size_t(k)], 1e-6) << "output " << k;
}

TEST(ChannelPanner, BalanceIsConstantPowerAndIgnoresDepth) {
    struct Case {
        float position;
        Row left, right;
    };
    const Case cases[] = {
        {0.5f, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0}},
        {0.0f, {kSqrt2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {1.0f, {0, 0, 0, 0, 0, 0}, {0, kSqrt2, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto panner = CreateChannelPanner(0, 1);
        panner->SetParam(0, c.position);
        ExpectRow(panner->Row(0), c.left);
        ExpectRow(panner->Row(1), c.right);
        // The depth parameter means nothing to a balance.
        EXPECT_EQ(panner->SetParam(1, 0.9f), 1);
        ExpectRow(panner->Row(0), c.left);
    }
}

TEST(ChannelPanner, FieldPlacesCentreFrontsAndRears) {
    struct Case {
        int kind;
        float position, depth;
        Row left, right;
    };
    const Case cases[] = {
        // Centre: all of it in the centre channel, nothing in front.
        {2, 0.5f, 0.0f, {0, 0, kHalfSqrt2, 0, 0, 0}, {0, 0, kHalfSqrt2, 0, 0, 0}},
        // Far left: the right input is silent.
        {2, 0.0f, 0.0f, {1, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        // All the way back: kind 2's rears ignore the position, kind 3's follow it.
        {2, 0.0f, 1.0f, {0, 0, 0, 0, kHalfSqrt2, 0}, {0, 0, 0, 0, 0, kHalfSqrt2}},
        {3, 0.0f, 1.0f, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.position << ", " << c.depth);
        auto panner = CreateChannelPanner(0, c.kind);
        panner->SetParam(0, c.position);
        panner->SetParam(1, c.depth);
        ExpectRow(panner->Row(0), c.left);
        ExpectRow(panner->Row(1), c.right);
    }
}

TEST(ChannelPanner, FactoryKnowsThreeKindsAndReportsItsTable) {
    EXPECT_EQ(CreateChannelPanner(0, 4), nullptr);
    EXPECT_EQ(CreateChannelPanner(0, 0), nullptr);
    auto panner = CreateChannelPanner(0, 2);
    EXPECT_FLOAT_EQ(panner->Divergence(0), 1.0f);
    EXPECT_FLOAT_EQ(CreateChannelPanner(0, 1)->Divergence(0), 0.0f);
    PannerCoefficients record;
    panner->GetCoefficients(&record);
    EXPECT_EQ(record.inputs, 2);
    EXPECT_EQ(record.outputs, 6);
    EXPECT_EQ(record.table, &panner->Row(0));
    EXPECT_STREQ(record.status_text, "It's OK  ");
}

}  // namespace
}  // namespace fw
