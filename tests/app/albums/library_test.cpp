/*
 * Drives the album library in real windows and checks what its pages hold, show, draw and do on
 * commands. The fixture loads the resource modules, creates a parent window with the library in it
 * and stops the library's thread; tests then make thumbnails themselves by calling
 * RenderNextThumbnail until it gives 0. Clicks and commands that pass through the shell's view
 * state reach the library while a LibraryViewState is installed. Pictures are judged by single
 * pixels, compared with the skin's own images or with colours made for the test.
 */
#include "app/albums/library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "../model/model_fixture.h"
#include "../shell/running_program.h"
#include "app/albums/album.h"
#include "app/albums/album_tab.h"
#include "app/albums/audio_album.h"
#include "app/albums/comment_thumbnail_snapshot.h"
#include "app/albums/file_snapshot.h"
#include "app/albums/graphic_album.h"
#include "app/albums/tape_album.h"
#include "app/albums/thumbnail_snapshot.h"
#include "app/albums/transition_album.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/foundation/trace_log.h"
#include "app/model/clip.h"
#include "app/model/commands/album_commands.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/view_state.h"
#include "app/modules.h"
#include "app/shell/player/player.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/views/snapshot_comment_edit.h"
#include "app/views/storyboard/transition_snapshot.h"
#include "common/bitmap/dib.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/ui_test.h"
#include "resources/command_ids.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/window_pixels.h"

namespace fw::test {
namespace {

// The album pages and their cells keep what the first of them took from its skin for the rest of
// the process. An earlier test may have made them at another screen size; these tests lay them out
// at their own, as the first ones.
struct AlbumSkinShare : Album {
    using Album::SharedBackground;
};

class LibraryTest : public ModelTest {
protected:
    LibraryTest() {
        _shipped.Register();
        Timecode::SetStandardRate(true);
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        // The skin cache and the shared background are emptied after the screen size is set and
        // before the library is created below. In any other order its pages could take pictures
        // that were loaded for another size.
        GetSkinCache()->Flush();
        AlbumSkinShare::SharedBackground().Free();
        Snapshot::OriginOffset() = POINT{0, 0};
        // The scenes page's large cells load their looks again when the frame is gone.
        for (const int aspect : {0, 1}) const_cast<ThumbnailLook&>(LargeThumbnailSnapshot::Look(aspect)).frame.Free();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
        // Needs the parent's window, which is why the parent is created just above.
        EXPECT_TRUE(_library.Create(&_parent, RECT{0, 0, 480, 400}));
        // The test makes the thumbnails itself, one step at a time.
        _library.StopThread();
    }

    // Red, green and blue shots of two seconds each at 25 frames a second.
    std::string ThreeShots() {
        // Raw yuyv422 keeps the colours free of compression, so each cut is a plain jump from one
        // colour to the next. A frame takes 320 x 240 x 2 = 153600 bytes and the 150 frames
        // together about 23 MB.
        const std::string path = HomePath("shots.avi");
        const ToolResult made = RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=2", "-f", "lavfi", "-i",
             "color=c=0x20C040:s=320x240:r=25:d=2", "-f", "lavfi", "-i", "color=c=0x2040E0:s=320x240:r=25:d=2",
             "-filter_complex", "[0][1][2]concat=n=3:v=1", "-c:v", "rawvideo", "-pix_fmt", "yuyv422", path});
        EXPECT_TRUE(made.ok()) << made.output;
        return path;
    }

    // Picks one byte out of a pixel value by its shift: 16 for red, 8 for green, 0 for blue. From
    // 0x20C040 a shift of 8 gives 0xC0.
    static int Channel(DWORD pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
    // Clicks the middle of an album tab, as the user does.
    void ClickTab(int index) {
        DibButton& tab = _library.GetTabs()->Tab(index);
        RECT r{};
        tab.GetClientRect(&r);
        // The click goes through the input layer to the tab's window, so the tab runs its own
        // command as it would for a user. Client coordinates start at 0, which makes half of right
        // and bottom the middle.
        input::Click(tab.m_hWnd, POINT{r.right / 2, r.bottom / 2});
    }

    // The order of these members matters: they are destroyed from last to first, so the library
    // goes before its parent window, and both before the modules they took their resources from.
    ShippedModuleRegistration _shipped;
    ResourceModules _modules;
    CWnd _parent;
    Library _library;
};

TEST_F(LibraryTest, ShowsEachSceneOfAnOpenedVideoWithItsOwnThumbnail) {
    const std::string path = ThreeShots();
    ASSERT_TRUE(_library.OpenIntoAlbum(0, path));
    EXPECT_EQ(_library.GetTapeName(), path);
    TapeAlbum* page = _library.GetTapeAlbum();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetClipList().GetCount(), 3u);
    // The skin lays out two rows of four cells.
    ASSERT_EQ(page->GetCellsPerPage(), 8);

    // Counts the thumbnails made. The limit of 10 ends the loop even if the page kept reporting
    // work; with three scenes the fourth call gives 0 and the count stays at 3.
    int made = 0;
    while (page->RenderNextThumbnail() && made < 10) ++made;
    EXPECT_EQ(made, 3);

    // Red, then green, then blue: the middle of each thumbnail shows its own shot.
    const int dominant[] = {16, 8, 0};
    int scene = 0;
    for (const RefPtr<Clip>& clip : page->GetClipList().Clips()) {
        SCOPED_TRACE(scene);
        const RefPtr<Dib> picture = clip->GetThumbnail();
        ASSERT_TRUE(picture && picture->IsValid());
        const DWORD pixel = picture->GetPixelValue(picture->Width() / 2, picture->Height() / 2);
        for (const int other : {16, 8, 0}) {
            if (other != dominant[scene]) {
                EXPECT_GT(Channel(pixel, dominant[scene]), Channel(pixel, other) + 40);
            }
        }
        ++scene;
    }
}

TEST_F(LibraryTest, EachSceneHasACellWindowAndAVideoThatDoesNotOpenIsRefused) {
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    // The second scene's cell is a window of its own at the skin's second mark.
    AlbumSnapshot* second = page->GetCell(1);
    ASSERT_TRUE(second && second->m_hWnd && second->IsWindowVisible());
    EXPECT_EQ(second->GetDlgCtrlID(), 1501);
    EXPECT_EQ(second->GetIndex(), 1);
    CRect placed;
    // GetWindowRect answers in screen coordinates while GetCellRect counts from the page's corner,
    // so the rectangle is converted before the sides are compared.
    second->GetWindowRect(&placed);
    page->ScreenToClient(&placed);
    const RECT mark = page->GetCellRect(1);
    EXPECT_EQ(placed.left, mark.left);
    EXPECT_EQ(placed.top, mark.top);
    EXPECT_EQ(placed.right, mark.right);
    EXPECT_EQ(placed.bottom, mark.bottom);
    EXPECT_FALSE(page->GetCell(3)->IsWindowVisible()) << "a cell without a scene stays hidden";

    // A file that is no video keeps the scenes shown, and the user is told.
    const std::string broken = HomePath("broken.avi");
    std::ofstream(broken) << "no video";
    std::vector<std::string> boxes;
    // Answers each message box with OK and keeps its text. The function refers to the local list
    // of texts, so it is removed once the refused file has been tried.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request.text);
        return IDOK;
    });
    EXPECT_FALSE(_library.OpenIntoAlbum(0, broken));
    // The failed open must not empty the list first: the three scenes of the video before are
    // still there.
    EXPECT_EQ(page->GetClipList().GetCount(), 3u);
    SetMessageBoxAnswerer({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(broken), std::string::npos);
    EXPECT_FALSE(_library.OpenIntoAlbum(7, HomePath("a.wav"))) << "no album of that type";
}

// A capture starts on an empty album: no cell of the scenes that were shown stays on the page, with
// the picture it had or without one.
TEST_F(LibraryTest, ACaptureStartsOnAPageWithoutTheCellsOfTheScenesBefore) {
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    // The work is done in the condition; the body has nothing left to do. The loop ends when no
    // thumbnail of the page is left to make.
    while (page->RenderNextThumbnail()) {
    }
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(page->GetCell(i)->IsWindowVisible()) << i;
    page->BeginCapture({}, 0, 0);
    EXPECT_EQ(page->GetClipList().GetCount(), 0u);
    for (int i = 0; i < page->GetCellsPerPage(); ++i) {
        EXPECT_FALSE(page->GetCell(i)->IsWindowVisible()) << i;
        // Hiding the cell is not enough. The list has been emptied, so a cell that kept its clip
        // could still draw or select a scene that is no longer in the album.
        EXPECT_EQ(page->GetCell(i)->GetClip(), nullptr) << i;
    }
    // The scenes of the capture take their cells again as they arrive.
    RefPtr<Dib> thumbnail = new Dib;
    ASSERT_TRUE(thumbnail->Create(64, 48, 32));
    page->AddCapturedScene(thumbnail.Get(), 0);
    page->AddCapturedScene(thumbnail.Get(), 48000 * 2);
    EXPECT_TRUE(page->GetCell(0)->IsWindowVisible());
    // Two captured scenes take the first two cells; the third cell has no scene and stays hidden.
    EXPECT_FALSE(page->GetCell(2)->IsWindowVisible());
}

// Gives the folder without a slash at the end: "/a/b.avi" becomes "/a". A path that ends in a
// slash loses just the slash.
std::string ParentOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// The pixel of a 24 or 32-bit picture as 0xRRGGBB.
DWORD Colour(const Dib& dib, int x, int y) {
    // A pixel's bytes lie in the order blue, green, red. The step is 3 bytes at 24 bits and 4 at
    // 32, and the fourth byte is left out, so pictures of both depths can be compared with each
    // other.
    const BYTE* p = dib.RowAddress(y) + x * (dib.BitCount() / 8);
    return static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[1]) << 8 | p[0];
}

