/*
 * Builds a time-code entry from a field and two step buttons, and relays messages between them and
 * the parent window. Both creation routes cut a background, place the field on it and set its
 * maximum and step; the skin route also makes the buttons, while the other leaves them to the
 * attach methods. From then on the window works by messages: a step request goes down to the
 * field, and the field's changes go up to the parent. The two button ids, shared with the field,
 * tie a step or a tip request to its direction.
 */
#include "app/uikit/timecode_ctrl.h"

#include <cstring>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/tip_text.h"
#include "platform/ui/tooltip.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

constexpr const char* kClassName = "TimecodeCtrl";
constexpr uint32_t kUpKey = 0xFF4600, kDownKey = 0xFF5000;

}  // namespace

bool TimecodeCtrl::MakeWindow(UINT id, CWnd* parent, const RECT& rect) {
    if (m_hWnd) {
        // A repeated call only moves, resizes and shows the window, which keeps the id and parent
        // it was first made with.
        SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER | SWP_SHOWWINDOW);
        return true;
    }
    // WS_CLIPCHILDREN keeps the background drawn in OnEraseBkgnd from painting over the field and
    // the buttons.
    return CWnd::Create(kClassName, kClassName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, id) != FALSE;
}

bool TimecodeCtrl::CreateFromSkin(UINT id, UINT field_id, UINT up_id, UINT down_id, CWnd* parent, Skin& skin,
                                  const Dib& background, uint32_t control_key, uint32_t field_key, COLORREF selected_text,
                                  COLORREF selected_background, COLORREF normal_text, COLORREF normal_background,
                                  uint32_t up_key, uint32_t down_key, bool seconds_format, bool step_by_samples,
                                  Timecode maximum) {
    _up_id = up_id, _down_id = down_id;
    RECT r{};
    if (!skin.GetWindowReference(control_key, r) || !MakeWindow(id, parent, r)) return false;
    Dib piece(r.right - r.left, r.bottom - r.top, 24);
    const POINT from{r.left, r.top};
    piece.Copy(&background, nullptr, &from);
    // The field is given the address of this bitmap, so it is refilled in place, released first in
    // case an earlier call had filled it.
    _background.Release();
    _background.Create(piece.Width(), piece.Height(), 24);
    _background.CopyFromDib(piece);
    // Without seconds_format the format is left alone, which is kFull on a new field.
    if (seconds_format) _field.SetFormat(TimeEdit::kSecondsFirst);
    RECT f{};
    skin.GetWindowReference(field_key, f);
    // Child windows are placed relative to their parent, so the control's corner is subtracted: a
    // control at left 100 and a field at left 130 put the field at 30.
    f.left -= r.left, f.right -= r.left, f.top -= r.top, f.bottom -= r.top;
    _field.SetMaximum(maximum);
    if (!_field.CreateField(field_id, this, &_background, f, selected_text, selected_background, normal_text,
                            normal_background))
        return false;
    _field.ShowWindow(SW_SHOW);
    _field.SetStep(step_by_samples ? Timecode::GetFramesPerSample() : 1);
    _field.SetButtonIds(up_id, down_id);
    _up.CreateFromSkin(0x1, up_id, kUpCaption, this, skin, control_key, up_key, &background, DibButton::kNoOffset,
                       false, false);
    _down.CreateFromSkin(0x1, down_id, kDownCaption, this, skin, control_key, down_key, &background,
                         DibButton::kNoOffset, false, false);
    EnableToolTips(TRUE);
    return true;
}

bool TimecodeCtrl::Create(UINT id, CWnd* parent, const RECT& rect, bool seconds_format, bool step_by_samples,
                          Timecode maximum, XBitmap& background, POINT offset, const RECT& field_rect,
                          COLORREF selected_text, COLORREF selected_background, COLORREF normal_text,
                          COLORREF normal_background) {
    if (!MakeWindow(id, parent, rect)) return false;
    _background.Release();
    // The copy takes the source's colour depth, unlike the skin route, which fixes it at 24 bits.
    _background.Create(rect.right - rect.left, rect.bottom - rect.top, background.BitsPerPixel());
    _background.Copy(background, nullptr, &offset);
    if (seconds_format) _field.SetFormat(TimeEdit::kSecondsFirst);
    _field.SetMaximum(maximum);
    if (!_field.CreateField(kDefaultFieldId, this, &_background, field_rect, selected_text, selected_background,
                            normal_text, normal_background))
        return false;
    _field.SetStep(step_by_samples ? Timecode::GetFramesPerSample() : 1);
    EnableToolTips(TRUE);
    return true;
}

