/*
 * Runs the disc-menu tool in a live toolbox over a small movie and checks what clicks, drags and
 * commands do to the links of the menu's buttons. The fixture lays out the movie, selects the menu
 * clip and opens the tool. Linking and the drag to the timeline work on the picked button, so the
 * tests pick one first; when movie clips are dropped on the tool, the button under the pointer
 * counts instead. Links are read back from the menu asset, and button places count from 0.
 */
#include "app/tools/menu_tool.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../model/titler/two_button_menu.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/model/disc_menu.h"
#include "app/model/undoer.h"
#include "app/tools/toolbox_commands.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/input.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"
#include "titler/render/size_box.h"
#include "tools_fixture.h"

namespace fw::test {
namespace {

// A menu of two buttons, "Play the movie" over "Chapters", from 0 to 100 on the main track, then
// two scenes of 100 frames, with the disc-menu tool open on the menu.
class MenuToolTest : public ToolsTest {
protected:
    // Order matters: the titler runs before the title file is written, and the clip is in the
    // list, selected and under the position before the command opens the tool. EXPECT is used
    // because googletest's ASSERT macros do not work in a constructor.
    MenuToolTest() {
        titler::SetRenderIdleSlice(0);
        EXPECT_TRUE(StartPalTitler());
        GetTitler().Clear();
        const std::string path = SaveTwoButtonMenuTitle(_home.MakeFolder("menus"), "two");
        GetTitler().Clear();
        _settings.SetAskOnCreateMenu(1);
        RefPtr<DiscMenu> menu = new DiscMenu(path);
        _menu_clip = new Clip(menu.Get(), 0, track::kVideo1);
        _menu_clip->SetDuration(100, false);
        _menu_clip->SetSelected(true);
        List().AddTail(_menu_clip.Get());
        List().AddTail(MakeClip(2, 100, 100, track::kVideo1).Get());
        List().AddTail(MakeClip(2, 200, 100, track::kVideo1).Get());
        List().UpdateTimes();
        EXPECT_TRUE(_toolbox.Create(&_parent, 8, 52));
        SetStandaloneToolbox(&_toolbox);
        GetMovie().SeekPlayee(10);
        SelectToolCommand(Toolbox::kMenuTool, -1).Execute(true, false);
        // Null if the toolbox holds no such tool; each test therefore starts by asserting the
        // pointer.
        _tool = dynamic_cast<MenuTool*>(_toolbox.GetMenuTool(false));
    }
    // The body runs before the members are destroyed, so the global toolbox pointer is cleared
    // while _toolbox still exists. The idle slice is global too, so the 0 set by the constructor
    // must not stay for later tests.
    ~MenuToolTest() override {
        SetStandaloneToolbox(nullptr);
        GetTitler().Clear();
        titler::SetRenderIdleSlice(50);
    }

    // Looks the asset up anew at each call, so a test sees what the list holds after a command or
    // an undo. It needs a disc-menu clip over position 10 on the main track, which the fixture's 0
    // to 100 clip provides.
    DiscMenu& Menu() {
        Clip* clip = List().FindClipAt(10, track::kVideo1, asset_type::kDiscMenu);
        return *dynamic_cast<DiscMenu*>(clip->GetAsset());
    }
    // The middle of a button of the menu's page in the tool's client area.
    POINT ButtonCentre(int place) {
        // The window rectangle comes in screen coordinates and is first turned into the tool's
        // client coordinates. GetHighlightRect takes a zero-based rectangle of the picture's size
        // and narrows it to the button, so the picture's corner is added back: with the picture at
        // x 20 and a button from 40 to 80 the centre is 20 + 60 = 80.
        CRect picon;
        _tool->Picon().GetWindowRect(&picon);
        _tool->ScreenToClient(&picon);
        RECT rect{0, 0, picon.Width(), picon.Height()};
        EXPECT_TRUE(Menu().GetHighlightRect(place, rect));
        return POINT{picon.left + (rect.left + rect.right) / 2, picon.top + (rect.top + rect.bottom) / 2};
    }