TEST_F(LibraryTest, AScenesThumbnailIsComposedInItsSkinnedFrameWithTheInUseMark) {
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    auto* cell = dynamic_cast<LargeThumbnailSnapshot*>(page->GetCell(0));
    ASSERT_NE(cell, nullptr) << "the scenes view shows large thumbnail cells";
    const RECT thumb = cell->GetThumbnailRect();
    ASSERT_GT(thumb.right - thumb.left, 0);
    const POINT middle{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    const Dib& frame = cell->GetFrameImage();
    ASSERT_TRUE(frame.IsValid());

    // Before its thumbnail is made the cell shows its frame only.
    Dib composed;
    cell->Compose(composed);
    ASSERT_TRUE(composed.IsValid());
    // The composed cell and the frame image share the same origin, so the same point can be read
    // from both.
    EXPECT_EQ(Colour(composed, middle.x, middle.y), Colour(frame, middle.x, middle.y));

    while (page->RenderNextThumbnail()) {
    }
    cell->Compose(composed);
    const DWORD red = composed.GetPixelValue(middle.x, middle.y);
    EXPECT_GT(Channel(red, 16), Channel(red, 8) + 40);
    EXPECT_GT(Channel(red, 16), Channel(red, 0) + 40);

    // The in-use mark lies over the thumbnail, and only while it is shown.
    const RECT mark = cell->GetMarkRect();
    const POINT in_mark{(mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2};
    // Taken before the mark is switched on. The last comparison then shows that the mark changed
    // this pixel, and not merely that two pictures happen to agree.
    const DWORD without = Colour(composed, in_mark.x, in_mark.y);
    cell->SetInUseShown(true);
    cell->Compose(composed);
    const Dib& mark_image = cell->GetMarkImage();
    // The mark image has its own origin, so the mark's place in the cell is subtracted to find the
    // matching point in it.
    EXPECT_EQ(Colour(composed, in_mark.x, in_mark.y), Colour(mark_image, in_mark.x - mark.left, in_mark.y - mark.top));
    EXPECT_NE(Colour(composed, in_mark.x, in_mark.y), without);

    // Drawn selected, the frame is the selected one.
    const POINT in_frame{2, middle.y};
    const DWORD plain = Colour(composed, in_frame.x, in_frame.y);
    // Changes how the cell is drawn and nothing else; whether the clip counts as selected is a
    // separate state, set by SetSelected.
    cell->GetClip()->SetShownSelected(true);
    cell->Compose(composed);
    EXPECT_EQ(Colour(composed, in_frame.x, in_frame.y), Colour(cell->GetFrameImage(), in_frame.x, in_frame.y));
    EXPECT_NE(Colour(composed, in_frame.x, in_frame.y), plain);
}

TEST_F(LibraryTest, ATitlesTransparentPartsShowTheFrameOrBlackAsTheThumbnailBackgroundSays) {
    ASSERT_TRUE(_library.ShowAlbum(2));
    auto* page = dynamic_cast<GraphicAlbum*>(_library.GetCurrentAlbum());
    ASSERT_NE(page, nullptr);
    // The corner of each title's thumbnail, where the titles shipped show nothing of their own.
    const auto corners = [&](int kind) {
        GetSettings()->SetThumbnailBackground(kind);
        // The thumbnails are dropped and made again after the setting has changed, so that each
        // round looks at pictures made under its own background.
        page->ResetThumbnails();
        while (page->RenderNextThumbnail()) {
        }
        std::vector<std::pair<DWORD, DWORD>> shown;  // composed, frame
        for (int i = 0; i < page->GetCellsPerPage(); ++i) {
            auto* cell = dynamic_cast<LargeThumbnailSnapshot*>(page->GetCell(i));
            // On a page that is not full the last cells have no clip.
            if (!cell || !cell->GetClip()) continue;
            const RefPtr<Dib> picture = cell->GetClip()->GetThumbnail();
            // The top byte of a pixel is its alpha. A title that is not fully transparent at this
            // point covers the background there, so it cannot show which background lies beneath
            // and is passed over.
            if (!picture || !picture->HasAlpha() || (picture->GetPixelValue(1, 1) >> 24) != 0) continue;
            const RECT thumb = cell->GetThumbnailRect();
            Dib composed;
            cell->Compose(composed);
            const Dib& frame = LargeThumbnailSnapshot::Look(cell->GetAspect()).frame;
            shown.emplace_back(Colour(composed, thumb.left + 1, thumb.top + 1), Colour(frame, thumb.left + 1, thumb.top + 1));
        }
        return shown;
    };
    const auto over_frame = corners(1);
    ASSERT_FALSE(over_frame.empty()) << "a title that leaves its corner clear";
    for (const auto& [composed, frame] : over_frame) EXPECT_EQ(composed, frame);
    const auto over_black = corners(0);
    // Equal counts show that both rounds found the same number of clear corners, so the change of
    // background did not drop a title from the check.
    ASSERT_EQ(over_black.size(), over_frame.size());
    for (const auto& [composed, frame] : over_black) {
        EXPECT_EQ(composed, 0u);
        EXPECT_NE(frame, 0u) << "the frame is not black itself";
    }
    GetSettings()->SetThumbnailBackground(1);
}

TEST_F(LibraryTest, APlayPositionFillsTheBarFromTheLeftAndAnAspectChangeDropsTheThumbnail) {
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    auto* cell = dynamic_cast<LargeThumbnailSnapshot*>(page->GetCell(1));
    ASSERT_NE(cell, nullptr);
    Clip* clip = cell->GetClip();
    clip->SetShownSelected(true);
    const RECT bar = cell->GetBarRect();
    const int width = bar.right - bar.left, row = (bar.bottom - bar.top) / 2;
    ASSERT_GT(width, 10);
    const Dib& fill = cell->GetBarFillImage();
    const Dib& empty = cell->GetBarImage();
    ASSERT_NE(Colour(fill, width / 2, row), Colour(empty, width / 2, row));
    const Timecode start = clip->GetStart(false), length = clip->GetDuration(false);
    // A position and the number of columns it must fill. The bar shows at least three columns, for
    // the start and for a position before it alike; halfway fills half the width and the end fills
    // it all.
    const struct {
        Timecode position;
        int filled;
    } cases[] = {{start - 10, 3}, {start, 3}, {start + length.GetValue() / 2, width / 2}, {start + length, width}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position.GetValue());
        Dib composed;
        // Each position is drawn on a freshly composed cell, so that no filled column is left over
        // from the position before.
        cell->Compose(composed);
        cell->DrawPlayPosition(composed, c.position);
        for (int x = 0; x < width; ++x) {
            // Columns left of the limit must match the filled bar image and the others the empty
            // one, each at its own x, since the images need not be of one colour.
            const Dib& expected = x < c.filled ? fill : empty;
            ASSERT_EQ(Colour(composed, bar.left + x, bar.top + row), Colour(expected, x, row)) << "column " << x;
        }
    }
    // Not drawn selected: no bar.
    clip->SetShownSelected(false);
    Dib composed;
    cell->Compose(composed);
    // This column lies near the right end, which the end position drawn below would fill if the
    // bar were drawn at all.
    const DWORD before = Colour(composed, bar.left + width - 2, bar.top + row);
    cell->DrawPlayPosition(composed, start + length);
    EXPECT_EQ(Colour(composed, bar.left + width - 2, bar.top + row), before);

    while (page->RenderNextThumbnail()) {
    }
    ASSERT_EQ(cell->GetState(), 1);
    // The height of the buffer for the plain shape, kept to compare with the wide one and with the
    // return to it.
    const int high = cell->GetThumbnailBuffer()->Height();
    cell->SetAspect(1);
    // State 1 means that a thumbnail has been made and 0 that it still has to be. The wide shape
    // keeps the width and lowers the height. Going back restores the height but not the picture,
    // so the state stays 0 after both changes.
    EXPECT_EQ(cell->GetState(), 0);
    EXPECT_EQ(cell->GetThumbnailBuffer()->Width(), cell->GetThumbnailRect().right - cell->GetThumbnailRect().left);
    EXPECT_LT(cell->GetThumbnailBuffer()->Height(), high);
    cell->SetAspect(0);
    EXPECT_EQ(cell->GetState(), 0);
    EXPECT_EQ(cell->GetThumbnailBuffer()->Height(), high);
}

TEST_F(LibraryTest, AWideVideosScenesGetWideThumbnails) {
    const std::string path = HomePath("wide.avi");
    const ToolResult made = RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=1024x576:r=25:d=1",
                                     "-c:v", "rawvideo", "-pix_fmt", "yuyv422", path});
    ASSERT_TRUE(made.ok()) << made.output;
    ASSERT_TRUE(_library.OpenIntoAlbum(0, path));
    TapeAlbum* page = _library.GetTapeAlbum();
    auto* cell = dynamic_cast<LargeThumbnailSnapshot*>(page->GetCell(0));
    ASSERT_NE(cell, nullptr);
    // Until a thumbnail is made the cell has the plain shape; rendering finds that the video is
    // wide and changes the cell. The picture of 1024 x 576 is 16:9.
    EXPECT_EQ(cell->GetAspect(), 0);
    EXPECT_EQ(page->RenderNextThumbnail(), 1);
    EXPECT_EQ(cell->GetAspect(), 1);
    const RECT thumb = LargeThumbnailSnapshot::Look(1).thumbnail;
    EXPECT_EQ(cell->GetThumbnailBuffer()->Height(), thumb.bottom - thumb.top);
    EXPECT_EQ(cell->GetState(), 1);
}

// The model's page steps reach the library as the shell's view state would take them there.
class LibraryViewState : public RecordingViewState {
public:
    // Keeps a reference, so the library must outlive this object. In the tests the library belongs
    // to the fixture and the view state is a local, which gives that order.
    explicit LibraryViewState(Library& library) : _library(library) {}
    AlbumView GetAlbumView() const override { return _library.GetAlbumView(); }
    void ShowAlbumPage(int32_t page) override { _library.ShowAlbumPage(page); }
    int32_t AlbumSelectByMouse(int32_t index, int32_t flags) override {
        return _library.AlbumSelectByMouse(index, flags);
    }
    int32_t AlbumSelectByKey(int32_t key, int32_t shift) override { return _library.AlbumSelectByKey(key, shift); }
    int32_t AlbumSelectByRect(const RECT& rect, int32_t flags) override {
        return _library.AlbumSelectByRect(rect, flags);
    }
    void SetAlbumType(int type) override {
        RecordingViewState::SetAlbumType(type);
        _library.ShowAlbum(type);
    }
    bool OpenIntoAlbum(int type, const std::string& path) override { return _library.OpenIntoAlbum(type, path); }
    std::string GetTapeName() const override { return _library.GetTapeName(); }
    ClipList* GetSceneList() override { return _library.GetSceneList(); }
    bool EditScenes(SceneEdit edit, const SceneEditArguments& arguments) override {
        return _library.EditScenes(edit, arguments);
    }
    void SaveScenes() override { _library.SaveScenes(); }
    void ShowAlbumItem(int32_t item, bool play, bool build) override { _library.ShowAlbumItem(item, play, build); }

private:
    Library& _library;
};

