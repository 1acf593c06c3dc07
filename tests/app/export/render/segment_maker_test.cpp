/*
 * Plans small timelines made from a generated 50-frame DV video and checks which stretches
 * SegmentMaker renders and which it leaves to be copied or played live. A test adds scenes, hands
 * them over with SetClipList for a make or SetRenderList for the background preview, and then
 * calls Initialize, which builds the segment list the checks read back. Some tests go on to start
 * the rendering and poll until it ends, or merge finished segments into a list of clips. Settings,
 * effect registry and metadata store are reached program-wide, so tests put back what they change
 * there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>

#include "../../graph/wrappers/one_type_registry.h"
#include "../../model/model_fixture.h"
#include "app/model/render/compressor_list.h"
#include "app/export/render/file_maker.h"
#include "app/export/render/segment_maker.h"
#include "app/foundation/settings.h"
#include "app/graph/analysis/metadata.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/assets/compound_asset.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/transition.h"
#include "app/modules.h"
#include "app/foundation/app_services.h"
#include "app/program_start.h"
#include "platform/system/registry.h"
#include "platform/ui/wnd.h"
#include "platform/ui/ui_test.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Reaches the planner's steps.
class OpenMaker : public SegmentMaker {
public:
    using SegmentMaker::AddRenderRange;
    using SegmentMaker::BuildMinimalRenderList;
    using SegmentMaker::FindMetadataClip;
    using SegmentMaker::RenderRanges;
};

constexpr GUID kMotion{0x1234, 0x5678, 0x9abc, {1, 2, 3, 4, 5, 6, 7, 8}};

// Gives a clip an effect that needs motion analysis of kind `kMotion`.
void NeedMotionAnalysis(Clip* clip) {
    // The analysis id belongs to a second use chained to the first, not to the use that goes on
    // the clip, so a search for it has to follow the chain. The result of GetEffectList(true) is
    // used at once, because it gives a list even for a clip that had no effects.
    RefPtr<EffectUse> use = new EffectUse;
    RefPtr<EffectUse> analysis = new EffectUse;
    analysis->SetAnalysisId(kMotion);
    use->SetChained(analysis.Get());
    clip->GetEffectList(true)->Append(use.Get());
}

// Effect types as the effect manager registers them: ordinary effects are listed (0x80); speed,
// strobe and the sound display are not. Installed for the life of the object.
class EffectTypes : public test::OneTypeRegistry {
public:
    // The old registry is read in the initializer list, before the body installs this one. Objects
    // of this type that overlap must therefore end in reverse order, or the destructor would bring
    // back the wrong registry.
    EffectTypes() : OneTypeRegistry(_listed), _previous(GetEffectRegistry()) { SetEffectRegistry(this); }
    ~EffectTypes() override { SetEffectRegistry(_previous); }
    // The answer repeats what the type itself holds, so the flags given to the four members below
    // decide what counts as listed.
    std::optional<EffectTypeFacts> Describe(const EffectType& type) override {
        EffectTypeFacts facts;
        facts.id = type.GetGuid();
        facts.flags = uint32_t(type.GetFlags());
        return facts;
    }
    // A use of the listed video type, the listed sound type, or the unlisted ones.
    RefPtr<EffectUse> Use(bool listed, bool audio) {
        // Use(true, false) gives Soften, Use(true, true) Echo, Use(false, false) Strobe and
        // Use(false, true) Display.
        EffectType& type = listed ? (audio ? _listed_audio : _listed) : (audio ? _display : _strobe);
        return RefPtr<EffectUse>(new EffectUse(&type));
    }

private:
    // Bit 0x80 marks a listed type and bit 0x01 a sound type, so Echo with 0x81 is both, and
    // Strobe with 0 is neither.
    EffectType _listed{nullptr, {0x5011, 0, 0, {1}}, "Soften", "Video", 0x80, 0};
    EffectType _listed_audio{nullptr, {0x5012, 0, 0, {1}}, "Echo", "Audio", 0x81, 0};
    EffectType _strobe{nullptr, {0x5013, 0, 0, {1}}, "Strobe", "Video", 0, 0};
    EffectType _display{nullptr, {0x5014, 0, 0, {1}}, "Display", "Audio", 0x01, 0};
    EffectRegistry* _previous;
};

// Gives start and end of each clip in the iterator's order. The end is the first frame after the
// clip: one that starts at 20 and lasts 20 frames gives {20, 40}.
std::vector<std::pair<int, int>> Spans(ClipList& list) {
    std::vector<std::pair<int, int>> spans;
    ClipIterator it(list, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        spans.emplace_back(clip->GetStart(false).GetValue(), clip->GetEnd(false).GetValue());
    return spans;
}

TEST(RenderRangeList, KeepsRangesSortedByStartAndEqualStartsInTheirOrder) {
    RenderRangeList ranges;
    // Both pairs of equal starts are inserted with the longer range first. A sort that also
    // compared the ends would put {10, 12} before {10, 20} and fail. Overlapping ranges stay
    // separate entries; the list does not merge them.
    for (auto [start, end] : std::vector<std::pair<int, int>>{{50, 60}, {10, 20}, {50, 55}, {30, 40}, {10, 12}, {0, 5}})
        ranges.Insert(start, end);
    std::vector<std::pair<int, int>> order;
    for (const RenderRangeList::Range& range : ranges.Ranges()) order.emplace_back(range.start, range.end);
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 5}, {10, 20}, {10, 12}, {30, 40}, {50, 60}, {50, 55}}));
}

class SegmentMakerTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        ASSERT_TRUE(test::StartPalProgramOn(_settings));
        // Footage and format agree on purpose: both are DV, and the format has the PAL frame size
        // of 720x576 and sound at 48000 Hz. Unedited scenes can then be copied, and a test forces
        // rendering by changing one of these properties. Fifty frames last 2 s at 25 frames a
        // second.
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = 50;
        _dv = test::MakeNumberedVideo(spec).string();
        _clips = new ClipList;
        _format.SetDefaults();
        _format.SetVideoStandard(1);
        _format.SetFrameSize(720, 576);
        _format.SetVideoCompression("DV Video Encoder");
        _format.SetPcm(48000, 16, 2);
        _format.SetAudioEnabled(true);
    }
    // The maker goes first, while the compressors, the settings and the registry still exist for
    // whatever its destruction has to finish.
    void TearDown() override {
        _maker.reset();
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }

    // Puts the whole 50-frame video at the given frame. The returned pointer owns nothing; the
    // clip lives on because _clips holds it. A test that shortens the clip afterwards calls
    // UpdateTimes again before it plans.
    Clip* AddScene(int32_t track, Timecode at) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(_dv, track);
        EXPECT_TRUE(clip);
        clip->SetPosition(at);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
        return clip.Get();
    }
    // Two scenes on Video_1 and, from frame 10 to 30, an overlay with a listed effect, planned for
    // the background: one segment.
    void PlanBackgroundOverlay(EffectTypes& types) {
        // The size check at the end is an ASSERT, which leaves this helper but not the test that
        // called it. Callers therefore wrap the call in ASSERT_NO_FATAL_FAILURE, so that they do
        // not go on to read a segment that is not there.
        AddScene(0, 0);
        AddScene(0, 50);
        Clip* overlay = AddScene(6, 10);
        overlay->SetDuration(20, false);
        overlay->GetEffectList(true)->Append(types.Use(true, false).Get());
        _clips->UpdateTimes();
        _settings.SetBackgroundRendering(1);
        _maker->SetRenderList(_clips.Get(), _format);
        _maker->Initialize(kRenderPreview);
        ASSERT_EQ(Segments().size(), 1u);
    }
    // A maker without a segment list gives an empty vector. The pointers belong to the maker's
    // current plan, so tests call this again after another Initialize instead of keeping the old
    // result.
    std::vector<Clip*> Segments() {
        std::vector<Clip*> segments;
        if (ClipList* list = _maker->GetSegmentList()) {
            ClipIterator it(*list, -1);
            for (Clip* clip = it.First(); clip != nullptr; clip = it.Next()) segments.push_back(clip);
        }
        return segments;
    }

    // Members are destroyed in reverse order, so the test home, declared first, outlives
    // everything below it.
    test::TestHome _home;
    Settings _settings;
    std::string _dv;
    RefPtr<ClipList> _clips;
    MovieFormat _format;
    std::unique_ptr<SegmentMaker> _maker = std::make_unique<SegmentMaker>();
};

TEST_F(SegmentMakerTest, TheDvCodecIsListedFromTheCompressorCategory) {
    // Both lookups must return the same entry, not just two that look alike, so the name and the
    // four-character code are compared by pointer.
    Compressor* dv = GetCompressors().FindByName("DV Video Encoder");
    ASSERT_NE(dv, nullptr);
    EXPECT_TRUE(dv->IsDv());
    EXPECT_EQ(GetCompressors().FindByHandler(MakeFourCC('d', 'v', 's', 'd')), dv);
}

TEST_F(SegmentMakerTest, MatchingScenesOnTheMainTrackAreCopied) {
    AddScene(0, 0);
    AddScene(0, 50);
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    // An empty plan means that there is nothing to render, not that the whole movie is rendered.
    // Start still succeeds, and the maker is done at once, without any waiting.
    EXPECT_TRUE(Segments().empty());
    EXPECT_EQ(_maker->GetTotalFrames().GetValue(), 0);
    EXPECT_FALSE(_maker->IsWholeMovieRendered());
    EXPECT_TRUE(_maker->Start());
    EXPECT_TRUE(_maker->IsDone());
}

TEST_F(SegmentMakerTest, AnOverlayRendersExactlyItsStretch) {
    AddScene(0, 0);
    AddScene(0, 50);
    Clip* overlay = AddScene(6, 30);
    overlay->SetDuration(40, false);
    _clips->UpdateTimes();
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    const auto segments = Segments();
    // The overlay covers frames 30 to 70 and so crosses the scene cut at 50, yet it gives a single
    // segment. The segment goes on track 0 although the overlay lies on track 6, because it
    // replaces the finished picture.
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0]->GetTrack(), 0);
    EXPECT_EQ(segments[0]->GetStart(false).GetValue(), 30);
    EXPECT_EQ(segments[0]->GetDuration(false).GetValue(), 40);
    EXPECT_EQ(_maker->GetTotalFrames().GetValue(), 40);
}

TEST_F(SegmentMakerTest, ThePrefilterIsLeftOffWhenOnlyPartOfTheMovieIsRendered) {
    AddScene(0, 0);
    AddScene(0, 50);
    Clip* overlay = AddScene(6, 30);
    overlay->SetDuration(40, false);
    _clips->UpdateTimes();
    _format.SetPrefilter(true);
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    const auto segments = Segments();
    ASSERT_EQ(segments.size(), 1u);
    // The flag is checked in the segment's own format. The fixture's _format keeps its prefilter,
    // which is why the second plan below can use it without setting it again.
    auto* compound = dynamic_cast<CompoundAsset*>(segments[0]->GetAsset());
    ASSERT_NE(compound, nullptr);
    EXPECT_FALSE(compound->GetFormat().IsPrefilter());
    // A whole movie rendered keeps it.
    _format.SetFrameSize(352, 288);
    // The smaller frame size rules out copying the DV scenes, so this plan renders everything. The
    // segment is then fetched anew, because the earlier vector belongs to the previous plan.
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    ASSERT_FALSE(Segments().empty());
    compound = dynamic_cast<CompoundAsset*>(Segments()[0]->GetAsset());
    ASSERT_NE(compound, nullptr);
    EXPECT_TRUE(compound->GetFormat().IsPrefilter());
}

TEST_F(SegmentMakerTest, AnotherFrameSizeRendersTheWholeMovie) {
    AddScene(0, 0);
    // Neither the frame size nor the compression matches the DV scene, so nothing can be copied
    // and one segment covers the movie.
    _format.SetFrameSize(352, 288);
    _format.SetVideoCompression("MPEG");
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderMpeg);
    const auto segments = Segments();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_TRUE(_maker->IsWholeMovieRendered());
}

TEST_F(SegmentMakerTest, AFinishedSegmentSplitsTheSceneUnderIt) {
    Clip* scene = AddScene(0, 0);
    scene->SetDuration(50, false);
    RefPtr<ClipList> inner = new ClipList;
    // The segment carries pictures only, so the merge concerns just the video tracks, which the
    // track argument -3 selects in the lookups below.
    MovieFormat video = _format;
    video.SetAudioEnabled(false);
    RefPtr<CompoundAsset> compound = new CompoundAsset(inner.Get(), video, 0);
    compound->SetFile(_dv, 0);
    ASSERT_TRUE(compound->CheckFiles(false));
    RefPtr<Clip> segment = new Clip(compound.Get(), 10, 0);
    segment->SetDuration(20, false);
    RefPtr<ClipList> segments = new ClipList;
    segments->AddTail(segment.Get());
    segments->UpdateTimes();

    // The segment covers frames 10 to 30 of a scene that runs from 0 to 50. The scene keeps 0 to
    // 10, and a second piece of it takes 30 to 50.
    _maker->MergeRenderedClips(_clips.Get(), segments.Get(), 0, true);
    std::vector<std::pair<int, int>> spans;
    ClipIterator it(*_clips, -3);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        spans.emplace_back(clip->GetStart(false).GetValue(), clip->GetEnd(false).GetValue());
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 10}, {10, 30}, {30, 50}}));
    Clip* tail = _clips->FindClipAt(40, -3);
    ASSERT_NE(tail, nullptr);
    // The piece after the segment has to go on in the source where the picture would have been by
    // then. It starts at frame 30 of the movie and so at frame 30 of the video; a mark-in of 0
    // would play the beginning again.
    EXPECT_EQ(tail->GetMarkIn().GetValue(), 30);
}

TEST_F(SegmentMakerTest, ASegmentStillBeingRenderedIsNotMergedAndStillNeedsRendering) {
    // Its file exists from the start of the render on, but is not finished: the preview must not play it.
    Clip* scene = AddScene(0, 0);
    scene->SetDuration(50, false);
    MovieFormat video = _format;
    video.SetAudioEnabled(false);
    RefPtr<CompoundAsset> compound = new CompoundAsset(RefPtr<ClipList>(new ClipList).Get(), video, 0);
    compound->SetFile(_dv, 0);
    RefPtr<FileMaker> file_maker = new FileMaker;
    // The file check passes even with a renderer attached, because the file does exist. Only the
    // attached renderer tells that the segment is unfinished, and this is what NeedsRendering and
    // the merge have to respect.
    ASSERT_TRUE(compound->SetRenderer(file_maker.Get()));
    ASSERT_TRUE(compound->CheckFiles(false));
    RefPtr<Clip> segment = new Clip(compound.Get(), 10, 0);
    segment->SetDuration(20, false);
    RefPtr<ClipList> segments = new ClipList;
    segments->AddTail(segment.Get());
    segments->UpdateTimes();

    EXPECT_TRUE(SegmentMaker::NeedsRendering(segment.Get()));
    _maker->MergeRenderedClips(_clips.Get(), segments.Get(), 0, true);
    // The scene under it stays whole and in place.
    EXPECT_EQ(_clips->FindClipAt(20, -3), scene);
    EXPECT_EQ(scene->GetStart(false).GetValue(), 0);
    EXPECT_EQ(scene->GetEnd(false).GetValue(), 50);
    EXPECT_EQ(scene->GetMarkIn().GetValue(), 0);
}

TEST_F(SegmentMakerTest, TakingAMovieToPlanDeletesTheRenderingsThatNoPlanKeeps) {
    Movie movie;
    AssetManager& assets = GetAssetManager();
    const std::string folder = assets.GetProjectFolder({});
    ASSERT_FALSE(folder.empty());
    // The two generated names have to differ although neither file exists yet, or one file would
    // be both the kept one and the orphan. The third name also begins with an underscore but has
    // letters where the program puts a number.
    const std::string kept = assets.MakeProjectFileName(".avi");
    const std::string orphan = assets.MakeProjectFileName(".avi");
    const std::string users = folder + "_zoo.avi";
    for (const std::string& path : {kept, orphan, users}) std::ofstream(path) << "frames";
    // An earlier AVI make's plan still holds its rendering.
    RefPtr<CompoundAsset> compound = new CompoundAsset(RefPtr<ClipList>(new ClipList).Get(), _format, 0);
    compound->SetFile(kept, 0);
    RefPtr<ClipList> plan = new ClipList;
    plan->AddTail(RefPtr<Clip>(new Clip(compound.Get(), 0, 0)).Get());
    movie.SetPreserveList(kRenderAvi, plan.Get());

    // Handing over the clips is enough to start the clean-up; neither Initialize nor Start is
    // called here.
    _maker->SetClipList(movie.GetClipList(), _format);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_FALSE(std::filesystem::exists(orphan)) << "a rendering no plan uses any more";
    EXPECT_TRUE(std::filesystem::exists(users)) << "not one of the program's numbered files";
}

TEST_F(SegmentMakerTest, AnUntitledMovieLeavesTheRenderingsOfTheLastSavedMovie) {
    // After a start the movie is untitled while the settings still name the movie saved last.
    Movie movie;
    AssetManager& assets = GetAssetManager();
    const std::string untitled = _settings.GetMovieFile();
    const std::string saved = (std::filesystem::path(untitled).parent_path() / "Holiday.fwm").string();
    std::ofstream(saved) << "movie";
    // The settings are changed before the name is made, so the rendering goes with the saved movie
    // while the Movie object itself still has no path.
    _settings.SetMovieFile(saved);
    const std::string rendering = assets.MakeProjectFileName(".avi");
    ASSERT_FALSE(rendering.empty());
    std::ofstream(rendering) << "frames";

    _maker->SetClipList(movie.GetClipList(), _format);
    EXPECT_TRUE(std::filesystem::exists(rendering)) << "the saved movie's file still uses it";
    // Opened, the movie's own clips judge its folder: nothing of them uses the file.
    movie.SetPathName(saved, FALSE);
    _maker->SetClipList(movie.GetClipList(), _format);
    EXPECT_FALSE(std::filesystem::exists(rendering));

    // The settings go back to the untitled name before the saved file is removed, so they never
    // name a movie that is gone.
    _settings.SetMovieFile(untitled);
    std::filesystem::remove(saved);
}

TEST_F(SegmentMakerTest, ALongRangeIsCutIntoPiecesOfTheLargestLength) {
    AddScene(0, 0);
    AddScene(0, 50);
    OpenMaker maker;
    RefPtr<ClipList> segments = new ClipList;
    MovieFormat video = _format;
    video.SetAudioEnabled(false);
    // The largest length is 40, so the range 0 to 100 gives two full pieces and a last one of 20.
    // The scene cut at 50 does not attract a boundary. The pairs collected below hold start and
    // duration, not start and end as in Spans.
    maker.AddRenderRange(segments.Get(), _clips.Get(), video, -3, 0, 100, 40);
    std::vector<std::pair<int, int>> spans;
    ClipIterator it(*segments, -1);
    for (Clip* clip = it.First(); clip != nullptr; clip = it.Next())
        spans.emplace_back(clip->GetStart(false).GetValue(), clip->GetDuration(false).GetValue());
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 40}, {40, 40}, {80, 20}}));
}

TEST_F(SegmentMakerTest, MinimalRenderingJoinsNearEditsAndGrowsShortStretches) {
    // 400 frames of copyable material; the files tell no groups, so nothing widens to one.
    for (int at = 0; at < 400; at += 50) AddScene(0, at);
    OpenMaker maker;
    MovieFormat video = _format;
    video.SetAudioEnabled(false);
    // At 25 frames a second, 2 s are 50 frames. The edits 100 to 110 and 140 to 150 lie 30 frames
    // apart and become 100 to 150, while 110 and 200 lie 90 apart and stay separate. An edit of
    // 395 to 400 cannot grow past the end of the material at 400, so it reaches its 30 frames by
    // starting at 370.
    struct Case {
        std::vector<std::pair<int, int>> edits;
        std::vector<std::pair<int, int>> rendered;
    };
    const std::vector<Case> cases = {
        // An edit 1 s after the start renders from 0.
        {{{25, 35}}, {{0, 35}}},
        // Twelve frames grow to 30; two edits less than 2 s apart are one stretch.
        {{{100, 112}}, {{100, 130}}},
        {{{100, 110}, {140, 150}}, {{100, 150}}},
        // Edits more than 2 s apart stay apart.
        {{{100, 110}, {200, 240}}, {{100, 130}, {200, 240}}},
        // Near the end a short stretch grows backwards.
        {{{395, 400}}, {{370, 400}}},
    };
    for (const Case& c : cases) {
        // Ranges and segments are new for each case, so one case cannot be joined to the edits of
        // another.
        RenderRangeList ranges;
        for (auto [start, end] : c.edits) ranges.Insert(start, end);
        RefPtr<ClipList> segments = new ClipList;
        maker.RenderRanges(segments.Get(), ranges, _clips.Get(), video, 0);
        EXPECT_EQ(Spans(*segments), c.rendered) << "first edit at " << c.edits.front().first;
    }
}

TEST_F(SegmentMakerTest, SoundIsCopiedOnlyFromAudio1AtTheFormatsRate) {
    AddScene(0, 0);
    Clip* audio = AddScene(2, 0);
    Clip* effect = AddScene(3, 10);
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    // Both clips show the same footage, whose sound fits the format, and neither has an effect.
    // Track 3 alone makes the first need rendering; the clip on track 2 is copied until the format
    // asks for another sample rate, here 32000 instead of 48000.
    EXPECT_TRUE(_maker->MustRenderAudio(effect, _format, false));
    EXPECT_FALSE(_maker->MustRenderAudio(audio, _format, false));
    MovieFormat other = _format;
    other.SetPcm(32000, 16, 2);
    EXPECT_TRUE(_maker->MustRenderAudio(audio, other, false));
}

TEST_F(SegmentMakerTest, ThePreviewPlaysACopyWithTheGapsOfItsTracksFilled) {
    AddScene(0, 0);
    AddScene(0, 80);
    // The scenes cover frames 0 to 50 and 80 to 130 and leave a gap of 30 frames. The filling goes
    // into the returned list, so the list being edited never gains clips that the user did not
    // place.
    RefPtr<ClipList> played = _maker->PreparePlayList(_clips.Get(), _format, kRenderPreview);
    ASSERT_TRUE(played);
    EXPECT_NE(played.Get(), _clips.Get());
    // The picture's gap 50-80 holds a blank; the sound track is silent under the whole movie's end.
    Clip* blank = played->FindClipAt(60, 0);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->GetStart(false).GetValue(), 50);
    EXPECT_EQ(blank->GetEnd(false).GetValue(), 80);
    // The second scene ends at 130, so 129 is the last frame of the movie. No test clip was put on
    // track 2, so whatever is found there was added as filling.
    EXPECT_NE(played->FindClipAt(129, 2), nullptr);
    // The movie itself keeps its gap.
    EXPECT_EQ(_clips->FindClipAt(60, 0), nullptr);
    // Without video in the list, only the sound gaps are filled.
    RefPtr<ClipList> sound_only = new ClipList;
    RefPtr<ClipList> prepared = _maker->PreparePlayList(sound_only.Get(), _format, kRenderPreview);
    EXPECT_EQ(prepared->FindFirstClip(-3, 0, 0), nullptr);
}

TEST_F(SegmentMakerTest, WithBackgroundRenderingOffThePreviewRendersNothing) {
    AddScene(0, 0);
    Clip* overlay = AddScene(6, 10);
    overlay->SetDuration(20, false);
    _clips->UpdateTimes();
    _settings.SetBackgroundRendering(0);
    // The setting is changed before the plan is made, because the plan depends on it. With it off,
    // StartThread leaves nothing running and the maker counts as done straight away.
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    _maker->StartThread();
    EXPECT_TRUE(_maker->IsDone());
    EXPECT_FALSE(_maker->IsRendering());
    // On, an overlay without effects still needs no rendering for the preview.
    _settings.SetBackgroundRendering(1);
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    EXPECT_EQ(_maker->GetTotalFrames().GetValue(), 0);
    _maker->StartThread();
    EXPECT_TRUE(_maker->IsDone());
}

TEST_F(SegmentMakerTest, InTheBackgroundARenderedStretchEndsAtTheFirstCleanCutAfterFourSeconds) {
    AddScene(0, 0);
    AddScene(0, 50);
    AddScene(0, 100);
    // Three overlays with an effect each, back to back: 2 s, 4 s and 6 s after the start.
    EffectTypes types;
    for (int at : {0, 50, 100}) {
        Clip* overlay = AddScene(6, at);
        overlay->GetEffectList(true)->Append(types.Use(true, false).Get());
    }
    _settings.SetBackgroundRendering(1);
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    ASSERT_NE(_maker->GetSegmentList(), nullptr);
    // A cut counts from 4 s on, which is 100 frames. The one at 50 comes too early, the one at 100
    // is the first to qualify, and the remaining 50 frames form the second segment. Shorter
    // segments let the preview use a finished part sooner.
    EXPECT_EQ(Spans(*_maker->GetSegmentList()), (std::vector<std::pair<int, int>>{{0, 100}, {100, 150}}));
    // A make renders the overlays as one stretch.
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    EXPECT_EQ(Spans(*_maker->GetSegmentList()), (std::vector<std::pair<int, int>>{{0, 150}}));
}

TEST_F(SegmentMakerTest, InTheBackgroundOnlyListedEffectsAreRendered) {
    EffectTypes types;
    AddScene(0, 0);
    AddScene(0, 50);
    // The strobe sits on the main track and its type is not listed, while the soften effect on the
    // overlay is. The two stretches, 100 to 150 and 20 to 40, do not touch, so each shows up
    // separately in the plans below.
    Clip* strobe = AddScene(0, 100);
    strobe->GetEffectList(true)->Append(types.Use(false, false).Get());
    Clip* soften = AddScene(6, 20);
    soften->SetDuration(20, false);
    soften->GetEffectList(true)->Append(types.Use(true, false).Get());
    _clips->UpdateTimes();
    _settings.SetBackgroundRendering(1);
    // The preview renders into its own compression, which the footage does not match.
    MovieFormat preview = _format;
    preview.SetVideoCompression("PICVIDEO MJPEG");
    _maker->SetRenderList(_clips.Get(), preview);
    _maker->Initialize(kRenderPreview);
    EXPECT_EQ(Spans(*_maker->GetSegmentList()), (std::vector<std::pair<int, int>>{{20, 40}}));
    // A make renders every effect.
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    // The format is again that of the footage, so the plain parts of the scenes are copied. The
    // strobe scene is added because its pictures no longer equal the file's.
    EXPECT_EQ(Spans(*_maker->GetSegmentList()), (std::vector<std::pair<int, int>>{{20, 40}, {100, 150}}));
}

TEST_F(SegmentMakerTest, InTheBackgroundASoundClipIsRenderedWithItsListedEffectsAndSwappedIn) {
    EffectTypes types;
    AddScene(0, 0);
    Clip* sound = AddScene(3, 10);
    sound->SetDuration(30, false);
    // The order of the two effects matters. Echo is listed and gets rendered; Display is not
    // listed and comes after the last listed one, so it belongs to the trailing run that is
    // applied during playback. In the opposite order Display would not be in that run.
    sound->GetEffectList(true)->Append(types.Use(true, true).Get());
    sound->GetEffectList(true)->Append(types.Use(false, true).Get());
    _clips->UpdateTimes();
    _settings.SetBackgroundRendering(1);
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    ASSERT_EQ(Segments().size(), 1u);
    Clip* segment = Segments()[0];
    EXPECT_EQ(segment->GetTrack(), 3);
    EXPECT_EQ(segment->GetStart(false).GetValue(), 10);
    EXPECT_EQ(segment->GetDuration(false).GetValue(), 30);
    auto* compound = dynamic_cast<CompoundAsset*>(segment->GetAsset());
    ASSERT_NE(compound, nullptr);
    EXPECT_TRUE(compound->IsPrerendered());
    // Inside the compound the sound clip starts at 0, while the segment keeps its place at frame
    // 10 of the movie. The compound has a timeline of its own.
    Clip* alone = compound->GetClipList()->FindFirstInTime(0);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->GetStart(false).GetValue(), 0);
    ASSERT_NE(alone->GetEffectList(), nullptr);
    EXPECT_EQ(alone->GetEffectList()->GetCount(), 1) << "only the effects before the trailing run";
    EXPECT_GT(_maker->GetTotalFrames().GetValue(), 0);

    // The same play list is merged twice. Without a finished file the first merge must leave the
    // original sound in place; the second, after SetFile, swaps in the rendering.
    RefPtr<ClipList> played = _maker->PreparePlayList(_clips.Get(), _format, kRenderPreview);
    _maker->MergeInto(played.Get());
    EXPECT_EQ(played->FindClipAt(20, 3)->GetAsset(), sound->GetAsset()) << "not rendered yet";
    // The rendering, made after the files it shows, as the render thread makes it.
    test::ToneSpec tone;
    const std::filesystem::path rendered = _home.MakeFolder("rendered") / "sound.wav";
    std::filesystem::copy_file(test::MakeTone(tone), rendered);
    compound->SetFile(rendered.string(), 0);
    _maker->MergeInto(played.Get());
    Clip* swapped = played->FindClipAt(20, 3);
    ASSERT_NE(swapped, nullptr);
    EXPECT_NE(dynamic_cast<WaveAsset*>(swapped->GetAsset()), nullptr);
    EXPECT_EQ(swapped->GetStart(false).GetValue(), 10);
    EXPECT_EQ(swapped->GetEnd(false).GetValue(), 40);
    ASSERT_NE(swapped->GetEffectList(), nullptr);
    ASSERT_EQ(swapped->GetEffectList()->GetCount(), 1);
    // Echo is already part of the rendered sound and must be gone from the clip, or it would be
    // heard twice. Display was not rendered, so the swapped clip has to carry it.
    EXPECT_EQ(swapped->GetEffectList()->GetAt(0)->GetTypeFlags(), 0x01u) << "the trailing run stays live";
}

TEST(SegmentCleanCut, ATransitionAcrossTheCutOnAnotherVideoTrackIsAnObstacle) {
    RefPtr<ClipList> clips = new ClipList;
    // The transition starts at 90 and reaches beyond 100, so a cut at 100 would split it and a cut
    // at 90 would not. No footage or maker is needed, because IsCleanCut is static and works on
    // the list alone.
    RefPtr<Clip> transition = test::MakeClip(1, 90, 20, 0);
    clips->AddTail(transition.Get());
    clips->UpdateTimes();
    // If the helper made an ordinary clip, the expectations below would say nothing about
    // transitions, so the test stops here in that case.
    ASSERT_TRUE(transition->IsTransition());
    EXPECT_FALSE(SegmentMaker::IsCleanCut(*clips, 6, 100));
    EXPECT_TRUE(SegmentMaker::IsCleanCut(*clips, 6, 90));   // it starts at the cut
    EXPECT_TRUE(SegmentMaker::IsCleanCut(*clips, 0, 100));  // the clip's own track does not count
}

TEST_F(SegmentMakerTest, TheMetadataClipIsTheLastSceneThatLacksItsAnalysisWithBackgroundRenderingOn) {
    MetadataManager& store = *GetMetadataManager();
    // The store outlives the test, so it is emptied before and after. A record left by another
    // test could otherwise satisfy the search and hide a missing analysis.
    store.DeleteAll();
    MetadataCalculator& calculator = *store.GetCalculator();
    Clip* first = AddScene(0, 0);
    Clip* second = AddScene(0, 50);
    NeedMotionAnalysis(first);
    NeedMotionAnalysis(second);
    OpenMaker maker;
    maker.SetClipList(_clips.Get(), _format);

    _settings.SetBackgroundRendering(0);
    GUID region{};
    // Both scenes lack their analysis at this point, so the null result comes from the setting
    // alone.
    EXPECT_EQ(maker.FindMetadataClip(region), nullptr);

    _settings.SetBackgroundRendering(1);
    Clip* found = maker.FindMetadataClip(region);
    ASSERT_NE(found, nullptr);
    // Of the two scenes that lack the analysis, the later one at frame 50 is returned. The search
    // also writes the kind of analysis into its argument and passes it on to the calculator, which
    // the next two checks confirm.
    EXPECT_EQ(found->GetStart(false).GetValue(), 50);
    EXPECT_EQ(region, kMotion);
    EXPECT_TRUE(calculator.IsMetadataKind(kMotion));

    // Both scenes show the file's first 50 frames: once the store holds them, nothing is missing.
    auto* record = new MetadataRecord;
    // One record is enough for both scenes. They differ in their place in the movie, 0 and 50, but
    // each shows frames 0 to 50 of the same file, and it is the source frames that the record
    // describes.
    record->kind = kMotion;
    record->startFrame = 0;
    record->frameCount = 50;
    record->sourcePath = _dv;
    store.AddRecord(record);
    EXPECT_EQ(maker.FindMetadataClip(region), nullptr);
    // The calculator is reached through the store and keeps the kind that the search gave it, so
    // it is reset for the tests that follow.
    calculator.SetMetadataKind(GUID{}, 0);
    store.DeleteAll();
}

TEST_F(SegmentMakerTest, AnAnalysisThatCannotBeCalculatedDoesNotHoldUpTheRenderThread) {
    GetMetadataManager()->DeleteAll();
    NeedMotionAnalysis(AddScene(0, 0));
    _settings.SetBackgroundRendering(1);
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    // The effect's filter does not exist, so its calculation cannot run; the thread goes on.
    _maker->StartThread();
    EXPECT_TRUE(_maker->IsRendering());
    // The wait has a limit, so a thread that hangs on the analysis fails the check below instead
    // of blocking the whole run. The same pattern is used wherever a test waits for rendering.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!_maker->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(_maker->IsDone());
    GetMetadataManager()->GetCalculator()->SetMetadataKind(GUID{}, 0);
}

TEST_F(SegmentMakerTest, AMakeWhoseSegmentCannotBeRenderedEndsNeitherRunningNorDone) {
    AddScene(0, 0);
    // No compressor of that name: the whole movie is one segment, and its writer cannot be built.
    _format.SetVideoCompression("No Such Codec");
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    ASSERT_EQ(Segments().size(), 1u);
    test::StartTestUi();
    // A real window is needed, because the maker reports its stop as a window message to a handle.
    // The panel has no parent and is not shown.
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, WC_DEFAULT, "panel", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    constexpr UINT kStopped = 3058;
    // The notice is registered before Start, since the thread may fail at any moment after that
    // and the message would then have no receiver.
    _maker->SetStopNotice(panel.m_hWnd, kStopped);
    ASSERT_TRUE(_maker->Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (_maker->IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(_maker->IsRunning());
    // Stopped and done are separate states. A caller that only waited for IsRunning to become
    // false has to ask IsDone as well before it uses the segments.
    EXPECT_FALSE(_maker->IsDone()) << "the make would go on without the segment";
    // The panel hears of the stop without waiting for its next step.
    MSG message{};
    // The waiting loop handles no messages, so the notice is still in the queue. PeekMessage
    // returns posted messages and not sent ones, and giving the number as both ends of the range
    // leaves other messages out.
    EXPECT_TRUE(PeekMessage(&message, panel.m_hWnd, kStopped, kStopped, PM_REMOVE));
    // The panel is a local and goes before the maker does, so the maker must let go of its handle
    // first.
    _maker->SetStopNotice(nullptr, 0);
    auto* compound = dynamic_cast<CompoundAsset*>(Segments()[0]->GetAsset());
    ASSERT_NE(compound, nullptr);
    EXPECT_TRUE(compound->HasFailed());
    EXPECT_FALSE(compound->CheckFiles(false));
}

TEST_F(SegmentMakerTest, AMakeRendersTwoSegmentsSideBySideAndCountsBoth) {
    AddScene(0, 0);
    AddScene(0, 50);
    AddScene(0, 100);
    // The overlays cover 10 to 30 and 110 to 130. The copyable frames between them keep the plan
    // at two segments, which the test needs to see them rendered together.
    Clip* first = AddScene(6, 10);
    first->SetDuration(20, false);
    Clip* second = AddScene(6, 110);
    second->SetDuration(20, false);
    _clips->UpdateTimes();
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    const auto segments = Segments();
    ASSERT_EQ(segments.size(), 2u);
    // The total is read before the start, so the progress at the end is compared with the planned
    // amount and not with a figure that the rendering may have altered.
    const int32_t total = _maker->GetTotalFrames().GetValue();
    ASSERT_TRUE(_maker->Start());
    bool together = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (_maker->IsRunning() && std::chrono::steady_clock::now() < deadline) {
        // Once true, the flag stays true. It needs one sample in which both assets have a renderer
        // at the same time, and because that overlap may be short, the loop sleeps 2 ms instead of
        // the 20 ms used elsewhere.
        together = together || std::all_of(segments.begin(), segments.end(), [](Clip* clip) {
                       return dynamic_cast<CompoundAsset*>(clip->GetAsset())->HasRenderer();
                   });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // This also catches a timeout: if the deadline ended the loop, the maker is not done and the
    // later checks are skipped.
    ASSERT_TRUE(_maker->IsDone());
    EXPECT_TRUE(together) << "the second segment waited for the first";
    EXPECT_EQ(_maker->GetProgress(), total) << "both segments are counted once";
    for (Clip* clip : segments) {
        auto* compound = dynamic_cast<CompoundAsset*>(clip->GetAsset());
        EXPECT_FALSE(compound->HasFailed());
        EXPECT_TRUE(compound->CheckFiles(true));
    }
}

// A new background plan, after an edit elsewhere in the movie, keeps a stretch that the last plan
// rendered; once a video it shows is replaced under its name after the rendering, it renders the
// stretch again from the new video instead of showing the old one.
class SegmentMakerReplanTest : public SegmentMakerTest, public testing::WithParamInterface<bool> {};

TEST_P(SegmentMakerReplanTest, ARenderedStretchIsKeptUnlessAFileItShowsIsWrittenSinceItsRendering) {
    namespace fs = std::filesystem;
    const bool written_since = GetParam();
    const fs::path folder = _home.MakeFolder("sources");
    // The scenes are to show a private copy, because the test changes its write time and the
    // generated video may be used elsewhere. _dv is redirected before any scene is added, as
    // AddScene reads it.
    fs::copy_file(_dv, folder / "holiday.avi");
    _dv = (folder / "holiday.avi").string();
    const std::string made = (folder / "rendered.avi").string();
    fs::copy_file(_dv, made);
    Movie movie;
    _maker->SetMovie(&movie);
    EffectTypes types;
    ASSERT_NO_FATAL_FAILURE(PlanBackgroundOverlay(types));
    auto* rendered = dynamic_cast<CompoundAsset*>(Segments()[0]->GetAsset());
    ASSERT_NE(rendered, nullptr);
    // As if the thread had finished it.
    rendered->SetFile(made, 0);
    // The source is set an hour older than the rendering, so the rendering counts as current at
    // first in both variants. The check after it makes sure of that starting point.
    fs::last_write_time(_dv, fs::last_write_time(made) - std::chrono::hours(1));
    ASSERT_TRUE(rendered->CheckFiles(true));

    // One second is enough to make the source newer than the rendering. The name stays the same,
    // so only the write time can reveal the change.
    if (written_since) fs::last_write_time(_dv, fs::last_write_time(made) + std::chrono::seconds(1));
    // The added scene is the edit elsewhere. It starts at 100, well behind the overlay at 10 to
    // 30, so it gives no reason to render that stretch again.
    AddScene(0, 100);
    _maker->SetRenderList(_clips.Get(), _format);
    _maker->Initialize(kRenderPreview);
    ASSERT_EQ(Segments().size(), 1u);
    // With an unchanged source the new plan takes over the same asset and has 0 frames to render.
    // With a newer source it makes another asset and counts the 20 frames of the overlay again,
    // and the old asset fails its file check.
    EXPECT_EQ(Segments()[0]->GetAsset() == rendered, !written_since);
    EXPECT_EQ(_maker->GetTotalFrames().GetValue(), written_since ? 20 : 0);
    EXPECT_EQ(rendered->CheckFiles(false), !written_since);
    // The movie is a local of this test, while the maker lives until TearDown, so the pointer is
    // taken back here.
    _maker->SetMovie(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Videos, SegmentMakerReplanTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // GoogleTest puts this text into the test's name and accepts letters,
                             // digits and underscores there, so the words are run together.
                             return info.param ? "WrittenSinceTheRendering" : "AsTheyWere";
                         });

TEST_F(SegmentMakerTest, InTheBackgroundADissolveIsMixedLiveAndAnEngineTransitionIsRendered) {
    // Two scenes on Video_1 joined by a transition of frames 40 to 50.
    AddScene(0, 0);
    AddScene(0, 50);
    // Each transition is tried on a clone of the two scenes, and the fixture's list is put back
    // afterwards, so the second call does not meet the first transition. The maker keeps its plan
    // after the call, which lets the test look at Segments.
    const auto plan_with = [&](Transition* asset) {
        RefPtr<ClipList> saved = _clips;
        _clips = saved->Clone();
        RefPtr<Clip> transition = new Clip(asset, 40, 0);
        transition->SetDuration(10, false);
        _clips->AddTail(transition.Get());
        _clips->UpdateTimes();
        _settings.SetBackgroundRendering(1);
        _maker->SetRenderList(_clips.Get(), _format);
        _maker->Initialize(kRenderPreview);
        Timecode start, end, progress;
        int flag = 0;
        const int result = _maker->GetRenderRange(0, start, end, progress, flag);
        _clips = saved;
        return std::tuple{result, start.GetValue(), end.GetValue()};
    };
    // The preview mixes a dissolve as it plays: nothing is left to render, and the ruler shows none.
    EXPECT_EQ(plan_with(new Transition(Transition::kDissolve, 0)), std::tuple(0, 0, 0));
    EXPECT_TRUE(Segments().empty());
    // An engine transition is rendered beforehand, and the ruler shows its stretch.
    const auto [result, start, end] = plan_with(new QfxTransition(0, "QFX Light", 0, "Flash"));
    EXPECT_EQ(result, 1);
    // The rendered stretch may begin before the transition and end after it, so the checks ask
    // only that it covers frames 40 to 50.
    EXPECT_LE(start, 40);
    EXPECT_GE(end, 50);
}

TEST_F(SegmentMakerTest, UnderMinimalRenderingADiscMenuIsRenderedAlsoOutsideADisc) {
    OpenMaker maker;
    RefPtr<ClipList> combined = new ClipList;
    RefPtr<DiscMenu> menu = new DiscMenu;
    RefPtr<Clip> clip = new Clip(menu.Get(), 40, 0);
    clip->SetDuration(60, false);
    combined->AddTail(clip.Get());
    combined->UpdateTimes();
    MovieFormat mpeg = _format;
    mpeg.SetAudioEnabled(false);
    mpeg.SetVideoCompression("MPEG");
    // The format must not belong to a disc, or the range found below could be due to the disc type
    // and not to the menu.
    ASSERT_EQ(mpeg.GetDiscType(), 0);
    RenderRangeList ranges;
    // The planning step is called directly, without SetClipList or Initialize. The menu starts at
    // 40 and lasts 60 frames, so the range has to be 40 to 100 exactly.
    maker.BuildMinimalRenderList(ranges, combined.Get(), mpeg);
    ASSERT_EQ(ranges.Ranges().size(), 1u);
    EXPECT_EQ(ranges.Ranges()[0].start, 40);
    EXPECT_EQ(ranges.Ranges()[0].end, 100);
}

TEST_F(SegmentMakerTest, TheRulerIsToldWhatBackgroundRenderingHasStillToDo) {
    EffectTypes types;
    ASSERT_NO_FATAL_FAILURE(PlanBackgroundOverlay(types));
    Timecode start, end, progress;
    // The flag starts at a value other than 0, so finding 0 afterwards proves that GetRenderRange
    // wrote it.
    int flag = 7;
    struct Case {
        int position, result, start, end;
    };
    // The segment covers 10 to 30. From position 0 the whole of it lies ahead, from 20 only the
    // rest, 20 to 30, and at 30 nothing is left because the end does not belong to it. Nothing has
    // been rendered yet, so the progress equals the start.
    for (const Case& c : {Case{0, 1, 10, 30}, Case{20, 1, 20, 30}, Case{30, 0, 0, 0}}) {
        start = end = progress = 0;
        EXPECT_EQ(_maker->GetRenderRange(c.position, start, end, progress, flag), c.result) << c.position;
        EXPECT_EQ(flag, 0);
        if (!c.result) continue;
        EXPECT_EQ(start.GetValue(), c.start) << c.position;
        EXPECT_EQ(end.GetValue(), c.end) << c.position;
        EXPECT_EQ(progress.GetValue(), c.start) << c.position;
    }
    // Rendered, nothing is left; nor for a make.
    dynamic_cast<CompoundAsset*>(Segments()[0]->GetAsset())->SetFile(_dv, 0);
    EXPECT_EQ(_maker->GetRenderRange(0, start, end, progress, flag), 0);
    _maker->SetClipList(_clips.Get(), _format);
    _maker->Initialize(kRenderAvi);
    // The overlay does need rendering in this plan, but the ruler reports work in the background
    // only, so a make gives 0.
    EXPECT_EQ(_maker->GetRenderRange(0, start, end, progress, flag), 0);
}

}  // namespace
}  // namespace fw
