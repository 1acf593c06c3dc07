// The CD tool on a disc image in the simulated drive: a new disc is named once and its tracks are
// remembered, so that they are listed again after a restart without the disc being named anew; a
// chosen track goes into the music track, and a CD clip takes another track, both undoable.

#include "app/shell/cd/cd_tool.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../../model/archive_round_trip.h"
#include "app/media/audio/cd_device.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/undoer.h"
#include "app/shell/cd/cd_asset.h"
#include "app/shell/cd/cd_commands.h"
#include "app/tools/tools_fixture.h"
#include "support/cd_image.h"
#include "support/simulated_cd.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// Runs the CD tool against a three-track disc image that each test inserts, takes out or puts back
// through _drive. The fixture builds the image and points the settings and the program's CD device
// at the simulated drive; a test then inserts the cue, opens a tool and calls Activate, which
// makes the first look at the disc. Later looks are made by calling CheckDisc by hand, so no test
// waits for a timer. Outcomes are read from the combo boxes, the stored settings and the movie's
// clip list, and the last two outlive any one tool.
constexpr int kFps = 25;
// Tracks of 10 s, 3 min and 45 s.
const std::vector<int32_t> kTracks = {750, 13500, 3375};

// The tool with the user's answers to the title question.
class AnsweredCdTool : public CdTool {
public:
    // Counts every call, so that a test can tell a question answered with nothing from a question
    // that was never asked.
    std::string AskTitle() override {
        ++asked;
        return answer;
    }
    // Change this before Activate: the question comes up inside that call.
    std::string answer = "Summer Album";
    int asked = 0;
};

class CdToolTest : public ToolsTest {
protected:
    // Only builds the image and leaves the drive empty. A test has to insert the cue itself before
    // it asks the device for a disc ID.
    CdToolTest() {
        Timecode::SetStandardRate(true);
        fs::create_directories(HomePath("disc"));
        _image = MakeCdImage(HomePath("disc"), kTracks);
        _settings.SetCdCaptureDrive(SimulatedCdDrive::kPath);
        // The program's one CD device keeps the drive it found when it was first used, which may
        // have been before this drive was plugged in: hand it the drive, as the options do.
        GetCdDevice()->SetDriveLetter(GetFirstCdDriveLetter());
    }
    // A failed Create is only reported here, since a fatal assertion cannot be used in a function
    // that returns a value; the tool is handed back either way. The caller owns it and can end its
    // life early, as the restart test does with an inner block.
    std::unique_ptr<AnsweredCdTool> OpenTool() {
        auto tool = std::make_unique<AnsweredCdTool>();
        EXPECT_TRUE(tool->Create(&_parent, 0, 0));
        return tool;
    }
    // Copies the rows in list order, so that one comparison checks their number, text and order
    // together.
    std::vector<std::string> Items(CComboBox& list) {
        std::vector<std::string> items;
        for (int i = 0; i < list.GetCount(); ++i) items.push_back(list.GetLBText(i));
        return items;
    }
    // Puts a clip of a whole track into the music track without going through the tool. The disc
    // must already be in the drive, because the asset takes its ID from the device. Track lengths
    // are in sectors, 75 to the second; at 25 frames a second that is 3 sectors a frame, so the
    // first track's 750 sectors become 250 frames, or 10 s.
    RefPtr<Clip> AddCdClip(int track, Timecode position) {
        const std::string id = GetCdDevice()->GetDiscId();
        RefPtr<Clip> clip = new Clip(new CdAsset("Summer Album", kTracks[size_t(track)] / 3, id, track, "Song"),
                                     position, CdTool::kMusicTrack);
        clip->SetDuration(kTracks[size_t(track)] / 3, false);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        clip->SetSelected(true);
        return clip;
    }
    // Gives null both for a missing clip and for a clip with another kind of asset, so a single
    // null check on the result covers both.
    static CdAsset* AssetOf(Clip* clip) { return clip ? dynamic_cast<CdAsset*>(clip->GetAsset()) : nullptr; }

    // Members are built before the constructor's body runs, so the simulated drive already exists
    // when the body looks for the first drive letter.
    SimulatedCdDrive _drive;
    CdImage _image;
};

