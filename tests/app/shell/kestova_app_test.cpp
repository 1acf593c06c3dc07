#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/albums/album_tab.h"
#include "app/albums/library.h"
#include "app/foundation/registry_key.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_capture.h"
#include "app/foundation/timecode.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/macro.h"
#include "app/model/movie.h"
#include "app/model/pan_list.h"
#include "app/model/source_tape.h"
#include "app/model/track_info.h"
#include "app/model/undoer.h"
#include "app/model/view_state.h"
#include "app/disc/disc_creater.h"
#include "app/export/disc_conformer.h"
#include "app/shell/about_dlg.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/credits.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/kestova_view.h"
#include "app/shell/options/options_sheet.h"
#include "app/shell/set_mode_command.h"
#include "app/views/movie_wnd.h"
#include "resources/command_ids.h"
#include "app/views/storyboard/storyboard.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/uikit/program_messages.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/splash_screen.h"
#include "app/uikit/ui_colors.h"
#include "app/views/bgd_renderer.h"
#include "common/bitmap/dib.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/system/sync.h"
#include "platform/ui/system_events.h"
#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/find_dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/menu.h"
#include "resources/accelerator_ids.h"
#include "resources/string_ids.h"
#include "../disc/disc_segments.h"
#include "../model/model_fixture.h"
#include "running_program.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "titler/ui/panels/find_replace_box.h"

namespace fw {
namespace {

// ---- Crash recovery ---------------------------------------------------------------------------

TEST(CrashRecovery, RestoresTheAutosaveOfARunThatDidNotEndAndKeepsNamingItUntilTried) {
    const auto folder = test::ProcessHome().MakeFolder("recovery");
    const std::string autosave = (folder / "autosave1").string();
    const std::string captured = (folder / "capture.avi").string();
    std::ofstream(captured) << "x";
    struct Case {
        const char* name;
        int reset;
        std::string autosave_file;
        std::string expected_restore;
        std::string expected_captured;
    } const cases[] = {
        {"clean end", 0, autosave, "", captured},
        {"crash", 1, autosave, autosave, captured},
        {"out of memory", 2, autosave, autosave, captured},
        {"crash without autosave", 1, "", "", folder.string() + "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.Load();
        settings.SetReset(c.reset);
        settings.SetAutosaveFile(c.autosave_file);
        settings.SetCapturedVideoFile(captured);
        EXPECT_EQ(KestovaApp::DecideRestore(settings), c.expected_restore);
        EXPECT_EQ(settings.GetReset(), 1) << "running";
        EXPECT_EQ(settings.GetAutosaveFile(), c.autosave_file) << "kept until the restore is tried";
        EXPECT_EQ(settings.GetCapturedVideoFile(), c.expected_captured);
    }
}

// A run killed after it named its new autosave and before that one was in place: the start
// restores the last whole autosave instead, and no autosave at all when the setting names none.
TEST(CrashRecovery, RestoresTheLastWholeAutosaveWhenTheNamedOneNeverAppeared) {
    Settings settings;
    settings.Load();
    Settings* const before = GetSettings();
    SetSettings(&settings);
    const std::string first = Movie::GetAutosavePath(1), second = Movie::GetAutosavePath(2);
    struct Case {
        const char* name;
        std::string named;
        bool first_there, second_there;
        std::string expected_restore;
    } const cases[] = {
        {"new one missing", second, true, false, first},
        {"both there", second, true, true, second},
        {"neither there", first, false, false, ""},
        {"none named", "", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<std::string, bool> files[] = {{first, c.first_there}, {second, c.second_there}};
        for (const auto& [path, there] : files) {
            std::filesystem::remove(path);
            if (there) std::ofstream(path) << "x";
        }
        settings.SetReset(1);
        settings.SetAutosaveFile(c.named);
        EXPECT_EQ(KestovaApp::DecideRestore(settings), c.expected_restore);
        EXPECT_EQ(settings.GetAutosaveFile(), c.named);
    }
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    SetSettings(before);
}

TEST(RecentFiles, DropsTheUntitledMoviesAndKeepsTheOrderOfTheRest) {
    std::vector<std::string> files = {"/m/Holiday.fwm", "/m/Untitled.fwm", "/m/untitled.fdv", "/m/Beach.fwm",
                                      "/m/UNTITLED", "/m/Untitled 2.fwm"};
    KestovaApp::CleanRecentFileList(files, "Untitled");
    EXPECT_EQ(files, (std::vector<std::string>{"/m/Holiday.fwm", "/m/Beach.fwm", "/m/Untitled 2.fwm"}));
}

// ---- Small rules of the windows ---------------------------------------------------------------

TEST(AboutDlg, ShowsTheVersionWithoutItsBuildNumber) {
    EXPECT_EQ(AboutDlg::ShortVersion("9.1.2.3456"), "9.1.2");
    EXPECT_EQ(AboutDlg::ShortVersion("9"), "9");
    EXPECT_EQ(AboutDlg::ShortVersion(""), "");
}

TEST(WheelSeek, ANotchForwardGoesTwoSecondsBackAndWithCtrlOneFrame) {
    const int fps = Timecode::GetFramesPerSecond();
    struct Case {
        int accumulated, position, duration, expected;
    } const cases[] = {
        {120 * 2 * fps, 500, 1000, 500 - 2 * fps},   // one notch forward, no Ctrl
        {-120 * 2 * fps, 500, 1000, 500 + 2 * fps},  // one notch back
        {120, 500, 1000, 499},                       // with Ctrl: one frame
        {119, 500, 1000, 500},                       // less than a notch
        {120 * 2 * fps, 10, 1000, 0},                // not before the start
        {-120 * 2 * fps * 5, 990, 1000, 1000},       // not past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accumulated);
        EXPECT_EQ(KestovaView::WheelSeekTarget(c.accumulated, c.position, c.duration), c.expected);
    }
}

TEST(CreditsRoll, Holds156LinesAndOrdersItsBlocksByTheClock) {
    std::vector<uint32_t> first_headings;
    for (uint32_t tick : {0u, 16u, 32u, 48u}) {
        ResourceStringTable table;
        BuildCreditLines(table, tick, nullptr, nullptr, nullptr, 1, 2);
        EXPECT_EQ(table.Count(), 156);
        EXPECT_EQ(table.At(0).string_id, 52479u);
        EXPECT_EQ(table.At(table.Count() - 4).string_id, 52524u) << "the body ends with its last heading";
        first_headings.push_back(table.At(8).string_id);
    }
    EXPECT_EQ(first_headings, (std::vector<uint32_t>{52519, 52523, 52512, 52519}));
    ResourceStringTable full;
    for (int i = 0; i < ResourceStringTable::kCapacity; ++i) ASSERT_TRUE(full.Add(1, nullptr, 0));
    EXPECT_FALSE(full.Add(1, nullptr, 0));
    EXPECT_EQ(full.Count(), ResourceStringTable::kCapacity);
}

// ---- The whole program ------------------------------------------------------------------------

// Starts the program in this process, without the splash pause.
class RunningApp : public ::testing::Test {
protected:
    void SetUp() override {
        {
            // No box at start: the display warning is for the user's own display.
            Settings settings;
            settings.Load();
            settings.SetWarnDirectXCertified(0);
        }
        ASSERT_NO_FATAL_FAILURE(_program.Start());
        ASSERT_NE(_app.GetMainView(), nullptr);
        ASSERT_NE(KestovaFrame::Get(), nullptr);
    }
    void TearDown() override { _program.Stop(); }
    static std::vector<std::string> PopupTitles() {
        std::vector<std::string> titles;
        CMenu& bar = KestovaFrame::Get()->MenuBar();
        for (UINT i = 0; i < bar.GetMenuItemCount(); ++i) titles.push_back(bar.GetMenuString(i, MF_BYPOSITION));
        return titles;
    }

    test::RunningProgram _program;
    KestovaApp& _app = _program.App();
};

// Entering the capture mode without a capture device says that no camcorder answers; OK closes it.
struct ConnectionHintAnswered {
    ConnectionHintAnswered() {
        SetMessageBoxAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDOK; });
    }
    ~ConnectionHintAnswered() { SetMessageBoxAnswerer({}); }
};

TEST_F(RunningApp, ShowsSevenPopupsWithTheModesPopupFourthAndNoDeveloperPopup) {
    ConnectionHintAnswered hint;
    EXPECT_EQ(PopupTitles(), (std::vector<std::string>{"&File", "&Edit", "&View", "&Album", "T&oolbox", "&Setup", "&Help"}));
    _app.SetMode(KestovaApp::kMakeMovieMode);
    EXPECT_EQ(PopupTitles()[3], "&Make");
    _app.SetMode(KestovaApp::kCaptureMode);
    EXPECT_EQ(PopupTitles()[3], "&Capture");
    _app.SetMode(KestovaApp::kEditMode);
    EXPECT_EQ(PopupTitles()[3], "&Album");
    EXPECT_EQ(GetSettings()->GetMode(), KestovaApp::kEditMode);
}

TEST_F(RunningApp, CaptureModeShowsTheScenesPageWithoutTheAlbumTabs) {
    ConnectionHintAnswered hint;
    auto* library = dynamic_cast<Library*>(GetLibraryPanel());
    ASSERT_NE(library, nullptr);
    ASSERT_NE(library->GetTabs(), nullptr);
    const auto tabs_shown = [library] {
        CWnd* tab = library->GetTabs()->GetDlgItem(AlbumTab::kTabIds[3]);
        return tab != nullptr && (tab->GetStyle() & WS_VISIBLE) != 0;
    };
    GetViewState().SetAlbumType(3);
    ASSERT_EQ(library->GetAlbumType(), 3);
    EXPECT_TRUE(tabs_shown());
    _app.SetMode(KestovaApp::kCaptureMode);
    EXPECT_EQ(library->GetAlbumType(), 0);
    EXPECT_EQ(GetViewState().GetAlbumType(), 0);
    EXPECT_FALSE(tabs_shown());
    _app.SetMode(KestovaApp::kEditMode);
    EXPECT_TRUE(tabs_shown());
}

TEST_F(RunningApp, TheCaptureCommandsAreTheCaptureWindowsInCaptureModeAndGreyedElsewhere) {
    ConnectionHintAnswered hint;
    struct State : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    };
    const auto enabled = [&](UINT id) {
        State ui;
        ui.m_nID = id;
        EXPECT_TRUE(ui.DoUpdate(_app.GetMainView()));
        return ui.enabled;
    };
    const UINT commands[] = {ids::kCommandStartCapture, ids::kCommandStopCapture, ids::kCommandCaptureSplitScene,
                             ids::kCommandCaptureFile};
    for (UINT id : commands) EXPECT_FALSE(enabled(id)) << id << " outside capture mode";
    _app.SetMode(KestovaApp::kCaptureMode);
    CaptureWnd* capture = _app.GetMainView()->GetCaptureWnd(false);
    ASSERT_NE(capture, nullptr);
    // The prepared window offers to start a capture and to choose its file, and nothing to stop.
    ASSERT_EQ(capture->GetState(), CaptureWnd::kPrepared);
    EXPECT_TRUE(enabled(ids::kCommandStartCapture));
    EXPECT_TRUE(enabled(ids::kCommandCaptureFile));
    EXPECT_FALSE(enabled(ids::kCommandStopCapture));
    _app.SetMode(KestovaApp::kEditMode);
    for (UINT id : commands) EXPECT_FALSE(enabled(id)) << id << " back in edit mode";
}

// The Edit menu's second delete never reads like the first: for clips that are not a picture with its
// sound it says that it closes the gap.
TEST_F(RunningApp, TheEditMenusTwoDeleteCommandsReadDifferently) {
    struct State : CCmdUI {
        std::string text;
        void SetText(const std::string& words) override { text = words; }
    };
    CMenu* edit = KestovaFrame::Get()->MenuBar().GetSubMenu(KestovaFrame::kEdit);
    ASSERT_NE(edit, nullptr);
    std::string plain = edit->GetMenuString(ids::kCommandDelete, MF_BYCOMMAND);
    plain = plain.substr(0, plain.find('\t'));
    std::erase(plain, '&');
    ASSERT_EQ(plain, "Delete");

    ClipList* movie = Movie::GetCurrentClipList();
    RefPtr<Clip> music = test::MakeClip(asset_type::kWave, 0, 50, track::kMusic);
    movie->AddTail(music.Get());
    movie->UpdateTimes();
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "a music clip selected" : "nothing selected");
        music->SetSelected(selected);
        State ui;
        ui.m_nID = ids::kCommandDeleteAlternate;
        ui.DoUpdate(_app.GetMainView());
        EXPECT_FALSE(ui.text.empty());
        EXPECT_NE(ui.text, plain);
        EXPECT_NE(ui.text.find("gap"), std::string::npos) << ui.text;
    }
}

