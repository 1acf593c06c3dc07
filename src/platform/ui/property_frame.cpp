// The frame of objects' property pages: the tabs, the pages' windows inside, and the three buttons.

#include "platform/ui/property_frame.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/object/memory.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_record.h"

namespace fw {

namespace {

// Sizes in pixels. LayOut uses them both for the frame's size and for the places of its children,
// so the two stay in step.
constexpr int kMargin = 8;
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 28;
// A page that gives no size of its own still gets a usable area.
constexpr SIZE kSmallestPage{200, 120};

// The frame's face towards one page. It outlives the frame when the page keeps it, so the frame
// detaches itself when it closes.
class Site final : public ComObject<IPropertyPageSite> {
public:
    explicit Site(std::function<void()> changed) : _changed(std::move(changed)) {}
    HRESULT OnStatusChange(DWORD flags) override {
        // The flags only say that something changed. The frame then asks the pages themselves
        // through IsPageDirty, so no dirty state is kept here.
        if ((flags & (PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE)) && _changed) _changed();
        return S_OK;
    }
    // The callback holds a plain pointer to the frame. After this call, a late status change from
    // a page still gets S_OK but reaches nothing.
    void Detach() { _changed = nullptr; }

private:
    std::function<void()> _changed;
};

}  // namespace

// Owns the pages and the window around them. End only records the result and marks the frame
// closed; Close, called by RunModal, by a failed opening and by the destructor, releases the pages
// and destroys the window.
class PropertyFrame::FrameWindow : public CWnd {
public:
    struct Page {
        ComPtr<IPropertyPage> page;
        ComPtr<Site> site;
        std::string title;
        SIZE size{};
        // Set while Deactivate is still owed to the page. It also decides whether SelectPage
        // activates the page or merely shows it again.
        bool activated = false;
    };

    // Close runs here while the members it uses still exist. After an earlier Close it finds no
    // pages and no window left to take down.
    ~FrameWindow() override { Close(IDCANCEL); }

    // The pages are made before the window, because MakeWindow needs their titles for the tabs and
    // their sizes for the layout.
    HRESULT Open(HWND owner, POINT at, const std::string& caption, std::span<IUnknown* const> objects,
                 std::span<const CLSID> page_ids) {
        if (!IsUiThread()) return E_UNEXPECTED;
        if (objects.empty() || page_ids.empty()) return E_INVALIDARG;
        _closed = false;
        _result = IDCANCEL;
        // A page that fails is skipped, so indexes count the pages that were kept: if the second
        // of three ids fails, index 1 is the third id.
        for (const CLSID& id : page_ids) AddPage(id, objects);
        if (_pages.empty()) return E_FAIL;
        if (!MakeWindow(owner, at, caption)) {
            Close(IDCANCEL);
            return E_FAIL;
        }
        // The opening fails if the first page cannot be activated. A later page that fails to
        // activate only leaves the frame on the page it had.
        if (!SelectPage(0)) {
            Close(IDCANCEL);
            return E_FAIL;
        }
        ShowWindow(SW_SHOW);
        return S_OK;
    }

    int RunModal() {
        if (!m_hWnd) return _result;
        // Kept apart because m_hWnd may no longer hold the handle once the window is destroyed,
        // while the loop still has to test it.
        const HWND self = m_hWnd;
        CWnd* owner = _owner && ::IsWindow(_owner) ? CWnd::FromHandle(_owner) : nullptr;
        const HWND owner_top = owner ? owner->GetTopLevelParent()->m_hWnd : nullptr;
        // Remembered so that an owner which was already disabled, say by an outer modal loop, is
        // not enabled when this one ends.
        const bool owner_enabled = owner_top && ::IsWindowEnabled(owner_top);
        if (owner_enabled) ::EnableWindow(owner_top, FALSE);
        RunLoopUntil([&] { return _closed || !::IsWindow(self); });
        // The owner is enabled before the frame's window goes, so that Windows can activate it and
        // does not turn to another application's window.
        if (owner_enabled && ::IsWindow(owner_top)) ::EnableWindow(owner_top, TRUE);
        Close(_result);
        return _result;
    }

    bool IsOpen() const { return m_hWnd != nullptr && !_closed; }
    int PageCount() const { return static_cast<int>(_pages.size()); }
    std::string PageTitle(int index) const {
        return index >= 0 && index < PageCount() ? _pages[static_cast<size_t>(index)].title : std::string();
    }
    int ActivePage() const { return _current; }

    // This depends on SelectPage hiding the page it leaves: visibility is what tells the current
    // page's window from those of the other activated pages.
    HWND PageWindow() const {
        if (_current < 0) return nullptr;
        // The page's window is the frame's child that is neither the tabs nor a button.
        HWND found = nullptr;
        for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (child == _tabs->m_hWnd || child == _ok->m_hWnd || child == _cancel->m_hWnd || child == _apply->m_hWnd)
                continue;
            if (::IsWindowVisible(child)) found = child;
        }
        return found;
    }

