// The variable speed filter in running graphs: blended and repeated slow motion, thinned fast
// motion, and the segment list.

#include <gtest/gtest.h>

#include "filters/video/vari_speed_filter.h"
#include "video_graph.h"

namespace fw::video {
namespace {

using test::Frame;

constexpr REFERENCE_TIME kFd = 400000;
constexpr int kW = 64, kH = 64;

ComPtr<VariSpeedFilter> MakeSpeed() {
    HRESULT hr = S_OK;
    return ComPtr<VariSpeedFilter>(static_cast<VariSpeedFilter*>(VariSpeedFilter::CreateInstance(nullptr, &hr)));
}

Frame Flat(uint8_t value) {
    return Frame(size_t(kW) * 3 * kH, value);
}

struct Played {
    std::vector<Frame> frames;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times;
};

template <class Setup>
Played Play(std::vector<Frame> frames, REFERENCE_TIME frame_time, Setup setup) {
    ComPtr<test::FrameSource> source(new test::FrameSource(
        test::MakeVideoType(MEDIASUBTYPE_RGB24, 0, 24, kW, kH, false), std::move(frames), frame_time));
    auto speed = MakeSpeed();
    setup(speed.Get());
    ComPtr<test::FrameSink> sink(new test::FrameSink(MEDIASUBTYPE_RGB24));
    EXPECT_TRUE(test::RunChain({source.Get(), speed.Get(), sink.Get()}));
    return {sink->Frames(), sink->Times()};
}

TEST(VariSpeed, HalfSpeedBlendsWithWeightsOfAQuarterAndThreeQuarters) {
    const auto played = Play({Flat(0), Flat(200), Flat(0)}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, kSpeedBlend), S_OK);
    });
    ASSERT_GE(played.frames.size(), 5u);
    const int expected[] = {0, 49, 149, 150, 50};  // 0.25 and 0.75 of the way, each way
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(played.frames[size_t(i)][100], expected[i]) << i;
        EXPECT_EQ(played.times[size_t(i)].first, i * kFd) << i;
        EXPECT_EQ(played.times[size_t(i)].second, (i + 1) * kFd) << i;
    }
}

TEST(VariSpeed, RepeatModeTurnsATwoPeriodFrameIntoThree) {
    const auto played = Play({Flat(10), Flat(20)}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, 0), S_OK);
    });
    ASSERT_EQ(played.frames.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(played.frames[size_t(i)][0], i < 3 ? 10 : 20) << i;
    EXPECT_EQ(played.times[0].first, 0);
    EXPECT_EQ(played.times[1].first, 2 * kFd / 3);
    EXPECT_EQ(played.times[2].second, 2 * kFd);  // the last ends at the sample's stop
}

TEST(VariSpeed, FastModeDropsEverySecondShortFrame) {
    std::vector<Frame> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(Flat(uint8_t(i)));
    const auto played = Play(frames, kFd / 2, [](VariSpeedFilter* f) {
        f->SetFastMotion();
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 0, 0), S_OK);
    });
    ASSERT_EQ(played.frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(played.frames[size_t(i)][0], 2 * i) << i;
        EXPECT_EQ(played.times[size_t(i)].second - played.times[size_t(i)].first, kFd) << i;
    }
}

TEST(VariSpeed, OutsideItsSegmentsEverythingPasses) {
    const auto played = Play({Flat(1), Flat(2), Flat(3)}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        // Shortened to end where the next one starts.
        ASSERT_EQ(f->AddSegment(100 * kFd, 200 * kFd, 50, 0), S_OK);
        ASSERT_EQ(f->AddSegment(150 * kFd, 160 * kFd, 50, 0), S_OK);
    });
    EXPECT_EQ(played.frames.size(), 3u);
    auto speed = MakeSpeed();
    LONG d = 0;
    speed->SetFrameDuration(0x100000000LL + 333667);
    speed->GetFrameDuration(&d);
    EXPECT_EQ(d, 333667);
}

}  // namespace
}  // namespace fw::video
