#include "app/model/assets/mp3_asset.h"


#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/modules.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/resource_modules.h"
#include "app/model/clip.h"
#include "../../model/archive_round_trip.h"
#include "asset_fixture.h"
#include "platform/system/registry.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/file_size_limit.h"
#include "support/run_tool.h"

namespace fw {
namespace {

// A 40-second MP3 file, silent except for a tone from 6 to 7 seconds.
class MP3AssetTest : public test::AssetFixture {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        test::AssetFixture::SetUp();
        StartModules(*GetSettings());
        Timecode::SetStandardRate(true);
        mp3 = (root / "song.mp3").string();
        const auto made = test::RunTool(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=40", "-af", "volume=enable='not(between(t,6,7))':volume=0",
             "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", "-metadata", "artist=Band", "-metadata", "title=Song",
             "-id3v2_version", "3", mp3});
        ASSERT_TRUE(made.ok()) << made.output;
    }

    // The interface and the resource modules of a 1024 x 768 screen, for the progress dialog.
    bool StartDialogUi() {
        test::StartTestUi();
        modules.SetScreenSizeForTest(SIZE{1024, 768});
        return modules.Load();
    }

    // Peak of 16-bit stereo samples of the wave file between `from` and `to` seconds.
    static int Peak(const std::string& wave, double from, double to) {
        std::ifstream in(wave, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        int peak = 0;
        const size_t first = 44 + size_t(from * 44100) * 4, last = 44 + size_t(to * 44100) * 4;
        for (size_t i = first; i + 1 < last && i + 1 < bytes.size(); i += 2) {
            const int v = int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
            peak = std::max(peak, std::abs(v));
        }
        return peak;
    }

    std::string mp3;
    ResourceModules modules;
};

TEST_F(MP3AssetTest, RendersTheClipsPartWithMarginsIntoAPcmWaveFile) {
    test::FileSizeLimit limit(64 << 20);
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    EXPECT_NEAR(int32_t(asset->GetDuration()), 40 * 25, 2);
    EXPECT_EQ(asset->GetLabel(), "Band - Song");
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(4 * 25);
    clip->SetDuration(5 * 25, false);
    ASSERT_TRUE(asset->NeedsRender(clip.Get()));
    ASSERT_TRUE(asset->RenderWave(clip.Get(), true));
    // Mark-in 4 s: the range starts at 0 with 4 s before the clip and 10 s after it.
    EXPECT_EQ(int32_t(asset->GetRenderStart()), 0);
    EXPECT_EQ(int32_t(asset->GetRenderLength()), 19 * 25);
    const std::string wave = asset->GetWavePath();
    const auto probe = test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels:format=duration",
                                      "-of", "default=nw=1", wave});
    ASSERT_TRUE(probe.ok()) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=pcm_s16le"), std::string::npos) << probe.output;
    const auto at = probe.output.find("duration=");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::atof(probe.output.c_str() + at + 9), 19.0, 0.1);
    // The tone sits at its own time in the file, as the range starts at 0.
    EXPECT_GT(Peak(wave, 6.2, 6.8), 1500);  // the tone is at an eighth of full scale
    EXPECT_LT(Peak(wave, 4.0, 5.5), 300);
    EXPECT_LT(Peak(wave, 7.5, 18.0), 300);
    ASSERT_NE(asset->GetAudioFile(), nullptr);
    // The clip plays from the wave file, from its mark-in minus the range's start.
    clip->UpdateRefTimes();
    EXPECT_EQ(clip->GetMediaFileName(), wave);
    EXPECT_EQ(clip->GetMediaStartRefTime(), Timecode(4 * 25).ToReferenceTime());
}

TEST_F(MP3AssetTest, AStoredFileLengthNoCountCanHoldReadsAsUnknown) {
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    // The length is the object's last value, a double.
    std::vector<uint8_t> bytes = test::Store(*asset);
    const std::pair<double, uint64_t> cases[] = {
        {12345.0, 12345}, {1e300, 0}, {-1.0, 0}, {18446744073709551616.0, 0}, {std::nan(""), 0}};
    for (const auto& [stored, length] : cases) {
        SCOPED_TRACE(stored);
        std::memcpy(bytes.data() + bytes.size() - sizeof stored, &stored, sizeof stored);
        EXPECT_EQ(test::Load<MP3Asset>(bytes)->GetFileLength(), length);
    }
}

