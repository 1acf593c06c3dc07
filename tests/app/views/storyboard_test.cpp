/*
 * Exercises the storyboard inside a MovieWnd on a test window: layout, drop positions, scrolling,
 * selection, thumbnails, title overlays, transition slots and menus. The fixture fills a small
 * movie, and the tests open a window on it through Open. A thread of the board normally draws the
 * thumbnails; tests that set or compare cell states call StopThread first and then drive
 * RenderStep themselves or hand a cell a picture of their own. Times are frame counts, 25 to the
 * second.
 */
#include "app/views/storyboard/storyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/model/scene.h"
#include "app/modules.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/views/movie_wnd.h"
#include "platform/ui/input.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "support/run_tool.h"

namespace fw::test {

namespace {

class StoryboardTest : public ModelTest {
protected:
    // EXPECT_ is used here and in Open because ASSERT_ returns without a value, which neither a
    // constructor nor a function with a result allows.
    StoryboardTest() {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
        // Three one-second scenes and a title over the second.
        for (int i = 0; i < 3; ++i) List().AddTail(MakeClip(2, i * 25, 25, 0).Get());
        // The title runs from 30 to 40, inside the second scene's 25 to 50. Its track comes after
        // the main track in list order, so indexes 0 to 2 stay the scenes.
        List().InsertSorted(MakeClip(3, 30, 10, 1, "/media/title.ktl").Get());
        List().UpdateTimes();
    }

    // A failed expectation here does not stop the caller, so the tests check the returned pointer
    // again. The board is reached through the window, so the MovieWnd has to outlive its use.
    Storyboard* Open(MovieWnd& window) {
        EXPECT_TRUE(window.Create(&_parent, 0, 0));
        window.SetViewType(MovieWnd::kStoryboard);
        auto* board = dynamic_cast<Storyboard*>(window.GetStoryboard(false));
        EXPECT_NE(board, nullptr);
        return board;
    }

    // Builds what a drag carries: one clip of 50 frames in a list outside the movie. The track is
    // the one the dragged clip starts with; GetDropPosition may answer with another.
    static RefPtr<ClipList> Dragged(int type, int32_t track) {
        RefPtr<ClipList> list = new ClipList;
        list->AddTail(MakeClip(type, 0, 50, track, type == 3 ? "/media/title.ktl" : "/media/new.avi").Get());
        list->UpdateTimes();
        return list;
    }

    ResourceModules _modules;
    CWnd _parent;
};

}  // namespace

TEST_F(StoryboardTest, TheSkinGivesTheGridAndTheCellsShowTheMainTrack) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    EXPECT_TRUE(board->IsWindowVisible());
    EXPECT_EQ(board->SkinId(), 6046u);
    EXPECT_EQ(board->GetColumns(), 6);
    EXPECT_EQ(board->GetRows(), 2);
    EXPECT_EQ(board->GetItemCount(), 3) << "the title is not a cell";
    EXPECT_EQ(board->CellClipIndex(0), 0);
    EXPECT_EQ(board->CellClipIndex(2), 2);
    EXPECT_EQ(board->CellClipIndex(3), -1);

    _settings.SetLargeThumbnails(1);
    board->Refresh();
    EXPECT_EQ(board->SkinId(), 6047u);
    EXPECT_EQ(board->GetColumns(), 4);
    EXPECT_EQ(board->GetRows(), 1);

    // A 16:9 movie tells the movie views, and the storyboard takes the wide skin at once and draws
    // every thumbnail again; so does a release of the caches.
    GetMovie().SetAspect(1);
    EXPECT_EQ(_view.views_aspect, 1);
    // The thread has to stop before the cells are marked as drawn (1). Otherwise it could draw a
    // cell after the reset and turn the expected 0 back into 1.
    board->StopThread();
    for (int n = 0; n < 3; ++n) board->GetClipCell(n)->SetState(1, false);
    board->SetWideScreen(1);
    EXPECT_EQ(board->SkinId(), 6058u);
    EXPECT_TRUE(board->IsWindowVisible()) << "laid out again, the shown storyboard stays shown";
    ASSERT_TRUE(board->GetClipCell(0));
    EXPECT_EQ(board->GetClipCell(0)->GetState(), 0);
    for (int n = 0; n < 3; ++n) board->GetClipCell(n)->SetState(1, false);
    board->InvalidateThumbnails();
    for (int n = 0; n < 3; ++n) EXPECT_EQ(board->GetClipCell(n)->GetState(), 0) << n;
}

// A storyboard whose cells all fit shows no slider, and no track of one either: where the slider
// would stand, the storyboard's ground shows.
TEST_F(StoryboardTest, AStoryboardThatDoesNotScrollShowsNoSliderTrack) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    ASSERT_FALSE(board->IsScrollable());
    // RDW_UPDATENOW paints before the call returns, so the pixels read below are those of a
    // finished window.
    board->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const RECT strip = board->GetBackgroundRect();
    ASSERT_GT(strip.right, strip.left);
    CClientDC dc(board);
    // The pixel just left of the strip, at half its height, supplies the ground colour. The
    // comparison assumes that the ground has this one colour over the whole strip.
    const COLORREF ground = dc.GetPixel(strip.left - 1, (strip.top + strip.bottom) / 2);
    int other = 0;
    for (int y = strip.top; y < strip.bottom; ++y)
        for (int x = strip.left; x < strip.right; ++x)
            if (dc.GetPixel(x, y) != ground) ++other;
    EXPECT_EQ(other, 0) << "pixels of a slider track in a storyboard that does not scroll";
}

