// The preview graph on frame-numbered clips: what each seek shows, which chains a build traces, when a
// changed list reloads or rebuilds, and the one end of playing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/capture/capture_manager.h"
#include "app/capture/deck.h"
#include "app/capture/output_manager.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/export/render/segment_maker.h"
#include "app/foundation/settings.h"
#include "app/graph/composite_source.h"
#include "app/graph/preview_graph.h"
#include "app/graph/preview_target.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/shell/output/video_conformer.h"
#include "app/uikit/onscreen_target.h"
#include "app/foundation/app_services.h"
#include "platform/object/trace.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/sound_capture.h"
#include "support/test_home.h"

namespace fw {
namespace {

class Player : public CWnd {
public:
    std::atomic<int> done{0};
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == kMsgPlaybackDone)
            ++done;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class PreviewGraphTest : public testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        // The installation's silent wave fills the gaps of the sound tracks.
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        test::StartTestUi();
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_player.CreateEx(0, WC_DEFAULT, "player", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
        _preview = std::make_unique<PreviewGraph>(RECT{20, 16, 380, 304}, &_player);
        _clips = RefPtr<ClipList>(new ClipList);
        _log = testing::TempDir() + "preview-message.log";
        ASSERT_TRUE(trace::Open(_log));
    }
    void TearDown() override {
        _preview.reset();
        _player.DestroyWindow();
        trace::Close();
        SetSettings(nullptr);
        CloseRegistry();
    }
    std::string Log() {
        std::ifstream in(_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every build traces the chains behind both outputs.
    int Builds() {
        const std::string log = Log();
        int count = 0;
        for (size_t at = log.find("Chain: \n"); at != std::string::npos; at = log.find("Chain: \n", at + 1))
            ++count;
        return count;
    }

    std::string Numbered(test::VideoFormat format, int first, int frames = 50) {
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = frames;
        spec.width = 720;
        spec.height = 576;
        spec.first_number = first;
        spec.with_audio = format == test::VideoFormat::kAviDvType2;
        return test::MakeNumberedVideo(spec).string();
    }
    Clip* Add(const std::string& file, int track, Timecode at) {
        RefPtr<Clip> clip = Scene::CreateClipForFile(file, track);
        EXPECT_TRUE(clip) << file;
        if (!clip)
            return nullptr;
        clip->SetPosition(at);
        _clips->AddTail(clip.Get());
        _clips->UpdateTimes();
        return clip.Get();
    }
    // The number on the frame the renderer shows now; -1 when it shows none of ours.
    int ShownNumber() {
        OAFilterState state = 0;
        _preview->GetState(5000, &state);
        ComPtr<IBasicVideo> video;
        if (FAILED(_preview->GetController().GetGraph().RawQueryInterface(IBasicVideo::kIid,
                                                                          video.ReleaseAndGetVoidAddress())))
            return -1;
        LONG size = 0;
        if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0)
            return -1;
        std::vector<LONG> buffer(size_t(size) / sizeof(LONG) + 1);
        if (FAILED(video->GetCurrentImage(&size, buffer.data())))
            return -1;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(buffer.data());
        const int width = header->biWidth, height = std::abs(header->biHeight);
        const int bytes = header->biBitCount / 8;
        const size_t stride = ((size_t(width) * header->biBitCount + 31) & ~size_t(31)) / 8;
        const BYTE* bits = reinterpret_cast<const BYTE*>(buffer.data()) + header->biSize +
                           (header->biCompression == BI_BITFIELDS ? 12 : 0);
        std::vector<uint8_t> luma(size_t(width) * height);
        for (int y = 0; y < height; ++y) {
            // Bottom-up rows unless the height is negative.
            const BYTE* row = bits + stride * size_t(header->biHeight > 0 ? height - 1 - y : y);
            for (int x = 0; x < width; ++x)
                luma[size_t(y) * width + x] = uint8_t((row[x * bytes] + row[x * bytes + 1] + row[x * bytes + 2]) / 3);
        }
        return test::ReadFrameNumber(luma.data(), width, height, width);
    }

    // The number on the frame shown once the paused graph has settled after a seek: no earlier
    // frame may be found then.
    int SettledNumber() {
        OAFilterState state = 0;
        test::PumpUntil([&] { return _preview->GetState(100, &state) == S_OK; }, 60000);
        return ShownNumber();
    }

    // Waits for that very frame; the bound only keeps a broken graph from hanging the run, and is
    // wide because decoding three kinds of clip takes long on a loaded machine.
    bool ShowsSoon(int number) {
        return test::PumpUntil([&] { return ShownNumber() == number; }, 60000);
    }

    test::TestHome _home;
    Settings _settings;
    std::string _log;
    Player _player;
    std::unique_ptr<PreviewGraph> _preview;
    RefPtr<ClipList> _clips;
};

TEST_F(PreviewGraphTest, EachSeekShowsItsFrameAcrossDvMjpegAndMpegClips) {
    Add(Numbered(test::VideoFormat::kAviDvType2, 0), kTrackVideo1, 0);
    Add(Numbered(test::VideoFormat::kAviMjpeg, 100), kTrackVideo1, 50);
    Add(Numbered(test::VideoFormat::kMpeg2Video, 200), kTrackVideo1, 100);
    test::ToneSpec tone;
    tone.sample_rate = 44100;
    tone.seconds = 6;
    RefPtr<Clip> music(new Clip(new WaveAsset(test::MakeTone(tone).string()), 0, kTrackMusic));
    music->SetDuration(150, false);
    _clips->AddTail(music.Get());
    _clips->UpdateTimes();

    _preview->SetClipList(_clips.Get());
    struct Case {
        int frame;
        int number;
    };
    for (const Case& c : {Case{10, 10}, Case{60, 110}, Case{120, 220}, Case{30, 30}, Case{149, 249}, Case{500, 249}}) {
        SCOPED_TRACE(c.frame);
        _preview->Seek(c.frame, _preview->GetDuration());
        EXPECT_EQ(c.number, SettledNumber());
    }
    // The sound chain traced behind the audio output, element by element.
    const std::string log = Log();
    for (const char* name : {"SloMo", "PCM2FloatReblocker", "AudioNoiseReduction", "Wave Volume", "Float2PCM"})
        EXPECT_NE(std::string::npos, log.find(name)) << name;
}

TEST_F(PreviewGraphTest, ATrimReloadsTheClipsAndANewMediaTypeRebuilds) {
    Clip* first = Add(Numbered(test::VideoFormat::kAviDvType2, 0), kTrackVideo1, 0);
    Clip* second = Add(Numbered(test::VideoFormat::kAviDvType2, 300), kTrackVideo1, 50);
    // Sound under the whole movie, so that no silence has to fill the sound track.
    Add(Numbered(test::VideoFormat::kAviDvType2, 600, 100), kTrackAudio1, 0);
    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Refresh(0));
    const int built = Builds();
    ASSERT_GT(built, 0);

