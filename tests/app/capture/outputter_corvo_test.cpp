/*
 * Plays a generated movie through the outputter into a simulated add-on and compares what arrives
 * with the source. The fixture's loader builds the movie, splits it into a picture list and a
 * sound list and takes the outputter through its load sequence. The simulated renderer writes
 * pictures and sound to files, which are checked with ffmpeg as an independent reader. Other tests
 * cover the refusal of NTSC, the place of the device in the output manager's list and the mapping
 * of the quality setting.
 */
#include "app/capture/outputter_corvo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/render/compressor_list.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/modules.h"
#include "app/program_start.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_corvo.h"
#include "support/test_home.h"

namespace fw {
namespace {

class CorvoOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        test::StartTestUi();
        ASSERT_TRUE(test::StartProgramOn(_settings));
        DeleteCompressors();
    }
    // The outputter is released first, while the managers, compressors and settings it may still
    // use exist. The settings pointer is cleared before the member it points at is destroyed.
    void TearDown() override {
        _outputter = nullptr;
        DestroyOutputManager();
        DestroyCaptureManager();
        DestroyDeckHolder();
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }
    // Builds a movie of the given standard and length and loads it into a new outputter. The
    // outputter is stored before the load begins, so a test can still ask a refused one for its
    // state and reason.
    bool Load(bool ntsc, int frames) {
        // The time code rate is shared by the whole program and has to match the movie before any
        // clip is made from it.
        Timecode::SetStandardRate(!ntsc);
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kAviDvType2;
        spec.with_audio = true;
        spec.frames = frames;
        spec.ntsc = ntsc;
        _movie = test::MakeNumberedVideo(spec).string();
        RefPtr<Clip> clip = Scene::CreateClipForFile(_movie, track::kVideo1);
        if (!clip)
            return false;
        RefPtr<ClipList> video = new ClipList, audio = new ClipList;
        video->AddTail(clip.Get());
        video->UpdateTimes();
        // The sound needs a clip of its own, because setting the track on the shared one would
        // move the picture off the video track.
        RefPtr<Clip> sound = clip->Clone();
        sound->SetTrack(track::kAudio1);
        audio->AddTail(sound.Get());
        audio->UpdateTimes();
        _outputter = new OutputterCorvo;
        // The order matters, and the first step that fails ends the chain and makes the result
        // false. A true result means the outputter is ready and stands at the first frame.
        return _outputter->Open() && _outputter->ListReset() &&
               _outputter->SetClipList(video.Get(), Outputter::kVideoList) &&
               _outputter->SetClipList(audio.Get(), Outputter::kAudioList) && _outputter->LoadClips() &&
               _outputter->IsReady() && _outputter->Seek(0, 2);
    }

    test::TestHome _home;
    Settings _settings;
    std::string _movie;
    RefPtr<OutputterCorvo> _outputter;
};

TEST_F(CorvoOutputTest, NtscIsRefusedWithItsReason) {
    // The add-on is in place, so the refusal comes from the material and not from a device that is
    // absent.
    test::SimulatedCorvo corvo(_home.Root() / "corvo");
    EXPECT_FALSE(Load(true, 10));
    EXPECT_FALSE(_outputter->IsReady());
    EXPECT_FALSE(_outputter->IsPalMaterial());
    EXPECT_EQ(_outputter->GetStatusText(), AString::LoadResourceString(ids::kOutputCorvoNeedsPal));
    EXPECT_EQ(corvo.Frames(), 0);
}