TEST_F(StoryboardTest, ScenesAndStillsAreFramedByTheStoryboardsCellPictures) {
    RefPtr<Asset> scene = new Scene;
    RefPtr<Asset> still = new GraphicAsset;
    {
        MovieWnd window;
        Storyboard* board = Open(window);
        ASSERT_TRUE(board && board->GetSelectedFrame().IsValid() && board->GetUnselectedFrame().IsValid());
        for (Asset* asset : {scene.Get(), still.Get()}) {
            // Addresses are compared, so the asset has to hand out the board's own frame picture
            // and not a copy with equal pixels.
            EXPECT_EQ(asset->GetSelectedSnapshotImage(), &board->GetSelectedFrame());
            EXPECT_EQ(asset->GetSnapshotImage(), &board->GetUnselectedFrame());
        }
    }
    // The inner block has destroyed the first window by now. The assets outlive it, so they must
    // look the frame up when asked and not keep a pointer to the old one.
    MovieWnd without_storyboard;
    EXPECT_EQ(scene->GetSnapshotImage(), nullptr) << "no storyboard, no frame";
}

TEST_F(StoryboardTest, ATitleOnACellsMiddleGoesOverItAndOnItsOuterSixthIntoTheMovie) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    const RECT second = board->GetCellRect(1);
    const int middle_y = (second.top + second.bottom) / 2;
    auto title = Dragged(3, track::kGraphic);
    Timecode time = 0;
    int32_t track = -1;

    // The middle of the second cell answers with the title's start, 30, and not with the scene's,
    // 25, so the drop lands where the existing title begins.
    ASSERT_TRUE(board->GetDropPosition(*title, (second.left + second.right) / 2, middle_y, time, track));
    EXPECT_EQ(track, track::kGraphic);
    EXPECT_EQ(time.GetValue(), 30) << "at the start of the title already on that scene";

    // Three pixels from the left edge lie in the cell's outer sixth, so the title is placed like a
    // scene: the track changes from the dragged kGraphic to kVideo1 and the time is the second
    // scene's start.
    ASSERT_TRUE(board->GetDropPosition(*title, second.left + 3, middle_y, time, track));
    EXPECT_EQ(track, track::kVideo1);
    EXPECT_EQ(time.GetValue(), 25) << "before the scene whose left half is under the pointer";
}

TEST_F(StoryboardTest, AMenuFromTheAlbumGoesBeforeTheSceneAtACellsSideAndOverItInItsMiddle) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    const RECT first = board->GetCellRect(0), second = board->GetCellRect(1);
    // The menu comes with track::kAll, which names no single track, so the pointer's place in the
    // cell decides between the main track and the title track.
    auto menu = Dragged(asset_type::kDiscMenu, track::kAll);
    Timecode time = 0;
    int32_t track = -1;

    ASSERT_TRUE(board->GetDropPosition(*menu, first.left + 3, (first.top + first.bottom) / 2, time, track))
        << "a menu dropped before the first scene";
    EXPECT_EQ(track, track::kVideo1);
    EXPECT_EQ(time.GetValue(), 0);

    ASSERT_TRUE(board->GetDropPosition(*menu, (second.left + second.right) / 2, (second.top + second.bottom) / 2, time, track));
    EXPECT_EQ(track, track::kGraphic);
    EXPECT_EQ(time.GetValue(), 30) << "at the start of the title already on that scene";
}

TEST_F(StoryboardTest, AScenePastTheLastCellIsAppendedAndBetweenCellsShowsABar) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    auto scene = Dragged(2, track::kVideo1);
    const RECT third = board->GetCellRect(2), fourth = board->GetCellRect(3);
    Timecode time = 0;
    int32_t track = -1;
    // Two pixels into the third cell means before its scene, at 2 * 25 = 50. The bar is two pixels
    // wide and starts one pixel left of the cell, so it has one pixel on either side of the cell's
    // left edge.
    ASSERT_TRUE(board->GetDropPosition(*scene, third.left + 2, third.top + 20, time, track));
    EXPECT_EQ(time.GetValue(), 50);
    board->ShowLarva(time, track, false);
    const RECT bar = board->GetLarvaRect();
    EXPECT_EQ(bar.right - bar.left, 2);
    EXPECT_EQ(bar.left, third.left - 1);

    ASSERT_TRUE(board->GetDropPosition(*scene, fourth.left + 40, fourth.top + 20, time, track));
    EXPECT_EQ(time.GetValue(), 75) << "appended at the movie's end";

    auto sound = Dragged(4, track::kSoundEffect);
    EXPECT_FALSE(board->GetDropPosition(*sound, fourth.left + 40, fourth.top + 20, time, track))
        << "a sound needs a scene under it";
}

// Remembers where a scroll command sends the movie view.
class ScrollRecorder : public RecordingViewState {
public:
    // The call is only recorded, so the board stays where it is until the test passes the index to
    // ShowClip.
    void ScrollToClip(int32_t index) override { scrolled_to.push_back(index); }
    std::vector<int32_t> scrolled_to;
};

