/*
 * Measures what a clip list reports by playing time: the percentage a named compressor can take
 * unchanged, and the field mode that lasts longest. Real video files are generated at the wanted
 * frame counts and opened as scenes, so the tests need FFmpeg and the program's modules started
 * and registered.
 */
#include <gtest/gtest.h>

#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/foundation/app_services.h"
#include "platform/object/module.h"
#include "platform/system/registry.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw {
namespace {

class CompatiblePercentTest : public testing::Test {
protected:
    // The settings are loaded and installed first because the modules are started with them.
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        CloseRegistry();
        _settings.Load();
        SetSettings(&_settings);
        StartModules(_settings);
        // The servers, among them the compressors, are registered at the first start of the
        // program's version, which may have been an earlier test's start without them.
        for (const ModuleRecord* module : ShippedModules())
            if (const auto entry = reinterpret_cast<HRESULT (*)()>(FindEntry(*module, "DllRegisterServer"))) entry();
        Timecode::SetStandardRate(true);
    }
    // _settings is a member of the fixture, so the pointer handed out in SetUp must not outlast
    // it.
    void TearDown() override {
        DeleteCompressors();
        SetSettings(nullptr);
        CloseRegistry();
    }
    static RefPtr<Clip> SceneOf(test::VideoFormat format, int frames) {
        test::VideoSpec spec;
        spec.format = format;
        spec.frames = frames;
        return Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), 0);
    }
    Settings _settings;
};

TEST_F(CompatiblePercentTest, CountsTheTimeOfScenesTheCompressorTakesUnchanged) {
    RefPtr<ClipList> list = new ClipList;
    // An empty list has no total length to divide by and answers 0.
    EXPECT_EQ(list->GetCompatiblePercent("DV Video Encoder"), 0);
    RefPtr<Clip> dv = SceneOf(test::VideoFormat::kAviDvType2, 75);
    RefPtr<Clip> mjpeg = SceneOf(test::VideoFormat::kAviMjpeg, 25);
    ASSERT_TRUE(dv && mjpeg);
    list->AddTail(dv.Get());
    list->AddTail(mjpeg.Get());
    list->UpdateTimes();
    // DV fills 75 of the 100 frames. The share goes by length; by number of scenes it would be 50.
    EXPECT_EQ(list->GetCompatiblePercent("DV Video Encoder"), 75);
    EXPECT_EQ(list->GetCompatiblePercent("no such compressor"), 0);
}

TEST_F(CompatiblePercentTest, PredominantFieldModeIsTheMediaFilesModeThatLastsLongest) {
    struct Case {
        const char* name;
        int dv_frames, raw_frames, mode;
    };
    // DV gives field mode 2, whatever its picture's shape; raw frames at 320 x 240 give 0.
    for (const Case& c : {Case{"all DV", 50, 0, 2}, Case{"mostly DV", 60, 40, 2}, Case{"mostly frames", 40, 60, 0},
                          Case{"no scenes", 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        RefPtr<ClipList> list = new ClipList;
        for (const auto& [format, frames] : {std::pair{test::VideoFormat::kAviDvType2, c.dv_frames},
                                             std::pair{test::VideoFormat::kAviRaw, c.raw_frames}}) {
            // Zero frames leaves the format out, so the last case asks an empty list.
            if (frames == 0) continue;
            RefPtr<Clip> scene = SceneOf(format, frames);
            ASSERT_TRUE(scene);
            list->AddTail(scene.Get());
        }
        list->UpdateTimes();
        // With 60 DV frames against 40 raw ones the answer is 2; with 40 against 60 it is 0.
        EXPECT_EQ(list->GetPredominantAspect(), c.mode);
    }
}

}  // namespace
}  // namespace fw
