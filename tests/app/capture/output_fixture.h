#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/capture/outputter.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/timecode.h"
#include "app/graph/graph_controller.h"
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
#include "platform/ui/wnd.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::test {

// A movie played out to a device as the program does it: the program's modules started on the
// settings of a home of the test's own, PAL time codes, and a window for the device's picture.
class OutputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        StartTestUi();
        ASSERT_TRUE(StartPalProgramOn(_settings));
        ASSERT_TRUE(_owner.CreateEx(0, WC_DEFAULT, "player", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320},
                                    nullptr, 0));
    }
    void TearDown() override {
        _owner.DestroyWindow();
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }

    // A numbered movie of `frames` frames in the given format, with sound.
    static std::string MakeFile(VideoFormat kind, int frames) {
        VideoSpec spec;
        spec.format = kind;
        spec.with_audio = true;
        spec.frames = frames;
        return MakeNumberedVideo(spec).string();
    }
    // The files' scenes one after the other on the first video row.
    static RefPtr<ClipList> Movie(const std::vector<std::string>& files) {
        RefPtr<ClipList> movie = new ClipList;
        for (const std::string& file : files) {
            RefPtr<Clip> clip = Scene::CreateClipForFile(file, track::kVideo1);
            EXPECT_TRUE(clip) << file;
            if (!clip)
                continue;
            clip->SetPosition(movie->GetDuration());
            movie->AddTail(clip.Get());
            movie->UpdateTimes();
        }
        return movie;
    }
    static RefPtr<ClipList> Movie(const std::string& file) { return Movie(std::vector{file}); }

    // What the movie playee does to load a device; the sound may come from another list.
    bool Load(Outputter& outputter, ClipList* video, ClipList* audio) {
        outputter.SetVideoWindow(&_owner);
        return outputter.Open() && outputter.ListReset() && outputter.SetClipList(video, Outputter::kVideoList) &&
               outputter.SetClipList(audio, Outputter::kAudioList) && outputter.LoadClips();
    }
    // The same for one movie's picture and sound, after which the device must be ready to play.
    void Load(Outputter& outputter, ClipList* movie) {
        ASSERT_TRUE(Load(outputter, movie, movie));
        ASSERT_TRUE(outputter.IsReady());
    }
    // Plays from where the device stands until it stops by itself, as the program's player polls it.
    static void PlayToTheEnd(Outputter& outputter, GraphController* controller) {
        ASSERT_TRUE(outputter.Play());
        for (int i = 0; i < 3000 && outputter.IsPlaying(); ++i) {
            controller->GetPosition();
            Clock::SleepMs(5);
        }
        EXPECT_FALSE(outputter.IsPlaying());
    }

    TestHome _home;
    Settings _settings;
    CWnd _owner;
};

}  // namespace fw::test