TEST_F(StoryboardTest, PagingDownStopsAtTheLastCellWhileOtherTracksHoldMoreClips) {
    // Twelve scenes fill the grid's two rows; twelve sounds under them are no cells.
    for (int i = 3; i < 12; ++i) List().AddTail(MakeClip(2, i * 25, 25, 0).Get());
    for (int i = 0; i < 12; ++i) List().InsertSorted(MakeClip(4, i * 25, 10, 3, "/media/bell.wav").Get());
    List().UpdateTimes();
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    board->StopThread();
    ASSERT_TRUE(board->IsScrollable());
    EXPECT_EQ(board->GetLastFirstIndex(), 6);

    ScrollRecorder recorder;
    SetViewState(&recorder);
    // A page is 6 * 2 = 12 cells, so from 0 the target would be 12, one past the last scene. Among
    // the 25 clips of the list 12 would still be a valid index, so the limit has to be the number
    // of scenes.
    board->Scroll(board->GetCellCount());
    // The fixture's view state returns before the ASSERT_ lines, since a failing one leaves the
    // test at once and recorder is a local that dies with it.
    SetViewState(&_view);
    ASSERT_EQ(recorder.scrolled_to.size(), 1u);
    EXPECT_EQ(recorder.scrolled_to[0], 11) << "the last scene, not a place past every cell";
    // Scene 11 lies in row 1, which begins with scene 1 * 6 = 6, so the view starts there and not
    // at 11 itself.
    board->ShowClip(recorder.scrolled_to[0]);
    EXPECT_EQ(board->GetFirstVisible(), 6);
    EXPECT_GE(board->CellClipIndex(0), 0) << "the last row shows its scenes";
}

TEST_F(StoryboardTest, ThePlayPositionsHighlightRedrawsTheCellThatLosesItsSelection) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    board->StopThread();
    Clip* second = board->GetClipCell(1)->GetClip();
    ASSERT_TRUE(second);
    // A clip has two flags: whether it is selected and whether it is shown selected. Both are set
    // here, so that the test can see ShowPlayPosition take the highlight away from this cell.
    second->SetSelected(true);
    second->SetShownSelected(true);
    // Pending paints are carried out here so that no update region is left. Without this the later
    // GetUpdateRect could report an old paint instead of the one that ShowPlayPosition asks for.
    for (int n = 0; n < 3; ++n) board->GetClipCell(n)->UpdateWindow();
    RECT dirty{};
    ASSERT_FALSE(board->GetClipCell(1)->GetUpdateRect(&dirty));
    // The position highlights the first cell: the second is drawn again, unselected.
    board->ShowPlayPosition(0, true);
    EXPECT_TRUE(board->GetClipCell(0)->GetClip()->IsShownSelected());
    EXPECT_FALSE(second->IsShownSelected());
    EXPECT_TRUE(board->GetClipCell(1)->GetUpdateRect(&dirty)) << "the cell that lost its highlight is redrawn";
    // Moving on to the second cell takes the highlight and the selection from the first.
    board->ShowPlayPosition(30, true);
    EXPECT_FALSE(board->GetClipCell(0)->GetClip()->IsShownSelected());
    EXPECT_FALSE(board->GetClipCell(0)->GetClip()->IsSelected());
    EXPECT_TRUE(second->IsShownSelected());
}

TEST_F(StoryboardTest, OtherTracksFollowTheSceneTheyStartUnder) {
    // The title starts at 30, within the second scene, so it takes over that scene's selected flag
    // in both directions. The function works on the list alone, so no board is open here.
    List().GetClipByIndex(1, false)->SetSelected(true);
    Storyboard::SyncOtherTrackSelection(List());
    Clip* title = List().FindClipAt(30, track::kGraphic);
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->IsSelected());
    List().GetClipByIndex(1, false)->SetSelected(false);
    Storyboard::SyncOtherTrackSelection(List());
    EXPECT_FALSE(title->IsSelected());
}

// A selected cell drawn while its thumbnail still waits shows the selected frame alone; once the
// thumbnail is drawn, the cell shows it, even when the drawn picture lies in memory where the waiting
// one lay (a cell can tell two pictures apart by nothing else).
TEST_F(StoryboardTest, ASelectedCellDrawnBeforeItsThumbnailShowsTheThumbnailOnceItIsDrawn) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    board->StopThread();
    ClipSnapshot* cell = board->GetClipCell(0);
    ASSERT_TRUE(cell && cell->GetClip());
    cell->GetClip()->SetSelected(true);
    cell->GetClip()->SetShownSelected(true);
    cell->SetState(0, false);
    // Holding this RefPtr keeps the picture's memory alive, so the same address can be given back
    // to the cell below. That makes the reuse certain instead of leaving it to the allocator.
    const RefPtr<Dib> waiting = board->GetCellThumbnail(*cell);
    ASSERT_TRUE(waiting && waiting->IsValid());
    cell->Invalidate(FALSE);
    cell->UpdateWindow();
    const RECT area = board->GetThumbnailArea();
    const POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    // The cell is selected but has no thumbnail yet, so this middle pixel is the value that the
    // finished picture must differ from.
    const COLORREF frame = cell->GetImage().GetPixelValue(middle.x, middle.y);
    // The thumbnail is drawn, the cell's state goes back to waiting (its clip's picture changed)
    // and the next one is drawn into the memory of the first before the cell is painted again.
    ASSERT_TRUE(board->RenderStep());
    ASSERT_EQ(cell->GetState(), 1);
    const RefPtr<Dib> drawn = board->GetCellThumbnail(*cell);
    // The address is old and the content new. A cell that compared pointers alone would take its
    // composed picture for current and keep the bare frame, so the trip through state 0,
    // ReplaceThumbnail and state 1 has to make it compose again.
    waiting->Set(0x00C02020);
    cell->SetState(0, false);
    cell->ReplaceThumbnail(waiting.Get());
    cell->SetState(1, true);
    cell->UpdateWindow();
    const COLORREF shown = cell->GetImage().GetPixelValue(middle.x, middle.y);
    EXPECT_NE(shown, frame) << "the cell still shows the selected frame without its thumbnail";
    EXPECT_EQ(shown, 0x00C02020u);
}

