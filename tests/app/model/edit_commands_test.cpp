/*
 * Runs the editing commands on the fixture's movie and checks the clip list afterwards, then again
 * after undo, redo or replay from XML. Drops from the album are imitated by one-clip lists, and
 * Execute(true, false) both runs a command and pushes it on the undo stack. Setup that goes
 * straight into the list leaves no undo entry, which the tests rely on when they count steps.
 * Tests that install their own view state put the fixture's back at their end, because their view
 * is a local object.
 */
#include <gtest/gtest.h>

#include "app/model/commands/album_commands.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/clip_inserter.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_helper.h"
#include "app/foundation/settings.h"
#include "app/model/macro.h"
#include "resources/command_ids.h"
#include "app/model/movie_commands.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/ui_test.h"

namespace fw::test {

// A scene that says it is 16:9.
class WideScene : public KindAsset {
    DECLARE_SERIAL(WideScene)

public:
    // Reading an object from an archive first creates it with its default constructor.
    WideScene() = default;
    WideScene(const std::string& path, Timecode length) : KindAsset(asset_type::kScene, path, 0, length) {}
    // Returns the derived type, so a copied clip goes on answering that it is widescreen.
    RefObject* Clone() const override { return new WideScene(*this); }
    // The flag is an optional second way out for the answer, so it is tested for null before it is
    // written.
    bool IsWidescreen(bool* flag = nullptr) override {
        if (flag) *flag = true;
        return true;
    }
};

IMPLEMENT_SERIAL(WideScene, KindAsset, VERSIONABLE_SCHEMA | 1)

namespace {

class EditCommandTest : public ModelTest {
protected:
    // A list holding one clip, as a drop from the album brings it.
    static RefPtr<ClipList> Drop(RefPtr<Clip> clip) {
        RefPtr<ClipList> list = new ClipList;
        list->AddTail(clip.Get());
        list->UpdateTimes();
        return list;
    }

    // Inserts through the command and not into the list directly, so each call adds an undo entry
    // of its own. Calls that leave the path out make scenes of the same file.
    void InsertScene(Timecode position, Timecode length, const std::string& path = "/media/scene.avi") {
        InsertClipsCommand command(*Drop(MakeClip(asset_type::kScene, 0, length, track::kVideo1, path)), position,
                                   track::kVideo1, true);
        command.Execute(true, false);
    }

    int CountOn(int32_t track) { return List().CountClips(track, asset_kind::kAnyKind, selection::kAny); }

    // Looks in the live list at each call. After an edit that shifts clips, the same index may
    // name another clip.
    Clip* ClipAt(int index) { return List().GetClipByIndex(index, false); }

    // Selects by the command a mouse click runs, so the selection passes through the undoer as
    // well; SetSelected on a clip does not.
    void SelectOnly(int index) { MovieSelectViaMouseCommand(index, 0, -1).Execute(true, false); }

    // Stays empty unless CanUndo fills in a name.
    std::string UndoName() {
        std::string name;
        GetUndoer().CanUndo(&name);
        return name;
    }
};

TEST_F(EditCommandTest, InsertSelectSplitSelectThenOneUndoTakesBackTheSplit) {
    InsertScene(0, 100);
    ASSERT_EQ(CountOn(track::kVideo1), 1);
    SelectOnly(0);
    SplitClipCommand split(50, -1);
    ASSERT_TRUE(split.IsEnabled());
    split.Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 2);
    SelectOnly(1);
    EXPECT_EQ(UndoName(), "Split clip");

    // The history is insert, select, split, select. One undo goes past the last selection and
    // takes back the split, and the name offered next is that of the insert and not that of the
    // first selection.
    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(ClipAt(0)->GetDuration(false), 100);
    EXPECT_EQ(UndoName(), "Insert");
    // The piece count alone would not show wrong start times or lengths after the two halves
    // became one clip again.
    EXPECT_TRUE(List().VerifyTimes(false, true));
}

TEST_F(EditCommandTest, UndoPutsBackSelectionAndModifiedFlagWhenNothingElseChanged) {
    InsertScene(0, 100);
    ClipAt(0)->SetSelected(true);
    ClipAt(0)->SetComment("same");
    // The flag is cleared after the setup, which has itself changed the movie. What follows then
    // shows the command's effect alone.
    GetMovie().SetModifiedFlag(FALSE);
    // The clip already has this comment, so the command changes nothing and the movie must stay
    // unmodified.
    CommentClipCommand("same").Execute(true, false);
    EXPECT_FALSE(GetMovie().IsModified());

    // Selection and flag are disturbed by hand after the command. The undo has to bring both back
    // from its record, although there is no comment to restore.
    List().ClearSelection();
    GetMovie().SetModifiedFlag(TRUE);
    GetUndoer().OnUndo();
    EXPECT_TRUE(ClipAt(0)->IsSelected());
    EXPECT_FALSE(GetMovie().IsModified());
}

TEST_F(EditCommandTest, LockingATrackDeselectsItsClipsAndUndoUnlocksIt) {
    InsertScene(0, 100);
    ClipAt(0)->SetSelected(true);
    // Locking changes two things, the track's lock and the selection of the clips on it, since the
    // clip was selected just before.
    LockTrackCommand(track::kVideo1, true).Execute(true, false);
    EXPECT_TRUE(List().IsTrackLocked(track::kVideo1));
    EXPECT_FALSE(ClipAt(0)->IsSelected());

    GetUndoer().OnUndo();
    EXPECT_FALSE(List().IsTrackLocked(track::kVideo1));
}

TEST_F(EditCommandTest, TheFirstSceneOfAnEmptyMovieDecidesTheAspectAndUndoRestoresIt) {
    ASSERT_EQ(GetMovie().GetAspect(), 0);
    RefPtr<Asset> wide = new WideScene("/media/wide.avi", 100);
    // The list is empty, so this scene decides the shape of the movie: the aspect goes from 0 to
    // 1, and the undo has to return it together with the clip.
    InsertClipsCommand(*Drop(new Clip(wide.Get(), 0, track::kVideo1)), 0, track::kVideo1, true).Execute(true, false);
    EXPECT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(GetMovie().GetAspect(), 1);

    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 0);
    EXPECT_EQ(GetMovie().GetAspect(), 0);
}

