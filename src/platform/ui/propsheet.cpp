// Property sheets: a dialog of tabs whose pages are child dialogs from templates.

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_record.h"

namespace {
constexpr int kMargin = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;
}  // namespace

// Only the template id is used; the template itself is looked up when the sheet needs the page's
// caption, size or window.
CPropertyPage::CPropertyPage(UINT template_id, UINT) : CDialog(template_id, nullptr) {}

// The page keeps this template, and the sheet prefers it to a lookup by id.
CPropertyPage::CPropertyPage(const fw::DialogTemplate& dialog_template) : CDialog() { _indirect = dialog_template; }

// The sheet holds plain pointers and does not own its pages, so a page that dies first has to take
// itself off the list.
CPropertyPage::~CPropertyPage() {
    if (_sheet) _sheet->ForgetPage(this);
}

BOOL CPropertyPage::OnSetActive() {
    if (!_created) return FALSE;
    return TRUE;
}

// Moves the controls' values into the page's members. When that fails, the sheet stays on this
// page and does not apply.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

// Runs for both OK and Apply, so an OnOK overridden in a derived page is called each time the
// changes are applied, not only when the sheet closes.
BOOL CPropertyPage::OnApply() {
    OnOK();
    _modified = false;
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// A page does not end itself: the sheet's buttons decide.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }

// The sheet looks at all its pages again, so clearing this flag does not grey Apply while another
// page is still modified.
void CPropertyPage::SetModified(BOOL changed) {
    _modified = changed != FALSE;
    if (_sheet) _sheet->PageChanged();
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wparam, LPARAM lparam) {
    if (!_sheet) return 0;
    // Siblings are asked in page order until one answers with something other than 0. Pages
    // without a window are passed over, which includes those not shown yet.
    for (int i = 0; i < _sheet->GetPageCount(); ++i) {
        CPropertyPage* page = _sheet->GetPage(i);
        if (page == this || !page->m_hWnd) continue;
        if (const LRESULT r = page->SendMessage(PSM_QUERYSIBLINGS, wparam, lparam)) return r;
    }
    return 0;
}

// Only the look of the buttons changes: the one that now reads Close keeps the id IDOK, so
// pressing it still applies the pages.
void CPropertyPage::CancelToClose() {
    if (!_sheet || !_sheet->m_hWnd) return;
    if (CWnd* ok = _sheet->GetDlgItem(IDOK)) ok->SetWindowText("Close");
    if (CWnd* cancel = _sheet->GetDlgItem(IDCANCEL)) cancel->EnableWindow(FALSE);
}

// The initial page is not checked here, since pages are added later; OnInitDialog brings it into
// range.
CPropertySheet::CPropertySheet(const std::string& caption, CWnd* parent, UINT select_page)
    : _caption(caption), _parent(parent), _initial(static_cast<int>(select_page)) {}

// The pages may outlive the sheet. Clearing their back pointers keeps their destructors from
// calling into a sheet that is gone.
CPropertySheet::~CPropertySheet() {
    if (m_hWnd) DestroyWindow();
    for (CPropertyPage* page : _pages) page->_sheet = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    // A null page, or one already in this sheet, is ignored.
    if (!page || GetPageIndex(page) >= 0) return;
    page->_sheet = this;
    _pages.push_back(page);
    // On an open sheet the page gets its tab at once, but its window is made only when it is first
    // selected.
    if (_tabs && _tabs->m_hWnd) {
        _tabs->InsertItem(static_cast<int>(_pages.size()) - 1, page->m_strCaption);
        LayOut();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

// Called from the page's destructor, so it uses the pointer only to find the entry and leaves the
// page itself alone. Unlike RemovePage, it selects no other page.
void CPropertySheet::ForgetPage(CPropertyPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0) return;
    _pages.erase(_pages.begin() + index);
    if (_tabs && _tabs->m_hWnd) _tabs->DeleteItem(index);
    if (_active == index) {
        _active = -1;
    } else if (_active > index) {
        // The pages behind the removed one move down by one: with page 2 active, taking out page 0
        // makes the active index 1.
        --_active;
    }
}

void CPropertySheet::RemovePage(int index) {
    if (index < 0 || index >= GetPageCount()) return;
    CPropertyPage* page = _pages[static_cast<std::size_t>(index)];
    if (page->m_hWnd) page->DestroyWindow();
    page->_created = false;
    page->_sheet = nullptr;
    _pages.erase(_pages.begin() + index);
    if (_tabs && _tabs->m_hWnd) _tabs->DeleteItem(index);
    if (_active == index) {
        // Reset first, so that SetActivePage does not ask the removed page's successor to give up
        // the focus, nor take an equal index for the page already shown. Removing the last of
        // three pages while it is active selects min(2, 1) = 1.
        _active = -1;
        if (!_pages.empty()) SetActivePage(std::min(index, GetPageCount() - 1));
    } else if (_active > index) {
        --_active;
    }
}

int CPropertySheet::GetPageCount() const { return static_cast<int>(_pages.size()); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? _pages[static_cast<std::size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(_active); }
int CPropertySheet::GetActiveIndex() const { return _active; }

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    auto it = std::find(_pages.begin(), _pages.end(), page);
    return it == _pages.end() ? -1 : static_cast<int>(it - _pages.begin());
}

CTabCtrl* CPropertySheet::GetTabControl() const { return _tabs.get(); }

void CPropertySheet::SetTitle(const std::string& title) {
    _caption = title;
    if (m_hWnd) SetWindowText(title);
}

// A page that is not in the sheet has index -1, for which the other overload returns FALSE.
BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

BOOL CPropertySheet::SetActivePage(int index) {
    CPropertyPage* next = GetPage(index);
    if (!next) return FALSE;
    // Before the window exists, the choice is only remembered; OnInitDialog selects that page
    // later.
    if (!m_hWnd) {
        _initial = index;
        return TRUE;
    }
    if (index == _active) return TRUE;
    if (CPropertyPage* current = GetActivePage()) {
        // A page may refuse to be left, for instance because its data does not validate. The tab
        // control may already show the new tab, so the old one is selected again.
        if (!current->OnKillActive()) {
            if (_tabs) _tabs->SetCurSel(_active);
            return FALSE;
        }
        current->ShowWindow(SW_HIDE);
    }
    // A page's window is made the first time the page is selected; from then on it is only hidden
    // and shown.
    if (!next->_created) {
        const fw::DialogTemplate* found = next->_indirect ? &*next->_indirect : fw::FindDialogTemplate(static_cast<int>(next->_template_id));
        if (!found) {
            fw::TracePrintf("CPropertySheet - no template for page %d\n", index);
            return FALSE;
        }
        // A copy, so that the changes below do not reach the template that others may use.
        fw::DialogTemplate page_template = *found;
        // A template may describe a dialog of its own. Without the popup and caption styles it can
        // live as a child of the sheet, and without WS_VISIBLE it stays hidden until LayOut has
        // placed it. DS_CONTROL marks it as a dialog that works as a control inside another.
        page_template.style = (page_template.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
        page_template.x = 0;
        page_template.y = 0;
        if (next->m_strCaption.empty()) next->m_strCaption = page_template.caption;
        if (!next->CreateIndirect(page_template, this)) return FALSE;
        // Lets dialog navigation go into the page's controls instead of treating the page as a
        // single control.
        next->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
        next->_created = true;
        if (_tabs) {
            // The tab shows the page's own caption once it is known.
            const int tab = GetPageIndex(next);
            _tabs->DeleteItem(tab);
            _tabs->InsertItem(tab, next->m_strCaption);
        }
    }
    // Set before OnSetActive runs, so that a page asking the sheet for its active page there
    // already finds itself.
    _active = index;
    if (_tabs) _tabs->SetCurSel(index);
    LayOut();
    if (!next->OnSetActive()) return FALSE;
    next->ShowWindow(SW_SHOW);
    if (CWnd* first = next->GetNextDlgTabItem(nullptr)) ::SetFocus(first->m_hWnd);
    return TRUE;
}

// Can be called repeatedly: it runs after a page is added, after each change of page and once
// during creation.
void CPropertySheet::LayOut() {
    if (!m_hWnd || !_tabs) return;
    // The sheet is as large as its largest page, which needs its template.
    CSize page_size(240, 160);
    for (CPropertyPage* page : _pages) {
        const fw::DialogTemplate* t = page->_indirect ? &*page->_indirect : fw::FindDialogTemplate(static_cast<int>(page->_template_id));
        if (!t) continue;
        // Template sizes are in dialog units, so they are mapped to pixels before being compared.
        // The largest width and the largest height may come from different pages.
        RECT r{0, 0, t->cx, t->cy};
        page->MapDialogRect(&r);
        page_size.cx = std::max<LONG>(page_size.cx, r.right);
        page_size.cy = std::max<LONG>(page_size.cy, r.bottom);
    }
    RECT strip{0, 0, 0, 0};
    _tabs->AdjustRect(FALSE, &strip);
    const int tab_height = strip.top;
    const int width = page_size.cx + 2 * kMargin;
    const int height = kMargin + tab_height + page_size.cy + kMargin + kButtonHeight + kMargin;
    // A sheet that made itself larger (room of its own below the pages) keeps that size.
    CRect client;
    GetClientRect(&client);
    // The size here only grows, so a sheet enlarged by a derived class does not shrink back at the
    // next change of page.
    const int sheet_width = std::max<int>(width, client.Width()), sheet_height = std::max<int>(height, client.Height());
    if (client.Width() != sheet_width || client.Height() != sheet_height) {
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, sheet_width, sheet_height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    _tabs->MoveWindow(kMargin, kMargin, page_size.cx, tab_height);
    for (CPropertyPage* page : _pages) {
        if (page->m_hWnd) page->MoveWindow(kMargin, kMargin + tab_height, page_size.cx, page_size.cy);
    }
    // The sheet's own shown buttons, right-aligned in their order; a derived sheet places its own.
    std::vector<CButton*> row;
    for (CButton* b : {_own_ok.get(), _own_cancel.get(), _own_apply.get(), _own_help.get()})
        if (b && b->m_hWnd && (b->GetStyle() & WS_VISIBLE)) row.push_back(b);
    // The row ends one margin before `width`: with pages 400 wide, width is 416, three buttons
    // start at 140, and the last ends at 140 + 2 * 92 + 84 = 408. It is measured from the pages
    // and not from an enlarged sheet, so extra room stays free to the right and below.
    int x = width - kMargin - static_cast<int>(row.size()) * (kButtonWidth + kMargin) + kMargin;
    const int y = height - kMargin - kButtonHeight;
    for (CButton* b : row) {
        b->MoveWindow(x, y, kButtonWidth, kButtonHeight);
        x += kButtonWidth + kMargin;
    }
}

BOOL CPropertySheet::Create(CWnd* parent, DWORD style) {
    if (m_hWnd) return FALSE;
    // The argument comes first, then the constructor's parent, then the main window. One that has
    // no window yet cannot be an owner and is dropped.
    CWnd* owner = parent ? parent : (_parent ? _parent : AfxGetMainWnd());
    if (owner && !owner->m_hWnd) owner = nullptr;
    // Created hidden and 1 by 1 in size; LayOut brings it to its real size before DoModal shows
    // it.
    if (!CreateEx(WS_EX_CONTROLPARENT, WC_DIALOG, _caption.c_str(), (style & ~WS_VISIBLE) | WS_POPUP, RECT{0, 0, 1, 1}, owner, 0)) {
        return FALSE;
    }
    _tabs = std::make_unique<CTabCtrl>();
    _tabs->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | _tab_style, RECT{0, 0, 10, 10}, this, AFX_IDC_TAB_CONTROL);
    for (CPropertyPage* page : _pages) {
        const fw::DialogTemplate* t = page->_indirect ? &*page->_indirect : fw::FindDialogTemplate(static_cast<int>(page->_template_id));
        // The tabs need captions before the pages have windows, so a missing one is read from the
        // template.
        if (page->m_strCaption.empty() && t) page->m_strCaption = t->caption;
        _tabs->InsertItem(_tabs->GetItemCount(), page->m_strCaption);
    }
    HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    auto button = [&](std::unique_ptr<CButton>& own, CButton*& b, const char* text, int id, DWORD kind, bool shown) {
        // A button supplied by SheetButton is used in place of one made here. `own` then gets no
        // button, so LayOut leaves the supplied one where its owner puts it.
        b = SheetButton(id);
        if (!b) {
            own = std::make_unique<CButton>();
            b = own.get();
        }
        b->Create(text, WS_CHILD | (shown ? WS_VISIBLE : 0) | WS_TABSTOP | kind, RECT{0, 0, 10, 10}, this,
                  static_cast<UINT>(id));
        ::SendMessage(b->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    button(_own_ok, _ok, "OK", IDOK, BS_DEFPUSHBUTTON, true);
    button(_own_cancel, _cancel, "Cancel", IDCANCEL, BS_PUSHBUTTON, true);
    button(_own_apply, _apply, "&Apply", ID_APPLY_NOW, BS_PUSHBUTTON, true);
    // Hidden, and LayOut counts only buttons with WS_VISIBLE, so it takes no room in the row until
    // it is shown.
    button(_own_help, _help, "Help", IDHELP, BS_PUSHBUTTON, false);
    _apply->EnableWindow(FALSE);
    LayOut();
    // Called once the tabs, buttons and layout exist, because selecting the first page uses them.
    // Centring follows, when the size is known.
    OnInitDialog();
    CenterWindow(owner);
    return TRUE;
}

BOOL CPropertySheet::OnInitDialog() {
    // The index left from an earlier run would make SetActivePage believe that the page is already
    // shown.
    _active = -1;
    // With 3 pages an initial index of 5 becomes 2. Without pages it becomes 0, and SetActivePage
    // returns FALSE.
    return SetActivePage(std::clamp(_initial, 0, std::max(0, GetPageCount() - 1)));
}

INT_PTR CPropertySheet::DoModal() {
    if (!fw::IsUiThread()) return -1;
    // The three fields are set before Create, so that an EndDialog called during OnInitDialog is
    // not lost.
    _modal = true;
    _ended = false;
    _result = IDCANCEL;
    CWnd* owner = _parent ? _parent : AfxGetMainWnd();
    if (owner && !owner->m_hWnd) owner = nullptr;
    if (!Create(owner)) return -1;
    const HWND owner_top = owner ? owner->GetTopLevelParent()->m_hWnd : nullptr;
    // An owner that was disabled before stays disabled afterwards.
    const bool owner_enabled = owner_top && ::IsWindowEnabled(owner_top);
    if (owner_enabled) ::EnableWindow(owner_top, FALSE);
    ShowWindow(SW_SHOW);
    const HWND self = m_hWnd;
    long idle = 0;
    // While the loop is idle, the sheet gets WM_KICKIDLE with a rising count, so that it can
    // update its controls.
    fw::RunLoopUntil([&] { return _ended || !::IsWindow(self); }, [&] { ::SendMessage(self, WM_KICKIDLE, 0, idle++); });
    // Enabled before the sheet is destroyed, so that the activation can go back to the owner.
    if (owner_enabled && ::IsWindow(owner_top)) ::EnableWindow(owner_top, TRUE);
    if (m_hWnd) DestroyWindow();
    // The page windows went with the sheet. Clearing the flags makes the next DoModal build them
    // again.
    for (CPropertyPage* page : _pages) page->_created = false;
    _modal = false;
    return _result;
}

void CPropertySheet::EndDialog(int result) {
    _result = result;
    _ended = true;
    // A modal sheet keeps its window until DoModal's loop has ended and destroys it there; a
    // modeless one has no such loop and goes at once.
    if (!_modal && m_hWnd) DestroyWindow();
    fw::ui::WakeLoop();
}

bool CPropertySheet::Apply() {
    // The active page has to hand over its data first; if it refuses, no page is applied.
    if (CPropertyPage* current = GetActivePage(); current && !current->OnKillActive()) return false;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = GetPage(i);
        // A page that was never shown has no controls and nothing entered, so it is passed over.
        if (!page->_created) continue;
        if (!page->OnApply()) {
            // The failing page is brought up for the user. Pages before it have already applied
            // their changes.
            SetActivePage(i);
            return false;
        }
    }
    if (_apply && _apply->m_hWnd) _apply->EnableWindow(FALSE);
    return true;
}

BOOL CPropertySheet::PressButton(int button) {
    switch (button) {
        case IDOK:
            if (Apply()) EndDialog(IDOK);
            return TRUE;
        case ID_APPLY_NOW:
            Apply();
            return TRUE;
        case IDCANCEL: {
            // All pages are asked before the first is reset, so a refusal leaves every page as it
            // was. TRUE then means that the button was handled, not that the sheet closed.
            for (CPropertyPage* page : _pages) {
                if (page->_created && !page->OnQueryCancel()) return TRUE;
            }
            for (CPropertyPage* page : _pages) {
                if (page->_created) page->OnReset();
            }
            EndDialog(IDCANCEL);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

void CPropertySheet::PageChanged() {
    bool any = false;
    for (CPropertyPage* page : _pages) any |= page->IsModified();
    if (_apply && _apply->m_hWnd) _apply->EnableWindow(any);
}

BOOL CPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    // IDHELP is not among these ids and goes on to CWnd.
    if (HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW)) return PressButton(id);
    return CWnd::OnCommand(wparam, lparam);
}

BOOL CPropertySheet::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (header && header->code == TCN_SELCHANGE && _tabs && header->hwndFrom == _tabs->m_hWnd) {
        SetActivePage(_tabs->GetCurSel());
        return TRUE;
    }
    return CWnd::OnNotify(wparam, lparam, result);
}

BOOL CPropertySheet::PreTranslateMessage(MSG* msg) {
    if (!m_hWnd) return FALSE;
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd))) {
        // Ctrl+Tab moves between pages.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && GetPageCount() > 1) {
            // Backwards is a step of count - 1: with 4 pages, from page 0, (0 + 3) % 4 gives page
            // 3.
            const int step = GetKeyState(VK_SHIFT) < 0 ? GetPageCount() - 1 : 1;
            SetActivePage((_active + step) % GetPageCount());
            return TRUE;
        }
        return ::IsDialogMessage(m_hWnd, msg);
    }
    return FALSE;
}

// Takes the same way as Cancel, so that pages can refuse here too and are reset before the sheet
// ends.
void CPropertySheet::OnClose() { PressButton(IDCANCEL); }

BOOL CPropertyPage::PreTranslateMessage(MSG* msg) {
    // The sheet handles the keys of its pages, so that Ctrl+Tab works inside a page and Tab can
    // move on from the page's controls to the sheet's buttons.
    if (_sheet && _sheet->m_hWnd) return _sheet->PreTranslateMessage(msg);
    return CDialog::PreTranslateMessage(msg);
}