TEST_F(StoryboardTest, EachCellShowsItsClipsOwnThumbnailAndNumber) {
    FW_REQUIRE_FFMPEG();
    RegisterShippedModules();
    Timecode::SetStandardRate(true);
    // A red, a green and a blue clip, one second each, in place of the fixture's movie.
    List().RemoveAll();
    const char* const colours[] = {"red", "0x20C040", "0x2040E0"};
    for (const char* colour : colours) {
        const std::string path = HomePath(std::string("shot_") + colour + ".avi");
        const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         std::string("color=c=") + colour + ":s=320x240:r=25:d=1", "-c:v", "rawvideo",
                                         "-pix_fmt", "yuyv422", path});
        ASSERT_TRUE(made.ok()) << made.output;
        RefPtr<Clip> clip = Scene::CreateClipForFile(path, 0);
        ASSERT_TRUE(clip);
        // The count is read before AddTail, so the clips start at 0, 25 and 50. At 25 frames a
        // second each one-second file fills the gap to the next exactly.
        clip->SetPosition(25 * static_cast<int>(List().GetCount()));
        List().AddTail(clip.Get());
    }
    List().UpdateTimes();
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    // The test renders the thumbnails itself, one step at a time.
    board->StopThread();
    // RenderStep returns false once nothing is left to draw. The limit of 10, well above the three
    // cells, ends the loop if that does not happen.
    for (int step = 0; step < 10 && board->RenderStep(); ++step) {
    }

    // Bytes of a picture's pixel: blue, green, red.
    const int dominant[] = {2, 1, 0};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ClipSnapshot* cell = board->GetClipCell(n);
        ASSERT_TRUE(cell && cell->m_hWnd);
        EXPECT_TRUE(cell->IsWindowVisible());
        EXPECT_EQ(cell->GetNumber(), n);
        EXPECT_EQ(cell->GetState(), 1);
        const RefPtr<Dib> picture = board->GetCellThumbnail(*cell);
        ASSERT_TRUE(picture && picture->IsValid());
        const BYTE* pixel = picture->PixelAddress(picture->Width() / 2, picture->Height() / 2);
        for (const int other : {2, 1, 0}) {
            if (other == dominant[n]) continue;
            // The files hold YUV video, so the colours may come back slightly changed. The test
            // therefore asks for a lead of more than 40 over the other two channels instead of
            // exact values.
            EXPECT_GT(int(pixel[dominant[n]]), int(pixel[other]) + 40);
        }
    }
    ClipSnapshot* empty = board->GetClipCell(3);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->IsWindowVisible());
    EXPECT_EQ(empty->GetClip(), nullptr);

    // The progress bar: only on the drawn-selected clip, at least 2 pixels, gone at its end.
    ClipSnapshot* second = board->GetClipCell(1);
    // The clip runs from 25 to 50. At 30 the width is 0 because the clip is not yet shown
    // selected; once it is, its first frame gives the minimum of 2, while 24 lies before the clip
    // and 50 is already past it.
    EXPECT_EQ(second->PlayPositionWidth(30), 0);
    second->GetClip()->SetShownSelected(true);
    EXPECT_EQ(second->PlayPositionWidth(25), 2);
    EXPECT_EQ(second->PlayPositionWidth(50), 0);
    EXPECT_EQ(second->PlayPositionWidth(24), 0);
    const int width = board->GetNumberRect().right - board->GetNumberRect().left;
    // At 37 the clip has played 12 of its 25 frames. The width is rounded to the nearest pixel: in
    // a rectangle 90 wide, 43.2 becomes 43.
    EXPECT_EQ(second->PlayPositionWidth(37), static_cast<int>(std::floor(width * 12.0 / 25 + 0.5)));
}

}  // namespace fw::test

#include "app/model/commands/placement_commands.h"
#include "app/model/transitions/transition.h"

namespace fw::test {

TEST_F(StoryboardTest, ATransitionShowsInTheSlotBetweenItsScenesAndIsFramedWhenSelected) {
    RegisterShippedModules();
    // A dissolve across the boundary of the first and the second scene.
    RefPtr<ClipList> dropped = new ClipList;
    RefPtr<Clip> dissolve = new Clip(new Transition(Transition::kDissolve, 0), 0, track::kVideo1);
    dissolve->SetDuration(10, false);
    dropped->AddTail(dissolve.Get());
    dropped->FixTimes();
    // The insertion point 25 is where the first scene ends and the second begins. The board is
    // opened only afterwards, so it finds the transition already in the movie.
    InsertClipsCommand insert(*dropped, 25, track::kVideo1, true);
    ASSERT_TRUE(insert.IsEnabled());
    insert.Execute(true);
    Clip* transition = List().FindFirstClip(track::kVideo1, asset_type::kTransition, selection::kAny);
    ASSERT_NE(transition, nullptr);

    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    board->StopThread();
    TransitionSnapshot* slot = nullptr;
    // The loop visits the slots until GetTransitionCell returns null. Slot n stands before cell n,
    // so the boundary at 25 belongs to slot 1, and the others must be hidden and hold no clip.
    for (int n = 0; board->GetTransitionCell(n); ++n) {
        TransitionSnapshot* cell = board->GetTransitionCell(n);
        ASSERT_TRUE(cell->m_hWnd);
        EXPECT_FALSE(cell->IsInAlbum());
        if (cell->GetClip() == transition) {
            EXPECT_EQ(n, 1) << "the slot before the second cell";
            slot = cell;
        } else {
            EXPECT_EQ(cell->GetClip(), nullptr);
            EXPECT_FALSE(cell->IsWindowVisible());
        }
    }
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsWindowVisible());

