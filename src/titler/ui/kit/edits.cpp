/*
 * Filters typed keys and turns the text of edit boxes into numbers. XEditNumeric treats what is
 * typed as provisional until Commit moves it to _kept, the text GetValue reads; XEditInteger
 * reuses that flow and replaces the key and range checks it calls. NUM_EDIT holds a number instead
 * and carries it between the text, the range and a buddy scroll bar: Commit takes the text in,
 * SetNumber limits and shows the value, and stepping goes through both limits and display by way
 * of SetNumber.
 */
#include "titler/ui/kit/edits.h"

#include <cmath>
#include <cstdlib>

#include "titler/klang/text_form.h"
#include "titler/klang/utils.h"

namespace fw::titler {

bool XEditNumeric::Create(CWnd* parent, const RECT& rect, UINT id, CFont* font, const char* text) {
    if (m_hWnd) DestroyWindow();
    if (!CEdit::Create(WS_CHILD | WS_VISIBLE, rect, parent, id)) return false;
    if (font) SetFont(font, TRUE);
    // This text is not yet in _kept, so GetValue sees it once the field has received the focus.
    if (text) SetWindowText(text);
    return true;
}

double XEditNumeric::GetValue() const { return StrictStringToReal(_kept); }

void XEditNumeric::SetValue(double x) {
    FormatReal(_kept, x);
    if (m_hWnd) SetWindowText(_kept);
}

void XEditNumeric::Revert() {
    if (m_hWnd) SetWindowText(_kept);
}

bool XEditNumeric::InRange(const std::string& text) const {
    // Text without a leading number reads as 0, so an empty field passes a range of 0 to 10 and is
    // refused by 1 to 10.
    const double v = std::atof(text.c_str());
    return v >= _minimum && v <= _maximum;
}

void XEditNumeric::Commit() {
    const std::string text = GetWindowText();
    if (HasRange() && !InRange(text)) {
        MessageBeep(MB_ICONWARNING);
        // SetFocus runs OnSetFocus at once; the flag keeps it from storing the refused text in
        // _kept, so Esc can still bring back the accepted one.
        _refocusing = true;
        SetFocus();
        _refocusing = false;
        return;
    }
    // Stored before the parent is told, because its handler runs inside SendMessage and may call
    // GetValue.
    _kept = text;
    if (CWnd* parent = GetParent()) parent->SendMessage(kMsgEditAccepted, WPARAM(GetDlgCtrlID()), 0);
}

bool XEditNumeric::Accepts(UINT key, UINT flags) const {
    // Bit 0x100 is the extended-key bit of the message's upper word; codes below 32 let backspace
    // and the Ctrl shortcuts through.
    return (flags & 0x100) || key < 32 || (key >= '0' && key <= '9') || key >= 128 || key == '.';
}

BOOL XEditNumeric::PreTranslateMessage(MSG* msg) {
    // Typed characters reach the field here before the edit takes them.
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
        OnChar(msg->wParam == VK_RETURN ? 13 : 27, 1, 0);
        // Stops the key from being translated into a WM_CHAR as well, which would commit or revert
        // a second time.
        return TRUE;
    }
    if (msg->message == WM_CHAR && !Accepts(UINT(msg->wParam), UINT(msg->lParam >> 16))) {
        MessageBeep(MB_ICONWARNING);
        return TRUE;
    }
    return CEdit::PreTranslateMessage(msg);
}

void XEditNumeric::OnChar(UINT key, UINT repeat, UINT flags) {
    if (key == 13) {
        Commit();
        return;
    }
    if (key == 27) {
        Revert();
        return;
    }
    if (!Accepts(key, flags)) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    CEdit::OnChar(key, repeat, flags);
}

void XEditNumeric::OnSetFocus(CWnd* old) {
    // Sets the baseline that Esc restores and OnKillFocus compares with.
    if (!_refocusing) _kept = GetWindowText();
    SendMessage(EM_SETSEL, 0, -1);
    SendMessage(EM_SCROLLCARET);
    CEdit::OnSetFocus(old);
}

void XEditNumeric::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    // A field left as it was holds nothing new to accept: the parent would record a change that
    // changes nothing, or, after Enter accepted a value and the parent showed its own in the
    // field, take that back again. Tabbing through a box made such a step, and the first undo
    // after it seemed to do nothing.
    if (GetWindowText() != _kept) Commit();
}

