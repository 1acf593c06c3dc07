/*
 * Keeps the bar as a flat list of items and works out their places from it whenever they are
 * needed, so painting, hit testing and tips agree on one geometry. Command updates write styles
 * through ToolCmdUI, and SetButtonStyle then repaints one button or lays out the whole bar. The
 * mouse handlers pass messages to the tip control, track the pressed button and send WM_COMMAND to
 * the owner, or to the parent when there is no owner.
 */
#include "platform/ui/toolbar.h"

#include "platform/text/resource_library.h"
#include "platform/ui/tooltip.h"

namespace {

// The command update of one button: enabling and checking change its style.
class ToolCmdUI : public CCmdUI {
public:
    ToolCmdUI(CToolBar* bar, int index) : _bar(bar) { m_nIndex = UINT(index); }
    void Enable(BOOL on) override {
        // Set even when the style stays the same: it records that Enable was called, not that the
        // look changed.
        m_bEnableChanged = true;
        const UINT style = _bar->GetButtonStyle(int(m_nIndex));
        _bar->SetButtonStyle(int(m_nIndex), on ? style & ~TBBS_DISABLED : style | TBBS_DISABLED);
    }
    void SetCheck(int check) override {
        // Both state bits are cleared first, so going from 2 to 1 does not leave the button
        // checked and indeterminate at once. Values other than 1 and 2 uncheck it.
        UINT style = _bar->GetButtonStyle(int(m_nIndex)) & ~(TBBS_CHECKED | TBBS_INDETERMINATE);
        if (check == 1) style |= TBBS_CHECKED;
        else if (check == 2) style |= TBBS_INDETERMINATE;
        _bar->SetButtonStyle(int(m_nIndex), style | TBBS_CHECKBOX);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const std::string&) override {}

private:
    CToolBar* _bar;
};

}  // namespace

CToolBar::CToolBar() = default;
// Defined here, where CToolTipCtrl is a complete type; the header merely declares it, and
// unique_ptr needs the full type to delete it.
CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    // With the default style, CBRS_TOP (0x2000) stays here and WS_CHILD and WS_VISIBLE go to the
    // window.
    _bar_style = style & 0xFFFF;
    const DWORD window_style = (style & 0xFFFF0000) | WS_CHILD;
    return CWnd::CreateEx(0, WC_DEFAULT, "", window_style, RECT{0, 0, 100, kButtonHeight + 2 * kMargin}, parent, id);
}

BOOL CToolBar::SetBitmap(CBitmap* bitmap) {
    BITMAP info{};
    if (!bitmap || !bitmap->GetBitmap(&info) || info.bmHeight <= 0) return FALSE;
    _pictures.DeleteImageList();
    // The strip's height gives the picture's width too: a bitmap 96 wide and 16 high holds six
    // pictures.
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
            // Separators use up no picture. The ids {100, ID_SEPARATOR, 101} get image 0, width 8
            // and image 1. A null `ids` leaves the bar empty.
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

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? _items[size_t(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    // Command updates set the same style again and again; leaving early here avoids a repaint each
    // time.
    if (index < 0 || index >= GetCount() || _items[size_t(index)].style == style) return;
    // Turning a button into a separator or back changes what `image` means, and with it the width,
    // so the items after it move.
    const bool kind_changed = ((_items[size_t(index)].style ^ style) & TBBS_SEPARATOR) != 0;
    _items[size_t(index)].style = style;
    if (kind_changed) Layout();
    else if (m_hWnd) {
        RECT r;
        GetItemRect(index, &r);
        InvalidateRect(&r, FALSE);
    }
}

void CToolBar::SetBarStyle(DWORD style) {
    _bar_style = style;
    // Relay does nothing once the tips are switched off, so a tip still showing has to be hidden
    // here.
    if (!(style & CBRS_TOOLTIPS) && _tips) _tips->Pop();
}

void CToolBar::OnUpdateCmdUI(CCmdTarget* target, BOOL disable_if_no_handler) {
    if (!target) return;
    for (int i = 0; i < GetCount(); ++i) {
        if (_items[size_t(i)].style & TBBS_SEPARATOR) continue;
        ToolCmdUI ui(this, i);
        ui.m_nID = _items[size_t(i)].id;
        ui.m_pOther = this;
        ui.DoUpdate(target, disable_if_no_handler);
    }
}

std::string CToolBar::TipText(UINT id) {
    if (!id) return {};
    const std::string text = fw::resources::FindString(id).value_or(std::string());
    // "Open a file\nOpen" gives "Open". The part before the break is left out of the tip.
    const size_t cut = text.find('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

std::string CToolBar::ShownTip() const { return _tips ? _tips->ShownText() : std::string(); }

void CToolBar::GetButtonInfo(int index, UINT& id, UINT& style, int& image) const {
    if (index < 0 || index >= GetCount()) {
        id = 0, style = 0, image = 0;
        return;
    }
    const Item& item = _items[size_t(index)];
    id = item.id, style = item.style, image = item.image;
}

UINT CToolBar::GetItemID(int index) const { return index >= 0 && index < GetCount() ? _items[size_t(index)].id : 0; }

// The first match wins. ID_SEPARATOR finds the first separator that SetButtons made, as those have
// id 0.
int CToolBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (_items[size_t(i)].id == id) return i;
    return -1;
}

void CToolBar::GetItemRect(int index, RECT* rect) const {
    if (!rect) return;
    *rect = RECT{0, 0, 0, 0};
    // Adds up the widths from the left margin. A button, a separator of 8 and a button lie at 3 to
    // 26, 26 to 34 and 34 to 57. An index out of range leaves the empty rectangle.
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
    // The three items above make a bar 60 wide and 28 high. With no items the rectangle is empty
    // and the width is one margin.
    SetWindowPos(nullptr, 0, 0, last.right + kMargin, kButtonHeight + 2 * kMargin, SWP_NOMOVE | SWP_NOZORDER);
    Invalidate();
}

int CToolBar::HitTest(POINT point) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (_items[size_t(i)].style & TBBS_SEPARATOR) continue;
        RECT r;
        GetItemRect(i, &r);
        // The right edge is outside the rectangle, so x = 26 belongs to the second item and not to
        // the first.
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
        // A checked button lies pressed in on a lighter ground, framed as pressed.
        const bool in = i == _pressed || (item.style & (TBBS_CHECKED | TBBS_INDETERMINATE));
        if (in) {
            dc.FillSolidRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT));
            dc.Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        int cx = 0, cy = 0;
        _pictures.GetIconSize(&cx, &cy);
        // Centres the picture: 16 by 16 in the button at (3, 3) goes to (6, 6), or to (7, 7) when
        // pressed in.
        const POINT at{r.left + (r.right - r.left - cx) / 2 + (in ? 1 : 0), r.top + (r.bottom - r.top - cy) / 2 + (in ? 1 : 0)};
        _pictures.Draw(&dc, item.image, at, (item.style & TBBS_DISABLED) ? ILD_TRANSPARENT | ILD_BLEND50 : ILD_TRANSPARENT);
    }
}

