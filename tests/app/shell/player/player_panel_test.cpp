#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../../model/model_fixture.h"
#include "../../model/titler/two_button_menu.h"
#include "../running_program.h"
#include "app/albums/graphic_album.h"
#include "app/albums/transition_album.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/foundation/astring.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/settings.h"
#include "app/graph/preview_graph.h"
#include "app/model/clip.h"
#include "app/model/commands/album_commands.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/menu_button.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/titler/titler.h"
#include "app/model/track_info.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_frame.h"
#include "app/shell/kestova_view.h"
#include "app/shell/player/player.h"
#include "app/shell/player/player_commands.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/tools/trimmer_tool.h"
#include "app/uikit/background_work.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_static.h"
#include "app/uikit/library_panel.h"
#include "app/uikit/onscreen_target.h"
#include "app/uikit/playee.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/timecode_ctrl.h"
#include "app/views/movie_view.h"
#include "app/views/movie_wnd.h"
#include "common/bitmap/dib.h"
#include "common/xml/xml_document.h"
#include "platform/graph/interfaces.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "support/manual_clock.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/model/kgen_doc.h"

namespace fw {
namespace {

// The whole program, started in a fresh home with its default settings.
class PlayerPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(_program.Start());
        _player = Player::GetCurrent();
        ASSERT_NE(_player, nullptr);
        ASSERT_NE(_player->m_hWnd, nullptr);
    }
    void TearDown() override { _program.Stop(); }

    // Puts a scene of 500 frames into the movie and has the player load it and seek to `at`.
    void LoadScene(Timecode at) {
        _movie = Movie::GetCurrentClipList();
        ASSERT_NE(_movie, nullptr);
        _movie->AddTail(test::MakeClip(asset_type::kScene, 0, 500, track::kVideo1).Get());
        _movie->UpdateTimes();
        _movie->Notify();
        _player->RequestUpdate(false);
        _player->Seek(at);
    }

    // Puts `count` clips of one numbered video into the movie; returns the first, or nothing when the
    // video could not be made into a clip.
    RefPtr<Clip> AddNumberedClips(const test::VideoSpec& spec, int count = 1) {
        _movie = Movie::GetCurrentClipList();
        EXPECT_NE(_movie, nullptr);
        if (!_movie) return {};
        const std::string file = test::MakeNumberedVideo(spec).string();
        RefPtr<Clip> first;
        for (int i = 0; i < count; ++i) {
            RefPtr<Clip> clip = Scene::CreateClipForFile(file, track::kVideo1);
            EXPECT_TRUE(clip);
            if (!clip) return {};
            _movie->AddTail(clip.Get());
            if (i == 0) first = clip;
        }
        _movie->UpdateTimes();
        return first;
    }

    // Has the player load the movie as it now stands and show it at `at`.
    void ShowMovieAt(Timecode at) {
        _movie->Notify();
        _player->RequestUpdate(false);
        _player->Seek(at);
        PumpPending();
    }

    // Has the player load the movie, stand in its menu and show the disc-menu preview.
    void PreviewTheMenu() {
        _player->RequestUpdate(false);
        _player->Seek(10);
        PumpPending();
        _player->SendMessage(WM_COMMAND, Player::kMenuPreviewButton, 0);
    }

    test::RunningProgram _program;
    Player* _player = nullptr;
    ClipList* _movie = nullptr;
};

TEST_F(PlayerPanel, StandsAtThePlayerPlaceAndShowsTheMovieInTheEditLayout) {
    EXPECT_EQ(_player->GetMode(), KestovaApp::kEditMode);
    EXPECT_EQ(_player->GetLayoutFlags(), 0x7F);
    ASSERT_NE(_player->GetPlayee(), nullptr);
    EXPECT_EQ(_player->GetPlayee()->GetId(), Playee::kMovieId);
    EXPECT_EQ(_player->GetPlayee()->GetClipList(), Movie::GetCurrentClipList());
    RECT place{}, rect{};
    place = _program.App().GetMainView()->PlayerRect();
    _player->GetWindowRect(&rect);
    _program.App().GetMainView()->ScreenToClient(&rect);
    EXPECT_EQ(rect.left, place.left);
    EXPECT_EQ(rect.top, place.top);
    EXPECT_GT(_player->GetVideoRect().right, _player->GetVideoRect().left);
    EXPECT_FALSE(_player->IsPlaying());
    MSG escape{};
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_FALSE(_player->HandleKey(escape)) << "outside full screen the keys are not the player's";
}

// The pointer resting on each control of the edit face brings up that control's tip, as the
// toolkit asks the panel for it.
TEST_F(PlayerPanel, ThePointerRestingOnAControlBringsItsTip) {
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PumpPending();
    CWnd* timecode = _player->GetDlgItem(Player::kTimecodeControl);
    ASSERT_TRUE(timecode);
    auto tip_of = [&](CWnd* control) {
        CRect r;
        control->GetWindowRect(&r);
        CPoint centre = r.CenterPoint();
        _player->ScreenToClient(&centre);
        return ui::ToolTipAt(_player->m_hWnd, centre);
    };
    const struct {
        CWnd* parent;
        UINT id, text;
    } controls[] = {
        {_player, Player::kPlayButton, Player::kPlayButton},
        {_player, Player::kStartButton, Player::kStartButton},
        {_player, Player::kReverseButton, Player::kReverseButton},
        {_player, Player::kForwardButton, Player::kForwardButton},
        {_player, Player::kMuteButton, Player::kMuteButton},
        {_player, Player::kFullScreenButton, Player::kFullScreenButton},
        {_player, Player::kPositionSlider, Player::kPositionSlider},
        {_player, Player::kVolumeSlider, Player::kVolumeSlider},
        {timecode, Player::kTimecodeField, Player::kTimecodeField},
        {timecode, Player::kTimecodeUp, ids::kTimecodeTipUp},
        {timecode, Player::kTimecodeDown, ids::kTimecodeTipDown},
    };
    for (const auto& c : controls) {
        CWnd* control = c.parent->GetDlgItem(int(c.id));
        ASSERT_TRUE(control && control->IsWindowVisible()) << c.id;
        const std::string text = AString::LoadResourceString(c.text);
        ASSERT_FALSE(text.empty()) << c.id;
        EXPECT_EQ(tip_of(control), text) << c.id;
    }
    // While it plays, the play button pauses, and says so.
    _player->SetTransportLook(Player::kPlaying);
    EXPECT_EQ(tip_of(_player->GetDlgItem(Player::kPlayButton)),
              AString::LoadResourceString(ids::kPlayerPauseTip));
    _player->SetTransportLook(Player::kStopped);
    EXPECT_EQ(tip_of(_player->GetDlgItem(Player::kPlayButton)), AString::LoadResourceString(Player::kPlayButton));
}

