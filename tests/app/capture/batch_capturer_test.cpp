#include "app/capture/batch_capturer.h"

#include <gtest/gtest.h>

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw {
namespace {

// A DV AVI file of `frames` frames whose first frame carries the time code `timecode` (the DV stream's
// own subcode, copied into the AVI file as a camcorder's capture keeps it).
std::string MakeDvFile(const std::string& name, int frames, const std::string& timecode) {
    const auto folder = test::ProcessHome().MakeFolder("batch");
    const std::string raw = (folder / "tape.dv").string(), path = (folder / name).string();
    auto result = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=720x576:r=25",
                                 "-frames:v", std::to_string(frames), "-pix_fmt", "yuv420p", "-timecode", timecode,
                                 "-f", "dv", raw});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    result = test::RunTool({"ffmpeg", "-v", "error", "-y", "-i", raw, "-c", "copy", path});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return path;
}

RefPtr<Clip> OfflineClip(SourceTape* tape, Timecode mark_in, Timecode duration) {
    RefPtr<Clip> clip = new Clip(new Scene(tape, 0, 20000), 0, 0);
    clip->SetMarkIn(mark_in);
    clip->SetSourceDuration(duration, false);
    return clip;
}

TEST(BatchCapture, AnInterruptedCaptureIsCapturedAgainInsteadOfShorteningItsClips) {
    FW_REQUIRE_FFMPEG();
    Timecode::SetStandardRate(true);
    const std::string path = MakeDvFile("take.avi", 50, "00:00:10:00");
    Timecode initial = 0;
    // The run needs 100 frames; the file holds 50 of them.
    EXPECT_FALSE(BatchCapturer::ReadExistingFile(path, 100, initial));
    ASSERT_TRUE(BatchCapturer::ReadExistingFile(path, 50, initial));
    EXPECT_EQ(initial, Timecode(0, 0, 10, 0));
    EXPECT_FALSE(BatchCapturer::ReadExistingFile(path + ".missing", 1, initial));
}

TEST(BatchCapture, ClipsOfOneTapeWithinTwoPrerollsShareARunThatStaysWithinTheLongestCapture) {
    Timecode::SetStandardRate(true);
    RefPtr<SourceTape> tape = new SourceTape("/tapes/Holiday 7.avi", 0);
    tape->SetFlags(SourceTape::kMjpeg, true);
    RefPtr<ClipList> clips = new ClipList;
    RefPtr<Clip> a = OfflineClip(tape.Get(), 100, 50);  // out 150
    RefPtr<Clip> b = OfflineClip(tape.Get(), 290, 60);  // in within 150 + 150
    RefPtr<Clip> c = OfflineClip(tape.Get(), 600, 40);  // 600 > 350 + 150: a run of its own
    for (Clip* clip : {a.Get(), b.Get(), c.Get()})
        clips->AddTail(clip);
    ASSERT_TRUE(IsOfflineClip(*a));

    BatchCapturer batch;
    batch.SetClips(clips.Get(), MovieFormat());
    batch.SetPreroll(75);
    batch.SetMaxLength(10000);
    batch.ExtendRun(a.Get());
    EXPECT_EQ(batch.GetRunFirst(), a.Get());
    EXPECT_EQ(batch.GetRunLast(), b.Get());
    // From the pre-roll before the first clip to the pre-roll after the last.
    EXPECT_EQ(batch.RunFileLength(), (350 + 75) - (100 - 75));

    // A run never grows beyond what the disk takes.
    batch.SetMaxLength(200);
    batch.ExtendRun(a.Get());
    EXPECT_EQ(batch.GetRunLast(), a.Get());
}

TEST(BatchCapture, WithNoRoomForAnyCaptureTheRunEndsSayingSo) {
    RefPtr<ClipList> clips = new ClipList;
    BatchCapturer batch;
    batch.SetClips(clips.Get(), MovieFormat());
    batch.SetMaxLength(0);
    EXPECT_FALSE(batch.ChooseRun());
    EXPECT_EQ(batch.GetState(), 10);
    EXPECT_FALSE(batch.GetMessage().empty());
    // With room and nothing offline the run is done.
    batch.SetMaxLength(1000);
    EXPECT_TRUE(batch.ChooseRun());
    EXPECT_EQ(batch.GetState(), 0);
}

}  // namespace
}  // namespace fw
