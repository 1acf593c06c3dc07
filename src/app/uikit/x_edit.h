#pragma once

#include <string>

#include "platform/ui/controls.h"

namespace fw {

inline constexpr UINT MSG_EDIT_DONE = 3045;    // wParam the edit's window, lParam its control id
inline constexpr UINT MSG_NUMBER_DONE = 3046;  // wParam the edit's window, lParam 0

// An edit that reports Enter, Tab and the loss of the focus to its parent as MSG_EDIT_DONE and
// then hands the focus back to the main view, so the program's keys keep working after typing.
// With accept-focus off it passes the focus on at once.
class XEdit : public CEdit {
public:
    int SetAcceptFocus(int accept) {
        const int previous = _accept_focus;
        _accept_focus = accept;
        return previous;
    }
    void SetKeepFocus(int keep) { _keep_focus = keep; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS | DLGC_WANTCHARS; }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;

private:
    void Done();
    int _accept_focus = 1;
    int _keep_focus = 0;
};

// An edit for one number, whole or real (two decimals): it refuses what is not part of a number
// with a beep, checks the range when Enter is pressed or the focus leaves, and only then reports
// MSG_NUMBER_DONE. A minimum equal to the maximum checks no range. The owner sets the ranges and
// the real mode directly.
class XEditNumeric : public CEdit {
public:
    XEditNumeric() = default;
    BOOL Create(CWnd* parent, const RECT& rect, CFont* font, const std::string& text, UINT id);
    using CEdit::Create;

    int _int_minimum = 0, _int_maximum = 0;
    float _real_minimum = 0, _real_maximum = 0;
    int _real_mode = 0;

    void Validate();
    const std::string& LastGoodText() const { return _last_good; }
    bool Busy() const { return _busy != 0; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    UINT OnGetDlgCode() override { return DLGC_WANTALLKEYS; }
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
    void OnChar(UINT key, UINT repeat, UINT flags) override;

private:
    // True when the key was taken here and must not reach the control.
    bool FilterChar(UINT key, UINT flags);
    void Refuse();
    std::string _last_good;
    int _busy = 0;
};

}  // namespace fw
