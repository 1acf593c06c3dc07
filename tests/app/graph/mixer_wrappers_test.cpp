#include <gtest/gtest.h>

#include "app/filters/mixer/mixer_filter.h"
#include "app/graph/mixer_wrappers.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "common/interfaces/mixer.h"

namespace fw {
namespace {

TEST(FitRectToAspect, GrowsTheShortSideAroundTheMiddle) {
    struct Case {
        RECT in;
        double aspect;
        RECT want;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 4.0 / 3.0, {-16, 0, 117, 100}},  // 133 wide: 16 on the left, 17 on the right
        {{10, 10, 110, 85}, 4.0 / 3.0, {10, 10, 110, 85}},  // already 4:3
        {{0, 0, 160, 60}, 4.0 / 3.0, {0, -30, 160, 90}},    // too wide: the height grows to 120
        {{0, 0, 33, 10}, 2.0, {0, -3, 33, 14}},             // 17 high: 3 on top, 4 below
    };
    for (const Case& c : cases) {
        RECT r = c.in;
        FitRectToAspect(r, c.aspect);
        EXPECT_EQ(c.want.left, r.left);
        EXPECT_EQ(c.want.top, r.top);
        EXPECT_EQ(c.want.right, r.right);
        EXPECT_EQ(c.want.bottom, r.bottom);
    }
}

TEST(MixerWrappers, OnlyTheMultiplexorAndTheAudioMixerGivePins) {
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance(0));
    EVideoMixer video;
    ASSERT_TRUE(video.Create(graph, 0, 320, 240, 24));
    EXPECT_FALSE(video.AddPin());
    EKeyer keyer;
    ASSERT_TRUE(keyer.Create(graph));
    EXPECT_FALSE(keyer.AddPin());
    EAudioMixer audio;
    ASSERT_TRUE(audio.Create(graph, 1));
    const int before = audio.InputPinCount();
    EXPECT_TRUE(audio.AddPin());
    EXPECT_EQ(before + 1, audio.InputPinCount());
    EXPECT_STREQ("AudioMixer", audio.QueryName().c_str());
}

// A clip of a plain asset (no media): its segment is its place on the timeline.
RefPtr<Clip> PlainClip(Timecode at, Timecode length, int track, bool b_roll) {
    RefPtr<Clip> clip(new Clip(new Asset("", 0, 1000), at, track));
    clip->SetDuration(length, false);
    clip->SetAlternateRoll(b_roll);
    return clip;
}

TEST(MixerWrappers, InputsGetTheSegmentsOfTheirTrackAndRoll) {
    Timecode::SetStandardRate(true);
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance(0));
    EAudioMixer mixer;
    ASSERT_TRUE(mixer.Create(graph, 1));
    ASSERT_TRUE(mixer.AddPin());
    RefPtr<ClipList> clips(new ClipList);
    clips->AddTail(PlainClip(0, 25, 2, false).Get());
    clips->AddTail(PlainClip(50, 25, 2, true).Get());
    clips->AddTail(PlainClip(100, 25, 3, false).Get());
    clips->UpdateTimes();
    for (const auto& clip : clips->Clips())
        clip->UpdateRefTimes();
    ASSERT_TRUE(mixer.SetInputClips(0, clips.Get(), 2, 7, 0));
    REFERENCE_TIME end = 0;
    // Pin 0 holds the A roll of track 2 only: one second from 0.
    ASSERT_EQ(S_OK, mixer.GetMixer()->GetSegmentEnd(0, 5000000, &end));
    EXPECT_EQ(10000000, end);
    // The B roll clip from 2 s to 3 s is not the pin's: after 1 s nothing is left.
    mixer.GetMixer()->GetSegmentEnd(0, 25000000, &end);
    EXPECT_EQ(kMixerEndOfTime, end);
}

}  // namespace
}  // namespace fw