// While the title editor is open the File and Edit menus offer the title's own commands, each
// with its words, and grey what works on the project; once it closes they are the project's again.
TEST_F(RunningApp, WhileTheTitleEditorIsOpenTheMenusServeTheTitleAndGreyTheProjectsCommands) {
    // Whether a command is enabled; some handlers let the update go on after they set it.
    struct State : CCmdUI {
        std::optional<bool> enabled;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    };
    const auto enabled = [&](UINT id) {
        State ui;
        ui.m_nID = id;
        ui.DoUpdate(_app.GetMainView());
        EXPECT_TRUE(ui.enabled.has_value()) << id << " has no update handler";
        return ui.enabled.value_or(false);
    };
    // The commands of a popup, each checked for its words.
    const auto commands = [](KestovaFrame::Popup which) {
        std::vector<UINT> found;
        CMenu* popup = KestovaFrame::Get()->MenuBar().GetSubMenu(which);
        for (UINT i = 0; popup && i < popup->GetMenuItemCount(); ++i) {
            const UINT id = popup->GetMenuItemID(int(i));
            if (id == 0)
                continue;
            EXPECT_FALSE(popup->GetMenuString(i, MF_BYPOSITION).empty()) << "item " << i << " of popup " << which;
            found.push_back(id);
        }
        return found;
    };
    const auto has = [](const std::vector<UINT>& list, UINT id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    const UINT project[] = {ids::kCommandFileNew, ids::kCommandFileOpen, ids::kCommandFileSave,
                            ids::kCommandExportProject, ids::kCommandImportDvdTitles};
    const UINT title[] = {ids::kCommandTitleNew, ids::kCommandTitleImport, ids::kCommandCloseTitleEditorKeep,
                          ids::kCommandCloseTitleEditorDrop};
    for (UINT id : project) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(has(commands(KestovaFrame::kFile), ids::kCommandTitleNew));

    Titler& titler = GetTitler();
    titler.SetEditTarget(track::kGraphic, 0);
    ASSERT_TRUE(titler.SetEditClip(nullptr));
    for (uint32_t since = Clock::TickMs(); !titler.IsEditing() && Clock::TickMs() - since < 5000;) {
        PumpPending();
        Clock::SleepMs(20);
    }
    ASSERT_TRUE(titler.IsEditing());
    ASSERT_TRUE(_app.GetMainView()->IsTitleEditorActive());
    const std::vector<UINT> file = commands(KestovaFrame::kFile);
    for (UINT id : title) {
        EXPECT_TRUE(has(file, id)) << id;
        EXPECT_TRUE(enabled(id)) << id;
    }
    for (UINT id : project) EXPECT_FALSE(enabled(id)) << id << " while the title editor is open";
    (void)commands(KestovaFrame::kTitle);

    // The Edit menu's last entries are the title's find commands, and say so: choosing one opens
    // the title editor's find box in the form its words promise.
    CMenu* edit = KestovaFrame::Get()->MenuBar().GetSubMenu(KestovaFrame::kEdit);
    ASSERT_NE(edit, nullptr);
    const auto words = [&](UINT id) {
        std::string text = edit->GetMenuString(id, MF_BYCOMMAND);
        std::erase(text, '&');
        return text.substr(0, text.find('\t'));
    };
    EXPECT_EQ(words(ids::kCommandTitleFind), "Find...");
    EXPECT_EQ(words(ids::kCommandTitleFindNext), "Find next");
    EXPECT_EQ(words(ids::kCommandTitleReplace), "Replace...");
    for (const auto& [id, replaces] : {std::pair{ids::kCommandTitleFind, false}, {ids::kCommandTitleReplace, true}}) {
        SCOPED_TRACE(words(id));
        _app.GetMainView()->SendMessage(WM_COMMAND, id, 0);
        PumpPending();
        titler::FindReplaceBox* box = titler::FindReplaceBox::Current();
        ASSERT_NE(box, nullptr) << "the choice opens the find box";
        CWnd* replace = box->GetDlgItem(REPLACE_TEXT_ID);
        EXPECT_EQ(replaces, replace != nullptr && replace->IsWindowVisible() != FALSE);
        box->DestroyWindow();
        PumpPending();
    }

    _app.GetMainView()->SendMessage(WM_COMMAND, ids::kCommandCloseTitleEditorKeep, 0);
    PumpPending();
    ASSERT_FALSE(_app.GetMainView()->IsTitleEditorActive());
    for (UINT id : project) EXPECT_TRUE(enabled(id)) << id << " once the title editor is closed";
    EXPECT_FALSE(has(commands(KestovaFrame::kFile), ids::kCommandTitleNew));
    EXPECT_FALSE(has(commands(KestovaFrame::kEdit), ids::kCommandTitleFind));
}

TEST_F(RunningApp, ChoosingAnotherAlbumRedrawsTheStoryboardCellsThatShowedTheMovieSelected) {
    MovieWnd* wnd = MovieWnd::GetCurrent();
    ASSERT_NE(wnd, nullptr);
    ClipList* movie = Movie::GetCurrentClipList();
    for (int i = 0; i < 3; ++i) movie->AddTail(test::MakeClip(asset_type::kScene, i * 25, 25, track::kVideo1).Get());
    movie->UpdateTimes();
    wnd->SetViewType(MovieWnd::kStoryboard);
    auto* board = dynamic_cast<Storyboard*>(wnd->GetStoryboard(false));
    ASSERT_NE(board, nullptr);
    board->StopThread();
    board->Refresh();
    ClipSnapshot* cell = board->GetClipCell(1);
    ASSERT_TRUE(cell && cell->GetClip());
    cell->GetClip()->SetSelected(true);
    cell->GetClip()->SetShownSelected(true);
    cell->UpdateWindow();
    RECT dirty{};
    ASSERT_FALSE(cell->GetUpdateRect(&dirty));
    SetAlbumTypeCommand(3).Execute(true);
    EXPECT_FALSE(cell->GetClip()->IsSelected());
    EXPECT_FALSE(cell->GetClip()->IsShownSelected());
    EXPECT_TRUE(cell->GetUpdateRect(&dirty)) << "the cell is drawn again, unselected";
}

TEST_F(RunningApp, AScenePutInTheMovieWhileTheAlbumIsPlayedShowsInThePlayerAtItsOwnPlace) {
    ClipList* movie = Movie::GetCurrentClipList();
    for (int i = 0; i < 2; ++i) movie->AddTail(test::MakeClip(asset_type::kScene, i * 50, 50, track::kVideo1).Get());
    movie->UpdateTimes();
    Player* player = Player::GetCurrent();
    ASSERT_NE(player, nullptr);
    Playee* movie_playee = player->GetMoviePlayee();
    player->Seek(50);
    // A scene clicked in the album: the player shows it, 30 frames into its video.
    RefPtr<ClipList> album = new ClipList;
    album->AddTail(test::MakeClip(asset_type::kScene, 30, 40, track::kVideo1, "/media/album.avi").Get());
    album->UpdateTimes();
    Playee album_playee(Playee::NewId(), album.Get(), nullptr);
    player->SetPlayee(&album_playee);
    player->Seek(30);
    PumpPending();

    RefPtr<ClipList> dropped = new ClipList;
    dropped->AddTail(test::MakeClip(asset_type::kScene, 30, 40, track::kVideo1, "/media/album.avi").Get());
    dropped->UpdateTimes();
    InsertClipsCommand(*dropped, 100, track::kVideo1, true).Execute(true);
    PumpPending();
    EXPECT_EQ(player->GetPlayee(), movie_playee);
    EXPECT_EQ(player->GetPosition(), 100) << "the player stands at the start of the new clip";
    player->SetPlayee(movie_playee);
}

TEST_F(RunningApp, AMovieFileTheSettingsTakeLeadsTheRecentFilesUnlessItIsTheDefaultProject) {
    CRecentFileList* recent = Documents().RecentFiles();
    ASSERT_NE(recent, nullptr);
    Settings* settings = GetSettings();
    const std::string holiday = test::ProcessHome().Root().string() + "/Holiday.fwm";
    settings->SetMovieFile(holiday);
    ASSERT_FALSE(recent->Files().empty());
    EXPECT_EQ(recent->Files().front(), holiday);
    settings->SetMovieFile(test::ProcessHome().Root().string() + "/" + AString::LoadResourceString(ids::kDefaultProjectName) + ".fwm");
    EXPECT_EQ(recent->Files().front(), holiday);
    EXPECT_NE(settings->GetMovieFile(), holiday) << "the setting still takes the default project";
}

TEST_F(RunningApp, UndoingAModeSwitchTakesBackTheEditBeforeItToo) {
    Movie* movie = Movie::GetCurrent();
    ASSERT_NE(movie, nullptr);
    const int aspect = movie->GetAspect();
    KestovaFrame* frame = KestovaFrame::Get();
    frame->SendMessage(WM_COMMAND, ids::kCommandToggleAspect);  // the movie's aspect: an undoable edit
    PumpPending();
    EXPECT_NE(movie->GetAspect(), aspect);
    frame->SendMessage(WM_COMMAND, ids::kCommandMakeMovieMode);  // make movie
    PumpPending();
    EXPECT_EQ(_app.GetMode(), KestovaApp::kMakeMovieMode);
    std::string name;
    ASSERT_TRUE(GetUndoer().CanUndo(&name));
    EXPECT_EQ(name.find("Switch"), std::string::npos) << "the menus name the edit, not the switch: " << name;
    frame->SendMessage(WM_COMMAND, Undoer::kUndoCommand);
    PumpPending();
    EXPECT_EQ(_app.GetMode(), KestovaApp::kEditMode);
    EXPECT_EQ(movie->GetAspect(), aspect);
}

// A passing message on the make-movie panel (an autosave's) gives the panel's own status back when
// it is cleared; a status the panel set meanwhile stays.
TEST_F(RunningApp, AMessageOnTheMakeMoviePanelGivesItsStatusBackWhenCleared) {
    KestovaFrame::Get()->SendMessage(WM_COMMAND, ids::kCommandMakeMovieMode);
    PumpPending();
    ASSERT_EQ(_app.GetMode(), KestovaApp::kMakeMovieMode);
    Conformer* panel = GetCurrentConformer(true);
    ASSERT_NE(panel, nullptr);
    panel->SetStatus("Choose a folder for the disc.", false, true);
    _app.ShowStatusMessage("Saving a copy of the movie...", false, 0);
    EXPECT_EQ(panel->GetStatusText(), "Saving a copy of the movie...");
    _app.ShowStatusMessage({}, false, 0);
    EXPECT_EQ(panel->GetStatusText(), "Choose a folder for the disc.");

    _app.ShowStatusMessage("Saving a copy of the movie...", false, 0);
    panel->SetStatus("Your disc is ready.", false, true);
    _app.ShowStatusMessage({}, false, 0);
    EXPECT_EQ(panel->GetStatusText(), "Your disc is ready.");
}

TEST_F(RunningApp, MarksAModifiedMovieInTheTitleAndAutosavesItWhenIdle) {
    Movie* movie = Movie::GetCurrent();
    KestovaFrame* frame = KestovaFrame::Get();
    EXPECT_EQ(frame->GetWindowText(), "Framewell - " + movie->GetTitle());
    movie->SetModifiedFlag(TRUE);
    EXPECT_EQ(frame->GetWindowText(), "Framewell - " + movie->GetTitle() + " *");
    Settings* settings = GetSettings();
    settings->SetAutosaveFrequency(0);
    settings->SetAutosaveDelay(0);
    _app.SetModifiedSince(1);
    _app.SetLastCommandTime(1);
    // The autosaves alternate between two files; the start may have written one already.
    const std::string first = Movie::GetAutosavePath(1), second = Movie::GetAutosavePath(2);
    const std::string before = settings->GetAutosaveFile();
    _app.GetMainView()->OnHousekeeping();
    const std::string saved = settings->GetAutosaveFile();
    EXPECT_EQ(saved, before == first ? second : first);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(settings->GetReset(), 1) << "a crash now restores it";
    // Not while another mode is shown.
    std::filesystem::remove(saved);
    _app.SetMode(KestovaApp::kMakeMovieMode);
    _app.SetModifiedSince(1);
    _app.GetMainView()->OnHousekeeping();
    EXPECT_FALSE(std::filesystem::exists(saved == first ? second : first));
}

TEST_F(RunningApp, OffersNoCommandWhoseToolOrOptionsPageIsNotPartOfTheProgram) {
    struct State : CCmdUI {
        bool enabled = true;
        void Enable(BOOL on) override { enabled = on != FALSE; }
    };
    // The CD and music tools, both capture pages and the tape, CD and disc pages are there. The
    // Title menu's Properties, Group and two Flip entries have a command nowhere.
    const struct {
        UINT id;
        bool enabled;
    } cases[] = {{ids::kCommandToolCd, true},
                 {ids::kCommandToolMusic, true},
                 {ids::kCommandToolVoiceover, true},
                 {ids::kCommandToolFrameGrabber, true},
                 {ids::kCommandOptionsCaptureSource, true},
                 {ids::kCommandOptionsCaptureFormat, true},
                 {ids::kCommandOptionsEdit, true},
                 {ids::kCommandOptionsCdVoiceover, true},
                 {ids::kCommandOptionsMakeTape, true},
                 {ids::kCommandOptionsMakeFile, true},
                 {ids::kCommandOptionsMakeMpeg, true},
                 {ids::kCommandOptionsRealMedia, true},
                 {ids::kCommandOptionsWindowsMedia, true},
                 {ids::kCommandOptionsMakeDisc, true},
                 {ids::kCommandTitleProperties, false},
                 {ids::kCommandTitleGroup, false},
                 {ids::kCommandTitleFlipHorizontal, false},
                 {ids::kCommandTitleFlipVertical, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        State ui;
        ui.m_nID = c.id;
        ASSERT_TRUE(ui.DoUpdate(_app.GetMainView()));
        EXPECT_EQ(ui.enabled, c.enabled);
    }
}

TEST_F(RunningApp, TheInsertTracksKeyFrameCommandsShowRemoveAndDeleteItsEnvelopes) {
    struct State : CCmdUI {
        bool enabled = true;
        int checked = -1;
        void Enable(BOOL on) override { enabled = on != FALSE; }
        void SetCheck(int check) override { checked = check; }
    };
    KestovaView* view = _app.GetMainView();
    const auto update = [&](UINT id) {
        State ui;
        ui.m_nID = id;
        EXPECT_TRUE(ui.DoUpdate(view));
        return ui;
    };
    MovieWnd* wnd = MovieWnd::GetCurrent();
    ASSERT_NE(wnd, nullptr);
    wnd->SetViewType(MovieWnd::kTimeline);
    // A track without sound has no volume change to delete, even at its start.
    wnd->SetInsertTrack(track::kSoundEffect, 0);
    for (const UINT id :
         {ids::kCommandDeleteVolumeKey, ids::kCommandDeleteBalanceKey, ids::kCommandDeleteFrontRearKey})
        EXPECT_FALSE(update(id).enabled) << id;
    ClipList* movie = Movie::GetCurrentClipList();
    RefPtr<Clip> sound = test::MakeClip(4, 0, 300, track::kSoundEffect, "/media/sound.wav");
    movie->AddTail(sound.Get());
    movie->UpdateTimes();
    const auto volume_keys = [&] { return GetViewState().GetTrackPanList(track::kSoundEffect, pan_kind::kVolume)->GetCount(); };
    const int plain = volume_keys();
    AddPanSettingCommand(track::kSoundEffect, PanSetting(300, 100), pan_kind::kVolume).Execute(true, false);
    ASSERT_EQ(volume_keys(), plain + 1);
    wnd->SetInsertTrack(track::kSoundEffect, 100);

    // Without a selected clip only the delete commands look at the insert position.
    EXPECT_FALSE(update(33051).enabled);
    EXPECT_FALSE(update(33253).enabled);
    sound->SetSelected(true);
    EXPECT_TRUE(update(33051).enabled);
    EXPECT_TRUE(update(33253).enabled);
    EXPECT_FALSE(update(33255).enabled) << "front-rear only for a surround movie";
    EXPECT_EQ(update(33253).checked, 1) << "the volume envelope is the one shown";
    view->SendMessage(WM_COMMAND, ids::kCommandShowBalanceKeys);
    EXPECT_EQ(update(33254).checked, 1);
    EXPECT_EQ(update(33253).checked, 0);
    view->SendMessage(WM_COMMAND, ids::kCommandShowVolumeKeys);

    // The key frame at the insert position can be deleted, one far from it cannot.
    EXPECT_TRUE(update(33090).enabled);
    wnd->SetInsertTrack(track::kSoundEffect, 200);
    EXPECT_FALSE(update(33090).enabled);
    wnd->SetInsertTrack(track::kSoundEffect, 100);
    view->SendMessage(WM_COMMAND, ids::kCommandDeleteVolumeKey);
    EXPECT_EQ(volume_keys(), plain);
    view->SendMessage(WM_COMMAND, Undoer::kUndoCommand);
    ASSERT_EQ(volume_keys(), plain + 1);

    // Removing the kind over the selection takes every key frame of it.
    view->SendMessage(WM_COMMAND, ids::kCommandRemoveVolumeKeys);
    EXPECT_LT(volume_keys(), plain + 1);
    EXPECT_EQ(GetViewState().GetTrackPanList(track::kSoundEffect, pan_kind::kVolume)->FindSegment(100), 0);
}

TEST_F(RunningApp, OpenAndSaveAskInTheDocumentManagersPromptInTheMoviesFolder) {
    std::vector<FileDialogRequest> asked;
    std::string answer;
    SetFileDialogAnswerer([&](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
        asked.push_back(request);
        FileDialogAnswer chosen;
        chosen.path = answer;
        chosen.filter_index = request.filter_index;
        return chosen;
    });
    // A name typed without its extension is saved as a movie file.
    const std::string folder = (std::filesystem::path(std::getenv("HOME")) / "Mes films").string();
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/voyage.fwm");  // left by an earlier run in this home
    answer = folder + "/voyage";
    KestovaFrame* frame = KestovaFrame::Get();
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS);
    PumpPending();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].filter.rfind("Framewell movies (*.fwm)|*.fwm|", 0), 0u) << asked[0].filter;
    EXPECT_EQ(Movie::GetCurrent()->GetPathName(), folder + "/voyage.fwm");
    EXPECT_TRUE(std::filesystem::exists(folder + "/voyage.fwm"));
    // Open proposes the movie's own file, in its folder; cancelled, the movie stays.
    answer.clear();
    frame->SendMessage(WM_COMMAND, ID_FILE_OPEN);
    PumpPending();
    SetFileDialogAnswerer(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_TRUE(asked[1].open);
    EXPECT_EQ(asked[1].folder_path, folder);
    EXPECT_EQ(asked[1].file_name, "voyage.fwm");
    EXPECT_EQ(Movie::GetCurrent()->GetPathName(), folder + "/voyage.fwm");
}

