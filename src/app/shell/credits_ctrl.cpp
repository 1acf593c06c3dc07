/*
 * Keeps credit lines as strings, paints them as rows of two cells, and lays one shared edit box
 * over the cell being typed. Create takes the geometry, font and background from the skin, and the
 * painting, hit testing and scrolling rest on what it sets. Clicks, the accelerator commands and
 * MSG_EDIT_DONE all finish a cell through CommitEdit and then EndEdit; in the reverse order the
 * typed text would be lost, because CommitEdit does nothing once editing has ended. Cell
 * rectangles are stored unscrolled and CellRect subtracts _scroll, so painting, hit testing and
 * the edit box agree on where a cell lies.
 */
#include "app/shell/credits_ctrl.h"

#include <algorithm>

#include "app/uikit/fonts.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu.h"
#include "resources/accelerator_ids.h"

namespace fw {

namespace {

constexpr int kLineStep = 2;
// Used both for hit testing and for placing the edit box: a cell whose left edge is at 100 takes a
// click at x = 97, and its edit box starts there too.
constexpr int kLeftSlack = 3;  // cells take the pointer a little to their left

RECT Offset(RECT r, int dx, int dy) {
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
    return r;
}

bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

}  // namespace

CreditsCtrl::~CreditsCtrl() {
    // Done in the destructor body, while _edit and the other members still exist; they are
    // destroyed after it.
    if (m_hWnd) DestroyWindow();
}

// Clears the cells first, even when it then fails, so text given through SetCell has to come after
// this call. A second call keeps the window and the edit box and works out the geometry again.
bool CreditsCtrl::Create(Skin& skin, uint32_t control_key, CWnd* parent, UINT id, bool scrolling) {
    Clear();
    RECT control{};
    if (!skin.GetWindowReference(control_key, control)) return false;
    _scrolling = scrolling;
    if (!m_hWnd) {
        DWORD style = WS_CHILD | WS_VISIBLE | (scrolling ? WS_VSCROLL : 0);
        if (!CWnd::Create(WC_DEFAULT, "KestovaCreditsCtrl", style, control, parent, id)) return false;
    }
    // The cells as the skin has them, made relative to the control.
    RECT found[kCells];
    int count = 0;
    for (; count < kCells; ++count) {
        RECT r{};
        if (!skin.GetLayerRect("Cell reference", control_key + 1 + static_cast<uint32_t>(count), r) || r.right <= r.left ||
            r.bottom <= r.top)
            break;
        found[count] = Offset(r, -control.left, -control.top);
    }
    if (count == 0) return false;
    // With 8 cells found there are 4 visible rows; an odd last cell adds no row, so 5 cells give
    // 2.
    _visible_rows = std::max(1, count / 2);
    _cell_height = found[0].bottom - found[0].top;
    // Cells come left then right, so found[2] is the left cell of the second row. Tops of 10 and
    // 30 give a pitch of 20, gaps included; with a single row the cell height has to serve.
    _pitch = count > 2 ? found[2].top - found[0].top : _cell_height;
    _total_rows = scrolling ? kRows : _visible_rows;
    const RECT& left = found[0];
    const RECT& right = count > 1 ? found[1] : found[0];
    // Only the first row's cells give positions; the others repeat them by the pitch, past the
    // visible rows too, so scrolling can reach rows the skin does not draw. With a first top of 10
    // and a pitch of 20, row 5 starts at 110.
    for (int row = 0; row < kRows; ++row) {
        const int top = left.top + row * _pitch;
        _rects[static_cast<size_t>(row * 2)] = RECT{left.left, top, left.right, top + _cell_height};
        _rects[static_cast<size_t>(row * 2 + 1)] = RECT{right.left, top, right.right, top + _cell_height};
    }
    _font = _pitch < 16 ? GetFonts()->GetText14() : GetFonts()->GetText16();
    if (!_edit.m_hWnd) {
        // Created without WS_VISIBLE, so it stays hidden until BeginEdit shows it.
        _edit.Create(WS_CHILD | ES_AUTOHSCROLL, _rects[0], this, kEditId);
        _edit.SetFont(_font);
    }
    // The skin's background under the control, as high as every row.
    const int width = control.right - control.left;
    const int height = std::max(control.bottom - control.top, _pitch * _total_rows);
    Dib under;
    _background.Create(width, height, 24);
    _background.Set(RGB(0xE8, 0xEA, 0xEE));
    _dark = false;
    if (skin.GetLayerImage("Background", under, control, 24, false)) {
        _background.Copy(&under);
        // Light text on the dark wells of the program's skins.
        if (const BYTE* pixel = _background.PixelAddress(width / 2, std::min(height, control.bottom - control.top) / 2))
            _dark = pixel[0] + pixel[1] + pixel[2] < 3 * 128;
    }
    UpdateScrollBar();
    return true;
}

void CreditsCtrl::SetCell(int cell, const std::string& text) {
    if (cell < 0 || cell >= kCells) return;
    _cells[static_cast<size_t>(cell)] = text;
    if (m_hWnd) Invalidate(FALSE);
}

void CreditsCtrl::Clear() {
    for (std::string& cell : _cells) cell.clear();
    _modified = false;
}

int CreditsCtrl::UsedExtent() const {
    // Covers the visible rows and one more: 4 visible rows give 9.
    const int minimum = 2 * _visible_rows + 1;
    if (!_scrolling) return minimum;
    int last = -1;
    for (int i = kCells - 1; i >= 0; --i) {
        if (!_cells[static_cast<size_t>(i)].empty()) {
            last = i;
            break;
        }
    }
    if (last < 0) return minimum;
    // Reaches one empty row past the last used one, so there is room to go on typing. With cell 20
    // or 21 as the last used, the result is 23, and 23 / 2 = 11 is the row after row 10. The cap
    // of 99 keeps the last row at 49.
    return std::clamp((last / 2) * 2 + 3, minimum, 99);
}

int CreditsCtrl::ScrollableHeight() const { return _pitch * (UsedExtent() / 2 + 1); }

// Puts the last reachable row at the bottom of the view: an extent of 23 means rows 0 to 11, and
// with 4 visible rows the limit is 8 pitches, which leaves rows 8 to 11 showing.
int CreditsCtrl::MaxScroll() const { return std::max(0, (UsedExtent() / 2 - _visible_rows + 1) * _pitch); }

RECT CreditsCtrl::CellRect(int cell) const {
    if (cell < 0 || cell >= kCells) return {};
    return Offset(_rects[static_cast<size_t>(cell)], 0, -_scroll);
}

void CreditsCtrl::UpdateScrollBar() {
    if (!_scrolling || !m_hWnd) return;
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = ScrollableHeight();
    info.nPage = static_cast<UINT>(_pitch * _visible_rows);
    info.nPos = _scroll;
    ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
}

void CreditsCtrl::SetScroll(int offset) {
    // Callers may pass any offset, as the line steps and SB_BOTTOM do; the limit moves with the
    // text, since MaxScroll depends on the last used cell.
    offset = std::clamp(offset, 0, MaxScroll());
    if (offset == _scroll) return;
    _scroll = offset;
    if (_editing) PlaceEdit();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    UpdateScrollBar();
}

void CreditsCtrl::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    switch (code) {
        case SB_LINEUP: SetScroll(_scroll - kLineStep); break;
        case SB_LINEDOWN: SetScroll(_scroll + kLineStep); break;
        case SB_PAGEUP: SetScroll(_scroll - _pitch); break;
        case SB_PAGEDOWN: SetScroll(_scroll + _pitch); break;
        case SB_TOP: SetScroll(0); break;
        case SB_BOTTOM: SetScroll(ScrollableHeight()); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetScroll(static_cast<int>(pos)); break;
        case SB_ENDSCROLL: UpdateScrollBar(); break;
        default: CWnd::OnVScroll(code, pos, bar); break;
    }
}

