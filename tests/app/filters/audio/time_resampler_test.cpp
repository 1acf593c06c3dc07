// The time resampler on the worked grids: drops, repeats (as copies while the downstream pin holds the
// sample), a stop that rounds into its own slot, and restarts.

#include "app/filters/audio/time_resampler.h"

#include <gtest/gtest.h>

#include "support/audio_test_graph.h"

namespace fw {
namespace {

struct Grid {
    TimeResamplerFilter* filter;
    test::Chain chain;

    explicit Grid(int64_t duration)
        : filter(new TimeResamplerFilter(nullptr, nullptr, nullptr)), chain(filter, test::PcmType(1, 8, 8000), 64) {
        filter->SetSampleDuration(duration);
        EXPECT_TRUE(chain.Connected());
        EXPECT_EQ(chain.Pause(), S_OK);
    }
    // Sample k of `length` from `origin`, its first byte k.
    HRESULT Send(int k, int64_t length, int64_t origin = 0) {
        std::vector<uint8_t> data(16, uint8_t(k));
        return chain.feeder->Send(data, origin + k * length, origin + (k + 1) * length);
    }
};

TEST(TimeResampler, DropsWhatDoesNotReachTheNextSlot) {
    Grid grid(400000);
    for (int k = 0; k < 12; ++k)
        ASSERT_EQ(grid.Send(k, 333667), S_OK);
    const auto out = grid.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 10u);
    std::vector<int> sources;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].start, int64_t(i) * 400000);
        EXPECT_EQ(out[i].stop, int64_t(i + 1) * 400000);
        sources.push_back(out[i].data[0]);
    }
    EXPECT_EQ(sources, (std::vector<int>{0, 1, 2, 4, 5, 6, 7, 8, 10, 11}));
}

TEST(TimeResampler, RepeatsWhatSpansTwoSlots) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "downstream keeps its samples" : "downstream lets go");
        Grid grid(333667);
        grid.chain.recorder->HoldSamples(held);
        for (int k = 0; k < 10; ++k)
            ASSERT_EQ(grid.Send(k, 400000), S_OK);
        const auto out = grid.chain.recorder->Samples();
        std::vector<int> sources;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].start, int64_t(i) * 333667);
            EXPECT_EQ(out[i].data.size(), 16u);
            sources.push_back(out[i].data[0]);
        }
        EXPECT_EQ(sources, (std::vector<int>{0, 1, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9}));
    }
}

TEST(TimeResampler, RestartsTheGridOnAJumpBackAndOnANewRun) {
    Grid grid(400000);
    ASSERT_EQ(grid.Send(0, 400000, 4000000), S_OK);
    // The first sample of a run starts the grid at its own slot, not at 0.
    auto out = grid.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].start, 4000000);
    // A stop that rounds into the slot it starts in gives nothing.
    ASSERT_EQ(grid.chain.feeder->Send(std::vector<uint8_t>(16), 4400000, 4500000), S_OK);
    EXPECT_EQ(grid.chain.recorder->Samples().size(), 1u);
    // Back by more than a slot: the grid restarts there.
    ASSERT_EQ(grid.Send(0, 400000, 800000), S_OK);
    out = grid.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].start, 800000);

    ASSERT_EQ(grid.chain.Stop(), S_OK);
    ASSERT_EQ(grid.chain.Pause(), S_OK);
    ASSERT_EQ(grid.Send(0, 400000, 20000000), S_OK);
    out = grid.chain.recorder->Samples();
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2].start, 20000000);
}

}  // namespace
}  // namespace fw