TEST_F(EditCommandTest, AnInsertThatCannotRunStillUndoesCleanly) {
    InsertScene(0, 100);
    InsertClipsCommand nothing(0, track::kVideo1, true);
    ASSERT_FALSE(nothing.IsEnabled());
    // Runs the command although it says it is not enabled. The step still takes a place on the
    // undo stack, so it must leave a record that the undo can read to its end.
    nothing.Execute(true, false);
    EXPECT_NO_THROW(GetUndoer().UndoOneCommand());
    // The scene is still there, so the undo took back the empty insert and not the real one before
    // it.
    EXPECT_EQ(CountOn(track::kVideo1), 1);
}

TEST_F(EditCommandTest, CombiningThreePiecesOfOneSceneGivesOneClipAndUndoGivesThemBack) {
    InsertScene(0, 90);
    // Cutting from the back keeps the piece to be cut at index 0: 0-90 becomes 0-60 and 60-90,
    // then 0-30 and 30-60. With 30 first, the cut at 60 would fall in the clip at index 1.
    for (Timecode cut : {60, 30}) {
        List().ClearSelection();
        ClipAt(0)->SetSelected(true);
        SplitClipCommand(cut, -1).Execute(true, false);
    }
    ASSERT_EQ(CountOn(track::kVideo1), 3);
    List().SelectTrack(track::kVideo1, true);
    CombineClipsCommand combine;
    ASSERT_TRUE(combine.IsEnabled());
    combine.Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(ClipAt(0)->GetDuration(false), 90);

    // One undo of the combine has to give back three clips with their old times, and not merely
    // split the whole once.
    GetUndoer().UndoOneCommand();
    EXPECT_EQ(CountOn(track::kVideo1), 3);
    EXPECT_TRUE(List().VerifyTimes(false, true));
}

