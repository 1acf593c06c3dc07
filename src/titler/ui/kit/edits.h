#pragma once

// The editor's number fields.

#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "titler/ui/kit/window_support.h"

namespace fw::titler {

// A single-line field for a real number: only number characters can be typed; the typed value is
// checked against the range when the user confirms it (Enter, or leaving the field after typing
// in it), and kMsgEditAccepted (wParam the id) tells the parent a value was accepted. Esc or a
// refused value returns to the text last accepted. Mouse messages are relayed to the parent's
// tooltips.
class XEditNumeric : public CEdit {
public:
    // Read from text that is not a number.
    static constexpr double kNotANumber = 123987654332465.84;

    XEditNumeric() = default;
    XEditNumeric(CWnd* parent, const RECT& rect, UINT id, CFont* font = nullptr, const char* text = nullptr) {
        Create(parent, rect, id, font, text);
    }
    bool Create(CWnd* parent, const RECT& rect, UINT id, CFont* font = nullptr, const char* text = nullptr);
    double GetValue() const;
    void SetValue(double x);
    void Revert();
    void Commit();
    // Equal bounds: no check.
    void SetRange(double minimum, double maximum) { _minimum = minimum, _maximum = maximum; }
    const std::string& KeptText() const { return _kept; }

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    UINT OnGetDlgCode() override { return UINT(DLGC_WANTALLKEYS); }
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;
    virtual bool Accepts(UINT key, UINT flags) const;
    virtual bool InRange(const std::string& text) const;
    virtual bool HasRange() const { return _minimum != _maximum; }

    std::string _kept;
    double _minimum = 0, _maximum = 0;

private:
    // A refused value takes the focus back; that is no new start of editing.
    bool _refocusing = false;
};

// The same for whole numbers.
class XEditInteger : public XEditNumeric {
public:
    XEditInteger() = default;
    bool Create(CWnd* parent, const RECT& rect, UINT id, CFont* font = nullptr, const char* text = nullptr);
    int GetValue() const;
    void SetValue(int x);
    void SetRange(int minimum, int maximum) { _int_minimum = minimum, _int_maximum = maximum; }

protected:
    bool Accepts(UINT key, UINT flags) const override;
    bool InRange(const std::string& text) const override;
    bool HasRange() const override { return _int_minimum != _int_maximum; }

private:
    int _int_minimum = 0, _int_maximum = 0;
};

// The editor's box for one number: it reads what is typed, keeps the value in a range, rounds it
// to a step, may stand for "no value", drives a buddy scroll bar, and steps with the arrow keys or
// the step messages of spin buttons.
class NUM_EDIT : public CEdit {
public:
    static constexpr int kWhole = 2;      // shown as a whole number
    static constexpr int kCents = 4;      // rounded to 0.01
    static constexpr int kMayBlank = 8;   // an empty box is "no value"
    static constexpr double kBlank = 2147483624.0;
    static constexpr UINT kStepUp = 0x2411, kStepDown = 0x2412, kNotifyParent = 0x2413;  // lParam steps

    NUM_EDIT() : _hot_keys(this) {}
    BOOL Attach(UINT id, CWnd* parent, int flags, UINT buddy_id = 0);
    void SetMinimum(double v) { _minimum = v; }
    void SetMaximum(double v) { _maximum = v; }
    void SetRange(double minimum, double maximum) { _minimum = minimum, _maximum = maximum; }
    void SetStep(double v) { _step = v; }
    void SetMinimum(int v) { _minimum = v; }
    void SetMaximum(int v) { _maximum = v; }
    void SetRange(int minimum, int maximum) { _minimum = minimum, _maximum = maximum; }
    void SetStep(int v) { _step = v; }

    BOOL ReadText(double& value) const;
    bool IsSet() const;
    double Commit();
    void SetNumber(double v);
    void SetIntValue(int v);
    void SetBlank(bool flag);
    void Show(double v);
    void ExchangeReal(CDataExchange* dx, double& variable, bool validate);
    void ExchangeInt(CDataExchange* dx, int& variable, bool validate);

    double Value() const { return _value; }
    double Minimum() const { return _minimum; }
    double Maximum() const { return _maximum; }
    HotKeySaver& HotKeys() { return _hot_keys; }
    // m × the integer part of (number / m + 0.5), m taking the number's sign.
    static double RoundTo(double number, double multiple);

    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;

private:
    void StepBy(int steps);
    void NotifyParent();
    bool Blank(double v) const { return (_flags & kMayBlank) && v == kBlank; }

    HotKeySaver _hot_keys;
    int _flags = 0;
    double _value = 0, _minimum = 0, _maximum = 100.0, _step = 1.0;
    CWnd* _buddy = nullptr;
};

// An edit that takes only digits, backspace and tab.
class DigitsEdit : public CEdit {
public:
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnChar(UINT key, UINT repeat, UINT flags) override;
};

}  // namespace fw::titler
