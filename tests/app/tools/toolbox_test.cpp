/*
 * Creates a Toolbox inside the fixture's main window and checks which tool it picks, which page
 * and buttons it shows, and what an undo brings back. Some selections run as commands, others are
 * direct calls on the toolbox; either way the outcome is read back from the toolbox itself. Tests
 * that need clips put them in the movie's list, update the times, set the selection and then seek,
 * because the tool on show depends on both position and selection. The effect test also installs a
 * view state that passes the commands' calls on to the toolbox.
 */
#include "app/tools/toolbox.h"

#include <gtest/gtest.h>

#include "app/model/undoer.h"
#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/model/effect_list.h"
#include "app/tools/effect_tool.h"
#include "platform/ui/app.h"
#include "app/foundation/astring.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "app/tools/frame_grabber_tool.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/photo_tool.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox_commands.h"
#include "app/tools/video_tool.h"
#include "app/uikit/ui_colors.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/model/title_archive.h"
#include "titler/render/size_box.h"
#include "support/contrast.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

class ToolboxTest : public ToolsTest {
protected:
    ToolboxTest() {
        EXPECT_TRUE(_toolbox.Create(&_parent, 8, 52));
        // The toolbox commands are given no toolbox of their own, so the tests depend on this
        // registration to have them act on _toolbox.
        SetStandaloneToolbox(&_toolbox);
    }
    // A destructor's body runs before the members are destroyed, so the registration is withdrawn
    // while _toolbox still exists.
    ~ToolboxTest() override { SetStandaloneToolbox(nullptr); }

    // As a member of the derived class it is destroyed before the fixture's _parent, the window it
    // was created in.
    Toolbox _toolbox;
};