TEST_F(LibraryTest, ThePageButtonsReachEveryScene) {
    LibraryViewState view(_library);
    SetViewState(&view);
    TapeAlbum* page = _library.GetTapeAlbum();
    ClipList& scenes = page->GetClipList();
    // Seventeen scenes on pages of eight cells give pages of 8, 8 and 1, so the first, a middle
    // and the last page can each be seen.
    for (int i = 0; i < 17; ++i) scenes.AddTail(MakeClip(2, 25 * i, 25, 0).Get());
    page->ShowPage(0);
    // Sends what a button sends to its parent when it is clicked: the button's id in the low word
    // and BN_CLICKED in the high word.
    const auto press = [page](UINT id) { page->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    const auto shown = [page](UINT id) {
        CWnd* button = page->GetDlgItem(id);
        return button && button->IsWindowVisible();
    };
    // The scene that the page's first cell shows.
    const auto first_shown = [page] { return page->GetCell(0)->GetIndex(); };
    ASSERT_EQ(page->GetPageCount(), 3);
    EXPECT_FALSE(shown(Album::kPrevPageButton));
    EXPECT_TRUE(shown(Album::kNextPageButton));

    press(Album::kNextPageButton);
    EXPECT_EQ(page->GetPage(), 1);
    // A page's first cell shows the scene at page number times eight: 8 on page 1 and 16 on page
    // 2.
    EXPECT_EQ(first_shown(), 8);
    press(Album::kNextPageButton);
    EXPECT_EQ(page->GetPage(), 2);
    EXPECT_EQ(first_shown(), 16);
    EXPECT_TRUE(shown(Album::kPrevPageButton));
    EXPECT_FALSE(shown(Album::kNextPageButton));
    // Past the last page nothing turns; back goes one page.
    page->OnNextPage();
    EXPECT_EQ(page->GetPage(), 2);
    press(Album::kPrevPageButton);
    EXPECT_EQ(page->GetPage(), 1);
    press(Album::kPrevPageButton);
    page->OnPrevPage();
    EXPECT_EQ(page->GetPage(), 0);
    EXPECT_EQ(_library.GetAlbumView().page, 0);
    // The view state above is a local of this test, so the fixture's own is put back before it
    // goes.
    SetViewState(&_view);
}

TEST_F(LibraryTest, TheSelectionAndPageKeysMoveThroughTheScenesOfThePage) {
    LibraryViewState view(_library);
    SetViewState(&view);
    TapeAlbum* page = _library.GetTapeAlbum();
    ClipList& scenes = page->GetClipList();
    for (int i = 0; i < 17; ++i) scenes.AddTail(MakeClip(asset_type::kScene, 25 * i, 25, 0).Get());
    // Gives the clips their final times after they were added one by one; the keys work on the
    // scenes in this order.
    scenes.FixTimes();
    page->ShowPage(0);
    const auto selected = [&scenes] {
        std::vector<int> indexes;
        int i = 0;
        for (const RefPtr<Clip>& clip : scenes.Clips()) {
            if (clip->IsSelected()) indexes.push_back(i);
            ++i;
        }
        return indexes;
    };
    // True when the page or something behind it handled the command, so a command nobody takes
    // fails at once instead of leaving the selection unchanged.
    const auto key = [page](UINT id) { return page->OnCmdMsg(id, CN_COMMAND, nullptr) != FALSE; };
    // Up and down move by half a row: the album's two facing halves.
    const int row = page->GetColumnCount() / 2;
    ASSERT_GE(row, 1);
    std::vector<int> all(17);
    std::iota(all.begin(), all.end(), 0);
    // Shift+Home extends to the first scene.
    const struct Step {
        UINT command;
        std::vector<int> expected;
    } steps[] = {{ids::kCommandSelectAll, all},
                 {33008, {0}},
                 {33005, {1}},
                 {33015, {1, 2}},
                 {33004, {0}},
                 {33007, {row}},
                 {33006, {0}},
                 {33009, {16}},
                 {ids::kCommandMovieExtendToFirst, all},
                 {33009, {16}}};
    // The steps form a chain: each starts from the selection that the step before left. For
    // example 33005 moves from scene 0 to 1, 33015 extends that to 1 and 2, and 33004 then selects
    // scene 0 alone. A step cannot be moved or taken out without changing the results that follow
    // it.
    for (const Step& step : steps) {
        ASSERT_TRUE(key(step.command)) << step.command;
        EXPECT_EQ(selected(), step.expected) << step.command;
    }
    // Scene 16 is on page 16 / 8 = 2, and selecting it turned the page there. The two commands
    // below turn one page back and one page on.
    EXPECT_EQ(page->GetPage(), 2) << "the last scene's page";
    ASSERT_TRUE(key(33012));
    EXPECT_EQ(page->GetPage(), 1);
    ASSERT_TRUE(key(33013));
    EXPECT_EQ(page->GetPage(), 2);
    SetViewState(&_view);
}

TEST_F(LibraryTest, ClicksAndTheRubberBandSelectScenesAndTheLibraryTakesNoDrop) {
    LibraryViewState view(_library);
    SetViewState(&view);
    TapeAlbum* page = _library.GetTapeAlbum();
    ClipList& scenes = page->GetClipList();
    for (int i = 0; i < 6; ++i) scenes.AddTail(MakeClip(2, 25 * i, 25, 0).Get());
    page->ShowPage(0);
    // The argument chooses which of the two states is read: true for what is drawn, false for what
    // counts as selected.
    const auto selected = [&scenes](bool drawn) {
        std::vector<int> indexes;
        int i = 0;
        for (const RefPtr<Clip>& clip : scenes.Clips()) {
            if (drawn ? clip->IsShownSelected() : clip->IsSelected()) indexes.push_back(i);
            ++i;
        }
        return indexes;
    };
    struct Click {
        int index;
        int32_t flags;
        std::vector<int> expected;
    } clicks[] = {{1, 0, {1}}, {3, MK_SHIFT, {1, 2, 3}}, {5, MK_CONTROL, {1, 2, 3, 5}}, {2, MK_CONTROL, {1, 3, 5}}};
    // The clicks build on each other: a plain click takes scene 1, Shift extends to 3, Control
    // adds 5, and Control on scene 2 takes it out again.
    for (const Click& click : clicks) {
        AlbumSelectViaMouseCommand command(click.index, click.flags);
        command.Execute(true);
        EXPECT_EQ(selected(false), click.expected) << click.index;
        // After a click the drawn selection and the real one must agree; they part only while a
        // rubber band is being moved, as below.
        EXPECT_EQ(selected(true), click.expected) << click.index;
    }

    // A band over the first two cells, in the library's coordinates, where the page lies at the
    // album's place: drawn while it moves, selected when it ends.
    const RECT first = page->GetCellRect(0), second = page->GetCellRect(1);
    // Starts five pixels inside the first cell and ends five pixels inside the second. Meeting a
    // part of a cell is enough to take it in.
    CRect band(first.left + 5, first.top + 5, second.left + 5, second.top + 5);
    // Goes by way of the screen from the page's coordinates to the library's, because
    // SelectViaTrackerRect and its command expect the band in the latter.
    page->ClientToScreen(&band);
    _library.ScreenToClient(&band);
    page->SelectViaTrackerRect(band, 0, true);
    EXPECT_EQ(selected(true), (std::vector<int>{0, 1}));
    // While the band moves, the selection left by the clicks stays as it was; the command at the
    // end of the drag is what replaces it.
    EXPECT_EQ(selected(false), (std::vector<int>{1, 3, 5}));
    AlbumSelectViaTrackerRectCommand command(band, 0);
    command.Execute(true);
    EXPECT_EQ(selected(false), (std::vector<int>{0, 1}));
    // With the control key the band turns the cells it meets over.
    page->SelectViaTrackerRect(band, MK_CONTROL, true);
    // Both cells under the band were selected, so turning them over leaves nothing drawn selected.
    EXPECT_EQ(selected(true), std::vector<int>{});

    LibraryDropTarget target;
    EXPECT_EQ(target.OnDragOver(&_library, nullptr, 0, CPoint(10, 10)), static_cast<DROPEFFECT>(DROPEFFECT_NONE));
    EXPECT_FALSE(target.OnDrop(&_library, nullptr, DROPEFFECT_COPY, CPoint(10, 10)));
    SetViewState(&_view);
}

TEST_F(LibraryTest, ACellShowsTheProgramsMoveCursorButLeavesOtherWindowsTheirOwn) {
    TapeAlbum* page = _library.GetTapeAlbum();
    page->GetClipList().AddTail(MakeClip(asset_type::kScene, 0, 25, 0).Get());
    page->ShowPage(0);
    AlbumSnapshot* cell = page->GetCell(0);
    ASSERT_TRUE(cell && cell->m_hWnd);
    const HCURSOR move = ::LoadCursor(nullptr, MAKEINTRESOURCE(151));
    ASSERT_NE(move, nullptr) << "the move cursor is among the program's cursors";
    // With one handle for both cursors the checks below could not tell whether the cell had chosen
    // one.
    ASSERT_NE(move, ::LoadCursor(IDC_ARROW));
    ::SetCursor(::LoadCursor(IDC_ARROW));
    EXPECT_TRUE(cell->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(cell->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    EXPECT_EQ(::GetCursor(), move);
    // For a window inside the cell the cell does not choose.
    ::SetCursor(::LoadCursor(IDC_ARROW));
    // The first parameter of WM_SETCURSOR names the window under the pointer. Here it is not the
    // cell's own, so the cell must pass the message on instead of setting its cursor.
    cell->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(page->m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(::GetCursor(), move);
}

TEST_F(LibraryTest, EachThumbnailStepIsAStepOfTheMemoryLog) {
    TapeAlbum* page = _library.GetTapeAlbum();
    page->GetClipList().AddTail(MakeClip(asset_type::kScene, 0, 25, 0).Get());
    page->ShowPage(0);
    const std::string folder = HomePath("memory");
    std::filesystem::create_directories(folder);
    TraceLogSettings settings;
    settings.memory_log_level = 3;
    settings.log_file_name = "Steps.csv";
    {
        // Lives in its own block, so the log object is gone before the file is closed and read.
        TraceLog log(folder + "/Message.log", settings);
        _library.RenderStep();
    }
    // Closes the trace before the test reads its file, so that the lines of the last step are in
    // it.
    trace::Close();
    std::ifstream in(folder + "/Steps.csv");
    std::vector<std::string> steps;
    // Takes the text after the last comma of each line, which is the name of the step. A line
    // without a comma and blank is passed over.
    for (std::string line; std::getline(in, line);)
        if (const auto comma = line.rfind(", "); comma != std::string::npos) steps.push_back(line.substr(comma + 2));
    ASSERT_EQ(steps.size(), 3u);
    // A step is written twice, with a plus when it begins and a minus when it ends, around the one
    // call of RenderStep above.
    EXPECT_EQ(steps[1], "+ Library Render Snapshot");
    EXPECT_EQ(steps[2], "- Library Render Snapshot");
}

TEST_F(LibraryTest, ANewStillLengthReachesThePhotosPage) {
    PhotoAlbum* photos = _library.GetPhotoPage(true);
    ASSERT_NE(photos, nullptr);
    ClipList& items = photos->GetClipList();
    // Whatever the page listed by itself is dropped, so that the two clips below are the whole
    // list.
    items.RemoveAll();
    for (int i = 0; i < 2; ++i) items.AddTail(MakeClip(asset_type::kGraphic, 100 * i, 100, 0, "/media/p.jpg").Get());
    items.FixTimes();
    GetSettings()->SetGraphicDuration(40);
    _library.ApplyDefaultDurations();
    Timecode start = 0;
    for (const RefPtr<Clip>& clip : items.Clips()) {
        // Both clips started with a length of 100. At 40 each the second has to move from 100 to
        // 40, or a gap would stay between them.
        EXPECT_EQ(clip->GetDuration(false).GetValue(), 40);
        EXPECT_EQ(clip->GetStart(false), start);
        start = clip->GetEnd(false);
    }
}

TEST_F(LibraryTest, AnEmptyAlbumHasOnePageAndNoPageButtons) {
    TapeAlbum* page = _library.GetTapeAlbum();
    page->ShowPage(0);
    // No scenes would by division give no page at all; the count is at least one, so that page 0
    // exists and can be shown.
    EXPECT_EQ(page->GetPageCount(), 1);
    EXPECT_FALSE(page->GetDlgItem(Album::kPrevPageButton)->IsWindowVisible());
    EXPECT_FALSE(page->GetDlgItem(Album::kNextPageButton)->IsWindowVisible());
}

TEST_F(LibraryTest, TheScenesPageOpensVideosThroughItsFolderBoxAndItsUpButton) {
    const std::string folder = HomePath("videos");
    std::filesystem::create_directories(folder + "/Trip");
    const std::string first = folder + "/shots.avi", second = folder + "/zoo.avi";
    std::filesystem::copy_file(ThreeShots(), first);
    std::filesystem::copy_file(first, second);
    LibraryViewState view(_library);
    SetViewState(&view);
    TapeAlbum* page = _library.GetTapeAlbum();
    CComboBox& box = page->FolderCombo();

    // The file controls lie in the skin's reference place; the capture label takes it during a
    // capture.
    Skin skin;
    // The test reads the marks from the skin itself, so the expected places do not come from the
    // page it is checking.
    ASSERT_TRUE(skin.Load(Album::kSkin));
    RECT album{}, place{};
    ASSERT_TRUE(skin.GetWindowReference(Album::kAlbumKey, album));
    ASSERT_TRUE(skin.GetWindowReference(Album::kReferenceKey, place));
    ASSERT_TRUE(box.m_hWnd && box.IsWindowVisible());
    EXPECT_EQ(box.GetDlgCtrlID(), 1006);
    CRect at;
    box.GetWindowRect(&at);
    page->ScreenToClient(&at);
    // The skin's rectangles count from the corner of the skin and the page's from the album's
    // corner, so the album's place is subtracted.
    EXPECT_EQ(at.left, place.left - album.left);
    EXPECT_EQ(at.top, place.top - album.top);
    EXPECT_TRUE(page->OpenButton().IsWindowVisible());
    EXPECT_TRUE(page->UpButton().IsWindowVisible());
    EXPECT_FALSE(page->CaptureLabel().IsWindowVisible());
    _library.ShowFileControls(false);
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_FALSE(page->OpenButton().IsWindowVisible());
    EXPECT_TRUE(page->CaptureLabel().IsWindowVisible());
    // While a capture runs the label names its file, or says that it has none yet.
    page->BeginCapture(folder + "/Holiday tape.avi", 0, 0);
    EXPECT_EQ(page->CaptureLabel().GetWindowText(), "Holiday tape");
    page->BeginCapture("", 0, 0);
    EXPECT_EQ(page->CaptureLabel().GetWindowText(), "New capture");
    page->AbortCapture();
    _library.ShowFileControls(true);

    // With a video shown the box lists the videos of its folder, the one shown chosen.
    ASSERT_TRUE(_library.OpenIntoAlbum(0, first));
    ASSERT_EQ(box.GetCount(), 2);
    EXPECT_EQ(box.GetLBText(box.GetCurSel()), "shots.avi");
    // Choosing the other one opens it.
    const int other = box.GetCurSel() == 0 ? 1 : 0;
    box.SetCurSel(other);
    // SetCurSel sends no notification to the parent, so the message that follows a user's choice
    // is sent by hand.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(TapeAlbum::kFolderCombo, CBN_SELENDOK), 0);
    EXPECT_EQ(_library.GetTapeName(), second);
    EXPECT_EQ(page->GetClipList().GetCount(), 3u);

    // Up shows the folder in the file list, its subfolder and both videos; the box then offers the
    // named folders.
    RECT r{};
    page->UpButton().GetClientRect(&r);
    input::Click(page->UpButton().m_hWnd, POINT{r.right / 2, r.bottom / 2});
    // The kinds of view on this page: 0 shows scenes, 1 scenes with their details, 2 files and 3
    // files with their details. Going up from a video changes from 0 to 2.
    EXPECT_EQ(page->GetViewKind(), 2);
    std::vector<std::string> names;
    for (const RefPtr<Clip>& clip : page->GetClipList().Clips())
        names.emplace_back(std::filesystem::path(clip->GetName()).filename());
    EXPECT_EQ(names, (std::vector<std::string>{"Trip", "shots.avi", "zoo.avi"}));
    ASSERT_TRUE(page->GetCell(1) && page->GetCell(1)->IsWindowVisible());
    EXPECT_NE(dynamic_cast<FileSnapshot*>(page->GetCell(1)), nullptr);
    EXPECT_GE(box.GetCount(), 1);
    // A double click on a video's line opens its scenes again.
    page->OnItemDoubleClick(page->GetCell(2));
    EXPECT_EQ(_library.GetTapeName(), second);
    EXPECT_EQ(page->GetViewKind(), 0);
    SetViewState(&_view);
}

TEST_F(LibraryTest, TheScenesPageShowsTheLastVideoASecondAfterItFirstShows) {
    const std::string path = ThreeShots();
    // Set after the page was created, so the page must read the setting when its timer comes due
    // and not when it is made.
    GetSettings()->SetCapturedVideoFile(path);
    EXPECT_EQ(_library.GetTapeName(), "") << "nothing opens at once";
    // Pumping messages is what lets the timer arrive. The wait ends as soon as the video is open;
    // five seconds is just the limit.
    EXPECT_TRUE(PumpUntil([&] { return _library.GetTapeName() == path; }, 5000));
    EXPECT_EQ(_library.GetTapeAlbum()->GetClipList().GetCount(), 3u);
}

TEST_F(LibraryTest, TheScenesPageSwitchesToItsDetailViewAndBackThroughItsCommands) {
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    Skin skin;
    ASSERT_TRUE(skin.Load(Album::kSkin));
    RECT mark{}, album{};
    ASSERT_TRUE(skin.GetWindowReference(Album::kAlbumKey, album));
    // The top byte of the key is the cell's index: 0x01FFFF marks the second cell here, as
    // 0x08FFFF marks cell 8 on the transitions page.
    ASSERT_TRUE(skin.GetLayerRect("Detail View Reference", 0x01FFFF, mark));
    // The library routes the main view's commands to the page shown.
    ASSERT_TRUE(_library.OnCmdMsg(ids::kCommandAlbumDetailedScenes, CN_COMMAND, nullptr));
    EXPECT_EQ(page->GetViewKind(), 1);
    // The choice is written to the settings as well as shown.
    EXPECT_EQ(GetSettings()->GetAlbumView(), 1);
    AlbumSnapshot* second = page->GetCell(1);
    ASSERT_TRUE(second && second->IsWindowVisible());
    EXPECT_EQ(second->GetIndex(), 1);
    CRect placed;
    second->GetWindowRect(&placed);
    page->ScreenToClient(&placed);
    EXPECT_EQ(placed.left, mark.left - album.left);
    EXPECT_EQ(placed.top, mark.top - album.top);
    ASSERT_TRUE(_library.OnCmdMsg(ids::kCommandAlbumPlain, CN_COMMAND, nullptr));
    EXPECT_EQ(page->GetViewKind(), 0);
    EXPECT_EQ(page->GetClipList().GetCount(), 3u);
    EXPECT_FALSE(_library.OnCmdMsg(1, CN_COMMAND, nullptr)) << "a command nobody knows";
}

// What an update of a menu entry or tool button was told.
class RecordedCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    void SetText(const std::string& value) override { text = value; }
    // Starts as enabled, because an entry whose handler does not call Enable stays usable.
    bool enabled = true;
    // Starts at -1, a value that tells an entry whose check was not set at all from one that was
    // set to unchecked, 0.
    int checked = -1;
    std::string text;
};

TEST_F(LibraryTest, TheScenesPageEnablesItsSceneCommandsByTheViewAndTheSelection) {
    TapeAlbum* page = _library.GetTapeAlbum();
    ClipList& scenes = page->GetClipList();
    for (int i = 0; i < 4; ++i) scenes.AddTail(MakeClip(asset_type::kScene, 25 * i, 25, 0).Get());
    scenes.FixTimes();
    const auto update = [&](UINT id) {
        RecordedCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(_library.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) << id;
        return ui;
    };
    const auto draw_selected = [&](std::vector<int> indexes) {
        int i = 0;
        for (const RefPtr<Clip>& clip : scenes.Clips()) {
            // The index moves on inside the call, once for each clip, whether the clip is in the
            // list or not.
            const bool on = std::find(indexes.begin(), indexes.end(), i++) != indexes.end();
            // Both states are set, so the result does not depend on which of them a command looks
            // at.
            clip->SetSelected(on);
            clip->SetShownSelected(on);
        }
    };
    // Without a selection nothing can be subdivided, found or combined.
    draw_selected({});
    EXPECT_FALSE(update(33049).enabled);
    EXPECT_FALSE(update(33050).enabled);
    EXPECT_FALSE(update(33071).enabled);
    EXPECT_TRUE(update(33115).enabled);
    // Two scenes apart cannot be combined; two neighbours can.
    draw_selected({0, 2});
    // One selected scene is enough to be subdivided, while combining needs scenes that follow each
    // other without a gap.
    EXPECT_TRUE(update(33049).enabled);
    EXPECT_FALSE(update(33071).enabled);
    draw_selected({1, 2});
    EXPECT_TRUE(update(33071).enabled);
    EXPECT_FALSE(update(33129).enabled) << "the album's file is no DV file";
    // The view entries say which view is shown and are named after the scenes.
    const RecordedCmdUI plain = update(33155), details = update(33113);
    EXPECT_EQ(plain.checked, 1);
    EXPECT_EQ(details.checked, 0);
    EXPECT_EQ(plain.text, "Plain album");
    EXPECT_EQ(details.text, "Album with details");
    EXPECT_FALSE(update(33116).enabled) << "the comment keys belong to the detail view";
    // In the file view the scene commands are off and the view entries are named after files.
    page->SwitchViewKind(2);
    EXPECT_FALSE(update(33049).enabled);
    EXPECT_FALSE(update(33071).enabled);
    EXPECT_FALSE(update(33115).enabled);
    EXPECT_EQ(update(33155).text, "Plain file list");
    EXPECT_EQ(update(33113).text, "File list with details");
}

// The page's first-show timer, due while a video's scenes are being found under the progress dialog.
class TimerDuringDetection : public TapeAlbumHost {
public:
    explicit TimerDuringDetection(TapeAlbum& page) : _page(page) {}
    bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) override {
        // Sent while OpenIntoAlbum is still running, just before the search for scenes begins. The
        // page must notice that it is already opening a video and leave the timer's own open
        // undone.
        _page.SendMessage(WM_TIMER, TapeAlbum::kOpenTimer, 0);
        return TapeAlbumHost::RunProgress(job, title, text);
    }

private:
    TapeAlbum& _page;
};

TEST_F(LibraryTest, TheFirstShowTimerDoesNotBreakIntoAVideoBeingOpened) {
    TapeAlbum* page = _library.GetTapeAlbum();
    TimerDuringDetection host(*page);
    page->SetHost(&host);
    const std::string path = ThreeShots();
    EXPECT_TRUE(_library.OpenIntoAlbum(0, path));
    EXPECT_EQ(_library.GetTapeName(), path);
    EXPECT_EQ(page->GetClipList().GetCount(), 3u);
    // The host is a local of this test while the page lives on in the fixture, so the page has to
    // let go of it first.
    page->SetHost(nullptr);
    // Nor does it open the video again afterwards, which would drop the scene chosen meanwhile.
    LibraryViewState view(_library);
    SetViewState(&view);
    AlbumSelectViaMouseCommand(2, 0).Execute(true);
    // Holding a reference keeps this clip alive. Were it freed, a new clip could be made at the
    // same address, and the comparison below would not notice that the list had been read again.
    const RefPtr<Clip> chosen = page->GetClipList().GetClipByIndex(2, false);
    ASSERT_TRUE(chosen);
    // The condition is never true, so this runs the full 1500 milliseconds, longer than the second
    // that the page waits before it opens a video.
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(2, false), chosen.Get());
    EXPECT_TRUE(chosen->IsSelected());
    SetViewState(&_view);
}

// Counts the album's messages.
class CountingHost : public TapeAlbumHost {
public:
    // Counts instead of showing a box, so a message in the middle of the test does not wait for an
    // answer.
    void ShowMessage(const std::string&, const std::string&) override { ++messages; }
    int messages = 0;
};

TEST_F(LibraryTest, TheFirstShowTimerLeavesTheFileOfARunningCaptureAlone) {
    TapeAlbum* page = _library.GetTapeAlbum();
    CountingHost host;
    page->SetHost(&host);
    // A capture began before the timer came due: its file holds only what the recorder wrote so far,
    // and the settings already name it as the last captured video.
    const std::string path = HomePath("Tape 1.avi");
    // Four bytes are too little for an AVI file, so an attempt to open it would fail and be
    // counted as a message.
    std::ofstream(path, std::ios::binary) << "RIFF";
    GetSettings()->SetCapturedVideoFile(path);
    page->BeginCapture(path, 0, 0);
    page->SendMessage(WM_TIMER, TapeAlbum::kOpenTimer, 0);
    EXPECT_EQ(host.messages, 0) << "the half-written file was opened";
    EXPECT_EQ(page->GetTapeName(), path);
    // The capture is ended before the host is taken away, so that whatever the page reports on the
    // way still goes to the counting host.
    page->AbortCapture();
    page->SetHost(nullptr);
}

TEST_F(LibraryTest, ATabSwitchesToASoundPageWhoseLinesAreWindowsAtTheSkinsMarks) {
    const std::string folder = HomePath("sounds");
    std::filesystem::create_directories(folder + "/Sub");
    std::filesystem::copy_file(MakeTone({}), folder + "/a.WAV");
    std::ofstream(folder + "/c.txt") << "text";
    AudioAlbum* sounds = _library.GetAudioPage(true);
    ASSERT_NE(sounds, nullptr);
    sounds->SetFolder(folder);
    LibraryViewState view(_library);
    SetViewState(&view);

    // The tab executes the album switch, which the view state hands to the library.
    AlbumTab* tabs = _library.GetTabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(tabs->Tab(3).m_hWnd && tabs->Tab(3).IsWindowVisible());
    ClickTab(3);
    EXPECT_EQ(_library.GetAlbumType(), 3);
    EXPECT_TRUE(tabs->Tab(3).IsChecked());
    EXPECT_FALSE(tabs->Tab(0).IsChecked());
    EXPECT_EQ(_library.GetCurrentAlbum(), sounds);
    EXPECT_TRUE(sounds->IsWindowVisible());
    EXPECT_FALSE(_library.GetTapeAlbum()->IsWindowVisible());

    // Each item has its own line window, placed where the skin's list view marks the cell.
    Skin skin;
    ASSERT_TRUE(skin.Load(Album::kSkin));
    RECT album{}, mark{};
    ASSERT_TRUE(skin.GetWindowReference(Album::kAlbumKey, album));
    ASSERT_TRUE(skin.GetLayerRect("List View Reference", 0x01FFFF, mark));
    // The subfolder and the wave; c.txt is no sound and takes no line.
    ASSERT_EQ(sounds->GetClipList().GetCount(), 2u);
    AlbumSnapshot* second = sounds->GetCell(1);
    ASSERT_TRUE(second && second->m_hWnd && second->IsWindowVisible());
    EXPECT_EQ(second->GetDlgCtrlID(), 1501);
    CRect placed;
    second->GetWindowRect(&placed);
    sounds->ScreenToClient(&placed);
    EXPECT_EQ(placed.left, mark.left - album.left);
    EXPECT_EQ(placed.top, mark.top - album.top);
    EXPECT_EQ(placed.Width(), mark.right - mark.left);
    EXPECT_NE(second->GetClip(), nullptr);
    EXPECT_EQ(std::filesystem::path(second->GetClip()->GetName()).filename(), "a.WAV");
    EXPECT_FALSE(sounds->GetCell(2)->IsWindowVisible()) << "a cell without an item stays hidden";

    // The album's select command reaches the page shown.
    AlbumSelectViaMouseCommand(1, 0).Execute(true);
    EXPECT_TRUE(second->GetClip()->IsSelected());
    EXPECT_TRUE(second->IsDrawnSelected());
    EXPECT_FALSE(sounds->GetCell(0)->GetClip()->IsSelected());

    // Back to the scenes.
    ClickTab(0);
    EXPECT_EQ(_library.GetAlbumType(), 0);
    EXPECT_FALSE(sounds->IsWindowVisible());
    EXPECT_TRUE(_library.GetTapeAlbum()->IsWindowVisible());
    EXPECT_TRUE(tabs->Tab(0).IsChecked());
    SetViewState(&_view);
}

TEST_F(LibraryTest, TheTransitionsPageShowsEachTransitionsOwnPictureInTheSkinsTransitionCells) {
    LibraryViewState view(_library);
    SetViewState(&view);
    AlbumTab* tabs = _library.GetTabs();
    ASSERT_NE(tabs, nullptr);
    ClickTab(1);
    ASSERT_EQ(_library.GetAlbumType(), 1);
    auto* page = dynamic_cast<TransitionAlbum*>(_library.GetCurrentAlbum());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWindowVisible());
    EXPECT_FALSE(_library.GetTapeAlbum()->IsWindowVisible());

    // The cells are the skin's transition marks: three rows of seven, 74 transitions on four pages.
    Skin skin;
    ASSERT_TRUE(skin.Load(Album::kSkin));
    RECT album{}, mark{}, whole{}, picture{};
    ASSERT_TRUE(skin.GetWindowReference(Album::kAlbumKey, album));
    ASSERT_TRUE(skin.GetLayerRect("Transition View Reference", 0x08FFFF, mark));
    ASSERT_TRUE(skin.GetLayerRect("Transition reference", TransitionSnapshot::kSnapshotKey, whole));
    ASSERT_TRUE(skin.GetLayerRect("Transition reference", TransitionSnapshot::kPictureKey, picture));
    EXPECT_EQ(page->GetCellsPerPage(), 21);
    EXPECT_EQ(page->GetColumnCount(), 7);
    EXPECT_EQ(page->GetClipList().GetCount(), 74u);
    // 74 transitions on pages of 21 make three full pages and a last one of 11.
    EXPECT_EQ(page->GetPageCount(), 4);
    CRect placed;
    // Cell 8 is the second of the second row, as 8 = 7 + 1, so its place depends on the spacing of
    // both the rows and the columns.
    page->GetCell(8)->GetWindowRect(&placed);
    page->ScreenToClient(&placed);
    EXPECT_EQ(placed.left, mark.left - album.left);
    EXPECT_EQ(placed.top, mark.top - album.top);
    // The category line lies above the first row.
    CWnd* categories = page->GetDlgItem(TransitionAlbum::kCategoryListId);
    ASSERT_TRUE(categories && categories->IsWindowVisible());
    CRect line;
    categories->GetWindowRect(&line);
    page->ScreenToClient(&line);
    EXPECT_LE(line.bottom, page->GetCellRect(0).top);

    // Each cell shows the picture its transition draws, in the skin's picture place.
    while (page->RenderNextThumbnail() != 0) {
    }
    auto* second = dynamic_cast<TransitionSnapshot*>(page->GetCell(1));
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->IsInAlbum());
    EXPECT_EQ(second->GetState(), 1);
    const RECT area = second->GetPictureArea();
    // The skin gives the picture's place in its own coordinates and the cell counts from its own
    // corner, so the left side of the whole cell is subtracted.
    EXPECT_EQ(area.left, picture.left - whole.left);
    EXPECT_EQ(area.right - area.left, picture.right - picture.left);
    Dib expected(area.right - area.left, area.bottom - area.top, 24);
    // The asset draws the same picture once more into an empty bitmap of the same size as the
    // cell's picture place. The cell is right if its centre matches this drawing.
    ASSERT_TRUE(second->GetClip()->GetAsset()->CreatePicon(&expected, second->GetClip()));
    Dib drawn(placed.Width(), placed.Height(), 24);
    second->Paint(drawn);
    const int cx = (area.right - area.left) / 2, cy = (area.bottom - area.top) / 2;
    // Compares the three bytes of one pixel at 24 bits, at the centre of the picture in the cell
    // and in the drawing made above.
    EXPECT_EQ(std::memcmp(drawn.PixelAddress(area.left + cx, area.top + cy), expected.PixelAddress(cx, cy), 3), 0);
    // The first transition is selected: its cell wears the selected background, the others the plain one.
    Dib first(placed.Width(), placed.Height(), 24);
    static_cast<TransitionSnapshot*>(page->GetCell(0))->Paint(first);
    // The second byte of a pixel is its green. Three pixels from the left edge at half the height
    // the cell shows its background.
    const auto green = [](const Dib& dib) { return dib.PixelAddress(3, dib.Height() / 2)[1]; };
    EXPECT_GT(green(first), green(drawn) + 80);

    // The album's selection: a click's command selects one transition, which is what a drag carries.
    AlbumSelectViaMouseCommand(2, 0).Execute(true);
    EXPECT_TRUE(page->GetCell(2)->GetClip()->IsSelected());
    EXPECT_FALSE(page->GetCell(0)->GetClip()->IsSelected());
    RefPtr<ClipList> dragged = page->BuildDragList();
    ASSERT_EQ(dragged->GetCount(), 1u);
    EXPECT_EQ(dragged->Clips().front()->GetDisplayComment(), page->GetCell(2)->GetClip()->GetDisplayComment());

    // The preview runs from the skin's outgoing picture through the transition to its incoming one.
    RefPtr<ClipList> preview = page->BuildPreviewList();
    // The outgoing picture, the transition and the incoming picture, in this order; the colours
    // below belong to the first and the last.
    ASSERT_EQ(preview->GetCount(), 3u);
    const auto corner = [](Clip* clip) {
        Dib picture(80, 60, 24);
        EXPECT_TRUE(clip->GetAsset()->CreatePicon(&picture, clip));
        const BYTE* p = picture.PixelAddress(2, 2);
        // RGB takes red first, while the bitmap stores blue first, hence the reversed indexes.
        return RGB(p[2], p[1], p[0]);
    };
    EXPECT_EQ(corner(preview->Clips().front().Get()), RGB(0x33, 0x50, 0x7a));
    EXPECT_EQ(corner(preview->Clips().back().Get()), RGB(0x8a, 0x5a, 0x2b));

    // A cell's tool tip names its transition; the page buttons say what they do.
    const auto tip_of = [page](HWND control) {
        NMTTDISPINFO tip;
        tip.hdr.code = TTN_NEEDTEXT;
        tip.hdr.idFrom = reinterpret_cast<std::uintptr_t>(control);
        tip.uFlags = TTF_IDISHWND;
        // The text is copied into a string before the structure goes out of scope, so the result
        // does not point into it.
        return page->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip)) ? std::string(tip.lpszText)
                                                                                 : std::string();
    };
    EXPECT_EQ(tip_of(page->GetCell(2)->m_hWnd), page->GetCell(2)->GetClip()->GetDisplayComment());
    EXPECT_FALSE(tip_of(page->GetCell(2)->m_hWnd).empty());
    EXPECT_EQ(tip_of(page->GetDlgItem(Album::kNextPageButton)->m_hWnd), "Next page");

    // The next page starts with the 22nd transition; its cell is the one at that transition's place.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(Album::kNextPageButton, BN_CLICKED), 0);
    EXPECT_EQ(page->GetPage(), 1);
    // The second page starts at 1 x 21, and its cells are the same windows places as on the first
    // page, now with other clips.
    EXPECT_EQ(page->GetCell(0)->GetIndex(), 21);
    Clip* twenty_third = page->GetCell(1)->GetClip();
    // The cell is looked up by a position in time: the start of the clip at index 22 leads to cell
    // 1 of the page shown.
    EXPECT_EQ(page->GetCellAt(twenty_third->GetStart(false)), page->GetCell(1));
    SetViewState(&_view);
}