    // The second clip follows the trimmed one: a gap would be played as a blank, another kind of
    // clip.
    first->SetRawMarkIn(10);
    first->SetSourceDuration(40, false);
    second->SetPosition(40);
    _clips->UpdateTimes();
    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Refresh(5));
    EXPECT_EQ(built, Builds());
    EXPECT_TRUE(ShowsSoon(15)) << ShownNumber();

    const Timecode end = _clips->GetDuration();
    Add(Numbered(test::VideoFormat::kAviMjpeg, 100), kTrackVideo1, end);
    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Refresh(end + 5));
    EXPECT_GT(Builds(), built);
    EXPECT_TRUE(ShowsSoon(105)) << ShownNumber();
}

TEST_F(PreviewGraphTest, PlayingToTheEndPostsTheEndOnce) {
    Add(Numbered(test::VideoFormat::kAviDvType2, 0, 10), kTrackVideo1, 0);
    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Play());
    ASSERT_TRUE(test::PumpUntil([&] {
        _preview->GetPosition();
        return _player.done.load() > 0;
    }, 10000));
    test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(1, _player.done.load());
    EXPECT_FALSE(_preview->IsRunning());
}

TEST_F(PreviewGraphTest, TwoPiecesOfOneFilePlayOneAfterTheOther) {
    // Media 10-15 s and 30-33 s of one file become the movie's 0-8 s.
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 900;
    const std::string file = test::MakeNumberedVideo(spec).string();
    Clip* first = Add(file, kTrackVideo1, 0);
    first->SetRawMarkIn(250);
    first->SetSourceDuration(125, false);
    Clip* second = Add(file, kTrackVideo1, 125);
    second->SetRawMarkIn(750);
    second->SetSourceDuration(75, false);
    _clips->UpdateTimes();
    _preview->SetClipList(_clips.Get());
    ASSERT_EQ(Timecode(200), _clips->GetDuration());
    struct Case {
        int frame;
        int number;
    };
    for (const Case& c : {Case{150, 775}, Case{0, 250}, Case{124, 374}, Case{125, 750}, Case{199, 824}}) {
        SCOPED_TRACE(c.frame);
        _preview->Seek(c.frame, _preview->GetDuration());
        EXPECT_EQ(c.number, SettledNumber());
    }
}

