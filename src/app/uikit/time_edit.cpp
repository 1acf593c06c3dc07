/*
 * Implements an edit field for a timecode, split into hours, minutes, seconds and frames with
 * separators between them. Mouse and keys select a field, type into it or step it; the result is
 * held to the maximum and reported to the parent with MSG_TIME_CHANGED. CreateField must come
 * first, since it makes the window, the part rectangles and the picture that OnPaint draws into.
 * The current field and the count of typed digits are shared by all input, and changing the field
 * resets the count.
 */
#include "app/uikit/time_edit.h"

#include <algorithm>
#include <string>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

namespace fw {
namespace {

constexpr const char* kClassName = "KestovaTimeEdit";

int Hours(Timecode t) { return t.GetHours(); }
int Minutes(Timecode t) { return t.GetMinutes(); }
int Seconds(Timecode t) { return t.GetSeconds(); }
int Frames(Timecode t) { return t.GetFrames(); }

// A shortened format has the same number as the first field it shows, so it is returned as a
// field; every other format gives field 1.
int FirstField(int format) { return format >= TimeEdit::kMinutesFirst && format <= TimeEdit::kFramesOnly ? format : 1; }

// A focus that moves to one of the kit's skinned buttons acts as its click.
bool IsSkinnedButton(CWnd* wnd) {
    // The permanent map holds only windows with a real C++ object attached. A temporary wrapper
    // would not have the button's type, and the cast would tell nothing.
    return wnd && wnd->m_hWnd && dynamic_cast<DibButton*>(CWnd::FromHandlePermanent(wnd->m_hWnd)) != nullptr;
}

}  // namespace

BOOL TimeEdit::Create(const char*, const char*, DWORD style, const RECT& rect, CWnd* parent, UINT id, void* params) {
    return CWnd::Create(kClassName, kClassName, style, rect, parent, id, params);
}

// Can be called again: an existing window is only moved and shown, and the rest is set anew. The
// background is kept as a pointer and read at each paint, so it must outlive its use here.
bool TimeEdit::CreateField(UINT id, CWnd* owner, XBitmap* background, const RECT& rect, COLORREF selected_text,
                           COLORREF selected_background, COLORREF normal_text, COLORREF normal_background) {
    if (m_hWnd) {
        SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_SHOWWINDOW);
    } else if (!Create(kClassName, kClassName, WS_CHILD | WS_VISIBLE, rect, owner, id)) {
        return false;
    }
    _background = background;
    _position = rect;
    // The layout needs both the window, whose DC measures the text, and the position stored just
    // above.
    LayOut();
    // A bitmap cannot have a side of zero, so an empty rectangle still gets one pixel.
    _picture.CreateDIBSection(std::max<int>(1, rect.right - rect.left), std::max<int>(1, rect.bottom - rect.top), 24);
    _selected_text = selected_text;
    _selected_background = selected_background;
    _normal_text = normal_text;
    _normal_background = normal_background;
    return true;
}

void TimeEdit::LayOut() {
    Fonts* fonts = GetFonts();
    Settings* settings = GetSettings();
    CFont* font = settings && settings->GetSkinNumber() != 0 ? fonts->GetCourier14() : fonts->GetFixedFont();
    const int width = _position.right - _position.left;
    int extra = 0;
    CClientDC dc(this);
    auto measure = [&](const char* text) {
        CFont* old = dc.SelectObject(font);
        const CSize size = dc.GetTextExtent(text);
        dc.SelectObject(old);
        return size;
    };
    // The full text is measured whatever the format. When it does not fit, the other font is used
    // and each group of digits gets 3 pixels more.
    if (measure("0:00:00.00").cx > width) {
        font = fonts->GetCourier13();
        extra = 3;
    }
    const char* texts[kPartCount] = {"0", ":", "00", ":", "00", ".", "00"};
    // The parts run from the left edge; a field taller than its text holds them in its middle.
    const int height = _position.bottom - _position.top;
    // A field 24 high with text 13 high starts its parts at (24 - 15) / 2 = 4; a field lower than
    // its text starts them at 0.
    const int top = std::max(0, (height - (measure("0").cy + 2)) / 2);
    int x = 0;
    for (int part = 0; part < kPartCount; ++part) {
        // The comparisons rely on the formats being numbered in order from full to frames only.
        // Each later format drops one more group with its separator from the left, and the frames
        // are always shown.
        const bool shown = (part <= kPartColon1 && _format == kFull) || (part <= kPartColon2 && part >= kPartMinutes && _format <= kMinutesFirst) ||
                           (part <= kPartPoint && part >= kPartSeconds && _format <= kSecondsFirst) || part == kPartFrames;
        if (!shown) {
            // A hidden part keeps an empty rectangle, which no click can hit and OnPaint skips.
            _parts[part] = RECT{x, top, x, top};
            continue;
        }
        const CSize size = measure(texts[part]);
        // Even parts are digits and odd ones separators, which stay at their measured width.
        const int grow = (part % 2 == 0) ? extra : 0;
        _parts[part] = RECT{x, top, x + size.cx + grow, top + size.cy + 2};
        x += size.cx + grow;
    }
}

