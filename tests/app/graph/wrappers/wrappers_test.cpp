/*
 * Checks the graph's wrapper elements from the outside: which clips of a list each one picks, what
 * it passes on to its filter, and how it behaves before creation and after Reset. Tests build a
 * ClipList with OnRoll and Fill, create the element in a graph where it needs one, load the list
 * and then look at the filter behind it. For the speed elements a recording filter takes the place
 * of the real one through the default class table. The last tests need no graph and cover the
 * choice of a file writer and the writer's copy of its format.
 */
#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/filters/audio/effect_process.h"
#include "app/filters/video/dib_source.h"
#include "app/graph/cuts/wave_volume.h"
#include "app/graph/wrappers/dib_source.h"
#include "app/graph/wrappers/effect_process.h"
#include "app/graph/wrappers/file_writer.h"
#include "app/graph/wrappers/speed_wrappers.h"
#include "app/graph/wrappers/transform_wrappers.h"
#include "app/model/clip_iterator.h"
#include "app/model/movie_format.h"
#include "common/interfaces/vari_speed.h"
#include "one_type_registry.h"
#include "platform/graph/base_filter.h"
#include "platform/object/module.h"

namespace fw::test {
namespace {

// Changes the clip it is given and hands the same one back, so that calls can be nested inside the
// list passed to Fill.
RefPtr<Clip> OnRoll(RefPtr<Clip> clip, bool alternate, float speed = 1.0f) {
    clip->SetAlternateRoll(alternate);
    clip->SetSpeed(speed, false);
    return clip;
}

// The list has to hold its own references: clips made inside the braces lose their initializer's
// RefPtr when the calling statement ends, yet the tests read them afterwards.
ClipList& Fill(ClipList& list, std::initializer_list<RefPtr<Clip>> clips) {
    for (const auto& clip : clips)
        list.AddTail(clip.Get());
    list.UpdateTimes();
    // Reference times come last, after UpdateTimes has settled the list's own times. Tests that
    // compare GetStartRefTime or GetEndRefTime therefore read them after Fill.
    for (const auto& clip : clips)
        clip->UpdateRefTimes();
    return list;
}

class WrapperTest : public ModelTest {};

TEST_F(WrapperTest, EffectElementsSeeTheirTrackAndRollWithoutTransitions) {
    ClipList list;
    Fill(list, {OnRoll(MakeClip(asset_type::kVideo, 0, 50, 0), false),
                OnRoll(MakeClip(asset_type::kTransition, 40, 10, 0), true),
                OnRoll(MakeClip(asset_type::kVideo, 40, 50, 0), true),
                OnRoll(MakeClip(asset_type::kVideo, 0, 50, 6), false)});
    struct Case {
        int track, roll;
        std::vector<int> starts;
    };
    // A track or roll of -1 matches any. Track 0 with roll -1 gives the videos at 0 and 40; roll 1
    // leaves only the one at 40, although the transition there has the same track and roll. With
    // both at -1 the clip on track 6 adds the second 0, in list order.
    for (const Case& c :
         {Case{0, -1, {0, 40}}, Case{0, 0, {0}}, Case{0, 1, {40}}, Case{-1, -1, {0, 40, 0}}}) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " roll " << c.roll);
        RefPtr<ClipList> selected = SelectEffectClips(&list, c.track, c.roll);
        std::vector<int> starts;
        for (const auto& clip : selected->Clips()) {
            EXPECT_FALSE(clip->IsTransition());
            starts.push_back(clip->GetPosition());
        }
        EXPECT_EQ(starts, c.starts);
    }

    ClipList transitions;
    Fill(transitions, {MakeClip(asset_type::kTransition, 10, 10, 0)});
    // With nothing to select the result is an empty list, not a null one, so it can be used
    // without a check.
    EXPECT_TRUE(SelectEffectClips(&transitions, 0, -1)->IsEmpty());
}

// A stand-in for the variable-speed filter that keeps what it is told.
class RecordingSpeedFilter : public CBaseFilter, public IVariSpeed, public IVariSpeedSegments {
public:
    struct Added {
        int64_t start, stop, speed;
        DWORD flags;
        bool operator==(const Added&) const = default;
    };

