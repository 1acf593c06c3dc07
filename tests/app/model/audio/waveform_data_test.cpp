/*
 * Checks how a clip's sound becomes one pair of levels per pixel, how those levels are drawn, and
 * how a background manager keeps them up to date. The two fakes stand in for the timeline and the
 * movie, and the fixture supplies a sound file that is silent and then loud. Most tests go in
 * rounds: Prepare compares the view with the stored run, Compute fills what is needed, and a
 * second Prepare confirms it. The manager test leaves that to a worker thread, so it holds the
 * manager's lock while it looks at the queue or at waveform states the worker may be changing.
 */
#include "app/model/audio/waveform_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "../../../platform/ui/ui_test.h"
#include "../../media/wav_writer.h"
#include "app/model/assets/asset_fixture.h"
#include "app/model/assets/wave_asset.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/system/clock.h"
#include "platform/ui/gdi.h"

namespace fw {
namespace {

// A timeline that shows `visible` frames from `left` on, in a track window `width` pixels wide.
class TestTimeline : public WaveformTimeline {
public:
    RECT GetTrackClientRect(const Clip&) const override { return {0, 0, width, 60}; }
    // Whole-number scaling: 200 pixels over 50 frames puts frame 25 at x 100. A time before `left`
    // gives a negative x. `visible` is cut to an int, so it must be at least 1.
    int TimeToX(Timecode time) const override { return (time - left) * width / static_cast<int>(visible); }
    double GetVisibleDuration() const override { return visible; }
    void InvalidateClip(Clip*) override { ++invalidated; }

    int left = 0;
    double visible = 50;
    int width = 200;
    // Atomic, so that a count made on another thread can be read by the test without a lock.
    std::atomic<int> invalidated{0};
};

// The clips a manager serves, held here as the movie would hold them.
class TestClips : public WaveformClips {
public:
    // Returns a copy whose references keep the clips alive, even if the vector changes while the
    // caller walks it.
    std::vector<RefPtr<Clip>> GetClips() override { return clips; }
    bool Contains(Clip* clip) override { return std::find(clips.begin(), clips.end(), clip) != clips.end(); }
    bool IsDrawnSelected(Clip* clip) override { return clip->IsShownSelected(); }
    bool CanReadAudio(Clip* clip) override { return clip->GetAsset()->CanReadPcm(); }
    MediaFile* GetAudioMediaFile(Clip* clip) override { return clip->GetAsset()->GetAudioMediaFile(); }
    bool NeedsPreparation(Clip* clip) override { return clip->GetAsset()->NeedsPreparation(clip); }
    WaveformData* GetWaveformData(Clip* clip) override {
        // The index operator adds an empty entry for an unknown clip, which is then filled, so the
        // result is not null. After `waveforms.clear()` the next call therefore starts again with
        // new data.
        RefPtr<WaveformData>& data = waveforms[clip];
        if (!data) data = new WaveformData;
        return data;
    }
    void SetWaveformData(Clip* clip, WaveformData* data) override { waveforms[clip] = data; }
    std::recursive_mutex& GetMovieLock() override { return movie_lock; }

    std::vector<RefPtr<Clip>> clips;
    // The raw pointer key does not keep its clip alive; the references in `clips` do.
    std::map<Clip*, RefPtr<WaveformData>> waveforms;
    std::recursive_mutex movie_lock;
};

class Waveform : public test::AssetFixture {
protected:
    void SetUp() override {
        AssetFixture::SetUp();
        // Set before the asset is made, since the tests count 25 frames a second: two seconds must
        // come out as 50 frames.
        Timecode::SetStandardRate(true);
        // One second of silence, then one second of tone: 50 frames, 200 pixels at the start zoom.
        path = (root / "silence_then_tone.wav").string();
        test::WriteSilenceThenTone(path, 44100, 44100, 44100);
        asset = new WaveAsset(path);
        clip = new Clip(asset, 0, 3);
    }
    void TearDown() override {
        // The clip and the asset give up their references before the media cache is emptied, and
        // the base class goes last, the reverse of SetUp.
        clip = nullptr;
        asset = nullptr;
        MediaFile::ClearCache();
        AssetFixture::TearDown();
    }

    // Returns the larger swing of one pixel, up or down, or -1 when the pixel lies outside the
    // stored run. Seeking moves the read position of `data`.
    static int Magnitude(WaveformData& data, int pixel) {
        data.SeekPixel(pixel);
        WaveformPixel value;
        if (!data.NextPixel(value)) return -1;
        return std::max<int>(value.high, -value.low);
    }

