// The audio effect filter: which clip each block is given to, and the interface's answers.

#include "app/filters/audio/audio_process_filter.h"

#include <gtest/gtest.h>

#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/model_fixture.h"
#include "app/model/track_info.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

constexpr int64_t kFrameTime = 400000;  // PAL

struct Process {
    AudioProcessFilter* filter;
    test::Chain chain;
    ClipList clips;
    RefPtr<Clip> first, second;

    Process()
        : filter(Init(new AudioProcessFilter(nullptr, nullptr, track::kAudio1, nullptr))),
          chain(filter, test::PcmType(2, 32, 48000), 8192 * 8) {
        // One clip from 1 s to 2 s and one from 2 s to 3 s.
        first = test::MakeClip(asset_type::kWave, Timecode(25), Timecode(25), track::kAudio1, "/media/a.wav");
        second = test::MakeClip(asset_type::kWave, Timecode(50), Timecode(25), track::kAudio1, "/media/b.wav");
        clips.AddTail(first.Get());
        clips.AddTail(second.Get());
        clips.PrepareTimes();
        EXPECT_TRUE(chain.Connected());
        EXPECT_EQ(filter->SetClipList(&clips), S_OK);
        EXPECT_EQ(chain.Pause(), S_OK);
    }
    static AudioProcessFilter* Init(AudioProcessFilter* made) {
        Timecode::SetStandardRate(true);
        return made;
    }
    Clip* Current() {
        Clip* clip = reinterpret_cast<Clip*>(1);
        EXPECT_EQ(filter->GetCurrentClip(&clip), S_OK);
        return clip;
    }
    HRESULT Block(REFERENCE_TIME start, int frames = 1024) {
        const std::vector<float> data(size_t(frames) * 2, 0.25f);
        return chain.feeder->Send(data, start, start + int64_t(frames) * UNITS / 48000);
    }
};

TEST(AudioProcessFilter, FindsTheClipUnderEachBlockGoingForward) {
    Process p;
    EXPECT_EQ(p.Current(), nullptr);
    // Before the first clip: the block passes as it is, and the search stays at the first clip.
    ASSERT_EQ(p.Block(0), S_OK);
    EXPECT_EQ(p.Current(), p.first.Get());
    EXPECT_EQ(p.chain.recorder->Samples()[0].As<float>()[5], 0.25f);
    ASSERT_EQ(p.Block(25 * kFrameTime + 1000000), S_OK);
    EXPECT_EQ(p.Current(), p.first.Get());
    // A block that straddles the cut belongs to the clip it starts in.
    ASSERT_EQ(p.Block(50 * kFrameTime - 100000), S_OK);
    EXPECT_EQ(p.Current(), p.first.Get());
    ASSERT_EQ(p.Block(50 * kFrameTime + 100000, 4096), S_OK);
    EXPECT_EQ(p.Current(), p.second.Get());
    // A new list, as after a seek back, starts the search at its first clip.
    ASSERT_EQ(p.filter->SetClipList(&p.clips), S_OK);
    EXPECT_EQ(p.Current(), nullptr);
    ASSERT_EQ(p.Block(30 * kFrameTime), S_OK);
    EXPECT_EQ(p.Current(), p.first.Get());
    EXPECT_EQ(p.chain.recorder->Samples().size(), 5u);
}

TEST(AudioProcessFilter, AnswersForItsClipsAndRefusesTheVideoMethods) {
    Process p;
    RefPtr<Clip> inside = test::MakeClip(asset_type::kWave, Timecode(30), Timecode(5), track::kAudio1);
    RefPtr<Clip> after = test::MakeClip(asset_type::kWave, Timecode(80), Timecode(5), track::kAudio1);
    RefPtr<Clip> before = test::MakeClip(asset_type::kWave, Timecode(0), Timecode(5), track::kAudio1);
    for (Clip* c : {inside.Get(), after.Get(), before.Get()})
        c->UpdateRefTimes();
    EXPECT_EQ(p.filter->CoversClip(inside.Get()), S_OK);
    EXPECT_EQ(p.filter->CoversClip(after.Get()), S_FALSE);
    EXPECT_EQ(p.filter->CoversClip(before.Get()), S_FALSE);

    EffectList list;
    EXPECT_EQ(p.filter->SetPreviewEffectList(p.first.Get(), &list), S_OK);
    EXPECT_EQ(p.filter->SetPreviewEffectList(inside.Get(), &list), S_OK);  // not in the list: cleared
    EXPECT_EQ(p.filter->GetCurrentClip(nullptr), E_FAIL);
    EXPECT_EQ(p.filter->SetVideoInterleave(2), S_OK);
    EXPECT_EQ(p.filter->SetThrottle(FALSE), S_OK);
    LONG count = 0;
    BOOL found = FALSE;
    EXPECT_EQ(p.filter->SetFixedClip(p.first.Get(), nullptr), E_FAIL);
    EXPECT_EQ(p.filter->GetProcessedCount(&count), E_FAIL);
    EXPECT_EQ(p.filter->GetCachedFrame(nullptr, 0, &found, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(p.filter->SetShowLastFrame(TRUE), E_FAIL);
    EXPECT_EQ(p.filter->FilterName().rfind("AudioProcess", 0), 0u);

    CMediaType video(&MEDIATYPE_Video);
    EXPECT_EQ(p.filter->CheckInputType(&video), S_FALSE);
}

}  // namespace
}  // namespace fw