TEST_F(EditCommandTest, SpeedIsClampedWhenAppliedButRecordedAsGiven) {
    InsertScene(0, 100);
    ClipAt(0)->SetSelected(true);
    GetMovie().SeekPlayee(10);
    SetSpeedCommand command(7.0f);
    command.Execute(true, false);
    // 7.0 lies above the maximum, so the clip gets the maximum.
    EXPECT_FLOAT_EQ(ClipAt(0)->GetSpeed(), SetSpeedCommand::kMaximumSpeed);

    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Steps"), S_OK);
    // The command is written out after it ran, so running it must not have replaced the requested
    // 7.0 by the clamped speed.
    ASSERT_TRUE(command.SerializeToXml(*document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("//SetSpeedCommand", element));
    std::string speed;
    ASSERT_TRUE(element->GetAttribute("Speed", speed));
    EXPECT_EQ(speed, "7.000000");
}

// A recorded drop of album scenes, which lie on no track yet, inserts those scenes when it is
// played back.
TEST_F(EditCommandTest, TheXmlFormOfAnAlbumDropKeepsItsScenes) {
    // track::kAll marks a clip that lies on no track, as album clips do. The XML form must not
    // lose such a clip when it sorts clips by track.
    RefPtr<ClipList> album = Drop(MakeClip(asset_type::kScene, 0, 75, track::kAll, "/media/album.avi"));
    InsertClipsCommand command(*album, 0, track::kVideo1, true);
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Steps"), S_OK);
    ASSERT_TRUE(command.SerializeToXml(*document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("//InsertClipsCommand", element));

    // A fresh command, so all it inserts must have come from the XML element.
    InsertClipsCommand read;
    ASSERT_TRUE(read.SerializeFromXml(*element));
    read.Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(ClipAt(0)->GetDuration(false), 75);
}

TEST_F(EditCommandTest, XmlStateNamesTheClassAndKeepsTheTrack) {
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Steps"), S_OK);
    CopyClipsCommand copy(25, track::kMusic, {1, 2});
    ASSERT_TRUE(copy.SerializeToXml(*document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("//CopyClipsCommand", element));

    CopyClipsCommand read;
    ASSERT_TRUE(read.SerializeFromXml(*element));
    XmlDocument again;
    ASSERT_EQ(again.CreateNew("Steps"), S_OK);
    // The track is checked by writing the command out once more after reading it, which covers
    // both directions with one comparison.
    ASSERT_TRUE(read.SerializeToXml(*again.root));
    RefPtr<XmlElement> written;
    ASSERT_TRUE(again.FindElement("//CopyClipsCommand", written));
    std::string track_name;
    ASSERT_TRUE(written->GetAttribute("TrackId", track_name));
    EXPECT_EQ(track_name, "Music");

    DeleteClipsCommand other;
    // The element names its class, and a command of another class refuses it.
    EXPECT_FALSE(other.SerializeFromXml(*element));
    // An unknown track name has to make the read fail; a silent default would let a replayed copy
    // land on the wrong track.
    element->SetAttribute("TrackId", "Nowhere");
    EXPECT_FALSE(read.SerializeFromXml(*element));
}

TEST_F(EditCommandTest, RedoOfAPastePastesWhatWasPasted) {
    StartTestUi();
    const UINT format = RegisterClipboardFormat(Movie::kClipboardFormat);
    // The clipboard first holds a 50-frame scene, which the paste below takes.
    ASSERT_TRUE(Drop(MakeClip(asset_type::kScene, 0, 50, track::kVideo1, "/media/first.avi"))->SetClipboard(format, false));
    PasteClipsCommand paste;
    ASSERT_TRUE(paste.IsEnabled());
    paste.Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 1);

    // The clipboard is given another scene between the paste and its redo. A redo that read the
    // clipboard again would bring second.avi, so the pasted clips have to be kept with the step.
    ASSERT_TRUE(Drop(MakeClip(asset_type::kScene, 0, 80, track::kVideo1, "/media/second.avi"))->SetClipboard(format, false));
    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 0);
    GetUndoer().OnRedo();
    ASSERT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(ClipAt(0)->GetName(), "/media/first.avi");
}

// ---- Envelopes -------------------------------------------------------------------------------------

class PanCommandTest : public EditCommandTest {
protected:
    // One sound at 0-100 with four keys, written as value and position: 500 at 0, 100 at 10, 200
    // at 20, 300 at 30. It goes straight into the list, so the undo count starts at zero in the
    // tests.
    void SetUp() override {
        RefPtr<Clip> sound = MakeClip(asset_type::kWave, 0, 100, track::kAudio1, "/media/sound.wav");
        sound->CreatePanLists();
        for (auto [value, position] : {std::pair{500, 0}, {100, 10}, {200, 20}, {300, 30}})
            sound->GetPanList(0)->AddSetting(PanSetting(value, position));
        List().AddTail(sound.Get());
        List().UpdateTimes();
        _sound = sound.Get();
    }

    // Copies the keys out as pairs of value and position, so a list taken before a command stays
    // as it was for comparison after the undo.
    std::vector<std::pair<int32_t, int32_t>> ClipKeys() const {
        std::vector<std::pair<int32_t, int32_t>> keys;
        for (const PanSetting& key : _sound->GetPanList(0)->Keys())
            keys.emplace_back(key.GetValue(0), key.GetPosition());
        return keys;
    }

    // Not owned: the local reference in SetUp is gone when it returns, and the movie's list keeps
    // the clip alive.
    Clip* _sound = nullptr;
};

using Keys = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(PanCommandTest, UndoFindsAKeyFrameThatPassedItsNeighbour) {
    const Keys before = ClipKeys();
    // The clip starts the track at 0, so track-wide index 1 is the clip's key at 10.
    ChangePanSettingCommand(track::kAudio1, 1, PanSetting(100, 25), 0).Execute(true, false);
    // The key at 10 moves to 25 and passes the one at 20, so it now has index 2. An undo that went
    // by the old index 1 would change the key at 20 instead.
    EXPECT_EQ(ClipKeys(), (Keys{{500, 0}, {200, 20}, {100, 25}, {300, 30}}));
    GetUndoer().OnUndo();
    EXPECT_EQ(ClipKeys(), before);
}

TEST_F(PanCommandTest, DragsMergeOnlyWhileTheyMoveTheSameKeyFrame) {
    const Keys before = ClipKeys();
    ChangePanSettingCommand(track::kAudio1, 1, PanSetting(150, 10), 0).Execute(true, false);
    ChangePanSettingCommand(track::kAudio1, 1, PanSetting(180, 12), 0).Execute(true, false);
    // The second drag starts with the key where the first one left it, so both are one drag to the
    // undoer. The next command moves another key and opens a second entry.
    EXPECT_EQ(GetUndoer().GetUndoCount(), 1u);
    ChangePanSettingCommand(track::kAudio1, 2, PanSetting(250, 20), 0).Execute(true, false);
    EXPECT_EQ(GetUndoer().GetUndoCount(), 2u);

    GetUndoer().OnUndo();
    // The merged entry has to go back to 100 at 10, the state before the first drag, and not to
    // the 150 in between.
    GetUndoer().OnUndo();
    EXPECT_EQ(ClipKeys(), before);
}

TEST_F(PanCommandTest, UndoOfAFadeBringsBackTheKeyFramesItDropped) {
    const Keys before = ClipKeys();
    // The stretch from 0 to 40 holds all four keys, so the undo cannot just remove what the fade
    // added; it has to restore the keys the fade replaced.
    FadePanCommand(track::kAudio1, 0, 40, true).Execute(true, false);
    EXPECT_NE(ClipKeys(), before);
    GetUndoer().OnUndo();
    EXPECT_EQ(ClipKeys(), before);
}

TEST_F(PanCommandTest, RemovingKeyFramesOnAMutedTrackIsNotOffered) {
    RemovePanSettingsCommand remove(track::kAudio1, 0, 50, 0);
    EXPECT_TRUE(remove.IsEnabled());
    List().SetTrackMuted(track::kAudio1, true);
    // The same command object is asked twice, so the answer must follow the track's present state
    // and not one taken when the command was made.
    EXPECT_FALSE(remove.IsEnabled());
}

TEST_F(PanCommandTest, TrackGainIsUndoneThroughTheTrackAttributes) {
    // An untouched track has a gain of 1.0, which is what the undo must return to.
    TrackPanCommand(track::kAudio1, 0.25f).Execute(true, false);
    EXPECT_FLOAT_EQ(List().GetTrackGain(track::kAudio1), 0.25f);
    GetUndoer().OnUndo();
    EXPECT_FLOAT_EQ(List().GetTrackGain(track::kAudio1), 1.0f);
}

// ---- Macros ----------------------------------------------------------------------------------------

TEST_F(EditCommandTest, ARecordedDeleteReplaysAndATransitionEditIsSkipped) {
    InsertScene(0, 100);
    InsertScene(100, 100, "/media/other.avi");
    // The recorder is shared by the whole program, so a recording that is started here also has to
    // be stopped here.
    MacroRecorder& recorder = MacroRecorder::Get();
    ASSERT_TRUE(recorder.StartRecording());
    List().ClearSelection();
    ClipAt(0)->SetSelected(true);
    DeleteClipsCommand().Execute(true, false);
    RefPtr<Asset> transition = new KindAsset(asset_type::kTransition, "", 0, 30);
    EditTransitionCommand(0, transition.Get()).Execute(true, false);
    const std::string path = HomePath("Macro.xml");
    // The macro is fetched from the recorder and written while the recording is still running; the
    // recorder is stopped afterwards.
    MacroWriter(path).WriteMacro(*recorder.GetMacro());
    recorder.StopRecording();

    XmlDocument document;
    ASSERT_TRUE(document.Load(path));
    RefPtr<XmlElement> step;
    EXPECT_TRUE(document.FindElement("/FramewellMacro/MacroStep/Commands/DeleteClipsCommand", step));
    // Both commands stand in the file under one MacroStep. The transition edit is recorded too; it
    // is left out at replay.
    EXPECT_TRUE(document.FindElement("/FramewellMacro/MacroStep/Commands/EditTransitionCommand", step));

    std::unique_ptr<Macro> macro = MacroReader(path).GetMacro();
    ASSERT_TRUE(macro);
    ASSERT_EQ(macro->Steps().size(), 1u);
    // Takes back the transition edit first and then the delete, so that the movie has both clips
    // again for the replay.
    GetUndoer().UndoOneCommand();
    GetUndoer().UndoOneCommand();
    ASSERT_EQ(CountOn(track::kVideo1), 2);
    List().ClearSelection();
    // The other clip is selected this time, so the replayed delete has to do its work on the movie
    // as it now stands.
    ClipAt(1)->SetSelected(true);
    // The step reports success although it also holds the transition edit.
    ASSERT_TRUE(macro->Steps()[0]->Execute());
    EXPECT_EQ(CountOn(track::kVideo1), 1);
}


// ---- Library -----------------------------------------------------------------------------------------

// A library with pages, as the album window keeps them.
class PagedLibrary : public RecordingViewState {
public:
    AlbumView GetAlbumView() const override {
        AlbumView view;
        view.page = page;
        return view;
    }
    void ShowAlbumPage(int32_t shown) override { page = shown; }
    // Written by ShowAlbumPage and read back through GetAlbumView, so the test sees each page that
    // a command or its undo asks for.
    int32_t page = 0;
};

TEST_F(EditCommandTest, OneUndoTakesBackADeleteAndThePageTurnBeforeIt) {
    PagedLibrary library;
    SetViewState(&library);
    InsertScene(0, 100);
    SetAlbumTypeCommand(2).Execute(true, false);
    AlbumNextPageCommand().Execute(true, false);
    ASSERT_EQ(library.GetAlbumType(), 2);
    ASSERT_EQ(library.page, 1);
    List().ClearSelection();
    ClipAt(0)->SetSelected(true);
    DeleteClipsCommand().Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 0);

    // The history is insert, album type, page turn, delete. The first undo takes back the delete
    // alone and leaves the library on page 1.
    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 1);
    EXPECT_EQ(library.page, 1) << "the delete found the turned page";
    // The page turn and the change of type do not count as edits of their own, so this undo goes
    // through both and on to the insert, which empties the track.
    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 0);
    EXPECT_EQ(library.page, 0);
    EXPECT_EQ(library.GetAlbumType(), 0);
    // The library is a local object, so the fixture's view has to be installed again before it
    // goes.
    SetViewState(&_view);
}