TEST_F(PreviewGraphTest, SeeksAndStopsWhilePlayingLeaveOneEndOfPlaying) {
    Add(Numbered(test::VideoFormat::kAviDvType2, 0, 50), kTrackVideo1, 0);
    _preview->SetClipList(_clips.Get());
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(_preview->Play());
        for (int frame : {30, 5, 25, 35, 10}) {
            _preview->Seek(frame, _preview->GetDuration());
            ASSERT_TRUE(_preview->Play());
        }
        ASSERT_TRUE(_preview->Stop());
        EXPECT_FALSE(_preview->IsRunning());
    }
    // Then from near the end to the end: the end is told once.
    test::PumpUntil([] { return false; }, 300);
    const int before = _player.done.load();
    _preview->Seek(40, _preview->GetDuration());
    ASSERT_TRUE(_preview->Play());
    ASSERT_TRUE(test::PumpUntil([&] {
        _preview->GetPosition();
        return _player.done.load() > before;
    }, 60000));
    test::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(before + 1, _player.done.load());
    EXPECT_EQ(Timecode(49), _preview->GetPosition());
}

TEST_F(PreviewGraphTest, WithoutAListOrWithAFolderItemNothingPlays) {
    EXPECT_TRUE(_preview->Refresh(0));  // not stale: nothing to do
    _preview->SetClipList(nullptr);
    RefPtr<ClipList> empty(new ClipList);
    _preview->SetClipList(empty.Get());
    _preview->SetClipList(nullptr);
    EXPECT_FALSE(_preview->IsStale() && _preview->Refresh(0));
}

// A program without the window kit has no video target: a graph that would show video is not built,
// and moving, showing and hiding the video do nothing.
TEST_F(PreviewGraphTest, WithoutAVideoTargetTheGraphIsNotBuiltAndTheVideoCallsDoNothing) {
    Add(Numbered(test::VideoFormat::kAviDvType2, 0), kTrackVideo1, 0);
    SetPreviewTargetMaker(nullptr);
    struct Reinstall {
        ~Reinstall() {
            SetPreviewTargetMaker([]() -> std::unique_ptr<PreviewTarget> { return std::make_unique<OnscreenTarget>(); });
        }
    } reinstall;
    PreviewGraph bare(RECT{20, 16, 380, 304}, &_player);
    bare.SetClipList(_clips.Get());
    EXPECT_FALSE(bare.Refresh(0));
    bare.SetVideoRect(0, 0, 200, 100);
    bare.ShowVideo();
    bare.HideVideo();
    bare.Teardown();
    // The graph made while the window kit's maker was in place builds and shows the clip.
    _preview->SetClipList(_clips.Get());
    EXPECT_TRUE(_preview->Refresh(0));
    EXPECT_EQ(0, SettledNumber());
}

// The program editing, as the shell answers while the movie window is shown.
class EditingServices final : public AppServices {
public:
    bool ShowHelpTopic(unsigned) override { return false; }
    void CloseSplashScreen() override {}
    bool FocusMainView() override { return false; }
    std::optional<AppMode> Mode() const override { return AppMode::kEdit; }
    void AddToRecentFiles(const std::string&) override {}
    void RemoveFromRecentFiles(const std::string&) override {}
    bool CaptureWindowIsCapturing() override { return false; }
    bool SendToCaptureWindow(unsigned) override { return false; }
    bool PostToWindow(void*, unsigned) override { return false; }
    bool ShowNotice(const std::string&, const std::string&) override { return false; }
    bool AltKeyIsDown() const override { return false; }
};

