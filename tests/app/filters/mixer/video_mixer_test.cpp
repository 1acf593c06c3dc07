/*
 * Checks the filters that merge several inputs into one stream: the video mixer with transitions,
 * the keyer that lays an overlay over a background, and the plain multiplexor. Most tests give a
 * rig one list of blocks for each input, let it run to the end and compare the times and first
 * bytes of the samples that came out. Pictures are filled with one value, so a single byte tells
 * which input a frame came from or how far a mix had gone. A test that needs a clip list sets it
 * before the run, as the list decides where transitions and overlays are due.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/filters/mixer/keyer.h"
#include "app/filters/mixer/video_mixer.h"
#include "app/model/model_fixture.h"
#include "mixer_fixtures.h"

namespace fw {
namespace {

using test::Block;
using test::RecordingSink;
using test::TestSource;

constexpr REFERENCE_TIME kMs = 10000;
constexpr REFERENCE_TIME kFrame = 400000;
constexpr int kWidth = 8, kHeight = 4;

RefPtr<Clip> TimedClip(int type, int start_frame, int frames) {
    RefPtr<Asset> asset = new test::KindAsset(type, "/media/clip.avi", 0, frames);
    return new Clip(asset.Get(), start_frame, track::kVideo1);
}

RefPtr<ClipList> ListOf(std::vector<RefPtr<Clip>> clips) {
    RefPtr<ClipList> list = new ClipList();
    for (auto& clip : clips)
        list->AddTail(clip.Get());
    list->UpdateTimes();
    for (auto& clip : clips)
        clip->UpdateRefTimes();
    return list;
}

std::vector<BYTE> Frame(int bits, BYTE value, BYTE alpha = 255) {
    // A row of eight pixels is 24 or 32 bytes, already a multiple of four, so the picture needs no
    // row padding.
    std::vector<BYTE> bytes(size_t(kWidth * kHeight * bits / 8), value);
    // In 32-bit pictures every fourth byte is alpha, so the value fills only the three colour
    // bytes.
    if (bits == 32)
        for (size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = alpha;
    return bytes;
}

std::vector<Block> Frames(int count, int bits, BYTE value, REFERENCE_TIME from = 0, REFERENCE_TIME step = kFrame) {
    std::vector<Block> blocks;
    // Blocks follow each other without a gap: with a start of 60 ms and a step of 40 ms, the
    // second runs from 100 ms to 140 ms.
    for (int i = 0; i < count; ++i)
        blocks.push_back({from + i * step, from + (i + 1) * step, Frame(bits, value)});
    return blocks;
}

// A dissolve: each byte of the destination becomes A and B mixed by the mean progress.
class Dissolve : public TransitionRenderer {
public:
    bool IsTypeTwo() const override { return false; }
    int Render(Clip&, Dib& destination, const Dib* a, const Dib* b, int, double p1, double p2, int, int) override {
        ++renders;
        // The two progress values, early and late in the frame, are reduced to their mean; 0 gives
        // A and 1 gives B.
        const double p = (p1 + p2) / 2;
        progress.push_back(p);
        const size_t size = destination.ImageSize();
        for (size_t i = 0; i < size; ++i) {
            // A missing picture counts as black, so a transition with one side absent fades to or
            // from black.
            const double from = a ? a->Bits()[i] : 0;
            const double to = b ? b->Bits()[i] : 0;
            // The added half rounds to the nearest value instead of cutting off the fraction.
            destination.Bits()[i] = static_cast<BYTE>(from * (1 - p) + to * p + 0.5);
        }
        return 0;
    }
    // Atomic, so that the count may be raised on another thread than the one that reads it.
    std::atomic<int> renders{0};
    std::vector<double> progress;
};

class DissolvingMixer : public VideoMixerFilter {
public:
    DissolvingMixer(IUnknown* outer, HRESULT* hr) : VideoMixerFilter(outer, hr) {}
    Dissolve dissolve;

protected:
    // Clips that are no transition get null. The renderer is a member of the mixer, so the pointer
    // is good for as long as the mixer lives.
    TransitionRenderer* TransitionOf(Clip& clip) override { return clip.IsTransition() ? &dissolve : nullptr; }
};

// Sets the standard frame rate; a base of the rig, so that it comes before the mixer is made.
struct StandardRate {
    StandardRate() { Timecode::SetStandardRate(true); }
};

template <class Filter>
struct PictureRig : StandardRate, test::FedMixer<Filter> {
    explicit PictureRig(std::vector<CMediaType> types) : test::FedMixer<Filter>(std::move(types)) {}
};

TEST(VideoMixer, ComputesTheProgressAQuarterAndThreeQuartersIntoTheFrame) {
    Timecode::SetStandardRate(true);
    auto list = ListOf({TimedClip(asset_type::kTransition, 250, 50)});  // 10 s to 12 s
    Clip& clip = *list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0);
    // A quarter and three quarters into this frame are 10.99 s and 11.01 s. Over a transition of 2
    // s from 10 s that makes 0.495 and 0.505, one on each side of the middle.
    const TransitionProgress middle = ComputeTransitionProgress(clip, 10980 * kMs, 11020 * kMs, kFrame);
    EXPECT_NEAR(0.5, middle.first, 0.02);
    EXPECT_NEAR(0.5, middle.second, 0.02);
    EXPECT_LT(middle.first, 0.5);
    EXPECT_GT(middle.second, 0.5);
    // A frame starting 10 ms into the clip counts as its first: both values are exactly 0, not the
    // plain ratios 0.01 and 0.02.
    const TransitionProgress first = ComputeTransitionProgress(clip, 10010 * kMs, 10050 * kMs, kFrame);
    EXPECT_EQ(0.0, first.first);
    EXPECT_EQ(0.0, first.second);
    // Likewise the frame that reaches the end of the clip at 12 s is complete, with exactly 1 for
    // both values.
    const TransitionProgress last = ComputeTransitionProgress(clip, 11970 * kMs, 12010 * kMs, kFrame);
    EXPECT_EQ(1.0, last.first);
    EXPECT_EQ(1.0, last.second);
}

TEST(VideoMixer, DissolvesHalfwayInTheMiddleOfATransition) {
    PictureRig<DissolvingMixer> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb24Type(kWidth, kHeight)});
    auto list = ListOf({TimedClip(asset_type::kTransition, 0, 50)});
    rig.mixer->SetClipList(list.Get());
    // Input 1 is roll A (leaving, black), input 0 roll B (arriving, 200).
    const auto seen = rig.Run({Frames(50, 24, 200), Frames(50, 24, 0)});
    ASSERT_EQ(50u, seen.size());
    // The last frame, at full progress, is B's own.
    EXPECT_EQ(49, rig.mixer->dissolve.renders.load());
    // The first frame shows A unmixed, the last shows B. Sample 25 begins at 1 s of 2 s, a little
    // past halfway, so about 102 is expected; the tolerance of 6 takes that in.
    EXPECT_EQ(0, seen[0].data[0]);
    EXPECT_NEAR(100, seen[25].data[0], 6);
    EXPECT_EQ(200, seen[49].data[0]);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i - 1].stop, seen[i].start);
}

TEST(VideoMixer, PassesACutInTimeOrderTrimmedByTheOtherInput) {
    PictureRig<VideoMixerFilter> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb24Type(kWidth, kHeight)});
    // Input 0 has frames at 0, 40 and 80 ms, input 1 at 60, 100 and 140 ms. Taken by start time,
    // the frame at 60 ms comes third and is cut to 80-100 ms, then 80-120 becomes 100-120 and
    // 100-140 becomes 120-140. The last ends at 180 ms.
    const auto seen = rig.Run({Frames(3, 24, 1), Frames(3, 24, 2, 60 * kMs)});
    ASSERT_EQ(6u, seen.size());
    // Each frame starts where the one before stopped: the later input's overlapping fronts are cut.
    REFERENCE_TIME previous = 0;
    for (const auto& frame : seen) {
        EXPECT_EQ(previous, frame.start);
        previous = frame.stop;
    }
    EXPECT_EQ(180 * kMs, previous);
    EXPECT_EQ(2, seen[2].data[0]);
}

TEST(VideoMixer, RendersOnlyEverySecondToSixthTransitionFrameWhileLate) {
    struct Case {
        REFERENCE_TIME late;
        int frames;  // of 50
    };
    // 100 ms late: every second frame is rendered, 1 s late one of six; the last frame, at full
    // progress, is B's own and always passes.
    for (const Case& c : {Case{0, 50}, Case{1000000, 26}, Case{10000000, 10}}) {
        SCOPED_TRACE(c.late);
        PictureRig<DissolvingMixer> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb24Type(kWidth, kHeight)});
        auto list = ListOf({TimedClip(asset_type::kTransition, 0, 50)});
        rig.mixer->SetClipList(list.Get());
        // The lateness is reported before the first frame is fed, so it holds for the whole run.
        ASSERT_EQ(S_OK, rig.sink->SendQuality(c.late));
        const auto seen = rig.Run({Frames(50, 24, 200), Frames(50, 24, 0)});
        // 49 frames need rendering. Every second one from the first makes 25, every sixth makes 9,
        // and the last frame comes on top: 26 and 10.
        EXPECT_EQ(size_t(c.frames), seen.size());
        // Frames left out leave gaps, so only rising start times can be asked for here, not
        // contiguous ones.
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_LT(seen[i - 1].start, seen[i].start);
    }
}

TEST(Keyer, CompositesA120MillisecondOverlayOntoThreeFrames) {
    PictureRig<KeyerFilter> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb32Type(kWidth, kHeight)});
    auto overlays = ListOf({TimedClip(asset_type::kScene, 0, 25)});
    rig.mixer->SetClipList(overlays.Get());
    // Four background frames last 160 ms but the overlay picture only 120 ms. The fourth would be
    // bare while the overlay clip, 25 frames long, is still due, so three come out.
    const auto seen = rig.Run({Frames(4, 24, 10), {{0, 120 * kMs, Frame(32, 90)}}});
    ASSERT_EQ(3u, seen.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(i * kFrame, seen[i].start);
        // The overlay is opaque, so its 90 replaces the 10 beneath, and the output has the three
        // bytes a pixel of the background.
        EXPECT_EQ(90, seen[i].data[0]) << i;
        EXPECT_EQ(size_t(kWidth * kHeight * 3), seen[i].data.size());
    }
}

TEST(Keyer, DropsABackgroundFrameRatherThanShowItBareWhileAnOverlayIsDue) {
    PictureRig<KeyerFilter> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb32Type(kWidth, kHeight)});
    auto overlays = ListOf({TimedClip(asset_type::kScene, 5, 5)});  // 200 ms to 400 ms
    rig.mixer->SetClipList(overlays.Get());
    // The overlay input has ended: frames inside the overlay clip are dropped, the others pass.
    const auto seen = rig.Run({Frames(15, 24, 10), {}});
    // Of the 15 frames those numbered 5 to 9 fall inside the overlay clip, which leaves ten.
    ASSERT_EQ(10u, seen.size());
    for (const auto& frame : seen)
        EXPECT_TRUE(frame.stop <= 200 * kMs || frame.start >= 400 * kMs) << frame.start;
}

TEST(Keyer, DropsAnOverlayThatEndsBeforeTheMiddleOfTheFrame) {
    PictureRig<KeyerFilter> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb32Type(kWidth, kHeight)});
    // The overlay stops at 15 ms and the middle of the frame is at 20 ms. No clip list is set, so
    // no overlay counts as due and the background passes by itself.
    const auto seen = rig.Run({Frames(1, 24, 10), {{0, 15 * kMs, Frame(32, 90)}}});
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(10, seen[0].data[0]);
}

TEST(Keyer, AnOverlayPassingAloneLeavesAsTwentyFourBits) {
    PictureRig<KeyerFilter> rig({test::Rgb24Type(kWidth, kHeight), test::Rgb32Type(kWidth, kHeight)});
    std::vector<BYTE> overlay = Frame(32, 0);
    // Alpha 128 is about half, so over black the bytes 64, 128 and 192 come out near 32, 64 and
    // 96. The fourth output byte is then the blue of the next pixel, as alpha is no longer stored.
    for (size_t i = 0; i < overlay.size(); i += 4) {
        overlay[i] = 64;
        overlay[i + 1] = 128;
        overlay[i + 2] = 192;
        overlay[i + 3] = 128;
    }
    const auto seen = rig.Run({{}, {{0, kFrame, overlay}}});
    ASSERT_EQ(1u, seen.size());
    ASSERT_EQ(size_t(kWidth * kHeight * 3), seen[0].data.size());
    // Alone, the overlay is laid over black by its alpha.
    EXPECT_NEAR(32, seen[0].data[0], 1);
    EXPECT_NEAR(64, seen[0].data[1], 1);
    EXPECT_NEAR(96, seen[0].data[2], 1);
    EXPECT_NEAR(32, seen[0].data[3], 1);
}

TEST(Keyer, TakesTwentyFourBitsOnTheBackgroundAndThirtyTwoOnTheOverlay) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> filter(new KeyerFilter(nullptr, &hr));
    auto* keyer = static_cast<KeyerFilter*>(static_cast<CBaseFilter*>(filter.Get()));
    const CMediaType rgb24 = test::Rgb24Type(kWidth, kHeight), rgb32 = test::Rgb32Type(kWidth, kHeight);
    // A type that does not fit is answered with S_FALSE, which SUCCEEDED would accept, so the
    // exact value is compared.
    EXPECT_EQ(S_OK, keyer->Input(0)->CheckMediaType(&rgb24));
    EXPECT_EQ(S_FALSE, keyer->Input(0)->CheckMediaType(&rgb32));
    EXPECT_EQ(S_OK, keyer->Input(1)->CheckMediaType(&rgb32));
    EXPECT_EQ(S_FALSE, keyer->Input(1)->CheckMediaType(&rgb24));
}

TEST(Multiplexor, PassesOverlappingInputsInStartOrderEachCutAtThePreviousStop) {
    HRESULT hr = S_OK;
    auto* mux = new MultiplexorFilter(nullptr, &hr);
    ComPtr<IBaseFilter> keep(static_cast<IBaseFilter*>(mux));
    for (int i = 0; i < 3; ++i)
        mux->AddPin();
    const CMediaType type = test::Rgb24Type(kWidth, kHeight);
    // One source with three output pins, one for each input of the multiplexor.
    ComPtr<TestSource> source(new TestSource({type, type, type}));
    ComPtr<RecordingSink> sink(new RecordingSink());
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(S_OK, test::ConnectPins(source->OutputPin(i), mux->Input(i)));
    ASSERT_EQ(S_OK, test::ConnectPins(mux->Output(0), sink->Pin()));
    // The sink is made ready first and the source last, so that nothing is delivered to a filter
    // still stopped.
    sink->Pause();
    mux->Pause();
    source->Pause();
    // Every input has a thread of its own, so a delivery held back on one input cannot keep the
    // others from being fed.
    std::vector<std::thread> feeds;
    feeds.push_back(source->Feed(0, {{0, 50 * kMs, Frame(24, 0)}}));
    feeds.push_back(source->Feed(1, {{30 * kMs, 90 * kMs, Frame(24, 1)}}));
    feeds.push_back(source->Feed(2, {{60 * kMs, 120 * kMs, Frame(24, 2)}}));
    ASSERT_TRUE(sink->WaitForEndOfStream());
    // The threads are joined before the vector goes, since destroying a thread that is still
    // joinable ends the process.
    for (auto& feed : feeds)
        feed.join();
    const auto seen = sink->Samples();
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ((std::pair<REFERENCE_TIME, REFERENCE_TIME>(0, 50 * kMs)), std::make_pair(seen[0].start, seen[0].stop));
    // The second input offers 30-90 ms, but output already reached 50 ms, so its front is cut. The
    // third, 60-120 ms, is cut at 90 ms in the same way.
    EXPECT_EQ((std::pair<REFERENCE_TIME, REFERENCE_TIME>(50 * kMs, 90 * kMs)), std::make_pair(seen[1].start, seen[1].stop));
    EXPECT_EQ((std::pair<REFERENCE_TIME, REFERENCE_TIME>(90 * kMs, 120 * kMs)), std::make_pair(seen[2].start, seen[2].stop));
    source->Stop();
    mux->Stop();
    sink->Stop();
    // Connected pins hold each other's filters: the rings are broken so that the filters go.
    test::DisconnectAll(keep.Get());
}

}  // namespace
}  // namespace fw