TEST_F(PlayerPanel, TheMakingLayoutShowsItsProgressAndTheEditLayoutHidesItAgain) {
    _player->SetMode(5);
    EXPECT_EQ(_player->GetLayoutFlags(), Player::kShowProgress);
    _player->ShowProgress(true);
    _player->SetProgressRange(0, 200);
    _player->SetProgress(50);
    EXPECT_TRUE(_player->IsProgressShown());
    EXPECT_EQ(_player->GetProgress(), 50);
    _player->ShowProgress(false);
    _player->SetMode(3);
    EXPECT_EQ(_player->GetLayoutFlags(), 0x5F) << "making without the disc-menu preview";
    EXPECT_FALSE(_player->IsProgressShown());
    _player->SetMode(2);
    EXPECT_EQ(_player->GetLayoutFlags(), 0x7F);
}

TEST_F(PlayerPanel, TheMakingCaptionTellsTheTimeLeftUntilTheLayoutChanges) {
    _player->SetMode(5);
    const std::string caption = AString::LoadResourceString(ids::kPlayerProgressCaption);
    EXPECT_EQ(_player->GetProgressCaption(), caption);
    _player->SetSecondsRemaining(150);
    AString left;
    left.FormatDuration(150);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(_player->GetProgressCaption(), caption + "  Time left: " + left);
    _player->SetSecondsRemaining(-5);
    EXPECT_EQ(_player->GetProgressCaption(), caption);
    _player->SetSecondsRemaining(30);
    _player->SetMode(2);
    _player->SetMode(5);
    EXPECT_EQ(_player->GetProgressCaption(), caption) << "a new make starts without the last one's time";
}

TEST_F(PlayerPanel, AnEmptyMovieHasNothingToPlayOrSeek) {
    EXPECT_EQ(_player->GetDuration(), 0);
    _player->OnPlayPause();
    PumpPending();
    EXPECT_FALSE(_player->IsPlaying()) << "the play button stays disabled without clips";
    _program.App().GetMainView()->AddWheelAmount(0, 120);
    _program.App().GetMainView()->OnWheelSeek();
    EXPECT_EQ(_player->GetPosition(), 0);
}

// At the movie's start the go-to-start button shows pressed, and elsewhere released. Every button of
// the edit face that the panel shows pressed has a picture for it: without one it drew nothing and
// vanished from the row.
TEST_F(PlayerPanel, TheGoToStartButtonShowsPressedAtTheStartAndEveryPressedButtonHasItsPicture) {
    ASSERT_NO_FATAL_FAILURE(LoadScene(0));
    PumpPending();
    auto* start = dynamic_cast<DibButton*>(_player->GetDlgItem(Player::kStartButton));
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->IsChecked());
    EXPECT_TRUE(start->IsWindowVisible());
    EXPECT_TRUE(start->IsWindowEnabled());
    for (const UINT id : {Player::kPlayButton, Player::kStartButton, Player::kReverseButton, Player::kForwardButton,
                          Player::kMuteButton, Player::kMenuPreviewButton}) {
        auto* button = dynamic_cast<DibButton*>(_player->GetDlgItem(id));
        ASSERT_NE(button, nullptr) << id;
        const Dib& pressed = button->GetStateImage(DibButton::kChecked);
        const Dib& normal = button->GetStateImage(DibButton::kNormal);
        ASSERT_TRUE(pressed.IsValid()) << "button " << id << " has no pressed picture";
        ASSERT_TRUE(normal.IsValid()) << id;
        EXPECT_EQ(pressed.Width(), normal.Width()) << id;
        EXPECT_EQ(pressed.Height(), normal.Height()) << id;
        EXPECT_NE(0, std::memcmp(pressed.Bits(), normal.Bits(), std::min(pressed.ImageSize(), normal.ImageSize())))
            << "button " << id << " looks the same pressed and released";
    }
    _player->Seek(100);
    PumpPending();
    EXPECT_FALSE(start->IsChecked());
    _player->Seek(0);
    PumpPending();
    EXPECT_TRUE(start->IsChecked());
}

// The clip's trim tool shows its own source in the player: the panel takes the tool's face, with no
// controls of its own, and the tool's play buttons, ruler and time codes drive it instead. Closing the
// tool gives the panel its edit face back.
TEST_F(PlayerPanel, TheTrimToolTakesThePlayerWithItsOwnTransportAndGivesTheEditFaceBack) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.frames = 100;
    RefPtr<Clip> clip = AddNumberedClips(spec);
    ASSERT_TRUE(clip);
    clip->SetSelected(true);
    ShowMovieAt(10);
    const UINT transport[] = {Player::kPlayButton, Player::kStartButton, Player::kReverseButton,
                              Player::kForwardButton, Player::kPositionSlider, Player::kTimecodeControl};
    auto shown = [&](CWnd* window, UINT id) {
        CWnd* control = window->GetDlgItem(id);
        return control && control->IsWindowVisible();
    };
    for (const UINT id : transport) ASSERT_TRUE(shown(_player, id)) << id;

    SelectToolCommand(Toolbox::kClipTool, -1).Execute(true, false);
    PumpPending();
    Toolbox* toolbox = GetToolbox(false);
    ASSERT_NE(toolbox, nullptr);
    auto* tool = dynamic_cast<MediaTool*>(toolbox->GetCurrentTool());
    ASSERT_NE(tool, nullptr) << "a selected scene opens its trim tool";
    EXPECT_EQ(_player->GetMode(), 0);
    EXPECT_EQ(_player->GetLayoutFlags(), 0);
    EXPECT_EQ(_player->GetPlayee(), tool->GetPlayee()) << "the player shows the tool's source";
    for (const UINT id : transport) EXPECT_FALSE(shown(_player, id)) << id;
    for (const UINT id : {MediaTool::kPlay, MediaTool::kPlayClip, MediaTool::kCaliper, MediaTool::kPositionControl,
                          MediaTool::kTrimStartControl, MediaTool::kTrimEndControl}) {
        EXPECT_TRUE(shown(tool, id)) << "the tool's control " << id;
        CWnd* control = tool->GetDlgItem(id);
        EXPECT_TRUE(control && control->IsWindowEnabled()) << id;
    }
    // The tool's play button plays its source in the player, and again stops it.
    tool->SendMessage(WM_COMMAND, MediaTool::kPlay, 0);
    PumpPending();
    EXPECT_TRUE(_player->IsPlaying());
    EXPECT_EQ(_player->GetPlayee(), tool->GetPlayee());
    tool->SendMessage(WM_COMMAND, MediaTool::kPlay, 0);
    PumpPending();
    EXPECT_FALSE(_player->IsPlaying());

    toolbox->Close(false);
    PumpPending();
    EXPECT_EQ(_player->GetMode(), KestovaApp::kEditMode);
    EXPECT_EQ(_player->GetLayoutFlags(), 0x7F);
    EXPECT_EQ(_player->GetPlayee()->GetId(), Playee::kMovieId);
    for (const UINT id : transport) EXPECT_TRUE(shown(_player, id)) << id;
}

