// Dialogs from templates: creation, the modal loop, keyboard navigation, data exchange and
// the message box.

#include "platform/ui/dialog.h"

#include <QFontMetrics>
#include <QWidget>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <future>
#include <vector>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/window_record.h"

namespace {

// Builds dialogs from templates found in registered resource sources, runs them modally or
// modeless, and moves values between controls and variables. A modal dialog disables its owner,
// runs a nested loop until EndDialog sets a flag, then enables the owner and destroys itself. Data
// exchange runs one function in both directions, and a refused value leaves it by an exception
// that UpdateData turns into FALSE. Key messages go through IsDialogMessage, which turns them into
// focus moves and button commands. Message boxes are dialogs too, with a template computed from
// their text, unless an installed answerer replies first.
std::mutex g_resources_lock;
std::vector<std::shared_ptr<const fw::UiResourceSource>> g_resources;

// Thrown by CDataExchange::Fail and caught by UpdateData.
struct DataExchangeFailure {};

}  // namespace

namespace fw {

void AddUiResources(std::shared_ptr<const UiResourceSource> source) {
    // A null source is ignored here, so the searches below can call every entry without a test.
    if (!source) return;
    std::lock_guard guard(g_resources_lock);
    g_resources.push_back(std::move(source));
}

void RemoveUiResources(const UiResourceSource* source) {
    std::lock_guard guard(g_resources_lock);
    // Matches by address and drops the shared reference. A source that was never added is no
    // error, and one added twice goes completely.
    std::erase_if(g_resources, [&](const auto& s) { return s.get() == source; });
}

const DialogTemplate* FindDialogTemplate(int id) {
    // Runs before the lock is taken: g_resources_lock is not recursive, so sources added on that
    // path would otherwise block on it.
    ui::EnsureResourceChain();
    std::lock_guard guard(g_resources_lock);
    // Searched from the newest source to the oldest, so a source added later overrides an id of an
    // earlier one. The raw pointer returned holds no share in the source, which must stay alive
    // while the template is used.
    for (auto it = g_resources.rbegin(); it != g_resources.rend(); ++it) {
        if (const DialogTemplate* found = (*it)->FindDialog(id)) return found;
    }
    return nullptr;
}

const MenuTemplate* FindMenuTemplate(int id) {
    ui::EnsureResourceChain();
    std::lock_guard guard(g_resources_lock);
    for (auto it = g_resources.rbegin(); it != g_resources.rend(); ++it) {
        if (const MenuTemplate* found = (*it)->FindMenu(id)) return found;
    }
    return nullptr;
}

const std::vector<AcceleratorEntry>* FindAcceleratorTable(int id) {
    ui::EnsureResourceChain();
    std::lock_guard guard(g_resources_lock);
    for (auto it = g_resources.rbegin(); it != g_resources.rend(); ++it) {
        if (const auto* found = (*it)->FindAccelerators(id)) return found;
    }
    return nullptr;
}

CSize DialogBaseUnits() {
    // Measured once and kept for the life of the process. A first call before the interface has
    // started fixes the fallback of 6 by 15 for good.
    static CSize units = [] {
        if (!fw::UiStarted()) return CSize(6, 15);
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(12);
        const QFontMetrics metrics(font);
        const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        // The average letter width, rounded to the nearest pixel: 52 letters 364 pixels wide give
        // 364 / 26 = 14, and (14 + 1) / 2 = 7.
        const int average = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
        return CSize(std::max(average, 1), std::max(metrics.height(), 1));
    }();
    return units;
}

}  // namespace fw

// --- Data exchange ------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    // Each exchange function starts here, since this records which control a later check or Fail
    // speaks about. A missing control ends the whole exchange by an exception.
    const HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (!control) {
        fw::TracePrintf("CDataExchange - the dialog has no control %d\n", id);
        Fail();
    }
    m_idLastControl = id;
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    const HWND control = PrepareCtrl(id);
    // Set after PrepareCtrl, which clears it. Fail uses it to decide whether there is text to
    // select.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail() {
    // While values are being loaded there is no user input to correct, so the focus stays where it
    // is. This function never returns normally.
    if (!m_bSaveAndValidate) throw DataExchangeFailure{};
    // The user fixes the value in the control that was refused.
    if (const HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, m_idLastControl)) {
        ::SetFocus(control);
        // Selects the whole text, so that typing replaces the refused value.
        if (m_bEditLastControl) ::SendMessage(control, EM_SETSEL, 0, -1);
    }
    throw DataExchangeFailure{};
}