TEST_F(CdToolTest, ANewDiscIsNamedOnceAndItsTracksAreListedAfterARestart) {
    _drive.Insert(_image.cue);
    const std::string id = GetCdDevice()->GetDiscId();
    ASSERT_FALSE(id.empty());
    {
        // The tool dies at the end of this block, so the second one below can know the disc only
        // from what was stored.
        auto tool = OpenTool();
        tool->Activate(true, false);
        EXPECT_EQ(tool->asked, 1);
        EXPECT_EQ(_settings.GetCdTitle(id), "Summer Album");
        EXPECT_EQ(_settings.GetCdTrackCount(id), 3);
        std::vector<uint32_t> lengths;
        ASSERT_TRUE(_settings.GetCdTrackLengths(id, lengths));
        ASSERT_EQ(lengths.size(), 3u);
        // 13500 sectors at 75 a second are 180000 ms. One sector lasts about 13.3 ms, so the
        // tolerance of 20 allows for a rounding of one sector.
        EXPECT_NEAR(double(lengths[1]), 180000, 20);
        EXPECT_EQ(tool->TitleList().GetWindowText(), "Summer Album");
        EXPECT_EQ(Items(tool->TrackList()), (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
        EXPECT_EQ(tool->TrackList().GetCurSel(), 0);
        EXPECT_TRUE(tool->TrackList().IsWindowEnabled());
        // The timer's next look finds the same disc and asks nothing.
        tool->CheckDisc();
        EXPECT_EQ(tool->asked, 1);
        tool->Activate(false, false);
        EXPECT_EQ(tool->GetDiscState(), CdTool::kIdle);
    }
    // A restart with the disc out of the drive: the stored disc is listed, chosen as last time.
    _drive.Insert("");
    auto tool = OpenTool();
    tool->Activate(true, false);
    EXPECT_EQ(tool->asked, 0);
    EXPECT_EQ(tool->GetDiscState(), CdTool::kNoDisc);
    EXPECT_EQ(tool->TitleList().GetWindowText(), "Summer Album");
    EXPECT_EQ(tool->TrackList().GetCount(), 3);
    // Put back in, it is known: no question.
    _drive.Insert(_image.cue);
    // This tool has never asked for a title itself; it recognises the disc by the title the first
    // tool stored.
    tool->CheckDisc();
    EXPECT_EQ(tool->asked, 0);
    EXPECT_EQ(tool->GetDiscId(), id);
}

// An empty answer leaves the tool in kNaming, and a further look at the same disc asks nothing.
// Only after a look that finds the drive empty does the disc bring up the question a second time.
TEST_F(CdToolTest, AnUnnamedDiscIsNotStoredAndIsNotAskedForAgainUntilTheDiscChanges) {
    _drive.Insert(_image.cue);
    auto tool = OpenTool();
    tool->answer = "";
    tool->Activate(true, false);
    EXPECT_EQ(tool->asked, 1);
    EXPECT_EQ(tool->GetDiscState(), CdTool::kNaming);
    std::vector<std::string> titles;
    _settings.GetCdTitles(titles);
    EXPECT_TRUE(titles.empty());
    // Without a named disc the lists are not left empty: each holds one placeholder row, and the
    // track list is disabled so that its row cannot be chosen.
    EXPECT_EQ(Items(tool->TitleList()), std::vector<std::string>{CdTool::NoDiscText()});
    EXPECT_EQ(Items(tool->TrackList()), std::vector<std::string>{"Track 1"});
    EXPECT_FALSE(tool->TrackList().IsWindowEnabled());
    tool->CheckDisc();
    EXPECT_EQ(tool->asked, 1);
    // Out and in again counts as a new disc.
    _drive.Insert("");
    // This look at the empty drive is needed. Without it the tool would see the same disc at two
    // looks in a row and could not tell that it had been out.
    tool->CheckDisc();
    EXPECT_EQ(tool->GetDiscState(), CdTool::kNoDisc);
    _drive.Insert(_image.cue);
    tool->CheckDisc();
    EXPECT_EQ(tool->asked, 2);
}

TEST_F(CdToolTest, AddToMoviePutsTheChosenTrackOnTheMusicTrackAtThePosition) {
    _drive.Insert(_image.cue);
    // The 60-second still gives the movie a length, so that 5 s is a place inside it.
    AddStill(0, 60 * kFps, false);
    GetMovie().SeekPlayee(5 * kFps);
    auto tool = OpenTool();
    tool->Activate(true, false);
    // Setting the selection from code sends no change notification, so the handler is called by
    // hand afterwards.
    tool->TrackList().SetCurSel(2);
    tool->OnTrackChosen();
    ASSERT_NE(tool->GetPreviewClip(), nullptr);
    EXPECT_TRUE(AssetOf(tool->GetPreviewClip())->IsRipDisabled());
    EXPECT_EQ(AssetOf(tool->GetPreviewClip())->GetTrackIndex(), 2);
    tool->AddToMovie();
    Clip* added = List().FindClipAt(5 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(added, nullptr);
    CdAsset* asset = AssetOf(added);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetPath(), "Summer Album");
    EXPECT_EQ(asset->GetTrackIndex(), 2);
    EXPECT_EQ(asset->GetSongTitle(), "Track 3");
    EXPECT_EQ(asset->GetDiscId(), GetCdDevice()->GetDiscId());
    // 3375 sectors are 45 s, or 1125 frames; one frame either way is allowed for rounding on the
    // way from the disc's units to frames.
    EXPECT_NEAR(double(int32_t(added->GetDuration(false))), 45 * kFps, 1);
    EXPECT_EQ(int32_t(added->GetStart(false)), 5 * kFps);
    GetUndoer().OnUndo();
    EXPECT_EQ(List().FindClipAt(5 * kFps, CdTool::kMusicTrack), nullptr);
}

TEST_F(CdToolTest, AnOutPointSetBeforeAddingIsTheAddedClipsAndStaysInTheTool) {
    _drive.Insert(_image.cue);
    AddStill(0, 60 * kFps, false);
    GetMovie().SeekPlayee(5 * kFps);
    auto tool = OpenTool();
    tool->Activate(true, false);
    tool->TrackList().SetCurSel(0);
    tool->OnTrackChosen();
    ASSERT_NE(tool->GetPreviewClip(), nullptr);
    // 225 + 24 + 1 = 250 frames, the full length of the 10-second track. The out point is
    // exclusive: the last frame heard is 249, which the field shows as 9 s and 24 frames.
    const Timecode out = 9 * kFps + 24 + 1;  // the set-out field reads 0:00:09.24
    tool->SetTrimStart(kFps);
    tool->SetTrimEnd(out);
    ASSERT_EQ(int32_t(tool->GetTrimmedEnd()), int32_t(out));
    tool->AddToMovie();
    Clip* added = List().FindClipAt(5 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(added), nullptr);
    // 250 - 25 = 225 frames: the clip lasts from the in point up to the out point, not from the
    // track's start.
    EXPECT_EQ(int32_t(added->GetDuration(false)), int32_t(out) - kFps);
    EXPECT_EQ(int32_t(added->GetMarkIn()), kFps);
    // The tool now shows the clip in the movie, with the same marks.
    tool->UpdateDisplay();
    EXPECT_EQ(int32_t(tool->GetTrimmedStart()), kFps);
    EXPECT_EQ(int32_t(tool->GetTrimmedEnd()), int32_t(out));
}

TEST_F(CdToolTest, NewAndEditCommandsAreUndoableAndKeepTheirFieldsThroughTheArchive) {
    _drive.Insert(_image.cue);
    const std::string id = GetCdDevice()->GetDiscId();
    AddStill(0, 60 * kFps, false);
    // The four times are the track's length, the mark-in, the clip's duration and its position.
    // The clip therefore covers 10 s to 30 s, and the lookups at 12 s fall inside it rather than
    // on its edge.
    NewCdCommand("Summer Album", id, 1, "Second Song", 180 * kFps, 4 * kFps, 20 * kFps, 10 * kFps,
                 CdTool::kMusicTrack)
        .Execute(true, false);
    Clip* clip = List().FindClipAt(12 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(clip), nullptr);
    EXPECT_EQ(int32_t(clip->GetMarkIn()), 4 * kFps);
    EXPECT_EQ(int32_t(clip->GetDuration(false)), 20 * kFps);
    EXPECT_EQ(AssetOf(clip)->GetSongTitle(), "Second Song");

    // The edit command is given neither a clip nor a position, so the clip to change is selected
    // first.
    clip->SetSelected(true);
    EditCdCommand("Summer Album", id, 2, "Third Song", 45 * kFps, 0, 15 * kFps).Execute(true, false);
    // The clip is looked up afresh after each command, undo and redo, so the test does not depend
    // on an old pointer staying valid. Cut to 15 s it still covers 10 s to 25 s, so 12 s finds it.
    clip = List().FindClipAt(12 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(clip), nullptr);
    EXPECT_EQ(AssetOf(clip)->GetTrackIndex(), 2);
    EXPECT_EQ(AssetOf(clip)->GetSongTitle(), "Third Song");
    EXPECT_EQ(int32_t(clip->GetMarkIn()), 0);
    EXPECT_EQ(int32_t(clip->GetDuration(false)), 15 * kFps);
    GetUndoer().OnUndo();
    clip = List().FindClipAt(12 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(clip), nullptr);
    EXPECT_EQ(AssetOf(clip)->GetTrackIndex(), 1);
    EXPECT_EQ(int32_t(clip->GetMarkIn()), 4 * kFps);
    // The second undo takes back the adding itself. The redo that follows repeats only that step,
    // which is why the duration is 20 s again and not the edit's 15 s.
    GetUndoer().OnUndo();
    EXPECT_EQ(List().FindClipAt(12 * kFps, CdTool::kMusicTrack), nullptr);
    GetUndoer().OnRedo();
    clip = List().FindClipAt(12 * kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(clip), nullptr);
    EXPECT_EQ(int32_t(clip->GetDuration(false)), 20 * kFps);

    // An archived command reads back with its marks unchanged.
    NewCdCommand stored("Summer Album", id, 1, "Second Song", 180 * kFps, 4 * kFps, 20 * kFps, 10 * kFps, 4);
    // Starts with no values of its own from the test, so each field checked below must have come
    // out of the archive.
    NewCdCommand read;
    ReadBytes(StoredBytes([&](CArchive& ar) { stored.Serialize(ar); }), [&](CArchive& ar) { read.Serialize(ar); });
    EXPECT_EQ(read.GetAlbumTitle(), "Summer Album");
    EXPECT_EQ(read.GetDiscId(), id);
    EXPECT_EQ(read.GetTrackIndex(), 1);
    EXPECT_EQ(read.GetSongTitle(), "Second Song");
    EXPECT_EQ(int32_t(read.GetAssetLength()), 180 * kFps);
    EXPECT_EQ(int32_t(read.GetMarkIn()), 4 * kFps);
    EXPECT_EQ(int32_t(read.GetDuration()), 20 * kFps);
    EXPECT_EQ(int32_t(read.GetPosition()), 10 * kFps);
    EXPECT_EQ(read.GetClipTrack(), 4);
    EditCdCommand edit_stored("Other", id, 2, "Third Song", 45 * kFps, 3 * kFps, 15 * kFps), edit_read;
    ReadBytes(StoredBytes([&](CArchive& ar) { edit_stored.Serialize(ar); }),
              [&](CArchive& ar) { edit_read.Serialize(ar); });
    EXPECT_EQ(edit_read.GetTrackIndex(), 2);
    EXPECT_EQ(int32_t(edit_read.GetMarkIn()), 3 * kFps);
    EXPECT_EQ(int32_t(edit_read.GetDuration()), 15 * kFps);
}

TEST_F(CdToolTest, ChoosingAnotherTrackChangesTheCurrentCdClip) {
    _drive.Insert(_image.cue);
    auto tool = OpenTool();
    tool->Activate(true, false);
    RefPtr<Clip> clip = AddCdClip(0, 0);
    // One second lies inside the 10-second clip, so UpdateDisplay finds it as the current one. The
    // hidden add button shows that the tool has turned from adding to editing, and a track choice
    // now changes the movie's clip.
    GetMovie().SeekPlayee(kFps);
    tool->UpdateDisplay();
    EXPECT_FALSE(tool->AddButton().IsWindowVisible());
    tool->TrackList().SetCurSel(1);
    tool->OnTrackChosen();
    Clip* now = List().FindClipAt(kFps, CdTool::kMusicTrack);
    ASSERT_NE(AssetOf(now), nullptr);
    EXPECT_EQ(AssetOf(now)->GetTrackIndex(), 1);
    EXPECT_EQ(AssetOf(now)->GetSongTitle(), "Track 2");
    EXPECT_NEAR(double(int32_t(now->GetDuration(false))), 180 * kFps, 1);
}

TEST_F(CdToolTest, RenamingTheDiscRenamesEveryMusicClipFromItAndNoOther) {
    _drive.Insert(_image.cue);
    auto tool = OpenTool();
    tool->Activate(true, false);
    ASSERT_EQ(tool->asked, 1);
    RefPtr<Clip> first = AddCdClip(0, 0);
    RefPtr<Clip> second = AddCdClip(2, 20 * kFps);
    // Its disc ID has no title in the settings, which makes it the counterexample: the renaming
    // must go by disc and not reach every clip on the music track.
    RefPtr<Clip> other = new Clip(new CdAsset("Another Disc", 100, "other-disc", 0, "Song"), 40 * kFps,
                                  CdTool::kMusicTrack);
    other->SetDuration(100, false);
    List().AddTail(other.Get());
    List().UpdateTimes();
    // Only the first clip lies under this position; the second starts at 20 s and has to be found
    // through its disc ID.
    GetMovie().SeekPlayee(kFps);
    tool->UpdateDisplay();

    // The text goes in before the handler is called, because the handler takes the new title from
    // the list.
    tool->TitleList().SetWindowText("Winter Album");
    tool->OnTitleEdited();
    EXPECT_EQ(_settings.GetCdTitle(GetCdDevice()->GetDiscId()), "Winter Album");
    EXPECT_EQ(AssetOf(first.Get())->GetPath(), "Winter Album");
    EXPECT_EQ(AssetOf(second.Get())->GetPath(), "Winter Album") << "a clip that is not current follows too";
    EXPECT_EQ(AssetOf(other.Get())->GetPath(), "Another Disc") << "a disc with no stored title keeps its own";
}

}  // namespace
}  // namespace fw::test
