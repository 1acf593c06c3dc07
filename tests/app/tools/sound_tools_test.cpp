// The sound tools in the toolbox with the sound card's twins: the voice-over tool arms the recorder
// while it is shown and says when there is no input; the volume tool shows a strip per sound track.

#include <gtest/gtest.h>

#include "app/audio/audio_mixer.h"
#include "app/model/clip.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/model/assets/wave_asset.h"
#include "app/media/files/media_file.h"
#include "app/media/wav_writer.h"
#include "app/tools/audio_tool.h"
#include "app/tools/tools_fixture.h"
#include "app/uikit/ui_colors.h"
#include "app/foundation/app_services.h"
#include "app/tools/voiceover_tool.h"
#include "app/tools/volume_tool.h"
#include "app/model/undoer.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/volume_changer.h"
#include "support/simulated_sound.h"

namespace fw::test {

namespace {

class SoundToolsTest : public ToolsTest {
protected:
    SoundToolsTest() {
        RegisterShippedModules();
        SetVoiceoverRecorder(&_recorder);
    }
    ~SoundToolsTest() override {
        SetVoiceoverRecorder(nullptr);
        GetAudioMixers()->RemoveAll();
    }
    void AddSound(int32_t track, Timecode start, Timecode length) {
        RefPtr<Clip> clip = MakeClip(4, start, length, track, "/media/sound.wav");
        List().AddTail(clip.Get());
        List().UpdateTimes();
    }
    // The volume tool, shown, beside a timeline whose track windows keep the envelopes.
    VolumeChangerTool* OpenVolumeTool() {
        if (!_window.m_hWnd && _window.Create(&_parent, 8, 372)) _window.SetViewType(MovieWnd::kTimeline);
        _volume_tool = CreateVolumeChangerTool(&_parent, 0, 0);
        if (_volume_tool) _volume_tool->Activate(true, false);
        return static_cast<VolumeChangerTool*>(_volume_tool.get());
    }
    VoiceoverRecorder _recorder;
    MovieWnd _window;
    std::unique_ptr<Tool> _volume_tool;
};

}  // namespace

TEST_F(SoundToolsTest, TheVoiceoverToolArmsWhileShownAndSaysWhenThereIsNoInput) {
    {
        SimulatedMixer card;
        SimulatedToneInput tone;
        GetAudioMixers()->Refresh();
        AddSound(track::kMusic, 0, 100);
        auto tool = CreateVoiceoverTool(&_parent, 0, 0);
        ASSERT_NE(tool, nullptr);
        auto& voice = static_cast<VoiceoverRecorderTool&>(*tool);
        voice.Activate(true, false);
        EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kArmed);
        EXPECT_TRUE(voice.IsTimerRunning());
        EXPECT_TRUE(voice.GetNoInputText().empty());
        EXPECT_TRUE(voice.RecordButton().IsWindowEnabled());
        // Where a sound effect already lies a take would run into it: recording is refused.
        AddSound(track::kSoundEffect, 0, 50);
        EXPECT_TRUE(voice.IsBlocked());
        voice.UpdateDisplay();
        EXPECT_FALSE(voice.RecordButton().IsWindowEnabled());
        voice.Activate(false, false);
        EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kOff);
        EXPECT_FALSE(voice.IsTimerRunning());
    }
    SimulatedMixer no_card(std::vector<MixerDeviceInfo>{});
    GetAudioMixers()->Refresh();
    auto tool = CreateVoiceoverTool(&_parent, 0, 0);
    ASSERT_NE(tool, nullptr);
    auto& voice = static_cast<VoiceoverRecorderTool&>(*tool);
    voice.Activate(true, false);
    EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kOff);
    EXPECT_EQ(voice.GetNoInputText(), "There is no sound input on this computer.");
    EXPECT_EQ(voice.GetShownStatus(), VoiceoverRecorderTool::kNoInput);
    EXPECT_FALSE(voice.RecordButton().IsWindowEnabled());
}

TEST_F(SoundToolsTest, TheCountdownTakesTwoAndAHalfSeconds) {
    auto tool = CreateVoiceoverTool(&_parent, 0, 0);
    ASSERT_NE(tool, nullptr);
    const uint64_t start = Clock::TickMs64();
    static_cast<VoiceoverRecorderTool&>(*tool).Countdown();
    const uint64_t took = Clock::TickMs64() - start;
    EXPECT_GE(took, 2500u) << "a busy machine may take longer, never shorter";
}

TEST_F(SoundToolsTest, TheVolumeToolShowsAFourthStripOnlyForTheOverlayTracks) {
    AddSound(track::kAudio1, 0, 100);
    VolumeChangerTool* opened = OpenVolumeTool();
    ASSERT_NE(opened, nullptr);
    VolumeChangerTool& volume = *opened;
    EXPECT_EQ(volume.GetStripCount(), 3);
    EXPECT_EQ(volume.GetLoadedSkin(), VolumeChangerTool::kThreeStripSkin);
    EXPECT_FALSE(volume.Strip(3)._slider.IsWindowVisible());
    AddSound(track::kVideo2, 0, 50);
    volume.Activate(true, false);
    EXPECT_EQ(volume.GetStripCount(), 4);
    EXPECT_EQ(volume.GetLoadedSkin(), VolumeChangerTool::kFourStripSkin);
    EXPECT_TRUE(volume.Strip(3)._slider.IsWindowVisible());
    // The strips follow the play position's volume; a muted track's slider sits at the bottom.
    EXPECT_EQ(volume.Strip(0)._slider.GetPos(), 750);
    volume.OnMute(0);
    EXPECT_TRUE(List().IsTrackMuted(track::kAudio1));
    EXPECT_EQ(volume.Strip(0)._slider.GetPos(), 0);
}

