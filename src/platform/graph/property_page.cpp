/*
 * Runs a filter's property page from template lookup to applied changes. The frame first gives the
 * page its object through SetObjects; only then can Activate build the window, and Deactivate
 * takes it down again. The nested window class offers each message to the page before the dialog's
 * default handling. Edits set m_bDirty, which tells the site and makes the next Apply call the
 * derived class.
 */
#include "platform/graph/property_page.h"

#include <map>
#include <mutex>

#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/text/resource_library.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_resources.h"

namespace {

// A filter module's pages take their templates and titles from the module's own resource library,
// since two modules may number their dialogs alike. Each library is read once.
struct PageResources {
    std::shared_ptr<const fw::ResourceLibrary> library;
    std::shared_ptr<const fw::UiResourceSource> dialogs;
};

// A library that failed to open is stored too, with empty members, so it is tried and traced only
// once. The returned reference stays valid after the lock is released, because map entries do not
// move when others are added and none is erased here.
const PageResources& ResourcesOf(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, PageResources> read;
    std::lock_guard guard(lock);
    auto found = read.find(name);
    if (found == read.end()) {
        std::string error;
        PageResources resources;
        resources.library = fw::ResourceLibrary::Open(fw::resources::LibraryPath(name), &error);
        if (resources.library) resources.dialogs = fw::ReadUiResources(*resources.library, &error);
        if (!resources.dialogs) fw::TracePrintf("CBasePropertyPage - resource library %s: %s\n", name.c_str(), error.c_str());
        found = read.emplace(name, std::move(resources)).first;
    }
    return found->second;
}

// An empty library name means the program's own templates. A template from a named library belongs
// to the cache, so callers must copy it before changing it.
const fw::DialogTemplate* FindPageTemplate(const std::string& library, int id) {
    if (library.empty()) return fw::FindDialogTemplate(id);
    const auto& dialogs = ResourcesOf(library).dialogs;
    return dialogs ? dialogs->FindDialog(id) : nullptr;
}

std::u16string FindPageTitle(const std::string& library, int id) {
    std::optional<std::string> text;
    if (library.empty()) {
        text = fw::resources::FindString(static_cast<uint32_t>(id));
    } else if (const auto& found = ResourcesOf(library).library) {
        if (const auto in_library = found->FindString(static_cast<uint32_t>(id))) text = std::string(*in_library);
    }
    return text ? fw::Utf8ToUtf16(*text) : std::u16string();
}

}  // namespace