void CToolBar::OnLButtonDown(UINT, CPoint point) {
    Relay(WM_LBUTTONDOWN, point);
    _pressed = HitTest(point);
    // A disabled button is never taken as pressed, so the release finds nothing to send.
    if (_pressed >= 0 && (_items[size_t(_pressed)].style & TBBS_DISABLED)) _pressed = -1;
    if (_pressed >= 0) {
        SetCapture();
        Invalidate(FALSE);
    }
}

void CToolBar::OnLButtonUp(UINT, CPoint point) {
    const int pressed = _pressed;
    // Cleared before the command is sent, as its handler may run a dialog while the bar repaints.
    _pressed = -1;
    if (CWnd* capture = CWnd::GetCapture(); capture && capture->m_hWnd == m_hWnd) ReleaseCapture();
    Invalidate(FALSE);
    // Releasing elsewhere cancels the click. The hit test also proves that the index still fits
    // the list.
    if (pressed >= 0 && HitTest(point) == pressed) {
        CWnd* owner = GetOwner() ? GetOwner() : GetParent();
        if (owner) owner->SendMessage(WM_COMMAND, WPARAM(_items[size_t(pressed)].id), 0);
    }
}

void CToolBar::OnMouseMove(UINT, CPoint point) {
    Relay(WM_MOUSEMOVE, point);
    const int over = HitTest(point);
    SetPrompt(over >= 0 ? _items[size_t(over)].id : 0);
    if (over >= 0) {
        TRACKMOUSEEVENT track{};
        // A leave request is used up by one WM_MOUSELEAVE, so it is renewed on moves over a
        // button.
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        TrackMouseEvent(&track);
    }
}

void CToolBar::OnMouseLeave() {
    if (_tips) _tips->Pop();
    SetPrompt(0);
}

void CToolBar::OnDestroy() {
    if (_tips && _tips->m_hWnd) _tips->DestroyWindow();
    _tips.reset();
    CWnd::OnDestroy();
}

void CToolBar::Relay(UINT message, CPoint point) {
    if (!(_bar_style & CBRS_TOOLTIPS)) return;
    if (!_tips) {
        auto tips = std::make_unique<CToolTipCtrl>();
        if (!tips->Create(this)) return;
        _tips = std::move(tips);
    }
    // The tools follow the buttons as they are now: a button's id may have changed.
    for (int i = 0; i < GetCount(); ++i) _tips->DelTool(this, UINT_PTR(i + 1));
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = _items[size_t(i)];
        if (item.style & TBBS_SEPARATOR) continue;
        const std::string tip = TipText(item.id);
        if (tip.empty()) continue;
        RECT r;
        GetItemRect(i, &r);
        // Ids start at 1 because DelTool takes 0 to mean a whole-window tool.
        _tips->AddTool(this, tip.c_str(), &r, UINT_PTR(i + 1));
    }
    MSG msg{};
    msg.hwnd = m_hWnd;
    msg.message = message;
    POINT screen = point;
    ClientToScreen(&screen);
    msg.pt = screen;
    _tips->RelayEvent(&msg);
}

void CToolBar::SetPrompt(UINT id) {
    // Sent on a change of button, not on each mouse move.
    if (!(_bar_style & CBRS_FLYBY) || id == _prompt) return;
    _prompt = id;
    if (CWnd* owner = GetOwner() ? GetOwner() : GetParent()) owner->SendMessage(WM_SETMESSAGESTRING, WPARAM(id), 0);
}