    const RECT rect = board->GetTransitionCellRect(1);
    RefPtr<Dib> painted = new Dib;
    // PaintInMovie draws into a bitmap that the caller passes, so the test can read the result
    // without a screen. The bitmap has the slot's size and 24 bits per pixel.
    ASSERT_TRUE(painted->Create(rect.right - rect.left, rect.bottom - rect.top, 24));
    const RECT area = slot->GetPictureArea();
    // Both lambdas take the pixel just left of the picture area, where the selection frame is
    // drawn: one from the painted bitmap, the other from the board's picture for the slots. The
    // first reads the bitmap anew at each call, so it serves before and after the selection.
    auto frame_pixel = [&]() { return painted->GetPixelValue(area.left - 1, (area.top + area.bottom) / 2); };
    auto background_pixel = [&]() {
        return board->GetTransitionPicture().GetPixelValue(area.left - 1, (area.top + area.bottom) / 2);
    };

    // The insertion may have left the transition selected, so both flags are cleared before the
    // unframed state is checked.
    transition->SetSelected(false);
    transition->SetShownSelected(false);
    // The picture comes from the renderer, the slot before the clip cells (whatever the stopped
    // thread drew already is drawn again).
    slot->SetState(0, false);
    for (int n = 0; board->GetClipCell(n); ++n) board->GetClipCell(n)->SetState(0, false);
    ASSERT_TRUE(board->RenderStep());
    EXPECT_EQ(slot->GetState(), 1);
    EXPECT_EQ(board->GetClipCell(0)->GetState(), 0) << "the slot was drawn first";
    slot->PaintInMovie(*painted);
    EXPECT_EQ(frame_pixel(), background_pixel()) << "no frame while the transition is not selected";
    // The transition's own picture fills the area.
    Dib* picture = slot->GetThumbnailBuffer();
    ASSERT_TRUE(picture && picture->IsValid());
    const int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom) / 2;
    EXPECT_EQ(painted->GetPixelValue(cx, cy), picture->GetPixelValue(cx - area.left, cy - area.top));
    // An all-black buffer copied faithfully would pass the comparison above, so at least one pixel
    // has to differ from 0.
    bool drawn = false;
    for (int y = 0; y < picture->Height() && !drawn; ++y)
        for (int x = 0; x < picture->Width() && !drawn; ++x) drawn = picture->GetPixelValue(x, y) != 0;
    EXPECT_TRUE(drawn) << "the transition drew its picture";

    transition->SetSelected(true);
    transition->SetShownSelected(true);
    slot->PaintInMovie(*painted);
    EXPECT_NE(frame_pixel(), background_pixel()) << "framed in the selection colour";
}

TEST(TransitionSlotMenu, HoldsItsEntriesInOrderAndNamesManyTransitionsInThePlural) {
    const std::vector<TransitionSnapshot::MenuEntry> one = TransitionSnapshot::MenuEntries(false);
    // A {0, 0} pair stands for a separator, so the grouping is checked along with the entries and
    // their order.
    const std::vector<std::pair<UINT, UINT>> wanted = {
        {ids::kClipMenuOpenToolbox, ids::kCommandToolCurrentClip},
        {0, 0},
        {ids::kTransitionMenuPlay, ids::kCommandPlayPause},
        {ids::kTransitionMenuDelete, ids::kCommandDelete},
        {ids::kDeleteLinkedClips, ids::kCommandDeleteAlternate},
        {0, 0},
        {ids::kClipMenuCut, ids::kCommandCut},
        {ids::kClipMenuCopy, ids::kCommandCopy},
        {ids::kClipMenuPaste, ids::kCommandPasteAtInsertTrack},
        {0, 0},
        {ids::kClipMenuRippleTransition, ids::kCommandRippleTransition},
        {ids::kClipMenuRemoveTransitions, ids::kCommandRemoveTransitions}};
    ASSERT_EQ(one.size(), wanted.size());
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].text, wanted[i].first) << i;
        EXPECT_EQ(one[i].command, wanted[i].second) << i;
    }
    const auto many = TransitionSnapshot::MenuEntries(true);
    // With several transitions the last entry has another text. Its command is compared with a
    // plain number, so renumbering the identifier would show here.
    EXPECT_EQ(many.back().text, ids::kClipMenuRemoveAllTransitions);
    EXPECT_EQ(many.back().command, 33169u);
}

}  // namespace fw::test

#include "app/foundation/astring.h"
#include "app/model/graphic_asset.h"
#include "app/model/titler/titler.h"
#include "platform/ui/menu.h"
#include "resources/string_ids.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/look_table.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"

namespace fw::test {

namespace {

// A title file of one line of white text, written through the titler as the program writes titles.
std::string MakeTitleFile(const std::string& path, const std::string& text) {
    // Commands and handlers are registered before the Titler is created, so that they are in place
    // when the macro below runs.
    titler::k_register_builtins();
    titler::InstallGeometryHandlers();
    titler::InstallModelCommands();
    titler::InstallLookHandler();
    titler::SetScreenBox(576, 4.0 / 3.0);
    titler::SetOutputFrame(titler::SizeBox{720, 576, 4.0 / 3.0});
    // The idle slice is 0 while the title is built and 50 when the function returns. The checks in
    // between are EXPECT_, so a failed one does not skip the second call.
    titler::SetRenderIdleSlice(0);
    Titler host;
    host.SetDisplayAspect(4.0 / 3.0);
    EXPECT_TRUE(host.Initialize());
    host.Clear();
    // The text goes between the macro's quotes as it is, so it must not contain a quote itself.
    EXPECT_TRUE(host.GetControl()->SetMacro("field look=(look (face (rgb 100. 100. 100.))) string=\"" + text +
                                            "\" horizontal=center vertical=center"));
    EXPECT_TRUE(host.SaveToFile(path, true));
    titler::SetRenderIdleSlice(50);
    return path;
}

// The pixels of the picture's rectangle that are nearly white, and those that are the given blue.
std::pair<int, int> WhiteAndBlue(const Dib& image, const RECT& r) {
    int white = 0, blue = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const BYTE* p = image.PixelAddress(x, y);
            // The bytes are blue, green, red. White needs more than 200 in all three, while blue
            // must match RGB(20, 40, 200) exactly, so pixels blended at the edges of the letters
            // can count as neither.
            white += p[0] > 200 && p[1] > 200 && p[2] > 200;
            blue += p[0] == 200 && p[1] == 40 && p[2] == 20;
        }
    return {white, blue};
}

}  // namespace

