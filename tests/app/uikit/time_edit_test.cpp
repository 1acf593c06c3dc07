/*
 * Drives a TimeEdit with keys, clicks, focus changes and direct calls, and checks its value, its
 * selected field and the messages its parent receives. The fixture puts the field and a second
 * child window on a recording parent, so a test acts on the field, pumps the queue where input was
 * posted, and then reads both sides. Two further tests redraw the field and examine the pixels of
 * its picture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/uikit/resource_modules.h"
#include "app/uikit/time_edit.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// A parent that keeps what its field reports.
class Recorder : public CWnd {
public:
    struct Message {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };
    std::vector<Message> messages;
    // The message is noted first and then handled as usual, so recording does not change the
    // parent's behaviour. Other messages are not kept, which lets tests use back() for the latest
    // report.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == MSG_TIME_CHANGED || message == MSG_TIME_DONE || message == MSG_TIME_FOCUSING)
            messages.push_back({message, wparam, lparam});
        return CWnd::WindowProc(message, wparam, lparam);
    }
    int Count(UINT message) const {
        int n = 0;
        for (const auto& m : messages) n += m.message == message;
        return n;
    }
};

class TimeEditTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        // The rate is a static setting of Timecode. The expected values here rely on 25 frames a
        // second, with frame 24 as the last of a second.
        Timecode::SetStandardRate(true);
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 100}, nullptr, 0));
        // The id 77 matters: one test names it as a step button of the field, while another uses
        // the same window as an ordinary place for the focus to go.
        ASSERT_TRUE(_other.Create(WC_DEFAULT, "other", WS_CHILD | WS_VISIBLE, RECT{200, 0, 260, 30}, &_parent, 77));
        ASSERT_TRUE(_field.CreateField(2201, &_parent, nullptr, RECT{10, 10, 130, 30}, 0, 0xFFFFFF, 0xFFFFFF, 0));
        _field.SetMaximum(Timecode(99, 59, 59, 24));
        _field.SetMinimum(0);
    }
    void TearDown() override {
        _field.DestroyWindow();
        _other.DestroyWindow();
        _parent.DestroyWindow();
    }
    // Keys go to whichever window has the focus, so a test calls SetFocus first. Pumping
    // afterwards lets the field handle them before anything is checked.
    void Keys(std::initializer_list<UINT> keys) {
        for (UINT k : keys) input::Key(k);
        PumpPending();
    }

    ResourceModules _modules;
    Recorder _parent;
    CWnd _other;
    TimeEdit _field;
};

TEST_F(TimeEditTest, DigitsFillAFieldAndMoveOnAfterTheSecond) {
    _field.SetFocus();
    _field.SetCurrentField(TimeEdit::kHours);
    Keys({'1', '2'});
    EXPECT_EQ(_parent.Count(MSG_TIME_CHANGED), 0) << "nothing is reported before a field is complete";
    Keys({'3'});
    // The hours took one digit and the minutes two: 1, then 23. The selection has moved on to the
    // seconds, and the single report came with the last key.
    EXPECT_EQ(_field.GetValue(), Timecode(1, 23, 0, 0));
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kSeconds);
    ASSERT_EQ(_parent.Count(MSG_TIME_CHANGED), 1);
    EXPECT_EQ(_parent.messages.back().wparam, 2201u);
    // The report carries the field's id in wparam and the whole time as a plain number in lparam,
    // not just the part that was typed.
    EXPECT_EQ(_parent.messages.back().lparam, Timecode(1, 23, 0, 0).GetValue());
}

TEST_F(TimeEditTest, FieldsAreSetThroughTheTimecodeLimits) {
    struct Case {
        const char* name;
        // An excess is treated differently by part: 99 frames give the next second, not 3 seconds
        // and 24 frames, while 75 minutes give 0 and do not carry into the hours.
        Timecode start;
        int field;
        UINT first, second;
        Timecode expected;
    } cases[] = {
        {"frames 99 become the next second", Timecode(0, 0, 10, 0), TimeEdit::kFrames, '9', '9', Timecode(0, 0, 11, 0)},
        {"minutes 75 become 0", Timecode(0, 0, 10, 0), TimeEdit::kMinutes, '7', '5', Timecode(0, 0, 10, 0)},
        {"numeric pad", Timecode(0, 0, 0, 0), TimeEdit::kSeconds, VK_NUMPAD0 + 4, VK_NUMPAD0 + 2, Timecode(0, 0, 42, 0)},
    };
    _field.SetFocus();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        _field.SetValue(c.start);
        // The part is selected again for each case because the second digit moves the selection
        // on.
        _field.SetCurrentField(c.field);
        _field.SendMessage(WM_KEYDOWN, c.first, 0);
        _field.SendMessage(WM_KEYDOWN, c.second, 0);
        EXPECT_EQ(_field.GetValue(), c.expected);
    }
}

TEST_F(TimeEditTest, FramesFixedKeepsFramesAtZero) {
    _field.SetFramesFixed(true);
    // The frames start at 0, so neither the digits 1 and 7 nor the step up may leave a trace.
    _field.SetValue(Timecode(0, 0, 5, 0));
    _field.SetFocus();
    _field.SetCurrentField(TimeEdit::kFrames);
    Keys({'1', '7', VK_UP});
    EXPECT_EQ(_field.GetValue(), Timecode(0, 0, 5, 0));
}

TEST_F(TimeEditTest, StepsCarryBetweenFields) {
    struct Case {
        const char* name;
        int format;
        Timecode start;
        int field;
        bool up;
        // The cases share one field, so each states its minimum. Otherwise the 1 from the case
        // before the last would carry over.
        Timecode minimum;
        Timecode expected;
    } cases[] = {
        {"frame 24 up is the next second", TimeEdit::kFull, Timecode(0, 0, 3, 24), TimeEdit::kFrames, true, 0, Timecode(0, 0, 4, 0)},
        {"59 minutes up carries to the hour", TimeEdit::kFull, Timecode(0, 59, 0, 0), TimeEdit::kMinutes, true, 0, Timecode(1, 0, 0, 0)},
        {"no hours shown: 59 minutes stay", TimeEdit::kMinutesFirst, Timecode(0, 59, 0, 0), TimeEdit::kMinutes, true, 0, Timecode(0, 59, 0, 0)},
        {"59 seconds up carries", TimeEdit::kFull, Timecode(0, 0, 59, 3), TimeEdit::kSeconds, true, 0, Timecode(0, 1, 0, 3)},
        {"frame 0 down borrows a second", TimeEdit::kFull, Timecode(0, 1, 0, 0), TimeEdit::kFrames, false, 0, Timecode(0, 0, 59, 24)},
        {"zero stays zero", TimeEdit::kFull, Timecode(0), TimeEdit::kFrames, false, 0, Timecode(0)},
        {"then the minimum holds", TimeEdit::kFull, Timecode(0), TimeEdit::kFrames, false, 1, Timecode(1)},
        {"0 minutes down borrows an hour", TimeEdit::kFull, Timecode(2, 0, 5, 0), TimeEdit::kMinutes, false, 0, Timecode(1, 59, 5, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The format decides whether a carry has somewhere to go: with the hours hidden, 59
        // minutes stay at 59 instead of becoming an hour.
        _field.SetFormat(c.format);
        // The limit is set before the value so that the start is judged by this case's minimum and
        // not the previous one's.
        _field.SetMinimum(c.minimum);
        _field.SetValue(c.start);
        if (c.up) _field.StepUp(c.field);
        else _field.StepDown(c.field);
        EXPECT_EQ(_field.GetValue(), c.expected);
    }
}

TEST_F(TimeEditTest, ArrowKeysStepAndReportAndTheMaximumHolds) {
    _field.SetMaximum(Timecode(0, 0, 10, 0));
    _field.SetValue(Timecode(0, 0, 9, 0));
    _field.SetFocus();
    _field.SetCurrentField(TimeEdit::kSeconds);
    // The first step reaches the maximum of 10 seconds and the second is held there.
    Keys({VK_UP, VK_UP});
    EXPECT_EQ(_field.GetValue(), Timecode(0, 0, 10, 0));
    // The step that was held at the maximum is reported too, so a report does not prove that the
    // value changed.
    EXPECT_EQ(_parent.Count(MSG_TIME_CHANGED), 2);
    Keys({VK_RETURN});
    ASSERT_EQ(_parent.Count(MSG_TIME_DONE), 1);
    // Unlike the change report, the done message carries 0 and not the field's id.
    EXPECT_EQ(_parent.messages.back().wparam, 0u);
}

TEST_F(TimeEditTest, FieldOrderFollowsTheFormat) {
    _field.SetFocus();
    struct Case {
        // Movement wraps at both ends, but only among the parts the format shows: right of the
        // frames is the hours in the full format and the seconds when seconds come first. With
        // frames alone the selection stays put.
        int format, from;
        UINT key;
        int expected;
    } cases[] = {
        {TimeEdit::kFull, TimeEdit::kFrames, VK_RIGHT, TimeEdit::kHours},
        {TimeEdit::kSecondsFirst, TimeEdit::kFrames, VK_RIGHT, TimeEdit::kSeconds},
        {TimeEdit::kFull, TimeEdit::kHours, VK_LEFT, TimeEdit::kFrames},
        {TimeEdit::kMinutesFirst, TimeEdit::kMinutes, VK_LEFT, TimeEdit::kFrames},
        {TimeEdit::kFramesOnly, TimeEdit::kFrames, VK_LEFT, TimeEdit::kFrames},
        {TimeEdit::kFull, TimeEdit::kMinutes, VK_HOME, TimeEdit::kHours},
        {TimeEdit::kFull, TimeEdit::kMinutes, VK_END, TimeEdit::kFrames},
    };
    for (const auto& c : cases) {
        _field.SetFormat(c.format);
        _field.SetCurrentField(c.from);
        Keys({c.key});
        EXPECT_EQ(_field.GetCurrentField(), c.expected) << "format " << c.format << " key " << c.key;
    }
    // Tab goes through the field's own key table.
    _field.SetFormat(TimeEdit::kFull);
    _field.SetCurrentField(TimeEdit::kMinutes);
    Keys({VK_TAB});
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kSeconds);
}

TEST_F(TimeEditTest, LeavingCommitsTheSingleDigitAndDeselects) {
    _field.SetValue(Timecode(0, 0, 0, 0));
    _field.SetFocus();
    _field.SetCurrentField(TimeEdit::kSeconds);
    // One digit leaves the part incomplete, so nothing is reported yet. The 7 is still pending
    // when the focus moves.
    Keys({'7'});
    EXPECT_EQ(_parent.Count(MSG_TIME_CHANGED), 0);
    _other.SetFocus();
    PumpPending();
    ASSERT_EQ(_parent.Count(MSG_TIME_CHANGED), 1);
    // The pending digit counts as units: 7 becomes 7 seconds, not 70.
    EXPECT_EQ(_parent.messages.back().lparam, Timecode(0, 0, 7, 0).GetValue());
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kNone);
}

TEST_F(TimeEditTest, AStepButtonOfTheOwnerKeepsTheField) {
    // 77 is the id of _other, so giving it the focus now looks like pressing a step button. The
    // field takes the focus back with its selection intact, since a step needs to know which part
    // to change.
    _field.SetButtonIds(77, 78);
    _field.SetFocus();
    _field.SetCurrentField(TimeEdit::kMinutes);
    _other.SetFocus();
    PumpPending();
    EXPECT_EQ(CWnd::GetFocus(), &_field);
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kMinutes);
    EXPECT_EQ(_parent.Count(MSG_TIME_CHANGED), 0);
}

TEST_F(TimeEditTest, AClickSelectsThePartUnderThePointer) {
    const RECT seconds = _field.PartRect(TimeEdit::kPartSeconds);
    ASSERT_GT(seconds.right, seconds.left);
    // Click coordinates are relative to the field, as PartRect's are, so the middle of the part
    // can be used directly.
    input::Click(_field.m_hWnd, POINT{(seconds.left + seconds.right) / 2, 5});
    PumpPending();
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kSeconds);
    EXPECT_EQ(_parent.Count(MSG_TIME_FOCUSING), 1);
    const RECT hours = _field.PartRect(TimeEdit::kPartHours);
    input::Click(_field.m_hWnd, POINT{hours.left + 1, 5});
    PumpPending();
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kHours);
    // The field is 120 pixels wide, which makes 119 its last column.
    input::Click(_field.m_hWnd, POINT{119, 5});
    PumpPending();
    EXPECT_EQ(_field.GetCurrentField(), TimeEdit::kFrames) << "anywhere else is the frames";
}

TEST(TimeEditPaint, WithoutABackgroundColourTheDigitsStandOnTheFieldsOwnBackground) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 60}, nullptr, 0));
    // The three channels are dark and differ from one another, so a wrong fill or swapped channels
    // would show in the corner check.
    const COLORREF well = RGB(0x16, 0x18, 0x1D);
    Dib dark(200, 60, 24);
    dark.Set(well);
    XBitmap background;
    ASSERT_TRUE(background.Create(200, 60, 24));
    background.CopyFromDib(dark);
    TimeEdit field;
    // CLR_NONE in the last place means that there is no background colour. Its low three bytes are
    // all 0xFF, so using it as a colour would paint white, which is what the pixel count looks
    // for.
    ASSERT_TRUE(field.CreateField(2201, &parent, &background, RECT{10, 10, 130, 34}, RGB(0x06, 0x23, 0x1D),
                                  RGB(0x2F, 0xC6, 0xA8), RGB(0xE8, 0xEA, 0xEE), CLR_NONE));
    field.SetMaximum(Timecode(9, 0, 0, 0));
    field.SetValue(Timecode(0, 0, 3, 15));
    field.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const DibSection& picture = field.Picture();
    ASSERT_TRUE(picture.IsValid());
    int white = 0, ink = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const BYTE* p = picture.PixelAddress(x, y);
            white += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            // Pixels are stored blue first. The background's blue is 0x1D and the bright colours
            // passed in have 0xA8 and 0xEE, so 0x80 separates digits from background.
            ink += p[0] > 0x80;
        }
    EXPECT_EQ(white, 0) << "no part is filled with a colour that was not asked for";
    EXPECT_GT(ink, 0) << "the digits are drawn";
    const BYTE* corner = picture.PixelAddress(1, 1);
    // The bytes are put back in red, green, blue order, because COLORREF and the picture store
    // them in opposite orders.
    EXPECT_EQ(RGB(corner[2], corner[1], corner[0]), well);
    field.DestroyWindow();
    parent.DestroyWindow();
}

TEST(TimeEditPaint, TheDigitsStandInTheMiddleOfATallerField) {
    test::StartTestUi();
    ResourceModules modules;
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    ASSERT_TRUE(modules.Load());
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 80}, nullptr, 0));
    // The height varies while the width stays the same, so a fixed vertical offset that suits one
    // height would fail at another.
    for (const int height : {20, 32, 48}) {
        SCOPED_TRACE(height);
        TimeEdit field;
        ASSERT_TRUE(field.CreateField(2201, &parent, nullptr, RECT{10, 10, 150, 10 + height}, 0, 0xFFFFFF, 0xFFFFFF, 0));
        field.SetMaximum(Timecode(9, 0, 0, 0));
        field.SetValue(Timecode(0, 0, 3, 15));
        field.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const DibSection& picture = field.Picture();
        ASSERT_TRUE(picture.IsValid());
        int top = -1, bottom = -1;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x)
                if (picture.PixelAddress(x, y)[0] > 0x80) {
                    // Rows are scanned downwards, so the first bright pixel fixes the top and the
                    // last one seen leaves the bottom.
                    if (top < 0) top = y;
                    bottom = y;
                }
        ASSERT_GE(top, 0) << "the digits are drawn";
        // Digits have no descenders, so their ink sits a little above the text's middle.
        const int above = top, below = picture.Height() - 1 - bottom;
        EXPECT_LE(std::abs(above - below), 5) << "ink rows " << top << " to " << bottom;
        for (const int part : {TimeEdit::kPartHours, TimeEdit::kPartFrames}) {
            const RECT r = field.PartRect(part);
            // One pixel is allowed for rounding: a part 13 high in 20 rows leaves 3 on one side
            // and 4 on the other.
            EXPECT_LE(std::abs(r.top - (picture.Height() - r.bottom)), 1) << "part " << part;
        }
        field.DestroyWindow();
    }
    parent.DestroyWindow();
}

}  // namespace
}  // namespace fw
