/*
 * Plays mouse drags and rubber band selections with synthetic input and checks clipboard contents,
 * all inside one process. A press enters a button handler whose tracking call keeps control until
 * the release or Escape, so the handler queues the user's next steps just before making that call.
 * Results are left in members of the windows and of the drop target, and the tests read them once
 * the handler has returned. Dragged data and clipboard data both travel as bytes under a
 * registered format.
 */
#include <gtest/gtest.h>

#include "platform/ui/dataobject.h"
#include "platform/ui/input.h"
#include "ui_test.h"

namespace {

class Bin : public CWnd {};

class BinTarget : public COleDropTarget {
public:
    std::string dropped;
    int leaves = 0;
    // Data without the clip format is turned down. Otherwise the effect follows the Ctrl key at
    // the time of the call: copy with it, move without it.
    DROPEFFECT OnDragOver(CWnd*, COleDataObject* data, DWORD key_state, CPoint) override {
        if (!data->IsDataAvailable(RegisterClipboardFormat("FwClipList"))) return DROPEFFECT_NONE;
        return (key_state & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    void OnDragLeave(CWnd*) override { ++leaves; }
    // Starts as a non-null value, so a drop that never came cannot pass for a released capture.
    HWND capture_at_drop = reinterpret_cast<HWND>(1);
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        // A dialog the drop opens must take the mouse.
        capture_at_drop = ::GetCapture();
        auto bytes = data->GetData(RegisterClipboardFormat("FwClipList"));
        // The bytes have no terminating zero; their count alone gives the length.
        dropped.assign(bytes->begin(), bytes->end());
        return TRUE;
    }
};

// The album cell: a press starts a drag of its clips, as the album does.
class Cell : public CWnd {
public:
    // Not an effect the tests expect, so a drag that never finished shows up in the comparison.
    DROPEFFECT effect = 12345;
    BOOL started = FALSE;
    // Set last in the handler, so whoever waits for it finds the other results complete.
    bool returned = false;
    // Must be filled before the press, because the handler queues these steps itself.
    std::vector<std::function<void()>> during_drag;

protected:
    void OnLButtonDown(UINT, CPoint point) override {
        // What the user does once the drag call has taken over.
        fw::test::Script(during_drag);
        COleDataSource source;
        const std::string clips = "Harbour;Sunset";
        source.CacheData(RegisterClipboardFormat("FwClipList"), std::span(reinterpret_cast<const BYTE*>(clips.data()), clips.size()));
        // The start rectangle is given in screen coordinates, while the handler receives client
        // coordinates.
        ClientToScreen(&point);
        // Right and bottom are exclusive, so the rectangle reaches two pixels to each side. For a
        // press at 40,40 it covers 38 to 42: a move to 41,41 stays inside, a move to 60,40 leaves
        // it.
        const RECT start{point.x - 2, point.y - 2, point.x + 3, point.y + 3};
        COleDropSource drop_source;
        effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start, &drop_source);
        started = drop_source.m_bDragStarted;
        returned = true;
    }
};

struct Scene {
    Scene() {
        fw::test::StartTestUi();
        frame.CreateEx(0, nullptr, "Album", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0);
        cell.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 70}, &frame, 1);
        bin.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{150, 10, 290, 190}, &frame, 2);
        target.Register(&bin);
    }
    // Destroys the child windows along with the frame while their C++ objects still exist.
    ~Scene() { frame.DestroyWindow(); }
    CWnd frame;
    Cell cell;
    Bin bin;
    BinTarget target;
};

// Stores the steps, presses the button and pumps until the handler is through. A failed assertion
// here leaves only this helper, so the expectations of the calling test still run.
void RunDrag(Scene& scene, std::vector<std::function<void()>> after_press) {
    scene.cell.during_drag = std::move(after_press);
    fw::input::Press(scene.cell.m_hWnd, POINT{40, 40});
    ASSERT_TRUE(fw::test::PumpUntil([&] { return scene.cell.returned; }));
}

TEST(DragAndDrop, AReleaseInsideTheStartRectangleNeverStartsTheDrag) {
    Scene scene;
    RunDrag(scene, {[&] { fw::input::MoveTo(scene.cell.m_hWnd, POINT{41, 41}); },
                    [&] { fw::input::Release(scene.cell.m_hWnd, POINT{41, 41}); }});
    EXPECT_EQ(scene.cell.effect, DROPEFFECT_NONE);
    EXPECT_FALSE(scene.cell.started);
    EXPECT_TRUE(scene.target.dropped.empty());
}

TEST(DragAndDrop, EscapeCancelsAStartedDrag) {
    Scene scene;
    // The first move leaves the start rectangle and starts the drag, the second enters the bin.
    // The release after Escape must not drop anything, and the target is told of the leave exactly
    // once.
    RunDrag(scene, {[&] { fw::input::MoveTo(scene.cell.m_hWnd, POINT{60, 40}); },
                    [&] { fw::input::MoveTo(scene.bin.m_hWnd, POINT{50, 50}); },
                    [] { fw::input::Key(VK_ESCAPE); },
                    [&] { fw::input::Release(scene.bin.m_hWnd, POINT{50, 50}); }});
    EXPECT_EQ(scene.cell.effect, DROPEFFECT_NONE);
    EXPECT_TRUE(scene.cell.started);
    EXPECT_TRUE(scene.target.dropped.empty());
    EXPECT_EQ(scene.target.leaves, 1);
}