    bool SelectPage(int index) {
        if (!m_hWnd || index < 0 || index >= PageCount()) return false;
        if (index == _current) return true;
        // The pages share one rectangle, so the old one is hidden before the next appears.
        if (_current >= 0) _pages[static_cast<size_t>(_current)].page->Show(SW_HIDE);
        Page& next = _pages[static_cast<size_t>(index)];
        if (!next.activated) {
            const HRESULT hr = next.page->Activate(m_hWnd, &_page_area, TRUE);
            if (FAILED(hr)) {
                TracePrintf("PropertyFrame - page %d does not open (0x%08x)\n", index, static_cast<unsigned>(hr));
                // A click has already moved the tab selection by now, so both the old page and its
                // tab are put back. _current has not changed yet.
                if (_current >= 0) _pages[static_cast<size_t>(_current)].page->Show(SW_SHOW);
                _tabs->SetCurSel(_current);
                return false;
            }
            next.activated = true;
        } else {
            next.page->Show(SW_SHOW);
        }
        // Set before the tab is selected, so that a selection notice for this index would end at
        // the check for the current page.
        _current = index;
        _tabs->SetCurSel(index);
        if (const HWND page = PageWindow()) {
            if (const HWND first = FirstTabStop(page)) ::SetFocus(first);
        }
        return true;
    }

    void PressButton(int button) {
        switch (button) {
            case IDOK:
                if (ApplyAll()) End(IDOK);
                break;
            case ID_APPLY_NOW:
                ApplyAll();
                break;
            case IDCANCEL:
                End(IDCANCEL);
                break;
            default:
                break;
        }
    }

    // Takes the pages' windows away and lets the pages go: they keep no object or site of the frame.
    void Close(int result) {
        // RunModal passes _result back in, so that closing after OK does not turn the answer into
        // IDCANCEL.
        _result = result;
        _closed = true;
        // Each page loses its window first, then its objects, then its site. _pages stays whole
        // during the loop because a page may report a status while it lets go, and PageChanged
        // walks all of them.
        for (Page& page : _pages) {
            if (page.activated) page.page->Deactivate();
            page.activated = false;
            page.page->SetObjects(0, nullptr);
            page.page->SetPageSite(nullptr);
            page.site->Detach();
        }
        // Emptied before the window is destroyed, so that handlers which run during the
        // destruction find no current page to call.
        _pages.clear();
        _current = -1;
        if (m_hWnd) DestroyWindow();
    }

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override {
        const int id = LOWORD(wparam);
        // BN_CLICKED is 0, and Enter and Esc, which IsDialogMessage turns into button commands,
        // arrive in the same form as a click.
        if (HIWORD(wparam) == BN_CLICKED && (id == IDOK || id == IDCANCEL || id == ID_APPLY_NOW)) {
            PressButton(id);
            return TRUE;
        }
        return CWnd::OnCommand(wparam, lparam);
    }

    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override {
        auto* header = reinterpret_cast<NMHDR*>(lparam);
        if (header && header->code == TCN_SELCHANGE && _tabs && header->hwndFrom == _tabs->m_hWnd) {
            // The tab control has already changed its selection when this notice comes; SelectPage
            // puts it back if the page does not open.
            SelectPage(_tabs->GetCurSel());
            return TRUE;
        }
        return CWnd::OnNotify(wparam, lparam, result);
    }

    BOOL PreTranslateMessage(MSG* msg) override {
        if (!m_hWnd || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
        if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && PageCount() > 1) {
            // Going back is a step of count - 1, which keeps the sum from becoming negative: with
            // 3 pages, from page 0, (0 + 2) % 3 gives page 2.
            const int step = GetKeyState(VK_SHIFT) < 0 ? PageCount() - 1 : 1;
            SelectPage((_current + step) % PageCount());
            return TRUE;
        }
        // The page is asked first, since IsDialogMessage would otherwise take keys such as Tab,
        // Enter and Esc before the page could use them.
        if (_current >= 0 && _pages[static_cast<size_t>(_current)].page->TranslateAccelerator(msg) == S_OK) return TRUE;
        return ::IsDialogMessage(m_hWnd, msg);
    }

