#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "app/uikit/drop_source.h"
#include "platform/ui/app.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

void After(int delay_ms, std::function<void()> action) {
    const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms);
    auto task = std::make_shared<std::function<void()>>();
    *task = [due, action, task] {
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
        PumpPending();
        DropSource source;
        source.m_rectStartDrag = CRect(145, 145, 156, 156);  // screen, around the press
        After(50, [&] { input::MoveTo(album.m_hWnd, POINT{53, 53}); });
        After(150, c.act);
        EXPECT_EQ(source.OnBeginDrag(&album) != FALSE, c.started);
        EXPECT_EQ(source.DropButton(), static_cast<DWORD>(MK_LBUTTON));
        EXPECT_FALSE(CWnd::GetCapture());
        input::Release(album.m_hWnd, POINT{50, 50});
        input::Release(album.m_hWnd, POINT{50, 50}, input::Button::kRight);
        PumpPending();
    }
    album.DestroyWindow();
}

}  // namespace
}  // namespace fw