BOOL XEditNumeric::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    RelayMouseToParent(this, message, wparam, lparam);
    return CEdit::OnWndMsg(message, wparam, lparam, result);
}

bool XEditInteger::Create(CWnd* parent, const RECT& rect, UINT id, CFont* font, const char* text) {
    if (!CEdit::Create(WS_CHILD | WS_VISIBLE, rect, parent, id)) return false;
    if (font) SetFont(font, TRUE);
    if (text) SetWindowText(text);
    return true;
}

// GetValue, SetValue and SetRange hide the base versions without overriding them, so a call
// through an XEditNumeric pointer runs the real-number ones.
int XEditInteger::GetValue() const { return std::atoi(_kept.c_str()); }

void XEditInteger::SetValue(int x) {
    _kept = std::to_string(x);
    if (m_hWnd) SetWindowText(_kept);
}

bool XEditInteger::Accepts(UINT key, UINT flags) const {
    return (flags & 0x100) || key < 32 || (key >= '0' && key <= '9') || key >= 128;
}

bool XEditInteger::InRange(const std::string& text) const {
    const int v = std::atoi(text.c_str());
    return v >= _int_minimum && v <= _int_maximum;
}

BOOL NUM_EDIT::Attach(UINT id, CWnd* parent, int flags, UINT buddy_id) {
    if (!parent) return FALSE;
    if (buddy_id != 0) _buddy = parent->GetDlgItem(int(buddy_id));
    _flags = flags;
    SubclassDlgItem(id, parent);
    return TRUE;
}

double NUM_EDIT::RoundTo(double number, double multiple) {
    if (multiple == 0) return number;
    // With both signs alike the quotient is positive, so halves move away from zero: -2.5 to a
    // multiple of 1 gives 2.5 + 0.5 = 3, times -1 is -3.
    if (number < 0) multiple = -multiple;
    return multiple * std::trunc(number / multiple + 0.5);
}

BOOL NUM_EDIT::ReadText(double& value) const {
    const std::string text = m_hWnd ? GetWindowText() : std::string();
    if (text.empty()) {
        value = (_flags & kMayBlank) ? kBlank : _value;
        return TRUE;
    }
    char* end = nullptr;
    const double read = std::strtod(text.c_str(), &end);
    // No leading number: value stays untouched, which lets Commit keep the old number. Text such
    // as 12abc reads as 12.
    if (end == text.c_str()) return FALSE;
    value = read;
    return TRUE;
}

bool NUM_EDIT::IsSet() const {
    if (!(_flags & kMayBlank)) return true;
    double v = 0;
    return !(ReadText(v) && v == kBlank);
}

// Takes the typed number without limiting it: with a maximum of 100, a typed 250 is returned as
// 250 until SetNumber brings it down.
double NUM_EDIT::Commit() {
    double v = _value;
    if (ReadText(v)) _value = v;
    if ((_flags & kCents) && !Blank(_value)) _value = RoundTo(_value, 0.01);
    return _value;
}

void NUM_EDIT::SetNumber(double v) {
    // The blank mark lies far above usual ranges and would be cut to the maximum if it were
    // limited like a number.
    if (!Blank(v)) {
        // The maximum wins when the minimum exceeds it.
        if (v >= _maximum || _minimum > _maximum)
            v = _maximum;
        else if (v < _minimum)
            v = _minimum;
        if (_flags & kCents) v = RoundTo(v, 0.01);
    }
    _value = v;
    Show(v);
}

void NUM_EDIT::SetIntValue(int v) {
    double number = v;
    if (!Blank(number)) {
        // Whole bounds keep the result whole: a range of 0.5 to 9.7 limits to 0 and 9.
        const double maximum = std::trunc(_maximum), minimum = std::trunc(_minimum);
        if (number >= maximum || minimum > maximum)
            number = maximum;
        else if (number < minimum)
            number = minimum;
    }
    _value = number;
    Show(number);
}

// True puts the minimum in the box; false passes the blank mark, which empties a box that has
// kMayBlank.
void NUM_EDIT::SetBlank(bool flag) { SetNumber(flag ? _minimum : kBlank); }