TEST_F(StoryboardTest, ATitleOverAClipIsDrawnOnItsThumbnailAndTheCellFollowsTheTitlesFile) {
    const std::string extension = AString::LoadResourceString(ids::kTitleFileExtension, false, true);
    const std::string first = MakeTitleFile(HomePath("hello" + extension), "HELLO");
    const std::string second = MakeTitleFile(HomePath("other" + extension), "WORLD");
    // The fixture's title lies over the second scene; give it a real file.
    Clip* title = List().FindClipAt(30, track::kGraphic);
    ASSERT_TRUE(title);
    title->SetAsset(new GraphicAsset(first));
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    board->StopThread();
    ClipSnapshot* cell = board->GetClipCell(1);
    ASSERT_TRUE(cell && cell->GetClip());
    ASSERT_TRUE(cell->GetTitleClip());
    EXPECT_EQ(cell->GetTitleClip().Get(), title);
    EXPECT_FALSE(board->GetClipCell(0)->GetTitleClip()) << "the title starts after the first scene";

    // A blue rendered thumbnail of the cell's size, new to the cell.
    const RECT size = board->GetThumbnailArea();
    RefPtr<Dib> thumbnail = new Dib;
    ASSERT_TRUE(thumbnail->Create(size.right - size.left + 1, size.bottom - size.top + 1, 24));
    thumbnail->Set(RGB(20, 40, 200));
    // The picture is put in before the state becomes 1, so that the cell counts as drawn with
    // exactly this thumbnail. The pointer comparison below makes sure of it.
    cell->ReplaceThumbnail(thumbnail.Get());
    cell->SetState(1, false);
    ASSERT_EQ(board->GetCellThumbnail(*cell).Get(), thumbnail.Get());
    ASSERT_FALSE(cell->IsComposedUpToDate(thumbnail.Get()));
    cell->ComposeImage(thumbnail);
    ASSERT_TRUE(cell->GetImage().IsValid());
    ASSERT_TRUE(cell->GetComposedTitle());
    const RECT area = board->GetThumbnailArea();
    const auto [white, blue] = WhiteAndBlue(cell->GetImage(), area);
    EXPECT_GT(white, 20) << "the title's letters lie over the thumbnail";
    EXPECT_GT(blue, white) << "the thumbnail shows around them";

    // Same file: no new picture; another file, or no title, composes again.
    cell->Invalidate(FALSE);
    cell->UpdateWindow();
    EXPECT_TRUE(cell->IsComposedUpToDate(thumbnail.Get()));
    title->SetComment("a new comment");
    EXPECT_TRUE(cell->IsComposedUpToDate(thumbnail.Get()));
    title->SetAsset(new GraphicAsset(second));
    // The check has a side effect: the first call after the title's file changed answers false,
    // and asking again without composing answers true. A caller therefore has to compose as soon
    // as it gets false, because the change is reported only once.
    EXPECT_FALSE(cell->IsComposedUpToDate(thumbnail.Get()));
    EXPECT_TRUE(cell->IsComposedUpToDate(thumbnail.Get()));
    List().Remove(title);
    List().UpdateTimes();
    EXPECT_FALSE(cell->IsComposedUpToDate(thumbnail.Get()));
    cell->ComposeImage(thumbnail);
    EXPECT_EQ(WhiteAndBlue(cell->GetImage(), area).first, 0) << "the title is gone from the picture";
}