void CreditsCtrl::PlaceEdit() {
    RECT r = CellRect(_current);
    r.left -= kLeftSlack;
    _edit.SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Does not store a cell that is already open: callers run CommitEdit and EndEdit first, or the new
// text replaces the typed one in the shared box.
void CreditsCtrl::BeginEdit(int cell) {
    if (cell < 0 || cell >= kCells) return;
    // Both are set before PlaceEdit, which reads _current, and before the scrolling below, where
    // SetScroll moves the box only while _editing is true.
    _editing = true;
    _current = cell;
    _edit.SetWindowText(_cells[static_cast<size_t>(cell)]);
    _edit.SetSel(0, -1);
    PlaceEdit();
    _edit.ShowWindow(SW_SHOW);
    _edit.SetFocus();
    // A cell outside the control brings the view to it.
    CRect client;
    GetClientRect(&client);
    // Moves only for a cell wholly outside; a partly visible one stays put. With a client 80 high
    // and a cell at 100 to 116, steps of 2 bring the offset to 36, if MaxScroll allows it. The
    // loop ends on the first pass that changes nothing.
    for (;;) {
        const RECT r = CellRect(_current);
        const int before = _scroll;
        if (r.bottom <= client.top) {
            while (CellRect(_current).top < client.top && _scroll > 0) SetScroll(_scroll - kLineStep);
        } else if (r.top >= client.bottom) {
            while (CellRect(_current).bottom > client.bottom && _scroll < MaxScroll()) SetScroll(_scroll + kLineStep);
        }
        if (_scroll == before) break;
    }
}

void CreditsCtrl::CommitEdit() {
    if (!_editing || _current < 0) return;
    const std::string text = _edit.GetWindowText();
    std::string& cell = _cells[static_cast<size_t>(_current)];
    // Opening a cell and leaving it unchanged does not mark the control as modified.
    if (text != cell) {
        cell = text;
        _modified = true;
    }
}

void CreditsCtrl::EndEdit() {
    if (!_editing) return;
    // Taken before _current becomes -1, for which CellRect gives an empty rectangle. The area
    // needs painting because OnPaint leaves out the cell under edit.
    const RECT r = CellRect(_current);
    _edit.ShowWindow(SW_HIDE);
    InvalidateRect(&r, TRUE);
    _editing = false;
    _current = -1;
    UpdateScrollBar();
}

void CreditsCtrl::Step(int direction) {
    if (!_editing) return;
    const int from = _current;
    CommitEdit();
    EndEdit();
    // UsedExtent is read after the commit, so text just typed in the last used row already opens
    // the row below it. From cell 99 there is no step forward, as the extent is at most 99.
    if (direction > 0 && from < UsedExtent()) {
        BeginEdit(from + 1);
    } else if (direction < 0 && from >= 1) {
        BeginEdit(from - 1);
    }
}

BOOL CreditsCtrl::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kNextCell: Step(1); return TRUE;
        case kPreviousCell: Step(-1); return TRUE;
        case kCancelEdit:
            if (_editing) {
                // Puts the stored text back first, so the commit that MSG_EDIT_DONE brings finds
                // no difference and leaves the modified mark alone.
                _edit.SetWindowText(_cells[static_cast<size_t>(_current)]);
                SendMessage(MSG_EDIT_DONE, reinterpret_cast<WPARAM>(_edit.m_hWnd), kEditId);
            }
            return TRUE;
        default: return CWnd::OnCommand(wparam, lparam);
    }
}