// The movie plays out through the decoder to the add-on's renderer: its sink holds every picture of the
// movie, in turn, and its sound sample for sample, as ffmpeg reads them.
TEST_F(CorvoOutputTest, APalMovieReachesTheRendererDecodedWithItsSound) {
    test::SimulatedCorvo corvo(_home.Root() / "corvo");
    _settings.SetAutoRecord(1);  // the add-on records nothing: no deck is ever taken
    ASSERT_TRUE(Load(false, 25));
    EXPECT_TRUE(_outputter->GetStatusText().empty());
    EXPECT_EQ(_outputter->GetType(), Outputter::kCorvo);
    EXPECT_EQ(_outputter->GetName(), AString::LoadResourceString(ids::kOutputCorvoName));
    EXPECT_TRUE(_outputter->SetOutputQuality(2));
    ASSERT_TRUE(_outputter->Play());
    const uint64_t start = Clock::TickMs64();
    // Both waits count from the same start: up to 20 seconds for the stream to end, then until 25
    // seconds for the outputter to notice it.
    while (!corvo.Ended() && Clock::TickMs64() - start < 20000)
        Clock::SleepMs(20);
    ASSERT_TRUE(corvo.Ended());
    // The end of the stream pauses the outputter.
    while (_outputter->IsPlaying() && Clock::TickMs64() - start < 25000)
        Clock::SleepMs(20);
    EXPECT_FALSE(_outputter->IsPlaying());
    // Auto record is on, yet playing to this device must not have created a deck.
    EXPECT_EQ(GetDeck(false, false), nullptr);
    ASSERT_EQ(corvo.Width(), 720);
    ASSERT_EQ(corvo.Height(), 576);
    EXPECT_EQ(corvo.Frames(), 25);

    // What the sink wrote, as pictures ffmpeg can read and as 16-bit stereo sound.
    const auto folder = _home.Root();
    // Raw video has no header, so the pixel format, size and rate must be given to ffmpeg.
    std::vector<std::string> wrap = {"ffmpeg",
                                     "-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pixel_format",
                                     corvo.PixelFormat(),
                                     "-video_size",
                                     "720x576",
                                     "-framerate",
                                     "25",
                                     "-i",
                                     corvo.VideoFile().string()};
    // Raw pictures are read from the top row down, so a sink that stored them bottom row first
    // needs a flip before the frame numbers can be read.
    if (corvo.BottomUp())
        wrap.insert(wrap.end(), {"-vf", "vflip"});
    // FFV1 is lossless, so the wrapping cannot blur the numbers in the pictures.
    wrap.insert(wrap.end(), {"-c:v", "ffv1", (folder / "sink.mkv").string()});
    const auto wrapped = test::RunTool(wrap);
    ASSERT_TRUE(wrapped.ok()) << wrapped.output;
    std::vector<int> expected(25);
    for (int i = 0; i < 25; ++i)
        expected[size_t(i)] = i;
    // Comparing the whole sequence 0 to 24 catches a lost, repeated or swapped picture, which the
    // frame count alone would not.
    EXPECT_EQ(test::ReadFrameNumbersWithFfmpeg(folder / "sink.mkv"), expected);
    const auto decoded =
        test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", _movie, "-map", "0:a:0", "-f", "s16le", "-ac",
                       "2", "-ar", "48000", (folder / "source.s16").string()});
    ASSERT_TRUE(decoded.ok()) << decoded.output;
    const std::string sound = test::ReadFileBytes(corvo.AudioFile());
    const std::string source = test::ReadFileBytes(folder / "source.s16");
    // At 48000 samples a second and 25 frames a second, each frame carries 1920 samples of 4
    // bytes, two channels of 16 bits. That is 7680 bytes a frame and 192000 for the movie.
    ASSERT_EQ(sound.size(), size_t(25) * 1920 * 4);
    // The source track may run longer than the pictures, so only the length the sink received is
    // compared.
    ASSERT_GE(source.size(), sound.size());
    EXPECT_EQ(std::memcmp(sound.data(), source.data(), sound.size()), 0);
    EXPECT_NE(sound.find_first_not_of('\0'), std::string::npos);  // not silence

    // The quality setting follows the settings at the next load.
    _settings.SetAnalogOutputQuality(0);
    _outputter->ApplySettings();
    EXPECT_EQ(_outputter->GetAnalogQuality(), 0);
    _outputter->Close();
    EXPECT_EQ(_outputter->GetStatusText(), AString::LoadResourceString(ids::kOutputCorvoNotReady));
}

// The add-on is listed by its name after the screen when the settings ask for every device, and not
// otherwise while its box is not found.
TEST_F(CorvoOutputTest, AllDevicesListTheAnalogOutputByNameAfterTheScreen) {
    OutputManager* manager = GetOutputManager();
    // Whether the box is present depends on the machine running the test, so the device's absence
    // from the list is checked only where there is none.
    if (!IsCorvoAnalogOutPresent()) {
        EXPECT_EQ(manager->FindByType(Outputter::kCorvo), nullptr);
    }
    // The setting takes effect when the list is built, hence the rebuild that follows.
    _settings.SetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), "All devices", 1);
    manager->BuildList();
    Outputter* corvo = manager->FindByName(AString::LoadResourceString(ids::kOutputCorvoName));
    ASSERT_NE(corvo, nullptr);
    EXPECT_EQ(corvo->GetType(), Outputter::kCorvo);
    std::vector<int> types;
    for (int i = 0; i < manager->GetCount(); ++i)
        types.push_back(manager->GetAt(i)->GetType());
    const auto screen = std::find(types.begin(), types.end(), Outputter::kScreen);
    ASSERT_NE(screen, types.end());
    // The screen must not be the last entry, or the next line would read past the end of the list.
    ASSERT_NE(screen + 1, types.end());
    EXPECT_EQ(*(screen + 1), Outputter::kCorvo);
}

TEST_F(CorvoOutputTest, TheQualitySettingGivesTheDecodersCode) {
    struct Case {
        int setting, code;
    };
    // Settings 0, 1 and 2 map in reverse to codes 2, 1 and 0. Values outside that range, such as 5
    // and -1, give 0, the same code as setting 2.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{5, 0}, Case{-1, 0}})
        EXPECT_EQ(OutputterCorvo::QualityCode(c.setting), c.code) << c.setting;
    OutputterCorvo idle;
    EXPECT_FALSE(idle.SetOutputQuality(1));  // no decoder yet
}

}  // namespace
}  // namespace fw