    // Only marks the frame closed, so the window is not destroyed from inside its own message
    // handler.
    void OnClose() override { End(IDCANCEL); }

private:
    // The site is set before the objects, so the page can already report changes while it takes
    // them. A page that refuses the objects has its site taken away again before it is dropped.
    void AddPage(const CLSID& id, std::span<IUnknown* const> objects) {
        Page entry;
        HRESULT hr = CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::kIid,
                                      reinterpret_cast<void**>(entry.page.ReleaseAndGetAddressOf()));
        if (FAILED(hr) || !entry.page) {
            TracePrintf("PropertyFrame - no page %s (0x%08x)\n", GuidToString(id).c_str(), static_cast<unsigned>(hr));
            return;
        }
        entry.site = ComPtr<Site>(new Site([this] { PageChanged(); }));
        if (FAILED(entry.page->SetPageSite(entry.site.Get()))) return;
        hr = entry.page->SetObjects(static_cast<ULONG>(objects.size()), const_cast<IUnknown**>(objects.data()));
        if (FAILED(hr)) {
            TracePrintf("PropertyFrame - page %s refuses the objects (0x%08x)\n", GuidToString(id).c_str(),
                        static_cast<unsigned>(hr));
            entry.page->SetPageSite(nullptr);
            entry.site->Detach();
            return;
        }
        // Starts zeroed so that strings the page leaves out stay null, which CoTaskMemFree
        // accepts. If GetPageInfo fails, the page is still added, with an empty title and no size
        // of its own.
        PROPPAGEINFO info{};
        info.cb = sizeof(info);
        if (SUCCEEDED(entry.page->GetPageInfo(&info))) {
            if (info.pszTitle) entry.title = Utf16ToUtf8(info.pszTitle);
            entry.size = info.size;
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszDocString);
            CoTaskMemFree(info.pszHelpFile);
        }
        _pages.push_back(std::move(entry));
    }

    bool MakeWindow(HWND owner, POINT at, const std::string& caption) {
        _owner = owner;
        // Width and height grow separately: pages of 180 by 300 and 260 by 100 give an area of 260
        // by 300, in which each fits.
        SIZE page{kSmallestPage};
        for (const Page& p : _pages) {
            page.cx = std::max(page.cx, p.size.cx);
            page.cy = std::max(page.cy, p.size.cy);
        }
        POINT origin = at;
        // The position is relative to the owner's client area; without an owner it is already in
        // screen coordinates.
        if (owner) ::ClientToScreen(owner, &origin);
        CWnd* owner_window = owner ? CWnd::FromHandle(owner) : nullptr;
        // Created without WS_VISIBLE and with a provisional size. LayOut sets the real size, and
        // Open shows the frame once the first page is in it.
        if (!CreateEx(WS_EX_CONTROLPARENT, WC_DIALOG, caption.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                      RECT{origin.x, origin.y, origin.x + 400, origin.y + 300}, owner_window, 0)) {
            return false;
        }
        _tabs = std::make_unique<CTabCtrl>();
        _tabs->Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 10, 10}, this, AFX_IDC_TAB_CONTROL);
        for (const Page& p : _pages) _tabs->InsertItem(_tabs->GetItemCount(), p.title);
        const HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        auto button = [&](std::unique_ptr<CButton>& b, const char* text, int id, DWORD kind) {
            b = std::make_unique<CButton>();
            b->Create(text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, RECT{0, 0, 10, 10}, this, static_cast<UINT>(id));
            ::SendMessage(b->m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        };
        button(_ok, "OK", IDOK, BS_DEFPUSHBUTTON);
        button(_cancel, "Cancel", IDCANCEL, BS_PUSHBUTTON);
        button(_apply, "&Apply", ID_APPLY_NOW, BS_PUSHBUTTON);
        _apply->EnableWindow(FALSE);
        LayOut(page);
        return true;
    }

    void LayOut(SIZE page) {
        // AdjustRect turns a window rectangle into the display area inside it. For an empty
        // rectangle, the top that comes back is the height of the tab strip.
        RECT strip{0, 0, 0, 0};
        _tabs->AdjustRect(FALSE, &strip);
        const int tab_height = strip.top;
        // The row of buttons sets the least width: for a page 200 wide, 216 is less than 3 * 84 +
        // 4 * 8 = 284, so the frame becomes 284 wide.
        const int width = std::max<int>(page.cx + 2 * kMargin, 3 * kButtonWidth + 4 * kMargin);
        const int height = kMargin + tab_height + page.cy + kMargin + kButtonHeight + kMargin;
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        _tabs->MoveWindow(kMargin, kMargin, width - 2 * kMargin, tab_height);
        _page_area = RECT{kMargin, kMargin + tab_height, kMargin + page.cx, kMargin + tab_height + page.cy};
        // Aligns the row to the right. At a width of 284 the buttons start at 8, 100 and 192, and
        // the last ends at 276, one margin short of the edge.
        int x = width - 3 * kButtonWidth - 3 * kMargin;
        const int y = height - kMargin - kButtonHeight;
        for (CButton* b : {_ok.get(), _cancel.get(), _apply.get()}) {
            b->MoveWindow(x, y, kButtonWidth, kButtonHeight);
            x += kButtonWidth + kMargin;
        }
    }

    // Returning false stops the enumeration, so the first match is kept. Null when the page has no
    // visible, enabled tab stop.
    static HWND FirstTabStop(HWND page) {
        HWND found = nullptr;
        ::EnumChildWindows(page, [&](HWND child) {
            const LONG_PTR style = ::GetWindowLongPtr(child, GWL_STYLE);
            if ((style & WS_TABSTOP) && ::IsWindowVisible(child) && ::IsWindowEnabled(child)) {
                found = child;
                return false;
            }
            return true;
        });
        return found;
    }

    // Every page with changes applies them; one that fails is shown and the frame stays open.
    bool ApplyAll() {
        // Pages are applied in tab order. When one fails, those before it have already applied
        // their changes and those after it are not asked.
        for (int i = 0; i < PageCount(); ++i) {
            IPropertyPage* page = _pages[static_cast<size_t>(i)].page.Get();
            // S_FALSE also counts as success for SUCCEEDED, hence the comparison with S_OK.
            if (page->IsPageDirty() != S_OK) continue;
            const HRESULT hr = page->Apply();
            if (FAILED(hr)) {
                TracePrintf("PropertyFrame - page %d does not apply (0x%08x)\n", i, static_cast<unsigned>(hr));
                SelectPage(i);
                return false;
            }
        }
        // Asks the pages again, so that Apply is greyed once none of them has changes left.
        PageChanged();
        return true;
    }

    void PageChanged() {
        // Pages can report a status while they are being added, before the buttons exist.
        if (!_apply || !_apply->m_hWnd) return;
        bool dirty = false;
        for (const Page& page : _pages) dirty |= page.page->IsPageDirty() == S_OK;
        _apply->EnableWindow(dirty);
    }

    void End(int result) {
        _result = result;
        _closed = true;
        // The result can be set from code, with no window message behind it; waking the loop makes
        // it test _closed again.
        ui::WakeLoop();
    }

    std::vector<Page> _pages;
    int _current = -1;
    // Kept as a handle and checked with IsWindow in RunModal, because the owner may be gone by
    // then.
    HWND _owner = nullptr;
    RECT _page_area{};
    bool _closed = false;
    int _result = IDCANCEL;
    std::unique_ptr<CTabCtrl> _tabs;
    std::unique_ptr<CButton> _ok, _cancel, _apply;
};