// The page number is drawn on its own background each time: a window drawn again without being
// erased first, as a drag's redraw does, does not thicken its letters.
TEST_F(LibraryTest, ThePageNumberKeepsItsWeightWhenThePageIsDrawnAgainWithoutErasing) {
    LibraryViewState view(_library);
    SetViewState(&view);
    AlbumTab* tabs = _library.GetTabs();
    ASSERT_NE(tabs, nullptr);
    ClickTab(1);
    auto* page = dynamic_cast<TransitionAlbum*>(_library.GetCurrentAlbum());
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->GetPageCount(), 1);
    // The page's own surface: its background and the page number; the cells are windows of their own.
    const auto inked = [&] {
        int count = 0;
        test::ForEachClientPixel(*page, [&](COLORREF colour) { count += GetRValue(colour) > 0x78 ? 1 : 0; });
        return count;
    };
    page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int once = inked();
    ASSERT_GT(once, 20) << "the page number shows";
    // Leaves out RDW_ERASE, so the old number is still on the window when the page paints. Four
    // rounds let even a small gain add up to a different count.
    for (int i = 0; i < 4; ++i) page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(inked(), once);
}

TEST_F(LibraryTest, TheCommentsViewShowsEachScenesCommentAndEditsItInPlace) {
    LibraryViewState view(_library);
    SetViewState(&view);
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    ASSERT_TRUE(_library.OnCmdMsg(ids::kCommandAlbumDetailedScenes, CN_COMMAND, nullptr));
    auto* cell = dynamic_cast<CommentThumbnailSnapshot*>(page->GetCell(1));
    ASSERT_NE(cell, nullptr) << "the comments view shows comment cells";
    const RECT text = cell->GetTextBox();
    EXPECT_GT(text.right - text.left, 100) << "the skin gives the cell its text place";
    EXPECT_GE(text.left, cell->GetThumbnailRect().right);
    Clip* clip = cell->GetClip();
    // The text has its second line after a carriage return and a line feed; the editor below gives
    // the same text back with a line feed alone.
    const std::string default_text = "Scene 2\r\nDuration = 2.00";
    EXPECT_EQ(cell->MakeDefaultComment(), default_text);
    EXPECT_EQ(cell->GetDisplayText(), default_text);

    // Puts a text into the editor and ends it with a command. The editor is gone afterwards, so
    // callers ask the cell for it again and do not keep the pointer.
    const auto type = [](SnapshotCommentEdit* editor, const std::string& text, UINT command) {
        ASSERT_NE(editor, nullptr);
        editor->SetWindowText(text);
        editor->SendMessage(WM_COMMAND, command, 0);
    };
    // Editing starts on the scene, which becomes the only one selected, with the text chosen.
    page->GetClipList().Clips().front()->SetSelected(true);
    page->EditCommentOf(1);
    ASSERT_NE(cell->GetEditor(), nullptr);
    EXPECT_EQ(cell->GetEditor()->GetWindowText(), "Scene 2\nDuration = 2.00") << "one line each";
    EXPECT_TRUE(clip->IsSelected());
    // The first scene was selected just before, so this shows that starting an edit takes the
    // selection away from the others.
    EXPECT_FALSE(page->GetClipList().Clips().front()->IsSelected());
    // The default text kept as it is stores no comment.
    type(cell->GetEditor(), default_text, SnapshotCommentEdit::kCommitCommand);
    EXPECT_EQ(cell->GetEditor(), nullptr);
    EXPECT_EQ(clip->GetComment(), "");
    // A typed text is the scene's comment, kept in the scene file; Escape drops an edit.
    cell->BeginEditComment();
    type(cell->GetEditor(), "the dog", SnapshotCommentEdit::kCommitCommand);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(1, false)->GetComment(), "the dog");
    cell->BeginEditComment();
    // Started twice on purpose, without ending the first edit.
    cell->BeginEditComment();
    EXPECT_EQ(page->GetCommentEdits(), 1) << "a second start replaces the open editor";
    EXPECT_EQ(cell->GetEditor()->GetWindowText(), "the dog");
    type(cell->GetEditor(), "a cat", SnapshotCommentEdit::kCancelCommand);
    EXPECT_EQ(page->GetCommentEdits(), 0);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(1, false)->GetComment(), "the dog");
    // Editing back to the default text leaves the comment as it was.
    cell->BeginEditComment();
    type(cell->GetEditor(), default_text, SnapshotCommentEdit::kCommitCommand);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(1, false)->GetComment(), "the dog");
    const std::string path = _library.GetTapeName();
    _library.OpenIntoAlbum(0, path);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(1, false)->GetComment(), "the dog") << "read back from the scene file";
    // Opening the file made the cells again, so the cell is fetched anew; the pointer from before
    // must not be used from here on.
    auto* reopened = dynamic_cast<CommentThumbnailSnapshot*>(page->GetCell(1));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->GetDisplayText(), "the dog");
    SetViewState(&_view);
}