TEST_F(SoundToolsTest, TheAudioToolDrawsItsBandOnlyWhenTheClipsPartOfTheFileChanges) {
    const std::string path = HomePath("tone.wav");
    WriteSilenceThenTone(path, 22050, 22050, 22050);
    MediaFile::ClearCache();
    RefPtr<Asset> asset = new WaveAsset(path);
    ASSERT_GT(asset->GetDuration(), 0);
    auto make_clip = [&](Timecode at) {
        RefPtr<Clip> clip = new Clip(asset.Get(), at, track::kMusic);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        return clip;
    };
    RefPtr<Clip> first = make_clip(0), second = make_clip(asset->GetDuration());
    auto tool = CreateAudioTool(&_parent, 0, 0);
    ASSERT_NE(tool, nullptr);
    auto& audio = static_cast<AudioTool&>(*tool);
    audio.SetClip(first.Get());
    audio.UpdateControls();
    ASSERT_EQ(audio.DrawCount(), 1);
    EXPECT_NE(audio.Picture().GetStyle() & WS_VISIBLE, 0u);
    // The whole file is in use: one band of the used colour, with the waveform over it.
    const DibSection& band = audio.Picture().Picture();
    const uint32_t used = GetUi()->ColorOf(1966080);
    auto pixel = [&](int x, int y) {
        const BYTE* p = band.PixelAddress(x, y);
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(pixel(0, 0), used);
    EXPECT_EQ(pixel(band.Width() - 1, 0), used);
    ASSERT_NE(audio.GetWaveform(), nullptr);
    WaveformData* waveform = audio.GetWaveform();
    // Nothing changed: no new drawing. Another clip of the same file keeps the waveform.
    audio.UpdateControls();
    EXPECT_EQ(audio.DrawCount(), 1);
    audio.SetClip(second.Get());
    audio.UpdateControls();
    EXPECT_EQ(audio.GetWaveform(), waveform);
}

TEST_F(SoundToolsTest, ThePannerStartsOnTheTrackOfTheFirstSelectedSoundClip) {
    // The selected music clip lies after the play position; the panner still starts on its track,
    // because another music clip covers the position.
    AddSound(track::kAudio1, 0, 100);
    AddSound(track::kMusic, 0, 100);
    AddSound(track::kMusic, 150, 100);
    List().FindClipAt(150, track::kMusic)->SetSelected(true);
    VolumeChangerTool* opened = OpenVolumeTool();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->Panner().HasControl());
    EXPECT_EQ(opened->Panner().GetProperty(3), track::kMusic);
}

TEST_F(SoundToolsTest, ASurroundMovieGivesThePannerItsWholeFieldMode) {
    AddSound(track::kMusic, 0, 100);
    VolumeChangerTool* opened = OpenVolumeTool();
    ASSERT_NE(opened, nullptr);
    ASSERT_TRUE(opened->Panner().HasControl());
    // The panner's mode property: a new movie format pans surround over the whole field.
    opened->ShowPanningMode(1);
    EXPECT_EQ(opened->Panner().GetProperty(4), 2);
    opened->ShowPanningMode(0);
    EXPECT_EQ(opened->Panner().GetProperty(4), 0);
}

TEST_F(SoundToolsTest, ARideKeepsEveryTurnOfTheSliderNotOnlyItsLastValue) {
    AddSound(track::kMusic, 0, 200);
    VolumeChangerTool* opened = OpenVolumeTool();
    ASSERT_NE(opened, nullptr);
    VolumeChangerTool& volume = *opened;
    Slider& slider = volume.Strip(2)._slider;
    auto ride_to = [&](Timecode at, int value) {
        _view.SeekPlayee(at);
        slider.SetPos(value);
        volume.FollowRide(pan_kind::kVolume);
    };
    _view.SeekPlayee(0);
    slider.SetPos(750);
    volume.BeginRide(track::kMusic, pan_kind::kVolume);
    ASSERT_EQ(volume.GetRideTrack(), track::kMusic);
    const size_t steps = GetUndoer().GetUndoCount();
    ride_to(40, 600);
    ride_to(80, 400);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps);  // one way down: nothing committed yet
    // Holding still for a moment adds nothing; turning back commits the way down.
    ride_to(82, 400);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps);
    ride_to(120, 700);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    volume.CommitRide(pan_kind::kVolume);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 2);
    VolumeChanger* changer = VolumeChangerTool::TrackChanger(track::kMusic);
    ASSERT_NE(changer, nullptr);
    changer->Invalidate();
    PanList* list = changer->GetVolumeList();
    EXPECT_EQ(list->GetValueAt(80), 400);
    EXPECT_EQ(list->GetValueAt(120), 700);
}

TEST(VolumeMeter, HeightsFollowTheLevelInDecibels) {
    EXPECT_EQ(VolumeChangerTool::MeterHeight(1.0f), 723);
    EXPECT_EQ(VolumeChangerTool::MeterHeight(10.0f), 1023);
    EXPECT_EQ(VolumeChangerTool::MeterHeight(100.0f), 1023);
    EXPECT_EQ(VolumeChangerTool::MeterHeight(0.0f), 723 - 1500);
}

}  // namespace fw::test