TEST_F(RunningApp, KeepsTheWorkingFilesOfTheOpenMovieWhenTheAssetManagerIsFirstAskedFor) {
    // A title's working file, as opening a movie writes it; the options pages ask for the asset
    // manager, which must not take it away.
    const std::filesystem::path temporary = std::filesystem::path(Movie::GetAutosavePath(1)).parent_path();
    std::filesystem::create_directories(temporary);
    const std::filesystem::path title = temporary / "_x0042.ttl";
    std::ofstream(title) << "a title";
    ASSERT_NE(_app.GetAssetManager(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(title));
}

TEST_F(RunningApp, TakesAMacroPathOfExactlyTheBytesHandedOverAndNoMore) {
    KestovaView* view = _app.GetMainView();
    const char bytes[] = {'/', 'm', '.', 'x', 'm', 'l', 'j', 'u', 'n', 'k'};
    COPYDATASTRUCT data;
    data.dwData = 1;
    data.cbData = 6;
    data.lpData = bytes;
    EXPECT_EQ(view->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    EXPECT_EQ(view->GetMacroPath(), "/m.xml");
    data.dwData = 2;
    EXPECT_EQ(view->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
    std::string huge(100000, 'a');
    data.dwData = 1;
    data.cbData = static_cast<DWORD>(huge.size());
    data.lpData = huge.data();
    EXPECT_EQ(view->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), FALSE);
    EXPECT_EQ(view->GetMacroPath(), "/m.xml");
    EXPECT_EQ(view->SendMessage(KestovaView::kMacroIsPlaying), 0);
    // A load of a file that holds no macro says so; playing it ends at once.
    view->SetMacroPath((test::ProcessHome().Root() / "missing.xml").string());
    EXPECT_EQ(view->SendMessage(KestovaView::kMacroLoadFile), 0);
    EXPECT_EQ(view->GetStatusText(), "Loading Macro failed.");
    EXPECT_EQ(view->SendMessage(KestovaView::kMacroNextStep), 0);
    EXPECT_EQ(view->GetStatusText(), "Macro playback done.");
}

TEST_F(RunningApp, RollsTheCreditsInThePlayersPlaceUntilAKeyIsPressed) {
    KestovaView* view = _app.GetMainView();
    bool rolled = false;
    RECT host{};
    int pause = -1;
    bool covered = false, focused = false;
    RunOnUiThread([&] {
        auto* credits = dynamic_cast<CreditsDlg*>(CWnd::GetCapture());
        if (!credits || !credits->Roll()) return;
        rolled = true;
        pause = credits->Roll()->Pause();
        credits->Roll()->GetParent()->GetWindowRect(&host);
        // It lies over the player, not under it.
        covered = ::GetWindow(view->m_hWnd, GW_CHILD) == credits->Roll()->GetParent()->m_hWnd;
        // Keys typed now are the dialog's.
        focused = ::GetFocus() == credits->m_hWnd;
        view->ScreenToClient(&host);
        MSG key{};
        key.hwnd = credits->m_hWnd;
        key.message = WM_KEYDOWN;
        key.wParam = 'A';
        credits->PreTranslateMessage(&key);
    });
    view->SendMessage(KestovaView::kCreditsMessage, 0, 0);
    EXPECT_TRUE(rolled);
    EXPECT_EQ(pause, CreditsWnd::kFirstPause);
    EXPECT_TRUE(covered);
    EXPECT_TRUE(focused);
    const RECT player = view->PlayerRect();
    EXPECT_EQ(host.left, player.left);
    EXPECT_EQ(host.top, player.top);
    EXPECT_EQ(CWnd::GetCapture(), nullptr) << "the roll ended";
}

TEST_F(RunningApp, TheAboutBoxWaitsThreeSecondsThenScrollsItsCredits) {
    std::string version;
    std::vector<int> offsets;
    COLORREF paper = 0;
    RunOnUiThread([&] {
        auto* about = dynamic_cast<AboutDlg*>(CWnd::GetActiveWindow());
        if (!about || !about->Scroller()) return;
        version = about->VersionText();
        CopyrightWnd& scroller = *about->Scroller();
        scroller.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        {
            CClientDC dc(&scroller);
            paper = dc.GetPixel(2, 2);
        }
        EXPECT_EQ(scroller.Pause() * static_cast<int>(CopyrightWnd::kTickMs), 3200);
        for (int tick = 0; tick < CopyrightWnd::kFirstPause; ++tick) scroller.Tick();
        offsets.push_back(scroller.Offset());
        scroller.Tick();
        scroller.Tick();
        offsets.push_back(scroller.Offset());
        // Through the whole text and back to the top, then the shorter pause.
        while (scroller.Offset() != 0) scroller.Tick();
        offsets.push_back(scroller.Pause());
        about->EndDialog(IDOK);
    });
    KestovaFrame::Get()->SendMessage(WM_COMMAND, ids::kCommandAbout);
    EXPECT_EQ(version, AboutDlg::ShortVersion(GetSettings()->GetProductVersion()));
    EXPECT_EQ(offsets, (std::vector<int>{0, -2, CopyrightWnd::kLaterPause}));
    EXPECT_EQ(paper, RGB(0x16, 0x18, 0x1D)) << "the credits lie in the box's dark well";
}

// The key that the Redo entries name redoes, in the main window and in the title editor, as does
// Ctrl+Shift+Z.
TEST_F(RunningApp, CtrlYAndCtrlShiftZRedoAsTheRedoEntriesSay) {
    for (const uint32_t id : {ids::kAcceleratorsMain, ids::kAcceleratorsTitleEditor}) {
        HACCEL table = ::LoadAccelerators(id);
        ASSERT_NE(table, nullptr) << id;
        std::vector<ACCEL> keys(static_cast<size_t>(::CopyAcceleratorTable(table, nullptr, 0)));
        ::CopyAcceleratorTable(table, keys.data(), static_cast<int>(keys.size()));
        ::DestroyAcceleratorTable(table);
        auto command_of = [&keys](BYTE modifiers, WORD key) {
            for (const ACCEL& a : keys)
                if (a.key == key && (a.flags & (FCONTROL | FSHIFT | FALT)) == modifiers) return int(a.cmd);
            return 0;
        };
        EXPECT_EQ(command_of(FCONTROL, 'Y'), 37001) << id;
        EXPECT_EQ(command_of(FCONTROL | FSHIFT, 'Z'), 37001) << id;
        EXPECT_EQ(command_of(FCONTROL, 'Z'), 37000) << id;
    }
}

// The Windows Media page's preset and profile boxes are wide enough for their longest entries.
TEST_F(RunningApp, TheWindowsMediaPageShowsItsPresetsAndProfilesWhole) {
    std::vector<std::string> cut;
    int entries = 0;
    RunOnUiThread([&] {
        auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::GetActiveWindow());
        CPropertyPage* page = sheet ? sheet->GetActivePage() : nullptr;
        if (!page) return;
        for (const int id : {2068, 2069}) {
            auto* box = dynamic_cast<CComboBox*>(page->GetDlgItem(id));
            if (!box) continue;
            CRect client;
            box->GetClientRect(&client);
            CClientDC dc(box);
            CFont* old = dc.SelectObject(box->GetFont());
            // The entry's text beside the drop-down button, with the box's padding.
            for (int i = 0; i < box->GetCount(); ++i, ++entries) {
                const std::string text = box->GetLBText(i);
                if (dc.GetTextExtent(text).cx + 32 > client.Width()) cut.push_back(text);
            }
            dc.SelectObject(old);
        }
        sheet->EndDialog(IDCANCEL);
    });
    KestovaFrame::Get()->SendMessage(WM_COMMAND, ids::kCommandOptionsWindowsMedia);
    EXPECT_GE(entries, 6) << "the presets, the custom entry and the profiles";
    EXPECT_TRUE(cut.empty()) << cut.front();
}

TEST_F(RunningApp, OpensTheHelpAtItsPageOrItsStartPage) {
    EXPECT_TRUE(ShowHelpTopic(3));
    EXPECT_EQ(std::filesystem::path(ui::ShownHelpPage()).filename(), "topic-3.html");
    EXPECT_TRUE(ShowHelpTopic(12)) << "no page of its own: the start page";
    EXPECT_EQ(std::filesystem::path(ui::ShownHelpPage()).filename(), "index.html");
    // Its window stands inside the screen, centred over the main window or on the screen, not in
    // a corner over everything.
    const RECT help = ui::ShownHelpWindowRect();
    CRect main;
    KestovaFrame::Get()->GetWindowRect(&main);
    const int screen_width = GetSystemMetrics(SM_CXSCREEN), screen_height = GetSystemMetrics(SM_CYSCREEN);
    const int centre = (help.left + help.right) / 2;
    EXPECT_TRUE(std::abs(centre - (main.left + main.right) / 2) <= 1 || std::abs(centre - screen_width / 2) <= 1)
        << "the help window stands at " << help.left << ", " << help.top;
    EXPECT_GT(help.left, 0);
    EXPECT_GE(help.top, 0);
    EXPECT_LE(help.right, screen_width);
    EXPECT_LE(help.bottom, screen_height);
}

// Where no title bar is drawn around it, the help window still closes with a button of its own.
TEST_F(RunningApp, TheHelpClosesWithItsOwnButton) {
    ASSERT_TRUE(ShowHelpTopic(0));
    fw::PumpPending();
    EXPECT_EQ(ui::ShownHelpButtons(), std::vector<std::string>{"Close"});
    ASSERT_TRUE(ui::PressHelpButton("Close"));
    EXPECT_TRUE(test::PumpUntil([] { return ui::ShownHelpPage().empty(); }, 2000)) << "the help window is still open";
}

// The start page names the keys that the Edit menu shows.
TEST_F(RunningApp, TheHelpNamesTheKeysTheMenuShows) {
    ASSERT_TRUE(ShowHelpTopic(0));
    std::ifstream page(ui::ShownHelpPage());
    ASSERT_TRUE(page);
    const std::string text((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<b>Undo</b> (Ctrl+Z)"), std::string::npos);
    EXPECT_NE(text.find("<b>Redo</b> (Ctrl+Y"), std::string::npos) << "the Edit menu shows Redo as Ctrl+Y";
}

// The help window takes the keys when it opens, so that Escape closes it and not the window it was
// asked from.
TEST_F(RunningApp, TheHelpTakesTheKeysAndEscapeClosesIt) {
    ASSERT_TRUE(ShowHelpTopic(3));
    fw::PumpPending();
    ASSERT_FALSE(ui::ShownHelpPage().empty());
    input::Key(VK_ESCAPE);
    EXPECT_TRUE(test::PumpUntil([] { return ui::ShownHelpPage().empty(); }, 2000)) << "the help window is still open";
    const RECT gone = ui::ShownHelpWindowRect();
    EXPECT_EQ(gone.right - gone.left, 0);
    EXPECT_TRUE(KestovaFrame::Get()->IsWindowVisible()) << "the main window stays";
}

}  // namespace

namespace test {

// An asset that notes, as the movie is written, which autosave the settings name at that moment.
class NamingWitnessAsset : public KindAsset {
    DECLARE_SERIAL(NamingWitnessAsset)

public:
    NamingWitnessAsset() : KindAsset(2, "/witness.avi", 0, 25) {}
    RefObject* Clone() const override { return new NamingWitnessAsset(*this); }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring() && GetSettings()) named_while_written.push_back(GetSettings()->GetAutosaveFile());
        KindAsset::Serialize(ar);
    }
    static inline std::vector<std::string> named_while_written;
};
IMPLEMENT_SERIAL(NamingWitnessAsset, KindAsset, VERSIONABLE_SCHEMA | 1)

}  // namespace test