// Sets the value without clamping it or telling the parent, so a parent can call this while
// handling MSG_TIME_CHANGED without causing another message.
void TimeEdit::SetValue(Timecode value) {
    if (value == _value) return;
    _value = value;
    Repaint(false);
}

void TimeEdit::Repaint(bool erase) {
    if (m_hWnd) Invalidate(erase);
}

// Only the upper bound is applied here; the lower one is applied in StepDown.
void TimeEdit::ClampToMaximum() {
    if (_value > _maximum) _value = _maximum;
    Repaint(true);
}

void TimeEdit::SetCurrentField(int field) {
    _field = field;
    // The next digit typed then starts the field afresh instead of joining one typed earlier.
    _digits = 0;
    ClampToMaximum();
}

void TimeEdit::NextField() {
    switch (_field) {
    case kNone:
    case kHours: SetCurrentField(kMinutes); break;
    case kMinutes: SetCurrentField(kSeconds); break;
    case kSeconds: SetCurrentField(kFrames); break;
    default: SetCurrentField(FirstField(_format)); break;
    }
}

// Going left from the first field shown wraps round to the frames; with frames only, the selection
// stays where it is.
void TimeEdit::PrevField() {
    switch (_field) {
    case kMinutes: SetCurrentField(_format == kMinutesFirst ? kFrames : kHours); break;
    case kSeconds: SetCurrentField(_format == kSecondsFirst ? kFrames : kMinutes); break;
    case kFrames: SetCurrentField(_format == kFramesOnly ? kFrames : kSeconds); break;
    default: SetCurrentField(kFrames); break;
    }
}

// Steps one field and carries into the next larger one. At 25 frames a second and a step of 1,
// 0:00:59.24 becomes 0:01:00.00.
void TimeEdit::StepUp(int field) {
    Timecode t = _value;
    const int fps = Timecode::GetFramesPerSecond();
    switch (field) {
    case kHours: t.SetHours(Hours(t) + 1); break;
    case kMinutes:
        if (Minutes(t) < 59) {
            t.SetMinutes(Minutes(t) + 1);
        } else if (_format != kMinutesFirst) {
            t.SetMinutes(0);
            t.SetHours(Hours(t) + 1);
        }
        break;
    case kSeconds:
        if (Seconds(t) < 59) {
            t.SetSeconds(Seconds(t) + 1);
        } else if (_format != kSecondsFirst) {
            t.SetSeconds(0);
            // The nested call reads and writes _value, so the local copy is stored before it and
            // fetched again after it. Without either step one of the two changes would be lost.
            _value = t;
            StepUp(kMinutes);
            t = _value;
        }
        break;
    default: {
        if (_frames_fixed) {
            t.SetFrames(0);
            break;
        }
        if (_format == kFramesOnly) break;
        int f = Frames(t) + _step;
        if (f >= fps) {
            _value = t;
            StepUp(kSeconds);
            t = _value;
            f -= fps;
        }
        t.SetFrames(f);
        break;
    }
    }
    _value = t;
}

// Steps one field down and borrows from the larger ones when it is at 0. At 25 frames a second and
// a step of 1, 0:01:00.00 becomes 0:00:59.24. With nothing left to borrow, hours, minutes and
// seconds stay at 0.
void TimeEdit::StepDown(int field) {
    Timecode t = _value;
    const int fps = Timecode::GetFramesPerSecond();
    switch (field) {
    case kHours:
        if (Hours(t) > 0) t.SetHours(Hours(t) - 1);
        break;
    case kMinutes:
        if (Minutes(t) > 0) {
            t.SetMinutes(Minutes(t) - 1);
        } else if (Hours(t) != 0) {
            t.SetMinutes(59);
            t.SetHours(Hours(t) - 1);
        }
        break;
    case kSeconds:
        if (Seconds(t) > 0) {
            t.SetSeconds(Seconds(t) - 1);
        } else if (Hours(t) != 0 || Minutes(t) != 0) {
            t.SetSeconds(59);
            _value = t;
            StepDown(kMinutes);
            t = _value;
        }
        break;
    default: {
        if (_frames_fixed) {
            t.SetFrames(0);
            break;
        }
        int f = Frames(t) - _step;
        const bool above_zero = Hours(t) != 0 || Minutes(t) != 0 || Seconds(t) != 0;
        if (f >= _minimum || above_zero) {
            if (f < 0) {
                if (!above_zero) {
                    f = 0;
                } else {
                    _value = t;
                    StepDown(kSeconds);
                    t = _value;
                    f += fps;
                }
            }
            t.SetFrames(f);
        }
        break;
    }
    }
    _value = t;
    if (_value < _minimum) _value = _minimum;
}