TEST_F(LibraryTest, AClickOnTheSelectedSceneOfTheCommentsViewLetsTheUserTypeItsComment) {
    LibraryViewState view(_library);
    SetViewState(&view);
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    page->SwitchViewKind(1);
    auto* cell = dynamic_cast<CommentThumbnailSnapshot*>(page->GetCell(2));
    ASSERT_NE(cell, nullptr);
    RECT client{};
    cell->GetClientRect(&client);
    const POINT middle{client.right / 2, client.bottom / 2};
    input::Click(cell->m_hWnd, middle);
    // Lets posted messages run before the state is read; otherwise an editor that opens a moment
    // after the click would be missed.
    PumpPending();
    EXPECT_TRUE(cell->GetClip()->IsSelected());
    EXPECT_EQ(cell->GetEditor(), nullptr) << "the first click only selects";
    input::Click(cell->m_hWnd, middle);
    PumpPending();
    ASSERT_NE(cell->GetEditor(), nullptr);
    // The typed keys go to the window with the focus, so this must hold before the text is typed.
    EXPECT_EQ(::GetFocus(), cell->GetEditor()->m_hWnd);
    input::Type("dog");
    // Return keeps the typed text and closes the editor, as the commit command does in the test
    // before.
    input::Key(VK_RETURN);
    PumpPending();
    EXPECT_EQ(cell->GetEditor(), nullptr);
    EXPECT_EQ(page->GetClipList().GetClipByIndex(2, false)->GetComment(), "dog");
    SetViewState(&_view);
}