namespace {

void Refuse(CDataExchange* dx, const std::string& text) {
    ::MessageBox(dx->m_pDlgWnd->m_hWnd, text, dx->m_pDlgWnd->GetWindowText(), MB_OK | MB_ICONEXCLAMATION);
    // The message comes first and the focus moves after it, so the focus ends on the refused
    // control and not where the closing box leaves it.
    dx->Fail();
}

template <typename T>
void TextNumber(CDataExchange* dx, int id, T& value, bool floating) {
    const HWND control = dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        if constexpr (std::is_floating_point_v<T>) {
            char buffer[64];
            // Seven digits for float and fifteen for double are what those types hold reliably, so
            // 0.1 is shown as 0.1 and not with its binary tail.
            std::snprintf(buffer, sizeof(buffer), "%.*g", std::is_same_v<T, float> ? 7 : 15, static_cast<double>(value));
            ::SetWindowText(control, buffer);
        } else {
            ::SetWindowText(control, std::to_string(value));
        }
        return;
    }
    const std::string text = ::GetWindowText(control);
    const char* begin = text.c_str();
    while (*begin == ' ') ++begin;
    char* end = nullptr;
    // The conversion functions set errno on overflow but do not clear it on success, so an old
    // error would refuse a good number.
    errno = 0;
    // Empty text, or text of spaces alone, is refused rather than read as 0.
    bool ok = *begin != 0;
    if constexpr (std::is_floating_point_v<T>) {
        const double v = std::strtod(begin, &end);
        // strtod also reads "inf" and "nan" without an error; isfinite keeps them out.
        ok = ok && errno == 0 && std::isfinite(v);
        if (ok) value = static_cast<T>(v);
    } else if constexpr (std::is_signed_v<T>) {
        const long long v = std::strtoll(begin, &end, 10);
        // Parsed in the widest type and then compared with the limits of T, so a number too large
        // for an int is refused instead of being cut.
        ok = ok && errno == 0 && v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
        if (ok) value = static_cast<T>(v);
    } else {
        // strtoull accepts a minus sign and wraps the value round, so the sign has to be refused
        // before parsing.
        ok = ok && *begin != '-';
        const unsigned long long v = std::strtoull(begin, &end, 10);
        ok = ok && errno == 0 && v <= std::numeric_limits<T>::max();
        if (ok) value = static_cast<T>(v);
    }
    while (ok && end && *end == ' ') ++end;
    // Whatever follows the number, apart from spaces, makes it invalid: " 42 " gives 42, while
    // "12x" stops at the x and is refused.
    if (!ok || !end || *end != 0) Refuse(dx, floating ? "Enter a number." : "Enter a whole number.");
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = ::GetWindowText(control);
    } else {
        ::SetWindowText(control, value);
    }
}
void DDX_Text(CDataExchange* dx, int id, int& value) { TextNumber(dx, id, value, false); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { TextNumber(dx, id, value, false); }
void DDX_Text(CDataExchange* dx, int id, long& value) { TextNumber(dx, id, value, false); }
void DDX_Text(CDataExchange* dx, int id, double& value) { TextNumber(dx, id, value, true); }
void DDX_Text(CDataExchange* dx, int id, float& value) { TextNumber(dx, id, value, true); }

void DDX_Check(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        // The value is the check state, which can be 2 for a third state as well as 0 or 1.
        // Loading clamps to that range, so -1 clears the box and 5 sets the third state.
        value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(std::clamp(value, 0, 2)), 0);
    }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    // Stays -1 when no button of the group is checked. Loading -1 in turn clears them all, as no
    // index matches it.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group: this control and the radio buttons after it up to the next WS_GROUP.
    for (HWND h = control; h; h = ::GetWindow(h, GW_HWNDNEXT)) {
        // The first control is expected to carry WS_GROUP itself, so only the ones after it can
        // end the group, whatever kind of control they are.
        if (h != control && (::GetWindowLongPtr(h, GWL_STYLE) & WS_GROUP)) break;
        const DWORD type = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
        // Labels and other controls between the buttons are passed over without counting. With
        // three radio buttons and a label among them, the third button still has index 2.
        if (::GetClassName(h) != WC_BUTTON || (type != BS_RADIOBUTTON && type != BS_AUTORADIOBUTTON)) continue;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessage(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        // An index of -1 stands for no selection, in both directions.
        index = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
    } else {
        ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_CBString(CDataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = ::GetWindowText(control);
    } else if (::SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str())) == CB_ERR) {
        ::SetWindowText(control, value);
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
    } else {
        ::SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDX_LBString(CDataExchange* dx, int id, std::string& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        const int index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
        // With nothing selected the value becomes empty. The cast is not checked, so the id must
        // name a list box.
        value = index >= 0 ? static_cast<CListBox*>(CWnd::FromHandle(control))->GetText(index) : std::string();
    } else {
        ::SendMessage(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
    }
}

void DDX_Slider(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessage(control, TBM_GETPOS, 0, 0));
    } else {
        ::SendMessage(control, TBM_SETPOS, TRUE, value);
    }
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
    const HWND control = dx->PrepareCtrl(id);
    // The cast is not checked: the id must name a scroll bar.
    auto* bar = static_cast<CScrollBar*>(CWnd::FromHandle(control));
    if (dx->m_bSaveAndValidate) {
        value = bar->GetScrollPos();
    } else {
        bar->SetScrollPos(value);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // UpdateData runs many times in the life of a dialog, but a control is attached once, on the
    // first pass in either direction.
    if (control.m_hWnd) return;
    const HWND hwnd = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(hwnd)) {
        fw::TracePrintf("DDX_Control - control %d has an object already\n", id);
        dx->Fail();
    }
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max) {
    if (!dx->m_bSaveAndValidate) {
        // Loading sets the limit on the control the last DDX function prepared, so this call must
        // directly follow the DDX call for the same control. The other DDV checks rely on the same
        // order for their focus.
        if (const HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, dx->m_idLastControl)) {
            ::SendMessage(control, EM_SETLIMITTEXT, static_cast<WPARAM>(max), 0);
        }
        return;
    }
    // Counts UTF-16 units, not bytes of the UTF-8 string: ten letters "é" take twenty bytes but
    // count as ten.
    if (static_cast<int>(QString::fromStdString(value).size()) > max) {
        Refuse(dx, "Enter no more than " + std::to_string(max) + " characters.");
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
    if (dx->m_bSaveAndValidate && (value < min || value > max)) {
        Refuse(dx, "Enter a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ".");
    }
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max) {
    if (dx->m_bSaveAndValidate && (value < min || value > max)) {
        Refuse(dx, "Enter a whole number from " + std::to_string(min) + " to " + std::to_string(max) + ".");
    }
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max) {
    // Written with negated comparisons so that NaN, for which every comparison is false, is
    // refused too.
    if (dx->m_bSaveAndValidate && (!(value >= min) || !(value <= max))) {
        char text[128];
        std::snprintf(text, sizeof(text), "Enter a number from %g to %g.", min, max);
        Refuse(dx, text);
    }
}

// --- Dialogs ------------------------------------------------------------------------------

CDialog::CDialog() = default;

CDialog::CDialog(UINT template_id, CWnd* parent) : _template_id(template_id), _parent(parent) {}

CDialog::~CDialog() {
    if (m_hWnd) DestroyWindow();
}

void CDialog::MapDialogRect(RECT* rect) const {
    // A unit is a quarter of the base width across and an eighth of the base height down, with
    // fractions cut. With a base of 6 by 15, 50 units across are 75 pixels and 14 down are 26.
    const CSize base = fw::DialogBaseUnits();
    rect->left = rect->left * base.cx / 4;
    rect->right = rect->right * base.cx / 4;
    rect->top = rect->top * base.cy / 8;
    rect->bottom = rect->bottom * base.cy / 8;
}

BOOL CDialog::CreateFromTemplate(const fw::DialogTemplate& tpl, CWnd* parent, bool modal) {
    _modal = modal;
    // Reset before WM_INITDIALOG is sent, so that an EndDialog called from OnInitDialog is kept
    // and ends the modal loop at once.
    _ended = false;
    RECT frame{tpl.x, tpl.y, tpl.x + tpl.cx, tpl.y + tpl.cy};
    MapDialogRect(&frame);
    // The window is made hidden and shown only after its controls exist and OnInitDialog has
    // filled them. A modal dialog cannot be a child, since its owner gets disabled.
    DWORD style = tpl.style & ~WS_VISIBLE;
    if (modal) style = (style & ~WS_CHILD) | WS_POPUP;
    CWnd* owner = parent;
    if (!owner && !(style & WS_CHILD)) owner = AfxGetMainWnd();
    if ((style & WS_CHILD) && !owner) return FALSE;
    if (!(style & WS_CHILD)) {
        // A top-level dialog sits at its place relative to its owner, or in the middle when asked.
        CRect area(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        // A child named as the owner stands for its top-level window, which owns the dialog.
        CWnd* over = owner && owner->m_hWnd && (owner->GetStyle() & WS_CHILD) ? owner->GetTopLevelParent() : owner;
        if (over && over->m_hWnd && over->IsWindowVisible()) over->GetWindowRect(&area);
        const int w = frame.right - frame.left, h = frame.bottom - frame.top;
        // Centred over the owner when it is visible, else on the screen: a dialog 300 wide in an
        // area from 0 to 1920 starts at 810. A template position of 0, 0 counts as no position
        // given.
        if ((tpl.style & DS_CENTER) || modal || (tpl.x == 0 && tpl.y == 0)) {
            frame.left = area.left + (area.Width() - w) / 2;
            frame.top = area.top + (area.Height() - h) / 2;
        } else {
            frame.left += area.left;
            frame.top += area.top;
        }
        frame.right = frame.left + w;
        frame.bottom = frame.top + h;
        frame = fw::ui::KeptInWorkArea(frame);
    }
    if (!CreateEx(tpl.ex_style | WS_EX_CONTROLPARENT, WC_DIALOG, tpl.caption.c_str(), style, frame,
                  owner && owner->m_hWnd ? owner : nullptr, 0)) {
        return FALSE;
    }
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    for (const auto& item : tpl.items) {
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        MapDialogRect(&r);
        CREATESTRUCT cs;
        cs.hwndParent = m_hWnd;
        cs.x = r.left;
        cs.y = r.top;
        cs.cx = r.right - r.left;
        cs.cy = r.bottom - r.top;
        cs.style = static_cast<LONG>(item.style | WS_CHILD);
        cs.dwExStyle = item.ex_style;
        cs.lpszName = item.text;
        cs.lpszClass = item.class_name;
        // Made in template order, which becomes the order of the Tab key and of the radio groups.
        const HWND control = fw::ui::CreateWindowFor(nullptr, cs, static_cast<UINT>(item.id));
        if (!control) {
            fw::TracePrintf("CDialog - control %d of class %s could not be made\n", item.id, item.class_name.c_str());
            // A dialog with a control missing is not shown: the window and the controls made so
            // far are destroyed.
            DestroyWindow();
            return FALSE;
        }
        ::SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    const HWND first = GetNextDlgTabItem(nullptr) ? GetNextDlgTabItem(nullptr)->m_hWnd : nullptr;
    const LRESULT focus = ::SendMessage(m_hWnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    // OnInitDialog may have destroyed the window.
    if (!m_hWnd) return FALSE;
    if (modal || (tpl.style & WS_VISIBLE)) ShowWindow(SW_SHOW);
    // A zero result from OnInitDialog means it has placed the focus itself, so it is left alone.
    if (focus && first && ::IsWindow(first)) GotoDlgCtrl(CWnd::FromHandle(first));
    return TRUE;
}

BOOL CDialog::Create(UINT template_id, CWnd* parent) {
    const fw::DialogTemplate* tpl = fw::FindDialogTemplate(static_cast<int>(template_id));
    if (!tpl) {
        fw::TracePrintf("CDialog::Create - no dialog template %u\n", template_id);
        return FALSE;
    }
    _template_id = template_id;
    _parent = parent;
    return CreateFromTemplate(*tpl, parent, false);
}

BOOL CDialog::CreateIndirect(const fw::DialogTemplate& dialog_template, CWnd* parent) {
    _parent = parent;
    return CreateFromTemplate(dialog_template, parent, false);
}

BOOL CDialog::InitModalIndirect(const fw::DialogTemplate& dialog_template, CWnd* parent) {
    // A copy is kept, so the caller's template may go away before DoModal. It takes precedence
    // over a template id.
    _indirect = dialog_template;
    _parent = parent;
    return TRUE;
}

namespace {

// The modal dialogs running, innermost last; on the interface thread only.
std::vector<HWND> g_modal_windows;

// The innermost modal dialog that stands on the screen, or null; null too when it waits for a
// window of another kind (a property sheet, a file dialog), which keeps it disabled.
HWND InnermostModalWindow() {
    for (auto it = g_modal_windows.rbegin(); it != g_modal_windows.rend(); ++it) {
        if (!::IsWindow(*it) || !::IsWindowVisible(*it)) continue;
        // The search ends at the first visible one even if it is disabled, because the dialogs
        // outside it are not the ones the user is working with.
        return ::IsWindowEnabled(*it) ? *it : nullptr;
    }
    return nullptr;
}

}  // namespace

INT_PTR CDialog::DoModal() {
    const fw::DialogTemplate* tpl = _indirect ? &*_indirect : fw::FindDialogTemplate(static_cast<int>(_template_id));
    if (!tpl) {
        fw::TracePrintf("CDialog::DoModal - no dialog template %u\n", _template_id);
        return -1;
    }
    if (!fw::IsUiThread()) return -1;
    CWnd* owner = _parent ? _parent : AfxGetMainWnd();
    if (owner && !owner->m_hWnd) owner = nullptr;
    HWND owner_top = owner ? owner->GetTopLevelParent()->m_hWnd : nullptr;
    // A dialog asked for over a window that a running modal dialog keeps disabled (a box that the
    // work under a progress dialog opens, given the main window or no owner) belongs to the
    // innermost modal dialog, and waits above it: below it, it could be neither seen nor answered,
    // and the dialog under it would take clicks meant for it.
    if (const HWND innermost = InnermostModalWindow();
        innermost && innermost != owner_top && (!owner_top || !::IsWindowEnabled(owner_top))) {
        owner = CWnd::FromHandle(innermost);
        owner_top = innermost;
    }
    // Only an owner that was enabled is disabled and later enabled again. One already disabled by
    // an outer dialog must stay so when this one ends.
    const bool owner_was_enabled = owner_top && ::IsWindowEnabled(owner_top);
    const HWND focus_before = ::GetFocus();
    if (!CreateFromTemplate(*tpl, owner, true)) return -1;
    if (owner_was_enabled) ::EnableWindow(owner_top, FALSE);
    long idle = 0;
    // Copied because m_hWnd may be cleared if the window is destroyed while the loop runs, and the
    // handle is still needed to test for that and to leave the list.
    const HWND self = m_hWnd;
    g_modal_windows.push_back(self);
    // The loop ends on EndDialog or when the window is gone. While idle, the dialog gets
    // WM_KICKIDLE with a running count.
    const bool normal_end = fw::RunLoopUntil([&] { return _ended || !::IsWindow(self); },
                                             [&] { ::SendMessage(self, WM_KICKIDLE, 0, idle++); });
    std::erase(g_modal_windows, self);
    // The loop was ended from outside before the dialog had an answer, which counts as cancelled.
    if (!normal_end && !_ended) _result = IDCANCEL;
    // The owner is enabled before the dialog goes and before the focus returns, since the window
    // that gets the focus usually lies inside the owner and must be able to take input.
    if (owner_was_enabled && ::IsWindow(owner_top)) ::EnableWindow(owner_top, TRUE);
    if (m_hWnd) DestroyWindow();
    if (focus_before && ::IsWindow(focus_before)) ::SetFocus(focus_before);
    return _result;
}

void CDialog::EndDialog(int result) {
    _result = result;
    // Only marks the end: a modal window lives until DoModal has left its loop, so the handler
    // calling this can still use its controls. A modeless dialog is hidden, and destroying it is
    // left to its owner.
    _ended = true;
    if (!_modal && m_hWnd) ShowWindow(SW_HIDE);
    fw::ui::WakeLoop();
}

BOOL CDialog::OnInitDialog() {
    // An override that does not call the base leaves the controls without their values.
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // On a refused value the dialog stays open, with the focus already on the control to correct.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange dx(this, save_and_validate);
    // Variables exchanged before the refused one have been written already, so after FALSE they
    // can hold a mix of new and old values.
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control || !control->m_hWnd) return;
    ::SetFocus(control->m_hWnd);
    // Controls that report text selection get all their text selected, so typing replaces it.
    if (::SendMessage(control->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) {
        ::SendMessage(control->m_hWnd, EM_SETSEL, 0, -1);
    }
}

void CDialog::NextDlgCtrl() {
    if (CWnd* next = GetNextDlgTabItem(CWnd::GetFocus(), FALSE)) GotoDlgCtrl(next);
}

void CDialog::PrevDlgCtrl() {
    if (CWnd* previous = GetNextDlgTabItem(CWnd::GetFocus(), TRUE)) GotoDlgCtrl(previous);
}

void CDialog::SetDefID(UINT id) { ::SendMessage(m_hWnd, DM_SETDEFID, id, 0); }

DWORD CDialog::GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd) return FALSE;
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // Keys for windows outside this dialog are left to their own handling.
        if (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)) return IsDialogMessage(msg);
    }
    return FALSE;
}

