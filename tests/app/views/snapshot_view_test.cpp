/*
 * Tests the scrolling arithmetic of SnapshotView and the reading of dragged clip lists. GridView
 * supplies a grid size and a clip count without any windows. Clips go into the fixture's movie,
 * Refresh takes them into the view, and the scroll figures are read after that. Scroll hands a
 * clip index to the view state, where ScrollRecorder keeps it.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/model/model_fixture.h"
#include "app/foundation/x_mem_file.h"
#include "app/views/snapshot_view.h"
#include "platform/archive/archive.h"

namespace fw::test {

namespace {

// A grid of `columns` x `rows` cells that shows every clip of the main track, with no windows.
class GridView : public SnapshotView {
public:
    GridView(int columns, int rows) : _columns(columns), _rows(rows) {}

    bool GetDropPosition(const ClipList&, int, int, Timecode&, int32_t&) override { return false; }
    void ShowLarva(Timecode, int32_t, bool) override {}
    void EraseLarva() override {}
    int GetColumns() const override { return _columns; }
    int GetRows() const override { return _rows; }
    int GetAutoScrollDelay() const override { return 500; }
    Snapshot* GetCell(int) override { return nullptr; }
    Clip* GetCellClip(int n) override {
        ClipList* list = Movie::GetCurrentClipList();
        return list ? list->GetClipByIndex(_first_visible + n, false) : nullptr;
    }
    void InvalidateCell(int) override {}
    void FillCells() override {}
    void FillTransitionCells() override {}
    // Counts the whole current list, which equals the main track's clips only while the movie
    // holds nothing else, as AddClips builds it.
    void CountItems() override {
        ClipList* list = Movie::GetCurrentClipList();
        _item_count = list ? static_cast<int>(list->GetCount()) : 0;
    }
    bool InitializeViewSkin() override { return true; }
    bool IsShown(const Clip&) const override { return true; }
    RECT GetCellRect(int n) override { return RECT{n % _columns * 100, n / _columns * 80, 0, 0}; }
    void ShowCells() override {}
    void ShowPlayPosition(Timecode, bool) override {}
    void DrawLarva() override {}
    void BuildCells() override {}
    void ShowPosition(Timecode, bool) override {}
    void ShowClip(int32_t index) override { SetFirstVisible(index); }
    Timecode SelectViaRectangle(const RECT&, int32_t, bool) override { return -1; }

private:
    int _columns, _rows;
};

// Remembers where the scroll command sent the view.
class ScrollRecorder : public RecordingViewState {
public:
    void ScrollToClip(int32_t index) override { scrolled_to.push_back(index); }
    std::vector<int32_t> scrolled_to;
};

class SnapshotViewTest : public ModelTest {
protected:
    SnapshotViewTest() { SetViewState(&_recorder); }
    // The fixture's own view state goes back in before _recorder is destroyed, so the base class
    // does not tear down with a pointer to a dead member.
    ~SnapshotViewTest() override { SetViewState(&_view); }

    void AddClips(int count) {
        // A clip starts where the one before it ends, also across calls: after ten clips the next
        // starts at 100.
        for (int i = 0; i < count; ++i) List().AddTail(MakeClip(2, static_cast<int>(List().GetCount()) * 10, 10, 0).Get());
        List().UpdateTimes();
    }

    ScrollRecorder _recorder;
};

}  // namespace

TEST_F(SnapshotViewTest, TheSliderAppearsTwoShortOfAFullGrid) {
    GridView view(4, 3);
    AddClips(10);
    view.Refresh();
    EXPECT_FALSE(view.IsScrollable());
    // Ten clips stay within the limit and the eleventh passes it, although the 4 x 3 grid has 12
    // cells. Rows count from zero, so clip 10 lies in row 10 / 4 = 2, and the last first index is
    // 2 * 4 = 8.
    AddClips(1);
    view.Refresh();
    EXPECT_TRUE(view.IsScrollable());
    EXPECT_EQ(view.GetLastRow(), 2);
    EXPECT_EQ(view.GetLastFirstIndex(), 8);
    EXPECT_DOUBLE_EQ(view.GetThumbLength(), 0.5);
}

TEST_F(SnapshotViewTest, ASingleRowGridGetsAFullLengthThumb) {
    GridView view(12, 1);
    AddClips(11);
    view.Refresh();
    ASSERT_TRUE(view.IsScrollable());
    EXPECT_EQ(view.GetLastRow(), 0);
    EXPECT_DOUBLE_EQ(view.GetThumbLength(), 1.0);
}

TEST_F(SnapshotViewTest, ScrollingPastTheEndStopsAtTheLastClip) {
    GridView view(4, 3);
    AddClips(11);
    view.Refresh();
    view.SetFirstVisible(4);
    // 4 + 12 = 16 lies past the last clip, index 10, and 4 - 8 = -4 lies before the first, so the
    // two calls are held at 10 and 0.
    view.Scroll(view.GetCellCount());
    ASSERT_EQ(_recorder.scrolled_to.size(), 1u);
    EXPECT_EQ(_recorder.scrolled_to[0], 10) << "not -1";
    view.SetFirstVisible(4);
    view.Scroll(-8);
    EXPECT_EQ(_recorder.scrolled_to.back(), 0);
}

TEST_F(SnapshotViewTest, DamagedDragDataIsRefusedAndAGoodListIsRead) {
    RefPtr<ClipList> dragged = new ClipList;
    dragged->AddTail(MakeClip(2, 0, 25, 0).Get());
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        dragged->Serialize(ar);
        // Closing the archive flushes its buffer into the file, so the length read below covers
        // the whole list.
        ar.Close();
    }
    const auto length = static_cast<size_t>(file.GetLength());
    std::vector<BYTE> bytes(length);
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(length));

    const UINT format = RegisterClipboardFormat("KestovaLibraryClipList");
    SnapshotViewDropTarget target;
    std::map<UINT, std::vector<BYTE>> offered{{format, bytes}};
    COleDataObject data;
    data.Attach(&offered);
    EXPECT_EQ(target.OnDragEnter(nullptr, &data, 0, CPoint(10, 10)), DROPEFFECT_NONE) << "no view to drop on";
    EXPECT_EQ(target.GetSource(), SnapshotViewDropTarget::kLibrary);
    EXPECT_EQ(target.DraggedList().GetCount(), 1u);
    target.OnDragLeave(nullptr);

    std::vector<BYTE> damaged(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    damaged[0] = 0x7F;
    // The data object was given a pointer to offered, so replacing the entry changes what the
    // second drag delivers. Both drags return DROPEFFECT_NONE, so only the source and the list
    // tell an accepted drag from a refused one.
    offered[format] = damaged;
    EXPECT_EQ(target.OnDragEnter(nullptr, &data, 0, CPoint(10, 10)), DROPEFFECT_NONE);
    EXPECT_EQ(target.GetSource(), SnapshotViewDropTarget::kNothing);
    EXPECT_TRUE(target.DraggedList().IsEmpty());
}

}  // namespace fw::test
