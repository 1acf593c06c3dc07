/*
 * Builds graphs from small clip lists and checks which filter chains come out. A test fills the
 * list, calls Build with a graph, a movie format and a mode, then reads the chain flags, the
 * output pins or the settings of single filters. After a build, SetClipList and FitsClipList tell
 * whether a changed list still suits the chains that exist. The helpers run UpdateTimes after
 * adding a clip, before a composite sees the list.
 */
#include <gtest/gtest.h>

#include "app/filters/audio/wave_volume_filter.h"
#include "app/graph/composite_source.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// A transition as the composite source sees it: an asset of the transition type.
class TestTransition : public Asset {
public:
    TestTransition() : Asset("", 0, 50) {}
    RefObject* Clone() const override { return new TestTransition(*this); }
    int GetType() const override { return asset_type::kTransition; }
    bool HasSourceTimeline() const override { return false; }
};

// The composite is declared last, so it is destroyed first, while the clip list and the graph it
// was built from still exist.
class CompositeSourceTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = 75;
        _dv = test::MakeNumberedVideo(spec).string();
        _format.SetDefaults();
        _format.SetFrameSize(360, 288);
        _format.SetVideoStandard(1);
        _format.SetPcm(48000, 16, 2);
        _format.SetAudioEnabled(true);
        _graph.CoCreateInstance(0);
        _clips = RefPtr<ClipList>(new ClipList);
    }

    // Reports a failed load with EXPECT and a null return, because the ASSERT macros need a
    // function that returns void. The returned pointer owns nothing, as the local reference ends
    // with the call.
    Clip* AddScene(int track, Timecode at) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(_dv, track);
        EXPECT_TRUE(clip);
        if (!clip)
            return nullptr;
        clip->SetPosition(at);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
        return clip.Get();
    }
    // The transition is a clip of its own on the track of the scenes it joins, and covers 25
    // frames from `at`.
    void AddTransition(int track, Timecode at) {
        RefPtr<Clip> clip(new Clip(new TestTransition, at, track));
        clip->SetDuration(25, false);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
    }

    std::string _dv;
    MovieFormat _format;
    EGraphBuilder _graph;
    RefPtr<ClipList> _clips;
    CompositeSource _composite;
};

// In preview mode a single scene on the first video track switches on all sixteen flags, those of
// the second roll included.
TEST_F(CompositeSourceTest, PreviewModeBuildsEveryChainOfBothRolls) {
    AddScene(kTrackVideo1, 0);
    ASSERT_TRUE(_composite.Build(_graph, _format, _clips.Get(), kModePreview));
    const CompositeSource::Chains& c = _composite.GetChains();
    for (bool on : {c.video1_a, c.video1_b, c.video1_stills_a, c.video1_stills_b, c.video2_a, c.video2_b,
                    c.video2_stills_a, c.video2_stills_b, c.graphic_a, c.graphic_b, c.audio1_a, c.audio1_b,
                    c.audio2_a, c.audio2_b, c.sound_effects, c.music})
        EXPECT_TRUE(on);
    EXPECT_TRUE(_composite.GetVideoPin().IsValid());
    EXPECT_TRUE(_composite.GetAudioPin().IsValid());
    EXPECT_TRUE(_composite.LoadClips());
    // Moving the clip needs no new streams.
    _clips->Clips().front()->SetPosition(10);
    _clips->UpdateTimes();
    // The composite is handed the list again after the change, and FitsClipList then judges the
    // existing chains without another Build.
    _composite.SetClipList(_clips.Get());
    EXPECT_TRUE(_composite.FitsClipList());
}

// The same single scene that fills every chain in preview gives one video chain here, without a
// second roll.
TEST_F(CompositeSourceTest, RenderModeBuildsOnlyWhatTheClipsNeedAndEndsInTheTimeResampler) {
    AddScene(kTrackVideo1, 0);
    ASSERT_TRUE(_composite.Build(_graph, _format, _clips.Get(), kModeFullQuality));
    const CompositeSource::Chains& c = _composite.GetChains();
    EXPECT_TRUE(c.video1_a);
    EXPECT_FALSE(c.video1_b || c.video2_a || c.graphic_a || c.audio1_a || c.audio2_a || c.music);
    // This flag is set although the list holds no sound effect, so it does not depend on a clip
    // being there.
    EXPECT_TRUE(c.sound_effects);
    ASSERT_TRUE(_composite.GetVideoPin().IsValid());
    EXPECT_STREQ("TimeResampler", _composite.GetVideoPin().Filter().QueryName().c_str());
}

// The footage is 75 frames long and placed at 0 and 50, so it overlaps in frames 50 to 74, which
// is the span of the 25-frame transition.
TEST_F(CompositeSourceTest, ATransitionGivesItsTrackABRoll) {
    AddScene(kTrackVideo1, 0);
    AddScene(kTrackVideo1, 50);
    AddTransition(kTrackVideo1, 50);
    _composite.Build(_graph, _format, _clips.Get(), kModeFullQuality);
    const CompositeSource::Chains& c = _composite.GetChains();
    EXPECT_TRUE(c.video1_a && c.video1_b);
    EXPECT_FALSE(c.audio2_b);
}

