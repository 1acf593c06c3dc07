#include "app/uikit/message_box.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>

#include "app/foundation/astring.h"
#include "app/foundation/app_services.h"
#include "app/foundation/window_kit.h"
#include "app/uikit/fonts.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/resource.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kButtonKey = 0xFF1400;
constexpr int kMinimumHeight = 120;
constexpr UINT kConditionPollMs = 500;

HWND g_open_box = nullptr;

Fonts& MessageFonts() {
    static Fonts* fonts = new Fonts;
    return *fonts;
}

void RedrawMainWindow() {
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd) main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

CRect WindowRect(CWnd& window) {
    CRect rect;
    window.GetWindowRect(&rect);
    return rect;
}

}  // namespace

TMessageBox::TMessageBox(const std::string& text, const std::string& caption, UINT flags, CWnd* parent,
                         MessageBoxCloseCondition* close_condition)
    : TDialog(kTemplate, parent),
      _icon_kind(flags & 0xF0),
      _caption(caption),
      _button_kind(flags & 0x07),
      _text(text),
      _close_condition(close_condition) {}

void TMessageBox::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, kMessageId, _message);
    DDX_Control(dx, kIconId, _icon);
    DDX_Control(dx, IDYES, _yes);
    DDX_Control(dx, IDOK, _ok);
    DDX_Control(dx, IDNO, _no);
    DDX_Control(dx, IDCANCEL, _cancel);
}

bool TMessageBox::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    for (DibButton* b : {&_ok, &_cancel, &_yes, &_no})
        if (b->m_hWnd) b->AttachSkin(_skin, kButtonKey, 1, &GetBackgroundDib(), 1);
    FreeSkin();
    return true;
}

BOOL TMessageBox::OnInitDialog() {
    TDialog::OnInitDialog();
    SetWindowText(_caption);
    InitializeSkin();
    _icon.ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
    LayOut();
    PlaceButtons();
    g_open_box = m_hWnd;
    if (_close_condition) _timer = SetTimer(kConditionTimer, kConditionPollMs);
    // A focus set here stays: the framework must not move it to the first control.
    return (_button_kind == MB_OKCANCEL || _button_kind == MB_YESNO || _button_kind == MB_YESNOCANCEL ||
            _button_kind == MB_OK)
               ? FALSE
               : TRUE;
}

