#pragma once

// The base of filters' property pages: it keeps the objects the page edits and its dirty state. The
// window of a page is made by the user-interface layer; here the page is the data side only.

#include <string>
#include <vector>

#include "platform/graph/base_filter.h"

struct IPropertyPageSite : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
};

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x01;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x02;

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;  // task memory
    SIZE size;
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

struct IPropertyPage : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    virtual HRESULT Activate(LONG_PTR parent, const RECT* rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT* rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR help_dir) = 0;
    virtual HRESULT TranslateAccelerator(void* message) = 0;
};
inline constexpr const IID& IID_IPropertyPage = IPropertyPage::kIid;

class CBasePropertyPage : public CUnknown, public IPropertyPage {
public:
    CBasePropertyPage(const char* name, IUnknown* outer, int dialog_id, int title_id);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Hooks for the derived page.
    virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(LONG_PTR parent, const RECT* rect, BOOL modal) override;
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
    // The title that GetPageInfo hands out.
    void SetTitle(std::u16string title) { _title = std::move(title); }

protected:
    ComPtr<IPropertyPageSite> m_pPageSite;
    LONG_PTR m_hwnd = 0;
    BOOL m_bDirty = FALSE;
    BOOL m_bObjectSet = FALSE;
    int m_DialogId;
    int m_TitleId;
    RECT _rect{};
    std::u16string _title;
};