TEST_F(EditCommandTest, FindingAStretchOfASceneSelectsOnlyTheClipsThatUseIt) {
    RefPtr<Clip> early = MakeClip(asset_type::kScene, 0, 50, track::kVideo1, "/media/tape.avi");
    RefPtr<Clip> late = MakeClip(asset_type::kScene, 50, 50, track::kVideo1, "/media/tape.avi");
    // Both clips use the same file from different places: early starts at its beginning, late at
    // frame 100.
    late->SetMarkIn(100);
    List().AddTail(early.Get());
    List().AddTail(late.Get());
    List().UpdateTimes();

    EXPECT_FALSE(FindSceneInProjectCommand("/media/tape.avi", 50, 100).IsEnabled()) << "touches a mark-out only";
    // The stretch 120-130 lies beyond the first 50 frames, which early uses, and after the mark-in
    // of late. Going by the path alone would select both.
    FindSceneInProjectCommand find("/media/tape.avi", 120, 130);
    ASSERT_TRUE(find.IsEnabled());
    find.Execute(true, false);
    EXPECT_FALSE(early->IsSelected());
    EXPECT_TRUE(late->IsSelected());
}


TEST_F(EditCommandTest, TrimsAreOfferedWithinTheSourceAndTheShortestLength) {
    const Timecode second = Timecode(0, 1, 0);
    // A 10-second scene whose mark-in lies 2 seconds after its source's in point.
    RefPtr<Asset> source = new KindAsset(asset_type::kScene, "/media/long.avi", 0, 20 * second);
    RefPtr<Clip> scene = new Clip(source.Get(), 5 * second, track::kVideo1);
    // Two seconds of the source now lie before the clip, which is the room its start can be pulled
    // back by.
    scene->SetMarkIn(2 * second);
    scene->SetSourceDuration(10 * second, false);
    RefPtr<Clip> sonic = MakeClip(asset_type::kSonic, 0, 10 * second, track::kMusic, "/media/song.sng");
    RefPtr<Clip> still = MakeClip(asset_type::kGraphic, 5 * second, 10 * second, track::kGraphic, "/media/still.png");
    for (Clip* clip : {scene.Get(), sonic.Get(), still.Get()}) List().AddTail(clip);
    List().UpdateTimes();
    const int scene_index = scene->GetSequenceIndex();
    const struct {
        const char* what;
        Clip* clip;
        Timecode delta;
        bool start, enabled;
    } cases[] = {
        {"scene start back to its source's in point", scene.Get(), -2 * second, true, true},
        {"scene start before its source", scene.Get(), -2 * second - 1, true, false},
        {"still start down to the movie's start", still.Get(), -5 * second, true, true},
        {"still start before the movie", still.Get(), -5 * second - 1, true, false},
        {"sonic start keeps three seconds", sonic.Get(), 7 * second, true, true},
        {"sonic start shorter than three seconds", sonic.Get(), 7 * second + 1, true, false},
        {"sonic end keeps three seconds", sonic.Get(), -7 * second - 1, false, false},
        {"still end down to one frame", still.Get(), -10 * second + 1, false, true},
    };
    // The limits are tested to the frame. The scene can go back its 2 spare seconds and the still
    // its 5 seconds down to the movie's start, and one frame more is refused. The 10-second sonic
    // clip can lose 7 seconds and keep its minimum of 3. The still can lose 10 seconds less one
    // frame, which leaves one frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        List().ClearSelection();
        c.clip->SetSelected(true);
        const int index = c.clip == scene.Get() ? scene_index : c.clip->GetSequenceIndex();
        if (c.start)
            EXPECT_EQ(TrimStartCommand(c.clip->GetPosition(), c.delta, index, false).IsEnabled(), c.enabled);
        else
            EXPECT_EQ(TrimEndCommand(c.clip->GetEnd(false), c.delta, index, false).IsEnabled(), c.enabled);
    }
}