namespace {

// The movie saved when the memory runs out is named before it is written, as every autosave is:
// a kill meanwhile leaves the setting naming a file that never appeared, beside the last whole
// autosave, which the next start then restores.
TEST_F(RunningApp, RunningOutOfMemorySavesTheMovieEvenWithAutosaveOffAndRestoresItNextTime) {
    GetSettings()->SetAutosaveEnable(0);
    Movie::GetCurrent()->SetModifiedFlag(TRUE);
    test::NamingWitnessAsset::named_while_written.clear();
    RefPtr<Asset> witness = new test::NamingWitnessAsset;
    Movie::GetCurrentClipList()->AddTail(new Clip(witness.Get(), 0, track::kVideo1));
    std::string shown;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        shown = request.text;
        return IDOK;
    });
    KestovaFrame::Get()->SendMessage(KestovaFrame::kOutOfMemory);
    SetMessageBoxAnswerer({});
    EXPECT_NE(shown.find("run out of memory"), std::string::npos) << shown;
    const std::string saved = GetSettings()->GetAutosaveFile();
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(test::NamingWitnessAsset::named_while_written, std::vector<std::string>{saved})
        << "named before it was written";
    EXPECT_EQ(GetSettings()->GetAutosaveEnable(), 0) << "the user's setting is kept";
    EXPECT_TRUE(_app.IsShuttingDown());
    PumpPending();  // the posted close ends the program
    EXPECT_EQ(KestovaFrame::Get(), nullptr);
    _app.ExitInstance();
    Settings settings;
    settings.Load();
    EXPECT_EQ(settings.GetReset(), 2);
    EXPECT_EQ(KestovaApp::DecideRestore(settings), saved);
    // The tests after this one start the program in the same home: afresh, and with autosave on.
    settings.SetReset(0);
    settings.SetAutosaveEnable(1);
}