    // The filter is made through the class table and not by the test itself, so the constructor
    // leaves its address in s_last for the test to find.
    RecordingSpeedFilter(IUnknown*, HRESULT*) : CBaseFilter("speed", nullptr, &_lock, CLSID_VariSpeedFilter) {
        s_last = this;
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The speed elements reach the recorder through these two interfaces; other requests go on
        // to the base class.
        if (iid == IVariSpeed::kIid)
            return GetInterface(static_cast<IVariSpeed*>(this), object);
        if (iid == IVariSpeedSegments::kIid)
            return GetInterface(static_cast<IVariSpeedSegments*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    // Without pins the recorder can join a graph but never be connected, which is enough for tests
    // that only read what it was told.
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT GetFrameDuration(LONG* duration) override {
        *duration = LONG(frame_duration);
        return S_OK;
    }
    HRESULT SetFrameDuration(int64_t duration) override {
        frame_duration = duration;
        return S_OK;
    }
    HRESULT SetSlowMotion() override {
        slow = 1;
        return S_OK;
    }
    HRESULT SetFastMotion() override {
        slow = 0;
        return S_OK;
    }
    HRESULT IsSlowMotion(LONG* is_slow) override {
        *is_slow = slow;
        return S_OK;
    }
    HRESULT EnableTimeScaling() override {
        final = true;
        return S_OK;
    }
    HRESULT ClearSegments() override {
        // Really empties the record, so that a reload which failed to clear first would show up as
        // doubled segments.
        segments.clear();
        return S_OK;
    }
    HRESULT AddSegment(int64_t start, int64_t stop, int64_t speed, DWORD flags) override {
        segments.push_back({start, stop, speed, flags});
        return S_OK;
    }

    // Not an owner, and overwritten by each new instance, so it has to be read right after the
    // Create call it belongs to.
    static inline RecordingSpeedFilter* s_last = nullptr;
    std::vector<Added> segments;
    int64_t frame_duration = 0;
    // Starts at -1, which neither setter writes, so a filter that was never told its direction
    // differs from slow (1) and fast (0).
    LONG slow = -1;
    bool final = false;

private:
    CCritSec _lock;
};

// Maps the class id of the variable-speed filter to the recorder, so that the elements' ordinary
// creation path yields it.
const ClassEntry kSpeedClasses[] = {
    {CLSID_VariSpeedFilter, "speed", CreateAggregatable<RecordingSpeedFilter>}};
const ModuleRecord kSpeedTable{"speedtest.ax", kSpeedClasses, {}};

TEST_F(WrapperTest, SpeedFiltersGetAStretchForEachClipNotAtNormalSpeed) {
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    ClipList list;
    RefPtr<Clip> slower = OnRoll(MakeClip(asset_type::kVideo, 0, 25, 0), false, 0.5f);
    RefPtr<Clip> faster = OnRoll(MakeClip(asset_type::kVideo, 45, 50, 0), true, 2.0f);
    // Three of these clips must give no segment on track 0: the one at normal speed, the
    // transition although its speed is 0.5, and the clip on track 2. That leaves `slower` and
    // `faster`.
    Fill(list, {slower, OnRoll(MakeClip(asset_type::kVideo, 25, 25, 0), false, 1.0f),
                OnRoll(MakeClip(asset_type::kTransition, 45, 5, 0), true, 0.5f), faster,
                OnRoll(MakeClip(asset_type::kVideo, 0, 50, 2), false, 0.5f)});
    const int64_t slow_start = slower->GetStartRefTime(), slow_stop = slower->GetEndRefTime(2);
    const int64_t fast_start = faster->GetStartRefTime(), fast_stop = faster->GetEndRefTime(2);
    ASSERT_LT(slow_start, slow_stop);
    ASSERT_LT(fast_start, fast_stop);

    // Has to be in place before the first Create, which looks its filter up here. The table is
    // shared by all elements, so the end of the test takes it out again.
    EFilter::SetDefaultClassTable(&kSpeedTable);
    ESloMoFilter slow;
    ASSERT_TRUE(slow.Create(graph, 0, -1, ""));
    RecordingSpeedFilter* slow_filter = RecordingSpeedFilter::s_last;
    EXPECT_EQ(slow_filter->slow, 1);
    EXPECT_EQ(slow.QueryName(), "SloMo");
    // Segment speeds are percentages of the clip's speed: 0.5 becomes 50 and 2.0 becomes 200. Roll
    // -1 takes in both clips, so the slow-motion element also gets the one that runs faster than
    // normal.
    slow.LoadClips(&list);
    using Added = RecordingSpeedFilter::Added;
    // Without a speed effect that asks for repeated frames, slow motion blends.
    EXPECT_EQ(slow_filter->segments, (std::vector<Added>{{slow_start, slow_stop, 50, kSpeedBlend},
                                                         {fast_start, fast_stop, 200, kSpeedBlend}}));

    EFastMoFilter fast;
    ASSERT_TRUE(fast.Create(graph, 0, 1, "FastMo C"));
    RecordingSpeedFilter* fast_filter = RecordingSpeedFilter::s_last;
    EXPECT_EQ(fast_filter->slow, 0);
    EXPECT_EQ(fast.QueryName(), "FastMo C");
    // Roll 1 leaves only `faster`. The fast-motion element passes its place on the timeline but
    // speed 0 and no flags, where the slow-motion element passed 200 and the blend flag.
    fast.LoadClips(&list);
    EXPECT_EQ(fast_filter->segments, (std::vector<Added>{{fast_start, fast_stop, 0, 0}}));

    // A reload replaces what was there.
    fast.LoadClips(&list);
    EXPECT_EQ(fast_filter->segments.size(), 1u);
    EFilter::SetDefaultClassTable(nullptr);
}

TEST_F(WrapperTest, TheScalerIsMadeDirectlyAndAnswersForItsInterface) {
    // A scaler without a filter answers its setters with an error code instead of failing on a
    // null interface. Reset brings a working scaler back to that state, as the last check shows.
    EScaler empty;
    EXPECT_EQ(empty.SetMode(1), E_NOINTERFACE);
    EXPECT_EQ(empty.SetOutputSize(352, 288), E_NOINTERFACE);

    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EScaler scaler(graph);
    ASSERT_TRUE(scaler.IsValid());
    EXPECT_EQ(scaler.QueryName(), "Scaler");
    EXPECT_EQ(scaler.SetMode(2), S_OK);
    EXPECT_EQ(scaler.SetOutputSize(352, 288), S_OK);
    scaler.Reset();
    EXPECT_EQ(scaler.SetMode(1), E_NOINTERFACE);
}

TEST_F(WrapperTest, OwnFiltersJoinTheGraphUnderTheirElementsNames) {
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    EFifo fifo;
    ASSERT_EQ(fifo.Create(graph), 1);
    EXPECT_EQ(fifo.QueryName(), "Fifo");
    ETimeResampler resampler;
    ASSERT_EQ(resampler.Create(graph), 1);
    EXPECT_EQ(resampler.QueryName(), "TimeResampler");
    // In units of 100 ns, 400000 is 40 ms, one frame at 25 frames a second.
    EXPECT_TRUE(resampler.SetSampleDuration(400000));

    EVideoProcess video;
    ASSERT_TRUE(video.Create(graph, 1, 0, 0));
    EXPECT_EQ(video.QueryName(), "VideoProcess");
    EAudioProcess first, second;
    ASSERT_TRUE(first.Create(graph, 2, -1));
    ASSERT_TRUE(second.Create(graph, 2, -1));
    // Each instance of the run has a letter of its own, the next after Z being A again.
    EXPECT_EQ(first.QueryName().rfind("AudioProcess ", 0), 0u);
    // The starting letter is not fixed, because elements made earlier in the run have already used
    // some; only the step from one to the next is checked.
    const char letter = first.QueryName().back();
    EXPECT_TRUE(letter >= 'A' && letter <= 'Z') << first.QueryName();
    EXPECT_EQ(second.QueryName().back(), letter == 'Z' ? 'A' : letter + 1);
    // However many instances a session makes, their letters stay letters (the graph numbers the
    // names it already holds).
    for (int i = 0; i < 300; ++i) {
        EAudioProcess more;
        ASSERT_TRUE(more.Create(graph, 2, -1));
        // "AudioProcess " has 13 characters, so the letter is at index 13, and "Wave Volume " has
        // 12, so there it is at 12. The last character would not do here: 300 instances go round
        // the alphabet more than eleven times, and the graph adds a number to a repeated name.
        const std::string name = more.QueryName();
        ASSERT_GT(name.size(), 13u);
        ASSERT_TRUE(name[13] >= 'A' && name[13] <= 'Z') << i << ": " << name;
        EWaveVolume volume;
        ASSERT_TRUE(volume.Create(graph, 2, -1));
        const std::string volume_name = volume.QueryName();
        ASSERT_EQ(volume_name.rfind("Wave Volume ", 0), 0u) << volume_name;
        ASSERT_TRUE(volume_name[12] >= 'A' && volume_name[12] <= 'Z') << i << ": " << volume_name;
    }

    ClipList list;
    Fill(list, {OnRoll(MakeClip(asset_type::kVideo, 0, 50, 0), true)});
    EXPECT_EQ(video.LoadClips(&list), 1);
    ComPtr<IEffectProcess> process(video.GetEffectProcess());
    EXPECT_EQ(process->CoversClip(list.Clips().front().Get()), S_OK);
    // Reset takes the interface away from the element even though `process` still refers to it.
    video.Reset();
    EXPECT_EQ(video.GetEffectProcess(), nullptr);
}

TEST_F(WrapperTest, TheStillSourceShowsTheGraphicsAndMenusOfItsTracksAndRoll) {
    EDibSource early;
    ClipList empty;
    EXPECT_EQ(early.LoadClips(&empty), 0) << "no media type yet";

    ClipList list;
    Fill(list, {OnRoll(MakeClip(asset_type::kVideo, 0, 100, track::kVideo1), false),
                OnRoll(MakeClip(asset_type::kGraphic, 0, 50, track::kGraphic, "/media/a.png"), false),
                OnRoll(MakeClip(asset_type::kGraphic, 50, 50, track::kGraphic, "/media/b.png"), true),
                OnRoll(MakeClip(asset_type::kGraphic, 0, 50, track::kVideo2, "/media/c.png"), false),
                OnRoll(MakeClip(asset_type::kWave, 0, 50, track::kMusic, "/media/d.wav"), false)});
    CMediaType type;
    MediaTypeUtil::SetVideoInfo(type, 352, 288, 32, 0, 400000);
    type.subtype = MEDIASUBTYPE_RGB32;
    struct Case {
        int track, roll;
        std::vector<std::string> shown;
    };
    // Only graphics are expected, so the video and the sound clip are absent from each row. Any
    // track includes c.png on the second video track; the graphic track alone leaves a.png and
    // b.png, and roll 1 of it only b.png.
    for (const Case& c : {Case{-1, -1, {"/media/a.png", "/media/c.png", "/media/b.png"}},
                          Case{track::kGraphic, -1, {"/media/a.png", "/media/b.png"}},
                          Case{track::kGraphic, 1, {"/media/b.png"}}}) {
        SCOPED_TRACE(testing::Message() << "track " << c.track << " roll " << c.roll);
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance());
        EDibSource source;
        // This call creates the filter and fixes the track and roll that LoadClips later selects
        // by, so it has to come before the other calls on the source.
        ASSERT_TRUE(source.SetMediaType(graph, c.track, c.roll, &type));
        EXPECT_EQ(source.QueryName(), "DibSource");
        EXPECT_TRUE(source.SetSampleDuration(400000));
        ASSERT_EQ(source.LoadClips(&list), 1);
        // Looks past the element at the filter itself, to see the list it was really given.
        auto* filter = dynamic_cast<DibSource*>(source.Get());
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(filter->Clips(), nullptr);
        std::vector<std::string> shown;
        for (const auto& clip : filter->Clips()->Clips())
            shown.push_back(clip->GetMediaFileName());
        // Both sides are sorted because the test is about which stills are chosen, not their
        // order.
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        source.Reset();
        // The list is taken from the filter too, not only from the element.
        EXPECT_EQ(filter->Clips(), nullptr);
    }
}

TEST_F(WrapperTest, TheSpeedEffectDecidesWhetherSlowMotionBlends) {
    EffectType speed_type{nullptr, kSpeedEffectId, "Speed", "Time", 0, 0};
    OneTypeRegistry registry(speed_type);
    // The registry is a local object, so the pointer to it is withdrawn at the end of the test,
    // before it goes out of scope.
    SetEffectRegistry(&registry);
    struct Case {
        const char* name;
        std::optional<LONG> parameter;
        DWORD flags;
    };
    for (const Case& c : {Case{"no speed effect", std::nullopt, kSpeedBlend}, Case{"frames repeated", 0, 0},
                          Case{"frames blended", 1, kSpeedBlend}}) {
        SCOPED_TRACE(c.name);
        // The clip's own speed of 2.0 decides the 200 in the segment; the 50 stored as the
        // effect's first parameter does not change it. Only the second parameter matters for the
        // flags: 0 turns blending off, 1 keeps it, and without the effect blending stays on.
        RefPtr<Clip> clip = OnRoll(MakeClip(asset_type::kVideo, 0, 50, 0), false, 2.0f);
        if (c.parameter)
            clip->GetEffectList(true)->Append(
                UseWithValues(speed_type, {COleVariant(LONG(50)), COleVariant(*c.parameter)}).Get());
        // SegmentFor works from the clip alone, so a temporary element without a graph or filter
        // will do.
        EXPECT_EQ(ESloMoFilter().SegmentFor(*clip).flags, c.flags);
        EXPECT_EQ(ESloMoFilter().SegmentFor(*clip).speed, 200);
        EXPECT_EQ(EFastMoFilter().SegmentFor(*clip).flags, 0u);
    }
    SetEffectRegistry(nullptr);
}

MovieFormat Format(bool video, bool audio, const std::string& name, const std::string& compression,
                   int container = 0) {
    MovieFormat format;
    format.SetVideoEnabled(video);
    format.SetAudioEnabled(audio);
    format.SetName(name);
    format.SetVideoCompression(compression);
    format.SetContainerVariant(container);
    return format;
}

TEST_F(WrapperTest, AFormatChoosesItsWriter) {
    struct Case {
        MovieFormat format;
        FileWriterKind writer;
    };
    // A .wav name, in either case, wins only when there is sound and no video, and only as the
    // last extension: song.wav.avi goes by its compression. Compression names are case-sensitive,
    // so "mpeg" falls through to AVI. For the two MPEG-4 encoders the container variant matters:
    // "DivX Encoder" gives MPEG-4 with 1 and AVI with 0.
    const Case cases[] = {
        {Format(false, true, "/out/SONG.WAV", "MPEG"), FileWriterKind::kWav},
        {Format(false, true, "/out/song.wav.avi", "MPEG"), FileWriterKind::kMpeg2},
        {Format(true, true, "/out/movie.wav", "RealMedia Stream"), FileWriterKind::kRealMedia},
        {Format(true, true, "/out/movie", "WindowMedia Stream"), FileWriterKind::kWindowsMedia},
        {Format(true, true, "/out/movie", "Talverne Share"), FileWriterKind::kMpeg2},
        {Format(true, true, "/out/movie", "DivX Encoder", 1), FileWriterKind::kMpeg4},
        {Format(true, true, "/out/movie", "DivX Encoder", 0), FileWriterKind::kAvi},
        {Format(true, true, "/out/movie", "Talverne MPEG-4", 1), FileWriterKind::kMpeg4},
        {Format(true, true, "/out/movie", "mpeg"), FileWriterKind::kAvi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.GetName() + " " + c.format.GetVideoCompression(true));
        EXPECT_EQ(ChooseFileWriter(c.format), c.writer);
    }
}

TEST_F(WrapperTest, AWriterKeepsItsOwnCopyOfTheFormat) {
    MovieFormat format = Format(true, true, "/out/movie.avi", "MPEG");
    EFileWriter writer(nullptr, &format, nullptr);
    // Renames the writer's copy only; the caller's format keeps movie.avi, so one format can serve
    // several writers.
    EXPECT_TRUE(writer.SetFileName("/out/other.avi"));
    EXPECT_EQ(writer.Format()->GetName(), "/out/other.avi");
    EXPECT_EQ(format.GetName(), "/out/movie.avi");
    // A plain EFileWriter made with null as its first and third arguments creates no filters,
    // connects no pins and asks for no delay on release.
    EXPECT_FALSE(writer.CreateFilters());
    EXPECT_FALSE(writer.ConnectPins(EPin(), EPin(), 0));
    EXPECT_FALSE(writer.NeedsReleaseDelay());
    // Reset drops the copy, so a pointer obtained from Format() must not be kept across it.
    writer.Reset();
    EXPECT_EQ(writer.Format(), nullptr);
}

}  // namespace
}  // namespace fw::test