TEST_F(EditCommandTest, AVideoClipInsertedByTheBaseNeverLandsInsideAnother) {
    InsertScene(0, 100);
    const struct {
        Timecode asked, landed;
    } cases[] = {{50, 100}, {0, 0}, {99, 100}};
    // The movie's scene covers 0-100. A clip asked for at 50 or at 99 would land inside it and
    // goes to its end at 100, while 0 is the scene's start and is taken as asked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // The using declaration makes the base's InsertClip callable from the test, without a real
        // command around it.
        struct Probe : ClipListCommand {
            using ClipListCommand::InsertClip;
        } probe;
        RefPtr<Clip> clip = MakeClip(asset_type::kScene, c.asked, 10, track::kVideo1, "/media/probe.avi");
        // The log is opened before the insert, so the probe's working list holds what the insert
        // did. The restore below needs it.
        probe.BeginLog();
        EXPECT_TRUE(probe.InsertClip(clip.Get(), true));
        probe.ReleaseOpenLogs();
        const Clip* placed = List().FindClipByName("/media/probe.avi", track::kVideo1);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->GetStart(false), c.landed);
        // Puts the list back from the working list, so that each case starts with the one scene at
        // 0-100.
        ClipInserter().RestoreClips(List(), *probe.GetWorkingList());
        List().UpdateTimes();
    }
}

TEST_F(EditCommandTest, TheMovieAnswersItsClipMenuWithCommands) {
    InsertScene(0, 100);
    GetMovie().SeekPlayee(40);
    CCmdUI ui;
    ui.m_nID = ids::kCommandSplitClip;
    // Asks for the state the way a menu does, by routing the id to the movie; the result tells
    // that some handler answered.
    ASSERT_TRUE(ui.DoUpdate(&GetMovie()));
    // No clip was selected and no time is given, so the command has to split at the player's
    // position, 40.
    GetMovie().OnCmdMsg(ids::kCommandSplitClip, CN_COMMAND, nullptr);
    EXPECT_EQ(CountOn(track::kVideo1), 2);
    EXPECT_EQ(UndoName(), "Split clip");
}


// A disc-menu tool that may be open over a menu clip, and what the movie handed it.
class MenuToolView : public RecordingViewState {
public:
    // A closed tool has no clip to give, even if edited is still set.
    Clip* GetOpenMenuToolClip() const override { return open ? edited : nullptr; }
    bool MenuToolCanLinkTo(Timecode position) override { return position != refused; }
    // Only notes the call. Nothing in the movie changes, so a change in the list would show that
    // the movie ran a link command of its own.
    void MenuToolLinkTo(Timecode position) override { links.push_back(position); }
    // Refuses a missing menu and the one a test names; with refused_menu left null, each real menu
    // is accepted.
    bool CanSetMenuTrackEnd(Clip* menu) override { return menu != nullptr && menu != refused_menu; }
    void SetMenuTrackEnd(Clip* menu) override { track_ends.push_back(menu); }

    bool open = false;
    Clip* edited = nullptr;
    Clip* refused_menu = nullptr;
    // The default lies before the movie, so no position used in the test is refused until the test
    // sets one.
    Timecode refused = -1;
    std::vector<Timecode> links;
    std::vector<Clip*> track_ends;
};

TEST_F(EditCommandTest, TheMenuLinkAndReturnCommandsGoToTheOpenMenuToolFirst) {
    auto add_menu = [&](Timecode start) {
        RefPtr<DiscMenu> menu = new DiscMenu;
        RefPtr<Clip> clip = new Clip(menu.Get(), start, track::kMenu);
        clip->SetDuration(100, false);
        List().AddTail(clip.Get());
        return clip;
    };
    // The menus lie at 0-100 and 3000-3100. A menu covers the scenes that follow it up to the next
    // menu, so positions 500 and 2500 both belong to the first.
    RefPtr<Clip> first = add_menu(0), second = add_menu(3000);
    for (const Timecode start : {Timecode(100), Timecode(2000), Timecode(3100)}) {
        RefPtr<Asset> asset = new KindAsset(asset_type::kScene, "/media/s.avi", 0, 2000);
        RefPtr<Clip> scene = new Clip(asset.Get(), start, track::kVideo1);
        // The scenes run over 100-2000, 2000-2900 and 3100-4000, clear of both menus.
        scene->SetSourceDuration(start == 100 ? 1900 : 900, false);
        List().InsertSorted(scene.Get());
    }
    List().UpdateTimes();
    MenuToolView tool;
    SetViewState(&tool);
    struct State : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        BOOL enabled = FALSE;
    };
    // Goes through the movie's own update handler and also checks that there is one. The state
    // starts as FALSE, so a handler that never calls Enable counts as disabled.
    auto enabled = [&](UINT id) {
        State ui;
        ui.m_nID = id;
        EXPECT_TRUE(ui.DoUpdate(&GetMovie()));
        return ui.enabled != FALSE;
    };
    auto run = [&](UINT id) { GetMovie().OnCmdMsg(id, CN_COMMAND, nullptr); };
    GetMovie().SeekPlayee(500);

    // Closed tool: the covering menu links its first free button; the return goes to the tool's
    // chapter operation with the menu that covers the position.
    ASSERT_TRUE(enabled(ids::kCommandMenuSetLink));
    run(ids::kCommandMenuSetLink);
    // With no menu open in the tool the movie makes the link itself, and that leaves a chapter
    // marker at the position.
    EXPECT_NE(List().FindClipAt(500, track::kMenu, asset_type::kDiscChapter), nullptr);
    EXPECT_TRUE(tool.links.empty());
    ASSERT_TRUE(enabled(ids::kCommandMenuTrackEnd));
    run(ids::kCommandMenuTrackEnd);
    EXPECT_EQ(tool.track_ends, std::vector<Clip*>{first.Get()});

    // Open tool over the later menu: the link is the tool's, with its own answer, and the return
    // is for the menu it edits, not for the one under the position.
    tool.open = true;
    tool.edited = second.Get();
    const size_t count = List().GetCount();
    // Still in the stretch of the first menu while the tool edits the second, so the two ways of
    // choosing a menu give different answers here.
    GetMovie().SeekPlayee(2500);
    ASSERT_TRUE(enabled(ids::kCommandMenuSetLink));
    run(ids::kCommandMenuSetLink);
    EXPECT_EQ(tool.links, std::vector<Timecode>{2500});
    EXPECT_EQ(List().GetCount(), count) << "the movie ran no link of its own";
    tool.refused = 2500;
    EXPECT_FALSE(enabled(ids::kCommandMenuSetLink));
    run(ids::kCommandMenuTrackEnd);
    EXPECT_EQ(tool.track_ends, (std::vector<Clip*>{first.Get(), second.Get()}));
    tool.refused_menu = second.Get();
    EXPECT_FALSE(enabled(ids::kCommandMenuTrackEnd));
    // The command is sent although it is disabled, and the handler has to check again before it
    // calls the tool.
    run(ids::kCommandMenuTrackEnd);
    EXPECT_EQ(tool.track_ends.size(), 2u) << "a return the tool refuses is not asked for";
    SetViewState(&_view);
}