TEST_F(RunningApp, StartsWithTheHardwareCoreAndThePlayerReloadedAtTheStart) {
    EXPECT_NE(_app.GetKalCore(), nullptr);
    Player* player = Player::GetCurrent();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetPosition(), 0);
    EXPECT_FALSE(player->IsStale()) << "the seek to the start loaded the playee";
}

TEST_F(RunningApp, PurgingCachesWaitsForTheRendererAndDropsThumbnailsFromLevelTwo) {
    ClipList* list = Movie::GetCurrentClipList();
    ASSERT_NE(list, nullptr);
    RefPtr<Clip> clip = test::MakeClip(asset_type::kScene, 0, 100, track::kVideo1);
    list->AddTail(clip.Get());
    list->UpdateTimes();
    RefPtr<Dib> picture = new Dib;
    picture->Create(8, 6, 24);
    // No thumbnail thread draws meanwhile: the purge alone changes the clip's picture.
    BgdRenderer::StopAll();
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        clip->SetThumbnail(picture.Get());
        // A renderer in its locked step holds the purge back until the step ends.
        std::atomic<bool> held{false}, step_done{false};
        std::thread renderer([&] {
            std::lock_guard step(GetBgdRendererLock());
            held = true;
            Clock::SleepMs(20);
            step_done = true;
        });
        while (!held) std::this_thread::yield();
        _app.ReleaseCaches(level);
        EXPECT_TRUE(step_done);
        renderer.join();
        EXPECT_EQ(clip->GetThumbnail().Get() == picture.Get(), level < 2);
    }
}

