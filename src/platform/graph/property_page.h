#pragma once

// The base of filters' property pages. It keeps the objects the page edits and its dirty state, and
// makes the page's window from its dialog template when a frame activates it; the window's messages
// reach the derived page through OnReceiveMessage. UI thread for everything that touches the window.

#include <memory>
#include <string>

#include "platform/graph/base_filter.h"
#include "platform/ui/property_frame.h"

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    CBasePropertyPage(const char* name, IUnknown* outer, int dialog_id, int title_id);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Hooks for the derived page.
    virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // A message to the page's window (WM_INITDIALOG, WM_COMMAND, WM_TIMER...). Nonzero when the page
    // handled it, which is then the window's answer; zero leaves it to the dialog.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    // The window is made from the template `dialog_id`; E_FAIL when there is none or it cannot be made.
    HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    // One object connects the page (OnConnect); none disconnects it.
    HRESULT SetObjects(ULONG count, IUnknown** objects) override;
    HRESULT Show(UINT command) override;
    HRESULT Move(const RECT* rect) override;
    HRESULT IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    HRESULT Apply() override;
    HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(void*) override { return E_NOTIMPL; }

    void SetDirty();
    int DialogId() const { return m_DialogId; }
    int TitleId() const { return m_TitleId; }
    // The title that GetPageInfo hands out; without one, the text `title_id` of the page's resources.
    void SetTitle(std::u16string title) { _title = std::move(title); }

protected:
    // The compiled resource library (by name, as the resource compiler writes it) that holds the
    // page's template and title; without one, the program's resource chain is searched.
    void SetResourceLibrary(std::string name) { _library = std::move(name); }

    ComPtr<IPropertyPageSite> m_pPageSite;
    HWND m_hwnd = nullptr;  // the page's window while it is active
    BOOL m_bDirty = FALSE;
    BOOL m_bObjectSet = FALSE;
    int m_DialogId;
    int m_TitleId;
    RECT _rect{};
    std::u16string _title;

private:
    class PageWindow;
    std::unique_ptr<PageWindow> _window;
    std::string _library;
};