// The album's preview is far shorter than a movie of two scenes: chosen while the movie stands past its
// length, it still starts at its own beginning instead of at its end.
TEST_F(PlayerPanel, ATransitionChosenInTheAlbumPreviewsFromItsStartWhereverTheMovieStood) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.frames = 100;
    ASSERT_TRUE(AddNumberedClips(spec, 2));
    ShowMovieAt(150);
    ASSERT_EQ(_player->GetPosition(), 150);

    SetAlbumTypeCommand(1).Execute(true);
    PumpPending();
    LibraryPanel* library = GetLibraryPanel();
    ASSERT_NE(library, nullptr);
    TransitionAlbum* album = library->GetTransitionAlbum();
    ASSERT_NE(album, nullptr);
    ASSERT_GT(album->GetClipList().GetCount(), 1u);
    // What a click on the album's second cell does.
    album->SelectViaMouseClick(1, 0, true);
    album->PlaySelection(0, false, true);
    AlbumSelectViaMouseCommand(1, 0).Execute(true);

    // The preview has started by now; the graph's position is read before it has moved.
    ASSERT_EQ(_player->GetPlayee(), album->GetPlayee());
    EXPECT_TRUE(_player->IsPlaying());
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    ClipList* preview = album->GetPlayee()->GetClipList();
    ASSERT_NE(preview, nullptr);
    ASSERT_LT(preview->GetDuration(), 150);
    EXPECT_EQ(graph->GetDuration(), preview->GetDuration()) << "the graph holds the preview";
    EXPECT_EQ(graph->GetCachedPosition(), 0) << "the preview starts at its beginning";
    EXPECT_EQ(_player->GetPosition(), 0);
    PumpPending();
    _player->SetPlayee(_player->GetMoviePlayee());
}

TEST_F(PlayerPanel, AWheelNotchSeeksTwoSecondsBackAndOneFrameWithControl) {
    ASSERT_NO_FATAL_FAILURE(LoadScene(300));
    PumpPending();
    ASSERT_EQ(_player->GetPosition(), 300);
    KestovaView* view = _program.App().GetMainView();
    EXPECT_FALSE(_player->IsFrozen());
    EXPECT_EQ(_player->GetDuration(), 500);
    view->AddWheelAmount(0, 60);
    view->AddWheelAmount(0, 60);  // a smooth wheel's halves make one notch
    view->OnWheelSeek();
    EXPECT_EQ(_player->GetPosition(), 300 - 2 * Timecode::GetFramesPerSecond());
    const Timecode before = _player->GetPosition();
    view->AddWheelAmount(MK_CONTROL, -120);
    view->OnWheelSeek();
    EXPECT_EQ(_player->GetPosition(), before + 1);
    // While a movie is being made the wheel is dropped; an idle make-movie panel lets it through.
    _program.App().SetMode(KestovaApp::kMakeMovieMode);
    Conformer* panel = GetCurrentConformer(false);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->GetState(), IDLE);
    const Timecode idle = _player->GetPosition();
    panel->SetState(RENDER_FILE);
    view->AddWheelAmount(MK_CONTROL, -120);
    view->OnWheelSeek();
    EXPECT_EQ(_player->GetPosition(), idle);
    panel->SetState(IDLE);
    view->AddWheelAmount(MK_CONTROL, -120);
    view->OnWheelSeek();
    EXPECT_EQ(_player->GetPosition(), idle + 1);
    _program.App().SetMode(KestovaApp::kEditMode);
}

TEST_F(PlayerPanel, TheHousekeepingTickRestartsBackgroundRenderingOnceItsDelayIsOver) {
    GetSettings()->SetCheckMemory(0);  // no cache purge may touch the graph meanwhile
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PumpPending();
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->IsBackgroundRenderingActive()) << "on by default in edit mode";
    // A drag pauses the render; the list reloaded meanwhile leaves its restart for later.
    graph->PauseBackgroundRendering();
    graph->SetClipList(_movie);
    _player->Seek(150);
    PumpPending();
    ASSERT_FALSE(graph->IsStale());
    graph->ResumeBackgroundRendering();
    KestovaView* view = _program.App().GetMainView();
    const uint32_t resumed = Clock::TickMs();
    while (Clock::TickMs() - resumed <= PreviewGraph::kRestartDelayMs + 50) Clock::SleepMs(50);
    view->OnHousekeeping();
    EXPECT_TRUE(graph->IsStale()) << "the render restarted and the preview takes its segments";
}