void TMessageBox::LayOut() {
    _message.SetFont(MessageFonts().GetLargeDialogFont(), FALSE);
    _message.SetWindowText(_text);
    // Taller, never narrower: the text wraps at the control's width.
    CRect message = WindowRect(_message);
    {
        CClientDC dc(&_message);
        CFont* old = dc.SelectObject(MessageFonts().GetLargeDialogFont());
        RECT extent{0, 0, message.Width(), 1 << 16};  // a room with height, so the text wraps
        dc.DrawText(_text, &extent, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        dc.SelectObject(old);
        CRect client = message;
        ScreenToClient(&client);
        _message.MoveWindow(client.left, client.top, message.Width(), std::max<int>(extent.bottom - extent.top, 1), FALSE);
    }
    const CRect w = WindowRect(*this);
    const CRect s = WindowRect(_message);
    const int h = WindowRect(_ok).Height();
    const int width = std::max<int>(w.Width(), s.right - w.left + 20);
    const int height = std::max<int>(kMinimumHeight, 2 * h + s.bottom - w.top);
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CenterWindow(_parent_window ? _parent_window : AfxGetMainWnd());
}

void TMessageBox::PlaceButtons() {
    CRect client;
    GetClientRect(&client);
    const int c = client.Width(), ch = client.Height();
    const CRect size = WindowRect(_ok);
    const int w = size.Width(), h = size.Height();
    const int y = ch - h - h / 4;
    const int cx = c / 2;
    const int single = cx - w / 2;
    const int pair_left = cx - w / 10 - w, pair_right = cx + w / 10;
    const int triple[] = {single - w / 14 - w, single, single + w + w / 14};
    auto place = [&](CButton& button, int x) {
        button.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        button.ShowWindow(SW_SHOW);
    };
    auto hide = [](std::initializer_list<CButton*> buttons) {
        for (CButton* b : buttons) b->ShowWindow(SW_HIDE);
    };
    switch (_button_kind) {
        case MB_OK:
            place(_ok, single);
            hide({&_yes, &_no, &_cancel});
            SetDefID(IDOK);
            GotoDlgCtrl(&_ok);
            break;
        case MB_OKCANCEL:
            place(_ok, pair_left);
            place(_cancel, pair_right);
            hide({&_yes, &_no});
            SetDefID(IDOK);
            GotoDlgCtrl(&_ok);
            break;
        case MB_YESNOCANCEL:
            place(_yes, triple[0]);
            place(_no, triple[1]);
            place(_cancel, triple[2]);
            hide({&_ok});
            SetDefID(IDYES);
            GotoDlgCtrl(&_yes);
            break;
        case MB_YESNO:
            place(_yes, pair_left);
            place(_no, pair_right);
            hide({&_ok, &_cancel});
            SetDefID(IDYES);
            GotoDlgCtrl(&_yes);
            break;
        default:
            // The other kinds keep every button where the template puts it.
            break;
    }
}

void TMessageBox::OnOK() {
    CWnd* focus = CWnd::GetFocus();
    EndDialog(focus && focus->m_hWnd == _cancel.m_hWnd ? IDCANCEL : IDOK);
}

void TMessageBox::OnCancel() { EndDialog(IDCANCEL); }

BOOL TMessageBox::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    if (id == IDYES) {
        CWnd* focus = CWnd::GetFocus();
        EndDialog(focus && focus->m_hWnd == _no.m_hWnd ? IDNO : IDYES);
        return TRUE;
    }
    if (id == IDNO) {
        EndDialog(IDNO);
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

void TMessageBox::OnDrawItem(int id, DRAWITEMSTRUCT* item) {
    if (id != kIconId || !item) {
        TDialog::OnDrawItem(id, item);
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc) return;
    HICON icon = nullptr;
    switch (_icon_kind) {
        case MB_ICONHAND: icon = LoadIcon(nullptr, IDI_HAND); break;
        case MB_ICONQUESTION: icon = LoadIcon(nullptr, IDI_QUESTION); break;
        case MB_ICONASTERISK: icon = LoadIcon(nullptr, IDI_ASTERISK); break;
        case MB_USERICON: icon = LoadIcon(nullptr, MAKEINTRESOURCE(1)); break;
        default: break;
    }
    // A program icon missing from the resources shows as the exclamation does.
    if (!icon) icon = LoadIcon(nullptr, IDI_EXCLAMATION);
    dc->DrawIcon(item->rcItem.left, item->rcItem.top, icon);
}

void TMessageBox::OnTimer(UINT_PTR) {
    if (_close_condition && _close_condition->ShouldClose()) {
        KillTimer(_timer);
        _timer = 0;
        EndDialog(IDOK);
    }
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT flags, CWnd* parent,
                   MessageBoxCloseCondition* close_condition) {
    AString shown_caption(caption.empty() ? AString::LoadResourceString(ids::kProductName) : caption);
    AString shown_text(text);
    shown_text.ReplaceProductToken();
    shown_caption.ReplaceProductToken();
    if (auto answer = AnswerMessageBox(MessageBoxRequest{shown_text, shown_caption, flags})) return *answer;
    if (!UiStarted()) {
        TracePrintf("ShowMessageBox - no interface to show: %s\n", shown_text.c_str());
        return IDCANCEL;
    }
    if (!IsUiThread()) {
        auto promise = std::make_shared<std::promise<int>>();
        auto future = promise->get_future();
        RunOnUiThread([=] { promise->set_value(ShowMessageBox(text, caption, flags, parent, close_condition)); });
        return future.get();
    }
    // The splash screen stays above other windows: it would hide the question.
    CloseSplashScreen();
    RedrawMainWindow();
    TMessageBox box(shown_text, shown_caption, flags, parent, close_condition);
    const int result = static_cast<int>(box.DoModal());
    g_open_box = nullptr;
    RedrawMainWindow();
    return result;
}

int ShowMessageBoxById(UINT string_id, UINT flags, CWnd* parent, MessageBoxCloseCondition* close_condition) {
    return ShowMessageBox(AString::LoadResourceString(string_id, true, true), "", flags, parent, close_condition);
}

TroubleBox::TroubleBox(const std::string& text, const std::string& caption, CWnd* parent)
    : TMessageBox(text, caption, MB_ICONEXCLAMATION | MB_YESNO, parent, nullptr) {}

BOOL TroubleBox::OnInitDialog() {
    const BOOL result = TMessageBox::OnInitDialog();
    AString ok, help;
    ok.LoadString(ids::kTroubleBoxOk, true);
    help.LoadString(ids::kTroubleBoxHelp, true);
    _yes.SetWindowText(ok);
    _no.SetWindowText(help);
    return result;
}

int ShowTroubleBox(const std::string& text, const std::string& caption, UINT help_topic_id, CWnd* parent) {
    const std::string shown_caption = caption.empty() ? AString::LoadResourceString(ids::kProductName) : caption;
    std::optional<int> answer = AnswerMessageBox(MessageBoxRequest{text, shown_caption, MB_ICONEXCLAMATION | MB_YESNO});
    int result = IDCANCEL;
    if (answer) {
        result = *answer;
    } else if (!UiStarted()) {
        TracePrintf("ShowTroubleBox - no interface to show: %s\n", text.c_str());
        return IDCANCEL;
    } else if (!IsUiThread()) {
        auto promise = std::make_shared<std::promise<int>>();
        auto future = promise->get_future();
        RunOnUiThread([=] { promise->set_value(ShowTroubleBox(text, caption, help_topic_id, parent)); });
        return future.get();
    } else {
        TroubleBox box(text, shown_caption, parent);
        result = static_cast<int>(box.DoModal());
        g_open_box = nullptr;
    }
    if (result == IDNO) ShowHelpTopic(help_topic_id);
    return result;
}

int ShowTroubleBoxById(UINT string_id, UINT help_topic_id, CWnd* parent) {
    AString text;
    text.LoadString(string_id, true);
    return ShowTroubleBox(text, "", help_topic_id, parent);
}

HWND GetOpenMessageBox() { return g_open_box; }

void CloseOpenMessageBox() {
    if (g_open_box && ::IsWindow(g_open_box)) ::PostMessage(g_open_box, WM_CLOSE, 0, 0);
    g_open_box = nullptr;
}

namespace {

// The window-free code's questions to the window kit.
class MessageBoxWindowKit final : public WindowKit {
public:
    bool AwayFromWindowThread() const override { return UiStarted() && !IsUiThread(); }
    void ShowError(const std::string& text) override { ShowMessageBox(text, {}, MB_OK | MB_ICONSTOP); }
    HWND HandleOf(CWnd* window) const override { return window->GetSafeHwnd(); }
    void Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
        ::PostMessage(window, message, wparam, lparam);
    }
    std::shared_ptr<void> WaitCursor() override { return std::make_shared<CWaitCursor>(); }
};

MessageBoxWindowKit g_window_kit;
[[maybe_unused]] const bool kWindowKitInstalled = (SetWindowKit(&g_window_kit), true);

}  // namespace

}  // namespace fw
