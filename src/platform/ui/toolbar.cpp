#include "platform/ui/toolbar.h"

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    _bar_style = style & 0xFFFF;
    const DWORD window_style = (style & 0xFFFF0000) | WS_CHILD;
    return CWnd::CreateEx(0, WC_DEFAULT, "", window_style, RECT{0, 0, 100, kButtonHeight + 2 * kMargin}, parent, id);
}

BOOL CToolBar::SetBitmap(CBitmap* bitmap) {
    BITMAP info{};
    if (!bitmap || !bitmap->GetBitmap(&info) || info.bmHeight <= 0) return FALSE;
    _pictures.DeleteImageList();
    const int side = info.bmHeight;
    if (!_pictures.Create(side, side, ILC_COLOR32, 8, 8)) return FALSE;
    return _pictures.Add(bitmap, static_cast<CBitmap*>(nullptr)) >= 0;
}

BOOL CToolBar::SetButtons(const UINT* ids, int count) {
    _items.clear();
    int image = 0;
    for (int i = 0; ids && i < count; ++i) {
        Item item;
        item.id = ids[i];
        if (ids[i] == ID_SEPARATOR) {
            item.style = TBBS_SEPARATOR;
            item.image = kSeparatorWidth;
        } else {
            item.image = image++;
        }
        _items.push_back(item);
    }
    Layout();
    return TRUE;
}

void CToolBar::SetButtonInfo(int index, UINT id, UINT style, int image) {
    if (index < 0 || index >= GetCount()) return;
    _items[size_t(index)] = Item{id, style, image};
    Layout();
}

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    if (index < 0 || index >= GetCount()) {
        id = 0, style = 0, image = 0;
        return;
    }
    const Item& item = _items[size_t(index)];
    id = item.id, style = item.style, image = item.image;
}

UINT CToolBar::GetItemID(int index) const { return index >= 0 && index < GetCount() ? _items[size_t(index)].id : 0; }

int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (_items[size_t(i)].id == id) return i;
    return -1;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    int x = kMargin;
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = _items[size_t(i)];
        const int width = (item.style & TBBS_SEPARATOR) ? item.image : kButtonWidth;
        if (i == index) {
            *rect = RECT{x, kMargin, x + width, kMargin + kButtonHeight};
            return;
        }
        x += width;
    }
}

void CToolBar::Layout() {
    if (!m_hWnd) return;
    RECT last{};
    GetItemRect(GetCount() - 1, &last);
    SetWindowPos(nullptr, 0, 0, last.right + kMargin, kButtonHeight + 2 * kMargin, SWP_NOMOVE | SWP_NOZORDER);
    Invalidate();
}

int CToolBar::HitTest(POINT point) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (_items[size_t(i)].style & TBBS_SEPARATOR) continue;
        RECT r;
        GetItemRect(i, &r);
        if (CRect(r).PtInRect(point)) return i;
    }
    return -1;
}

void CToolBar::OnPaint() {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = _items[size_t(i)];
        RECT r;
        GetItemRect(i, &r);
        if (item.style & TBBS_SEPARATOR) {
            dc.FillSolidRect((r.left + r.right) / 2, r.top + 2, 1, r.bottom - r.top - 4, GetSysColor(COLOR_WINDOWFRAME));
            continue;
        }
        if (i == _pressed) dc.FillSolidRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT));
        int cx = 0, cy = 0;
        _pictures.GetIconSize(&cx, &cy);
        const POINT at{r.left + (r.right - r.left - cx) / 2 + (i == _pressed ? 1 : 0),
                       r.top + (r.bottom - r.top - cy) / 2 + (i == _pressed ? 1 : 0)};
        _pictures.Draw(&dc, item.image, at, ILD_TRANSPARENT);
    }
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
    _pressed = HitTest(point);
    if (_pressed >= 0) {
        SetCapture();
        Invalidate(FALSE);
    }
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
    const int pressed = _pressed;
    _pressed = -1;
    if (CWnd* capture = CWnd::GetCapture(); capture && capture->m_hWnd == m_hWnd) ReleaseCapture();
    Invalidate(FALSE);
    if (pressed >= 0 && HitTest(point) == pressed) {
        CWnd* owner = GetOwner() ? GetOwner() : GetParent();
        if (owner) owner->SendMessage(WM_COMMAND, WPARAM(_items[size_t(pressed)].id), 0);
    }
}