TEST_F(PlayerPanel, BackgroundWorkPausesAroundOtherWorkAndEditsPutTheRenderOff) {
    GetSettings()->SetCheckMemory(0);
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PumpPending();
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->IsBackgroundRenderingActive());
    KestovaApp& app = _program.App();
    app.SuspendBackgroundWork();
    EXPECT_EQ(app.NoteEditActivity(), 0) << "paused: no activity to note";
    app.ResumeBackgroundWork();
    EXPECT_NE(app.NoteEditActivity(), 0);
    // A tool's editor reaches the same pause through the window kit.
    SuspendBackgroundWork(true);
    EXPECT_EQ(app.NoteEditActivity(), 0) << "a tool's editor paused the work";
    SuspendBackgroundWork(false);
    EXPECT_NE(app.NoteEditActivity(), 0);
    // An edit notes the activity: the list it changes reloads with the render's restart put off
    // until the delay after the edit is over.
    graph->PauseBackgroundRendering();
    graph->ResumeBackgroundRendering();
    uint32_t since = Clock::TickMs();
    while (Clock::TickMs() - since <= PreviewGraph::kRestartDelayMs + 50) Clock::SleepMs(50);
    SeekCommand(150, SeekCommand::kMoviePlayee, 2, 1).Execute(true, false);
    graph->SetClipList(_movie);
    _player->Seek(150);
    PumpPending();
    ASSERT_FALSE(graph->IsStale());
    since = Clock::TickMs();
    while (Clock::TickMs() - since <= PreviewGraph::kRestartDelayMs + 50) Clock::SleepMs(50);
    _program.App().GetMainView()->OnHousekeeping();
    EXPECT_TRUE(graph->IsStale()) << "the restart the edit put off runs once its delay is over";
}

TEST_F(PlayerPanel, ATitleIsEditedOverTheVideoUnderItWhileBackgroundWorkWaitsAndPurgesKeepIt) {
    GetSettings()->SetCheckMemory(0);
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PumpPending();
    // A picture after the scene: the title is put over it.
    Dib picture(64, 48, 24);
    std::fill(picture.Bits(), picture.Bits() + picture.ImageSize(), 0x80);
    const std::string file = ::testing::TempDir() + "under_title.bmp";
    ASSERT_TRUE(picture.SaveToFile(file));
    RefPtr<Clip> still = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), 500, track::kVideo1);
    still->SetDuration(100, false);
    _movie->AddTail(still.Get());
    _movie->UpdateTimes();
    KestovaApp& app = _program.App();
    ASSERT_NE(app.NoteEditActivity(), 0);
    Titler& titler = GetTitler();
    titler.SetEditTarget(track::kGraphic, 550);
    ASSERT_TRUE(titler.SetEditClip(nullptr));
    EXPECT_EQ(app.NoteEditActivity(), 0) << "paused from the moment the title is asked for";
    // The posted command opens the title tool, which starts the editing.
    for (uint32_t since = Clock::TickMs(); !titler.IsEditing() && Clock::TickMs() - since < 5000;) {
        PumpPending();
        Clock::SleepMs(20);
    }
    ASSERT_TRUE(titler.IsEditing());
    EXPECT_EQ(app.NoteEditActivity(), 0);
    EXPECT_NE(titler::KiroModule::Get().PreviewDocument()->GetSubBackground(), nullptr)
        << "the picture stands under the title in the editor";
    // A memory purge meanwhile keeps what the user typed.
    ASSERT_TRUE(titler.SetMacro("field string=\"Kept\""));
    app.ReleaseCaches(1);
    std::string text;
    titler.GetControl()->GetTextString(&text);
    EXPECT_EQ(text, "Kept");
    app.GetMainView()->CloseTitleEditor(true);
    EXPECT_FALSE(titler.IsEditing());
    EXPECT_NE(app.NoteEditActivity(), 0) << "going on once the editor is closed";
}

TEST_F(PlayerPanel, ReleasingTheMediaFilesStopsThePlayerAndTheNextSeekLoadsAgain) {
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PlayCommand play;
    play.Execute(true, false);
    ASSERT_TRUE(_player->IsPlaying());
    _program.App().ReleaseMediaFiles();
    EXPECT_FALSE(_player->IsPlaying());
    EXPECT_TRUE(_player->IsStale());
    _player->Seek(120);
    EXPECT_FALSE(_player->IsStale());
    EXPECT_EQ(_player->GetPosition(), 120);
}

TEST_F(PlayerPanel, DraggingTheSliderWhilePlayingSeeksAndPlaysOnWhenReleased) {
    ASSERT_NO_FATAL_FAILURE(LoadScene(100));
    PlayCommand play;
    play.Execute(true, false);
    ASSERT_TRUE(_player->IsPlaying());
    _player->OnSliderMoved(200, true);
    _player->OnSliderMoved(250, true);
    EXPECT_GE(_player->GetPosition(), 250);
    _player->OnSliderMoved(300, false);
    EXPECT_TRUE(_player->IsPlaying()) << "the release resumes play";
    EXPECT_GE(_player->GetPosition(), 300);
    StopCommand stop;
    stop.Execute(true, false);
    EXPECT_FALSE(_player->IsPlaying());
}

TEST_F(PlayerPanel, AFileIsShownAtOnceAndPlaysOnFromWhereItWasSought) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.frames = 100;
    _player->PlayFile(test::MakeNumberedVideo(spec).string());
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    // The refresh that choosing a playee posts, run here rather than through the message queue.
    _player->OnRefresh(0);
    EXPECT_FALSE(graph->IsStale()) << "the file's first frame is shown without a seek";
    EXPECT_NE(graph->GetTarget().m_hWnd, nullptr);

    _player->Seek(60);
    PumpPending();
    PlayCommand play;
    play.Execute(true, false);
    ASSERT_TRUE(_player->IsPlaying());
    // The first position that playing reports lies after the place it started from, not near 0.
    Timecode moved = 60;
    test::PumpUntil([&] {
        moved = _player->GetPlayee()->UpdatePosition();
        return moved != 60;
    }, 30000);
    StopCommand stop;
    stop.Execute(true, false);
    EXPECT_GT(moved, 60);
    EXPECT_GE(_player->GetPosition(), 60);
}

// A disc movie: a menu of 100 frames whose two buttons lead to chapters at 150 and 300, the
// scenes after it, and a return marker at 499 back to the menu.
Clip* AddDiscStructure(ClipList& movie) {
    auto add = [&](const RefPtr<Clip>& clip) {
        movie.InsertSorted(clip.Get());
        movie.UpdateTimes(false);
        return clip.Get();
    };
    XmlDocument document;
    EXPECT_TRUE(document.LoadXml("<Menu><ItemsPerPage>6</ItemsPerPage></Menu>"));
    RefPtr<DiscMenu> menu = new DiscMenu;
    menu->ReadFromXml(document.root.Get());
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    buttons->SetAt(0, new MenuButton(2, 2, 0, 0, false));
    buttons->SetAt(1, new MenuButton(3, 3, 0, 0, false));
    menu->SetButtonList(buttons.Get());
    RefPtr<Clip> menu_clip = new Clip(menu.Get(), 0, track::kVideo1);
    menu_clip->SetSourceDuration(100, false);
    menu_clip->SetLinkId(1);
    Clip* result = add(menu_clip);
    add(new Clip(new Scene(new SourceTape("/v/a.avi", 0), 0, 500), 100, track::kVideo1));
    for (const auto& [at, link] : {std::pair{150, 2}, std::pair{300, 3}}) {
        RefPtr<Clip> chapter = new Clip(new DiscChapter, at, track::kMenu);
        chapter->SetSourceDuration(1, false);
        chapter->SetLinkId(link);
        add(chapter);
    }
    RefPtr<Clip> back = new Clip(new DiscJump(1), 499, track::kMenu);
    back->SetSourceDuration(1, false);
    add(back);
    movie.UpdateTimes();
    movie.Notify();
    return result;
}