BOOL CDialog::OnCmdMsg(UINT id, int code, void* extra) {
    // Handlers found by CWnd come first, so a handler for IDOK or IDCANCEL there replaces the
    // calls to OnOK and OnCancel below.
    if (CWnd::OnCmdMsg(id, code, extra)) return TRUE;
    if (code != CN_COMMAND) return FALSE;
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        // Closing the window is sent as the Cancel command, so it takes the same path as Escape
        // and the button, and an overridden OnCancel sees all three.
        case WM_CLOSE:
            ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
            return 0;
        case WM_ERASEBKGND: {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
            if (!dc) return 0;
            CRect client;
            GetClientRect(&client);
            dc->FillSolidRect(&client, fw::ui::ToColorRef(fw::ui::ThemeColour("panel")));
            return 1;
        }
        case DM_GETDEFID: {
            // The id set by DM_SETDEFID lives in the window's user data, with 0 for none. Derived
            // dialogs must not store anything of their own there.
            const LONG_PTR stored = ::GetWindowLongPtr(m_hWnd, GWLP_USERDATA);
            // The id is in the low word and the marker in the high word, which is how
            // IsDialogMessage takes them apart.
            if (stored) return MAKELRESULT(static_cast<int>(stored), DC_HASDEFID);
            // The button with BS_DEFPUSHBUTTON, else IDOK when there is one.
            HWND found = nullptr;
            EnumChildWindows(m_hWnd, [&](HWND h) {
                if (::GetClassName(h) == WC_BUTTON && (::GetWindowLongPtr(h, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                    found = h;
                    return false;
                }
                return true;
            });
            if (found) return MAKELRESULT(::GetDlgCtrlID(found), DC_HASDEFID);
            return ::GetDlgItem(m_hWnd, IDOK) ? MAKELRESULT(IDOK, DC_HASDEFID) : 0;
        }
        case DM_SETDEFID: {
            ::SetWindowLongPtr(m_hWnd, GWLP_USERDATA, static_cast<LONG_PTR>(wparam));
            EnumChildWindows(m_hWnd, [&](HWND h) {
                if (::GetClassName(h) != WC_BUTTON) return true;
                const DWORD type = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
                // Only plain and default push buttons change style, so that one at most looks like
                // the default. Setting the style on a check box or radio button would turn it into
                // a push button.
                if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
                    ::SendMessage(h, BM_SETSTYLE, ::GetDlgCtrlID(h) == static_cast<int>(wparam) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
                }
                return true;
            });
            return TRUE;
        }
        default:
            return CWnd::DefWindowProc(message, wparam, lparam);
    }
}

namespace {

// The id of the button a mnemonic letter names in the dialog, or 0.
HWND MnemonicControl(HWND dialog, QChar letter) {
    HWND found = nullptr;
    EnumChildWindows(dialog, [&](HWND h) {
        // Hidden and disabled controls are passed over, so the same letter can serve a later
        // control that is usable.
        if (!::IsWindowVisible(h) || !::IsWindowEnabled(h)) return true;
        const QString text = fw::ui::ToQString(::GetWindowText(h));
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '&') {
                // A doubled ampersand is a literal one. In "Save && &Quit" the pair is skipped and
                // the letter is Q.
                if (text[i + 1] == '&') {
                    ++i;
                    continue;
                }
                if (text[i + 1].toUpper() == letter.toUpper()) {
                    found = h;
                    return false;
                }
                // Only the first single ampersand of a text names a letter.
                break;
            }
        }
        return true;
    });
    return found;
}