TEST_F(ToolboxTest, TheClipAtThePositionChoosesTheTool) {
    // A scene from 0 to 50 on the main track, a still from 50 to 150, and a selected still over
    // the scene on the title track.
    List().AddTail(MakeClip(2, 0, 50, track::kVideo1).Get());
    List().UpdateTimes();
    // The still is left unselected, so that the table below turns on the position and not on a
    // selection.
    RefPtr<Clip> still = AddStill(50, 100, false);
    struct Case {
        Timecode position;
        Tool* tool;
        int graphic_kind;
    };
    // Position 10 falls in the scene, 60 in the still, and 400 lies past the last clip, where the
    // video tool is expected again. In the two video cases the expected kind is the current tool
    // id, read once here before the first seek.
    const Case cases[] = {
        {10, _toolbox.GetVideoTool(), _toolbox.GetCurrentToolId()},
        {60, _toolbox.GetPhotoTool(), Toolbox::kPhotoTool},
        {400, _toolbox.GetVideoTool(), _toolbox.GetCurrentToolId()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        GetMovie().SeekPlayee(c.position);
        EXPECT_EQ(_toolbox.GetClipTool(), c.tool);
        EXPECT_EQ(_toolbox.GetGraphicKind(), c.graphic_kind);
    }
    // A selected clip wins over an unselected one at the same position.
    RefPtr<Clip> title_still = new Clip(new GraphicAsset(HomePath("logo.png")), 0, track::kGraphic);
    title_still->SetDuration(50, false);
    List().AddTail(title_still.Get());
    List().UpdateTimes();
    title_still->SetSelected(true);
    // Position 10 gave the video tool in the table above. Now the title-track still, which runs
    // from 0 to 50, covers it as well, and the answer has to change to the photo tool.
    GetMovie().SeekPlayee(10);
    EXPECT_EQ(_toolbox.GetClipTool(), _toolbox.GetPhotoTool());
}

TEST_F(ToolboxTest, SelectingAToolOpensItsPageAndUndoClosesTheToolbox) {
    SelectToolCommand(Toolbox::kFrameGrabber, -1).Execute(true, false);
    EXPECT_EQ(_toolbox.GetCurrentToolId(), Toolbox::kFrameGrabber);
    EXPECT_EQ(_toolbox.GetCurrentTool(), _toolbox.GetFrameGrabberTool());
    EXPECT_EQ(_toolbox.GetPage(), Toolbox::kVideoPage);
    EXPECT_EQ(_toolbox.GetButtons()->GetShownSet(), ToolboxToolButtons::kVideoSet);
    EXPECT_TRUE(_toolbox.GetButtons()->Button(4).IsChecked()) << "the grabber's button";
    // No tool had been chosen before the command, so going back one step means a closed page and a
    // null current tool, not some other tool.
    GetUndoer().OnUndo();
    EXPECT_EQ(_toolbox.GetPage(), Toolbox::kClosed);
    EXPECT_EQ(_toolbox.GetCurrentTool(), nullptr);
}

TEST_F(ToolboxTest, AToolThatIsNotPartOfTheProgramIsNotOfferedAndItsButtonIsDisabled) {
    EXPECT_TRUE(_toolbox.CanShowTool(Toolbox::kCdTool));
    EXPECT_TRUE(_toolbox.CanShowTool(Toolbox::kMenuTool));
    EXPECT_TRUE(_toolbox.CanShowTool(Toolbox::kMusicGeneratorTool));
    EXPECT_TRUE(_toolbox.CanShowTool(Toolbox::kVoiceoverTool));
    EXPECT_TRUE(_toolbox.CanShowTool(Toolbox::kFrameGrabber));
    // The next test uses 2 as well, as one of the ids that name no tool.
    EXPECT_FALSE(_toolbox.CanShowTool(2));
    // On the sound page every button works.
    SelectToolCommand(Toolbox::kVolumeTool, -1).Execute(true, false);
    ASSERT_EQ(_toolbox.GetButtons()->GetShownSet(), ToolboxToolButtons::kAudioSet);
    // Buttons of other sets are skipped. Each one in the audio set must be enabled exactly when
    // CanShowTool accepts its tool, so the button state and the toolbox's own answer cannot drift
    // apart.
    for (int i = 0; i < ToolboxToolButtons::kButtonCount; ++i) {
        const ToolboxToolButtons::ButtonInfo& info = ToolboxToolButtons::kButtons[i];
        if (info.set != ToolboxToolButtons::kAudioSet) continue;
        SCOPED_TRACE(info.tool);
        // IsWindowEnabled returns a BOOL, in which any nonzero value means true, so it is turned
        // into a bool before the comparison.
        EXPECT_EQ(_toolbox.GetButtons()->Button(i).IsWindowEnabled() != FALSE, _toolbox.CanShowTool(info.tool));
    }
}

TEST_F(ToolboxTest, AnIdThatNamesNoToolChangesNothingAlsoWhenReadFromAnArchive) {
    // Starts from a known tool, so that an id which is ignored shows up as the frame grabber
    // staying current.
    SelectToolCommand(Toolbox::kFrameGrabber, -1).Execute(true, false);
    for (int32_t id : {2, 42, -5}) {
        SCOPED_TRACE(id);
        // As a stored project or a macro would bring it.
        XMemFile file;
        {
            CArchive out(&file, CArchive::store);
            SelectToolCommand(id, -1).Serialize(out);
            // An archive buffers what it stores, so it is closed before the file is rewound and
            // read.
            out.Close();
        }
        file.SeekToBegin();
        SelectToolCommand read;
        {
            CArchive in(&file, CArchive::load);
            read.Serialize(in);
        }
        // The unknown id survives the round trip unchanged. It is refused when the command is
        // asked whether it is enabled or is executed, not while it is loaded.
        EXPECT_EQ(read.GetToolId(), id);
        EXPECT_FALSE(read.IsEnabled());
        // Executed although IsEnabled said no, to show that Execute itself leaves the toolbox as
        // it was.
        read.Execute(true, false);
        EXPECT_EQ(_toolbox.GetCurrentToolId(), Toolbox::kFrameGrabber);
        EXPECT_NE(_toolbox.GetCurrentTool(), nullptr);
        // The same id given straight to the toolbox, without a command in between, must be ignored
        // too.
        _toolbox.SelectTool(id, false, 2);
        EXPECT_EQ(_toolbox.GetCurrentToolId(), Toolbox::kFrameGrabber);
    }
    EXPECT_EQ(_toolbox.GetPage(), Toolbox::kVideoPage);
    EXPECT_NE(_toolbox.GetCurrentTool(), nullptr);
}

TEST_F(ToolboxTest, ClosingAndOpeningAPageKeepTheToolLastShownThereAndMakeNoUndoStepOfTheirOwn) {
    // Selected by a direct call, not by a command. The undo count at the end of the test shows
    // that this adds no step.
    _toolbox.SelectTool(Toolbox::kFrameGrabber, false, 2);
    CloseToolboxCommand().Execute(true, false);
    EXPECT_EQ(_toolbox.GetPage(), Toolbox::kClosed);
    OpenToolboxCommand(Toolbox::kVideoPage).Execute(true, false);
    EXPECT_EQ(_toolbox.GetCurrentToolId(), Toolbox::kFrameGrabber);
    // One undo takes both back, to the toolbox as it was before them.
    GetUndoer().OnUndo();
    EXPECT_EQ(_toolbox.GetPage(), Toolbox::kVideoPage);
    EXPECT_EQ(_toolbox.GetCurrentToolId(), Toolbox::kFrameGrabber);
    // One OnUndo has emptied the stack, so closing and opening again had left a single step
    // between them.
    EXPECT_EQ(GetUndoer().GetUndoCount(), 0u);
}

TEST_F(ToolboxTest, WithTheTitleEditorCurrentNoSelectorButtonShows) {
    _toolbox.SelectTool(Toolbox::kFrameGrabber, false, 2);
    ToolboxToolButtons& buttons = *_toolbox.GetButtons();
    buttons.SetPressed(Toolbox::kTitleEditor);
    // The style bit tells whether this button itself is hidden; IsWindowVisible would also depend
    // on the windows around it.
    for (int i = 0; i < ToolboxToolButtons::kButtonCount; ++i) EXPECT_FALSE(buttons.Button(i).GetStyle() & WS_VISIBLE) << i;
    // One call has to check two buttons, 0 and 7, because the clip tool has a button in more than
    // one set.
    buttons.SetPressed(Toolbox::kClipTool);
    EXPECT_TRUE(buttons.Button(0).GetStyle() & WS_VISIBLE);
    EXPECT_TRUE(buttons.Button(0).IsChecked());
    EXPECT_TRUE(buttons.Button(7).IsChecked()) << "the audio set's clip button is pressed too";
}

TEST_F(ToolboxTest, TheToolsStandWhereTheyStoodOnceTheTitleEditorCloses) {
    _toolbox.SelectTool(Toolbox::kFrameGrabber, false, 2);
    ASSERT_NE(_toolbox.GetKiroTool(true), nullptr);
    // Gives the toolbox's rectangle in client coordinates of _parent, so that the comparisons do
    // not depend on where the parent stands on the screen.
    auto place = [&] {
        CRect r;
        _toolbox.GetWindowRect(&r);
        _parent.ScreenToClient(&r);
        return r;
    };
    const CRect before = place();
    _toolbox.SetEditRect(100, 100, 200, 180);
    _toolbox.SetEditState(1);
    _toolbox.ZoomTitleEditor(true);
    EXPECT_NE(place().TopLeft(), before.TopLeft()) << "the editor puts the toolbox at the tool origin";
    _toolbox.ZoomTitleEditor(false);
    EXPECT_EQ(place(), before);
    // Opened a second time, the editor still gives back the same place.
    _toolbox.ZoomTitleEditor(true);
    // A remembered place that the first round had spoilt, for example with the editor's own
    // position, would show up here.
    _toolbox.ZoomTitleEditor(false);
    EXPECT_EQ(place(), before);
}

// The title tool shows the chosen title under the playhead; a title that lies there unchosen is not
// called missing: the hint says to click it.
TEST_F(ToolboxTest, TheTitleToolNeverSaysThereIsNoTitleWhileOneIsUnderThePlayhead) {
    ASSERT_TRUE(StartPalTitler());
    GetTitler().Clear();
    // The title clip needs a real file to refer to, so the cleared titler is saved under the
    // extension that the string resources give, in lower case.
    const std::string file =
        HomePath("hello" + text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true)));
    ASSERT_TRUE(GetTitler().SaveToFile(file, false));
    List().AddTail(MakeClip(2, 0, 200, track::kVideo1).Get());
    RefPtr<Clip> title = new Clip(new GraphicAsset(file), 10, track::kGraphic);
    title->SetDuration(100, false);
    List().AddTail(title.Get());
    List().UpdateTimes();
    GetUi()->LoadColors();  // as the program does at its start
    GraphicTool* tool = _toolbox.GetGraphicTool();
    ASSERT_NE(tool, nullptr);
    CWnd* hint = tool->GetDlgItem(GraphicTool::kHint);
    ASSERT_NE(hint, nullptr);
    const std::string none = AString::LoadResourceString(ids::kGraphicHint);
    const std::string unchosen = AString::LoadResourceString(ids::kGraphicHintUnchosen);
    struct Case {
        Timecode position;
        bool selected;
        bool shows_title;
        std::string hint;
    };
    // The title runs from 10 to 110 over a main clip that runs to 200. Frame 20 is inside the
    // title, and there the selection alone decides between showing it and asking for a click.
    // Frame 150 is past the title but still inside the movie, so the hint is the one for no title
    // at all.
    const Case cases[] = {
        {20, true, true, {}},
        {20, false, false, unchosen},
        {150, false, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + (c.selected ? " selected" : " not selected"));
        title->SetSelected(c.selected);
        GetMovie().SeekPlayee(c.position);
        tool->UpdateDisplay();
        EXPECT_EQ(tool->GetClip() == title.Get(), c.shows_title);
        EXPECT_EQ((hint->GetStyle() & WS_VISIBLE) != 0, !c.shows_title);
        // The text is compared only when the hint is visible; the first case therefore carries an
        // empty string that is not looked at.
        if (!c.shows_title) {
            EXPECT_EQ(hint->GetWindowText(), c.hint);
        }
    }
    // The tool's labels and its hint stand out from its panel.
    const uint32_t panel = GetThemeColor("panel");
    for (const UINT id : {GraphicTool::kHint, GraphicTool::kNameLabel, GraphicTool::kDurationLabel}) {
        // The cast gives null both for a missing control and for one that is not an XStatic, so
        // the assertion below covers the two together.
        auto* label = dynamic_cast<XStatic*>(tool->GetDlgItem(id));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_GE(ContrastRatio(label->TextColour(), panel), kReadableContrast) << label->Text();
    }
}

