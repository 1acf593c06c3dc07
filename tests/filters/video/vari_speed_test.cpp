// The variable speed filter in running graphs: blended and repeated slow motion, thinned fast
// motion, and the segment list.

#include <gtest/gtest.h>

#include <cstring>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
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
Played Play(std::vector<Frame> frames, REFERENCE_TIME frame_time, Setup setup, int height = kH,
            REFERENCE_TIME type_frame_time = -1, int width = kW, bool info2 = false) {
    CMediaType type = test::MakeVideoType(MEDIASUBTYPE_RGB24, 0, 24, width, height, info2);
    if (type_frame_time >= 0)
        reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->AvgTimePerFrame = type_frame_time;
    ComPtr<test::FrameSource> source(new test::FrameSource(type, std::move(frames), frame_time));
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

// Cross-fading follows the lines as they lie in memory, whichever way up the frames are.
TEST(VariSpeed, TopDownFramesBlendLineForLine) {
    const size_t line = size_t(kW) * 3, half = line * kH / 2;
    Frame previous = Flat(100), current = Flat(100);
    std::fill(previous.begin(), previous.begin() + ptrdiff_t(half), 0);
    std::fill(current.begin(), current.begin() + ptrdiff_t(half), 200);
    const auto played = Play({previous, current}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, kSpeedBlend), S_OK);
    }, -kH);
    ASSERT_GE(played.frames.size(), 2u);
    EXPECT_EQ(played.frames[1][0], 49);                    // the first line, a quarter of the way to 200
    EXPECT_EQ(played.frames[1][line * (kH - 1)], 100);      // the last line, 100 in both
}

// A type without a frame period leaves nothing to cross-fade towards; every sample still goes on once.
TEST(VariSpeed, AZeroFramePeriodPassesSamplesOnce) {
    const auto played = Play({Flat(1), Flat(2), Flat(3)}, 2 * kFd, [](VariSpeedFilter* f) {
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, kSpeedBlend), S_OK);
    }, kH, 0);
    ASSERT_EQ(played.frames.size(), 3u);
    EXPECT_EQ(played.frames[2][0], 3);
}

// Frames are read through the header that their format type places, and copied with whole padded lines.
TEST(VariSpeed, ReadsFramesByTheirFormatTypeAndCopiesWholeLines) {
    // 30 pixels of 24 bits: 92-byte lines, while the type's image size counts 90.
    const size_t padded = 92 * 4;
    Frame narrow(padded);
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = uint8_t(i);
    const auto copied = Play({narrow}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, 0), S_OK);
    }, 4, -1, 30);
    ASSERT_EQ(copied.frames.size(), 3u);
    EXPECT_EQ(copied.frames[1].size(), padded);
    EXPECT_EQ(copied.frames[1].back(), narrow.back());
    // A tall VIDEOINFOHEADER2 frame has its fields repaired: every odd line, counted from the top,
    // becomes the even line above it. Bottom-up, memory line 255 is the top line.
    const int tall = 256;
    Frame striped(size_t(kW) * 3 * tall);
    for (int y = 0; y < tall; ++y)
        std::fill_n(striped.begin() + ptrdiff_t(y) * kW * 3, kW * 3, uint8_t(y % 2 ? 200 : 10));
    const auto repaired = Play({striped}, 2 * kFd, [](VariSpeedFilter* f) {
        f->SetFrameDuration(kFd);
        ASSERT_EQ(f->AddSegment(0, 100 * kFd, 50, 0), S_OK);
    }, tall, -1, kW, true);
    ASSERT_EQ(repaired.frames.size(), 3u);
    EXPECT_EQ(repaired.frames[0][0], 200);                               // was 10
    EXPECT_EQ(repaired.frames[0][size_t(kW) * 3 * (tall - 2)], 200);  // was 10
}

// The bitmap operations that the speed filter builds its frames from, on worked values.
TEST(VariSpeed, BitmapOperationsGiveTheWorkedValues) {
    Dib d, s;
    ASSERT_TRUE(d.Create(4, 2, 24));
    ASSERT_TRUE(s.Create(4, 2, 24));
    std::memset(d.Bits(), 0, d.ImageSize());
    std::memset(s.Bits(), 255, s.ImageSize());
    d.Bits()[1] = 255;
    s.Bits()[1] = 0;
    d.Dissolve(&s, 0.5);
    EXPECT_EQ(d.Bits()[0], 126);
    EXPECT_EQ(d.Bits()[1], 128);
    d.Dissolve(&s, 0.002);
    EXPECT_EQ(d.Bits()[0], 126);
    d.Dissolve(&s, 1.0);
    EXPECT_EQ(d.Bits()[1], 0);
    Dib wide;
    ASSERT_TRUE(wide.Create(721, 2, 24));
    EXPECT_EQ(wide.Stride(), 2164u);

    // A 576-line frame of distinct lines: its fields are halved and doubled as the filter needs.
    constexpr int kWidth = 16;
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        Dib frame, half, full;
        ASSERT_TRUE(frame.Create(kWidth, 576, bits));
        for (int y = 0; y < 576; ++y)
            std::memset(frame.RowAddress(y), y % 251, frame.Stride());
        ASSERT_TRUE(half.Create(kWidth, 288, bits));
        DibScale(&half, &frame, 1, nullptr, true);
        for (const int y : {0, 1, 100, 287})
            EXPECT_EQ(half.PixelAddress(3, y)[0], frame.PixelAddress(3, 2 * y)[0]) << y;
        if (bits != 24)
            continue;
        ASSERT_TRUE(full.Create(kWidth, 576, bits));
        DibScale(&full, &half, 1);
        for (const int y : {0, 2, 200, 574})
            EXPECT_EQ(full.PixelAddress(3, y)[0], half.PixelAddress(3, y / 2)[0]) << y;
        for (const int y : {1, 201}) {
            const int above = half.PixelAddress(3, y / 2)[0], below = half.PixelAddress(3, y / 2 + 1)[0];
            EXPECT_EQ(full.PixelAddress(3, y)[0], (above + below + 1) / 2) << y;
        }
        EXPECT_EQ(full.PixelAddress(3, 575)[0], half.PixelAddress(3, 287)[0]);
        // Field 0 copies each even line over the odd line below it; a 239-line bitmap is left alone.
        frame.DoubleLines(0);
        EXPECT_EQ(frame.PixelAddress(3, 1)[0], frame.PixelAddress(3, 0)[0]);
        EXPECT_EQ(frame.PixelAddress(3, 575)[0], frame.PixelAddress(3, 574)[0]);
        EXPECT_NE(frame.PixelAddress(3, 2)[0], frame.PixelAddress(3, 1)[0]);
        Dib short_frame;
        ASSERT_TRUE(short_frame.Create(kWidth, 239, bits));
        for (int y = 0; y < 239; ++y)
            std::memset(short_frame.RowAddress(y), y, short_frame.Stride());
        short_frame.DoubleLines(0);
        EXPECT_EQ(short_frame.PixelAddress(3, 1)[0], 1);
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

TEST(VariSpeed, ListsItsPropertyPage) {
    auto speed = MakeSpeed();
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(speed->QueryInterface(ISpecifyPropertyPages::kIid, pages.ReleaseAndGetVoidAddress()), S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], fw::MakeGuid("{CD4292A5-BAFF-47CE-8455-ECB47B7B62A0}"));
    CoTaskMemFree(list.pElems);
}

}  // namespace
}  // namespace fw::video
