/*
 * Checks how the platform layer delivers window and system messages: posts to a destroyed window,
 * size limits, size kinds, broadcasts and the end-of-session vote. Each test starts the test UI,
 * creates its windows, triggers an event and compares the outcome. Most of the evidence comes from
 * a window class that logs what reaches its procedure and whose public fields set how it answers,
 * so a test sets those fields before the call they are meant to affect. State changes made with
 * ShowWindow are followed by a pump of pending messages before the results are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/system/volume.h"
#include "platform/ui/system_events.h"
#include "platform/ui/wnd.h"
#include "ui_test.h"

namespace {

// A top-level window that limits its size, may move what SetWindowPos asks for, and records the
// system's messages.
class Recorder : public CWnd {
public:
    // Zero means no limit. The width alone switches the limit on, so a height set without a width
    // has no effect.
    LONG max_width = 0, max_height = 0;
    // Any negative value leaves the requested position alone, so only places from 0 upwards can be
    // forced.
    int forced_x = -1;
    bool allow_end = true;
    std::vector<UINT> messages;
    std::vector<WPARAM> sizes;
    // Holds the wparam of activation, end-of-session and device messages. WM_QUERYENDSESSION adds
    // to messages but not here, so the two lists need not have the same length.
    std::vector<WPARAM> params;
    std::string mount_point;
    WORD volume_flags = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        switch (message) {
            case WM_GETMINMAXINFO:
                // The limit goes back to the sender through the structure that lparam points to.
                // Without a limit the structure stays as it came.
                if (max_width > 0) reinterpret_cast<MINMAXINFO*>(lparam)->ptMaxTrackSize = {max_width, max_height};
                return 0;
            case WM_WINDOWPOSCHANGING:
                if (forced_x >= 0) reinterpret_cast<WINDOWPOS*>(lparam)->x = forced_x;
                // The changed structure still goes on to the base class, which therefore sees the
                // forced x and not the requested one.
                break;
            case WM_SIZE:
                sizes.push_back(wparam);
                break;
            case WM_ACTIVATEAPP:
            case WM_ENDSESSION:
                messages.push_back(message);
                params.push_back(wparam);
                return 0;
            case WM_QUERYENDSESSION:
                messages.push_back(message);
                return allow_end ? TRUE : FALSE;
            case WM_DEVICECHANGE: {
                messages.push_back(message);
                params.push_back(wparam);
                const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(lparam);
                if (volume->dbcv_devicetype == DBT_DEVTYP_VOLUME) {
                    // Assigning a null pointer to a std::string is undefined, so a missing mount
                    // point is stored as an empty string.
                    mount_point = volume->dbcv_mount_point ? volume->dbcv_mount_point : "";
                    volume_flags = volume->dbcv_flags;
                }
                return TRUE;
            }
            default: break;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// The two windows' posts are interleaved as 1, 2, 3, with only 2 meant for the survivor.
// Destroying the first window must take out 1 and 3, on both sides of the remaining message,
// without disturbing it.
TEST(SystemMessages, MessagesPostedToADestroyedWindowLeaveTheQueue) {
    fw::test::StartTestUi();
    CWnd gone, kept;
    ASSERT_TRUE(gone.CreateEx(0, WC_DEFAULT, "gone", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    ASSERT_TRUE(kept.CreateEx(0, WC_DEFAULT, "kept", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    constexpr UINT kNote = WM_APP + 17;
    ASSERT_TRUE(::PostMessage(gone.m_hWnd, kNote, 1, 0));
    ASSERT_TRUE(::PostMessage(kept.m_hWnd, kNote, 2, 0));
    ASSERT_TRUE(::PostMessage(gone.m_hWnd, kNote, 3, 0));
    gone.DestroyWindow();
    MSG msg{};
    // The filter runs from kNote to kNote, so other messages waiting in the queue can't be
    // mistaken for the posted ones.
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, kNote, kNote, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, kept.m_hWnd);
    EXPECT_EQ(msg.wParam, 2u);
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, kNote, kNote, PM_REMOVE));
    kept.DestroyWindow();
}

TEST(SystemMessages, ATopLevelWindowIsKeptWithinItsTrackingLimitsAndMayMoveWhatItIsAsked) {
    fw::test::StartTestUi();
    Recorder window;
    window.max_width = 300;
    window.max_height = 200;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "Limited", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr, 0));
    // 900 by 700 exceeds both limits, so each dimension is cut separately: the width to 300 and
    // the height to 200.
    window.SetWindowPos(nullptr, 10, 10, 900, 700, SWP_NOZORDER);
    CRect rect;
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 300);
    EXPECT_EQ(rect.Height(), 200);
    window.SetWindowPos(nullptr, 10, 10, 250, 150, SWP_NOZORDER);
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 250) << "within the limits the size is the one asked for";
    // The window changes the place before it is applied.
    window.forced_x = 40;
    // SWP_NOSIZE makes the two zeros meaningless, so this is a pure move. The request says x = 10,
    // and the handler turns it into 40 before the window is placed.
    window.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
    window.GetWindowRect(&rect);
    EXPECT_EQ(rect.left, 40);
    // Maximised it is no larger either.
    window.ShowWindow(SW_SHOWMAXIMIZED);
    fw::PumpPending();
    window.GetWindowRect(&rect);
    EXPECT_LE(rect.Width(), 300);
    EXPECT_LE(rect.Height(), 200);
    window.ShowWindow(SW_RESTORE);
    fw::PumpPending();
    // A window without limits is not bounded.
    Recorder free;
    ASSERT_TRUE(free.CreateEx(0, nullptr, "Free", WS_OVERLAPPEDWINDOW, RECT{0, 0, 100, 100}, nullptr, 0));
    free.SetWindowPos(nullptr, 0, 0, 900, 700, SWP_NOZORDER);
    free.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 900);
    window.DestroyWindow();
    free.DestroyWindow();
}

TEST(SystemMessages, MaximisingAndMinimisingTellTheWindowItsNewSizeKind) {
    fw::test::StartTestUi();
    Recorder window;
    ASSERT_TRUE(window.CreateEx(0, nullptr, "States", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
    window.ShowWindow(SW_SHOW);
    fw::PumpPending();
    // Drops the entries from the first showing, so that the check for an empty list proves that
    // maximising itself sent a WM_SIZE.
    window.sizes.clear();
    window.ShowWindow(SW_SHOWMAXIMIZED);
    fw::PumpPending();
    ASSERT_FALSE(window.sizes.empty());
    EXPECT_EQ(window.sizes.back(), SIZE_MAXIMIZED);
    window.ShowWindow(SW_MINIMIZE);
    fw::PumpPending();
    EXPECT_EQ(window.sizes.back(), SIZE_MINIMIZED);
    window.ShowWindow(SW_RESTORE);
    fw::PumpPending();
    EXPECT_EQ(window.sizes.back(), SIZE_RESTORED);
    window.DestroyWindow();
}

// The child is of the same recording class as its parent, so its empty list shows that nothing was
// delivered to it, not merely that nothing was noted.
TEST(SystemMessages, TheSystemsEventsReachEveryTopLevelWindowButNoChild) {
    fw::test::StartTestUi();
    Recorder first, second, child;
    ASSERT_TRUE(first.CreateEx(0, nullptr, "First", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    ASSERT_TRUE(second.CreateEx(0, nullptr, "Second", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    ASSERT_TRUE(child.CreateEx(0, nullptr, "", WS_CHILD, RECT{0, 0, 10, 10}, &first, 1));

    fw::ui::BroadcastActivateApp(true);
    fw::VolumeChange disc{fw::VolumeChange::Kind::kArrived, {}};
    disc.volume.mount_point = "/media/user/DISC";
    // The drive type decides the flag the windows see: an optical drive gives DBTF_MEDIA here, and
    // the remote one further down gives DBTF_NET.
    disc.volume.type = fw::DriveType::kOptical;
    fw::ui::BroadcastVolumeChange(disc);
    for (Recorder* window : {&first, &second}) {
        EXPECT_EQ(window->messages, (std::vector<UINT>{WM_ACTIVATEAPP, WM_DEVICECHANGE}));
        EXPECT_EQ(window->params, (std::vector<WPARAM>{TRUE, DBT_DEVICEARRIVAL}));
        EXPECT_EQ(window->mount_point, "/media/user/DISC");
        EXPECT_EQ(window->volume_flags, DBTF_MEDIA) << "a disc put in a drive";
    }
    EXPECT_TRUE(child.messages.empty());

    // A share that goes is no media change.
    fw::VolumeChange share{fw::VolumeChange::Kind::kRemoved, {}};
    share.volume.type = fw::DriveType::kRemote;
    fw::ui::BroadcastVolumeChange(share);
    EXPECT_EQ(first.params.back(), DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(first.volume_flags, DBTF_NET);
    child.DestroyWindow();
    first.DestroyWindow();
    second.DestroyWindow();
}

// Covers both outcomes. When both windows agree, each is asked and then told TRUE. When the first
// refuses, it alone has been asked, so it alone is told FALSE, and the second gets neither
// message.
TEST(SystemMessages, OneWindowThatRefusesKeepsTheSessionAndAllAskedHearTheOutcome) {
    fw::test::StartTestUi();
    Recorder first, second;
    ASSERT_TRUE(first.CreateEx(0, nullptr, "First", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    ASSERT_TRUE(second.CreateEx(0, nullptr, "Second", WS_POPUP, RECT{0, 0, 50, 50}, nullptr, 0));
    EXPECT_TRUE(fw::ui::QueryEndSession());
    for (Recorder* window : {&first, &second}) {
        EXPECT_EQ(window->messages, (std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION}));
        EXPECT_EQ(window->params, (std::vector<WPARAM>{TRUE}));
        // The second round compares whole lists, so the entries of the first must go.
        window->messages.clear();
        window->params.clear();
    }
    first.allow_end = false;
    EXPECT_FALSE(fw::ui::QueryEndSession());
    EXPECT_EQ(first.messages, (std::vector<UINT>{WM_QUERYENDSESSION, WM_ENDSESSION}));
    EXPECT_EQ(first.params, (std::vector<WPARAM>{FALSE}));
    EXPECT_TRUE(second.messages.empty()) << "after a refusal nobody else is asked";
    first.DestroyWindow();
    second.DestroyWindow();
}

}  // namespace