TEST_F(EditCommandTest, AStepReadFromAMacroUndoesWhatItDid) {
    InsertScene(0, 100);
    InsertScene(100, 100, "/media/other.avi");
    List().ClearSelection();
    ClipAt(0)->SetSelected(true);
    DeleteClipsCommand recorded;
    recorded.Execute(true, false);
    // The command has run, so its working list holds what the delete took away. The XML written
    // below carries that list as ModifiedClips.
    ASSERT_FALSE(recorded.GetWorkingList()->IsEmpty());
    XmlDocument document;
    ASSERT_EQ(document.CreateNew("Steps"), S_OK);
    ASSERT_TRUE(recorded.SerializeToXml(*document.root));
    RefPtr<XmlElement> element;
    ASSERT_TRUE(document.FindElement("//DeleteClipsCommand", element));
    RefPtr<XmlElement> modified;
    ASSERT_TRUE(element->FindChildElement("ModifiedClips", modified));
    GetUndoer().OnUndo();
    ASSERT_EQ(CountOn(track::kVideo1), 2);

    // The replayed step carries the recording's working list in its XML form.
    DeleteClipsCommand replayed;
    ASSERT_TRUE(replayed.SerializeFromXml(*element));
    List().ClearSelection();
    // The recording deleted scene.avi; the replay deletes other.avi. The two lists therefore
    // differ, and a mix-up would show in the names.
    ClipAt(1)->SetSelected(true);
    replayed.Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 1);
    // The undo must use what this run removed. If the recorded list were still in use, scene.avi
    // would come back a second time and other.avi would be missing.
    GetUndoer().OnUndo();
    ASSERT_EQ(CountOn(track::kVideo1), 2);
    EXPECT_EQ(ClipAt(0)->GetName(), "/media/scene.avi");
    EXPECT_EQ(ClipAt(1)->GetName(), "/media/other.avi");
    EXPECT_TRUE(List().VerifyTimes(false, true));
}


TEST_F(EditCommandTest, DeletingTheOnlyClipSeeksBackToWhereThePlayerStood) {
    InsertScene(0, 100);
    GetMovie().SeekPlayee(40);
    List().ClearSelection();
    ClipAt(0)->SetSelected(true);
    DeleteClipsCommand().Execute(true, false);
    EXPECT_EQ(CountOn(track::kVideo1), 0);
    // The movie has no clip left at 40, or anywhere else, and the position must still be kept.
    EXPECT_EQ(GetMovie().GetPosition(), 40);
}

TEST_F(EditCommandTest, AMovedSceneGoesWhereItWasDroppedAndUndoBringsItBack) {
    InsertScene(0, 100);
    InsertScene(100, 50, "/media/other.avi");
    // A copy, since the command changes the live list in place; the undo is compared with it as a
    // whole.
    const RefPtr<ClipList> before = List().Clone();
    // Moves the 50-frame clip from 100 to the front, so the 100-frame scene has to give way and
    // start at 50.
    MoveClipsCommand(0, track::kVideo1, {1}).Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 2);
    EXPECT_EQ(ClipAt(0)->GetName(), "/media/other.avi");
    EXPECT_EQ(ClipAt(1)->GetStart(false), 50);
    EXPECT_TRUE(List().VerifyTimes(false, true));
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));
}


TEST_F(EditCommandTest, ACopyCopiesTheClipsItWasGivenNotOnlyTheSelectedOnes) {
    InsertScene(0, 50);
    InsertScene(50, 50, "/media/other.avi");
    List().ClearSelection();
    ClipAt(1)->SetSelected(true);
    // The command names clips 0 and 1 while only clip 1 is selected. The copies keep their order
    // and spacing: the first lands at 100-150 and the second at 150-200.
    CopyClipsCommand(100, track::kVideo1, {0, 1}).Execute(true, false);
    ASSERT_EQ(CountOn(track::kVideo1), 4);
    EXPECT_EQ(ClipAt(0)->GetStart(false), 0);
    EXPECT_EQ(ClipAt(2)->GetStart(false), 100);
    EXPECT_EQ(ClipAt(2)->GetName(), ClipAt(0)->GetName());
    EXPECT_EQ(ClipAt(3)->GetStart(false), 150);
    EXPECT_EQ(ClipAt(3)->GetName(), "/media/other.avi");
    EXPECT_TRUE(List().VerifyTimes(false, true));
    GetUndoer().OnUndo();
    EXPECT_EQ(CountOn(track::kVideo1), 2);
}