// The menu tool shows the player bare; however the tool is left (the movie window's tools button,
// an album page, the tool's own close button) the player gets its transport back, also once the
// menu has been deleted.
TEST_F(PlayerPanel, LeavingTheMenuToolGivesThePlayerItsTransportBack) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    Clip* menu = AddDiscStructure(*movie);
    ASSERT_NE(menu, nullptr);
    _movie = movie;
    ShowMovieAt(10);
    auto shown = [&](UINT id) {
        CWnd* control = _player->GetDlgItem(id);
        return control && control->IsWindowVisible() && control->IsWindowEnabled();
    };
    const UINT transport[] = {Player::kPlayButton, Player::kPositionSlider, Player::kTimecodeControl};
    auto open_menu_tool = [&] {
        SelectToolCommand(Toolbox::kMenuTool, -1).Execute(true, false);
        PumpPending();
        Toolbox* toolbox = GetToolbox(false);
        ASSERT_NE(toolbox, nullptr);
        ASSERT_EQ(toolbox->GetCurrentToolId(), Toolbox::kMenuTool);
        EXPECT_EQ(_player->GetMode(), 0) << "the menu tool shows the player bare";
    };
    auto transport_back = [&](const char* how) {
        PumpPending();
        EXPECT_EQ(_player->GetMode(), KestovaApp::kEditMode) << how;
        EXPECT_FALSE(_player->IsFrozen()) << how;
        for (const UINT id : transport) EXPECT_TRUE(shown(id)) << how << ": control " << id;
    };
    ASSERT_NO_FATAL_FAILURE(open_menu_tool());
    CloseToolboxCommand().Execute(true, false);
    transport_back("the toolbox closed by its button in the movie window");

    ASSERT_NO_FATAL_FAILURE(open_menu_tool());
    KestovaFrame::Get()->SendMessage(WM_COMMAND, ids::kCommandAlbumScenes);
    transport_back("an album page chosen");

    movie->Remove(menu);
    movie->UpdateTimes();
    movie->Notify();
    ASSERT_NO_FATAL_FAILURE(open_menu_tool());
    CloseToolboxCommand().Execute(true, false);
    transport_back("the menu deleted");
}

TEST_F(PlayerPanel, TheDiscMenuPreviewNavigatesMenusAndChapters) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    RootMenuCommand root;
    EXPECT_FALSE(root.IsEnabled()) << "a movie without menus has no root menu";
    AddDiscStructure(*movie);
    PreviewTheMenu();
    ASSERT_TRUE(_player->HasMenuButtons());
    EXPECT_EQ(_player->GetLayoutFlags(), 0xE4);
    _player->OnPositionTimer();
    EXPECT_EQ(_player->GetMenuItem(), 0) << "a shown menu highlights its first linked button";

    // Each step starts playback; the position is read before a frame can pass.
    auto stand_at = [&](Timecode position) {
        StopCommand stop;
        stop.Execute(true, false);
        _player->Seek(position);
        ASSERT_EQ(_player->GetPosition(), position);
    };
    auto near = [&](Timecode expected) {
        const Timecode at = _player->GetPosition();
        EXPECT_GE(at, expected);
        EXPECT_LT(at, expected + Timecode::GetFramesPerSecond());
    };
    _player->SendMessage(WM_COMMAND, Player::kMenuActivateButton, 0);
    EXPECT_TRUE(_player->IsPlaying());
    near(150);

    stand_at(160);
    NextChapterCommand next;
    EXPECT_TRUE(next.IsEnabled());
    next.Execute(true, false);
    near(300);

    stand_at(300);
    PrevChapterCommand previous;
    previous.Execute(true, false);
    near(150);

    stand_at(320);
    ReturnToMenuCommand back;
    ASSERT_TRUE(back.IsEnabled());
    back.Execute(true, false);
    near(0);

    stand_at(400);
    MenuActivateCommand choose(10, 1);
    choose.Execute(true, false);
    near(300);

    stand_at(400);
    root.Execute(true, false);
    near(0);
    StopCommand stop;
    stop.Execute(true, false);
    _player->SendMessage(WM_COMMAND, Player::kMenuPreviewButton, 0);
    EXPECT_FALSE(_player->HasMenuButtons());
    EXPECT_EQ(_player->GetLayoutFlags(), 0x7F);
}

// The colour (blue, green, red) of each pixel of a rectangle of the picture the preview shows now;
// empty without one.
std::vector<int> ShownPixels(PreviewGraph& graph, const RECT& rect) {
    OAFilterState state = 0;
    graph.GetState(5000, &state);
    ComPtr<IBasicVideo> video;
    if (FAILED(graph.GetController().GetGraph().RawQueryInterface(IBasicVideo::kIid, video.ReleaseAndGetVoidAddress())))
        return {};
    LONG size = 0;
    if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0) return {};
    std::vector<LONG> buffer(size_t(size) / sizeof(LONG) + 1);
    if (FAILED(video->GetCurrentImage(&size, buffer.data()))) return {};
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(buffer.data());
    const int width = header->biWidth, height = std::abs(header->biHeight), bytes = header->biBitCount / 8;
    const size_t stride = ((size_t(width) * header->biBitCount + 31) & ~size_t(31)) / 8;
    const BYTE* bits = reinterpret_cast<const BYTE*>(buffer.data()) + header->biSize;
    std::vector<int> pixels;
    for (int y = std::max(0, int(rect.top)); y < std::min(height, int(rect.bottom)); ++y) {
        const BYTE* row = bits + stride * size_t(header->biHeight > 0 ? height - 1 - y : y);
        for (int x = std::max(0, int(rect.left)); x < std::min(width, int(rect.right)); ++x)
            for (int c = 0; c < 3; ++c) pixels.push_back(row[x * bytes + c]);
    }
    return pixels;
}