TEST_F(RunningApp, StatusMessagesGoToTheMakePanelWhileAMovieIsMade) {
    _app.ShowStatusMessage("Edited", false, 0);
    EXPECT_EQ(_app.GetMainView()->GetStatusText(), "Edited");
    _app.SetMode(KestovaApp::kMakeMovieMode);
    Conformer* panel = GetCurrentConformer(false);
    ASSERT_NE(panel, nullptr);
    _app.ShowStatusMessage("Rendering", true, 0);
    EXPECT_EQ(panel->GetStatusText(), "Rendering");
    EXPECT_TRUE(panel->IsStatusHighlighted());
    EXPECT_EQ(_app.GetMainView()->GetStatusText(), "Edited");
    _app.SetMode(KestovaApp::kEditMode);
}

// The make-disc panel, shown as the Make movie tab and the Disc button show it.
DiscConformer* ShowDiscPanel(KestovaApp& app) {
    app.SetMode(KestovaApp::kMakeMovieMode);
    MovieMakerWnd* window = GetMovieMakerWnd(false);
    if (!window) return nullptr;
    window->SelectConformer(kOutputDisc);
    return dynamic_cast<DiscConformer*>(window->GetConformer());
}

TEST_F(RunningApp, AFinishedDiscTakesTheProgressBarAwayFromThePlayer) {
    DiscConformer* panel = ShowDiscPanel(_app);
    ASSERT_NE(panel, nullptr);
    Player* player = Player::GetCurrent();
    ASSERT_NE(player, nullptr);
    // Part of the way through the burning, as the make leaves it when the recorder is done.
    panel->BeginProgress();
    player->SetProgress(40);
    player->SetSecondsRemaining(0);
    ASSERT_TRUE(player->IsProgressShown());
    panel->OnMakeComplete();
    EXPECT_FALSE(player->IsProgressShown()) << player->GetProgressCaption();
    EXPECT_EQ(player->GetMode(), KestovaApp::kMakeMovieMode) << "the player is back in its make-movie layout";
    EXPECT_EQ(panel->GetState(), IDLE);
    _app.SetMode(KestovaApp::kEditMode);
}

// The worker's last word stays on the status line after the disc is made: the idle refresh that
// follows once a second does not put the ready text back until the panel is shown again. A movie
// too long for the disc is said there too.
TEST_F(RunningApp, TheDiscPanelsStatusLineSaysADiscIsMadeUntilShownAgainAndWhenTheDiscIsTooSmall) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    movie->AddTail(test::MakeClip(asset_type::kScene, 0, 100, track::kVideo1).Get());
    movie->UpdateTimes();
    GetSettings()->SetDiscType(DiscConformer::kDvd);
    GetSettings()->SetDiscBurnOption(1);
    DiscConformer* panel = ShowDiscPanel(_app);
    ASSERT_NE(panel, nullptr);
    MovieMakerWnd* window = GetMovieMakerWnd(false);
    panel->Step();
    const std::string ready = panel->GetStatusText();
    ASSERT_NE(ready.find("ready to make your disc"), std::string::npos) << ready;

    // The burning state of a make whose worker compiles an image of two rendered segments.
    MovieFormat format;
    format.SetVideoStandard(MovieFormat::kNtsc);
    format.SetDiscFormat(MovieFormat::kDvd);
    RefPtr<ClipList> segments(new ClipList());
    segments->AddTail(test::DiscSegment("status_a", "testsrc=", 1, 0, format).Get());
    segments->AddTail(test::DiscSegment("status_b", "smptebars=", 1, 30, format).Get());
    segments->UpdateTimes();
    DiscCreater* worker = panel->GetCreater();
    ASSERT_TRUE(worker->StartMake(format, segments.Get(), segments.Get()));
    panel->SetState(BURNING_DISC);
    for (int i = 0; i < 2400 && !worker->IsIdle(); ++i) Clock::SleepMs(50);
    ASSERT_TRUE(worker->IsIdle());
    const std::string made = AString::LoadResourceString(ids::kDiscImageMade);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        panel->Step();
        EXPECT_EQ(panel->GetState(), IDLE);
        EXPECT_EQ(panel->GetStatusText(), made);
    }
    EXPECT_TRUE(panel->IsResultMade());

    window->SelectConformer(kOutputAvi);
    window->SelectConformer(kOutputDisc);
    ASSERT_EQ(window->GetConformer(), panel);
    panel->Step();
    EXPECT_EQ(panel->GetStatusText(), ready) << "shown again, the panel is ready for the next disc";
    // A disc too small for the movie is said before the create button is pressed.
    GetSettings()->SetDiscMediaType(1);
    GetSettings()->SetDiscCapacity(16);
    panel->ResetEstimates();
    panel->Step();
    EXPECT_EQ(panel->GetStatusText(), AString::LoadResourceString(ids::kMakeBlocked));
    GetSettings()->SetDiscMediaType(-1);
    GetSettings()->SetDiscCapacity(0);
    movie->RemoveAll();
    _app.SetMode(KestovaApp::kEditMode);
}

// The panel's times are those of the movie in it: after File > New and after another movie is
// opened, also once a disc is made, when no more space is needed until the movie is changed.
TEST_F(RunningApp, TheDiscPanelsTimesFollowTheMovieInIt) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    movie->AddTail(test::MakeClip(asset_type::kScene, 0, 200, track::kVideo1).Get());
    movie->UpdateTimes();
    GetSettings()->SetDiscType(DiscConformer::kDvd);
    GetSettings()->SetDiscBurnOption(1);
    DiscConformer* panel = ShowDiscPanel(_app);
    ASSERT_NE(panel, nullptr);
    // What the panel shows once its timers have run: its step, then its periodic refresh.
    auto shown = [&] {
        panel->Step();
        panel->RefreshDiskInfo();
        CWnd* label = panel->GetDlgItem(DiscConformer::kFirstInfoLabel + 4);
        return label ? label->GetWindowText() : std::string("no label");
    };
    // The movie's frames as the panel tells them, in whole seconds of the movie's standard.
    auto seconds = [](int frames) {
        std::string text = AString::LoadResourceString(ids::kDurationSeconds);
        return text.replace(text.find("%d"), 2,
                            std::to_string(frames / std::max(1, Timecode::GetFramesPerSecond())));
    };
    std::string now = shown();
    EXPECT_EQ(now, seconds(200));
    panel->BeginProgress();
    panel->OnMakeComplete();
    now = shown();
    EXPECT_EQ(now, seconds(200));
    EXPECT_EQ(panel->GetSpaceNeeded(), 0) << "the disc of this movie is made";
    // An edit after the make: the edited movie's disc is still to be made, and needs its space.
    movie->AddTail(test::MakeClip(asset_type::kScene, 200, 100, track::kVideo1).Get());
    movie->UpdateTimes();
    movie->Notify();
    now = shown();
    EXPECT_EQ(now, seconds(300));
    EXPECT_FALSE(panel->IsMakeDone());
    EXPECT_GT(panel->GetSpaceNeeded(), 0);
    // File > New.
    movie->RemoveAll();
    movie->Notify();
    now = shown();
    EXPECT_EQ(now, seconds(0));
    // A movie of four clips opened.
    for (int i = 0; i < 4; ++i)
        movie->AddTail(test::MakeClip(asset_type::kScene, 75 * i, 75, track::kVideo1).Get());
    movie->UpdateTimes();
    movie->Notify();
    now = shown();
    EXPECT_EQ(now, seconds(300));
    movie->RemoveAll();
    movie->Notify();
    _app.SetMode(KestovaApp::kEditMode);
}