// The page's window: a control-parent dialog whose messages go to the page first. Enter and
// Escape belong to the frame around it.
class CBasePropertyPage::PageWindow : public CDialog {
public:
    explicit PageWindow(CBasePropertyPage* page) : _page(page) {}
    void Detach() { _page = nullptr; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (_page) {
            // A nonzero result means the page handled the message and ends it here; 0 passes it on
            // to CDialog. After Detach the page is skipped entirely.
            if (const INT_PTR handled = _page->OnReceiveMessage(m_hWnd, message, wparam, lparam)) return handled;
        }
        return CDialog::WindowProc(message, wparam, lparam);
    }
    BOOL OnInitDialog() override { return TRUE; }
    void OnOK() override { ToFrame(IDOK); }
    void OnCancel() override { ToFrame(IDCANCEL); }

private:
    void ToFrame(int button) {
        // Posted rather than sent, so this window's own handler has finished before the frame acts
        // on the button and perhaps destroys the page.
        if (const HWND frame = ::GetParent(m_hWnd)) ::PostMessage(frame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    CBasePropertyPage* _page;
};

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, int dialog_id, int title_id)
    : CUnknown(name, outer), m_DialogId(dialog_id), m_TitleId(title_id) {}

CBasePropertyPage::~CBasePropertyPage() {
    if (_window) {
        // The derived page is gone by now: its window may not call it while closing.
        _window->Detach();
        _window.reset();
    }
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

HRESULT CBasePropertyPage::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IPropertyPage::kIid)
        return GetInterface(static_cast<IPropertyPage*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBasePropertyPage::SetPageSite(IPropertyPageSite* site) {
    // A site is set once and cleared once.
    if (site && m_pPageSite)
        return E_UNEXPECTED;
    if (!site && !m_pPageSite)
        return E_UNEXPECTED;
    m_pPageSite = site;
    return S_OK;
}

HRESULT CBasePropertyPage::Activate(HWND parent, const RECT* rect, BOOL) {
    if (!rect)
        return E_POINTER;
    // Needs an object from SetObjects, no window yet and the UI thread.
    if (!m_bObjectSet || m_hwnd || !fw::IsUiThread())
        return E_UNEXPECTED;
    const fw::DialogTemplate* found = FindPageTemplate(_library, m_DialogId);
    if (!found) {
        fw::TracePrintf("CBasePropertyPage - no dialog template %d\n", m_DialogId);
        return E_FAIL;
    }
    // Works on a copy, since the found template is shared by later activations. The frame styles
    // are removed to let the page sit inside its parent, and WS_VISIBLE too, so that nothing shows
    // until OnActivate has filled the controls and Move has placed them.
    fw::DialogTemplate page_template = *found;
    page_template.style = (page_template.style & ~(WS_POPUP | WS_CHILD | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) |
                          (parent ? WS_CHILD : WS_POPUP) | DS_CONTROL;
    page_template.x = page_template.y = 0;
    auto window = std::make_unique<PageWindow>(this);
    if (!window->CreateIndirect(page_template, parent ? CWnd::FromHandle(parent) : nullptr))
        return E_FAIL;
    window->ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    // m_hwnd is set before OnActivate so that the derived page can reach its controls. Messages
    // sent during creation come earlier than this, so OnReceiveMessage should use the window it is
    // passed.
    m_hwnd = window->m_hWnd;
    _window = std::move(window);
    const HRESULT hr = OnActivate();
    // Undoes the activation, so that m_hwnd is null again and Activate can be called once more.
    if (FAILED(hr)) {
        _window.reset();
        m_hwnd = nullptr;
        return hr;
    }
    Move(rect);
    return Show(SW_SHOWNORMAL);
}

HRESULT CBasePropertyPage::Deactivate() {
    if (!m_hwnd)
        return E_UNEXPECTED;
    // The hook runs while the window still exists, so the page can read its controls. The window
    // is closed whatever the hook returns.
    const HRESULT hr = OnDeactivate();
    _window.reset();
    m_hwnd = nullptr;
    return hr;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info)
        return E_POINTER;
    info->cb = sizeof(PROPPAGEINFO);
    const std::u16string title = _title.empty() && m_TitleId > 0 ? FindPageTitle(_library, m_TitleId) : _title;
    AMGetWideString(title.c_str(), &info->pszTitle);
    // The template's size in pixels, before the page has a window to measure.
    if (const fw::DialogTemplate* found = fw::IsUiThread() ? FindPageTemplate(_library, m_DialogId) : nullptr) {
        // Template sizes are in dialog units, a quarter of the base width and an eighth of the
        // base height. With base units of 8 by 16, a template of 200 by 100 becomes 400 by 200
        // pixels.
        const CSize units = fw::DialogBaseUnits();
        info->size = SIZE{found->cx * units.cx / 4, found->cy * units.cy / 8};
    } else {
        // Off the UI thread or without a template, the size falls back to the rectangle last given
        // to Move.
        info->size = SIZE{_rect.right - _rect.left, _rect.bottom - _rect.top};
    }
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 1) {
        if (!objects || !objects[0])
            return E_POINTER;
        // Set before OnConnect, so that the hook already finds the page connected, and taken back
        // if the hook refuses the object.
        m_bObjectSet = TRUE;
        const HRESULT hr = OnConnect(objects[0]);
        if (FAILED(hr))
            m_bObjectSet = FALSE;
        return hr;
    }
    if (count == 0) {
        m_bObjectSet = FALSE;
        return OnDisconnect();
    }
    return E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Show(UINT command) {
    if (!m_hwnd)
        return E_UNEXPECTED;
    if (command != SW_SHOW && command != SW_SHOWNORMAL && command != SW_HIDE)
        return E_INVALIDARG;
    ::ShowWindow(m_hwnd, static_cast<int>(command));
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Move(const RECT* rect) {
    if (!rect)
        return E_POINTER;
    if (!m_hwnd)
        return E_UNEXPECTED;
    _rect = *rect;
    ::MoveWindow(m_hwnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
    if (!m_bObjectSet)
        return E_UNEXPECTED;
    if (!m_pPageSite)
        return E_UNEXPECTED;
    if (!m_bDirty)
        return S_OK;
    // The page stays dirty when the hook fails, so that the next Apply tries again. A page without
    // changes returns S_OK without calling it.
    const HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr))
        m_bDirty = FALSE;
    return hr;
}

// The flag is set before the site is told, so an Apply made from within the notification finds the
// change.
void CBasePropertyPage::SetDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
