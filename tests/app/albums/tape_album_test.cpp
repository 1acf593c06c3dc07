/*
 * Tests the album from opening a video or folder through finding, editing, capturing, storing and
 * undoing scenes, using real files in the test's home folder and, where pictures matter, short
 * videos made by ffmpeg. Most tests drive the album directly through a recording host that stands
 * in for progress, messages and the player, and compare the clip list as pairs of start and
 * length. What reached the disk is checked by opening the same path in a second album. The later
 * fixtures use an album without that host: one for folders and insert positions, one that sends
 * model commands through a view state back to the album. The frame rate is a static setting shared
 * by all of them, so each fixture sets 25 frames a second before it builds scenes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "../model/model_fixture.h"
#include "app/albums/tape_album.h"
#include "app/model/commands/album_commands.h"
#include "app/model/scene.h"
#include "app/model/undoer.h"
#include "app/modules.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"

namespace fw::test {
namespace {

// A page that records what the album asked of it and answers for the player.
class RecordingHost : public TapeAlbumHost {
public:
    // A run is counted before the cancel check, so a cancelled one counts too. A cancel returns
    // false without touching the job; otherwise the base class does the real work.
    bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) override {
        ++runs;
        if (cancel) return false;
        return TapeAlbumHost::RunProgress(job, title, text);
    }
    // Only the text is kept, in order of arrival, so a test can check both the wording and how
    // many messages came.
    void ShowMessage(const std::string&, const std::string& text) override { messages.push_back(text); }
    // False by default, so a test has to turn shows_album on before a split at the player can
    // work.
    bool PlayerShowsAlbum() const override { return shows_album; }
    Timecode GetPlayerPosition() const override { return position; }

    int runs = 0;
    bool cancel = false;
    bool shows_album = false;
    Timecode position = 0;
    std::vector<std::string> messages;
};

// Gives each test an empty album on a recording host, with helpers that set up scenes and
// selections and read them back as plain values.
class TapeAlbumTest : public ModelTest {
protected:
    // The true chooses 25 frames a second, so one second is 25 frames in the expected numbers of
    // these tests.
    TapeAlbumTest() : _album(&_host) {
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
    }

    // Scenes of the given lengths (frames), one after another in a file that need not exist.
    void MakeScenes(const std::vector<int>& lengths, const std::string& name = "/media/tape.avi") {
        // The name comes first because each scene below is built on the tape that GetSourceTape
        // returns for it.
        _album.SetTapeName(name);
        ClipList& list = _album.GetClipList();
        list.RemoveAll();
        Timecode position = 0;
        for (const int length : lengths) {
            // The local pointer holds the clip only for this pass of the loop; after that the
            // list's own hold on it keeps it alive.
            RefPtr<Clip> clip = new Clip(new Scene(_album.GetSourceTape(), position, length), 0, 0);
            list.AddTail(clip.Get());
            // Scenes touch without gaps: lengths 70, 20 and 110 start at 0, 70 and 90.
            position = position + length;
        }
        list.FixTimes();
    }

    // Sets both selection flags on every clip, clearing them where the index is not listed, so a
    // call replaces the earlier selection instead of adding to it.
    void Select(const std::vector<int>& indexes) {
        int i = 0;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) {
            const bool on = std::find(indexes.begin(), indexes.end(), i) != indexes.end();
            clip->SetSelected(on);
            clip->SetShownSelected(on);
            ++i;
        }
    }

    // (start in file, length) of every scene.
    std::vector<std::pair<int, int>> Scenes() {
        std::vector<std::pair<int, int>> out;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
            out.emplace_back(clip->GetMarkIn(), clip->GetSourceDuration());
        return out;
    }

    std::vector<bool> Selection() {
        std::vector<bool> out;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
            out.push_back(clip->IsSelected());
        return out;
    }

    // Three differently coloured shots of two seconds each at 25 frames a second.
    std::string ThreeShots(const std::string& name = "shots.avi") {
        // The file has 150 pictures with hard colour changes at 50 and 100. Raw video keeps the
        // colours flat, so the cuts are plain to the detection.
        const std::string path = HomePath(name);
        const ToolResult made = RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=2", "-f", "lavfi", "-i",
             "color=c=0x20C040:s=320x240:r=25:d=2", "-f", "lavfi", "-i", "color=c=0x2040E0:s=320x240:r=25:d=2",
             "-filter_complex", "[0][1][2]concat=n=3:v=1", "-c:v", "rawvideo", "-pix_fmt", "yuyv422", path});
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a string, so a failed tool run is noted here and the path is returned all the same.
        EXPECT_TRUE(made.ok()) << made.output;
        return path;
    }

    // A DV video cut to less than one frame: it opens, but none of its pictures can be read.
    std::string CutShortDv() {
        const std::string dv = HomePath("whole.avi");
        const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "color=c=red:s=720x576:r=25:d=1", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", dv});
        EXPECT_TRUE(made.ok()) << made.output;
        const std::string cut = HomePath("cut short.avi");
        // A PAL DV picture takes 144000 bytes, so 100000 bytes, with the AVI header among them,
        // end inside the first one. The unnamed stream closes at the end of this statement, so the
        // file is complete when the path is returned.
        std::ofstream(cut, std::ios::binary) << ReadFileBytes(dv).substr(0, 100000);
        return cut;
    }

    // Declared before the album, which is given its address: members are built in this order and
    // destroyed in reverse, so the host outlives the album.
    RecordingHost _host;
    TapeAlbum _album;
};

using Pieces = std::vector<std::pair<int, int>>;

// The extension decides and its case does not matter, but a name that starts with a space is
// refused even with a good extension.
TEST_F(TapeAlbumTest, AcceptsOnlyVideoNamesOfTheAlbum) {
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {{"holiday.MPEG", true}, {"a.avi", true}, {"b.vob", true}, {"link.lnk", true},
                 {"voice.wav", false}, {" space.avi", false}, {"", false}, {"noext", false}};
    for (const auto& c : cases)
        EXPECT_EQ(TapeAlbum::AcceptFile(c.name), c.accepted) << c.name;
}

TEST_F(TapeAlbumTest, FilterKeepsOneSecondBetweenCutsAndBeforeTheEnd) {
    std::vector<uint32_t> kept;
    // The cut at 10 is only 10 frames after 0 and is dropped; 40 is measured from the last kept
    // cut, 0, and stays; 100 leaves just 10 frames before the end at 110 and is dropped.
    TapeAlbum::FilterCuts({0, 10, 40, 100}, kept, 110);
    EXPECT_EQ(kept, (std::vector<uint32_t>{0, 40}));
    _album.SetTapeName("/media/tape.avi");
    // Each cut runs to the next one and the last to the given end: 0 to 40, then 40 to 110, which
    // is 70 frames.
    _album.BuildScenesFromCuts(kept, 110);
    EXPECT_EQ(Scenes(), (Pieces{{0, 40}, {40, 70}}));
    // A list that does not rise stops at the first cut that is not below the next.
    _album.BuildScenesFromCuts({0, 30, 30, 60}, 90);
    // The two scenes built before are gone too, so each build replaces the list.
    EXPECT_EQ(Scenes(), (Pieces{{0, 30}}));
}

TEST_F(TapeAlbumTest, SubdividesIntoPiecesNoShorterThanTheInterval) {
    MakeScenes({70, 20, 110});
    Select({0, 2});
    // A piece is cut off only while the rest stays at least 25 long. After the first cut in 70 the
    // rest is 45, and another cut would leave 20, so 45 stays whole.
    _album.SubdivideSelectedScenes(25);
    // 70 gives 25 + 45; 110 gives 25, 25, 25, 35; the unselected 20 stays.
    EXPECT_EQ(Scenes(), (Pieces{{0, 25}, {25, 45}, {70, 20}, {90, 25}, {115, 25}, {140, 25}, {165, 35}}));
    // Pieces inherit the selection of the scene they came from, so a following combine can join
    // them again.
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, false, true, true, true, true}));
}

TEST_F(TapeAlbumTest, CombinesRunsOfSelectedScenesOnly) {
    MakeScenes({10, 20, 30, 40, 50});
    Select({0, 1, 3});
    _album.CombineSelectedScenes();
    // Scenes 0 and 1 are neighbours and become one of 30 frames. Scene 3 has no selected
    // neighbour, so it stays as it was instead of joining across the unselected scene 2.
    EXPECT_EQ(Scenes(), (Pieces{{0, 30}, {30, 30}, {60, 40}, {100, 50}}));
    EXPECT_EQ(Selection(), (std::vector<bool>{true, false, true, false}));
}

TEST_F(TapeAlbumTest, SplitsOnlyStrictlyInsideTheSelectedSceneUnderThePlayer) {
    MakeScenes({50, 50});
    Select({1});
    _album.SplitSceneAtPlayer();
    EXPECT_EQ(Scenes().size(), 2u) << "the player does not show the album";
    _host.shows_album = true;
    // The selected scene covers 50 to 100. A split at either edge would leave a piece of no
    // length, so both edges are refused.
    for (const int at : {50, 100}) {
        _host.position = at;
        EXPECT_FALSE(_album.CanSplit()) << at;
    }
    _host.position = 70;
    ASSERT_TRUE(_album.CanSplit());
    _album.SplitSceneAtPlayer();
    // Position 70 lies 20 frames into the scene that starts at 50, which gives pieces of 20 and
    // 30; the unselected first scene is untouched.
    EXPECT_EQ(Scenes(), (Pieces{{0, 50}, {50, 20}, {70, 30}}));
}

TEST_F(TapeAlbumTest, CapturedScenesShorterThanASecondJoinTheSceneBefore) {
    // The starts make scenes of 50, 10 and 40 frames. The one from 50 to 60 is under a second, so
    // it goes into the scene before, which becomes 0 to 60.
    _album.BeginCapture(HomePath("capture.avi"), 0, 0);
    for (const uint32_t start : {0u, 50u, 60u, 100u})
        _album.AddCapturedScene(nullptr, start);
    const Pieces scenes = Scenes();
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0], std::make_pair(0, 60));
    EXPECT_EQ(scenes[1], std::make_pair(60, 40));
    // Only the start is checked, because the newest scene is still open; its length of 60 is fixed
    // when EndCapture gives the end at 160.
    EXPECT_EQ(scenes[2].first, 100);
    EXPECT_EQ(_album.GetAnchor(), 2) << "the newest scene is the one selected";
    EXPECT_EQ(Selection(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(_album.EndCapture(160));
    EXPECT_EQ(Scenes().back(), std::make_pair(100, 60));
    // A finished capture leaves state 2, while an aborted one goes back to 0, as a later test
    // checks.
    EXPECT_EQ(_album.GetCaptureState(), 2);
}

TEST_F(TapeAlbumTest, TheCapturedScenesEndWhereTheFilesPicturesEnd) {
    // The file holds 150 pictures at 25 a second. The counters of a stopped capture can count a
    // picture the file never took (one lost where a tape ends, or in flight at the stop) or miss
    // the last one it took; a PAL capture may run in a program set to NTSC, whose time is 30 frames
    // a second; and a scene may have been found at a picture the file never took.
    struct Case {
        const char* name;
        bool pal;
        int32_t counted;
        std::vector<uint32_t> starts;
        Pieces scenes;
    };
    // The length of the last scene shows the correction: a count of 153 would give 53 frames and
    // 149 would give 49, yet both must give 50. In the last case the start at 150 is one past the
    // final picture, 149, so that scene must vanish.
    const Case cases[] = {
        {"counted more", true, 153, {0, 100}, {{0, 100}, {100, 50}}},
        {"counted one more, NTSC program", false, 151, {0, 100}, {{0, 100}, {100, 50}}},
        {"counted one less", true, 149, {0, 100}, {{0, 100}, {100, 50}}},
        {"counted one less, NTSC program", false, 149, {0, 100}, {{0, 100}, {100, 50}}},
        {"a scene found past the file's end", true, 181, {0, 100, 150}, {{0, 100}, {100, 50}}},
    };
    const std::string path = ThreeShots("captured.avi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program's rate changes while the file stays at 25 a second, so the expected lengths
        // are the same under both settings.
        Timecode::SetStandardRate(c.pal);
        // One album serves all the cases, so starting a capture has to drop the scenes of the case
        // before.
        _album.BeginCapture(path, 0, 0);
        for (const uint32_t start : c.starts)
            _album.AddCapturedScene(nullptr, start);
        EXPECT_TRUE(_album.EndCapture(c.counted));
        EXPECT_EQ(Scenes(), c.scenes);
    }
    // The rate is static and outlives this test, so it is put back for whatever runs next.
    Timecode::SetStandardRate(true);
}

// A capture that was to be rendered into an MPEG file and was cancelled lies in its recording: the
// scenes go with the recording, and nothing is written beside the MPEG file that was never made.
TEST_F(TapeAlbumTest, ACaptureKeptInAnotherFileSavesItsScenesBesideThatFileOnly) {
    const std::string target = HomePath("kept.mpg"), recording = HomePath("kept.avi");
    _album.BeginCapture(target, 0, 0);
    for (const uint32_t start : {0u, 50u})
        _album.AddCapturedScene(nullptr, start);
    // The second argument names the file that holds the pictures; from here on the album and its
    // scene file belong to that file instead of the one named at the start.
    EXPECT_TRUE(_album.EndCapture(120, recording));
    AString target_scenes(target), recording_scenes(recording);
    // Turns each video path, in place, into the path of the scene file that goes with it.
    target_scenes.GetSceneFileName();
    recording_scenes.GetSceneFileName();
    EXPECT_FALSE(std::filesystem::exists(std::string(target_scenes)));
    // This form of file_size throws when the file does not exist, so a missing scene file fails
    // the test as an empty one does.
    EXPECT_GT(std::filesystem::file_size(std::string(recording_scenes)), 0u);
    EXPECT_EQ(_album.GetTapeName(), recording);
    EXPECT_EQ(Scenes(), (Pieces{{0, 50}, {50, 70}}));
}

TEST_F(TapeAlbumTest, CommentSearchMatchesWordsIgnoringCase) {
    MakeScenes({10, 10, 10, 10});
    _album.SetComment(0, "Our CAT sleeps", false);
    _album.SetComment(1, "dog and cat", false);
    _album.SetComment(2, "a bird", false);
    // With true the text is added behind the old comment with a space between; with false it takes
    // the old comment's place.
    _album.SetComment(2, "flies", true);
    EXPECT_EQ(std::next(_album.GetClipList().Clips().begin(), 2)->Get()->GetComment(), "a bird flies");
    // Any word matches scenes 0 and 1, all words match only scene 1, which has both, and negate
    // turns that last result around. Each search starts afresh, so the order of the cases does not
    // matter.
    const struct {
        bool any_word, negate;
        std::vector<bool> selected;
    } cases[] = {{true, false, {true, true, false, false}},
                 {false, false, {false, true, false, false}},
                 {false, true, {true, false, true, true}}};
    for (const auto& c : cases) {
        _album.FindScenesByComment("dog cat", c.any_word, c.negate);
        EXPECT_EQ(Selection(), c.selected) << c.any_word << c.negate;
    }
    // A search text of blanks holds no words and selects every scene.
    _album.FindScenesByComment("  ", false, false);
    EXPECT_EQ(Selection(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(TapeAlbumTest, ACommentSearchStaysOnThePageWhenItHoldsAMatch) {
    MakeScenes(std::vector<int>(20, 10));
    const int per_page = _album.GetCellsPerPage();
    ASSERT_LT(per_page, 19);
    _album.SetComment(2, "cat", false);
    _album.SetComment(per_page + 2, "black cat", false);
    // Scene 2 is the first match in the list but lies on page 0. With page 1 showing, the match on
    // that page has to take the anchor, or the search would turn the page.
    _album.ShowPage(1);
    ASSERT_EQ(_album.GetPage(), 1);
    _album.FindScenesByComment("cat", true, false);
    EXPECT_EQ(_album.GetPage(), 1);
    EXPECT_EQ(_album.GetAnchor(), per_page + 2);
    EXPECT_EQ(Selection()[2], true) << "a match on another page is selected all the same";
}

TEST_F(TapeAlbumTest, MarksTheScenesThatTheMovieUses) {
    MakeScenes({50, 50, 50}, "/media/tape.avi");
    ClipList movie;
    // Frames 60 to 80 lie inside the second scene, 50 to 100, so using part of a scene is enough
    // to mark it. The tape is a separate object, so it is matched by its name.
    RefPtr<Clip> used = new Clip(new Scene(new SourceTape("/media/tape.avi", 0), 60, 20), 0, 0);
    // Differs from the album's tape only in a capital letter. It covers the first scene exactly,
    // so comparing names without regard to case would mark that scene.
    RefPtr<Clip> other = new Clip(new Scene(new SourceTape("/media/Tape.avi", 0), 0, 50), 0, 0);
    movie.AddTail(used.Get());
    movie.AddTail(other.Get());
    EXPECT_EQ(_album.FindUsedScenes(movie), (std::vector<bool>{false, true, false}));
}

TEST_F(TapeAlbumTest, OpeningAVideoFindsItsScenesAndStoresThemOnce) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    ASSERT_EQ(_album.OpenFile(path), 1) << testing::PrintToString(_host.messages);
    const Pieces scenes = Scenes();
    ASSERT_EQ(scenes.size(), 3u) << testing::PrintToString(scenes);
    EXPECT_EQ(scenes[0].first, 0);
    // One frame of slack is allowed for where the detection places a change of colour.
    EXPECT_NEAR(scenes[1].first, 50, 1);
    EXPECT_NEAR(scenes[2].first, 100, 1);
    EXPECT_EQ(_host.runs, 1);

    const std::string bytes = ReadFileBytes(_album.GetSourceTape()->GetSceneFilePath());
    ASSERT_GE(bytes.size(), 20u);
    // The length is passed because the bytes include zeros, at which a string made from the bare
    // literal would end. Bytes 6 and 7 are not compared.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x63\x26\x01\x00\x04\x00", 6));
    EXPECT_EQ(bytes.substr(8, 16), std::string("\xFF\xFF\x03\x00\x0A\x00SourceTape", 16));

    // Shares the host with the first album, so the run counter covers both and would rise to 2 if
    // the video were detected again.
    TapeAlbum again(&_host);
    ASSERT_EQ(again.OpenFile(path), 1);
    EXPECT_EQ(_host.runs, 1) << "a stored scene file is read, not detected again";
    EXPECT_EQ(again.GetClipList().GetCount(), 3u);
}

TEST_F(TapeAlbumTest, CommentsAndEditsSurviveReopening) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    ASSERT_EQ(_album.OpenFile(path), 1);
    // The comment is set while the third shot still has index 2; after the first two are combined
    // it is the last of two scenes. Nothing here saves by hand, so the second album sees only what
    // the edits stored themselves.
    _album.SetComment(2, "the blue one", false);
    Select({0, 1});
    _album.CombineSelectedScenes();
    TapeAlbum again(&_host);
    ASSERT_EQ(again.OpenFile(path), 1);
    ASSERT_EQ(again.GetClipList().GetCount(), 2u);
    EXPECT_NEAR(again.GetClipList().Clips().front()->GetSourceDuration(), 100, 1);
    EXPECT_EQ(again.GetClipList().Clips().back()->GetComment(), "the blue one");
}

TEST_F(TapeAlbumTest, AVideoRenamedWithItsSceneFileKeepsItsScenes) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    ASSERT_EQ(_album.OpenFile(path), 1);
    _album.SetComment(2, "the blue one", false);
    const std::string scene_file = _album.GetSourceTape()->GetSceneFilePath();
    const std::string moved = HomePath("renamed.avi");
    std::filesystem::rename(path, moved);
    // The scene file's path is derived from the video's, so it has to move to the path that
    // belongs to the new name or it would not be found.
    std::filesystem::rename(scene_file, SourceTape(moved, 0).GetSceneFilePath());

    // Dragged from a file view, the video gives the scenes of its scene file.
    TapeAlbum files(&_host);
    // An empty name gives the home folder itself, which opens as a list of files instead of
    // scenes.
    ASSERT_EQ(files.OpenFile(HomePath("")), 1);
    for (const RefPtr<Clip>& clip : files.GetClipList().Clips())
        clip->SetShownSelected(clip->GetName() == moved);
    // One selected video stands for all its scenes here, so the list has three clips, not one.
    const RefPtr<ClipList> dragged = files.CreateSpecialClipList(true, true);
    ASSERT_EQ(dragged->GetCount(), 3u);
    EXPECT_EQ(dragged->Clips().back()->GetComment(), "the blue one");
    // The clips carry the new path although the scene file was written under the old name.
    EXPECT_EQ(dragged->Clips().back()->GetName(), moved);
    EXPECT_EQ(_host.runs, 1) << "nothing was detected again";
}

TEST_F(TapeAlbumTest, TheAspectIsStoredInTheSceneFileAndAnAbortedCaptureShowsTheStoredScenes) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    ASSERT_EQ(_album.OpenFile(path), 1);
    Select({0});
    // Both start with the opposite of what is expected, so the check fails if the call leaves
    // either of them unwritten.
    bool checked = true, enabled = false;
    _album.GetThumbnailAspectState(checked, enabled);
    EXPECT_FALSE(checked);
    EXPECT_TRUE(enabled);
    _album.SetThumbnailAspect(true);

    TapeAlbum again(&_host);
    ASSERT_EQ(again.OpenFile(path), 1);
    // A different scene from the one selected when the aspect was set, so the setting is seen to
    // hold for more than that scene.
    std::next(again.GetClipList().Clips().begin())->Get()->SetSelected(true);
    again.GetThumbnailAspectState(checked, enabled);
    EXPECT_TRUE(checked);

    // Capturing onto a known video clears the list on screen, but the stored scene file has to
    // stay intact until the capture ends, since aborting brings its three scenes back.
    again.BeginCapture(path, 0, 0);
    again.AddCapturedScene(nullptr, 0);
    EXPECT_EQ(again.GetClipList().GetCount(), 1u);
    again.AbortCapture();
    EXPECT_EQ(again.GetCaptureState(), 0);
    EXPECT_EQ(again.GetClipList().GetCount(), 3u);
}

TEST_F(TapeAlbumTest, ACancelledRedetectionKeepsTheScenesAndTheirFile) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    ASSERT_EQ(_album.OpenFile(path), 1);
    // Leaves a single scene, which detection would not give for this video, so one scene
    // afterwards can only mean that the edited state was kept.
    Select({0, 1, 2});
    _album.CombineSelectedScenes();
    const std::string stored = ReadFileBytes(_album.GetSourceTape()->GetSceneFilePath());
    _host.cancel = true;
    _album.RedetectScenes();
    EXPECT_EQ(Scenes().size(), 1u);
    EXPECT_EQ(ReadFileBytes(_album.GetSourceTape()->GetSceneFilePath()), stored);
}

TEST_F(TapeAlbumTest, AVideoWhoseScenesCannotBeStoredOpensWithScenesForTheRun) {
    FW_REQUIRE_FFMPEG();
    const std::string path = ThreeShots();
    // A folder where the scene file would go stands for a folder that cannot be written, also for root.
    const std::string scene_file = SourceTape(path, 0).GetSceneFilePath();
    std::filesystem::create_directories(scene_file);
    EXPECT_EQ(_album.OpenFile(path), 1);
    EXPECT_EQ(Scenes().size(), 3u);
    // Opening still counts as a success, so the message is a warning, given once, and it has to
    // name the folder.
    ASSERT_EQ(_host.messages.size(), 1u);
    EXPECT_NE(_host.messages[0].find(ParentOf(path)), std::string::npos) << _host.messages[0];
    EXPECT_TRUE(std::filesystem::is_directory(scene_file));
}

// With the page off screen the detection runs with no dialog; its failure is told all the same,
// with the text the dialog gives, and the album keeps the video and scenes it had.
TEST_F(TapeAlbumTest, AVideoWithNoPictureToldWhileThePageIsHiddenLeavesTheAlbumAsItWas) {
    FW_REQUIRE_FFMPEG();
    const std::string kept = ThreeShots();
    ASSERT_EQ(_album.OpenFile(kept), 1);
    const Pieces scenes = Scenes();
    const std::string cut = CutShortDv();

    _host.messages.clear();
    // Zero means the video was not opened. The album must fall back to the earlier video in both
    // its name and its scenes, and write no scene file for the failed one.
    EXPECT_EQ(_album.OpenFile(cut), 0);
    AString expected;
    expected.FormatResource(ids::kDetectScenesFailedFor, cut.c_str());
    EXPECT_EQ(_host.messages, std::vector<std::string>{expected});
    EXPECT_FALSE(std::filesystem::exists(SourceTape(cut, 0).GetSceneFilePath()));
    EXPECT_EQ(_album.GetTapeName(), kept);
    EXPECT_EQ(Scenes(), scenes);
}

// The album answering for itself: while the application starts up, a video that does not open or
// whose scenes cannot be found shows no box, and the album goes back to the video it held.
TEST_F(TapeAlbumTest, AFailingVideoShowsNoBoxWhileTheProgramStartsUp) {
    FW_REQUIRE_FFMPEG();
    const std::string kept = ThreeShots();
    const std::string cut = CutShortDv();
    const std::string unknown = HomePath("no video.avi");
    std::ofstream(unknown) << "not a video";

    std::vector<std::string> boxes;
    // This album has no recording host, so its messages arrive as real message boxes. The answerer
    // collects their text and replies at once, so no box waits for a user.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request.text);
        return IDOK;
    });
    TapeAlbum album;
    ASSERT_EQ(album.OpenFile(kept), 1);
    for (const bool starting_up : {false, true}) {
        // The application object only has to exist, not run, for the album to take the program as
        // starting up. It lives for one pass, so the first pass has none.
        std::optional<KestovaApp> app;
        if (starting_up) app.emplace();
        for (const std::string& path : {cut, unknown}) {
            SCOPED_TRACE(path + (starting_up ? " while starting up" : " while running"));
            boxes.clear();
            EXPECT_EQ(album.OpenFile(path), 0);
            if (starting_up) {
                EXPECT_EQ(boxes, std::vector<std::string>{});
            } else {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_NE(boxes[0].find(path), std::string::npos) << boxes[0];
            }
            EXPECT_EQ(album.GetTapeName(), kept);
            EXPECT_FALSE(std::filesystem::exists(SourceTape(cut, 0).GetSceneFilePath()));
        }
    }
    // The lambda writes to a local vector, so it is taken out before a box shown by a later test
    // could reach it.
    SetMessageBoxAnswerer({});
}

// The message names the file and says why it did not open.
TEST_F(TapeAlbumTest, AFileThatIsNoVideoIsReportedWithItsPathAndWhy) {
    struct Case {
        const char* name;
        const char* content;
        UINT reason;
    };
    // The percent sign and underscore in the first name check that the path reaches the message
    // unchanged and is not read as part of a format.
    for (const Case& c : {Case{"100%_broken.avi", "not a video", ids::kAlbumVideoIsUnknown},
                          Case{"empty.mpg", "", ids::kAlbumVideoIsEmpty}}) {
        SCOPED_TRACE(c.name);
        const std::string path = HomePath(c.name);
        std::ofstream(path) << c.content;
        _host.messages.clear();
        EXPECT_EQ(_album.OpenFile(path), 0);
        ASSERT_EQ(_host.messages.size(), 1u);
        const std::string& message = _host.messages[0];
        EXPECT_NE(message.find(path), std::string::npos) << message;
        const std::string reason = AString::LoadResourceString(c.reason);
        // Every string ends with an empty one, so without this check a missing reason text would
        // let the next check pass.
        ASSERT_FALSE(reason.empty());
        EXPECT_TRUE(message.ends_with(reason)) << message;
        EXPECT_EQ(_album.GetTapeName(), "");
    }
}

// A DV stream without a container, as DV tools write it, is told as that, whatever its name; one of
// a kind that no reader here takes is told by its kind, and a DV frame cut short is no video.
TEST_F(TapeAlbumTest, ARawDvStreamIsToldAsThat) {
    // Writes five pictures of bare DV; the picture size and pixel format together decide which
    // kind of DV ffmpeg makes.
    const auto dv = [&](const std::string& name, const std::string& size, const char* pixels) {
        const std::string path = HomePath(name);
        const ToolResult made =
            RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=" + size + ":r=25:d=0.2",
                     "-c:v", "dvvideo", "-pix_fmt", pixels, "-f", "dv", path});
        EXPECT_TRUE(made.ok()) << made.output;
        return path;
    };
    const std::string pal = dv("tape.dv", "720x576", "yuv420p");
    const std::string cut = HomePath("cut.dv");
    std::ofstream(cut, std::ios::binary) << ReadFileBytes(pal).substr(0, 100000);
    // The same bytes under an AVI name: the reason must come from the content, not from the
    // extension.
    std::filesystem::copy_file(pal, HomePath("Tape.AVI"));
    const std::string raw = AString::LoadResourceString(ids::kAlbumVideoIsRawDv);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c :
         {Case{pal, raw}, Case{dv("ntsc.dv", "720x480", "yuv411p"), raw}, Case{HomePath("Tape.AVI"), raw},
          Case{dv("fifty.dv", "720x576", "yuv422p"), "It holds video of the DVCPRO50 kind"},
          Case{cut, AString::LoadResourceString(ids::kAlbumVideoIsUnknown)}}) {
        SCOPED_TRACE(c.path);
        _host.messages.clear();
        EXPECT_EQ(_album.OpenFile(c.path), 0);
        ASSERT_EQ(_host.messages.size(), 1u);
        // Finds path and reason as one piece, so both must stand side by side in this order; text
        // may follow, as the DVCPRO50 reason is only the start of a sentence.
        EXPECT_NE(_host.messages[0].find(c.path + " can't be opened. " + c.reason), std::string::npos)
            << _host.messages[0];
    }
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

class TapeAlbumFilesTest : public ModelTest {
protected:
    TapeAlbumFilesTest() : _folder(HomePath("videos")) {
        RegisterShippedModules();
        Timecode::SetStandardRate(true);
        std::filesystem::create_directories(_folder + "/Trip");
        // The files hold just their own names, no video, so the listing has to go by name alone.
        // The last two are there to be left out.
        for (const char* name : {"b.MPG", "a.avi", "notes.txt", " space.avi"})
            std::ofstream(_folder + "/" + name) << name;
    }
    std::string _folder;
    TapeAlbum _album;
};

TEST_F(TapeAlbumFilesTest, AFolderOpensInTheFileViewWithItsSubfoldersAndVideos) {
    ASSERT_EQ(_album.GetViewKind(), 0);
    ASSERT_EQ(_album.OpenFile(_folder), 1);
    EXPECT_EQ(_album.GetViewKind(), 2);
    std::vector<std::string> names;
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
        names.emplace_back(FileNameOf(clip->GetName()));
    // The subfolder comes before the files, and the two names that AcceptFile would refuse are
    // missing.
    EXPECT_EQ(names, (std::vector<std::string>{"Trip", "a.avi", "b.MPG"}));
    EXPECT_EQ(_album.GetUpPath(), ParentOf(_folder));
    ASSERT_EQ(_album.OpenFile("/"), 1);
    // The root has no folder above it, which shows as an empty path.
    EXPECT_EQ(_album.GetUpPath(), "");
}

TEST_F(TapeAlbumFilesTest, AlbumClipsGoAfterTheSceneUnderThePlayer) {
    ClipList movie;
    for (const int start : {0, 50}) {
        RefPtr<Clip> clip = MakeClip(asset_type::kScene, start, 50, 0);
        movie.AddTail(clip.Get());
    }
    movie.FixTimes();
    // With no clips the position is 0, wherever the player stands.
    EXPECT_EQ(TapeAlbum::GetInsertPosition(ClipList(), 30), 0);
    // The movie holds scenes at 0 to 50 and 50 to 100. Past the end gives the end, 100; exactly on
    // the cut gives the cut, 50; at 60, inside the second scene, the clips go after it, at 100, so
    // no scene is split.
    EXPECT_EQ(TapeAlbum::GetInsertPosition(movie, 120), 100);
    EXPECT_EQ(TapeAlbum::GetInsertPosition(movie, 50), 50);
    EXPECT_EQ(TapeAlbum::GetInsertPosition(movie, 60), 100);
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

// The screen side of the album commands, answered by the album.
class AlbumViewState : public RecordingViewState {
public:
    explicit AlbumViewState(TapeAlbum& album) : _album(album) {}
    std::string GetTapeName() const override { return _album.GetTapeName(); }
    ClipList* GetSceneList() override { return &_album.GetClipList(); }
    // Counts the edits that commands send, then lets the album carry them out and passes its
    // result back.
    bool EditScenes(SceneEdit edit, const SceneEditArguments& arguments) override {
        ++edits;
        return _album.ApplyEdit(edit, arguments);
    }
    bool CanSplitScene() const override { return _album.CanSplit(); }
    void SaveScenes() override { _album.SaveScenes(); }

    int edits = 0;

private:
    // Only a reference, so the album has to live longer than this view.
    TapeAlbum& _album;
};

// Puts the album behind the model's view state, so that commands and undo reach it as they would
// through a screen.
class TapeAlbumCommandsTest : public ModelTest {
protected:
    TapeAlbumCommandsTest() : _album_view(_album) {
        Timecode::SetStandardRate(true);
        SetViewState(&_album_view);
        _album.SetTapeName(HomePath("tape.avi"));
        RefPtr<Clip> clip = new Clip(new Scene(_album.GetSourceTape(), 0, 70), 0, 0);
        clip->SetSelected(true);
        clip->SetShownSelected(true);
        _album.GetClipList().AddTail(clip.Get());
        // Stores the single scene of 70 frames, so the scene file exists before the first command.
        _album.SaveScenes();
    }
    // Hands the model back the base fixture's view. This body runs before the members are
    // destroyed, so the model is not left pointing at a dead view.
    ~TapeAlbumCommandsTest() override { SetViewState(&_view); }

    std::vector<int> Lengths() {
        std::vector<int> out;
        for (const RefPtr<Clip>& clip : _album.GetClipList().Clips())
            out.push_back(clip->GetSourceDuration());
        return out;
    }

    // The album must be declared first, since the view below is built with a reference to it.
    TapeAlbum _album;
    AlbumViewState _album_view;
};

TEST_F(TapeAlbumCommandsTest, SubdivideCombineAndUndoThroughTheModelsCommands) {
    ASSERT_TRUE(_album.GetClipList().Clips().front()->IsSelected());
    // One second and no frames is 25 frames at this rate, so 70 becomes 25 and 45.
    SubdivideScenesCommand(Timecode(1, 0)).Execute();
    EXPECT_EQ(_album_view.edits, 1);
    EXPECT_EQ(Lengths(), (std::vector<int>{25, 45}));
    // Nothing is selected again in between: both pieces kept the selection of the scene they came
    // from, so they join back into 70.
    CombineScenesCommand().Execute();
    EXPECT_EQ(Lengths(), (std::vector<int>{70}));
    // The album's edits are minor steps: each one is taken back on its own.
    EXPECT_TRUE(GetUndoer().UndoOneCommand());
    EXPECT_EQ(Lengths(), (std::vector<int>{25, 45}));
    EXPECT_TRUE(GetUndoer().UndoOneCommand());
    EXPECT_EQ(Lengths(), (std::vector<int>{70}));
    // The scene file follows: a reopened album reads the state after the undo.
    TapeAlbum reread;
    // LoadScenes finds the scene file through the tape name, so the name has to be set first.
    reread.SetTapeName(_album.GetTapeName());
    ASSERT_EQ(reread.LoadScenes(), 1);
    EXPECT_EQ(reread.GetClipList().GetCount(), 1u);
}

}  // namespace
}  // namespace fw::test