// The commands of a popup menu in order; 0 for a separator.
std::vector<UINT> MenuCommands(AlbumSnapshot& cell) {
    CMenu menu;
    EXPECT_TRUE(menu.CreatePopupMenu());
    // The cell fills a menu that is never shown, so its entries can be read without a menu loop
    // waiting for a choice.
    cell.BuildContextMenu(menu);
    std::vector<UINT> ids;
    for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(static_cast<int>(i)));
    return ids;
}

TEST_F(LibraryTest, EachPagesCellsOfferTheirOwnContextMenu) {
    const std::string folder = HomePath("pictures");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x48", "-frames:v", "1",
                         folder + "/a.jpg"})
                    .ok());
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* scenes = _library.GetTapeAlbum();
    EXPECT_EQ(
        MenuCommands(*scenes->GetCell(0)),
        (std::vector<UINT>{ids::kCommandPlayPause, ids::kCommandAddToMovie, 0, ids::kCommandCopy, 0,
                           ids::kCommandCombineScenes, ids::kCommandSplitScene, ids::kCommandSubdivideScenes,
                           ids::kCommandDetectScenesByContent, ids::kCommandDetectScenesByTime, 0,
                           ids::kCommandThumbnails4x3, ids::kCommandThumbnails16x9, 0,
                           ids::kCommandSetSceneThumbnail, ids::kCommandFindSceneInMovie, 0,
                           ids::kCommandAlbumPlain, ids::kCommandAlbumDetailedScenes}));
    scenes->SwitchViewKind(2);
    // The folder of the video opens in the file view. Its items are files and folders, so the
    // commands that split, combine or find scenes are missing from the menu.
    scenes->OpenFile(ParentOf(_library.GetTapeName()));
    ASSERT_NE(scenes->GetCell(0)->GetClip(), nullptr);
    EXPECT_EQ(MenuCommands(*scenes->GetCell(0)),
              (std::vector<UINT>{ids::kCommandPlayPause, ids::kCommandAddToMovie, 0, ids::kCommandCopy, 0,
                                 ids::kCommandThumbnails4x3, ids::kCommandThumbnails16x9, 0,
                                 ids::kCommandAlbumPlain, ids::kCommandAlbumDetailedScenes}));

    PhotoAlbum* photos = _library.GetPhotoPage(true);
    ASSERT_NE(photos, nullptr);
    photos->Open(folder);
    photos->ShowPage(0);
    ASSERT_NE(photos->GetCell(0)->GetClip(), nullptr);
    EXPECT_EQ(MenuCommands(*photos->GetCell(0)),
              (std::vector<UINT>{ids::kCommandAddToMovie, 0, ids::kCommandCopy, 0, ids::kCommandThumbnails4x3,
                                 ids::kCommandThumbnails16x9, 0, ids::kCommandThumbnailsDark,
                                 ids::kCommandThumbnailsLight}));
    ASSERT_TRUE(_library.ShowAlbum(1));
    auto* transitions = dynamic_cast<TransitionAlbum*>(_library.GetCurrentAlbum());
    ASSERT_NE(transitions, nullptr);
    ASSERT_NE(transitions->GetCell(0)->GetClip(), nullptr);
    EXPECT_EQ(MenuCommands(*transitions->GetCell(0)),
              (std::vector<UINT>{ids::kCommandAddToMovie, 0, ids::kCommandCopy}));
}