TEST_F(PreviewGraphTest, BackgroundRenderingTakesTheFormatOfTheOutputPanelItFollows) {
    EditingServices editing;
    InstallAppServices(&editing);
    InstallVideoConformer();
    Add(Numbered(test::VideoFormat::kAviDvType2, 0, 25), kTrackVideo1, 0);
    _preview->SetBackgroundRendering(true);
    struct Case {
        int setting;
        int panel;  // -1: the preview's own format
    };
    for (const Case& c : {Case{1, -1}, Case{2, kOutputTape}, Case{3, kOutputDisc}, Case{0, -1}}) {
        SCOPED_TRACE(c.setting);
        _settings.SetBackgroundRendering(c.setting);
        _preview->SetClipList(_clips.Get());
        const MovieFormat& rendered = GetSegmentMaker()->GetFormat();
        if (c.panel < 0) {
            EXPECT_EQ(rendered.GetVideoCompression(false), "PICVIDEO MJPEG");
            continue;
        }
        MovieMakerWnd* window = GetMovieMakerWnd(false);
        ASSERT_NE(window, nullptr) << "the panel is made when there is none";
        Conformer* panel = window->GetPanel(c.panel, false);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(rendered.GetVideoCompression(false), panel->GetFormat().GetVideoCompression(false));
        EXPECT_NE(rendered.GetVideoCompression(false), "PICVIDEO MJPEG");
        EXPECT_EQ(rendered.GetMpegType(), panel->GetFormat().GetMpegType());
    }
    GetSegmentMaker()->Stop();
    _preview->SetClipList(nullptr);
    SetMovieMakerWnd(nullptr);
    SetTapePanelMaker(nullptr);
    InstallAppServices(nullptr);
    // The tape panel listed the outputs, which made the output and capture managers: the program
    // lets them go before its clip lists, and so does the test.
    DestroyOutputManager();
    DestroyDeckHolder();
    DestroyCaptureManager();
}

TEST_F(PreviewGraphTest, SwitchingIntoAndOutOfTheSilentModesRebuildsOnce) {
    Add(Numbered(test::VideoFormat::kAviDvType2, 0), kTrackVideo1, 0);
    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Refresh(0));
    const int built = Builds();
    _preview->SetMode(kModeVoiceRecording);
    const int silent = Builds();
    EXPECT_GT(silent, built);
    _preview->SetMode(kModeVoiceArmed);
    EXPECT_EQ(silent, Builds());
    EXPECT_FALSE(_preview->IsStale());
}

// Root mean square of the 16-bit values from `first` up to `last` stereo frames.
double Rms(const std::vector<int16_t>& values, size_t first, size_t last) {
    double sum = 0;
    size_t count = 0;
    for (size_t i = first * 2; i < std::min(values.size(), last * 2); ++i, ++count)
        sum += double(values[i]) * values[i];
    return count ? std::sqrt(sum / double(count)) : -1.0;
}

TEST_F(PreviewGraphTest, SoundPlaysAtItsOwnLevelWhileAMutedTrackAndAFastClipStaySilent) {
    test::SoundCapture capture;
    test::ToneSpec tone;
    tone.seconds = 4;
    tone.amplitude = 0.5;
    const std::string wave = test::MakeTone(tone).string();
    // Two seconds at the default volume, then two seconds of the same sound played twice as fast.
    RefPtr<Clip> plain(new Clip(new WaveAsset(wave), 0, kTrackAudio1));
    plain->SetDuration(50, false);
    _clips->AddTail(plain.Get());
    RefPtr<Clip> fast(new Clip(new WaveAsset(wave), 0, kTrackAudio1));
    fast->SetSpeed(2.0f, false);
    fast->SetDuration(50, false);
    fast->SetPosition(50);
    _clips->AddTail(fast.Get());
    // Music under both, on a muted track.
    tone.frequency_hz = 440;
    RefPtr<Clip> music(new Clip(new WaveAsset(test::MakeTone(tone).string()), 0, kTrackMusic));
    music->SetDuration(100, false);
    _clips->AddTail(music.Get());
    _clips->SetTrackMuted(kTrackMusic, true);
    _clips->UpdateTimes();
    ASSERT_EQ(100, _clips->GetDuration());

    _preview->SetClipList(_clips.Get());
    ASSERT_TRUE(_preview->Refresh(0));
    capture.Clear();
    ASSERT_TRUE(_preview->Play());
    ASSERT_TRUE(test::PumpUntil([&] {
        _preview->GetPosition();
        return _player.done.load() > 0;
    }, 30000));
    _preview->Stop();

    const WAVEFORMATEX format = capture.Format();
    ASSERT_EQ(48000u, format.nSamplesPerSec);
    ASSERT_EQ(2, format.nChannels);
    ASSERT_EQ(16, format.wBitsPerSample);
    const std::vector<int16_t> played = capture.Samples16();
    ASSERT_GE(played.size(), size_t(2 * 190000));
    // A sine of half full scale: 0.5 * 32767 / sqrt(2). Edges of the clips are left out.
    const double level = 0.5 * 32767 / std::sqrt(2.0);
    EXPECT_NEAR(level, Rms(played, 4800, 91200), level * 0.01) << "volume 750 plays the sound as it is";
    EXPECT_LT(Rms(played, 100800, 187200), 30.0) << "neither the fast clip nor the muted music is heard";
}

}  // namespace
}  // namespace fw