bool IsPushButton(HWND h) {
    if (::GetClassName(h) != WC_BUTTON) return false;
    const DWORD type = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE)) & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

void PressButton(HWND dialog, int id, HWND button) {
    // A disabled button blocks its command, but a missing one does not: Escape works in a dialog
    // that has no Cancel button.
    if (button && !::IsWindowEnabled(button)) return;
    ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

// TRUE means the key has been used and the message must not be dispatched as well.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !::IsWindow(dialog)) return FALSE;
    if (msg->hwnd != dialog && !::IsChild(dialog, msg->hwnd)) return FALSE;
    CWnd* dlg = CWnd::FromHandle(dialog);
    // The control with the focus is asked which keys it wants; when the focus lies outside the
    // dialog, the window the message was sent to is asked.
    const HWND focus = ::GetFocus() && (::GetFocus() == dialog || ::IsChild(dialog, ::GetFocus())) ? ::GetFocus() : msg->hwnd;
    if (msg->message == WM_CHAR || msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) {
        // The characters of keys the dialog used are not passed on.
        const WPARAM key = msg->wParam;
        const LRESULT code = ::SendMessage(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(msg));
        if (msg->message == WM_CHAR && (key == '\t' || key == '\r' || key == 27) && !(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            // A control that wants Tab gets its character. Enter and Escape are held back, as the
            // key press before them has already been acted on.
            return !(key == '\t' && (code & DLGC_WANTTAB));
        }
        return FALSE;
    }
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    const UINT key = static_cast<UINT>(msg->wParam);
    const LRESULT code = ::SendMessage(focus, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(msg));
    const bool wants_all = (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) != 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (key) {
        case VK_TAB: {
            // Multi-line edits and the like may keep Tab for themselves; then the focus does not
            // move.
            if (wants_all || (code & DLGC_WANTTAB)) return FALSE;
            CWnd* next = dlg->GetNextDlgTabItem(CWnd::FromHandle(focus), shift ? TRUE : FALSE);
            if (next) {
                ::SetFocus(next->m_hWnd);
                if (::SendMessage(next->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(next->m_hWnd, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        case VK_RETURN: {
            if (wants_all) return FALSE;
            // A push button with the focus is pressed by Enter ahead of the dialog's default
            // button.
            if (IsPushButton(focus)) {
                PressButton(dialog, ::GetDlgCtrlID(focus), focus);
                return TRUE;
            }
            const LRESULT def = ::SendMessage(dialog, DM_GETDEFID, 0, 0);
            // Without a default the command is IDOK, which is sent even when the dialog has no
            // such button.
            const int id = HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(def)) : IDOK;
            PressButton(dialog, id, ::GetDlgItem(dialog, id));
            return TRUE;
        }
        case VK_ESCAPE: {
            if (wants_all) return FALSE;
            PressButton(dialog, IDCANCEL, ::GetDlgItem(dialog, IDCANCEL));
            return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (wants_all || (code & DLGC_WANTARROWS)) return FALSE;
            // Left and up go backwards, right and down forwards, within the group of the focused
            // control.
            CWnd* next = dlg->GetNextDlgGroupItem(CWnd::FromHandle(focus), key == VK_LEFT || key == VK_UP);
            if (next && next->m_hWnd != focus) {
                ::SetFocus(next->m_hWnd);
                // Moving to an automatic radio button also chooses it, so the arrows change the
                // selection and not just the focus. Plain radio buttons only get the focus.
                if ((::SendMessage(next->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) &&
                    ((next->GetStyle() & BS_TYPEMASK) == BS_AUTORADIOBUTTON)) {
                    ::SendMessage(next->m_hWnd, BM_CLICK, 0, 0);
                }
            }
            return TRUE;
        }
        default:
            break;
    }
    // Mnemonics: Alt+letter, or a letter where the focus takes no characters.
    const bool letter = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
    // Virtual key codes of letters and digits equal their capital characters, so the key is
    // compared with the text directly. In an edit control a bare S is typed, while Alt+S still
    // finds "&Save".
    if (letter && (msg->message == WM_SYSKEYDOWN || !(code & DLGC_WANTCHARS))) {
        const HWND target = MnemonicControl(dialog, QChar(static_cast<char16_t>(key)));
        if (!target) return msg->message == WM_SYSKEYDOWN ? FALSE : FALSE;
        // A label cannot take the focus, so its letter serves the field that follows it in Tab
        // order.
        if (::GetClassName(target) == WC_STATIC) {
            // A label's mnemonic moves to the control after it.
            if (CWnd* next = dlg->GetNextDlgTabItem(CWnd::FromHandle(target))) ::SetFocus(next->m_hWnd);
        } else if (::GetClassName(target) == WC_BUTTON) {
            ::SetFocus(target);
            ::SendMessage(target, BM_CLICK, 0, 0);
        } else {
            ::SetFocus(target);
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::IsDialogMessage(MSG* msg) { return ::IsDialogMessage(m_hWnd, msg); }

bool EndsKeyWalk(HWND window) {
    // True only for a top-level window whose permanent object is a dialog or property sheet. A
    // handle without such an object gives null, which both casts pass on as false.
    if (!window || (::GetWindowLongPtr(window, GWL_STYLE) & WS_CHILD)) return false;
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    return dynamic_cast<CDialog*>(wnd) || dynamic_cast<CPropertySheet*>(wnd);
}

// --- Message boxes ------------------------------------------------------------------------

namespace {

std::mutex g_answerer_lock;
// Guarded by g_answerer_lock, since message boxes can be asked for on any thread. Callers copy it
// out and run the copy unlocked, so an answerer may itself install another or open a box.
std::function<std::optional<int>(const fw::MessageBoxRequest&)> g_answerer;

struct ButtonSpec {
    int id;
    const char* text;
};

std::vector<ButtonSpec> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
        case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
        case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
        default: return {{IDOK, "OK"}};
    }
}

class MessageBoxDialog : public CDialog {
public:
    MessageBoxDialog(UINT type, std::vector<ButtonSpec> buttons) : _type(type), _buttons(std::move(buttons)) {}
    // The default button has the focus from the start.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Limited to the last button: a masked value of 0x100 gives index 1, and with a single
        // button that becomes 0.
        const std::size_t index = std::min<std::size_t>((_type & MB_DEFMASK) >> 8, _buttons.size() - 1);
        GotoDlgCtrl(GetDlgItem(_buttons[index].id));
        // Tells CreateFromTemplate that the focus has been set, or it would move to the first
        // control.
        return FALSE;
    }
    BOOL OnCmdMsg(UINT id, int code, void* extra) override {
        if (code == CN_COMMAND) {
            for (const auto& b : _buttons) {
                if (static_cast<int>(id) == b.id) {
                    EndDialog(b.id);
                    return TRUE;
                }
            }
            if (id == IDCANCEL) {
                // Escape and closing answer the box's way out.
                const auto& b = _buttons;
                const bool has_no = std::any_of(b.begin(), b.end(), [](const ButtonSpec& s) { return s.id == IDNO; });
                // With an OK button alone, leaving means OK; with Yes and No it means No. Abort,
                // Retry and Ignore have no neutral answer, so the command is swallowed and the box
                // stays open.
                if ((_type & MB_TYPEMASK) == MB_OK) EndDialog(IDOK);
                else if (has_no && (_type & MB_TYPEMASK) == MB_YESNO) EndDialog(IDNO);
                return TRUE;
            }
        }
        // Goes past CDialog on purpose of the answers above: its handling of IDOK and IDCANCEL
        // would end the box with an id that is not among its buttons.
        return CWnd::OnCmdMsg(id, code, extra);
    }

private:
    UINT _type;
    std::vector<ButtonSpec> _buttons;
};

int ShowMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    const auto buttons = ButtonsOf(type);
    const CSize base = fw::DialogBaseUnits();
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // The text is wrapped at 360 pixels and measured in the font set above; the box takes its size
    // from the result.
    const QRect text_box = metrics.boundingRect(QRect(0, 0, 360, 2000), Qt::TextWordWrap, fw::ui::ToQString(text));
    // Converts pixels back to dialog units, rounding up so the text is not cut: with a base width
    // of 6, 100 pixels become 67 units, which map to 100 pixels again.
    auto to_dx = [&](int px) { return (px * 4 + base.cx - 1) / base.cx; };
    auto to_dy = [&](int px) { return (px * 8 + base.cy - 1) / base.cy; };
    const int button_w = 50, button_h = 14, gap = 4, margin = 10;
    // One gap fewer than buttons: three of them take 3 * 54 - 4 = 158 units.
    const int buttons_w = static_cast<int>(buttons.size()) * (button_w + gap) - gap;
    const int text_w = std::max(to_dx(text_box.width()) + 2, 60);
    // The wider of text and button row decides. A short text with OK and Cancel has a row of 104
    // and thus a width of 124.
    const int width = std::max(text_w, buttons_w) + 2 * margin;
    const int text_h = std::max(to_dy(text_box.height()) + 2, 10);
    fw::DialogTemplate tpl;
    tpl.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    tpl.cx = width;
    tpl.cy = margin + text_h + 2 * gap + button_h + margin;
    tpl.caption = caption.empty() ? std::string("Framewell") : caption;
    fw::DialogItemTemplate label;
    label.class_name = WC_STATIC;
    label.text = text;
    label.id = 0xFFFF;
    label.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOTIFY;
    label.x = margin;
    label.y = margin;
    label.cx = width - 2 * margin;
    label.cy = text_h;
    tpl.items.push_back(label);
    const int default_index = static_cast<int>(((type & MB_DEFMASK) >> 8));
    // The row is aligned to the right margin: in a box 124 wide, two buttons start at 10 and 64.
    int x = width - margin - buttons_w;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        fw::DialogItemTemplate b;
        b.class_name = WC_BUTTON;
        b.text = buttons[i].text;
        b.id = buttons[i].id;
        b.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (static_cast<int>(i) == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        // The first button opens a group, so the arrow keys move among the buttons and leave the
        // label out.
        if (i == 0) b.style |= WS_GROUP;
        b.x = x;
        b.y = margin + text_h + 2 * gap;
        b.cx = button_w;
        b.cy = button_h;
        tpl.items.push_back(b);
        x += button_w + gap;
    }
    MessageBoxDialog box(type, buttons);
    box.InitModalIndirect(tpl, CWnd::FromHandle(owner));
    const INT_PTR result = box.DoModal();
    // A box that could not be created answers as cancelled, so callers never see the -1 of
    // DoModal.
    return result < 0 ? IDCANCEL : static_cast<int>(result);
}

}  // namespace

namespace fw {

void SetMessageBoxAnswerer(std::function<std::optional<int>(const MessageBoxRequest&)> answerer) {
    std::lock_guard guard(g_answerer_lock);
    g_answerer = std::move(answerer);
}

std::optional<int> AnswerMessageBox(const MessageBoxRequest& request) {
    std::function<std::optional<int>(const MessageBoxRequest&)> answerer;
    {
        std::lock_guard guard(g_answerer_lock);
        answerer = g_answerer;
    }
    // Without an answerer the result is empty, the same as from an answerer that declines.
    return answerer ? answerer(request) : std::nullopt;
}

}  // namespace fw

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    std::function<std::optional<int>(const fw::MessageBoxRequest&)> answerer;
    {
        std::lock_guard guard(g_answerer_lock);
        answerer = g_answerer;
    }
    // Asked first, on the calling thread and even when no interface runs. An empty answer lets the
    // real box appear.
    if (answerer) {
        if (auto answer = answerer(fw::MessageBoxRequest{text, caption, type})) return *answer;
    }
    if (!fw::UiStarted()) {
        fw::TracePrintf("MessageBox - no interface to show: %s\n", text.c_str());
        // With nothing to show, the answer is IDCANCEL whatever buttons were asked for, so callers
        // must be ready for it.
        return IDCANCEL;
    }
    if (!fw::IsUiThread()) {
        // Shared because a promise cannot be copied into the lambda. The lambda also holds its own
        // copies of the text and caption.
        auto promise = std::make_shared<std::promise<int>>();
        auto future = promise->get_future();
        fw::RunOnUiThread([=] { promise->set_value(ShowMessageBox(owner, text, caption, type)); });
        // Blocks this thread until the user has answered, so it must not hold anything the
        // interface thread waits for.
        return future.get();
    }
    return ShowMessageBox(owner, text, caption, type);
}

int AfxMessageBox(const std::string& text, UINT type, UINT) {
    CWnd* main = AfxGetMainWnd();
    // The application's name is the caption, with a fixed one when there is no application object
    // or its name is empty.
    const std::string caption = AfxGetApp() && !AfxGetApp()->m_pszAppName.empty() ? AfxGetApp()->m_pszAppName : "Framewell";
    return MessageBox(main ? main->m_hWnd : nullptr, text, caption, type);
}