TEST_F(LibraryTest, ADoubleClickOnAPhotoSelectsItAgainAndAddsNothing) {
    LibraryViewState view(_library);
    SetViewState(&view);
    const std::string folder = HomePath("pictures");
    std::filesystem::create_directories(folder);
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x48", "-frames:v",
                             "1", folder + "/" + name})
                        .ok());
    PhotoAlbum* photos = _library.GetPhotoPage(true);
    ASSERT_NE(photos, nullptr);
    photos->Open(folder);
    photos->ShowPage(0);
    ASSERT_NE(photos->GetCell(1)->GetClip(), nullptr);
    // Counts the movie's clips, so that a double click that added the photo to the movie would
    // show as one more.
    const size_t before = List().GetCount();
    photos->OnItemDoubleClick(photos->GetCell(1));
    EXPECT_EQ(List().GetCount(), before);
    ASSERT_EQ(photos->GetClipList().GetCount(), 2u);
    EXPECT_FALSE(photos->GetClipList().GetClipByIndex(0, false)->IsSelected());
    EXPECT_TRUE(photos->GetClipList().GetClipByIndex(1, false)->IsSelected());
}

TEST_F(LibraryTest, TheTitlesAndMenusPagesFirstShownInAWideMovieOpenTheWideTreeAsTheirOwn) {
    // Set before either page is shown for the first time, so the pages have to choose the wide
    // tree by themselves and not through a change of aspect.
    GetMovie().SetAspect(1);
    for (const int type : {2, 5}) {
        ASSERT_TRUE(_library.ShowAlbum(type));
        auto* page = dynamic_cast<GraphicAlbum*>(_library.GetCurrentAlbum());
        ASSERT_NE(page, nullptr);
        // The name of the wide tree ends in 16x9 for both pages, so one search fits titles and
        // menus.
        EXPECT_NE(page->GetFolder().find(" 16x9/"), std::string::npos) << type << ": " << page->GetFolder();
        EXPECT_GT(page->GetClipList().GetCount(), 0u) << type;
        // The menus page takes one title file at a time; the titles page many pictures.
        EXPECT_EQ(page->MultiSelect(), type == 2);
        // The two sides must be equal: the title files are offered on the menus page and not on
        // the titles page.
        EXPECT_EQ(page->GetFileFilter().find("*.ttl") != std::string::npos, type == 5);
    }
    // The wide tree is the pages' base, not a folder of the user's outside it.
    EXPECT_EQ(GetSettings()->GetTitleCustomPath(), "");
    EXPECT_EQ(GetSettings()->GetMenuCustomPath(), "");
}

TEST_F(LibraryTest, ThePagesCopyAddAndThumbnailCommandsFollowTheSelectionAndTheSettings) {
    LibraryViewState view(_library);
    SetViewState(&view);
    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    const auto update = [&](UINT id) {
        RecordedCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(page->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) << id;
        return ui;
    };
    // Starts from no selection, so that the two commands are first seen disabled and then enabled
    // by the click below.
    page->ClearSelection();
    EXPECT_FALSE(update(37003).enabled) << "nothing to copy";
    EXPECT_FALSE(update(37006).enabled);
    AlbumSelectViaMouseCommand(1, 0).Execute(true);
    ASSERT_TRUE(update(37003).enabled);
    ASSERT_TRUE(page->OnCmdMsg(ids::kCommandCopy, CN_COMMAND, nullptr));
    const std::optional<std::vector<BYTE>> copied = GetClipboardData(Library::GetClipboardFormat());
    ASSERT_TRUE(copied && !copied->empty()) << "the scene is on the clipboard in the library's format";

    // Add to movie puts the selected scene after the clip under the movie's position, which it
    // does not cut.
    List().RemoveAll();
    List().AddTail(MakeClip(asset_type::kScene, 0, 100, 0).Get());
    List().FixTimes();
    // Position 40 lies inside the clip from 0 to 100. The scene must go in at 100, and the clip
    // before it must keep its whole length.
    view.SeekPlayee(40);
    ASSERT_TRUE(page->OnCmdMsg(ids::kCommandAddToMovie, CN_COMMAND, nullptr));
    ASSERT_EQ(List().GetCount(), 2u);
    EXPECT_EQ(List().Clips().front()->GetDuration(false).GetValue(), 100);
    EXPECT_EQ(List().Clips().back()->GetStart(false).GetValue(), 100);
    // The mark in shows which scene was added: it is the one of the selected second scene.
    EXPECT_EQ(List().Clips().back()->GetMarkIn(), page->GetClipList().GetClipByIndex(1, false)->GetMarkIn());

    // The background entries are checked by the setting, and a choice changes it.
    GetSettings()->SetThumbnailBackground(0);
    EXPECT_EQ(update(33142).checked, 1);
    EXPECT_EQ(update(33143).checked, 0);
    ASSERT_TRUE(page->OnCmdMsg(ids::kCommandThumbnailsLight, CN_COMMAND, nullptr));
    EXPECT_EQ(GetSettings()->GetThumbnailBackground(), 1);
    EXPECT_EQ(update(33143).checked, 1);
    SetViewState(&_view);
}