LRESULT CreditsCtrl::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == MSG_EDIT_DONE) {
        CommitEdit();
        EndEdit();
        return 0;
    }
    return CWnd::WindowProc(message, wparam, lparam);
}

BOOL CreditsCtrl::PreTranslateMessage(MSG* msg) {
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        static HACCEL table = ::LoadAccelerators(ids::kAcceleratorsCreditLines);
        if (table && TranslateAccelerator(m_hWnd, table, msg)) return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CreditsCtrl::OnLButtonDown(UINT /*flags*/, CPoint point) {
    CommitEdit();
    EndEdit();
    // A click outside the cells just closes the edit. Rows without a place in the control, beyond
    // _total_rows, take no clicks and are not painted.
    for (int cell = 0; cell < 2 * _total_rows && cell < kCells; ++cell) {
        RECT r = CellRect(cell);
        r.left -= kLeftSlack;
        if (Contains(r, point)) {
            BeginEdit(cell);
            return;
        }
    }
}

void CreditsCtrl::OnPaint() {
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    DibSection section;
    if (!section.CreateDIBSection(std::max(1L, static_cast<long>(client.Width())),
                                  std::max(1L, static_cast<long>(client.Height())), 24))
        return;
    {
        DibSectionDC dc(&section);
        // The background starts at the scroll offset, so it moves together with the rows.
        const POINT from{0, _scroll};
        if (_background.IsValid()) _background.Draw(&dc, nullptr, &from);
        CFont* old = _font ? dc.SelectObject(_font) : nullptr;
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(_dark ? RGB(0xE8, 0xEA, 0xEE) : RGB(0, 0, 0));
        for (int cell = 0; cell < 2 * _total_rows && cell < kCells; ++cell) {
            if (_editing && cell == _current) continue;
            RECT r = CellRect(cell);
            dc.DrawText(_cells[static_cast<size_t>(cell)], &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        if (old) dc.SelectObject(old);
    }
    section.Draw(&paint);
}

}  // namespace fw
