/*
 * Tests the two halves of dragging from an album: the wait that tells a click from a drag, and the
 * carrying of data to a drop target. Both block in a loop of their own, so the pointer's later
 * moves are queued before the call, with After in the first test and as a script in the second.
 * The windows are real ones and the input goes through the platform's input functions.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/uikit/drop_source.h"
#include "platform/ui/app.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

void After(int delay_ms, std::function<void()> action) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    auto task = std::make_shared<std::function<void()>>();
    *task = [due, action, task] {
        // Polls by posting itself again, so the loop that is waiting for the pointer keeps turning
        // until the action is due.
        if (std::chrono::steady_clock::now() < due) {
            RunOnUiThread(*task);
            return;
        }
        action();
        *task = nullptr;
    };
    RunOnUiThread(*task);
}

TEST(DropSource, OnlyLeavingTheStartRectangleStartsADrag) {
    test::StartTestUi();
    CWnd album;
    ASSERT_TRUE(album.CreateEx(0, WC_DEFAULT, "album", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr, 0));
    // Each case differs in the one event that ends the wait; `started` tells whether that event
    // begins a drag.
    struct Case {
        const char* name;
        std::function<void()> act;
        bool started;
    } cases[] = {
        {"a move outside starts it", [&] { input::MoveTo(album.m_hWnd, POINT{80, 80}); }, true},
        {"the other button cancels", [&] { input::Press(album.m_hWnd, POINT{52, 52}, input::Button::kRight); }, false},
        {"a release before leaving gives up", [&] { input::Release(album.m_hWnd, POINT{52, 52}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input::MoveTo(album.m_hWnd, POINT{50, 50});
        input::Press(album.m_hWnd, POINT{50, 50});
        // The press is handled before the wait starts, so the wait sees just the events queued
        // below.
        PumpPending();
        DropSource source;
        // The album stands at (100, 100), so the press at (50, 50) is the screen point (150, 150),
        // the middle of this rectangle.
        source.m_rectStartDrag = CRect(145, 145, 156, 156);  // screen, around the press
        // Screen point (153, 153) is still inside the rectangle, so this move must not start a
        // drag. The case's own event follows 100 ms later.
        After(50, [&] { input::MoveTo(album.m_hWnd, POINT{53, 53}); });
        After(150, c.act);
        EXPECT_EQ(source.OnBeginDrag(&album) != FALSE, c.started);
        EXPECT_EQ(source.DropButton(), static_cast<DWORD>(MK_LBUTTON));
        // However the wait ended, the mouse must not stay captured, or other windows would get no
        // clicks.
        EXPECT_FALSE(CWnd::GetCapture());
        // A case can leave either button down, so both are released before the next one begins.
        input::Release(album.m_hWnd, POINT{50, 50});
        input::Release(album.m_hWnd, POINT{50, 50}, input::Button::kRight);
        PumpPending();
    }
    album.DestroyWindow();
}

// Where the dragged bytes end up.
class Bin : public COleDropTarget {
public:
    std::string dropped;
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override {
        // Registering the same name again gives the same format number, so source and target agree
        // without sharing a constant.
        auto bytes = data->GetData(RegisterClipboardFormat("FwDropSourceTest"));
        if (bytes) dropped.assign(bytes->begin(), bytes->end());
        return TRUE;
    }
};

// A cell whose press starts the drag loop with the program's drop source, as the album's cells do.
class DraggingCell : public CWnd {
public:
    // Has to be filled before the press, because the handler below takes it when the button goes
    // down.
    std::vector<std::function<void()>> during_drag;
    DROPEFFECT effect = DROPEFFECT_NONE;
    bool returned = false;

protected:
    void OnLButtonDown(UINT, CPoint) override {
        // Handed over before DoDragDrop, which returns after the drop and so leaves no later
        // chance to move the pointer.
        test::Script(during_drag);
        COleDataSource source;
        const std::string bytes = "scene 2";
        source.CacheData(RegisterClipboardFormat("FwDropSourceTest"),
                         std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        DropSource drop;
        effect = source.DoDragDrop(DROPEFFECT_COPY, nullptr, &drop);
        // Set last: once it is true, `effect` holds the result, so the test can wait for this flag
        // alone.
        returned = true;
    }
};

TEST(DropSource, CarriesADragOfTheDragLoopToItsDrop) {
    test::StartTestUi();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr, 0));
    DraggingCell cell;
    CWnd bin_window;
    ASSERT_TRUE(cell.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 90, 70}, &frame, 1));
    ASSERT_TRUE(bin_window.Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{150, 10, 290, 190}, &frame, 2));
    Bin bin;
    bin.Register(&bin_window);
    // Moves 20 pixels within the cell, then over the bin, and lets go there.
    cell.during_drag = {[&] { input::MoveTo(cell.m_hWnd, POINT{60, 40}); },
                        [&] { input::MoveTo(bin_window.m_hWnd, POINT{50, 50}); },
                        [&] { input::Release(bin_window.m_hWnd, POINT{50, 50}); }};
    input::MoveTo(cell.m_hWnd, POINT{40, 40});
    input::Press(cell.m_hWnd, POINT{40, 40});
    ASSERT_TRUE(test::PumpUntil([&] { return cell.returned; }));
    EXPECT_EQ(cell.effect, static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    EXPECT_EQ(bin.dropped, "scene 2");
    frame.DestroyWindow();
}

}  // namespace
}  // namespace fw