TEST_F(EditCommandTest, MarkersThatBelongToTheirMenuCannotBeDeletedAlone) {
    // The menu covers 0-100 and its chapter stands directly at its end, at 100. The jump stands
    // further on, at 150.
    RefPtr<DiscMenu> menu = new DiscMenu;
    RefPtr<Clip> menu_clip = new Clip(menu.Get(), 0, track::kMenu);
    menu_clip->SetDuration(100, false);
    RefPtr<Asset> chapter = new DiscChapter;
    RefPtr<Clip> chapter_clip = new Clip(chapter.Get(), 100, track::kMenu);
    chapter_clip->SetDuration(1, false);
    RefPtr<Asset> jump = new DiscJump(1);
    RefPtr<Clip> jump_clip = new Clip(jump.Get(), 150, track::kMenu);
    jump_clip->SetDuration(1, false);
    for (Clip* clip : {menu_clip.Get(), chapter_clip.Get(), jump_clip.Get()}) List().AddTail(clip);
    List().UpdateTimes();

    const struct {
        const char* what;
        Clip* selected;
        bool scene_index, auto_return, enabled;
    } cases[] = {
        {"chapter at the end of a scene index", chapter_clip.Get(), true, false, false},
        {"chapter at the end of a plain menu", chapter_clip.Get(), false, false, true},
        {"jump under an auto-return menu", jump_clip.Get(), false, true, false},
        {"jump under a plain menu", jump_clip.Get(), false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are written in each case, because the same menu object serves them all and
        // would carry the last case's values over.
        menu->SetSceneIndex(c.scene_index);
        menu->SetAutoReturn(c.auto_return);
        List().ClearSelection();
        c.selected->SetSelected(true);
        // A new command each time, so the answer comes from the selection and menu settings of
        // this case.
        EXPECT_EQ(DeleteClipsCommand().IsEnabled(), c.enabled);
    }
}


TEST_F(EditCommandTest, MenuSettingsChangeACopyOfTheMenuAndUndoPutsItBack) {
    RefPtr<DiscMenu> menu = new DiscMenu;
    RefPtr<Clip> menu_clip = new Clip(menu.Get(), 0, track::kMenu);
    menu_clip->SetDuration(100, false);
    List().AddTail(menu_clip.Get());
    List().UpdateTimes();

    MenuSceneIndexCommand(50, true).Execute(true, false);
    // The clip is asked for its asset after the command, because the command gives the clip
    // another menu object.
    auto* shown = dynamic_cast<DiscMenu*>(menu_clip->GetAsset());
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, menu.Get()) << "the menu is never changed in place";
    EXPECT_TRUE(shown->IsSceneIndex());
    EXPECT_FALSE(menu->IsSceneIndex());
    GetUndoer().OnUndo();
    // Fetched anew, since the undo replaces the clip's asset again.
    shown = dynamic_cast<DiscMenu*>(menu_clip->GetAsset());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->IsSceneIndex());

    // The menu ends at 100, so 150 finds none. The clip must keep the very same asset, not an
    // equal copy.
    MenuSceneIndexCommand(150, true).Execute(true, false);
    EXPECT_EQ(menu_clip->GetAsset(), shown) << "no menu covers the position";
}


TEST_F(EditCommandTest, MenuLinksChaptersAndReturnsComeAndGoAsOneUndoableStep) {
    RefPtr<DiscMenu> menu = new DiscMenu;
    RefPtr<Clip> menu_clip = new Clip(menu.Get(), 0, track::kMenu);
    menu_clip->SetDuration(100, false);
    List().AddTail(menu_clip.Get());
    // Scenes a minute and more apart, so that each may start a chapter.
    for (const Timecode start : {Timecode(100), Timecode(2000), Timecode(3900)}) {
        RefPtr<Asset> asset = new KindAsset(asset_type::kScene, "/media/s.avi", 0, 2000);
        RefPtr<Clip> scene = new Clip(asset.Get(), start, track::kVideo1);
        // The scenes follow one another without a gap: 100-2000, 2000-3900 and 3900-4000.
        scene->SetSourceDuration(start == 3900 ? 100 : 1900, false);
        List().InsertSorted(scene.Get());
    }
    List().UpdateTimes();
    RefPtr<ClipList> before = List().Clone();
    // A function and not a pointer, because each menu command gives the clip a new menu object; a
    // pointer kept from before would show the old links.
    auto shown = [&] { return dynamic_cast<DiscMenu*>(menu_clip->GetAsset()); };
    auto chapter_at = [&](Timecode t) { return List().FindClipAt(t, track::kMenu, asset_type::kDiscChapter); };

    // One target: a new chapter there, and the first free button leads to it.
    MenuSetLinkCommand one(50, DiscMenuCommand::kFirstFreeButton, 200);
    // IsEnabled has to find out whether the link can be made, and the comparison below shows that
    // it leaves no chapter or link behind.
    ASSERT_TRUE(one.IsEnabled());
    EXPECT_TRUE(List().Equals(*before)) << "asking changes nothing";
    one.Execute(true, false);
    const Clip* chapter = chapter_at(200);
    ASSERT_NE(chapter, nullptr);
    // The program takes back at once a command that leaves the list failing its check.
    EXPECT_TRUE(List().VerifyTimes(false, true)) << "a chapter marker has no source of its own to outrun";
    ASSERT_NE(shown(), menu.Get());
    // A button stores the link id of the chapter's clip, not a position in the list, so the link
    // does not depend on where the clip stands.
    EXPECT_EQ(shown()->GetButtonTarget(0), chapter->GetLinkId());
    EXPECT_FALSE(MenuSetLinkCommand(50, 0, 200).IsEnabled()) << "that link exists";

    // The clear drops the link; undo brings it back.
    MenuClearLinkCommand clear(50, DiscMenuCommand::kEveryButton);
    ASSERT_TRUE(clear.IsEnabled());
    clear.Execute(true, false);
    EXPECT_EQ(shown()->GetButtonTarget(0), 0);
    // No button has a link any more, so there is nothing left to clear.
    EXPECT_FALSE(MenuClearLinkCommand(50, DiscMenuCommand::kEveryButton).IsEnabled());
    GetUndoer().OnUndo();
    // The marker is looked up again, because clear and undo may have replaced its clip.
    EXPECT_EQ(shown()->GetButtonTarget(0), chapter_at(200)->GetLinkId());
    // Takes back the link command itself, and with it the chapter marker it had made.
    GetUndoer().OnUndo();
    EXPECT_TRUE(List().Equals(*before));

    // A target on the menu itself links the scenes that follow it.
    MenuSetLinkCommand(50, DiscMenuCommand::kFirstFreeButton, 50).Execute(true, false);
    for (const Timecode start : {Timecode(100), Timecode(2000), Timecode(3900)}) {
        SCOPED_TRACE(start.GetValue());
        const Clip* marker = chapter_at(start);
        ASSERT_NE(marker, nullptr);
        bool linked = false;
        // The order in which scenes get their buttons is left open: it is enough that some button
        // leads to the marker.
        for (int i = 0; i < shown()->GetButtonCount(); ++i) linked |= shown()->GetButtonTarget(i) == marker->GetLinkId();
        EXPECT_TRUE(linked);
    }

    // Automatic return: the setting on a copy, return markers with it, all in one undo.
    const size_t count = List().GetCount();
    MenuAutoReturnCommand(50, true).Execute(true, false);
    EXPECT_TRUE(shown()->IsAutoReturn());
    EXPECT_GT(List().GetCount(), count);
    // One undo has to remove the setting and the markers together; a marker left over would show
    // in the count.
    GetUndoer().OnUndo();
    EXPECT_FALSE(shown()->IsAutoReturn());
    EXPECT_EQ(List().GetCount(), count);

    // A return marker that leads back to the menu, once.
    DiscTrackEndCommand back(50, 3000);
    ASSERT_TRUE(back.IsEnabled());
    back.Execute(true, false);
    const Clip* jump = List().FindClipAt(3000, track::kMenu, asset_type::kDiscJump);
    ASSERT_NE(jump, nullptr);
    // The jump leads to the link id of the menu's clip. That clip stayed in place while its menu
    // object was exchanged.
    EXPECT_EQ(dynamic_cast<const DiscJump*>(jump->GetAsset())->GetTarget(), menu_clip->GetLinkId());
    // The return marker is there already, so a second one at the same place is not offered.
    EXPECT_FALSE(DiscTrackEndCommand(50, 3000).IsEnabled());
    EXPECT_FALSE(DiscTrackEndCommand(50, 50).IsEnabled()) << "not on a menu";
}

}  // namespace
}  // namespace fw::test

