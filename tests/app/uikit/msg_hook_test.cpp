/*
 * Stacks message hooks on a window and sends a ping through them to see who handled it and in what
 * state it arrived. Each Adder changes the parameter and passes the message on, and the Target
 * records it and replies with 100 more, so the reply tells which hooks took part. The tests then
 * remove the hooks one by one, or destroy the window under them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/uikit/msg_hook.h"
#include "platform/ui/app.h"
#include "platform/ui/wnd.h"

namespace fw {
namespace {

constexpr UINT kPing = WM_USER + 7;

// A window that records what reaches its own procedure.
class Target : public CWnd {
public:
    std::vector<std::pair<UINT, WPARAM>> seen;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        // Other messages are left out, so that seen.back() is the latest ping or the window's end.
        if (message == kPing || message == WM_NCDESTROY) seen.emplace_back(message, wparam);
        if (message == kPing) return LRESULT(100 + wparam);
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// A hook that counts pings and adds `add` to their parameter before passing them on.
class Adder : public CMsgHook {
public:
    explicit Adder(WPARAM add) : _add(add) {}
    int pings = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message != kPing) return CMsgHook::WindowProc(message, wparam, lparam);
        ++pings;
        // Default takes no arguments and passes on the current message, so the new value has to be
        // written there; changing the local wparam would not reach the next hook.
        CurrentMessage()->wParam = wparam + _add;
        return Default();
    }

private:
    WPARAM _add;
};

class MsgHookTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool started = fw::StartUi();
        ASSERT_TRUE(started);
    }
};

TEST_F(MsgHookTest, HooksChainNewestFirstAndLeaveInAnyOrder) {
    Target target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "Target", WS_POPUP, RECT{0, 0, 40, 40}, nullptr, 0));
    const HWND hwnd = target.GetSafeHwnd();
    // Kept from before the first hook, to show later that the last one to leave puts the window's
    // own procedure back.
    const LONG_PTR own = GetWindowLongPtr(hwnd, GWLP_WNDPROC);
    Adder older(1), newer(10);
    EXPECT_TRUE(older.HookWindow(&target));
    EXPECT_TRUE(newer.HookWindow(&target));
    EXPECT_EQ(CMsgHookMap::Instance().Lookup(hwnd), &newer);
    EXPECT_NE(GetWindowLongPtr(hwnd, GWLP_WNDPROC), own);
    // The newer adds 10, the older 1, and the window answers with what arrived.
    EXPECT_EQ(target.SendMessage(kPing, 0), 111);
    EXPECT_EQ(target.seen.back().second, 11u);

    older.HookWindow(nullptr);  // the older goes first
    EXPECT_FALSE(older.IsHooked());
    // The newer hook must now pass straight to the window: 0 + 10 arrives and 110 comes back.
    EXPECT_EQ(target.SendMessage(kPing, 0), 110);
    EXPECT_EQ(newer.pings, 2);
    EXPECT_EQ(older.pings, 1);
    newer.HookWindow(nullptr);
    EXPECT_EQ(CMsgHookMap::Instance().Lookup(hwnd), nullptr);
    EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), own);
    EXPECT_EQ(target.SendMessage(kPing, 0), 100);
    target.DestroyWindow();
}

TEST_F(MsgHookTest, ADyingWindowLosesItsHooksAndSeesItsLastMessage) {
    Target target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "Target", WS_POPUP, RECT{0, 0, 40, 40}, nullptr, 0));
    const HWND hwnd = target.GetSafeHwnd();
    Adder a(1), b(2);
    a.HookWindow(&target);
    b.HookWindow(&target);
    // Both hooks are still on the window here. They must let go by themselves, yet still pass
    // WM_NCDESTROY, a window's last message, to the target.
    target.DestroyWindow();
    EXPECT_FALSE(a.IsHooked());
    EXPECT_FALSE(b.IsHooked());
    EXPECT_EQ(CMsgHookMap::Instance().Lookup(hwnd), nullptr);
    ASSERT_FALSE(target.seen.empty());
    EXPECT_EQ(target.seen.back().first, WM_NCDESTROY);
}

}  // namespace
}  // namespace fw