// A menu title of two buttons a page, one above the other; its path.
std::string MakeTwoButtonMenuTitle(const std::string& name) {
    return test::SaveTwoButtonMenuTitle(test::ProcessHome().MakeFolder("player_menus"), name);
}

// Gives the structure's menu that title and buttons leading to the given link ids.
RefPtr<DiscMenu> UseMenuTitle(ClipList& movie, Clip& menu_clip, const std::string& path, std::vector<int32_t> targets) {
    RefPtr<DiscMenu> menu = new DiscMenu(path);
    RefPtr<MenuButtonList> buttons = new MenuButtonList;
    for (size_t i = 0; i < targets.size(); ++i) buttons->SetAt(int(i), new MenuButton(targets[i], 0, 0, 0, false));
    menu->SetButtonList(buttons.Get());
    menu_clip.SetAsset(menu.Get());
    movie.Notify();
    return menu;
}

TEST_F(PlayerPanel, ActivatingTheHighlightedButtonOfALaterPageChoosesThatButton) {
    // Two buttons a page: the third button, the first of the second page, leads to the chapter at 300.
    ClipList* movie = Movie::GetCurrentClipList();
    Clip* menu_clip = AddDiscStructure(*movie);
    RefPtr<DiscMenu> menu = UseMenuTitle(*movie, *menu_clip, MakeTwoButtonMenuTitle("paged"), {2, 2, 3});
    PreviewTheMenu();
    _player->OnPositionTimer();
    ASSERT_EQ(_player->GetMenuItem(), 0);
    menu->SetCurrentItem(2);
    ASSERT_EQ(menu->GetCurrentPage(), 1);
    _player->UpdateMenuHighlight(_player->GetPosition(), 2, false);
    ASSERT_EQ(_player->GetMenuItem(), 2);
    _player->SendMessage(WM_COMMAND, Player::kMenuActivateButton, 0);
    const Timecode at = _player->GetPosition();
    EXPECT_GE(at, 300);
    EXPECT_LT(at, 300 + Timecode::GetFramesPerSecond());
    StopCommand stop;
    stop.Execute(true, false);
}

TEST_F(PlayerPanel, TheDiscMenuPreviewLightsTheButtonUnderTheMouseAndMovesTheHighlightWithTheArrows) {
    // A menu title of two buttons, one above the other, in place of the structure's bare menu.
    ClipList* movie = Movie::GetCurrentClipList();
    Clip* menu_clip = AddDiscStructure(*movie);
    RefPtr<DiscMenu> menu = UseMenuTitle(*movie, *menu_clip, MakeTwoButtonMenuTitle("two"), {2, 3});
    PreviewTheMenu();
    ASSERT_TRUE(_player->HasMenuButtons());
    _player->OnPositionTimer();
    ASSERT_EQ(_player->GetMenuItem(), 0);

    // The arrows follow the title's layout: down to the second button, up again, and nowhere
    // beyond the last one.
    _player->SendMessage(WM_COMMAND, Player::kMenuDownButton, 0);
    EXPECT_EQ(_player->GetMenuItem(), 1);
    _player->SendMessage(WM_COMMAND, Player::kMenuDownButton, 0);
    EXPECT_EQ(_player->GetMenuItem(), 1);
    _player->SendMessage(WM_COMMAND, Player::kMenuUpButton, 0);
    EXPECT_EQ(_player->GetMenuItem(), 0);

    // The highlight is drawn over the still frame: the second button's place lights up when the
    // highlight moves there and goes dark again when it leaves.
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    const MovieFormat& format = graph->GetFormat();
    RECT second{0, 0, format.GetWidth(), format.GetHeight()};
    ASSERT_TRUE(menu->GetHighlightRect(1, second));
    // Waits until the shown picture of the second button's place is lit (or dark) against `plain`.
    const auto await = [&](const std::vector<int>& plain, bool lit) {
        int changed = 0;
        for (int attempt = 0; attempt < 60; ++attempt) {
            PumpPending();
            const std::vector<int> now = ShownPixels(*graph, second);
            changed = 0;
            for (size_t i = 0; i < now.size() && i < plain.size(); ++i) changed += std::abs(now[i] - plain[i]) > 40;
            if ((changed > 100) == lit) break;
            Sleep(50);
        }
        return changed;
    };
    // The picture once it has settled after the last move.
    std::vector<int> plain = ShownPixels(*graph, second);
    for (int attempt = 0; attempt < 20; ++attempt) {
        PumpPending();
        Sleep(50);
        std::vector<int> again = ShownPixels(*graph, second);
        if (again == plain) break;
        plain = std::move(again);
    }
    ASSERT_FALSE(plain.empty());
    _player->SendMessage(WM_COMMAND, Player::kMenuDownButton, 0);
    EXPECT_GT(await(plain, true), 100) << "of " << plain.size();
    _player->SendMessage(WM_COMMAND, Player::kMenuUpButton, 0);
    EXPECT_LE(await(plain, false), 100);

    // The mouse over the video: moving onto a button lights it, a click there chooses it.
    RECT client{};
    graph->GetTarget().GetClientRect(&client);
    RECT first = client;
    ASSERT_TRUE(menu->GetHighlightRect(0, first));
    const LPARAM at_first = MAKELPARAM((first.left + first.right) / 2, (first.top + first.bottom) / 2);
    _player->SendMessage(Player::kMsgVideoMove, 0, at_first);
    EXPECT_EQ(_player->GetMenuItem(), 0);
    _player->SendMessage(Player::kMsgVideoMove, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(_player->GetMenuItem(), 0) << "off every button the highlight stays";
    RECT chapters = client;
    ASSERT_TRUE(menu->GetHighlightRect(1, chapters));
    _player->SendMessage(Player::kMsgVideoButtonUp, 0,
                         MAKELPARAM((chapters.left + chapters.right) / 2, (chapters.top + chapters.bottom) / 2));
    EXPECT_TRUE(_player->IsPlaying());
    const Timecode at = _player->GetPosition();
    EXPECT_GE(at, 300) << "the second button leads to the chapter at 300";
    EXPECT_LT(at, 300 + Timecode::GetFramesPerSecond());
    StopCommand stop;
    stop.Execute(true, false);
}

TEST_F(PlayerPanel, ASeekAimedAtTheTitlesPageSwitchesThePlayerToItsPreviewAndOneAimedAtTheMovieBack) {
    LibraryPanel* library = GetLibraryPanel();
    ASSERT_NE(library, nullptr);
    GraphicAlbum* titles = library->GetTitleAlbum(false);
    ASSERT_NE(titles, nullptr);
    ASSERT_NE(titles->GetPlayee(), nullptr);
    SeekCommand(0, SeekCommand::kGraphicAlbumPlayee, 2, 1).Execute(true, false);
    EXPECT_EQ(_player->GetPlayee(), titles->GetPlayee());
    SeekCommand(0, SeekCommand::kMoviePlayee, 2, 1).Execute(true, false);
    EXPECT_EQ(_player->GetPlayee()->GetId(), Playee::kMovieId);
}

TEST_F(PlayerPanel, TheMovieWindowsGoToStartAndEndSeekTheMovieWhileTheTitlesPageIsShown) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    movie->AddTail(test::MakeClip(asset_type::kGraphic, 0, 100, track::kVideo1, "/media/still.jpg").Get());
    movie->UpdateTimes();
    movie->Notify();
    GraphicAlbum* titles = GetLibraryPanel() ? GetLibraryPanel()->GetTitleAlbum(false) : nullptr;
    ASSERT_TRUE(titles && titles->GetPlayee());
    MovieWnd* window = MovieWnd::GetCurrent();
    ASSERT_TRUE(window && window->m_hWnd);
    for (const auto& [command, frame] :
         {std::pair{ids::kCommandMovieGoToEnd, 99}, std::pair{ids::kCommandMovieGoToStart, 0}}) {
        SCOPED_TRACE(command);
        SeekCommand(50, SeekCommand::kGraphicAlbumPlayee, 2, 1).Execute(true, false);
        ASSERT_EQ(_player->GetPlayee(), titles->GetPlayee());
        window->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
        PumpPending();
        ASSERT_NE(_player->GetPlayee(), nullptr);
        EXPECT_EQ(_player->GetPlayee()->GetId(), Playee::kMovieId) << "the movie's end, not the title preview's";
        EXPECT_EQ(_player->GetPosition().GetValue(), frame);
    }
}