TEST_F(MP3AssetTest, RendersAgainOnlyWhenTheClipLeavesTheRangeOrTheFileIsGone) {
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(20 * 25);
    clip->SetDuration(15 * 25, false);
    ASSERT_TRUE(asset->RenderWave(clip.Get(), true));
    // Ends 5 s before the end of the file: the range stops at the end, not 10 s past the clip.
    EXPECT_EQ(int32_t(asset->GetRenderStart()), 10 * 25);
    EXPECT_EQ(int32_t(asset->GetRenderStart()) + int32_t(asset->GetRenderLength()), int32_t(asset->GetDuration()));
    clip->SetMarkIn(12 * 25);
    EXPECT_FALSE(asset->NeedsRender(clip.Get()));
    clip->SetMarkIn(9 * 25);
    EXPECT_TRUE(asset->NeedsRender(clip.Get()));
    clip->SetMarkIn(12 * 25);
    std::filesystem::remove(asset->GetWavePath());
    EXPECT_TRUE(asset->NeedsRender(clip.Get()));
    EXPECT_TRUE(asset->GetWavePath().empty());
}

TEST_F(MP3AssetTest, AFailedRenderClearsThePathAndRangeAndRefusesUntilReset) {
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(4 * 25);
    clip->SetDuration(5 * 25, false);
    std::filesystem::remove(mp3);
    EXPECT_FALSE(asset->RenderWave(clip.Get(), true));
    EXPECT_TRUE(asset->IsRenderCancelled());
    EXPECT_TRUE(asset->GetWavePath().empty());
    EXPECT_EQ(int32_t(asset->GetRenderLength()), 0);
    EXPECT_TRUE(asset->NeedsRender(clip.Get()));
    EXPECT_FALSE(asset->RenderWave(clip.Get(), false));
}

// Music that is silent where the clip lies renders, as silence; frames that the decoder makes no
// sound of (each asks for more main data than the stream can hold) fail the render and say so.
TEST_F(MP3AssetTest, SilentMusicRendersAndUndecodableFramesFail) {
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(25 * 25);
    clip->SetDuration(5 * 25, false);
    ASSERT_TRUE(asset->RenderWave(clip.Get(), true));
    EXPECT_EQ(int32_t(asset->GetRenderStart()), 15 * 25);
    EXPECT_LT(Peak(asset->GetWavePath(), 0.0, 20.0), 300);

    // MPEG-1 layer III, 44.1 kHz, 128 kbit/s: side information of all ones, main data of zeros.
    std::vector<uint8_t> frames;
    for (int i = 0; i < 200; ++i) {
        const uint8_t header[] = {0xFF, 0xFB, 0x90, 0x00};
        frames.insert(frames.end(), std::begin(header), std::end(header));
        frames.resize(frames.size() + 32, 0xFF);
        frames.resize(frames.size() + 417 - 36);
    }
    std::filesystem::remove(mp3);
    std::ofstream(mp3, std::ios::binary).write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
    RefPtr<MP3Asset> broken = new MP3Asset(mp3);
    RefPtr<Clip> broken_clip = new Clip(broken.Get(), 0, asset_track::kMusic);
    broken_clip->SetDuration(2 * 25, false);
    EXPECT_FALSE(broken->RenderWave(broken_clip.Get(), true));
    EXPECT_EQ(broken->FailureCause(), AString::LoadResourceString(ids::kSourceIsNoSound));
}

