/*
 * Throws exceptions out of window handlers and checks what the sender of the message, the message
 * boxes and the window itself see afterwards. The tests build windows whose handlers call a stored
 * function that throws, then send or pump messages to them and compare the answer with that of a
 * healthy window. AnsweredBoxes stands in for the user and records the boxes shown. StartTestUi
 * comes first in each test, and the throwing function is set after creation so that creating the
 * window does not trip over it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wndproc_exception.h"
#include "support/answered_boxes.h"
#include "ui_test.h"

namespace {

constexpr UINT kSave = 37010;
constexpr UINT kAskAgain = WM_USER + 40;

// A window whose handlers fail on request; every other message is handled as usual.
class Failing : public CWnd {
public:
    Failing() {
        Commands().On(kSave, [this] {
            ++saves;
            if (fail) fail();
        });
    }
    // Empty means handle the message normally. The handlers test it first because calling an empty
    // std::function throws an exception of its own.
    std::function<void()> fail;
    bool fail_create = false;
    int saves = 0, paints = 0;

protected:
    int OnCreate(CREATESTRUCT* cs) override {
        if (fail_create) throw std::runtime_error("no room for the window");
        return CWnd::OnCreate(cs);
    }
    void OnPaint() override {
        // Counted before the throw, so a paint that fails still shows in the count. The throw then
        // skips CWnd::OnPaint and the painting it does.
        ++paints;
        if (fail) fail();
        CWnd::OnPaint();
    }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == kAskAgain) {
            if (fail) fail();
            return 7;
        }
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

// Not derived from std::exception, so there is no what() to show and a general text has to appear.
struct NotAStandardError {};

TEST(WndProcException, AFailedHandlerIsReportedAndTheWindowGoesOn) {
    fw::test::StartTestUi();
    struct Case {
        const char* name;
        std::function<void()> fail;
        UINT message;
        LPARAM lparam;
        LRESULT result;
        const char* text;  // of the one box, or null for none
        UINT icon;
    };
    const std::string generic_command = "This command could not be carried out.";
    const Case cases[] = {
        {"a menu command", [] { throw std::runtime_error("The disk is full."); }, WM_COMMAND, 0, TRUE,
         "The disk is full.", MB_ICONSTOP},
        {"a menu command without a text", [] { throw NotAStandardError{}; }, WM_COMMAND, 0, TRUE,
         "This command could not be carried out.", MB_ICONSTOP},
        {"a message of its own", [] { throw NotAStandardError{}; }, kAskAgain, 0, 0,
         "An internal error stopped this operation.", MB_ICONSTOP},
        {"memory", [] { throw std::bad_alloc(); }, kAskAgain, 0, 0,
         "There is not enough memory to carry this out.", MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Failing window;
        ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "failing", WS_POPUP, RECT{0, 0, 40, 30}, nullptr, 0));
        window.fail = c.fail;
        fw::test::AnsweredBoxes boxes;
        // A menu command has zero in the high word of wparam and in lparam; 37010 fits in the low
        // word.
        const WPARAM wparam = c.message == WM_COMMAND ? kSave : 0;
        EXPECT_EQ(c.result, window.SendMessage(c.message, wparam, c.lparam));
        ASSERT_EQ(1u, boxes.shown.size());
        EXPECT_EQ(c.text, boxes.shown[0].text);
        EXPECT_EQ(c.icon, boxes.shown[0].type & MB_ICONMASK);
        window.fail = nullptr;
        // The healthy answer 7 differs from the 0 that the same message gives after a failure.
        EXPECT_EQ(7, window.SendMessage(kAskAgain, 0, 0)) << "the window still answers";
        window.DestroyWindow();
    }
}

TEST(WndProcException, ACreationThatThrowsFailsAndAPaintThatThrowsCountsAsDone) {
    fw::test::StartTestUi();
    fw::test::AnsweredBoxes boxes;
    Failing unborn;
    unborn.fail_create = true;
    EXPECT_FALSE(unborn.CreateEx(0, WC_DEFAULT, "unborn", WS_POPUP, RECT{0, 0, 40, 30}, nullptr, 0));
    EXPECT_EQ(nullptr, unborn.m_hWnd);

    Failing window;
    ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "paint", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 30}, nullptr, 0));
    // Lets the first paint finish, so that the count taken below does not include it.
    ASSERT_TRUE(fw::test::PumpUntil([&] { return !window.GetUpdateRect(nullptr); }));
    window.fail = [] { throw std::runtime_error("the brush is gone"); };
    const int before = window.paints;
    window.Invalidate();
    ASSERT_TRUE(fw::test::PumpUntil([&] { return window.paints > before; }));
    // Windows asks for a paint as long as some area is invalid, so these turns give a repeated
    // request time to arrive.
    for (int turn = 0; turn < 20; ++turn)
        fw::PumpPending();
    EXPECT_EQ(before + 1, window.paints) << "the failed paint is not asked for again";
    EXPECT_FALSE(window.GetUpdateRect(nullptr));
    EXPECT_TRUE(boxes.shown.empty()) << "neither is reported";
    window.DestroyWindow();
}

TEST(WndProcException, TheHandlerOfTheWindowsOwnerOrParentAnswersAndGoesWithIt) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "module", WS_POPUP, RECT{0, 0, 200, 100}, nullptr, 0));
    Failing child, owned, stranger;
    ASSERT_TRUE(child.CreateEx(0, WC_DEFAULT, "child", WS_CHILD, RECT{0, 0, 20, 20}, &parent, 1));
    // With WS_POPUP the window passed becomes the owner, with WS_CHILD above it is the parent;
    // both relations are tried.
    ASSERT_TRUE(owned.CreateEx(0, WC_DEFAULT, "owned", WS_POPUP, RECT{0, 0, 20, 20}, &parent, 0));
    ASSERT_TRUE(stranger.CreateEx(0, WC_DEFAULT, "stranger", WS_POPUP, RECT{0, 0, 20, 20}, nullptr, 0));
    std::vector<std::pair<HWND, std::string>> answered;
    fw::ui::SetWndProcExceptionHandler(parent.m_hWnd, [&](std::exception_ptr error, const MSG& message) -> LRESULT {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& known) {
            // Records the window that failed, which is not the one the handler was set for.
            answered.emplace_back(message.hwnd, known.what());
        }
        // Unlike both 7 and 0, so the answer can come from this handler alone.
        return 42;
    });
    for (Failing* window : {&child, &owned, &stranger})
        window->fail = [] { throw std::logic_error("from the module"); };

    fw::test::AnsweredBoxes boxes;
    EXPECT_EQ(42, child.SendMessage(kAskAgain, 0, 0));
    EXPECT_EQ(42, owned.SendMessage(kAskAgain, 0, 0));
    ASSERT_EQ(2u, answered.size());
    EXPECT_EQ(child.m_hWnd, answered[0].first);
    EXPECT_EQ(owned.m_hWnd, answered[1].first);
    EXPECT_EQ("from the module", answered[1].second);
    EXPECT_TRUE(boxes.shown.empty());

    EXPECT_EQ(0, stranger.SendMessage(kAskAgain, 0, 0)) << "a window of no module gets the standard handling";
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("from the module", boxes.shown[0].text);

    // An empty handler removes the one set. The child's next failure then shows a box, the second
    // after the stranger's.
    fw::ui::SetWndProcExceptionHandler(parent.m_hWnd, {});
    EXPECT_EQ(0, child.SendMessage(kAskAgain, 0, 0));
    EXPECT_EQ(2u, answered.size()) << "a handler taken away answers no more";
    EXPECT_EQ(2u, boxes.shown.size());
    for (CWnd* window : std::initializer_list<CWnd*>{&child, &owned, &stranger, &parent})
        window->DestroyWindow();
}

}  // namespace