    Toolbox _toolbox;
    RefPtr<Clip> _menu_clip;
    MenuTool* _tool = nullptr;
};

TEST_F(MenuToolTest, APickedButtonIsLinkedOutsideTheMenuOnlyAndUndoTakesTheLinkBack) {
    ASSERT_NE(_tool, nullptr);
    ASSERT_EQ(_toolbox.GetCurrentTool(), _tool);
    EXPECT_EQ(_tool->GetClip(), _menu_clip.Get());
    _tool->SelectPlace(1, false);
    EXPECT_EQ(_tool->GetCurrentPlace(), 1);
    EXPECT_EQ(_tool->ButtonText(), "2");
    EXPECT_EQ(_tool->PageText(), "1");
    EXPECT_TRUE(_tool->IsUserPicked());
    EXPECT_FALSE(_tool->CanLinkTo(50)) << "a place inside the menu itself";
    EXPECT_TRUE(_tool->CanLinkTo(150));
    _tool->LinkToPosition(150);
    // A target of 0 means no link, so above 0 is enough to show that one was made.
    EXPECT_GT(Menu().GetButtonTarget(1), 0);
    EXPECT_EQ(List().CountClips(track::kMenu, asset_type::kDiscChapter, 0), 1)
        << "a chapter marker at the target";
    GetUndoer().OnUndo();
    EXPECT_EQ(Menu().GetButtonTarget(1), 0);
}

TEST_F(MenuToolTest, AClickOnAButtonOfThePicturePicksItAndAClickBesideItPicksNone) {
    ASSERT_NE(_tool, nullptr);
    const POINT second = ButtonCentre(1);
    EXPECT_EQ(_tool->HitTestPicture(second.x, second.y), 1);
    _tool->OnPointerMove(second.x, second.y);
    EXPECT_EQ(_tool->GetHoverPlace(), 1) << "the button under the pointer is lit";
    _tool->OnPointerLeave();
    EXPECT_EQ(_tool->GetHoverPlace(), MenuTool::kNoPlace);
    // The press starts a drag that never leaves its start rectangle: nothing is dropped.
    const size_t before = List().Clips().size();
    // The drag's own loop sees the button come up where it went down.
    Script({[&] { input::Release(_tool->m_hWnd, second); }});
    // The drag runs inside this call, which returns when the drag ends; that is why the release
    // had to be scripted beforehand.
    _tool->OnPointerDown(second.x, second.y);
    EXPECT_EQ(_tool->GetCurrentPlace(), 1);
    EXPECT_FALSE(_tool->IsUserPicked()) << "the end of the drag gives the clip back to the toolbox";
    EXPECT_EQ(List().Clips().size(), before);
    CRect picon;
    _tool->Picon().GetWindowRect(&picon);
    _tool->ScreenToClient(&picon);
    _tool->OnPointerDown(picon.left + 1, picon.top + 1);
    EXPECT_EQ(_tool->GetCurrentPlace(), MenuTool::kNoPlace);
    EXPECT_EQ(_tool->HitTestPicture(picon.left - 4, picon.top), MenuTool::kNoPlace) << "outside the picture";
}

// A picked button is lit as the player lights it: its highlight laid over the menu's picture by
// its alpha, so that the picture under the button still shows through.
TEST_F(MenuToolTest, APickedButtonsHighlightLetsThePictureUnderItShowThrough) {
    ASSERT_NE(_tool, nullptr);
    _tool->SelectPlace(MenuTool::kNoPlace, false);
    // A reference to the tool's live picture: after the next SelectPlace it holds the lit pixels.
    // The unlit state has to be copied out before that, with no button picked.
    const DibSection& shown = _tool->Picon().Picture();
    ASSERT_TRUE(shown.IsValid());
    Dib clean(shown.Width(), shown.Height(), shown.BitCount());
    ASSERT_TRUE(clean.Copy(&shown));
    _tool->SelectPlace(0, false);
    Dib highlight(shown.Width(), shown.Height(), 32);
    ASSERT_TRUE(Menu().DrawButtonHighlight(0, highlight, true, true));
    const int step = shown.BitCount() / 8;
    int partial = 0, wrong = 0;
    for (int y = 0; y < shown.Height(); ++y) {
        const BYTE* lit = shown.RowAddress(y);
        const BYTE* under = clean.RowAddress(y);
        const BYTE* over = highlight.RowAddress(y);
        for (int x = 0; x < shown.Width(); ++x, lit += step, under += step, over += 4) {
            const int a = over[3];
            if (a == 0 || a == 255) continue;
            ++partial;
            // Each colour byte must be the alpha-weighted mean of highlight and picture. With
            // alpha 128, highlight 200 and picture 100 that is (200 * 128 + 100 * 127) / 255 =
            // 150, and 147 to 153 passes, which leaves room for rounding.
            for (int c = 0; c < 3; ++c)
                if (std::abs(lit[c] - (over[c] * a + under[c] * (255 - a)) / 255) > 3) ++wrong;
        }
    }
    // Without this check a highlight with no half-transparent pixel would pass, as the loop would
    // compare nothing.
    EXPECT_GT(partial, 0) << "the highlight has edges that let the picture through";
    EXPECT_EQ(wrong, 0);
}

TEST_F(MenuToolTest, ClearWithNoButtonPickedClearsEveryLink) {
    ASSERT_NE(_tool, nullptr);
    for (int place : {0, 1}) {
        _tool->SelectPlace(place, false);
        // Links go to 100 for button 0 and 200 for button 1, the first frames of the two scenes;
        // SelectPlace comes first because the link goes to the picked button.
        _tool->LinkToPosition(100 + 100 * place);
    }
    ASSERT_EQ(Menu().GetLinkedCount(), 2);
    _tool->SelectPlace(0, false);
    _tool->OnCommand(MenuTool::kClearLink);
    EXPECT_EQ(Menu().GetLinkedCount(), 1) << "the picked button's link only";
    _tool->SelectPlace(MenuTool::kNoPlace, false);
    _tool->OnCommand(MenuTool::kClearLink);
    EXPECT_EQ(Menu().GetLinkedCount(), 0);
}

TEST_F(MenuToolTest, MovieClipsDroppedOnAButtonLinkItToTheFirstSelectedClip) {
    ASSERT_NE(_tool, nullptr);
    Clip* scene = List().FindClipAt(250, track::kVideo1);
    ASSERT_NE(scene, nullptr);
    // The drop takes its position from the movie's selection, so the selection moves from the menu
    // to the second scene, which starts at 200 and also covers 250.
    _menu_clip->SetSelected(false);
    scene->SetSelected(true);
    std::map<UINT, std::vector<BYTE>> offered{{RegisterClipboardFormat(Movie::kClipboardFormat), {1}}};
    COleDataObject data;
    data.Attach(&offered);
    MenuToolDropTarget drop;
    const POINT first = ButtonCentre(0), second = ButtonCentre(1);
    _tool->SelectPlace(1, false);
    EXPECT_EQ(drop.OnDragEnter(_tool, &data, 0, CPoint(first.x, first.y)), DROPEFFECT_COPY);
    EXPECT_EQ(drop.GetDragPosition(), 200);
    EXPECT_EQ(_tool->GetHoverPlace(), 0);
    EXPECT_TRUE(drop.OnDrop(_tool, &data, DROPEFFECT_COPY, CPoint(first.x, first.y)));
    EXPECT_GT(Menu().GetButtonTarget(0), 0) << "the dropped-on button, not the one picked before";
    EXPECT_EQ(Menu().GetButtonTarget(1), 0);
    EXPECT_EQ(_tool->GetHoverPlace(), MenuTool::kNoPlace);
    // A drop beside the buttons is refused; so is one on another window.
    CRect picon;
    _tool->Picon().GetWindowRect(&picon);
    _tool->ScreenToClient(&picon);
    EXPECT_EQ(drop.OnDragOver(_tool, &data, 0, CPoint(picon.left + 1, picon.top + 1)), DROPEFFECT_NONE);
    EXPECT_FALSE(drop.OnDrop(&_parent, &data, DROPEFFECT_COPY, CPoint(second.x, second.y)));
    // With nothing selected in the movie the drag brings no position.
    scene->SetSelected(false);
    drop.OnDragEnter(_tool, &data, 0, CPoint(second.x, second.y));
    EXPECT_EQ(drop.GetDragPosition(), -1);
}

TEST_F(MenuToolTest, AButtonDraggedOntoTheTimelineIsLinkedWhereItIsDropped) {
    ASSERT_NE(_tool, nullptr);
    MovieWnd movie_window;
    ASSERT_TRUE(movie_window.Create(&_parent, 8, 372));
    movie_window.SetViewType(MovieWnd::kTimeline);
    Timeline* timeline = Timeline::GetCurrent();
    ASSERT_NE(timeline, nullptr);
    timeline->SetTimeScale(0, 864);
    Track& video = *timeline->GetTrackWnd(track::kVideo1);
    // What the tool's drag offers: its marker clip under the button format.
    std::map<UINT, std::vector<BYTE>> offered{{MenuTool::GetClipboardFormat(), {1}}};
    COleDataObject data;
    data.Attach(&offered);
    // Turns a movie time into a point on the track through the timeline's own scale, so the drops
    // below can be given in frames.
    const auto at = [&](Timecode time) {
        return CPoint(timeline->Scale().TimeToX(time.GetValue(), true), 5);
    };
    _tool->SelectPlace(1, false);
    TrackDropTarget& drop = video.GetDropTarget();
    // Over the menu itself no link is offered; past it, one is.
    EXPECT_EQ(drop.OnDragEnter(&video, &data, 0, at(50)), DROPEFFECT_NONE);
    EXPECT_EQ(drop.GetSource(), TrackDropTarget::kMenuButton);
    EXPECT_EQ(drop.OnDragOver(&video, &data, 0, at(150)), DROPEFFECT_COPY);
    ASSERT_TRUE(drop.OnDrop(&video, &data, DROPEFFECT_COPY, at(150)));
    EXPECT_GT(Menu().GetButtonTarget(1), 0);
    EXPECT_EQ(Menu().GetButtonTarget(0), 0);
    EXPECT_EQ(List().CountClips(track::kMenu, asset_type::kDiscChapter, 0), 1)
        << "a chapter marker at the drop";
    GetUndoer().OnUndo();
    EXPECT_EQ(Menu().GetButtonTarget(1), 0);
    // Without a picked button nothing is offered.
    _tool->SelectPlace(MenuTool::kNoPlace, false);
    EXPECT_EQ(drop.OnDragEnter(&video, &data, 0, at(150)), DROPEFFECT_NONE);
    drop.OnDragLeave(&video);
}

TEST_F(MenuToolTest, WithoutAMenuOnlyCreateIsOffered) {
    ASSERT_NE(_tool, nullptr);
    GetMovie().SeekPlayee(250);
    // Position 250 is in the second scene, and the tool lets go of its clip before the refresh, so
    // UpdateDisplay has no menu to find there.
    _tool->ClearClip();
    _tool->UpdateDisplay();
    EXPECT_EQ(_tool->GetClip(), nullptr);
    // The toolbox has moved on to the scene's tool: what the menu tool shows is its own.
    const auto shown = [&](UINT id) { return (_tool->Button(id).GetStyle() & WS_VISIBLE) != 0; };
    EXPECT_TRUE(shown(MenuTool::kCreateMenu));
    EXPECT_TRUE(_tool->Button(MenuTool::kCreateMenu).IsWindowEnabled());
    EXPECT_FALSE(shown(MenuTool::kEditTitle));
    for (UINT id : {MenuTool::kLink, MenuTool::kClearLink, MenuTool::kNextPage, MenuTool::kSceneIndexOn})
        EXPECT_FALSE(_tool->Button(id).IsWindowEnabled()) << id;
}

}  // namespace
}  // namespace fw::test
