#include "platform/graph/property_page.h"

CBasePropertyPage::CBasePropertyPage(const char* name, IUnknown* outer, int dialog_id, int title_id)
    : CUnknown(name, outer), m_DialogId(dialog_id), m_TitleId(title_id) {}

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

HRESULT CBasePropertyPage::Activate(LONG_PTR parent, const RECT* rect, BOOL) {
    if (!rect)
        return E_POINTER;
    if (!m_bObjectSet)
        return E_UNEXPECTED;
    if (m_hwnd)
        return E_UNEXPECTED;
    m_hwnd = parent ? parent : 1;
    _rect = *rect;
    const HRESULT hr = OnActivate();
    if (FAILED(hr))
        m_hwnd = 0;
    return hr;
}

HRESULT CBasePropertyPage::Deactivate() {
    if (!m_hwnd)
        return E_UNEXPECTED;
    const HRESULT hr = OnDeactivate();
    m_hwnd = 0;
    return hr;
}

HRESULT CBasePropertyPage::GetPageInfo(PROPPAGEINFO* info) {
    if (!info)
        return E_POINTER;
    info->cb = sizeof(PROPPAGEINFO);
    AMGetWideString(_title.c_str(), &info->pszTitle);
    info->size = SIZE{_rect.right - _rect.left, _rect.bottom - _rect.top};
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

HRESULT CBasePropertyPage::SetObjects(ULONG count, IUnknown** objects) {
    if (count == 1) {
        if (!objects || !objects[0])
            return E_POINTER;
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

HRESULT CBasePropertyPage::Show(UINT) {
    return m_hwnd ? S_OK : E_UNEXPECTED;
}

HRESULT CBasePropertyPage::Move(const RECT* rect) {
    if (!rect)
        return E_POINTER;
    if (!m_hwnd)
        return E_UNEXPECTED;
    _rect = *rect;
    return S_OK;
}

HRESULT CBasePropertyPage::Apply() {
    if (!m_bObjectSet)
        return E_UNEXPECTED;
    if (!m_pPageSite)
        return E_UNEXPECTED;
    if (!m_bDirty)
        return S_OK;
    const HRESULT hr = OnApplyChanges();
    if (SUCCEEDED(hr))
        m_bDirty = FALSE;
    return hr;
}

void CBasePropertyPage::SetDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}