// The button count moves in steps: a clip on track 103 gives 6 buttons, and one on track 106 needs
// a second block and gives 12.
TEST_F(CompositeSourceTest, ButtonTracksGrowInBlocksOfSix) {
    struct Case {
        int track;
        int buttons;
    };
    for (const Case& c : {Case{103, 6}, Case{106, 12}}) {
        SCOPED_TRACE(c.track);
        CompositeSource composite;
        // Without this the clip of the first case would stay in the list and be counted in the
        // second.
        _clips->RemoveAll();
        AddScene(c.track, 0);
        EGraphBuilder graph;
        graph.CoCreateInstance(0);
        composite.Build(graph, _format, _clips.Get(), kModeFullQuality);
        EXPECT_EQ(c.buttons, composite.ButtonCount());
        // The graph is declared after the composite and so is destroyed before it. Clearing here
        // lets the composite finish while its graph is still alive.
        composite.Clear();
    }
}

// The format's audio switch wins over preview mode, which would otherwise build the sound chains
// whatever the clips are. A music clip added later then has no chain to go to, so the list stops
// fitting.
TEST_F(CompositeSourceTest, WithoutAudioNoSoundChainIsBuiltAndSoundNoLongerFits) {
    AddScene(kTrackVideo1, 0);
    _format.SetAudioEnabled(false);
    ASSERT_TRUE(_composite.Build(_graph, _format, _clips.Get(), kModePreview));
    const CompositeSource::Chains& c = _composite.GetChains();
    EXPECT_FALSE(c.audio1_a || c.audio2_a || c.sound_effects || c.music);
    EXPECT_FALSE(_composite.GetAudioPin().IsValid());
    test::ToneSpec tone;
    tone.sample_rate = 44100;
    RefPtr<Clip> sound(new Clip(new WaveAsset(test::MakeTone(tone).string()), 0, kTrackMusic));
    sound->SetDuration(25, false);
    _clips->AddTail(sound.Get());
    _clips->UpdateTimes();
    _composite.SetClipList(_clips.Get());
    EXPECT_FALSE(_composite.FitsClipList());
}

// The mode is neither of the two named ones used above. With nothing but a second-track sound in
// the list, Build reports failure.
TEST_F(CompositeSourceTest, OnlySecondTrackSoundBuildsNothingOutsidePreviewAndRendering) {
    test::ToneSpec tone;
    RefPtr<Clip> sound(new Clip(new WaveAsset(test::MakeTone(tone).string()), 0, kTrackAudio2));
    sound->SetDuration(25, false);
    _clips->AddTail(sound.Get());
    _clips->UpdateTimes();
    EXPECT_FALSE(_composite.Build(_graph, _format, _clips.Get(), 16));
}

// The pan type each sound chain's volume filter of a composite was given.
std::vector<int> PanTypes(const CompositeSource& composite) {
    std::vector<int> types;
    for (EFilter* element : composite.Elements()) {
        ComPtr<IUnknown> control;
        // The result code is not looked at: an element without a volume control leaves the pointer
        // null and is passed over below.
        element->GetVolumeControl(control.ReleaseAndGetAddressOf(), -1);
        ComPtr<IWaveVolume> volume;
        if (control && SUCCEEDED(control->QueryInterface(IWaveVolume::kIid, volume.ReleaseAndGetVoidAddress())))
            if (auto* filter = dynamic_cast<WaveVolumeFilter*>(volume.Get())) types.push_back(filter->PanningMode());
    }
    return types;
}

// With field panning on, movie mode 1 reaches the volume filters as 2, while mode 0 stays 0. With
// it off, mode 1 arrives as 1. The format itself reports 1 in the first case, so the translation
// happens on the way to the filters.
TEST_F(CompositeSourceTest, ASurroundMovieIsPannedOverTheWholeFieldWhileItsFormatSaysSo) {
    AddScene(kTrackVideo1, 0);
    ASSERT_TRUE(_format.IsFieldPanning()) << "a new format pans surround over the whole field";
    ASSERT_TRUE(_composite.Build(_graph, _format, _clips.Get(), kModePreview));
    _composite.SetPanningMode(1);
    EXPECT_EQ(_composite.GetFormat().GetPanningMode(), 1) << "the format keeps the movie's own mode";
    // Guards the loop below, which would pass without checking anything if no volume filter were
    // found.
    ASSERT_FALSE(PanTypes(_composite).empty());
    for (int type : PanTypes(_composite)) EXPECT_EQ(type, 2);
    _composite.SetPanningMode(0);
    for (int type : PanTypes(_composite)) EXPECT_EQ(type, 0);

    // A format that does not ask for it passes the movie's mode as it is.
    CompositeSource plain;
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance(0));
    // Works on a copy, so the fixture's format keeps its field panning.
    MovieFormat format = _format;
    format.SetFieldPanning(false);
    ASSERT_TRUE(plain.Build(graph, format, _clips.Get(), kModePreview));
    plain.SetPanningMode(1);
    ASSERT_FALSE(PanTypes(plain).empty());
    for (int type : PanTypes(plain)) EXPECT_EQ(type, 1);
}

}  // namespace
}  // namespace fw
