/*
 * Checks the platform's threading, timer, procedure-hook and scroll-bar behaviour against real
 * windows. Worker threads reach a window only through its handle, by posting, sending or
 * invalidating, while the test's own thread pumps messages and thereby runs the handlers. Whether
 * a worker may be joined before or after pumping depends on the call it makes: a post returns at
 * once, a send waits for the pumping thread. The timer tests count ticks, and those that wait in a
 * blocking loop add a longer guard timer so that a failure ends the wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"
#include "ui_test.h"

namespace {

// The two WM_USER terms cancel, leaving 3083. That is still above WM_USER + 1, the other number
// the window handles, so the two can't collide.
constexpr UINT kProgress = WM_USER + 3083 - WM_USER;  // a private message number of the program

// Answers two private messages in different ways: kProgress logs its wparam and the thread it ran
// on, while WM_USER + 1 returns a value computed from its wparam. The plain fields are written by
// handlers on the UI thread and read there by the tests, so they need no lock.
class ProgressWindow : public CWnd {
public:
    std::vector<WPARAM> posted;
    std::thread::id handled_on;
    int paints = 0;
    std::atomic<int> sends{0};

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == kProgress) {
            posted.push_back(wparam);
            handled_on = std::this_thread::get_id();
            return 0;
        }
        if (message == WM_USER + 1) {
            ++sends;
            // The doubling makes the answer depend on the argument: 21 gives 42, which can't be
            // confused with the 0 that a failed send returns.
            return static_cast<LRESULT>(wparam * 2);
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }

protected:
    void OnPaint() override {
        // Needed even though nothing is drawn: as in Win32, the paint DC marks the invalid area as
        // painted, and without it the window would keep asking for paint.
        CPaintDC dc(this);
        ++paints;
    }
};

TEST(Threads, PostsFromAWorkerArriveInOrderOnTheUiThread) {
    fw::test::StartTestUi();
    ProgressWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Progress", WS_POPUP, RECT{0, 0, 32, 32}, nullptr, 0));
    const HWND hwnd = window.m_hWnd;
    // The handle is captured by value, so the worker never touches the window object itself.
    std::thread worker([hwnd] {
        for (WPARAM i = 0; i < 100; ++i) ::PostMessage(hwnd, kProgress, i, 0);
    });
    // Joining before pumping is fine here because posting doesn't wait for the receiver. All 100
    // messages are then queued before the first is handled, and their order can be compared index
    // by index.
    worker.join();
    ASSERT_TRUE(fw::test::PumpUntil([&] { return window.posted.size() == 100; }));
    for (WPARAM i = 0; i < 100; ++i) EXPECT_EQ(window.posted[i], i);
    EXPECT_EQ(window.handled_on, std::this_thread::get_id());
    window.DestroyWindow();
}

TEST(Threads, SendingFromAWorkerWaitsForTheUiThreadsAnswer) {
    fw::test::StartTestUi();
    ProgressWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Progress", WS_POPUP, RECT{0, 0, 32, 32}, nullptr, 0));
    const HWND hwnd = window.m_hWnd;
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    // The answer is stored before the flag is set, so once the loop sees done, the answer is there
    // to read.
    std::thread worker([&] {
        answer = ::SendMessage(hwnd, WM_USER + 1, 21, 0);
        done = true;
    });
    // The pump must come before the join. The worker is blocked in SendMessage until this thread
    // handles the message, so joining first would leave both waiting for each other.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    window.DestroyWindow();
    // A handle that names no window answers at once.
    EXPECT_EQ(::SendMessage(hwnd, WM_USER + 1, 21, 0), 0);
    EXPECT_FALSE(::PostMessage(hwnd, kProgress, 0, 0));
}

TEST(Threads, AWorkersInvalidationPaintsOnTheUiThreadOnce) {
    fw::test::StartTestUi();
    ProgressWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Progress", WS_POPUP | WS_VISIBLE, RECT{0, 0, 32, 32}, nullptr, 0));
    // Takes the window's first paint out of the way, so that the count below covers only what the
    // worker invalidates.
    fw::PumpPending();
    const int before = window.paints;
    const HWND hwnd = window.m_hWnd;
    std::thread worker([hwnd] {
        for (int i = 0; i < 50; ++i) {
            // Each pass marks a strip one pixel wide, and the modulo keeps it inside the 32-pixel
            // window: i = 31 covers 31 to 32, and i = 32 starts again at 0. Fifty passes therefore
            // cover the whole client area, with some strips marked twice.
            const RECT r{i % 32, 0, i % 32 + 1, 32};
            ::InvalidateRect(hwnd, &r, FALSE);
            RECT client;
            ::GetClientRect(hwnd, &client);
        }
    });
    // All the invalidations are finished before this thread pumps, which is what makes a count of
    // exactly one paint predictable.
    worker.join();
    ASSERT_TRUE(fw::test::PumpUntil([&] { return window.paints > before; }));
    fw::PumpPending();
    EXPECT_EQ(window.paints, before + 1) << "invalid areas gather into one paint";
    window.DestroyWindow();
}

TEST(Timers, TickOnTheUiThreadUntilKilled) {
    fw::test::StartTestUi();
    class Ticker : public CWnd {
    public:
        int ticks = 0;

    protected:
        void OnTimer(UINT_PTR id) override {
            // The id is tested first, so another timer wouldn't be counted. The third tick stops
            // the timer from inside its own handler.
            if (id == 7 && ++ticks == 3) KillTimer(7);
        }
    } ticker;
    ASSERT_TRUE(ticker.CreateEx(0, nullptr, "Ticker", WS_POPUP, RECT{0, 0, 8, 8}, nullptr, 0));
    ticker.SetTimer(7, 10);
    ASSERT_TRUE(fw::test::PumpUntil([&] { return ticker.ticks >= 3; }));
    // Goes on pumping for 60 ms, several periods of a 10 ms timer, so a timer that survived
    // KillTimer would push the count past 3.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) fw::PumpPending();
    EXPECT_EQ(ticker.ticks, 3);
    ticker.DestroyWindow();
}

// Subclassing by procedure: each hook ends in the procedure it replaced.
WNDPROC g_older = nullptr;
// Holds what was in place when NewerHook was installed, which is OlderHook. Likewise g_older holds
// the window's original procedure and not the older hook.
WNDPROC g_newer = nullptr;
std::vector<std::string> g_trail;

LRESULT OlderHook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 9) g_trail.push_back("older");
    return CallWindowProc(g_older, hwnd, message, wparam, lparam);
}
LRESULT NewerHook(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_USER + 9) g_trail.push_back("newer");
    return CallWindowProc(g_newer, hwnd, message, wparam, lparam);
}

TEST(Hooks, ChainedProceduresRunNewestFirstAndEndInTheWindow) {
    fw::test::StartTestUi();
    class Target : public CWnd {
    public:
        LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
            if (message == WM_USER + 9) g_trail.push_back("window");
            return CWnd::WindowProc(message, wparam, lparam);
        }
    } target;
    ASSERT_TRUE(target.CreateEx(0, nullptr, "", WS_POPUP, RECT{0, 0, 8, 8}, nullptr, 0));
    // The installation order makes the chain: each call returns the procedure in place until then,
    // so the last one installed runs first. Both variables must be filled before the message is
    // sent, as the hooks forward through them.
    g_older = reinterpret_cast<WNDPROC>(SetWindowLongPtr(target.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OlderHook)));
    g_newer = reinterpret_cast<WNDPROC>(SetWindowLongPtr(target.m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NewerHook)));
    target.SendMessage(WM_USER + 9);
    EXPECT_EQ(g_trail, (std::vector<std::string>{"newer", "older", "window"}));
    target.DestroyWindow();
}

}  // namespace

namespace {

TEST(ScrollBars, AppearWhenTheRangeOutgrowsThePageAndNarrowTheClientArea) {
    fw::test::StartTestUi();
    class Scrolled : public CWnd {
    public:
        std::vector<int> sizes;

    protected:
        void OnSize(UINT, int cx, int) override { sizes.push_back(cx); }
    } window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "", WS_POPUP | WS_VISIBLE | WS_VSCROLL, RECT{0, 0, 200, 100}, nullptr, 0));
    CRect client;
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 200);
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = 999;
    info.nPage = 100;
    info.nPos = 950;
    // The range 0 to 999 with a page of 100 has its last full page at 999 - 100 + 1 = 900, so the
    // requested 950 is pulled back to 900.
    EXPECT_EQ(SetScrollInfo(window.m_hWnd, SB_VERT, &info, TRUE), 900) << "the position stops where the last page begins";
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
    ASSERT_FALSE(window.sizes.empty());
    EXPECT_EQ(window.sizes.back(), client.Width());
    // The range 0 to 50 is 51 units, which fit in a page of 100. There is nothing to scroll, so
    // the bar goes and the client area gets its full width back.
    info.nMax = 50;
    SetScrollInfo(window.m_hWnd, SB_VERT, &info, TRUE);
    window.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 200);
    window.DestroyWindow();
}

}  // namespace

namespace {

// The UI thread waits in its loop, as an idle program does, and nothing moves the pointer or
// presses a key: what a worker posts, runs on the UI thread or sends must be handled at once. A
// timer far beyond that stands guard and ends the wait, so a loop that sleeps through them fails.
TEST(Threads, AWaitingLoopWakesForAWorkerWithoutInput) {
    fw::test::StartTestUi();
    ProgressWindow window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Progress", WS_POPUP, RECT{0, 0, 32, 32}, nullptr, 0));
    const HWND hwnd = window.m_hWnd;
    fw::PumpPending();
    constexpr UINT_PTR kGuard = 77;
    using Clock = std::chrono::steady_clock;
    // The three rounds differ only in how the worker calls in: a post, a task for the UI thread,
    // or a send.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind == 0 ? "posted" : kind == 1 ? "run on the UI thread" : "sent");
        // The loop below ends as soon as this list has an entry, so one left from the previous
        // round would end it too early.
        window.posted.clear();
        std::atomic<Clock::rep> handled_at{0};
        auto mark = [&] { handled_at = Clock::now().time_since_epoch().count(); };
        ::SetTimer(hwnd, kGuard, 3000, nullptr);
        const auto began = Clock::now();
        std::thread worker([&, hwnd] {
            // Gives the main thread time to run out of messages and settle into its wait before
            // the call arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (kind == 0) ::PostMessage(hwnd, kProgress, 5, 0);
            if (kind == 1) fw::RunOnUiThread(mark);
            // The window doubles the 1, so 2 proves that the message was handled before the time
            // is taken.
            if (kind == 2 && ::SendMessage(hwnd, WM_USER + 1, 1, 0) == 2) mark();
            // A task or a sent message is handled inside the wait, which goes on: a post ends it.
            if (kind != 0) ::PostMessage(hwnd, kProgress, 6, 0);
        });
        MSG msg;
        while (::GetMessage(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_TIMER && msg.wParam == kGuard) break;
            ::DispatchMessage(&msg);
            if (!window.posted.empty()) {
                if (kind == 0) mark();
                break;
            }
        }
        worker.join();
        ::KillTimer(hwnd, kGuard);
        // Zero is the starting value and means that mark never ran.
        ASSERT_NE(handled_at.load(), 0);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point(Clock::duration(handled_at.load())) - began);
        EXPECT_LT(waited.count(), 2000) << "the loop slept through the worker's call";
    }
    window.DestroyWindow();
}

// Two timers of one period fall due together, as a panel's step and refresh timers do. The
// application's loop looks at the queue without taking from it before it waits; that look must leave
// a due timer to the wait, so that, with nothing else happening, both tick at their pace.
TEST(Timers, BothOfTwoTimersDueTogetherTickInTheApplicationsLoop) {
    fw::test::StartTestUi();
    class Ticker : public CWnd {
    public:
        int ticks[2] = {0, 0};

    protected:
        void OnTimer(UINT_PTR id) override {
            // Timer ids 1 and 2 map to indexes 0 and 1. The guard, id 3, must stay out of the
            // array.
            if (id == 1 || id == 2) ++ticks[id - 1];
            if (ticks[0] >= 5 && ticks[1] >= 5) ::PostQuitMessage(0);
            if (id == 3) ::PostQuitMessage(0);  // the guard
        }
    } ticker;
    ASSERT_TRUE(ticker.CreateEx(0, nullptr, "Ticker", WS_POPUP, RECT{0, 0, 8, 8}, nullptr, 0));
    fw::PumpPending();
    CWinApp app("ticks");
    ticker.SetTimer(1, 50);
    ticker.SetTimer(2, 50);
    // Five ticks at 50 ms take about 250 ms, far less than this guard. If one timer starves, the
    // guard ends Run and the counts below show which one.
    ticker.SetTimer(3, 2000);
    app.Run();
    EXPECT_GE(ticker.ticks[0], 5) << "the first timer ticked " << ticker.ticks[0] << " times";
    EXPECT_GE(ticker.ticks[1], 5) << "the second timer ticked " << ticker.ticks[1] << " times";
    ticker.DestroyWindow();
}

}  // namespace
