/*
 * Checks how a cut manager sorts source files into streams by media type, and how a video source
 * turns clips into file segments. Small subclasses of the cut manager stand in for the steps that
 * make streams and feed the mixer, and record what the base class asks of them. Files are first
 * registered with AddSource; Create then makes the streams, and HasSource answers from those. The
 * last fixture goes one level lower and reads the segments out of the disk source after LoadClips.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/graph/cut_manager.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "common/graph/media_type_util.h"
#include "common/interfaces/disk_io_source.h"
#include "platform/object/utf.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// A cut manager of the audio kind that records the streams the base asks it to make.
class RecordingCutManager : public ECutManager {
public:
    // The base class learns from this field that it handles sound; the subclass sets it because
    // the base takes no argument for it.
    RecordingCutManager() { _media_kind = kMediaAudio; }
    std::vector<std::string> keys;

    // Claims success without connecting anything, so Create can run to its end with a null mixer.
    bool AddToMixer(EFilter*, const AM_MEDIA_TYPE*, int, const AM_MEDIA_TYPE*) override { return true; }
    // Source and data type are both read from the file itself, since the tone files hold plain PCM
    // and need no decoding step between the two.
    bool GetSourceMediaTypes(const std::string& file, CMediaType* source, CMediaType* data) override {
        return MediaTypeUtil::SetAudioTypeFromFile(*source, file) && MediaTypeUtil::SetAudioTypeFromFile(*data, file);
    }
    // One entry is added per stream requested, so the size of `keys` is the number of streams.
    // Returning true lets the base treat the stream as made.
    bool CreateCutList(const std::string& key, const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override {
        keys.push_back(key);
        return true;
    }
};

// Offers three tone files: two that differ in pitch alone and therefore share a media type, and
// one at 44.1 kHz.
class CutManagerTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_graph.CoCreateInstance(0));
        MediaTypeUtil::SetPcmAudio(_target, 48000, 16, 2);
        test::ToneSpec tone;
        _tone_48k = test::MakeTone(tone).string();
        tone.frequency_hz = 500;
        _other_48k = test::MakeTone(tone).string();
        // The same description is reused, so this file keeps the 500 Hz pitch and differs from the
        // previous one just in its rate.
        tone.sample_rate = 44100;
        _tone_44k = test::MakeTone(tone).string();
    }

    EGraphBuilder _graph;
    CMediaType _target;
    std::string _tone_48k, _other_48k, _tone_44k;
    ElementList _elements;
};

TEST_F(CutManagerTest, MakesOneStreamPerMediaTypeAndKnowsFilesByTheirType) {
    RecordingCutManager cuts;
    // An empty name is refused and must leave no entry behind.
    EXPECT_FALSE(cuts.AddSource(""));
    EXPECT_TRUE(cuts.SourceMap().empty());
    ASSERT_TRUE(cuts.AddSource(_tone_48k));
    ASSERT_TRUE(cuts.AddSource(_other_48k));
    ASSERT_TRUE(cuts.AddSource(_tone_44k));
    EXPECT_FALSE(cuts.HasSource(_tone_48k));  // registered, no stream yet

    EFilter registry(_graph, CLSID_DiskIOSource, "VXSource - Audio", 0);
    ASSERT_TRUE(cuts.Create(&_graph, nullptr, true, &_target, -1, 3, &_elements, nullptr, &registry));
    // The two 48 kHz files share a stream; the 44.1 kHz file has its own.
    EXPECT_EQ(2u, cuts.keys.size());
    EXPECT_TRUE(cuts.HasSource(_other_48k));
    EXPECT_TRUE(cuts.HasSource(_tone_44k));

    // Neither of these files was ever added. The 250 Hz one is still known because its type equals
    // that of an existing stream; the mono one has another type and is not.
    test::ToneSpec tone;
    tone.frequency_hz = 250;
    const std::string same_type = test::MakeTone(tone).string();
    tone.channels = 1;
    const std::string mono = test::MakeTone(tone).string();
    EXPECT_TRUE(cuts.HasSource(same_type));
    EXPECT_FALSE(cuts.HasSource(mono));

    // The copy never runs Create, yet it answers as the original does, because the map of type
    // keys is carried over with the sources.
    RecordingCutManager copy;
    copy.CopySources(cuts);
    EXPECT_TRUE(copy.HasSource(same_type));
    EXPECT_EQ(cuts.KeyMap(), copy.KeyMap());
}

// With no file to take a type from, the target type supplies the key, and exactly one stream is
// made.
TEST_F(CutManagerTest, AnAudioTrackWithoutFilesStillGetsAStreamOfTheTargetType) {
    RecordingCutManager cuts;
    EFilter registry(_graph, CLSID_DiskIOSource, "VXSource - Audio", 0);
    ASSERT_TRUE(cuts.Create(&_graph, nullptr, true, &_target, -1, 3, &_elements, nullptr, &registry));
    ASSERT_EQ(1u, cuts.keys.size());
    EXPECT_EQ(MediaTypeUtil::Describe(_target, false), cuts.keys[0]);
    // After Create the filter no longer carries the "VX" it was named with above.
    EXPECT_STREQ("Source - Audio", registry.QueryName().c_str());
}

// KeepSources holds for one Reset: the first leaves the registered file in place, the second
// removes it.
TEST_F(CutManagerTest, KeptSourcesSurviveAReset) {
    RecordingCutManager cuts;
    cuts.AddSource(_tone_48k);
    cuts.KeepSources();
    cuts.Reset();
    EXPECT_EQ(1u, cuts.SourceMap().size());
    cuts.Reset();
    EXPECT_TRUE(cuts.SourceMap().empty());
}

// A registered file is not enough. Create fails on a null target before it asks for a stream.
TEST_F(CutManagerTest, WithoutATargetTypeNothingIsMade) {
    RecordingCutManager cuts;
    cuts.AddSource(_tone_48k);
    EXPECT_FALSE(cuts.Create(&_graph, nullptr, true, nullptr, -1, 3, &_elements, nullptr, nullptr));
    EXPECT_TRUE(cuts.keys.empty());
}

// A cut manager of the video kind on the file-source path, which records what it hands the mixer.
class VideoFileCutManager : public ECutManager {
public:
    // The two stream-making overrides below fail on purpose, so what reaches the mixer in this
    // test cannot have come from them.
    VideoFileCutManager() { _media_kind = kMediaVideo; }
    std::vector<EFilter*> added;

    bool AddToMixer(EFilter* stream, const AM_MEDIA_TYPE*, int, const AM_MEDIA_TYPE*) override {
        // Stores the bare pointer for an identity check; the manager keeps the sequencer, so the
        // pointer must not be used after the manager is gone.
        added.push_back(stream);
        return true;
    }
    bool GetSourceMediaTypes(const std::string&, CMediaType*, CMediaType*) override { return false; }
    bool CreateCutList(const std::string&, const AM_MEDIA_TYPE*, const AM_MEDIA_TYPE*) override { return false; }
};

// The file is 176x144 and the target 352x288, twice as large each way. The scaler sits between
// reader and sequencer, and the mixer is given the sequencer, not the scaler.
TEST_F(CutManagerTest, VideoSmallerThanTheTargetReachesItsSequencerThroughAScaler) {
    test::VideoSpec spec;
    spec.width = 176;
    spec.height = 144;
    const std::string small = test::MakeNumberedVideo(spec).string();
    CMediaType target;
    MediaTypeUtil::SetVideoTypeFromDib(target, 352, 288, 24, BI_RGB, 400000);

    VideoFileCutManager cuts;
    ASSERT_TRUE(cuts.AddSource(small));
    ASSERT_TRUE(cuts.Create(&_graph, nullptr, false, &target, -1, 0, &_elements, nullptr, nullptr));
    ASSERT_EQ(1u, cuts.Sequencers().size());
    ASSERT_EQ(1u, cuts.added.size());
    EXPECT_EQ(cuts.Sequencers()[0].get(), cuts.added[0]);
    ComPtr<IBaseFilter> scaler;
    ASSERT_EQ(S_OK, _graph.FindFilterByName("Scaler", scaler.ReleaseAndGetAddressOf()));
    EFilter wrapped(scaler.Get());
    EXPECT_TRUE(wrapped.GetInputPin(0).IsConnected());
    EXPECT_TRUE(wrapped.GetOutputPin(0).IsConnected());
    EXPECT_TRUE(cuts.Sequencers()[0]->GetInputPin(0).IsConnected());
}

class VideoSourceTest : public CutManagerTest {
protected:
    void SetUp() override {
        // Runs first because it registers the modules and creates the graph that Load puts its
        // filters in.
        CutManagerTest::SetUp();
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.frames = 500;
        spec.with_audio = true;
        _dv = test::MakeNumberedVideo(spec).string();
        _clips = RefPtr<ClipList>(new ClipList);
    }
    // A piece of the file: `length` frames from `mark_in`, at `at` on the main track.
    void AddPiece(Timecode at, Timecode mark_in, Timecode length) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(_dv, 0);
        ASSERT_TRUE(clip);
        // The marks choose the part of the file and SetPosition the place on the timeline. Both
        // are in frames and independent of each other.
        clip->SetRawMarkIn(mark_in);
        clip->SetSourceDuration(length, false);
        clip->SetPosition(at);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
    }
    // Sets up a fresh source on each call and returns the segments it makes of the current clip
    // list, so a test can change the list and load again.
    std::vector<MediaSegment> Load() {
        EVideoSource source;
        EFilter registry(_graph, CLSID_DiskIOSource, "VXSource - Video", 0);
        // Assigns just the EFilter part, which makes the video source wrap the disk source created
        // above.
        static_cast<EFilter&>(source) = registry;
        // The stream is keyed by the file's own type and carries what its reader delivers.
        CMediaType own;
        EXPECT_TRUE(MediaTypeUtil::SetVideoTypeFromFile(own, _dv));
        const std::string key = program::MediaTypeUtil::Describe(own, false, true);
        // A second disk source opens the file merely to learn which type its video output offers.
        EFilter probe(_graph, CLSID_DiskIOSource, "probe", 0);
        ComPtr<IFileSourceFilter> load;
        EXPECT_TRUE(probe.QueryInterface(IFileSourceFilter::kIid, load.ReleaseAndGetVoidAddress()));
        const std::u16string wide = Utf8ToUtf16(_dv);
        EXPECT_EQ(S_OK, load->Load(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr));
        CMediaType delivered;
        EXPECT_TRUE(probe.GetOutputPin(probe.FindVideoOutput()).FirstMediaType(&delivered));
        EXPECT_TRUE(source.SetMediaType(_graph, 0, -1, &delivered, key));
        EXPECT_EQ(1, source.LoadClips(_clips.Get()));
        std::vector<MediaSegment> segments;
        source.DiskIO()->GetVideoSegments(&segments);
        return segments;
    }

    std::string _dv;
    RefPtr<ClipList> _clips;
};

// The second piece starts where the first ends, both in the file (100 + 50 = 150) and on the
// timeline (250 + 50 = 300). The result is one segment, file frames 100 to 200 at timeline frames
// 250 to 350, with 400000 units of 100 ns per frame.
TEST_F(VideoSourceTest, PiecesThatContinueEachOtherBecomeOneSegment) {
    AddPiece(250, 100, 50);   // 10 s, file 4 s .. 6 s
    AddPiece(300, 150, 50);   // 12 s, file 6 s .. 8 s
    std::vector<MediaSegment> joined = Load();
    ASSERT_EQ(1u, joined.size());
    EXPECT_EQ(100 * 400000LL, joined[0].file_start);
    EXPECT_EQ(200 * 400000LL, joined[0].file_end);
    EXPECT_EQ(250 * 400000LL, joined[0].timeline_start);
    EXPECT_EQ(350 * 400000LL, joined[0].timeline_end);

    _clips->RemoveAll();
    AddPiece(250, 100, 50);
    // The file part still continues at frame 150, so the timeline gap alone must keep the pieces
    // apart.
    AddPiece(301, 150, 50);  // one frame of gap on the timeline
    EXPECT_EQ(2u, Load().size());
}

}  // namespace
}  // namespace fw