void NUM_EDIT::Show(double v) {
    std::string text;
    if (Blank(v)) {
        text.clear();
    } else if (_flags & kWhole) {
        text = std::to_string(int(std::trunc(v)));
    } else {
        FormatReal(text, v);
    }
    // Writing equal text again would move the caret and send change notifications for nothing.
    if (m_hWnd && GetWindowText() != text) SetWindowText(text);
    if (_buddy && !Blank(v)) {
        const int position = int(std::trunc(v));
        if (auto* bar = dynamic_cast<CScrollBar*>(_buddy)) {
            bar->SetScrollPos(position, TRUE);
        } else {
            // A scroll bar of the template without an object of its own.
            CScrollBar view;
            view.m_hWnd = _buddy->m_hWnd;
            view.SetScrollPos(position, TRUE);
            // The handle is only borrowed and must be given up before the temporary object's
            // destructor runs.
            view.m_hWnd = nullptr;
        }
    }
}

void NUM_EDIT::StepBy(int steps) {
    double text_value = _value;
    double v = 0;
    // The first step out of an empty box goes to 0, limited to the range, whatever the step size.
    if ((_flags & kMayBlank) && ReadText(v) && v == kBlank) {
        SetNumber(0);
        return;
    }
    if (ReadText(v)) text_value = v;
    const double delta = steps * _step;
    double result = text_value + delta;
    // Lands on multiples of the distance moved: 7 stepped up by 5 is 12, which rounds to 10.
    if (delta != 0) result = RoundTo(result, std::fabs(delta));
    if (steps > 0 && result > _maximum) result = _maximum;
    if (steps < 0 && result < _minimum) result = _minimum;
    SetNumber(result);
}

void NUM_EDIT::NotifyParent() {
    // Poses as a loss of focus, so the parent's usual handler picks up a stepped value.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), EN_KILLFOCUS), reinterpret_cast<LPARAM>(m_hWnd));
}

void NUM_EDIT::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_UP) {
        StepBy(1);
        return;
    }
    if (key == VK_DOWN) {
        StepBy(-1);
        return;
    }
    CEdit::OnKeyDown(key, repeat, flags);
}

void NUM_EDIT::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    // Told on release, so holding an arrow key steps many times and notifies once.
    if (key == VK_UP || key == VK_DOWN) {
        NotifyParent();
        return;
    }
    CEdit::OnKeyUp(key, repeat, flags);
}

void NUM_EDIT::OnKillFocus(CWnd* next) {
    CEdit::OnKillFocus(next);
    if (_buddy && IsSet()) {
        SetNumber(Commit());
    }
}

BOOL NUM_EDIT::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    if (message == kStepUp || message == kStepDown) {
        const int steps = int(lparam);
        StepBy(message == kStepUp ? steps : -steps);
        *result = 0;
        return TRUE;
    }
    if (message == kNotifyParent) {
        NotifyParent();
        *result = 0;
        return TRUE;
    }
    return CEdit::OnWndMsg(message, wparam, lparam, result);
}

void NUM_EDIT::ExchangeReal(CDataExchange* dx, double& variable, bool validate) {
    if (!dx) return;
    if (dx->m_bSaveAndValidate) {
        variable = Commit();
        // The check sees the number as typed, so 250 against a maximum of 100 is not quietly cut.
        // Without the check SetNumber limits it, and the variable is read again afterwards.
        if (validate && IsSet())
            DDV_MinMaxDouble(dx, variable, _minimum, _maximum);
        else
            SetNumber(variable);
        variable = _value;
    } else {
        SetNumber(variable);
    }
}

void NUM_EDIT::ExchangeInt(CDataExchange* dx, int& variable, bool validate) {
    if (!dx) return;
    if (dx->m_bSaveAndValidate) {
        variable = int(Commit());
        if (validate && IsSet())
            DDV_MinMaxInt(dx, variable, int(_minimum), int(_maximum));
        else
            SetIntValue(variable);
        variable = int(_value);
    } else {
        SetIntValue(variable);
    }
}

BOOL DigitsEdit::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_CHAR) {
        const UINT key = UINT(msg->wParam);
        // Codes 8 and 9 are backspace and tab. Other control codes, such as that of Ctrl+V, are
        // refused, unlike in XEditNumeric.
        if (!((key >= '0' && key <= '9') || key == 8 || key == 9)) {
            MessageBeep(MB_ICONASTERISK);
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

void DigitsEdit::OnChar(UINT key, UINT repeat, UINT flags) {
    if ((key >= '0' && key <= '9') || key == 8 || key == 9) {
        CEdit::OnChar(key, repeat, flags);
        return;
    }
    MessageBeep(MB_ICONASTERISK);
}

}  // namespace fw::titler
