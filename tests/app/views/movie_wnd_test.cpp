/*
 * Tests the movie window on top of the model fixture, which supplies the clip list, view state,
 * settings and undoer that the window works with. Tests build a MovieWnd on a hidden-away parent
 * panel, change that shared state or call the window directly, and read the result back from the
 * window, the undo count or the view. Timer handling and notifications are called or sent by hand,
 * so no test waits for a real timer. The last tests cover the motion analysis before a play and
 * the scrolling of the timeline during a drag.
 */
#include <gtest/gtest.h>

#include "app/graph/analysis/metadata.h"
#include "app/model/effect_list.h"
#include "app/model/model_fixture.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/ui_colors.h"
#include "app/views/change_time_scale_command.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "support/contrast.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"

namespace fw::test {

namespace {

class MovieWndTest : public ModelTest {
protected:
    MovieWndTest() {
        // The checks in this constructor are EXPECT, since the ASSERT macros return from the
        // function and can't be used in a constructor.
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
    }

    // Three one-second scenes on the main track; the second is selected.
    void ThreeScenes() {
        // Each scene has 25 frames, so once the times are updated they cover positions 0 to 24, 25
        // to 49 and 50 to 74.
        for (int i = 0; i < 3; ++i) List().AddTail(MakeClip(2, i * 25, 25, 0).Get());
        List().UpdateTimes();
        List().GetClipByIndex(1, false)->SetSelected(true);
    }

    ResourceModules _modules;
    CWnd _parent;
};

}  // namespace

TEST_F(MovieWndTest, ItsSkinPlacesTheButtonsAndTheViewButtonsFollowTheViewType) {
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 8, 372));
    EXPECT_EQ(MovieWnd::GetCurrent(), &window);
    RECT r{};
    window.GetClientRect(&r);
    EXPECT_EQ(r.right - r.left, 1008);
    for (UINT id : {1300u, 1301u, 1302u, 1303u, 1304u, 1305u, 1413u, 1414u})
        EXPECT_NE(window.GetDlgItem(id), nullptr) << id;

    window.SetViewType(MovieWnd::kTextlist);
    EXPECT_EQ(window.GetViewType(), MovieWnd::kTextlist);
    // The chosen view is also written to the settings, not only kept in the window.
    EXPECT_EQ(_settings.GetMovieView(), MovieWnd::kTextlist);
    auto* text_button = static_cast<DibButton*>(window.GetDlgItem(MovieWnd::kTextlistButton));
    auto* board_button = static_cast<DibButton*>(window.GetDlgItem(MovieWnd::kStoryboardButton));
    EXPECT_TRUE(text_button->IsChecked());
    window.SetViewType(MovieWnd::kStoryboard);
    EXPECT_TRUE(board_button->IsChecked());
    EXPECT_FALSE(text_button->IsChecked());

    // A button's tip is the text whose id is its control id, and none while tips are off.
    NMTTDISPINFO tip;
    tip.hdr.code = TTN_NEEDTEXT;
    // With this flag idFrom holds the window handle of the button instead of its control id, so
    // the handler has to get the id from the window.
    tip.uFlags = TTF_IDISHWND;
    tip.hdr.idFrom =
        reinterpret_cast<std::uintptr_t>(window.GetDlgItem(MovieWnd::kVideoToolboxButton)->m_hWnd);
    LRESULT result = 0;
    ASSERT_TRUE(window.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
    EXPECT_STREQ(tip.lpszText, "Open the video toolbox");
    _settings.SetToolTips(0);
    EXPECT_FALSE(window.OnNotify(0, reinterpret_cast<LPARAM>(&tip), &result));
}

TEST_F(MovieWndTest, ATimedMessageLeavesANewerOneAloneAndFallsBackToTheTitle) {
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));
    GetMovie().SetPathName(HomePath("Holiday.fwp"), FALSE);
    GetMovie().SetModifiedFlag(TRUE);

    window.SetStatusText("Clip trimmed", 0, 1000);
    // This message has no time limit and replaces a timed one. The timer call below stands for the
    // first message's timer, which must not wipe out the newer text.
    window.SetStatusText("Two clips deleted", 1, 0);
    EXPECT_EQ(window.GetShownStatusColorKey(), 0x001E00u) << "a highlighted message";
    window.OnTimer(MovieWnd::kStatusTimer);
    EXPECT_EQ(window.GetShownStatus(), "Two clips deleted");

    window.SetStatusText("Saved", 0, 500);
    // Here the timed message is still the one on show, so its timer removes it and the title
    // returns: the file name without its extension, with a star for unsaved changes.
    window.OnTimer(MovieWnd::kStatusTimer);
    EXPECT_EQ(window.GetShownStatus(), "Holiday *");
    EXPECT_EQ(window.GetShownStatusColorKey(), 0x000A00u);

    window.SetStickyText("Record a voice-over");
    EXPECT_EQ(window.GetShownStatus(), "Record a voice-over");
    EXPECT_EQ(window.GetShownStatusColorKey(), 0x002300u);
    // An empty text takes the sticky message away, and the title appears again.
    window.SetStickyText("");
    EXPECT_EQ(window.GetShownStatus(), "Holiday *");
}

