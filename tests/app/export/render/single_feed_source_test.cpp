/*
 * Builds DirectShow graphs around a SingleFeedSource and checks which pins and sources a given
 * clip list produces. The fixture makes one numbered DV file of 25 frames with sound, and AddScene
 * places clips of that file on chosen tracks of a shared list. SetClipList comes first in every
 * test; the pins and the Has... answers are read from its result. Its last argument narrows the
 * pictures to one video track, while -1 lifts that limit.
 */
#include <gtest/gtest.h>

#include "app/model/render/compressor_list.h"
#include "app/export/render/single_feed_source.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/model/transitions/transition.h"
#include "app/modules.h"
#include "app/foundation/app_services.h"
#include "app/program_start.h"
#include "common/graph/media_type_util.h"
#include "platform/graph/stock_filters.h"
#include "platform/system/registry.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

class SingleFeedSourceTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        ASSERT_TRUE(test::StartPalProgramOn(_settings));
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = 25;
        _dv = test::MakeNumberedVideo(spec).string();
        _clips = new ClipList;
        _format.SetDefaults();
        _format.SetVideoStandard(1);
        _format.SetFrameSize(720, 576);
        _format.SetPcm(48000, 16, 2);
        ASSERT_TRUE(_graph.CoCreateInstance());
    }
    void TearDown() override {
        // The source sits in a unique_ptr so that it can go first, while the compressors, settings
        // and registry still exist. As a plain member it would be destroyed only after TearDown.
        _source.reset();
        DeleteCompressors();
        // The program-wide settings stop referring to _settings before the fixture destroys it.
        SetSettings(nullptr);
        CloseRegistry();
    }

    // A failed ASSERT here leaves only this helper; the calling test goes on with a shorter list.
    void AddScene(int32_t track, Timecode at) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(_dv, track);
        ASSERT_TRUE(clip);
        clip->SetPosition(at);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
    }

    test::TestHome _home;
    Settings _settings;
    std::string _dv;
    RefPtr<ClipList> _clips;
    MovieFormat _format;
    EGraphBuilder _graph;
    std::unique_ptr<SingleFeedSource> _source = std::make_unique<SingleFeedSource>();
};

TEST_F(SingleFeedSourceTest, PlaysTheMainTracksPictureAndSoundFromTheListsFiles) {
    AddScene(0, 0);
    AddScene(2, 0);
    ASSERT_TRUE(_source->SetClipList(&_graph, &_format, _clips.Get(), 0));
    EPin video, audio;
    EXPECT_TRUE(_source->GetVideoPin(video));
    EXPECT_TRUE(_source->GetAudioPin(audio));
    EXPECT_TRUE(_source->LoadClips(_clips.Get()));
    // The pins take a renderer in the format's picture and sound.
    EFilter pictures(_graph, CLSID_NullRenderer, "pictures", 0);
    EFilter sound(_graph, CLSID_NullRenderer, "sound", 0);
    ASSERT_TRUE(_graph.Connect(video, pictures.GetInputPin(0), 0));
    ASSERT_TRUE(_graph.Connect(audio, sound.GetInputPin(0), 0));
    CMediaType type, sound_type;
    ASSERT_TRUE(video.ConnectionMediaType(&type));
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biWidth, 720);
    // A DIB height may be negative for top-down rows, so only its size counts.
    EXPECT_EQ(std::abs(header->biHeight), 576);
    EXPECT_EQ(header->biBitCount, 24);
    ASSERT_TRUE(audio.ConnectionMediaType(&sound_type));
    // The cast below is valid only for this format type, hence ASSERT and not EXPECT.
    ASSERT_EQ(sound_type.formattype, FORMAT_WaveFormatEx);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(sound_type.Format())->nSamplesPerSec, 48000u);
}

TEST_F(SingleFeedSourceTest, SoundAloneGivesNoPicturePinAndNoVideoSource) {
    AddScene(2, 0);
    ASSERT_TRUE(_source->SetClipList(&_graph, &_format, _clips.Get(), 0));
    EPin video, audio;
    EXPECT_FALSE(_source->GetVideoPin(video));
    EXPECT_TRUE(_source->GetAudioPin(audio));
    EXPECT_FALSE(_source->HasVideoDiskSource());
}

TEST_F(SingleFeedSourceTest, ACrossFadeOnAudio1BuildsItsSecondChain) {
    AddScene(2, 0);
    // The first clip covers frames 0 to 24 and this one starts at 20, so the two overlap by five
    // frames. The transition clip below starts at 20 and lasts 5, which covers exactly that
    // overlap.
    AddScene(2, 20);
    RefPtr<Transition> fade(new Transition(Transition::kDissolve, 0));
    RefPtr<Clip> between = new Clip(fade.Get(), 20, 2);
    between->SetDuration(5, false);
    _clips->AddTail(between.Get());
    _clips->UpdateTimes();
    ASSERT_TRUE(_source->SetClipList(&_graph, &_format, _clips.Get(), 0));
    EXPECT_TRUE(_source->HasSecondAudio1Chain());
}

TEST_F(SingleFeedSourceTest, TheVideoTrackFilterChoosesWhichPicturesPlay) {
    AddScene(6, 0);
    AddScene(2, 0);
    ASSERT_TRUE(_source->SetClipList(&_graph, &_format, _clips.Get(), 0));
    EXPECT_FALSE(_source->HasVideoSources());
    // The same list, with its only pictures on track 6, gives video sources once the filter is -1.
    SingleFeedSource every;
    EGraphBuilder graph;
    ASSERT_TRUE(graph.CoCreateInstance());
    ASSERT_TRUE(every.SetClipList(&graph, &_format, _clips.Get(), -1));
    EXPECT_TRUE(every.HasVideoSources());
}

TEST_F(SingleFeedSourceTest, AListWithNothingToPlayIsRefused) {
    // A null list and an empty list are refused alike.
    EXPECT_FALSE(_source->SetClipList(&_graph, &_format, nullptr, 0));
    EXPECT_FALSE(_source->SetClipList(&_graph, &_format, _clips.Get(), 0));
}

}  // namespace
}  // namespace fw