TEST_F(StoryboardTest, ACellShowsAButtonForATitleOverItsClipAndForSoundAndMusicUnderIt) {
    // The title lies over the second scene; a sound effect starts under the third, music under the
    // second and the third.
    List().InsertSorted(MakeClip(4, 55, 10, 3, "/media/bell.wav").Get());
    List().InsertSorted(MakeClip(4, 40, 30, 4, "/media/song.wav").Get());
    List().InsertSorted(MakeClip(4, 60, 10, 4, "/media/song.wav").Get());
    List().UpdateTimes();
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    board->Refresh();
    const UINT kButtons[] = {ClipSnapshot::kTitleButton, ClipSnapshot::kSoundEffectButton, ClipSnapshot::kMusicButton};
    // Gives one character per button, in the order title, sound effect, music. A missing button
    // and a hidden one both give a dot, so "x.x" means title and music but no sound effect.
    auto shown = [&](int cell) {
        std::string marks;
        for (const UINT id : kButtons) {
            CWnd* button = board->GetClipCell(cell)->GetDlgItem(static_cast<int>(id));
            marks += button && button->IsWindowVisible() ? 'x' : '.';
        }
        return marks;
    };
    EXPECT_EQ(shown(0), "...");
    EXPECT_EQ(shown(1), "x.x");
    EXPECT_EQ(shown(2), ".xx");
    // Over a button the pointer finds it, its menu and its tip; elsewhere the cell.
    ClipSnapshot& cell = *board->GetClipCell(2);
    CWnd* music = cell.GetDlgItem(static_cast<int>(ClipSnapshot::kMusicButton));
    ASSERT_TRUE(music);
    RECT r{};
    music->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates, which ChildAt and MenuKindAt are given as they are.
    // OnToolHitTest gets a point in the board's client area, so a copy is converted for it.
    const POINT on_music{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_EQ(cell.ChildAt(on_music), music);
    EXPECT_EQ(cell.MenuKindAt(on_music), ClipSnapshot::kMusicMenu);
    RECT whole{};
    cell.GetWindowRect(&whole);
    EXPECT_EQ(cell.MenuKindAt(POINT{whole.left + 2, whole.bottom - 2}), ClipSnapshot::kClipMenu);
    CPoint in_board(on_music.x, on_music.y);
    board->ScreenToClient(&in_board);
    TOOLINFO info{};
    EXPECT_EQ(board->OnToolHitTest(in_board, &info), static_cast<INT_PTR>(ClipSnapshot::kMusicButton));
    EXPECT_EQ(ClipSnapshot::IndicatorTip(ClipSnapshot::kMusicButton),
              AString::LoadResourceString(ids::kClipMusicButton));
    EXPECT_FALSE(ClipSnapshot::IndicatorTip(ClipSnapshot::kMusicButton).empty());
    // The buttons stand inside the thumbnail, side by side.
    RECT sound{};
    cell.GetDlgItem(static_cast<int>(ClipSnapshot::kSoundEffectButton))->GetWindowRect(&sound);
    EXPECT_LE(r.right, sound.left);
    EXPECT_EQ(r.top, sound.top);
    // The title goes: so does its button.
    RefPtr<Clip> title;
    // The RefPtr keeps the clip alive across Remove, which is given a pointer to a clip that the
    // list is about to let go.
    for (const auto& clip : List().Clips())
        if (clip->GetTrack() == 1) title = clip;
    ASSERT_TRUE(title);
    List().Remove(title.Get());
    List().UpdateTimes();
    board->Refresh();
    EXPECT_EQ(shown(1), "..x");
}

TEST_F(StoryboardTest, ARightClickOnACellOrItsButtonSelectsTheClipAndOpensItsMenu) {
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board);
    board->Refresh();
    struct Row {
        const char* what;
        int cell;
        int button;  // 0: the cell's picture
    } const rows[] = {{"picture", 0, 0}, {"title button", 1, static_cast<int>(ClipSnapshot::kTitleButton)}, {"picture", 2, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.what) + " of cell " + std::to_string(row.cell));
        // All clips start unselected; otherwise the condition below could already hold before the
        // click, for a clip that was selected earlier.
        for (const auto& clip : List().Clips()) clip->SetSelected(false);
        ClipSnapshot* cell = board->GetClipCell(row.cell);
        ASSERT_TRUE(cell && cell->GetClip());
        CWnd* target = row.button ? cell->GetDlgItem(row.button) : cell;
        ASSERT_TRUE(target && target->IsWindowVisible());
        RECT r{};
        target->GetClientRect(&r);
        // The cell selects its clip as it opens its menu, which runs a loop of its own until it
        // is closed: a step of that loop closes it.
        bool closed = false;
        // The watcher is set up before the click, because an open menu runs until something closes
        // it. If the clip is not selected, closed stays false and the expectation after the click
        // fails.
        WhenReady([cell] { return cell->GetClip()->IsSelected(); },
                  [&](bool selected) {
                      if (!selected) return;
                      input::Key(VK_ESCAPE);
                      closed = true;
                  });
        input::Click(target->m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, input::Button::kRight);
        EXPECT_TRUE(PumpUntil([&] { return closed; }));
        EXPECT_TRUE(cell->GetClip()->IsSelected()) << "the right click did not reach the cell";
    }
}