TEST(DragAndDrop, ADropHandsTheDataToTheTargetWithTheEffectOfTheKeys) {
    Scene scene;
    // Ctrl goes down only over the bin, so the effect has to change from move to copy during the
    // drag. The button is released while Ctrl is still held.
    RunDrag(scene, {[&] { fw::input::MoveTo(scene.bin.m_hWnd, POINT{20, 20}); },
                    [] { fw::input::KeyDown(VK_CONTROL); },
                    [&] { fw::input::MoveTo(scene.bin.m_hWnd, POINT{30, 30}); },
                    [&] { fw::input::Release(scene.bin.m_hWnd, POINT{30, 30}); },
                    [] { fw::input::KeyUp(VK_CONTROL); }});
    EXPECT_EQ(scene.cell.effect, DROPEFFECT_COPY);
    EXPECT_TRUE(scene.cell.started);
    EXPECT_EQ(scene.target.dropped, "Harbour;Sunset");
    EXPECT_EQ(scene.target.capture_at_drop, nullptr) << "the drag still held the mouse when the target took the drop";
    // The drag ends with the release, so the step that lets go of Ctrl may still be queued. It
    // runs here, and the key does not stay down for later tests.
    fw::PumpPending();
}

TEST(Clipboard, KeepsTextAndRegisteredFormats) {
    fw::test::StartTestUi();
    const UINT format = RegisterClipboardFormat("FwMovieClipList");
    // Registering a name again gives the same id, and registered formats start at 0xC000.
    EXPECT_EQ(format, RegisterClipboardFormat("FwMovieClipList"));
    EXPECT_GE(format, 0xC000u);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::string text = "Summer trip";
    // The zero in the middle shows that the data is not cut off like a string.
    const std::vector<BYTE> clips{1, 2, 0, 3};
    // CF_TEXT includes the terminating zero, hence the extra byte; GetText returns the text
    // without it.
    SetClipboardData(CF_TEXT, std::span(reinterpret_cast<const BYTE*>(text.c_str()), text.size() + 1));
    SetClipboardData(format, clips);
    CloseClipboard();
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_EQ(data.GetText(), text);
    EXPECT_EQ(data.GetData(format), clips);
    EXPECT_FALSE(data.IsDataAvailable(RegisterClipboardFormat("FwOther")));
}

}  // namespace

#include "platform/ui/tracker.h"

namespace {

TEST(RectTracker, ARubberBandFollowsThePointerAndEndsOnRelease) {
    fw::test::StartTestUi();
    // The handler runs the tracking call on a local tracker that logs each change, then copies the
    // final rectangle out for the test.
    struct Board : CWnd {
        CRectTracker tracker;
        // Neither TRUE nor FALSE, so it marks a tracking call that has not returned yet.
        BOOL result = -1;
        std::vector<CRect> changes;
        std::vector<std::function<void()>> steps;
        void OnLButtonDown(UINT, CPoint point) override {
            fw::test::Script(steps);
            struct Watching : CRectTracker {
                std::vector<CRect>* log;
                void OnChangedRect(const CRect&) override { log->push_back(m_rect); }
            } watching;
            watching.log = &changes;
            result = watching.TrackRubberBand(this, point);
            tracker.m_rect = watching.m_rect;
        }
    } board;
    ASSERT_TRUE(board.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200}, nullptr, 0));
    // The second round presses Escape before the release. The release is sent all the same, so the
    // button does not stay down.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        board.result = -1;
        board.changes.clear();
        board.steps = {[&] { fw::input::MoveTo(board.m_hWnd, POINT{60, 40}); },
                       [&] { fw::input::MoveTo(board.m_hWnd, POINT{90, 70}); },
                       [&] { if (escape) fw::input::Key(VK_ESCAPE); },
                       [&] { fw::input::Release(board.m_hWnd, POINT{90, 70}); }};
        fw::input::Press(board.m_hWnd, POINT{20, 30});
        ASSERT_TRUE(fw::test::PumpUntil([&] { return board.result != -1; }));
        if (escape) {
            EXPECT_FALSE(board.result);
        } else {
            EXPECT_TRUE(board.result);
            EXPECT_EQ(board.tracker.m_rect, CRect(20, 30, 90, 70));
            // One change for each of the two moves; the release at the same point adds none.
            EXPECT_EQ(board.changes.size(), 2u);
        }
        // The feedback is gone again: nothing is left on the board.
        CClientDC dc(&board);
        EXPECT_EQ(dc.GetPixel(20, 30), RGB(0, 0, 0));
        // Right and bottom are exclusive, so the last pixel inside 90,70 is 89,69.
        EXPECT_EQ(dc.GetPixel(89, 69), RGB(0, 0, 0));
    }
    board.DestroyWindow();
}

}  // namespace