TEST_F(MovieWndTest, AMovieNeverSavedGoesByItsDefaultName) {
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));
    GetMovie().SetPathName("", FALSE);
    GetMovie().SetModifiedFlag(TRUE);
    // Changing the movie's path and flag directly is followed by an explicit refresh, so that the
    // window builds its title from them.
    window.RefreshStatusText();
    EXPECT_EQ(window.GetShownStatus(), "Untitled *");
}

TEST_F(MovieWndTest, EveryStatusTextStandsOutFromThePanel) {
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));
    GetMovie().SetPathName(HomePath("Holiday.fwp"), FALSE);
    GetMovie().SetModifiedFlag(TRUE);
    Ui ui;
    ui.LoadColors();
    const uint32_t panel = GetThemeColor("panel");
    // Looks at whatever the window shows at the moment, so it has to be called right after each
    // change of the status. The colour key is translated through the loaded colour table before
    // the contrast with the panel is measured.
    auto check = [&](const char* what) {
        const uint32_t ink = ui.ColorOf(window.GetShownStatusColorKey());
        EXPECT_GE(ContrastRatio(ink, panel), kReadableContrast) << what << ": " << std::hex << ink;
    };
    window.RefreshStatusText();
    ASSERT_EQ(window.GetShownStatus(), "Holiday *");
    check("the project's name and its unsaved mark");
    window.SetStatusText("Clip trimmed", 0, 0);
    check("a message");
    window.SetStatusText("Two clips deleted", 1, 0);
    check("a highlighted message");
    window.SetStickyText("Record a voice-over");
    check("a sticky message");
    // The measure itself: the panel on the panel cannot be read, the text on it can.
    EXPECT_LT(ContrastRatio(GetThemeColor("window"), panel), 1.2);
    // The ratio adds 0.05 to both luminances, so white against black gives (1 + 0.05) / (0 + 0.05)
    // = 21, the highest possible value.
    EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
}

TEST(MovieWnd, PasteAtTheLastFrameAppendsAndFitLeavesRoom) {
    struct Case {
        int position, duration, want;
    };
    // In a movie of 100 frames the last one is 99, and pasting there goes to 100, behind the end.
    // Position 98 stays as it is, 250 is brought back to 100, and an empty movie gives 0.
    for (const Case& c : {Case{0, 0, 0}, Case{98, 100, 98}, Case{99, 100, 100}, Case{250, 100, 100}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(MovieWnd::PastePosition(c.position, c.duration).GetValue(), c.want);
    }
    // A span of 1000 gets 40 more as room at the end, while one of 24 is too short to get any.
    EXPECT_EQ(MovieWnd::FitSpan(1000), 1040.0);
    EXPECT_EQ(MovieWnd::FitSpan(24), 24.0);
}

TEST_F(MovieWndTest, ATimeScaleChangeIsOneUndoStep) {
    _view.SetTimelineView(50, 250);
    ChangeTimeScaleCommand fit(0.0, MovieWnd::FitSpan(1000));
    // Executing the command has to remember the view of 50 and 250 set above, since undoing brings
    // back exactly these two values.
    fit.Execute(true);
    EXPECT_EQ(_view.GetTimelineLeft(), 0.0);
    EXPECT_EQ(_view.GetTimelineSpan(), 1040.0);
    ASSERT_EQ(GetUndoer().GetUndoCount(), 1u);
    GetUndoer().UndoOneCommand();
    EXPECT_EQ(_view.GetTimelineLeft(), 50.0);
    EXPECT_EQ(_view.GetTimelineSpan(), 250.0);
}

TEST_F(MovieWndTest, KeyboardTrimMovesTheSelectedClipUnderThePositionOnly) {
    ThreeScenes();
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));

    _view.SeekPlayee(60);  // over the third scene, which is not selected
    window.KeyboardTrim(MovieWnd::Edge::kEnd, MovieWnd::TrimMode::kNormal, -1);
    EXPECT_EQ(GetUndoer().GetUndoCount(), 0u) << "no selected clip under the position: a beep, no command";

    // Position 30 falls into the second scene, frames 25 to 49, which ThreeScenes selected.
    _view.SeekPlayee(30);
    window.KeyboardTrim(MovieWnd::Edge::kEnd, MovieWnd::TrimMode::kNormal, -1);
    EXPECT_EQ(GetUndoer().GetUndoCount(), 1u);
    // Trimming the end by -1 takes one frame off the 25.
    EXPECT_EQ(List().GetClipByIndex(1, false)->GetDuration(false).GetValue(), 24);
}