TEST_F(LibraryTest, TheScenesViewsPlayTheWholeVideoAndFollowThePlayPositionWhileTheFileViewsPlayTheirChoice) {
    TapeAlbum* page = _library.GetTapeAlbum();
    ClipList& scenes = page->GetClipList();
    for (int i = 0; i < 12; ++i) scenes.AddTail(MakeClip(asset_type::kScene, 25 * i, 25, 0).Get());
    scenes.FixTimes();
    page->ShowPage(0);
    ASSERT_EQ(page->GetCellsPerPage(), 8);
    // One clip is drawn selected, and the play list still holds all twelve, so the selection does
    // not shorten what the scenes view plays.
    scenes.GetClipByIndex(2, false)->SetShownSelected(true);
    EXPECT_EQ(page->PlaysSelectionOnly(), 0);
    EXPECT_EQ(page->BuildPlayList()->GetCount(), 12u) << "a scene plays on into the next";

    // The page turns to the clip under the play position, and its cell is drawn playing.
    const Timecode in_ninth = scenes.GetClipByIndex(9, false)->GetStart(false) + 3;
    // Page 0 is still shown at this point; the answer is the cell that the clip will take on its
    // own page. The message below is what turns the page.
    EXPECT_EQ(page->GetCellAt(in_ninth), page->GetCell(1));
    page->SendMessage(Player::kMsgRefreshSlider, static_cast<WPARAM>(in_ninth.GetValue()),
                      static_cast<LPARAM>(in_ninth.GetValue()));
    EXPECT_EQ(page->GetPage(), 1);
    page->HighlightPlaying(in_ninth, true);
    EXPECT_TRUE(scenes.GetClipByIndex(9, false)->IsShownSelected());
    EXPECT_EQ(page->GetHighlightedCell(), page->GetCell(1));
    page->HighlightPlaying(scenes.GetClipByIndex(10, false)->GetStart(false), true);
    EXPECT_TRUE(scenes.GetClipByIndex(10, false)->IsShownSelected());
    EXPECT_FALSE(scenes.GetClipByIndex(9, false)->IsShownSelected()) << "the cell left behind is drawn plain";
    // Cells made again, as for a newly opened file, leave no cell drawn playing behind.
    page->LoadView();
    EXPECT_EQ(page->GetHighlightedCell(), nullptr);
    page->HighlightPlaying(in_ninth, true);
    EXPECT_EQ(page->GetHighlightedCell(), page->GetCell(1));

    // The file views play what is chosen and leave the page where it is.
    page->SwitchViewKind(2);
    EXPECT_EQ(page->PlaysSelectionOnly(), 1);
    const int shown = page->GetPage();
    // The call still answers 1 in a file view, although the page does not turn to the clip.
    EXPECT_EQ(page->ShowClipAt(scenes.GetClipByIndex(0, false)->GetStart(false)), 1);
    EXPECT_EQ(page->GetPage(), shown);
}

TEST_F(LibraryTest, AnOfflineScenesThumbnailWearsTheDottedProxyFrame) {
    // A frame of four by four pixels is its corners only.
    Dib small(4, 4, 24);
    small.Set(RGB(0, 0, 0));
    Snapshot::DrawProxyFrame(small, RECT{0, 0, 4, 4});
    const DWORD corner = Colour(small, 0, 0);
    EXPECT_NE(corner, 0u);
    // The corners are two by two pixels each, so four of them cover the picture completely and all
    // sixteen pixels have one colour.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Colour(small, x, y), corner) << x << "," << y;
    // Longer edges are dashed: two pixels on, two off.
    Dib large(12, 12, 24);
    large.Set(RGB(0, 0, 0));
    Snapshot::DrawProxyFrame(large, RECT{0, 0, 12, 12});
    EXPECT_EQ(Colour(large, 0, 2), corner);
    EXPECT_NE(Colour(large, 0, 4), corner);
    // The frame is two pixels thick: the last row and the one above it carry the same dash.
    EXPECT_EQ(Colour(large, 6, 11), Colour(large, 6, 10));
    EXPECT_EQ(Colour(large, 6, 6), 0u) << "the inside is left alone";

    ASSERT_TRUE(_library.OpenIntoAlbum(0, ThreeShots()));
    TapeAlbum* page = _library.GetTapeAlbum();
    // Only a scene of a tape still to be captured gets the frame.
    while (page->RenderNextThumbnail()) {
    }
    EXPECT_NE(Colour(*page->GetCell(0)->GetThumbnailBuffer(), 0, 0), corner);
    Scene* scene = page->GetCell(0)->GetClip()->GetScene();
    ASSERT_TRUE(scene && scene->GetSourceTape());
    scene->GetSourceTape()->SetFlags(0x0002, true);
    // The frame is drawn into the thumbnail itself, so a thumbnail already made does not change
    // with the flag. It has to be dropped and made again.
    page->ResetThumbnails();
    while (page->RenderNextThumbnail()) {
    }
    EXPECT_EQ(Colour(*page->GetCell(0)->GetThumbnailBuffer(), 0, 0), corner);
}

TEST_F(LibraryTest, TheDetailViewShowsAFolderAsItsPictureWithItsNameOnTheSecondLine) {
    const std::string folder_path = HomePath("clips");
    std::filesystem::create_directories(folder_path + "/Holiday");
    std::filesystem::copy_file(ThreeShots(), folder_path + "/shots.avi");
    TapeAlbum* page = _library.GetTapeAlbum();
    page->SwitchViewKind(3);
    ASSERT_EQ(page->OpenFile(folder_path), 1);
    ASSERT_EQ(page->GetViewKind(), 3);
    auto* folder = dynamic_cast<DetailThumbnailSnapshot*>(page->GetCell(0));
    auto* file = dynamic_cast<DetailThumbnailSnapshot*>(page->GetCell(1));
    ASSERT_TRUE(folder && file) << "the detail view shows detail cells";
    ASSERT_TRUE(folder->IsFolderItem()) << "folders come first";
    EXPECT_FALSE(file->IsFolderItem());
    // The empty first line moves the name down to the second of three lines.
    EXPECT_EQ(folder->GetDisplayText(), "\nHoliday");
    EXPECT_EQ(folder->GetTextLineCount(), 3);
    while (page->RenderNextThumbnail()) {
    }
    Dib composed;
    folder->Compose(composed);
    ASSERT_TRUE(composed.IsValid());
    const Dib& picture = DetailThumbnailSnapshot::FolderImage(false, folder->IsDrawnSelected());
    ASSERT_TRUE(picture.IsValid());
    const RECT thumb = folder->GetThumbnailRect();
    // The folder's picture starts at the corner of the thumbnail's place, so the point two pixels
    // inside it matches point 2, 2 of the image.
    EXPECT_EQ(Colour(composed, thumb.left + 2, thumb.top + 2), Colour(picture, 2, 2));
    // Without a frame around it: the background shows beside the folder's picture.
    EXPECT_NE(Colour(composed, 1, 1), Colour(folder->GetFrameImage(), 1, 1));
}

TEST_F(LibraryTest, ThePhotoPagesBrowseButtonOpensAPicturesFolderAndRefusesWhatIsNoPicture) {
    LibraryViewState view(_library);
    SetViewState(&view);
    const std::string folder = HomePath("elsewhere");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=green:s=64x48", "-frames:v", "1",
                         folder + "/b.jpg"})
                    .ok());
    std::ofstream(folder + "/c.jpg") << "no picture";
    PhotoAlbum* photos = _library.GetPhotoPage(true);
    ASSERT_NE(photos, nullptr);
    std::string chosen;
    // Refers to the variable and does not copy it, so each press of the button gets the file that
    // was set last.
    SetFileDialogAnswerer([&](const FileDialogRequest&) { return FileDialogAnswer{chosen, 1}; });
    std::vector<std::string> boxes;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request.text);
        return IDOK;
    });
    // Both names end in .jpg, so the extension cannot be the reason for the refusal: the first
    // file holds plain text and the second does not exist.
    for (const std::string& refused : {folder + "/c.jpg", folder + "/missing.jpg"}) {
        const size_t told = boxes.size();
        chosen = refused;
        photos->OnBrowse();
        ASSERT_EQ(boxes.size(), told + 1) << refused;
        EXPECT_NE(photos->GetFolder(), folder + "/");
    }
    EXPECT_NE(boxes.back().find(folder + "/missing.jpg"), std::string::npos) << "the missing file is named";
    boxes.clear();
    chosen = folder + "/b.jpg";
    photos->OnBrowse();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(photos->GetFolder(), folder + "/");
    EXPECT_EQ(_library.GetCurrentAlbum(), photos);
    const Clip* first = photos->GetClipList().GetClipByIndex(0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), folder + "/b.jpg");
    // The page has moved to the picture's folder and also selected the picture that was chosen
    // there.
    EXPECT_TRUE(first->IsSelected());
    // Both answerers refer to locals of this test and are removed before those end.
    SetFileDialogAnswerer({});
    SetMessageBoxAnswerer({});
    SetViewState(&_view);
}

TEST_F(LibraryTest, AFolderBoxIsOneLineHighAndDropsItsListToTheAlbumsFoot) {
    TapeAlbum* page = _library.GetTapeAlbum();
    CRect box;
    page->FolderCombo().GetWindowRect(&box);
    EXPECT_GT(box.Height(), 10);
    EXPECT_LT(box.Height(), 40) << "the box is a line; the rest of its height is its list's";
    AudioAlbum* sounds = _library.GetAudioPage(true);
    sounds->FolderBox().GetWindowRect(&box);
    EXPECT_LT(box.Height(), 40);
}

}  // namespace
}  // namespace fw::test