TEST_F(PlayerPanel, AMovieThatTurnsWideIsShownWideAndItsStoryboardStaysOnScreen) {
    ClipList* movie = Movie::GetCurrentClipList();
    ASSERT_NE(movie, nullptr);
    MovieWnd* window = MovieWnd::GetCurrent();
    ASSERT_NE(window, nullptr);
    window->SetViewType(MovieWnd::kStoryboard);  // the settings may hold another view
    movie->AddTail(test::MakeClip(asset_type::kGraphic, 0, 100, track::kVideo1, "/media/still.jpg").Get());
    movie->UpdateTimes();
    const auto shape = [&](int aspect) {
        Movie::GetCurrent()->SetAspect(aspect);
        movie->Notify();
        _player->RequestUpdate(true);
        PumpPending();
        const RECT video = _player->GetVideoRect();
        return video.bottom > video.top ? double(video.right - video.left) / (video.bottom - video.top) : 0.0;
    };
    EXPECT_NEAR(shape(1), 16.0 / 9.0, 0.05) << "a still takes the movie's shape";
    CWnd* storyboard = window->GetStoryboard(false);
    ASSERT_TRUE(storyboard && storyboard->m_hWnd);
    EXPECT_TRUE(storyboard->IsWindowVisible()) << "the storyboard's wide skin keeps it shown";
    EXPECT_NEAR(shape(0), 4.0 / 3.0, 0.05);
    EXPECT_TRUE(storyboard->IsWindowVisible());
}

// On a 1920 x 1080 screen the skins are drawn for 1280 x 1024, which scales across and down apart:
// the picture keeps its shape all the same, in every layout, and the plain video window that a
// capture preview borrows has it too.
class PlayerPanelOnAWideScreen : public PlayerPanel {
protected:
    void SetUp() override {
        GetResourceModules()->SetScreenSizeForTest(SIZE{1920, 1080});
        GetSkinCache()->Flush();
        PlayerPanel::SetUp();
    }
    void TearDown() override {
        PlayerPanel::TearDown();
        GetResourceModules()->SetScreenSizeForTest(SIZE{0, 0});
        GetSkinCache()->Flush();
    }
};

TEST_F(PlayerPanelOnAWideScreen, ThePictureKeepsItsShape) {
    const auto shape = [](const RECT& r) {
        return r.bottom > r.top ? double(r.right - r.left) / (r.bottom - r.top) : 0.0;
    };
    ASSERT_EQ(GetResourceModules()->GetSkinSize().cx, 1280);
    for (const int mode : {KestovaApp::kEditMode, KestovaApp::kCaptureMode, 4, KestovaApp::kEditMode}) {
        SCOPED_TRACE(mode);
        _player->SetMode(mode);
        EXPECT_NEAR(shape(_player->GetVideoRect()), 4.0 / 3.0, 0.01);
        CWnd* video = _player->ShowVideoWindow(true, false, nullptr);
        ASSERT_NE(video, nullptr);
        RECT lent{};
        video->GetClientRect(&lent);
        EXPECT_NEAR(shape(lent), 4.0 / 3.0, 0.01);
        _player->ShowVideoWindow(false, false, nullptr);
    }
    _player->SetWide(true);
    EXPECT_NEAR(shape(_player->GetVideoRect()), 16.0 / 9.0, 0.01);
    _player->SetWide(false);
}

// A movie that turns wide widens the video area; the picture of a window lent on it then covers the
// whole area, not only the narrower one it had, at its left.
TEST_F(PlayerPanel, TheLentVideoWindowsPictureCoversTheAreaInEachShape) {
    auto* video = dynamic_cast<DibStatic*>(_player->ShowVideoWindow(true, false, nullptr));
    ASSERT_NE(video, nullptr);
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide);
        _player->SetWide(wide);
        _player->SetMode(5);
        RECT client{};
        video->GetClientRect(&client);
        const RECT area = _player->GetVideoRect();
        EXPECT_EQ(client.right, area.right - area.left);
        EXPECT_EQ(video->Picture().Width(), client.right);
        EXPECT_EQ(video->Picture().Height(), client.bottom);
    }
    _player->ShowVideoWindow(false, false, nullptr);
    _player->SetMode(KestovaApp::kEditMode);
}