TEST_F(RunningApp, TheFrameCannotBeMadeLargerOrSmallerThanItsLayout) {
    KestovaFrame* frame = KestovaFrame::Get();
    const SIZE largest = frame->MaximumTrackSize();
    ASSERT_GT(largest.cx, 0);
    frame->SetWindowPos(nullptr, 0, 0, largest.cx + 300, largest.cy + 200, SWP_NOZORDER | SWP_NOACTIVATE);
    CRect rect;
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), largest.cx);
    EXPECT_EQ(rect.Height(), largest.cy);
    frame->SetWindowPos(nullptr, 0, 0, largest.cx - 100, largest.cy - 100, SWP_NOZORDER | SWP_NOACTIVATE);
    frame->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), largest.cx) << "smaller would hide panels or need scroll bars";
}

TEST_F(RunningApp, TheSplashShowsOnTopUntilItIsKilled) {
    ASSERT_EQ(_app.GetSplash(), nullptr);
    _app.ShowSplash();
    SplashScreen* splash = _app.GetSplash();
    ASSERT_NE(splash, nullptr) << "the splash makes its own window";
    ASSERT_TRUE(splash->m_hWnd);
    EXPECT_TRUE(splash->IsWindowVisible());
    _app.RedrawSplash();
    _app.KillSplash();
    EXPECT_EQ(_app.GetSplash(), nullptr);
    _app.KillSplash();  // nothing to kill
}

TEST(ScrollExtent, IsTheLayoutUnlessMaximisedAndLeavesTheSizesForAnEmptyLayout) {
    const RECT layout{0, 0, 1016, 706};
    EXPECT_EQ(KestovaView::ScrollExtent(false, layout).cx, 1016);
    EXPECT_EQ(KestovaView::ScrollExtent(false, layout).cy, 706);
    EXPECT_EQ(KestovaView::ScrollExtent(true, layout).cx, 100);
    EXPECT_EQ(KestovaView::ScrollExtent(true, layout).cy, 100);
    EXPECT_EQ(KestovaView::ScrollExtent(false, RECT{10, 10, 10, 500}).cx, 0) << "no width: nothing changes";
}

// The main window never shows scroll bars: the view has room for its whole layout from the start,
// the frame is not made smaller than that, and nothing scrolls the panels away.
TEST_F(RunningApp, TheMainWindowHoldsItsLayoutAndNeverShowsScrollBars) {
    KestovaFrame* frame = KestovaFrame::Get();
    KestovaView* view = _app.GetMainView();
    Player* player = view->GetPlayer();
    ASSERT_NE(player, nullptr);
    const auto no_bars = [&] {
        CRect client, outer;
        view->GetClientRect(&client);
        view->GetWindowRect(&outer);
        EXPECT_EQ(client.Width(), outer.Width()) << "a vertical scroll bar";
        EXPECT_EQ(client.Height(), outer.Height()) << "a horizontal scroll bar";
        EXPECT_LE(view->GetTotalSize().cx, client.Width());
        EXPECT_LE(view->GetTotalSize().cy, client.Height());
    };
    const auto player_place = [&] {
        CRect r;
        player->GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r.TopLeft();
    };
    PumpPending();
    no_bars();
    CRect outer;
    view->GetWindowRect(&outer);
    EXPECT_EQ(outer.Width(), view->LayoutSize().cx);
    const CPoint home = player_place();
    const SIZE largest = frame->MaximumTrackSize();
    frame->SetWindowPos(nullptr, 0, 0, largest.cx - 200, largest.cy - 150, SWP_NOZORDER | SWP_NOACTIVATE);
    PumpPending();
    CRect now;
    frame->GetWindowRect(&now);
    EXPECT_EQ(now.Width(), largest.cx);
    EXPECT_EQ(now.Height(), largest.cy);
    no_bars();
    view->SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 120), 0);
    view->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 90), 0);
    EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
    EXPECT_EQ(player_place(), home);
    _app.SetMode(KestovaApp::kMakeMovieMode);
    _app.SetMode(KestovaApp::kEditMode);
    no_bars();
    EXPECT_EQ(player_place(), home);
}

// The main window ends where its panels do, with the margin the skin leaves at their sides below
// the lowest of them, in every mode: no empty band at the bottom and no panel cut off. The view
// stands under the menu bar, which the frame's height includes.
TEST_F(RunningApp, TheMainWindowEndsBelowItsLowestPanelByTheSideMarginInEveryMode) {
    ConnectionHintAnswered hint;
    KestovaFrame* frame = KestovaFrame::Get();
    KestovaView* view = _app.GetMainView();
    ASSERT_NE(view->GetMoviePanel(), nullptr);
    PumpPending();
    CRect client, place;
    frame->GetClientRect(&client);
    view->GetWindowRect(&place);
    frame->ScreenToClient(&place);
    EXPECT_GT(place.top, 0) << "the view lies under the menu bar";
    EXPECT_EQ(place.bottom, client.bottom);
    EXPECT_EQ(place.Height(), view->LayoutSize().cy);
    const auto in_view = [view](CWnd* child) {
        CRect r;
        child->GetWindowRect(&r);
        view->ScreenToClient(&r);
        return r;
    };
    const int margin = in_view(view->GetMoviePanel()->Window()).left;
    EXPECT_GT(margin, 0);
    for (const int mode : {KestovaApp::kEditMode, KestovaApp::kMakeMovieMode, KestovaApp::kCaptureMode}) {
        _app.SetMode(mode);
        PumpPending();
        LONG lowest = 0;
        for (CWnd* child = view->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
            if (child->IsWindowVisible()) lowest = std::max(lowest, in_view(child).bottom);
        CRect room;
        view->GetClientRect(&room);
        // A panel's own skin, scaled to the screen, may round a pixel away from its place's.
        EXPECT_NEAR(room.Height() - lowest, margin, 1) << "mode " << mode;
    }
    _app.SetMode(KestovaApp::kEditMode);
}

TEST_F(RunningApp, AMaximisedFrameOnAFullScreenLayoutStandsOnABackdropUntilRestored) {
    ResourceModules* modules = GetResourceModules();
    modules->SetScreenSizeForTest({1920, 1080});
    modules->ChooseSkinSize();
    ASSERT_TRUE(modules->IsFullScreenLayout());
    KestovaFrame* frame = KestovaFrame::Get();
    frame->SendMessage(WM_SIZE, SIZE_MAXIMIZED, 0);
    BackgroundWnd* backdrop = frame->GetBackgroundWindow();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_TRUE(backdrop->IsWindowVisible());
    frame->SendMessage(WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_EQ(frame->GetBackgroundWindow(), backdrop) << "made once";
    frame->SendMessage(WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(backdrop->IsWindowVisible());
    frame->SendMessage(WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_EQ(frame->GetBackgroundWindow(), nullptr);
    modules->SetScreenSizeForTest({0, 0});
    modules->ChooseSkinSize();
}

TEST_F(RunningApp, AnswersTheSystemsQuestionsAndEndsWithTheSession) {
    KestovaFrame* frame = KestovaFrame::Get();
    EXPECT_EQ(frame->SendMessage(QueryCancelAutoPlayMessage()), 1) << "no AutoPlay while the program is in front";
    HWND windows[2] = {frame->m_hWnd, nullptr};
    EXPECT_EQ(frame->SendMessage(KestovaFrame::kTitlerActivation, MAKEWPARAM(WA_ACTIVE, 0),
                                 reinterpret_cast<LPARAM>(windows)),
              0);
    EXPECT_EQ(frame->SendMessage(WM_QUERYENDSESSION), TRUE) << "an unmodified movie lets the session end";
    EXPECT_FALSE(_app.IsShuttingDown());
    // The session ends: the program shuts down as if closed.
    EXPECT_TRUE(ui::QueryEndSession());
    EXPECT_TRUE(_app.IsShuttingDown());
    EXPECT_EQ(KestovaFrame::Get(), nullptr);
    PumpPending();
    _app.ExitInstance();
    Settings settings;
    settings.Load();
    EXPECT_EQ(settings.GetReset(), 0) << "a clean end";
}

TEST_F(RunningApp, SwitchingTheModeClosesTheOpenTool) {
    KestovaView* view = _app.GetMainView();
    SelectToolCommand(Toolbox::kFrameGrabber, -1).Execute(true, false);
    ToolboxPanel* toolbox = view->GetToolboxPanel(false);
    ASSERT_NE(toolbox, nullptr);
    ASSERT_TRUE(toolbox->HasCurrentTool());
    ASSERT_TRUE(view->IsToolboxOpen());
    _app.SetMode(KestovaApp::kMakeMovieMode);
    EXPECT_FALSE(toolbox->HasCurrentTool());
    EXPECT_FALSE(view->IsToolboxOpen());
    _app.SetMode(KestovaApp::kEditMode);
}

TEST_F(RunningApp, ACleanEndClearsTheCrashState) {
    EXPECT_EQ(GetSettings()->GetReset(), 1) << "while running";
    KestovaFrame::Get()->Shutdown();
    PumpPending();
    _app.ExitInstance();
    Settings settings;
    settings.Load();
    EXPECT_EQ(settings.GetReset(), 0);
    EXPECT_EQ(settings.GetAutosaveFile(), "");
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A video the user names on the command line says why it cannot be opened, as it would once the
// program runs, and the program starts all the same; the settings do not keep it for the next start. One start for each process: a second program
// in the same process runs no modal dialog.
void ExpectNamedVideoToSayWhy(const std::string& path) {
    {
        // Only the video's box: an earlier start in this process may have left its set-up unfinished.
        Settings settings;
        settings.Load();
        settings.SetWarnDirectXCertified(0);
        settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", "Completed");
    }
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request.text);
        return IDOK;
    });
    test::RunningProgram program;
    program.Start(path);
    EXPECT_FALSE(program.App().IsInitializing());
    EXPECT_EQ(boxes.size(), 1u);
    for (const std::string& box : boxes) EXPECT_NE(box.find(path), std::string::npos) << box;
    EXPECT_FALSE(std::filesystem::exists(SourceTape(path, 0).GetSceneFilePath()));
    program.Stop();
    SetMessageBoxAnswerer({});
    // Nor is it tried again, without a word, at the next start.
    Settings settings;
    settings.Load();
    EXPECT_NE(settings.GetCapturedVideoFile(), path);
}

TEST(StartUp, ANamedFileThatHoldsNoVideoSaysWhy) {
    const std::string path = (test::ProcessHome().Root() / "no video.avi").string();
    std::ofstream(path) << "not a video";
    ExpectNamedVideoToSayWhy(path);
}

TEST(StartUp, ANamedVideoCutShortSaysItsScenesCannotBeFound) {
    const std::string dv = (test::ProcessHome().Root() / "whole.avi").string();
    const test::ToolResult made = test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                                 "color=c=red:s=720x576:r=25:d=1", "-c:v", "dvvideo", "-pix_fmt",
                                                 "yuv420p", dv});
    ASSERT_TRUE(made.ok()) << made.output;
    const std::string path = (test::ProcessHome().Root() / "cut short.avi").string();
    std::ofstream(path, std::ios::binary) << test::ReadFileBytes(dv).substr(0, 100000);
    ExpectNamedVideoToSayWhy(path);
}