void TimeEdit::StepSelected(bool up) {
    if (up) StepUp(_field);
    else StepDown(_field);
    // The clamp comes before the message, so the parent never receives a stepped value above the
    // maximum.
    ClampToMaximum();
    NotifyChange();
    // Paints at once, so that each step is seen while an arrow key is held down.
    UpdateWindow();
}

// The first digit replaces the field, and the second makes the first one the tens: in minutes
// showing 07, typing 4 gives 04 and then 2 gives 42 and selects the seconds. Hours take one digit
// and move on. The parent is told after a second digit; what was typed before that is reported at
// the latest when the focus leaves.
void TimeEdit::TypeDigit(int digit) {
    Timecode t = _value;
    if (_digits == 0) {
        switch (_field) {
        case kHours:
            t.SetHours(digit);
            _value = t;
            NextField();
            ClampToMaximum();
            return;
        case kMinutes: t.SetMinutes(digit); break;
        case kSeconds: t.SetSeconds(digit); break;
        default: t.SetFrames(_frames_fixed ? 0 : digit); break;
        }
        _value = t;
        _digits = 1;
        ClampToMaximum();
        return;
    }
    switch (_field) {
    case kMinutes:
        t.SetMinutes(digit + 10 * Minutes(t));
        _value = t;
        NextField();
        break;
    case kSeconds:
        t.SetSeconds(digit + 10 * Seconds(t));
        _value = t;
        NextField();
        break;
    default:
        t.SetFrames(_frames_fixed ? 0 : digit + 10 * Frames(t));
        _value = t;
        break;
    }
    _digits = 0;
    ClampToMaximum();
    NotifyChange();
}

void TimeEdit::NotifyChange() {
    // SendMessage returns only when the parent has handled the value, so the parent's changes are
    // already in place when the caller goes on.
    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_TIME_CHANGED, GetDlgCtrlID(), _value.GetValue());
}

void TimeEdit::TakeFocus() {
    if (CWnd::GetFocus() == this) return;
    if (CWnd* parent = GetParent()) parent->SendMessage(MSG_TIME_FOCUSING, 0, 0);
    // The flag covers just the focus change, during which windows losing the focus may send
    // MSG_KEEP_FOCUS; WindowProc answers 1 then and 0 at any other time.
    _notifying = true;
    SetFocus();
    _notifying = false;
}

void TimeEdit::FieldCommand(bool next) {
    // Without the focus, the first command only takes it and selects the minutes, whichever
    // direction was asked for.
    if (CWnd::GetFocus() != this) {
        TakeFocus();
        SetCurrentField(kMinutes);
        return;
    }
    if (next) NextField();
    else PrevField();
}

BOOL TimeEdit::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kCommandNextTimeField || id == kCommandPreviousTimeField) {
        FieldCommand(id == kCommandNextTimeField);
        return TRUE;
    }
    return CWnd::OnCommand(wparam, lparam);
}

BOOL TimeEdit::PreTranslateMessage(MSG* msg) {
    // Only Tab goes through the accelerator table. Its commands are sent to this window and arrive
    // in OnCommand; a key the table does not translate goes on to the base class.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->wParam == VK_TAB) {
        static HACCEL table = LoadAccelerators(kTimeEditAccelerators);
        if (table && TranslateAccelerator(m_hWnd, table, msg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

LRESULT TimeEdit::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_KEEP_FOCUS) return _notifying ? 1 : 0;
    return CWnd::WindowProc(message, wparam, lparam);
}

void TimeEdit::OnLButtonDown(UINT, CPoint point) {
    TakeFocus();
    auto in = [&](int part) { return CRect(_parts[part]).PtInRect(point); };
    // A separator belongs to the digits on its left. A click outside every part, such as in the
    // empty space on the right, selects the frames.
    if (in(kPartHours) || in(kPartColon1)) SetCurrentField(kHours);
    else if (in(kPartMinutes) || in(kPartColon2)) SetCurrentField(kMinutes);
    else if (in(kPartSeconds) || in(kPartPoint)) SetCurrentField(kSeconds);
    else SetCurrentField(kFrames);
}

void TimeEdit::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key >= '0' && key <= '9') return TypeDigit(static_cast<int>(key - '0'));
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return TypeDigit(static_cast<int>(key - VK_NUMPAD0));
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
        // Both keys only tell the parent that editing is over; Escape does not bring back an
        // earlier value.
        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_TIME_DONE, 0, 0);
        return;
    case VK_HOME: return SetCurrentField(kHours);
    case VK_END: return SetCurrentField(kFrames);
    case VK_LEFT: return FieldCommand(false);
    case VK_RIGHT: return FieldCommand(true);
    case VK_UP: return StepSelected(true);
    case VK_DOWN: return StepSelected(false);
    default: CWnd::OnKeyDown(key, repeat, flags);
    }
}