// The capture window lends itself the video area before the main view changes the player's layout:
// the new layout keeps a lent video window on screen, and hides it once it is given back.
TEST_F(PlayerPanel, ALentVideoWindowStaysShownWhenTheLayoutChanges) {
    CWnd* video = _player->ShowVideoWindow(true, false, nullptr);
    ASSERT_NE(video, nullptr);
    for (const int mode : {KestovaApp::kCaptureMode, KestovaApp::kEditMode}) {
        SCOPED_TRACE(mode);
        _player->SetMode(mode);
        EXPECT_TRUE(video->IsWindowVisible());
    }
    _player->SetWide(true);
    EXPECT_TRUE(video->IsWindowVisible()) << "a new aspect lays the player out again";
    _player->ShowVideoWindow(false, false, nullptr);
    _player->SetMode(KestovaApp::kCaptureMode);
    EXPECT_FALSE(video->IsWindowVisible());
    _player->SetWide(false);
    _player->SetMode(KestovaApp::kEditMode);
}

TEST_F(PlayerPanel, TheCaptureFaceShowsItsTimeCodeAndCounterAndTheChannelFieldOfADeviceThatTunes) {
    _player->SetMode(KestovaApp::kCaptureMode);
    EXPECT_EQ(_player->GetLayoutFlags(), Player::kShowCaptureTimecode | Player::kShowCaptureCount)
        << "no capture device: neither the channel field nor the tuner";
    const Timecode at(0, 1, 2, 3);
    _player->SetCaptureInfo(at, 42);
    EXPECT_EQ(_player->GetCaptureTimecode(), at);
    EXPECT_EQ(_player->GetCaptureCount(), 42);
    _player->OnCaptureDeviceChanged();
    EXPECT_EQ(_player->GetLayoutFlags(), 0x600);

    // A device that tunes brings the TV channel field, and takes it away again when it goes.
    struct Tuner : TunerCapturer {
        bool HasTuner() const override { return true; }
        bool SetChannel(int value) override {
            channel = value;
            return true;
        }
        int GetChannel() const override { return channel; }
        int channel = 5;
    } tuner;
    SetCurrentTunerCapturer(&tuner);
    _player->OnCaptureDeviceChanged();
    EXPECT_EQ(_player->GetLayoutFlags(), 0xE00);
    SetCurrentTunerCapturer(nullptr);
    _player->OnCaptureDeviceChanged();
    EXPECT_EQ(_player->GetLayoutFlags(), 0x600);
    _player->SetMode(KestovaApp::kEditMode);
    EXPECT_EQ(_player->GetLayoutFlags(), 0x7F);
}

// The number on the picture that a window shows, read as the numbered videos carry it; -1 when it
// shows none.
int NumberOnScreen(HWND window) {
    constexpr int kBits = 16;
    RECT client{};
    if (!window || !::GetClientRect(window, &client) || client.right < kBits || client.bottom < 8) return -1;
    CClientDC dc(CWnd::FromHandle(window));
    auto light = [&](int x, int y) {
        const COLORREF colour = dc.GetPixel(x, y);
        return (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3 >= 128;
    };
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        const int x = (2 * bit + 1) * client.right / (2 * kBits);
        const bool set = light(x, client.bottom / 8);
        if (set == light(x, 3 * client.bottom / 8)) return -1;
        if (set) number |= 1 << bit;
    }
    return number;
}

// While the movie plays, the time code beside the picture is the time of the picture on the screen at
// every moment, not the time of the timer's last tick or of a picture still on its way. The graph
// runs by a clock that the test moves a frame at a time.
TEST_F(PlayerPanel, WhileTheMoviePlaysTheTimeCodeIsThatOfThePictureOnTheScreen) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviMjpeg;
    spec.width = 352;
    spec.height = 288;
    spec.frames = 60;
    ASSERT_TRUE(AddNumberedClips(spec));
    ShowMovieAt(0);
    PreviewGraph* graph = _player->GetGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_FALSE(graph->IsStale());
    auto* field = dynamic_cast<TimecodeCtrl*>(_player->GetDlgItem(Player::kTimecodeControl));
    ASSERT_NE(field, nullptr);
    const HWND video = ::GetWindow(graph->GetTarget().m_hWnd, GW_CHILD);
    ASSERT_NE(video, nullptr);

    graph->Stop();
    ComPtr<test::ManualClock> clock(new test::ManualClock);
    ComPtr<IMediaFilter> timing;
    ASSERT_TRUE(SUCCEEDED(graph->GetController().GetGraph().RawQueryInterface(IMediaFilter::kIid,
                                                                             timing.ReleaseAndGetVoidAddress())));
    ASSERT_EQ(S_OK, timing->SetSyncSource(clock.Get()));
    graph->Seek(0, graph->GetDuration());
    PumpPending();
    PlayCommand play;
    play.Execute(true, false);
    ASSERT_TRUE(_player->IsPlaying());

    // Each step puts the clock three quarters into the next frame's time, whatever small lead the
    // graph starts with: that frame is due, the next one is not. The first pictures may be passed
    // over as the graph gets going.
    const REFERENCE_TIME frame_time = Timecode(1).ToReferenceTime();
    constexpr int kSettled = 3;
    int looks = 0, differing = 0;
    for (int frame = 0; frame <= 30; ++frame) {
        SCOPED_TRACE(frame);
        clock->Set(frame * frame_time + 3 * frame_time / 4);
        const bool reached = test::PumpUntil([&] {
            const int shown = NumberOnScreen(video);
            if (shown >= 0) {
                ++looks;
                if (field->GetTimecode() != Timecode(shown)) ++differing;
            }
            return shown >= frame;
        }, frame < kSettled ? 300 : 30000);
        if (frame < kSettled) continue;
        ASSERT_TRUE(reached) << "shows " << NumberOnScreen(video);
        EXPECT_EQ(frame, NumberOnScreen(video));
        EXPECT_EQ(Timecode(frame), field->GetTimecode());
    }
    EXPECT_EQ(0, differing) << "of " << looks << " looks";
    StopCommand stop;
    stop.Execute(true, false);
}

}  // namespace
}  // namespace fw