// A render that fails says why where that is known: the file is gone, or it now holds sound of a kind
// the splitter or the decoder does not take (which would have made silence) or no MPEG audio at all.
TEST_F(MP3AssetTest, AFailedRenderNamesItsCause) {
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    AString kind;
    kind.FormatResource(ids::kSourceSoundKindUnread, "MPEG-2.5 layer II");
    std::vector<uint8_t> layer2;  // silent frames at 8 kHz, 32 kbit/s
    for (int i = 0; i < 20; ++i) {
        const uint8_t header[] = {0xFF, 0xE5, 0x48, 0xC0};
        layer2.insert(layer2.end(), std::begin(header), std::end(header));
        layer2.resize(layer2.size() + 576 - 4);
    }
    AString free_kind;
    free_kind.FormatResource(ids::kSourceSoundKindUnread, "free-format MPEG-1 layer III");
    std::vector<uint8_t> free_format;  // 44.1 kHz frames of 500 bytes, no bit rate in their headers
    for (int i = 0; i < 20; ++i) {
        const uint8_t header[] = {0xFF, 0xFB, 0x00, 0x00};
        free_format.insert(free_format.end(), std::begin(header), std::end(header));
        free_format.resize(free_format.size() + 500 - 4);
    }
    const std::string text = "These are notes, not music.\n";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;  // none: the file is removed
        std::string cause;
    } cases[] = {
        {"gone", {}, AString::LoadResourceString(ids::kFileIsMissing)},
        {"mpeg-2.5 layer II", layer2, kind},
        {"free format", free_format, free_kind},
        {"text", {text.begin(), text.end()}, AString::LoadResourceString(ids::kSourceIsNoSound)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(mp3);
        if (!c.bytes.empty()) {
            std::ofstream out(mp3, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        EXPECT_FALSE(asset->DoRender(nullptr));
        EXPECT_EQ(asset->FailureCause(), c.cause);
    }
}

// The job runs on the dialog's worker: its failure text reaches the dialog's text through the window
// layer, which hands a call from another thread to the interface thread, and the dialog tells it in a
// box, then closes.
TEST_F(MP3AssetTest, AFailedRenderUnderTheDialogIsToldInABox) {
    ASSERT_TRUE(StartDialogUi());
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    std::filesystem::remove(mp3);
    MP3RenderCallback job(asset.Get());
    ProgressDlg dialog(AString::LoadResourceString(ids::kMp3RenderTitle), asset->GetLabel(), &job, nullptr);
    std::string text;
    test::WhenReady([] { return GetOpenMessageBox() != nullptr; },
                    [&](bool open) {
                        // The box tells the text the job put in the dialog.
                        if (open) text = CWnd::FromHandle(GetOpenMessageBox())->GetDlgItemText(TMessageBox::kMessageId);
                        input::Key(VK_ESCAPE);
                    },
                    20000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(dialog.GetFailed());
    EXPECT_EQ(text, AString::LoadResourceString(ids::kMp3RenderTitle) + " " +
                        AString::LoadResourceString(ids::kMp3RenderFailed) + "\n" + mp3 + "\n" +
                        AString::LoadResourceString(ids::kFileIsMissing));
}

// Cancel while the render runs stops it, and the dialog closes on that one press: a render the user
// stopped is no failure to show and wait on, and the asset knows it was cancelled.
TEST_F(MP3AssetTest, CancelWhileTheRenderRunsClosesTheDialogAtOnce) {
    ASSERT_TRUE(StartDialogUi());
    RefPtr<MP3Asset> asset = new MP3Asset(mp3);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, asset_track::kMusic);
    clip->SetMarkIn(0);
    clip->SetDuration(30 * 25, false);
    // Without a window the first render runs here and leaves the clip and its margin as the range.
    ASSERT_TRUE(asset->RenderWave(clip.Get(), true));
    ASSERT_EQ(int32_t(asset->GetRenderLength()), 40 * 25);
    MP3RenderCallback job(asset.Get());
    ProgressDlg dialog(AString::LoadResourceString(ids::kMp3RenderTitle), asset->GetLabel(), &job, nullptr);
    // The test's own wait: a dialog still open after 20 s gets a second press, so that a fault fails
    // the test instead of hanging it.
    struct Watch {
        std::atomic<bool> ended{false}, pressed_again{false};
    };
    auto watch = std::make_shared<Watch>();
    std::jthread rescue([watch](std::stop_token stop) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop.stop_requested() && !watch->ended && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stop.stop_requested() || watch->ended) return;
        RunOnUiThread([watch] {
            if (watch->ended) return;
            watch->pressed_again = true;
            input::Key(VK_ESCAPE);
        });
    });
    test::Script({[] { input::Key(VK_ESCAPE); }});
    const INT_PTR result = dialog.DoModal();
    watch->ended = true;
    rescue = {};
    EXPECT_FALSE(watch->pressed_again) << "the dialog waited for a second press after the cancel";
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(dialog.GetFailed());
    EXPECT_TRUE(asset->IsRenderCancelled());
    EXPECT_EQ(int32_t(asset->GetRenderLength()), 0);
}

}  // namespace
}  // namespace fw