namespace fw::test {
namespace {

// A ready menu of three buttons dropped from the album at a time of the movie, with the steps
// that wrap every drop.
struct MenuDropTest : EditCommandTest {
    // Lays three scenes end to end: 0-1900, 1900-3800 and 3800-5700. Each insert is an undo entry
    // that lies below the steps of the tests.
    MenuDropTest() {
        for (const Timecode start : {Timecode(0), Timecode(1900), Timecode(3800)})
            InsertScene(start, 1900);
    }
    // The clip lies on no track and its three buttons have target 0, so a link found after the
    // drop was made by the drop.
    static RefPtr<ClipList> MenuList() {
        RefPtr<DiscMenu> menu = new DiscMenu;
        RefPtr<MenuButtonList> buttons = new MenuButtonList;
        for (int i = 0; i < 3; ++i) buttons->SetAt(i, new MenuButton(0, 0, 0, 0, false));
        menu->SetButtonList(buttons.Get());
        RefPtr<Clip> clip = new Clip(menu.Get(), 0, track::kAll);
        clip->SetDuration(100, false);
        return Drop(clip);
    }
    // The helper is prepared before the insert, while the movie still shows what the menu will
    // land on, and does its linking after it. The helper's drop state is returned, or -1 if the
    // insert was not possible and nothing was done.
    int DropAt(Timecode time, int32_t track, const RefPtr<ClipList>& insert) {
        MenuHelper helper(&List());
        helper.PrepareDrop(*insert, time);
        InsertClipsCommand command(*insert, time, track, true);
        if (!command.IsEnabled()) return -1;
        command.Execute(true, false);
        helper.AfterMenuDrop();
        return helper.GetDropState();
    }
    // Null when no menu lies at the time, so callers have to check before they use it.
    DiscMenu* MenuAt(Timecode time) {
        Clip* clip = List().FindClipAt(time, track::kAll, asset_type::kDiscMenu);
        return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
    }
};

TEST_F(MenuDropTest, TheDropStateTellsANewMenuFromOneLandingOnAMenu) {
    MenuHelper helper(&List());
    helper.PrepareDrop(*Drop(MakeClip(asset_type::kScene, 0, 50, track::kAll)), 0);
    EXPECT_EQ(helper.GetDropState(), 0) << "no menu in the drop";
    helper.PrepareDrop(*MenuList(), 0);
    EXPECT_EQ(helper.GetDropState(), 1);
    // With setting 0 the drop adds no links, so the movie has just the menu and the scenes for the
    // checks below.
    GetSettings()->SetDefaultMenu(0);
    ASSERT_EQ(DropAt(0, track::kVideo1, MenuList()), 1);
    // The menu dropped before lies at 0-100, so 50 is inside it and 0 is its start.
    helper.PrepareDrop(*MenuList(), 50);
    EXPECT_EQ(helper.GetDropState(), 2) << "inside a menu that began before";
    helper.PrepareDrop(*MenuList(), 0);
    EXPECT_EQ(helper.GetDropState(), 1) << "at the start of a menu on the main track";
    // Without a clip list the helper has nothing to look at, and even a menu in the drop gives
    // state 0.
    MenuHelper none(nullptr);
    none.PrepareDrop(*MenuList(), 0);
    EXPECT_EQ(none.GetDropState(), 0);
}

TEST_F(MenuDropTest, TheDefaultMenuSettingDecidesHowANewMenuIsLinked) {
    const struct {
        int setting;
        bool linked, scene_index, auto_return;
    } cases[] = {{0, false, false, false}, {1, true, true, false}, {2, true, true, true}, {7, false, false, false}};
    // Taken after the constructor's inserts, so the way back ends at a movie with its three
    // scenes.
    RefPtr<ClipList> before = List().Clone();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        GetSettings()->SetDefaultMenu(c.setting);
        ASSERT_EQ(DropAt(0, track::kVideo1, MenuList()), 1);
        DiscMenu* menu = MenuAt(0);
        ASSERT_NE(menu, nullptr);
        // A target above 0 is the link id of a chapter; an unlinked button has 0.
        EXPECT_EQ(menu->GetButtonTarget(0) > 0, c.linked);
        EXPECT_EQ(menu->IsSceneIndex(), c.scene_index);
        EXPECT_EQ(menu->IsAutoReturn(), c.auto_return);
        const int returns = List().CountClips(track::kMenu, asset_type::kDiscJump, selection::kAny);
        // Setting 2 adds return markers to what setting 1 does. The unknown value 7 behaves like
        // 0.
        EXPECT_EQ(returns > 0, c.auto_return);
        while (GetUndoer().CanUndo(nullptr) && !List().Equals(*before)) GetUndoer().OnUndo();
        // The number of steps differs with the setting, so the loop above undoes until the list
        // equals the copy. The comparison also stops it before it takes back the constructor's
        // scenes.
        ASSERT_TRUE(List().Equals(*before)) << "every step of the drop undoes";
    }
}

}  // namespace
}  // namespace fw::test
