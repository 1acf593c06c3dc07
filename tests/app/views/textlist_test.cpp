/*
 * Checks the view that lists a movie's clips as rows of text, using real windows rather than
 * mocks. The fixture fills the shared clip list with five clips, and Open creates a MovieWnd,
 * switches it to the list and hands back its Textlist. The tests then read rows, cell rectangles
 * and column texts, and change clips directly to see the rows follow. Two orders matter
 * throughout: GetRow counts in time order, while clip indexes count in the clip list, where the
 * song comes last although it starts second.
 */
#include <gtest/gtest.h>

#include "app/model/model_fixture.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/views/movie_wnd.h"
#include "app/views/textlist.h"
#include "app/model/view_state.h"
#include "platform/ui/ui_test.h"
#include "support/window_pixels.h"

namespace fw::test {

namespace {

class TextlistTest : public ModelTest {
protected:
    // EXPECT is used because a fatal gtest assertion returns from its function, which a
    // constructor does not allow. The modules load before the parent window is created, and the
    // movie is filled last.
    TextlistTest() {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        EXPECT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
        EXPECT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "main", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1024, 768}, nullptr, 0));
        // Three scenes, a song from frame 10 and a title over the second scene.
        for (int i = 0; i < 3; ++i) List().AddTail(MakeClip(2, i * 25, 25, 0, "/media/scene.avi").Get());
        List().InsertSorted(MakeClip(4, 10, 60, 4, "/media/song.wav").Get());
        List().InsertSorted(MakeClip(3, 30, 10, 1, "/media/title.ktl").Get());
        List().UpdateTimes();
    }

    // Returns null if the view is not a Textlist, so callers assert the result before using it.
    // The caller owns the window and must keep it alive as long as it uses the pointer.
    Textlist* Open(MovieWnd& window) {
        EXPECT_TRUE(window.Create(&_parent, 0, 0));
        window.SetViewType(MovieWnd::kTextlist);
        return dynamic_cast<Textlist*>(window.GetTextlist());
    }

    // Type 10 is put on track 4 and other types on track 3. Tests dereference the returned
    // temporary inside the call, which keeps the list alive until that statement ends.
    static RefPtr<ClipList> Dragged(int type) {
        RefPtr<ClipList> list = new ClipList;
        list->AddTail(MakeClip(type, 0, 50, type == 10 ? 4 : 3, "/media/sound.wav").Get());
        list->UpdateTimes();
        return list;
    }

    ResourceModules _modules;
    // Declared after the modules, so it is destroyed before them. A test's own MovieWnd is a local
    // and goes before both.
    CWnd _parent;
};

}  // namespace

TEST_F(TextlistTest, AllTracksInTimeOrderNumberedLikeTheStoryboard) {
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text && text->m_hWnd);
    EXPECT_EQ(text->GetItemCount(), 5);
    struct Row {
        int start;
        std::string number;
    };
    // Only the scenes are numbered, and they count on past the rows between them: the song at 10
    // and the title at 30 leave the number empty, so the scene at 50 is "3" although it is the
    // fifth row.
    const Row want[] = {{0, "1"}, {10, ""}, {25, "2"}, {30, ""}, {50, "3"}};
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        TextSnapshot* row = text->GetRow(n);
        ASSERT_TRUE(row && row->GetClip());
        EXPECT_EQ(row->GetClip()->GetStart(false).GetValue(), want[n].start);
        // Column 0 holds the scene number, 1 the name, 2 the mark-in and 4 the start time.
        const auto texts = row->ColumnTexts();
        EXPECT_EQ(texts[0], want[n].number);
        EXPECT_EQ(texts[4], Timecode(want[n].start).Format());
        EXPECT_TRUE(row->IsWindowVisible());
    }
    // Rows exist past the last clip too: they are hidden and have clip index -1 instead of being
    // null.
    EXPECT_EQ(text->GetRow(5)->ClipIndex(), -1);
    EXPECT_FALSE(text->GetRow(5)->IsWindowVisible());
}

