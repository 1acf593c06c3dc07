/*
 * Types into a numeric edit field through simulated keys and checks which text stays and whether
 * the parent is told. A refused character or an out-of-range number brings back the last good
 * text, and Return makes the field finish its entry. Each step is pumped before it is checked,
 * since keys and notifications travel through the message queue.
 */
#include <gtest/gtest.h>

#include "app/uikit/x_edit.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class Parent : public CWnd {
public:
    int numbers = 0, edits = 0;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == MSG_NUMBER_DONE) ++numbers;
        if (message == MSG_EDIT_DONE) ++edits;
        return CWnd::WindowProc(message, wparam, lparam);
    }
};

class XEditNumericTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 60}, nullptr, 0));
        ASSERT_TRUE(_edit.Create(&_parent, RECT{4, 4, 120, 26}, nullptr, "12", 1037));
        _edit.ShowWindow(SW_SHOW);
        // The field needs the focus because simulated typing names no target window.
        _edit.SetFocus();
        PumpPending();
    }
    void TearDown() override {
        _edit.DestroyWindow();
        _parent.DestroyWindow();
    }
    void Type(const std::string& text) {
        input::Type(text);
        PumpPending();
    }
    Parent _parent;
    XEditNumeric _edit;
};

TEST_F(XEditNumericTest, ARefusedCharacterRestoresTheLastGoodTextAndTheNextCheckStillRuns) {
    EXPECT_EQ(_edit.LastGoodText(), "12");
    // The caret goes behind "12", so the minus sign arrives at a place where it isn't allowed.
    _edit.SetSel(2, 2);
    int start = -1, end = -1;
    _edit.GetSel(start, end);
    ASSERT_EQ(start, 2);
    Type("-");
    EXPECT_EQ(_edit.GetWindowText(), "12") << "a minus sign only at the start";
    EXPECT_FALSE(_edit.Busy());
    _edit.SetSel(2, 2);
    Type("5");
    input::Key(VK_RETURN);
    PumpPending();
    EXPECT_EQ(_edit.GetWindowText(), "125");
    EXPECT_EQ(_parent.numbers, 1) << "the check after a refused key is not skipped";
}

TEST_F(XEditNumericTest, RangesAndRealMode) {
    // Equal integer bounds switch the range check off, so 98765 passes with 7 and 7. With 1 to
    // 1000, 1001 gives way to "12" and isn't reported. A refused "x" also leaves "12", but that is
    // a valid number, so Return still reports it once.
    struct Case {
        const char* name;
        int real;
        int low, high;
        float real_low, real_high;
        const char* typed;
        const char* shown;
        int reported;
    } cases[] = {
        {"no range when both ends are equal", 0, 7, 7, 0, 0, "98765", "98765", 1},
        {"out of range restores", 0, 1, 1000, 0, 0, "1001", "12", 0},
        {"in range", 0, 1, 1000, 0, 0, "1000", "1000", 1},
        {"real numbers show two decimals", 1, 0, 0, 0, 10, "3.14159", "3.14", 1},
        {"letters are refused", 0, 0, 0, 0, 0, "x", "12", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _edit._real_mode = c.real;
        _edit._int_minimum = c.low, _edit._int_maximum = c.high;
        _edit._real_minimum = c.real_low, _edit._real_maximum = c.real_high;
        // The focus is moved away while the text is reset and then given back, so each case starts
        // a fresh entry from "12". The counter is cleared only after the pump, which keeps any
        // notice caused by this from being counted for the case.
        _parent.SetFocus();
        _edit.SetWindowText("12");
        _edit.SetFocus();
        PumpPending();
        _parent.numbers = 0;
        // Everything is selected so that the first character typed replaces "12" instead of adding
        // to it.
        _edit.SetSel(0, -1);
        Type(c.typed);
        input::Key(VK_RETURN);
        PumpPending();
        EXPECT_EQ(_edit.GetWindowText(), c.shown);
        EXPECT_EQ(_parent.numbers, c.reported);
    }
}

}  // namespace
}  // namespace fw