PropertyFrame::PropertyFrame() : _window(std::make_unique<FrameWindow>()) {}
PropertyFrame::~PropertyFrame() = default;

HRESULT PropertyFrame::Open(HWND owner, POINT at, const std::string& caption, std::span<IUnknown* const> objects,
                            std::span<const CLSID> page_ids) {
    // A frame that still has its window is refused, since opening again would add to the pages it
    // already holds.
    if (_window->m_hWnd) return E_UNEXPECTED;
    return _window->Open(owner, at, caption, objects, page_ids);
}

int PropertyFrame::RunModal() { return _window->RunModal(); }
bool PropertyFrame::IsOpen() const { return _window->IsOpen(); }
HWND PropertyFrame::Window() const { return _window->m_hWnd; }
int PropertyFrame::PageCount() const { return _window->PageCount(); }
std::string PropertyFrame::PageTitle(int index) const { return _window->PageTitle(index); }
int PropertyFrame::ActivePage() const { return _window->ActivePage(); }
bool PropertyFrame::SelectPage(int index) { return _window->SelectPage(index); }
HWND PropertyFrame::PageWindow() const { return _window->PageWindow(); }
void PropertyFrame::PressButton(int button) { _window->PressButton(button); }

}  // namespace fw

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count, IUnknown** objects,
                               ULONG page_count, const CLSID* page_ids, DWORD, DWORD, void*) {
    if (!fw::IsUiThread()) return E_UNEXPECTED;
    if (object_count == 0 || !objects || page_count == 0 || !page_ids) return E_INVALIDARG;
    fw::PropertyFrame frame;
    // The casts bring back negative positions passed as unsigned: 0xFFFFFFF6 becomes -10.
    const HRESULT hr = frame.Open(owner, POINT{static_cast<LONG>(x), static_cast<LONG>(y)},
                                  caption ? fw::Utf16ToUtf8(caption) : std::string(),
                                  std::span<IUnknown* const>(objects, object_count),
                                  std::span<const CLSID>(page_ids, page_count));
    if (FAILED(hr)) return hr;
    // Which button closed the frame is not passed on; S_OK says only that it was shown.
    frame.RunModal();
    return S_OK;
}