TEST_F(TextlistTest, TheMarkInColumnShowsWhereATrimmedClipStartsInItsFileAndNothingAtTheFilesStart) {
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text);
    TextSnapshot* scene = text->GetRow(0);
    TextSnapshot* song = text->GetRow(1);
    ASSERT_TRUE(scene && scene->GetClip() && song && song->GetClip());
    EXPECT_EQ(scene->ColumnTexts()[2], "");
    EXPECT_EQ(song->ColumnTexts()[2], "");
    const int fps = Timecode::GetFramesPerSecond();
    // Built from the frame rate so the expected text holds at any rate: two whole seconds and 5
    // frames read 02.05. The clips are changed after the window opened, so the texts must come
    // from the clip's present state.
    scene->GetClip()->SetMarkIn(2 * fps + 5);
    song->GetClip()->SetMarkIn(10 * fps);
    EXPECT_EQ(scene->ColumnTexts()[2], "0:00:02.05");
    EXPECT_EQ(song->ColumnTexts()[2], "0:00:10.00");
    EXPECT_EQ(text->GetRow(3)->ColumnTexts()[2], "") << "a title has no place in a file";
}

// A row drawn again without being erased first, as the list's own redraws do, keeps the weight of
// its letters instead of laying them over the last ones.
TEST_F(TextlistTest, ARowDrawnAgainKeepsTheWeightOfItsLetters) {
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text);
    TextSnapshot* row = text->GetRow(2);
    ASSERT_TRUE(row && row->GetClip() && !row->GetClip()->IsShownSelected());
    // Counts pixels whose red value is above 0xB0, as a measure of how much bright lettering is on
    // the row. Smoothed letter edges drawn over themselves get brighter, which would raise the
    // count.
    const auto inked = [&] {
        int count = 0;
        test::ForEachClientPixel(*row, [&](COLORREF colour) { count += GetRValue(colour) > 0xB0 ? 1 : 0; });
        return count;
    };
    row->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const int once = inked();
    ASSERT_GT(once, 20) << "the row shows its texts";
    // RDW_ERASE is left out on purpose. With it the background would be cleared each time and
    // letters could not pile up.
    for (int i = 0; i < 4; ++i) row->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(inked(), once);
}

TEST_F(TextlistTest, SoundsDropOnARowsStartAndBelowTheLastRowAppend) {
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text);
    // The third row is the scene at frame 25. A drop inside it takes that start as its time, while
    // the track follows from the dragged clip: sound effects for type 4, music for type 10.
    const RECT third = text->GetCellRect(2);
    Timecode time = 0;
    int32_t track = -1;
    ASSERT_TRUE(text->GetDropPosition(*Dragged(4), third.left + 5, third.top + 5, time, track));
    EXPECT_EQ(track, track::kSoundEffect);
    EXPECT_EQ(time.GetValue(), 25);
    ASSERT_TRUE(text->GetDropPosition(*Dragged(10), third.left + 5, third.top + 5, time, track));
    EXPECT_EQ(track, track::kMusic);
    // Five clips fill rows 0 to 4, so cell 7 lies below them all and the drop goes to the end of
    // the movie.
    const RECT empty = text->GetCellRect(7);
    ASSERT_TRUE(text->GetDropPosition(*Dragged(4), empty.left + 5, empty.top + 5, time, track));
    EXPECT_EQ(time, List().GetDuration());

    // Row 5 is the first empty one. The bar for the movie's end is 2 pixels high and its bottom
    // edge meets the top of that row.
    text->ShowLarva(List().GetDuration(), track::kVideo1, false);
    EXPECT_EQ(text->GetLarvaRect().bottom, text->GetCellRect(5).top) << "a bar just above the row after the last";
    EXPECT_EQ(text->GetLarvaRect().bottom - text->GetLarvaRect().top, 2);
}