namespace {

// Starts the program once, naming no file and showing no splash screen, and ends it; whether the
// start went through.
bool StartOnce() {
    KestovaApp app;
    StartOptions options;
    options.show_splash = false;
    app.SetStartOptions(options);
    char name[] = "framewell";
    char* argv[] = {name, nullptr};
    const bool started = app.Start(1, argv);
    app.ExitInstance();
    return started;
}

}  // namespace

TEST(StartUp, AStartThatEndsEarlyKeepsTheCrashStateForTheNextStart) {
    const std::string autosave = (test::ProcessHome().Root() / "autosave2").string();
    int32_t reset_before = 0;
    std::string autosave_before, status_before;
    {
        Settings settings;
        settings.Load();
        reset_before = settings.GetReset();
        autosave_before = settings.GetAutosaveFile();
        status_before = settings.GetInstallStatus();
        settings.SetReset(1);
        settings.SetAutosaveFile(autosave);
        settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", "Interrupted");
    }
    std::string asked;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        asked = request.text;
        return IDCANCEL;
    });
    EXPECT_FALSE(StartOnce()) << "the incomplete set-up was not confirmed";
    SetMessageBoxAnswerer({});
    EXPECT_NE(asked.find("not set up completely"), std::string::npos) << asked;
    Settings settings;
    settings.Load();
    EXPECT_EQ(settings.GetReset(), 1);
    EXPECT_EQ(settings.GetAutosaveFile(), autosave);
    // The later starts in this process find the set-up as it was, with no crash to report: an
    // unfinished set-up would stop each of them at its question.
    settings.SetReset(reset_before);
    settings.SetAutosaveFile(autosave_before);
    settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", status_before);
}

namespace {

// Starts the program once with the installation recorded as unfinished, so that start-up stops at
// its first box; `asked` sees the box while it is open and gives the answer (Cancel ends the start).
void StartToTheInstallationBox(const std::function<int(const std::string& text)>& asked) {
    std::string status_before;
    {
        Settings settings;
        settings.Load();
        status_before = settings.GetInstallStatus();
        settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", "Interrupted");
    }
    SetMessageBoxAnswerer(
        [&](const MessageBoxRequest& request) -> std::optional<int> { return asked(request.text); });
    EXPECT_FALSE(StartOnce());
    SetMessageBoxAnswerer({});
    Settings settings;
    settings.Load();
    settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), "Status", status_before);
}

}  // namespace

// A start-up box waits for the user with the main window not made yet: another start meanwhile
// must not wait behind it, so the start-up lock is free by then.
TEST(StartUp, AStartUpBoxLeavesTheStartUpLockToAnotherStart) {
    int lock_free = -1;
    StartToTheInstallationBox([&](const std::string&) {
        // Record locks are the process's own: only another process can tell that the lock is held.
        const pid_t child = fork();
        if (child == 0) {
            NamedMutex lock("Framewell 8 MUTEX");
            _exit(lock.Lock(0) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        lock_free = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return IDCANCEL;
    });
    EXPECT_EQ(lock_free, 1) << "another start would wait until the box is closed";
}

// Settings that cannot be written where they live make the set-up look unfinished; the user is told
// the folder and the system's reason instead, and may still start.
TEST(StartUp, ASettingsFolderThatTakesNoFileIsNamedWithTheReason) {
    const std::string blocker = (test::ProcessHome().Root() / "not a folder").string();
    std::ofstream(blocker) << "a file where the settings' folder would be made";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = before ? before : "";
    CloseRegistry();
    setenv("XDG_CONFIG_HOME", (blocker + "/config").c_str(), 1);
    std::string text;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        if (text.empty()) text = request.text;
        return IDCANCEL;
    });
    EXPECT_FALSE(StartOnce());
    SetMessageBoxAnswerer({});
    CloseRegistry();
    if (before)
        setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_NE(text.find("cannot keep its settings in the folder " + blocker + "/config/framewell: Not a directory."),
              std::string::npos)
        << text;
}

TEST(OptionsSheets, StartAtTheAskedPageAndOpenTheHelpOfTheLastOne) {
    struct Case {
        bool capture;
        int start;
        int expected_page;
        int expected_context;
    } const cases[] = {
        {false, 1, 0, 5}, {false, 5, 4, 9}, {false, 6, 5, 11}, {false, 0, 5, 11}, {false, 7, 5, 11},
        {true, 3, 2, 3},  {true, 1, 0, 1},  {true, 4, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capture) + " " + std::to_string(c.start));
        if (c.capture) {
            OptionsSheet2 sheet(0, nullptr, c.start);
            EXPECT_EQ(OptionsSheet2::LastPageIndex(), c.expected_page);
            EXPECT_EQ(sheet.HelpContext(), c.expected_context);
        } else {
            OptionsSheet sheet(0, nullptr, c.start);
            EXPECT_EQ(OptionsSheet::LastPageIndex(), c.expected_page);
            EXPECT_EQ(sheet.HelpContext(), c.expected_context);
        }
    }
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST(SystemIntegration, RefusesSuspendOnlyWhileCapturingOrMaking) {
    KestovaApp app;
    EXPECT_EQ(app.OnPowerBroadcast(0x0000), TRUE);
    app.DisableSuspend(true);
    EXPECT_EQ(app.OnPowerBroadcast(0x0000), 0x424D5144);
    EXPECT_EQ(app.OnPowerBroadcast(0x0004), TRUE) << "a suspend that comes anyway";
    app.DisableSuspend(false);
    EXPECT_EQ(app.OnPowerBroadcast(0x0000), TRUE);
}

TEST(SystemIntegration, SwitchesTheAudioCdCommandOffWhileRunningAndBackAtTheEnd) {
    constexpr char kKey[] = "SOFTWARE\\Classes\\AudioCD\\shell";
    KestovaApp app;
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, kKey, true);
        ASSERT_TRUE(key.SetString("", "play"));
    }
    app.DisableAutoCd();
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, kKey, false);
        EXPECT_EQ(key.GetString("", "?", false), "");
        EXPECT_EQ(key.GetString("save", "", false), "play");
    }
    app.EnableAutoCd();
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, kKey, false);
        EXPECT_EQ(key.GetString("", "", false), "play");
        EXPECT_EQ(key.GetString("save", "gone", false), "gone");
    }
    // Another program's command set meanwhile is left alone.
    app.DisableAutoCd();
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, kKey, true);
        key.SetString("", "other");
    }
    test::TraceCapture trace;
    app.EnableAutoCd();
    EXPECT_EQ(trace.Count("EnableAutoCd:: play command not null"), 1);
    RegistryKey key(HKEY_LOCAL_MACHINE, kKey, false);
    EXPECT_EQ(key.GetString("", "", false), "other");
}

}  // namespace
}  // namespace fw