TEST_F(StoryboardTest, TheClipMenuOffersTitleEditingOnlyForTitlesAndNamesItsEntriesByTheirTexts) {
    const std::string extension = AString::LoadResourceString(ids::kTitleFileExtension, false, true);
    RefPtr<Clip> title_clip = MakeClip(3, 0, 50, 0, MakeTitleFile(HomePath("menu" + extension), "MENU"));
    RefPtr<Clip> scene = MakeClip(2, 0, 50, 0);
    // GetMenuItemID gives 0 for a separator, so the zeros in the expected lists are the lines
    // between the groups.
    auto ids_of = [](CMenu& menu) {
        std::vector<UINT> ids;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(static_cast<int>(i)));
        return ids;
    };
    struct Row {
        const char* what;
        int kind;
        const Clip* clip;
        std::vector<UINT> want;
    };
    const std::vector<UINT> clip_menu{ids::kCommandToolCurrentClip,
                                      ids::kCommandDelete,
                                      0,
                                      ids::kCommandCut,
                                      ids::kCommandCopy,
                                      ids::kCommandPaste,
                                      0,
                                      ids::kCommandSplitClip,
                                      ids::kCommandCombineClips,
                                      ids::kCommandFindSceneInAlbum,
                                      0,
                                      ids::kCommandRippleTransition,
                                      ids::kCommandRemoveTransitions,
                                      0,
                                      ids::kCommandMenuSetLink,
                                      ids::kCommandMenuTrackEnd,
                                      ids::kCommandSetThumbnail};
    // A title's menu is the whole clip menu with one entry in front, so the shared part is copied
    // and the two lists cannot drift apart.
    std::vector<UINT> with_title{33035};
    with_title.insert(with_title.end(), clip_menu.begin(), clip_menu.end());
    const Row rows[] = {
        {"scene", ClipSnapshot::kClipMenu, scene.Get(), clip_menu},
        {"title", ClipSnapshot::kClipMenu, title_clip.Get(), with_title},
        {"title button",
         ClipSnapshot::kTitleMenu,
         scene.Get(),
         {ids::kCommandDelete, 0, ids::kCommandCut, ids::kCommandCopy, ids::kCommandPaste, 0,
          ids::kCommandClipTitleProperties}},
        {"music button",
         ClipSnapshot::kMusicMenu,
         scene.Get(),
         {ids::kCommandDelete, 0, ids::kCommandCut, ids::kCommandCopy, ids::kCommandPaste, 0,
          ids::kCommandClipMusicProperties}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        ClipSnapshot::BuildClipMenu(menu, row.kind, row.clip);
        EXPECT_EQ(ids_of(menu), row.want);
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) {
            if (menu.GetMenuItemID(static_cast<int>(i)) == 0) continue;
            EXPECT_FALSE(menu.GetMenuString(i, MF_BYPOSITION).empty()) << "entry " << i << " has a text";
        }
    }
    CMenu music;
    ASSERT_TRUE(music.CreatePopupMenu());
    ClipSnapshot::BuildClipMenu(music, ClipSnapshot::kMusicMenu, scene.Get());
    // The button's menu has the same copy and paste commands as the clip menu but words them for
    // music, so the entries are looked up by command and compared by text.
    EXPECT_EQ(music.GetMenuString(37003, MF_BYCOMMAND), AString::LoadResourceString(ids::kClipMenuCopyMusic));
    EXPECT_EQ(music.GetMenuString(37004, MF_BYCOMMAND),
              AString::LoadResourceString(ids::kClipMenuPasteMusic));

    // Three selected transitions anywhere in the movie name the removal in the plural.
    for (int i = 0; i < 3; ++i) {
        // The transitions start at 10, 35 and 60 and belong to the movie, while the clip passed to
        // BuildClipMenu does not. The plural therefore has to come from the selection in the movie
        // and not from that clip.
        RefPtr<Clip> dissolve = MakeClip(1, 10 + 25 * i, 5, 0);
        dissolve->SetSelected(true);
        List().InsertSorted(dissolve.Get());
    }
    CMenu many;
    ASSERT_TRUE(many.CreatePopupMenu());
    ClipSnapshot::BuildClipMenu(many, ClipSnapshot::kClipMenu, scene.Get());
    EXPECT_EQ(many.GetMenuString(ids::kCommandRemoveTransitions, MF_BYCOMMAND),
              AString::LoadResourceString(ids::kClipMenuRemoveAllTransitions));
}

TEST_F(StoryboardTest, ACellDrawsItsClipAgainOnceTheClipsPictureChanged) {
    FW_REQUIRE_FFMPEG();
    RegisterShippedModules();
    Timecode::SetStandardRate(true);
    // A red and a green clip; the green one's scene is then given the blue shot in its place, as
    // a link made in a disc menu gives the menu clip a changed menu.
    List().RemoveAll();
    // Only the first two clips go into the movie. The vector keeps the third alive, whose asset is
    // given to the second clip later.
    std::vector<RefPtr<Clip>> clips;
    for (const char* colour : {"red", "0x20C040", "0x2040E0"}) {
        const std::string path = HomePath(std::string("changed_") + colour + ".avi");
        const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         std::string("color=c=") + colour + ":s=320x240:r=25:d=1", "-c:v", "rawvideo",
                                         "-pix_fmt", "yuyv422", path});
        ASSERT_TRUE(made.ok()) << made.output;
        clips.push_back(Scene::CreateClipForFile(path, 0));
        ASSERT_TRUE(clips.back());
    }
    for (int n = 0; n < 2; ++n) {
        clips[n]->SetPosition(25 * n);
        List().AddTail(clips[n].Get());
    }
    List().UpdateTimes();
    MovieWnd window;
    Storyboard* board = Open(window);
    ASSERT_TRUE(board && board->m_hWnd);
    board->StopThread();
    auto render = [&] {
        for (int step = 0; step < 10 && board->RenderStep(); ++step) {
        }
    };
    // Bytes of a picture's pixel: blue, green, red.
    auto strongest = [&](int n) {
        const RefPtr<Dib> picture = board->GetCellThumbnail(*board->GetClipCell(n));
        // -1 stands for no usable picture and matches none of the byte positions, so a cell
        // without a thumbnail fails the comparison.
        if (!picture || !picture->IsValid()) return -1;
        const BYTE* pixel = picture->PixelAddress(picture->Width() / 2, picture->Height() / 2);
        return int(std::max_element(pixel, pixel + 3) - pixel);
    };
    render();
    ASSERT_EQ(strongest(1), 1) << "green first";
    // The asset is exchanged on the same Clip object, so the cell's clip pointer stays as it was
    // and cannot reveal the change. Update and Refresh come before render, so that the cell is
    // waiting again when the steps run.
    clips[1]->SetAsset(clips[2]->GetAsset());
    clips[1]->Update();
    board->Refresh();
    render();
    EXPECT_EQ(board->GetClipCell(1)->GetState(), 1);
    EXPECT_EQ(strongest(1), 0) << "the cell still shows the clip's old picture";
    EXPECT_EQ(strongest(0), 2) << "the unchanged clip keeps its picture";
}

}  // namespace fw::test