// Hands the effect commands' choice of entry to the toolbox and has it follow every command, as the
// program's screen does.
struct EffectToolViewState : RecordingViewState {
    explicit EffectToolViewState(Toolbox& toolbox) : toolbox(toolbox) {}
    void SetEffectToolPendingSelection(int rebuild, int index) override {
        toolbox.SetEffectToolPendingSelection(rebuild, index);
    }
    void SelectEffectAfterCommand(int rebuild, EffectType* type) override {
        toolbox.SelectEffectAfterCommand(rebuild, type);
    }
    void SelectEffectToolEntry(int index) override { toolbox.SelectEffectToolEntry(index); }
    // The end of every command lets the open tool follow the movie.
    void UpdateCommandStates() override { toolbox.FollowSelection(); }
    // Held by reference, so the toolbox has to outlive this view state.
    Toolbox& toolbox;
};

// An effect added from the browser is the one the tool goes on with: its row is selected and the
// editor shows its settings, also when it lands below the effects the clip had already.
TEST_F(ToolboxTest, AnEffectAddedFromTheBrowserIsSelectedAndShownInTheEditor) {
    InstallEffectManager(std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{new SpeedPlugin}, nullptr));
    EffectToolViewState screen(_toolbox);
    SetViewState(&screen);
    EffectTool* tool = nullptr;
    // Undoes the set-up on every way out of the test, since a failed ASSERT returns early. The
    // order matters: the editor drops its effect controls while the effect manager still exists,
    // then the manager is shut down, and last the fixture's view state replaces screen, which is
    // about to be destroyed.
    struct Uninstall {
        // A reference to the pointer, because tool is still null when the guard is made and is set
        // later.
        EffectTool*& tool;
        ViewState& view;
        ~Uninstall() {
            if (tool) tool->Editor().ShowEffectControls(-1);
            ShutDownEffectManager();
            SetViewState(&view);
        }
    } uninstall{tool, _view};
    RefPtr<Clip> scene = MakeClip(asset_type::kScene, 0, 100, track::kVideo1);
    List().AddTail(scene.Get());
    List().UpdateTimes();
    scene->SetSelected(true);
    GetMovie().SeekPlayee(10);
    SelectToolCommand(Toolbox::kVideoEffects, -1).Execute(true, false);
    tool = dynamic_cast<EffectTool*>(_toolbox.GetCurrentTool());
    ASSERT_NE(tool, nullptr);
    PumpPending();
    EffectToolBrowser& browser = tool->Browser();
    // The second round starts with the first round's effect already on the clip, which is where a
    // selection could wrongly stay on the older effect.
    for (const char* name : {"Strobe", "Speed"}) {
        SCOPED_TRACE(name);
        // Each round goes back to browsing first, as the one before it ended with the editor
        // showing the effect just added.
        tool->SetBrowsing(true);
        EffectEffectListBox& effects = browser.Effects();
        int row = -1;
        // A row's item data holds the index of its effect type, so the row is found by looking up
        // that type's name; row numbers and type indexes need not agree.
        for (int i = 0; i < effects.GetCount(); ++i)
            if (GetEffectManager()->GetTypeAt(int(effects.GetItemData(i)))->GetName() == name) row = i;
        ASSERT_GE(row, 0);
        effects.SetCurSel(row);
        // A double click on the row adds the effect, as the Add button does.
        browser.SendMessage(WM_COMMAND, MAKEWPARAM(effects.GetDlgCtrlID(), LBN_DBLCLK), LPARAM(effects.m_hWnd));
        PumpPending();
        EffectList* uses = scene->GetEffectList();
        ASSERT_NE(uses, nullptr);
        EffectType* added = GetEffectManager()->FindTypeByName(name);
        ASSERT_NE(added, nullptr);
        ASSERT_GE(uses->IndexOf(added), 0);
        // The tool reports its selection as an index into the manager's types but the shown effect
        // as a type pointer, so the two checks cover the selected row and the editor separately.
        EXPECT_EQ(tool->GetSelectedEffectType(), GetEffectManager()->IndexOfType(added->GetGuid()));
        EXPECT_EQ(tool->GetShownEffectType(), added);
    }
}

}  // namespace
}  // namespace fw::test