TEST_F(TextlistTest, RowsAreClipCellsThatAimInsertsAtTheirClipAndNameOnlyARealComment) {
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text);
    // The fourth row is the title on the Graphic track.
    TextSnapshot* title_row = text->GetRow(3);
    ASSERT_TRUE(title_row && title_row->GetClip());
    EXPECT_NE(dynamic_cast<ClipSnapshot*>(title_row), nullptr);
    title_row->SetInsertTarget();
    EXPECT_EQ(window.GetInsertTrack(), track::kGraphic);
    EXPECT_EQ(window.GetInsertValue().GetValue(), 30);
    text->GetRow(7)->SetInsertTarget();
    EXPECT_EQ(window.GetInsertTrack(), track::kVideo1) << "an empty row aims at the play position";

    // Without a comment of its own a row names its asset alone; with one, the comment follows.
    TextSnapshot* scene_row = text->GetRow(0);
    // Taken before a comment is set, so the same text can serve as the prefix expected afterwards.
    const std::string name = scene_row->ColumnTexts()[1];
    EXPECT_EQ(name.find(": '"), std::string::npos) << name;
    scene_row->GetClip()->SetComment("the dog");
    EXPECT_EQ(scene_row->ColumnTexts()[1], name + ": 'the dog'");

    // The playing row's progress: at least 2 pixels from its first frame, none at its end.
    Clip* second = text->GetRow(2)->GetClip();
    ASSERT_TRUE(second && second->GetStart(false).GetValue() == 25);
    EXPECT_EQ(text->GetRow(2)->ProgressWidth(25), 0) << "only on the drawn-selected row";
    // Progress needs this flag as well as a position inside the clip. The row covers frames 25 to
    // 49: frame 25 gives the 2-pixel minimum, frame 50 is already past it and gives 0, and frame
    // 37 is 12 of 25 frames, just under half the width.
    second->SetShownSelected(true);
    EXPECT_EQ(text->GetRow(2)->ProgressWidth(25), 2);
    EXPECT_EQ(text->GetRow(2)->ProgressWidth(50), 0);
    const int width = text->ProgressRect().right - text->ProgressRect().left;
    EXPECT_NEAR(text->GetRow(2)->ProgressWidth(37), width * 12.0 / 25, 1.0);
    EXPECT_EQ(text->GetRow(3)->ProgressWidth(32), 0) << "rows off the main track show no progress";
}

// Remembers where a scroll command sends the movie view.
class ScrollRecorder : public RecordingViewState {
public:
    void ScrollToClip(int32_t index) override { scrolled_to.push_back(index); }
    std::vector<int32_t> scrolled_to;
};

TEST_F(TextlistTest, AListScrolledToAClipLastInTheClipListStillScrollsOnInTimeOrder) {
    // Seventeen more scenes make twenty, enough rows to scroll. With the song and the title that
    // is 22 clips, and the song has index 21.
    for (int i = 3; i < 20; ++i) List().InsertSorted(MakeClip(2, i * 25, 25, 0, "/media/scene.avi").Get());
    List().UpdateTimes();
    MovieWnd window;
    Textlist* text = Open(window);
    ASSERT_TRUE(text);
    ASSERT_TRUE(text->IsScrollable());
    // The song stands last in the clip list but second in time.
    const int32_t song = static_cast<int32_t>(List().GetCount()) - 1;
    ASSERT_EQ(List().GetClipByIndex(song, false)->GetTrack(), 4);
    // The last index allowed at the top equals the song's index, yet the song is row 1 in time.
    // Comparing clip indexes instead of rows would take the list to be at its end and refuse to
    // scroll.
    ASSERT_EQ(text->GetLastFirstIndex(), song);
    text->SetFirstVisible(song);
    ASSERT_EQ(text->GetFirstScreenIndex(), 1);

    ScrollRecorder recorder;
    SetViewState(&recorder);
    text->ScrollDown();
    // The fixture's view state goes back before the assertions, since a failing ASSERT leaves the
    // function and the recorder is a local that would be destroyed while still installed.
    SetViewState(&_view);
    ASSERT_EQ(recorder.scrolled_to.size(), 1u) << "one row on, not refused as if at the end";
    EXPECT_EQ(List().GetClipByIndex(recorder.scrolled_to[0], false)->GetStart(false).GetValue(), 25);
}

}  // namespace fw::test
