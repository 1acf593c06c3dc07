// The audio effect filter: which clip each block is given to, and the interface's answers.

#include "app/filters/audio/audio_process_filter.h"

#include <gtest/gtest.h>

#include "app/effects/effect_manager.h"
#include "common/interfaces/talverne_plugin.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/model_fixture.h"
#include "app/model/track_info.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

// Drives the audio effect filter between a feeder and a recorder, over a list of two adjoining
// one-second clips. A block goes from the feeder through the filter to the recorder, and the
// checks read both the recorded samples and the clip the filter names as current. The clips' times
// are prepared before the filter gets the list, and the graph is paused last. A plugin that
// negates samples serves as the effect, so its work on one clip's blocks can be read from the
// output.
constexpr int64_t kFrameTime = 400000;  // PAL

struct Process {
    AudioProcessFilter* filter;
    test::Chain chain;
    ClipList clips;
    RefPtr<Clip> first, second;

    // Each buffer has 8192 * 8 = 65536 bytes, 8192 frames of two 32-bit channels, so the longest
    // block sent here, 4096 frames, fits.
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
    // Called from the initialiser of the first member, so the rate is set before the chain is
    // built and before the constructor's body makes its first Timecode. The filter already exists
    // by then, as the argument is evaluated first.
    static AudioProcessFilter* Init(AudioProcessFilter* made) {
        Timecode::SetStandardRate(true);
        return made;
    }
    Clip* Current() {
        // The pointer starts at a value no clip has, so a null result shows that the filter wrote
        // it and did not merely leave the variable alone.
        Clip* clip = reinterpret_cast<Clip*>(1);
        EXPECT_EQ(filter->GetCurrentClip(&clip), S_OK);
        return clip;
    }
    // The stop follows from the frame count: 1024 frames last 1024 * 10000000 / 48000 = 213333
    // units of 100 ns, cut to a whole number.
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
    // The block runs from 19900000 to 20113333, over the cut at 20000000.
    EXPECT_EQ(p.Current(), p.first.Get());
    ASSERT_EQ(p.Block(50 * kFrameTime + 100000, 4096), S_OK);
    EXPECT_EQ(p.Current(), p.second.Get());
    // A new list, as after a seek back, starts the search at its first clip.
    ASSERT_EQ(p.filter->SetClipList(&p.clips), S_OK);
    EXPECT_EQ(p.Current(), nullptr);
    // 12000000 lies before the last block sent; without the new list the forward search would
    // already stand at the second clip.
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
    // The list spans 1 s to 3 s. This clip lies at 1.2 s to 1.4 s, the next starts at 3.2 s and
    // the last ends at 0.2 s.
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
    // S_FALSE is a success code in COM, so a refusal shows only in a comparison with S_OK, not
    // through SUCCEEDED.
    EXPECT_EQ(p.filter->CheckInputType(&video), S_FALSE);
}

constexpr GUID kInvert = MakeGuid("{5A1E0A03-1111-4222-8333-444455556603}");

// An audio effect that turns every sample over.
class InvertPlugin : public TalvernePlugin {
public:
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index != 0)
            return E_FAIL;
        *id = kInvert;
        std::snprintf(name, kPluginTextSize, "Invert");
        std::snprintf(group, kPluginTextSize, "Test");
        *flags = kEffectAudio;
        return S_OK;
    }
    HRESULT GetParameterInfo(PluginHandle, int index, LCID, char*, char*, int*, VARIANT*, VARIANT*, VARIANT*,
                             VARIANT*, char* description, int*) override {
        if (index != -1)
            return E_FAIL;
        FormatHelpReference(description, 1);
        return S_OK;
    }
    // Process reads pin 0 of both lists, so the two pins must be there, and it finds the instance
    // again through the registered handle.
    HRESULT CreateInstance(GUID, PluginHandle* handle) override {
        auto* instance = new PluginInstance;
        instance->AddInputPin(kPluginAudio);
        instance->AddOutputPin(kPluginAudio);
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        return S_OK;
    }
    HRESULT Process(PluginHandle handle, int64_t, int64_t, int, int) override {
        PluginInstance* held = FindInstance(handle);
        if (held == nullptr)
            return E_FAIL;
        const PluginInstance::Pin& in = held->_input_pins[0];
        const auto* from = static_cast<const float*>(in.data);
        auto* to = static_cast<float*>(held->_output_pins[0].data);
        largest_buffer = std::max(largest_buffer, int(in.values[0]));
        // values[0] counts frames and values[1] channels; their product covers all the samples,
        // and since each one is only negated, the channel layout does not matter.
        for (size_t i = 0; i < size_t(in.values[0]) * size_t(in.values[1]); ++i)
            to[i] = -from[i];
        return S_OK;
    }
    int largest_buffer = 0;
};

class AudioProcessEffects : public test::ModelTest {};

TEST_F(AudioProcessEffects, RunsTheClipsEffectsOverBlocksLongerThanTheChainTakes) {
    auto* plugin = new InvertPlugin;
    // Made before the Process and so destroyed after it: the effect type taken from it stays there
    // while the filter runs.
    EffectManager manager(std::vector<TalvernePlugin*>{plugin}, nullptr);
    Process p;
    p.second->GetEffectList(true)->Add(manager.FindType(kInvert), 0);
    const int frames = 3000;
    std::vector<float> left(frames), right(frames);
    // A rising left channel and a constant right one make a lost, repeated or swapped frame
    // visible where two pieces meet.
    for (int i = 0; i < frames; ++i) {
        left[size_t(i)] = float(i) / frames;
        right[size_t(i)] = -0.5f;
    }
    ASSERT_EQ(p.chain.feeder->Send(test::Planar(left, right), 55 * kFrameTime, 55 * kFrameTime + 625000), S_OK);
    const auto out = p.chain.recorder->Samples().back().As<float>();
    ASSERT_EQ(out.size(), size_t(2 * frames));
    for (int i = 0; i < frames; ++i) {
        ASSERT_FLOAT_EQ(out[size_t(i)], -left[size_t(i)]) << i;
        // The output is planar like the input: all 3000 left samples first, then the right ones.
        ASSERT_FLOAT_EQ(out[size_t(frames + i)], 0.5f) << i;
    }
    EXPECT_LE(plugin->largest_buffer, AudioProcessFilter::kChainFrames);
    // The first clip has no effects: its blocks pass as they are.
    ASSERT_EQ(p.filter->SetClipList(&p.clips), S_OK);
    ASSERT_EQ(p.Block(30 * kFrameTime), S_OK);
    EXPECT_FLOAT_EQ(p.chain.recorder->Samples().back().As<float>()[0], 0.25f);
}

}  // namespace
}  // namespace fw
