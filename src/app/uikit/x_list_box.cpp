#include "app/uikit/x_list_box.h"

#include <algorithm>
#include <cstring>

#include "app/uikit/tip_text.h"
#include "platform/object/trace.h"
#include "platform/ui/gdi.h"

namespace fw {

namespace {

// Text that reads on a row of any colour: the theme's light text on a dark row, its darkest
// colour on a light one, and its disabled text when the entry is disabled.
COLORREF RowInk(COLORREF fill, bool disabled) {
    if (disabled) return GetThemeColor("disabled");
    const int luma = (299 * GetRValue(fill) + 587 * GetGValue(fill) + 114 * GetBValue(fill)) / 1000;
    return GetThemeColor(luma < 128 ? "text" : "window");
}

RECT Offset(RECT r, POINT by) {
    r.left -= by.x, r.right -= by.x, r.top -= by.y, r.bottom -= by.y;
    return r;
}

}  // namespace

// --- XListBox ---------------------------------------------------------------------------

bool XListBox::Place(UINT id, CWnd* parent, RECT rect, DWORD style) {
    if (!m_hWnd) return Create(style, rect, parent, id);
    SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

bool XListBox::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t window_key, DWORD style) {
    RECT r{};
    if (!skin.GetWindowReference(window_key, r)) return false;
    return Place(id, parent, r, style);
}

bool XListBox::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t window_key,
                              DWORD style) {
    RECT r{}, origin{};
    if (!skin.GetWindowReference(window_key, r)) return false;
    skin.GetWindowReference(origin_key, origin);
    return Place(id, parent, Offset(r, POINT{origin.left, origin.top}), style);
}

void XListBox::PreSubclassWindow() {
    CListBox::PreSubclassWindow();
    EnableToolTips(TRUE);
}

int XListBox::ItemFromPointEx(POINT point, BOOL& outside) const {
    const int count = GetCount();
    const int top = std::max(0, GetTopIndex());
    RECT client{};
    GetClientRect(&client);
    const int visible = std::max(1, GetItemHeight(0) > 0 ? (client.bottom - client.top) / GetItemHeight(0) : 1);
    for (int i = top; i <= top + visible && i < count; ++i) {
        RECT r{};
        if (GetItemRect(i, &r) != LB_ERR && CRect(r).PtInRect(point)) {
            outside = FALSE;
            return i;
        }
    }
    outside = TRUE;
    return -1;
}

INT_PTR XListBox::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    BOOL outside = TRUE;
    const int index = ItemFromPointEx(point, outside);
    if (index < 0) return -1;
    if (info) {
        GetItemRect(index, &info->rect);
        info->hwnd = m_hWnd;
        info->uId = static_cast<UINT_PTR>(index);
        info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return index;
}

BOOL XListBox::OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header || header->code != TTN_NEEDTEXT) return CListBox::OnNotify(wparam, lparam, result);
    auto* tip = reinterpret_cast<NMTTDISPINFO*>(lparam);
    const int index = static_cast<int>(header->idFrom);
    if (index < 0 || index >= GetCount()) return TRUE;
    const std::string text = GetText(index);
    SetTipText(tip, text);
    if (result) *result = 0;
    return TRUE;
}

// --- EffectListBox ----------------------------------------------------------------------

void EffectListBox::SetOptions(bool check_mode, bool icon_mode, COLORREF odd_rows, COLORREF even_rows) {
    _check_mode = check_mode;
    _icon_mode = icon_mode;
    _odd_colour = odd_rows;
    _even_colour = even_rows;
    if (!_check_mode) return;
    Skin skin;
    if (!skin.Load(kCheckSkin)) {
        TracePrintf("EffectListBox::SetOptions - Failed to load skin\n");
        return;
    }
    skin.GetButtonImage("Checked", kCheckKey, _checked, 32, false);
    skin.GetButtonImage("Normal", kCheckKey, _unchecked, 32, false);
    skin.Unload();
}

void EffectListBox::GetItemInfo(int, DWORD_PTR, std::string&, int&, Dib*&) {}

void EffectListBox::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || item->itemAction == ODA_FOCUS || static_cast<int>(item->itemID) < 0) return;
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc) return;
    const int index = static_cast<int>(item->itemID);
    const int width = _width > 0 ? _width : item->rcItem.right;
    const RECT row{0, item->rcItem.top, width, item->rcItem.top + kRowHeight};
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const COLORREF fill = selected ? kSelectedFill : RowColour(index);
    dc->FillSolidRect(&row, fill);

    std::string text;
    int checked = 1;
    Dib* icon = nullptr;
    GetItemInfo(index, item->itemData, text, checked, icon);
    int x = 0;
    if (_check_mode) {
        const Dib& image = checked ? _checked : _unchecked;
        if (image.IsValid()) {
            const RECT at{row.left + 3, row.top + 3, row.left + 3 + image.Width(), row.top + 3 + image.Height()};
            image.DrawBlended(dc, &at);
            x += image.Width() + 3;
        }
    }
    if (_icon_mode && icon && icon->IsValid()) {
        const RECT at{row.left + x, row.top, row.left + x + icon->Width(), row.top + icon->Height()};
        icon->DrawBlended(dc, &at);
        x += icon->Width();
    }
    const int old_mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF old_colour = dc->SetTextColor(RowInk(fill, (item->itemState & ODS_DISABLED) != 0));
    RECT text_rect{row.left + x + (_icon_mode ? 0 : 2) + 1, row.top + 2, row.right, row.bottom};
    dc->DrawText(std::string_view(text), &text_rect, 0);
    dc->SetTextColor(old_colour);
    dc->SetBkMode(old_mode);
    if (selected) {
        CBrush frame(kSelectedFrame);
        dc->FrameRect(&row, &frame);
    }
}

void EffectListBox::PaintStripes(CDC* dc) {
    if (!dc) return;
    RECT client{};
    GetClientRect(&client);
    const int width = _width > 0 ? _width : client.right;
    const int height = _height > 0 ? _height : client.bottom;
    const int top_index = std::max(0, GetTopIndex());
    int index = GetCount();
    for (int y = (index - top_index) * kRowHeight; y < height; y += kRowHeight, ++index) {
        int bottom = y + kRowHeight;
        // A sliver of less than a row at the bottom joins the last stripe.
        if (bottom + 16 > height) bottom = height;
        dc->FillSolidRect(0, y, width, bottom - y, RowColour(index));
        if (bottom == height) break;
    }
}

LRESULT EffectListBox::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCT*>(lparam);
            if (create) _width = create->cx, _height = create->cy;
            _check_mode = _icon_mode = false;
            _odd_colour = _even_colour = RGB(255, 255, 255);
            break;
        }
        case WM_SIZE:
            _width = LOWORD(lparam), _height = HIWORD(lparam);
            break;
        case WM_ERASEBKGND:
            PaintStripes(CDC::FromHandle(reinterpret_cast<HDC>(wparam)));
            return TRUE;
        case WM_PAINT:
            if (GetCount() == 0) {
                ValidateRect(nullptr);
                return 0;
            }
            break;
        default:
            break;
    }
    return XListBox::WindowProc(message, wparam, lparam);
}

// --- XCheckListBox ----------------------------------------------------------------------

FW_IMPLEMENT_MEMCLASS(XCheckListBox, "XCheckListBox")

XCheckListBox::~XCheckListBox() {
    if (m_hWnd) DestroyWindow();
    class_info.AddCount(-1);
}

}  // namespace fw