bool TimecodeCtrl::AttachStandardStepButton(bool up, const RECT& rect, const std::string& caption, UINT id) {
    StepButton& button = up ? _up : _down;
    if (button.m_hWnd) {
        button.SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, SWP_NOZORDER);
    } else if (!button.CButton::Create(caption.c_str(), WS_CHILD | BS_OWNERDRAW, rect, this, id)) {
        return false;
    }
    button.AttachStandardSkin(up ? kUpKey : kDownKey, 0x1, 0);
    // The button is created without WS_VISIBLE and shown only here, once its skin is attached, so
    // it does not appear bare.
    button.ShowWindow(SW_SHOW);
    (up ? _up_id : _down_id) = id;
    // Both ids go over together, so the other side is passed as it stands, 0 if that button has
    // never been given one.
    _field.SetButtonIds(_up_id, _down_id);
    return true;
}

bool TimecodeCtrl::AttachSkinnedStepButton(bool up, Skin& skin, uint32_t button_key, int dx, int dy, UINT id) {
    RECT r{};
    // An unknown key fails here, before any button or id has changed.
    if (!skin.GetButtonReference(button_key, r)) return false;
    // Moves the skin's rectangle into this window's coordinates: a left edge of 200 with dx -150
    // lands at 50.
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    StepButton& button = up ? _up : _down;
    if (!button.m_hWnd && !button.CButton::Create(up ? "Timecode Up" : "Timecode Down", WS_CHILD | BS_OWNERDRAW, r, this, id))
        return false;
    const POINT offset{dx, dy};
    button.AttachSkinAt(0, skin, up ? kUpKey : kDownKey, &offset, nullptr);
    // Places a button that already existed, and makes a new one visible, since it was created
    // hidden.
    button.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
    (up ? _up_id : _down_id) = id;
    _field.SetButtonIds(_up_id, _down_id);
    return true;
}

void TimecodeCtrl::Enable(bool enable) {
    // Create makes no buttons, so either may have no window yet; the handle is tested before each
    // call.
    if (_up.m_hWnd) _up.EnableWindow(enable);
    if (_down.m_hWnd) _down.EnableWindow(enable);
    if (_field.m_hWnd) _field.EnableWindow(enable);
    EnableWindow(enable);
}

void TimecodeCtrl::ShowStepButtons(bool show) {
    if (_up.m_hWnd) _up.ShowWindow(show ? SW_SHOW : SW_HIDE);
    if (_down.m_hWnd) _down.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

LRESULT TimecodeCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case MSG_STEP: {
        const UINT button = static_cast<UINT>(wparam);
        // Only the two known buttons may step the field. The result tells the sender whether the
        // step was taken: 1 if so, 0 for a foreign id.
        if (button != _up_id && button != _down_id) return 0;
        _field.StepSelected(button == _up_id);
        return 1;
    }
    case MSG_TIME_CHANGED: {
        // SendMessage returns only after the parent has handled the change, so the flag is up for
        // exactly that time, including any SetTimecode the parent calls in reply.
        _field.SetNotifying(true);
        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_TIME_CHANGED, GetDlgCtrlID(), lparam);
        _field.SetNotifying(false);
        return 0;
    }
    case MSG_TIME_DONE:
        if (CWnd* parent = GetParent()) parent->SendMessage(MSG_TIME_DONE, GetDlgCtrlID(), lparam);
        // The focus leaves the field last, after the parent has dealt with the end of the entry.
        FocusMainView();
        return 0;
    case MSG_TIME_SELECT_FRAMES:
        // Selecting comes second, so the frames end up selected whatever part the field picks when
        // it takes the focus.
        _field.TakeFocus();
        _field.SelectLastField();
        return 0;
    default: return CWnd::WindowProc(message, wparam, lparam);
    }
}

BOOL TimecodeCtrl::OnEraseBkgnd(CDC* dc) {
    if (_background.IsValid()) _background.Draw(dc);
    // TRUE tells Windows the erasing is done even when no bitmap exists yet, as during the
    // window's own creation.
    return TRUE;
}

BOOL TimecodeCtrl::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header || header->code != TTN_NEEDTEXT) return CWnd::OnNotify(wparam, lparam, result);
    return AnswerToolTip(lparam, [this](HWND control) {
        const UINT id = static_cast<UINT>(::GetDlgCtrlID(control));
        // By default a control's id doubles as its string id. The step buttons instead get a text
        // that follows the field's format, so in kSecondsFirst the up button shows
        // kTimecodeTipSecondsUp; in kFramesOnly they fall back to their own ids.
        UINT text_id = id;
        if (id == _up_id || id == _down_id) {
            const bool up = id == _up_id;
            switch (_field.GetFormat()) {
            case TimeEdit::kFull: text_id = up ? ids::kTimecodeTipUp : ids::kTimecodeTipDown; break;
            case TimeEdit::kMinutesFirst: text_id = up ? ids::kTimecodeTipMinutesUp : ids::kTimecodeTipMinutesDown; break;
            case TimeEdit::kSecondsFirst: text_id = up ? ids::kTimecodeTipSecondsUp : ids::kTimecodeTipSecondsDown; break;
            default: break;
            }
        }
        return std::string(AString::LoadResourceString(text_id));
    });
}

}  // namespace fw