TEST_F(MovieWndTest, WithoutBackgroundRenderingTheMotionAnEffectNeedsIsWorkedOutBeforeThePlay) {
    FW_REQUIRE_FFMPEG();
    RegisterShippedModules();
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kAviDvType2;
    spec.frames = 25;
    RefPtr<Clip> scene = Scene::CreateClipForFile(test::MakeNumberedVideo(spec).string(), track::kVideo1);
    ASSERT_TRUE(scene);
    // An effect that reads motion of a kind nothing has worked out yet.
    constexpr GUID kMotion{0x4d6f7469, 0x6f6e, 0x2121, {1, 2, 3, 4, 5, 6, 7, 8}};
    RefPtr<EffectUse> use = new EffectUse;
    RefPtr<EffectUse> analysis = new EffectUse;
    analysis->SetAnalysisId(kMotion);
    // The effect names no motion itself; it needs one through the analysis chained to it, which
    // carries the kind.
    use->SetChained(analysis.Get());
    scene->GetEffectList(true)->Append(use.Get());
    List().AddTail(scene.Get());
    List().UpdateTimes();
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));
    MetadataManager& store = *GetMetadataManager();
    // The store is emptied so that the motion is certainly missing, and the calculator's kind is
    // cleared so that a later match can only come from PrepareClipAssets.
    store.DeleteAll();
    MetadataCalculator& calculator = *store.GetCalculator();
    calculator.SetMetadataKind(GUID{}, 0);

    _settings.SetBackgroundRendering(1);
    window.PrepareClipAssets(false);
    EXPECT_FALSE(calculator.IsMetadataKind(kMotion)) << "the background rendering works it out";

    _settings.SetBackgroundRendering(0);
    bool preparing = true, asked_while_preparing = false;
    // The first step runs from inside PrepareClipAssets, while its progress dialog pumps messages,
    // and notes whether the calculator has been given the kind by then. The flag makes a step that
    // ran only after the call record false.
    test::Script({[&] { asked_while_preparing = preparing && calculator.IsMetadataKind(kMotion); },
                  [] {
                      // The condition never comes true, so this just keeps messages flowing until
                      // the limit runs out; then Escape ends the dialog and lets the call return.
                      test::PumpUntil([] { return false; }, 300);
                      fw::input::Key(VK_ESCAPE);
                  }});
    window.PrepareClipAssets(false);
    preparing = false;
    EXPECT_TRUE(asked_while_preparing) << "the motion is worked out under a progress dialog before the play";
    // The calculator belongs to the shared metadata manager, so the test's kind is taken out again
    // for the tests that follow.
    calculator.SetMetadataKind(GUID{}, 0);
}

TEST_F(MovieWndTest, WhileClipsAreDraggedOverTheRowsThePlayPositionMovesNoView) {
    List().AddTail(MakeClip(2, 0, 1000, 0).Get());
    List().UpdateTimes();
    MovieWnd window;
    ASSERT_TRUE(window.Create(&_parent, 0, 0));
    window.SetViewType(MovieWnd::kTimeline);
    auto* timeline = dynamic_cast<Timeline*>(window.GetTimeline(false));
    ASSERT_TRUE(timeline);
    _view.SetTimelineView(0, 100);
    // The timeline takes its scale from the view state here, so the rows show 0 to 100 and
    // position 900 is far out of sight.
    timeline->TakeViewStateScale();
    _view.SeekPlayee(900);

    timeline->SetDragOver(true);
    // The message is sent, not posted, so the window has dealt with it before the origin is
    // checked.
    window.SendMessage(MovieWnd::kPositionChanged, 900, 0);
    EXPECT_EQ(timeline->Scale().GetOrigin(), 0.0) << "the drag's own seeks leave the rows where they are";
    timeline->SetDragOver(false);
    window.SendMessage(MovieWnd::kPositionChanged, 900, 0);
    // With a span of 100 the origin has to be above 800 for position 900 to lie inside the visible
    // part.
    EXPECT_GT(timeline->Scale().GetOrigin(), 800.0) << "otherwise the timeline shows the position";
}

}  // namespace fw::test
