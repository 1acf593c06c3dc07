/*
 * Keeps selection, visible range and painting of the small list widgets in step with focus,
 * scrolling and keys. The list box moves its selection between the control and a kept index as
 * focus comes and goes. The list views turn the corners of the client area into item indexes by a
 * nearest-box search, and the icon view adds custom drawing over a bitmap, fed by the
 * notifications its parent reflects back to it.
 */
#include "titler/ui/kit/list_controls.h"

#include <cctype>
#include <climits>

namespace fw::titler {
namespace {

// The item of a list view whose box lies nearest to a client point: the one holding the point,
// else the one whose box is closest.
int NearestItem(const CListCtrl& list, POINT point) {
    // Stays -1 when the list is empty or no item yields a rectangle, so callers must handle it.
    int best = -1;
    long long best_distance = LLONG_MAX;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        RECT r{};
        if (!list.GetItemRect(i, &r, LVIR_BOUNDS)) continue;
        // Right and bottom edges are exclusive, hence the + 1: with a box from 10 to 20, x = 19
        // gives 0, x = 20 gives 1 and x = 25 gives 6.
        const long long dx = point.x < r.left ? r.left - point.x : point.x >= r.right ? point.x - r.right + 1 : 0;
        const long long dy = point.y < r.top ? r.top - point.y : point.y >= r.bottom ? point.y - r.bottom + 1 : 0;
        const long long distance = dx * dx + dy * dy;
        // The strict comparison lets the lowest index win when two boxes are equally near.
        if (distance < best_distance) best = i, best_distance = distance;
        if (distance == 0) break;
    }
    return best;
}

}  // namespace

bool XFocusListBox::CreateFromSkin(UINT id, CWnd* parent, PhotoshopDoc* skin, uint32_t marker, DWORD style,
                                   const POINT* offset) {
    if (!skin) return false;
    RECT r{};
    skin->GetColorRect(kWindowReference, marker, r);
    if (offset) r.left += offset->x, r.right += offset->x, r.top += offset->y, r.bottom += offset->y;
    // An existing window is only moved, resized and shown; `style`, `parent` and `id` matter on
    // the first call alone.
    if (m_hWnd) {
        SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_SHOWWINDOW);
        return true;
    }
    return CListBox::Create(style, r, parent, id) != 0;
}

void XFocusListBox::SelectString(const std::string& text) {
    CListBox::SelectString(-1, text);
    _kept = GetCurSel();
    SetCurSel(-1);
}

bool XFocusListBox::GetSelText(std::string& out) const {
    // The kept index can outlive its entry when the list shrinks, so it is checked against the
    // current count.
    if (_kept < 0 || _kept >= GetCount()) return false;
    out = GetText(_kept);
    return true;
}

void XFocusListBox::OnSetFocus(CWnd* old) {
    SetCurSel(_kept);
    CListBox::OnSetFocus(old);
}

void XFocusListBox::OnKillFocus(CWnd* next) {
    // Must be read before the selection is cleared below, or -1 would be kept and the choice lost.
    _kept = GetCurSel();
    CListBox::OnKillFocus(next);
    SetCurSel(-1);
}

void TrackedListView::UpdateFirstVisible() {
    const int found = m_hWnd ? NearestItem(*this, POINT{0, 0}) : -1;
    // Steps back one item but never below 0: found 5 gives 4, while 0 and -1 both give 0.
    _first_visible = found > 0 ? found - 1 : std::max(found, 0);
}

void TrackedListView::UpdateLastVisible() {
    RECT client{0, 0, 0, 0};
    if (m_hWnd) GetClientRect(&client);
    // The client rectangle excludes its right and bottom edges, so the last pixel inside is one
    // less on both axes. An empty list gives -1 here, a missing window 0.
    _last_visible = m_hWnd ? NearestItem(*this, POINT{client.right - 1, client.bottom - 1}) : 0;
}

void TrackedListView::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    UpdateFirstVisible();
    UpdateLastVisible();
    CListCtrl::OnVScroll(code, pos, bar);
}

void TrackedListView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) {
        UpdateFirstVisible();
        UpdateLastVisible();
    }
    CListCtrl::OnKeyUp(key, repeat, flags);
}

void TrackedListView::OnChar(UINT key, UINT repeat, UINT flags) {
    if (key < 0x80 && std::isalpha(int(key))) {
        UpdateFirstVisible();
        UpdateLastVisible();
    }
    CListCtrl::OnChar(key, repeat, flags);
}

void XListCtrl::SetBackground(const Dib& dib) { _background.CopyFromDib(dib); }

BOOL XListCtrl::OnEraseBkgnd(CDC* dc) {
    if (dc && _background.IsValid()) _background.Draw(dc);
    // TRUE even with no bitmap loaded, so the default erase never runs.
    return TRUE;
}

void XListCtrl::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) {
        UpdateFirstVisible();
        UpdateLastVisible();
    }
    TrackedListView::OnKeyDown(key, repeat, flags);
}

BOOL XListCtrl::OnChildNotify(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    // Only custom draw sent by this very window is handled; everything else takes the base route.
    if (message != WM_NOTIFY || !header || header->code != NM_CUSTOMDRAW || header->hwndFrom != m_hWnd)
        return TrackedListView::OnChildNotify(message, wparam, lparam, result);
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(lparam);
    // Drawing is a dialogue: the answer to the first stage requests a call per item, and the
    // answer to each item stage stops the control from painting over DrawListItem's result.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if (draw->dwDrawStage == CDDS_ITEMPREPAINT) {
        if (CDC* dc = CDC::FromHandle(draw->hdc)) DrawListItem(*dc, int(draw->dwItemSpec));
        *result = CDRF_SKIPDEFAULT;
    } else {
        *result = CDRF_DODEFAULT;
    }
    return TRUE;
}

void XListCtrl::DrawListItem(CDC& dc, int item) {
    LVITEM record;
    record.mask = LVIF_IMAGE | LVIF_STATE;
    record.iItem = item;
    record.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    if (!GetItem(&record)) return;
    const bool focused = CWnd::GetFocus() && CWnd::GetFocus()->m_hWnd == m_hWnd;
    // Selection shows only with focus; a selected item in an unfocused list looks like the others.
    const bool highlighted = (record.state & LVIS_SELECTED) && focused;
    RECT icon{}, label{};
    GetItemRect(item, &icon, LVIR_ICON);
    GetItemRect(item, &label, LVIR_LABEL);
    if (CImageList* images = GetImageList(LVSIL_NORMAL))
        images->Draw(&dc, record.iImage, POINT{icon.left, icon.top}, ILD_TRANSPARENT | (highlighted ? ILD_BLEND25 : 0));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    std::string text = GetItemText(item, 0);
    dc.DrawText(std::string_view(text), &label, DT_SINGLELINE | DT_VCENTER);
    if (focused && (record.state & LVIS_FOCUSED)) dc.DrawFocusRect(&label);
}

}  // namespace fw::titler