void TimeEdit::OnKillFocus(CWnd* next) {
    CWnd* parent = GetParent();
    if (next && parent && next->GetParent() == parent) {
        const int id = next->GetDlgCtrlID();
        // The up and down buttons must not end the editing: the focus is taken back and the
        // selected field is kept for them to step. An id of 0 means that there is no such button.
        if ((_up_id && static_cast<UINT>(id) == _up_id) || (_down_id && static_cast<UINT>(id) == _down_id)) {
            SetFocus();
            _digits = 0;
            ClampToMaximum();
            return;
        }
    }
    CWnd::OnKillFocus(next);
    _field = kNone;
    _digits = 0;
    ClampToMaximum();
    // Reports the value even when a field was left after its first digit.
    NotifyChange();
    if (IsSkinnedButton(next)) {
        // The command is sent last, so the button's handler runs after the parent has received the
        // final value.
        if (CWnd* owner = next->GetParent())
            owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(next->GetDlgCtrlID()), reinterpret_cast<LPARAM>(next->m_hWnd));
    }
}

void TimeEdit::OnPaint() {
    // The paint DC is made before the early return, because creating it marks the window as
    // painted; otherwise WM_PAINT would keep coming.
    CPaintDC paint(this);
    if (!_picture.IsValid()) return;
    DibSectionDC dc(&_picture, &paint);
    const RECT all{0, 0, _picture.Width(), _picture.Height()};
    if (_background && _background->IsValid()) {
        // The background picture is in the parent's coordinates, so the piece under the field
        // starts at the field's own position.
        const POINT from{_position.left, _position.top};
        CDC source;
        source.CreateCompatibleDC(&paint);
        CBitmap* old = source.SelectObject(static_cast<CBitmap*>(_background));
        dc.BitBlt(0, 0, all.right, all.bottom, &source, from.x, from.y, SRCCOPY);
        source.SelectObject(old);
    } else if (_normal_background != CLR_NONE) {
        dc.FillSolidRect(&all, _normal_background);
    }
    CFont* old_font = dc.SelectObject(GetFonts()->GetFixedFont());
    std::string text = _value.Format();
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) text.erase(0, 1);
    Ui* ui = GetUi();
    const bool enabled = IsWindowEnabled() != FALSE;
    // Characters of each part in the text "h:mm:ss.ff".
    struct Piece {
        int part, field, from, count;
    };
    const Piece pieces[] = {{kPartHours, kHours, 0, 1},   {kPartColon1, kNone, 1, 1},  {kPartMinutes, kMinutes, 2, 2},
                            {kPartColon2, kNone, 4, 1},   {kPartSeconds, kSeconds, 5, 2}, {kPartPoint, kNone, 7, 1},
                            {kPartFrames, kFrames, 8, 2}};
    // Hours past 9 widen the first group; keep the last characters as the parts.
    const int offset = static_cast<int>(text.size()) - 10;
    for (const Piece& piece : pieces) {
        RECT r = _parts[piece.part];
        if (r.right <= r.left) continue;
        const bool selected = piece.field != kNone && piece.field == _field;
        COLORREF ink = selected ? _selected_text : _normal_text;
        // The later test wins: the disabled colour replaces the selected one, and the negative
        // colour replaces both.
        if (!enabled) ink = ui->GetColor17920();
        if (negative) ink = ui->GetColor20480();
        dc.SetTextColor(ink);
        // CLR_NONE leaves the field's own background under the digits.
        const COLORREF back = selected ? _selected_background : _normal_background;
        if (back == CLR_NONE) {
            dc.SetBkMode(TRANSPARENT);
        } else {
            dc.SetBkMode(OPAQUE);
            dc.SetBkColor(back);
            dc.FillSolidRect(&r, back);
        }
        const int from = piece.part == kPartHours ? 0 : piece.from + std::max(0, offset);
        const int count = piece.part == kPartHours ? 1 + std::max(0, offset) : piece.count;
        // A text shorter than expected leaves out the parts it does not reach; substr would throw
        // for a start past its end.
        if (from + count <= static_cast<int>(text.size()))
            dc.DrawText(std::string_view(text).substr(from, count), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
    dc.SelectObject(old_font);
    // The finished picture goes to the window in one step, so the separate fills and texts do not
    // flicker.
    _picture.Draw(&paint);
}

}  // namespace fw
