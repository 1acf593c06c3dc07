#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/app.h"
#include "platform/ui/gdi.h"

namespace fw::test {

// The windowing system for this test process, offscreen unless a display is given.
inline void StartTestUi() {
    static const bool started = fw::StartUi();
    (void)started;
}

// Runs the UI thread's loop until `done` or a time-out of real time; true when done.
inline bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        fw::PumpPending();
    }
    return true;
}

// Runs the steps on the UI thread, one for each turn of its loop (whichever loop is running).
// Steps still left when their test has ended (the loop they were meant for ended early) are
// dropped: they name that test's objects, which are gone.
inline void Script(std::vector<std::function<void()>> steps) {
    auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
    auto index = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    *next = [shared, index, next, test] {
        if (*index >= shared->size() || ::testing::UnitTest::GetInstance()->current_test_info() != test) {
            *next = nullptr;  // ends the cycle of shared pointers
            return;
        }
        (*shared)[(*index)++]();
        fw::RunOnUiThread(*next);
    };
    fw::RunOnUiThread(*next);
}

// Asks `ready` on each turn of the UI thread's loop (whichever loop is running, a modal one opened
// meanwhile included) and then runs `then` once: with true when `ready` answered true, with false
// after a time-out of real time. Dropped when its test has ended, as Script's steps are.
inline void WhenReady(std::function<bool()> ready, std::function<void(bool)> then, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    auto next = std::make_shared<std::function<void()>>();
    *next = [ready = std::move(ready), then = std::move(then), deadline, test, next] {
        if (::testing::UnitTest::GetInstance()->current_test_info() != test) {
            *next = nullptr;
            return;
        }
        const bool done = ready();
        if (!done && std::chrono::steady_clock::now() <= deadline) {
            fw::RunOnUiThread(*next);
            return;
        }
        auto self = std::move(*next);  // ends the cycle of shared pointers; kept alive for this call
        then(done);
    };
    fw::RunOnUiThread(*next);
}

// A white page of a printer's size at 96 pixels per inch (A4 inside the margins), to print on.
struct PageCanvas {
    static constexpr int kWidth = 794, kHeight = 1123;
    PageCanvas() {
        page.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&page);
        const RECT all{0, 0, kWidth, kHeight};
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }
    ~PageCanvas() { dc.DeleteDC(); }
    // The pixels of the rectangle that are not white.
    int Inked(int top, int bottom, int left, int right) const {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                count += dc.GetPixel(x, y) != RGB(255, 255, 255);
        return count;
    }
    CBitmap page;
    CDC dc;
};

}  // namespace fw::test