    std::string path;
    RefPtr<WaveAsset> asset;
    RefPtr<Clip> clip;
    TestTimeline timeline;
};

TEST_F(Waveform, HoldsTheLevelsOfThePixelsShown) {
    ASSERT_EQ(asset->GetDuration(), 50);
    RefPtr<WaveformData> data = new WaveformData;
    EXPECT_EQ(data->Prepare(clip, timeline), WaveformData::kNeedsData);
    // Four pixels a frame make 50 * 4 + 1 = 201 pixels for the clip, while the window, and so the
    // first run, has 200.
    EXPECT_EQ(data->GetTotalPixels(), 201);
    ASSERT_TRUE(data->Compute(asset->GetAudioMediaFile(), nullptr));
    EXPECT_EQ(data->Prepare(clip, timeline), WaveformData::kReady);
    EXPECT_EQ(data->GetCachedPixelCount(), 200);
    // The tone starts at frame 25, which is pixel 100. The pixels right beside it are left out
    // because one of them may hold some of both parts.
    for (int pixel : {0, 50, 98}) EXPECT_LT(Magnitude(*data, pixel), 100) << pixel;
    for (int pixel : {102, 150, 199}) EXPECT_GT(Magnitude(*data, pixel), 15000) << pixel;
    EXPECT_EQ(Magnitude(*data, 250), -1) << "outside the run";
    // Here the place is a time in frames, not a pixel: frame 40 lies in the tone and frame 10 in
    // the silence.
    EXPECT_GT(data->GetPeakAt(clip, 40, timeline), 15000);
    EXPECT_LT(data->GetPeakAt(clip, 10, timeline), 100);

    // Another zoom drops the run.
    timeline.visible = 25;
    // At 25 visible frames a pixel covers half the time it did, so levels gathered for the old
    // zoom fit no pixel of the new one.
    EXPECT_EQ(data->Prepare(clip, timeline), WaveformData::kNeedsData);
    EXPECT_EQ(data->GetChunkCount(), 0u);
}

TEST_F(Waveform, GrowsByOneVisibleWidthAsTheViewScrolls) {
    // Zoomed in: 25 frames across 200 pixels, so the clip's 2 seconds need 401 pixels.
    timeline.visible = 25;
    RefPtr<WaveformData> data = new WaveformData;
    ASSERT_EQ(data->Prepare(clip, timeline), WaveformData::kNeedsData);
    EXPECT_EQ(data->GetTotalPixels(), 401);
    ASSERT_TRUE(data->Compute(asset->GetAudioMediaFile(), nullptr));
    EXPECT_EQ(data->GetCachedPixelCount(), 200);

    // Scrolled right: the clip starts left of the window, so its values start at pixel -xStart;
    // the run grows by one visible width at its end.
    timeline.left = 30;
    ASSERT_EQ(data->Prepare(clip, timeline), WaveformData::kNeedsData);
    // The clip now starts at x (0 - 30) * 200 / 25 = -240. Pixels 200 to 239 are not in view, yet
    // they are computed too, because the run has no holes.
    EXPECT_EQ(data->GetFirstNeededPixel(), 240);
    ASSERT_TRUE(data->Compute(asset->GetAudioMediaFile(), nullptr));
    EXPECT_EQ(data->GetChunkCount(), 2u);
    EXPECT_EQ(data->GetCachedPixelCount(), 400);
    EXPECT_EQ(data->Prepare(clip, timeline), WaveformData::kReady);
    // Pixel 300 is frame 37.5, well inside the tone, so the second chunk holds the right part of
    // the sound.
    EXPECT_GT(Magnitude(*data, 300), 15000);

    // A run that starts in the middle grows to the left by one visible width.
    RefPtr<WaveformData> middle = new WaveformData;
    timeline.left = 35;
    ASSERT_EQ(middle->Prepare(clip, timeline), WaveformData::kNeedsData);
    ASSERT_TRUE(middle->Compute(asset->GetAudioMediaFile(), nullptr));
    EXPECT_EQ(middle->GetFirstPixel(), 280);
    timeline.left = 10;
    ASSERT_EQ(middle->Prepare(clip, timeline), WaveformData::kNeedsData);
    ASSERT_TRUE(middle->Compute(asset->GetAudioMediaFile(), nullptr));
    // The run grows from 280 back to 280 - 200 = 80, which is just where the view now starts: 10
    // frames of 8 pixels.
    EXPECT_EQ(middle->GetFirstPixel(), 80);
    EXPECT_EQ(middle->GetChunkCount(), 2u);
    EXPECT_EQ(middle->Prepare(clip, timeline), WaveformData::kReady);
    EXPECT_LT(Magnitude(*middle, 100), 100);
}

TEST_F(Waveform, DrawsFlatForSilenceAndTallForTone) {
    test::StartTestUi();
    RefPtr<WaveformData> data = new WaveformData;
    const RECT area{0, 0, 200, 61};
    // Fills the whole width before it returns; no Prepare and Compute round follows.
    data->PrepareForAsset(asset, area);
    ASSERT_EQ(data->GetCachedPixelCount(), 200);

    Dib canvas(200, 61, 24);
    canvas.Set(RGB(255, 255, 255));
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    XBitmap* bitmap = canvas.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    // `canvas` is declared before `dc`, so the device context is destroyed first, while the bitmap
    // selected into it still exists.
    dc.SelectObject(static_cast<CBitmap*>(bitmap));
    data->Draw(&dc, area, area, 1);
    // Counts the pure black pixels of one column. The canvas was filled with white, so they come
    // from Draw.
    auto column_height = [&](int x) {
        int dark = 0;
        for (int y = 0; y < 61; ++y) dark += dc.GetPixel(x, y) == RGB(0, 0, 0) ? 1 : 0;
        return dark;
    };
    for (int x : {5, 50, 95}) EXPECT_LE(column_height(x), 2) << x;
    for (int x : {105, 150, 195}) EXPECT_GE(column_height(x), 25) << x;
    // The full range reaches from h - h * 65535 / 69632 to h - h / 69632.
    EXPECT_EQ(WaveformData::LevelToY(32767, 60, 1), 60 - 60 * 65535 / 69632);
    EXPECT_EQ(WaveformData::LevelToY(-32767, 60, 1), 60 - 60 * 1 / 69632);
}

TEST_F(Waveform, TheManagerComputesOnItsWorkerSelectedClipsFirst) {
    TestClips clips;
    RefPtr<Clip> other = new Clip(new WaveAsset(path), 0, 4);
    other->SetShownSelected(true);
    clips.clips = {clip, other};
    {
        WaveformManager manager(clips, timeline);
        {
            // With the lock held across Update and the checks, the worker cannot take a clip off
            // the queue before its order has been seen.
            std::lock_guard hold(manager.GetLock());
            manager.Update();
            ASSERT_EQ(manager.size(), 2u);
            EXPECT_EQ(manager.front().Get(), other.Get()) << "shown selected first";
        }
        const DWORD started = timeGetTime();
        // Takes the lock for each look and lets it go before the sleep, so the worker can get on.
        auto ready = [&] {
            std::lock_guard hold(manager.GetLock());
            return clips.GetWaveformData(clip)->GetState() == WaveformData::kReady &&
                   clips.GetWaveformData(other)->GetState() == WaveformData::kReady;
        };
        while (!ready() && timeGetTime() - started < 10000) Sleep(5);
        ASSERT_TRUE(ready());
        EXPECT_EQ(timeline.invalidated.load(), 2);
        EXPECT_GT(Magnitude(*clips.GetWaveformData(clip), 150), 15000);

        // Paused, nothing is computed; resumed, the waiting clip is.
        clips.waveforms.clear();
        manager.SetPaused(true);
        {
            std::lock_guard hold(manager.GetLock());
            manager.Update();
        }
        Sleep(100);
        EXPECT_EQ(clips.GetWaveformData(clip)->GetState(), WaveformData::kNeedsData);
        manager.SetPaused(false);
        const DWORD resumed = timeGetTime();
        while (!ready() && timeGetTime() - resumed < 10000) Sleep(5);
        EXPECT_TRUE(ready());
    }

    // The open movie's clips are served the same way.
    {
        MovieWaveformClips movie_clips;
        Movie movie;
        movie.GetClipList()->AddTail(clip);
        RefPtr<Clip> video = new Clip(new WaveAsset(path), 0, 0);
        movie.GetClipList()->AddTail(video);
        EXPECT_TRUE(movie_clips.CanReadAudio(clip));
        EXPECT_FALSE(movie_clips.CanReadAudio(video)) << "not on a sound track";
        // A clip whose sound cannot be read has no waveform, which is why the queue below holds
        // one clip and not two.
        EXPECT_EQ(movie_clips.GetWaveformData(video), nullptr);
        // Declared after the movie and its clips, so the manager is destroyed before what it
        // refers to.
        WaveformManager manager(movie_clips, timeline);
        {
            std::lock_guard hold(manager.GetLock());
            manager.Update();
            EXPECT_EQ(manager.size(), 1u);
        }
        const DWORD started = timeGetTime();
        while (clip->GetWaveformData()->GetState() != WaveformData::kReady && timeGetTime() - started < 10000)
            Sleep(5);
        EXPECT_EQ(clip->GetWaveformData()->GetState(), WaveformData::kReady);
    }

    // Two clips that share one waveform after an edit get one each.
    WaveformManager manager(clips, timeline);
    RefPtr<WaveformData> shared = new WaveformData;
    clips.waveforms[clip] = shared;
    clips.waveforms[other] = shared;
    // Declared after the manager, so the lock is released before the manager is destroyed.
    std::lock_guard hold(manager.GetLock());
    manager.Update();
    EXPECT_NE(clips.GetWaveformData(clip), clips.GetWaveformData(other));
}

}  // namespace
}  // namespace fw
