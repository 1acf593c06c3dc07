/*
 * Shows a scrolling grid of thumbnails whose cells, frames and sizes are read from marked areas of
 * a skin. An item is one entry in _items plus an image at the same index in the normal and the
 * selected list, so insertion and removal must change all three together. Create lays out the skin
 * first, because SetItemCount needs the thumbnail size and column count to build the lists;
 * pictures are then filled in one by one. Scrolling changes just _first and _last, and painting
 * and hit testing map cell i to item _first + i.
 */
#include "titler/ui/kit/image_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace fw::titler {
namespace {

constexpr const char* kClassName = "XImageListCtrl";

// Also true for a reversed rectangle. The layout code takes an empty result to mean that the skin
// does not mark the area.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
RECT Moved(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }
// An empty side is left out, since its zeros would stretch the result to the origin: {} with {50,
// 60, 70, 80} stays {50, 60, 70, 80}.
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// Compares the part from the last dot, ignoring case, so Shot.TGA matches. A name without a dot
// cannot match, as the known endings include theirs.
bool IsPictureFileName(const std::string& name) {
    const auto dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? name : name.substr(dot);
    // The cast matters for bytes above 127: a negative char is not a valid argument of tolower.
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {".bmp", ".jpg", ".pcd", ".pct", ".tga", ".tif", ".wmf"})
        if (extension == known) return true;
    return false;
}

XImageListCtrl::~XImageListCtrl() {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (_owns_lists) {
        _normal_list.DeleteImageList();
        _selected_list.DeleteImageList();
    }
}

BOOL XImageListCtrl::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = kClassName;
    return TRUE;
}

bool XImageListCtrl::Create(CWnd* parent, UINT id, int skin_id, const POINT* offset, bool has_scroller) {
    _skin_id = skin_id;
    _offset_x = offset ? offset->x : 0;
    _offset_y = offset ? offset->y : 0;
    _has_scroller = has_scroller;
    // The size is provisional; Relayout moves the window to its place in the skin.
    if (!CreateEx(0, kClassName, "XImageListCtrl", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}, parent, id))
        return false;
    // The children must exist before Relayout, which gives them their skin only when the up button
    // has a window.
    if (_has_scroller) {
        if (!_up.CButton::Create("ScrollUpButton", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 10, 10}, this,
                                 kUpButton) ||
            !_down.CButton::Create("ScrollDownButton", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 10, 10}, this,
                                   kDownButton) ||
            !_slider.Create(this, kScrollBar, "ScrollBar"))
            return false;
    }
    Relayout();
    return true;
}

// Reads the whole geometry from the skin again. Items and image lists are left alone, so a changed
// thumbnail size reaches the lists with the next SetItemCount.
void XImageListCtrl::Relayout() {
    PhotoshopDoc* skin = GetSkinManager()->GetSkin(_skin_id);
    if (!skin) return;
    RECT w{};
    skin->GetColorRect(kWindowReference, SkinColor(255, 255, 0), w);
    if (IsEmpty(w)) skin->GetColorRect(kWindowReference, SkinColor(0, 255, 0), w);
    {
        Dib background;
        if (skin->GetLayerImage(kBackgroundLayer, background, w, 24)) _background.CopyFromDib(background);
    }
    const RECT placed = Moved(w, _offset_x, _offset_y);
    _window_rect = placed;
    if (m_hWnd)
        SetWindowPos(nullptr, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                     SWP_NOZORDER | SWP_SHOWWINDOW);
    if (_has_scroller && _up.m_hWnd) {
        RECT up{}, down{};
        skin->GetColorRect(kButtonReference, SkinColor(0, 90, 255), up);
        skin->GetColorRect(kButtonReference, SkinColor(0, 80, 255), down);
        // One picture serves as background for both buttons, so it has to cover both areas.
        const RECT both = Union(up, down);
        Dib buttons;
        skin->GetLayerImage("Slider bgd", buttons, both, 24);
        // Turns skin coordinates into client coordinates, the offset cancelling out: with the
        // window at 300 in the skin and an offset of 20 this is 20 - 320 = -300, and a button
        // marked at 310 lands at 10.
        const POINT relative{_offset_x - placed.left, _offset_y - placed.top};
        _slider.CreateFromSkin(skin, SkinColor(0, 120, 0), SkinColor(0, 200, 255), &relative, true,
                               SkinColor(0, 100, 255), true, false, nullptr, nullptr, false);
        // The buttons' background picture has its origin at the top-left corner of both.
        const POINT button_offset{relative.x, relative.y};
        Dib backdrop;
        // Sized from the origin to the far corner, so the strip can sit at its skin coordinates:
        // for {310, 40, 330, 200} the surface is 330 by 200 with the strip at 310, 40.
        if (buttons.IsValid() && backdrop.Create(both.right, both.bottom, 24)) {
            const RECT at = both;
            backdrop.Copy(&buttons, &at);
        }
        const Dib* picture = backdrop.IsValid() ? &backdrop : nullptr;
        _up.CreateFromSkin("ScrollUpButton", kUpButton, this, 0, skin, SkinColor(0, 90, 255), button_offset, picture);
        _down.CreateFromSkin("ScrollDownButton", kDownButton, this, 0, skin, SkinColor(0, 80, 255), button_offset,
                             picture);
        _up.SetRepeatInterval(50);
        _down.SetRepeatInterval(50);
    }
    RECT thumb{};
    // This is the colour of the second cell; LayoutCells counts from 101.
    skin->GetColorRect("Snapshot reference", SkinColor(102, 0, 0), thumb);
    _thumb_width = thumb.right - thumb.left;
    _thumb_height = thumb.bottom - thumb.top;
    RECT placeholder{};
    skin->GetColorRect("Snapshot reference", SkinColor(200, 0, 0), placeholder);
    if (IsEmpty(placeholder)) placeholder = thumb;
    _placeholder.Free();
    skin->GetLayerImage("Snapshots", _placeholder, placeholder, 32);
    // Must come before LayoutFrames, which cuts the frames out at the cells found here.
    LayoutCells(skin);
    LayoutFrames(skin);
}

void XImageListCtrl::LayoutCells(PhotoshopDoc* skin) {
    RECT r{};
    skin->GetColorRect(kWindowReference, SkinColor(255, 255, 0), r);
    _cell_count = 0;
    for (int i = 0; i < kMaxCells; ++i) {
        RECT cell{};
        skin->GetColorRect("Snapshot reference", SkinColor(101 + i, 0, 0), cell);
        // The first unmarked number ends the search, so the skin has to number its cells without
        // gaps.
        if (IsEmpty(cell)) break;
        _cells[i] = Moved(cell, -r.left, -r.top);
        ++_cell_count;
    }
    // Rows are the cells sharing the first one's left edge, columns those sharing its top. Six
    // cells in two rows of three: cell 3 matches on the left, giving 2 rows, and cells 1 and 2 at
    // the top, giving 3 columns.
    _rows = _columns = 1;
    for (int i = 1; i < _cell_count; ++i) {
        if (_cells[i].left == _cells[0].left) ++_rows;
        if (_cells[i].top == _cells[0].top) ++_columns;
    }
}

void XImageListCtrl::LayoutFrames(PhotoshopDoc* skin) {
    RECT r{};
    skin->GetColorRect(kWindowReference, SkinColor(255, 255, 0), r);
    RECT c{}, a{};
    skin->GetColorRect("Snapshot reference", SkinColor(101, 0, 0), c);
    skin->GetColorRect("Snapshot reference", SkinColor(200, 0, 0), a);
    if (IsEmpty(a)) a = c;
    uint32_t colour = 0;
    skin->GetLayerColor(kBackgroundLayer, POINT{(a.left + a.right) / 2, (a.top + a.bottom) / 2}, colour);
    _background_colour = colour;
    // Relative to the cell, ready for use inside a thumbnail: a cell at 100, 50 and a picture area
    // {104, 53, 164, 98} give {4, 3, 64, 48}.
    _picture_rect = c.right - c.left < 1 ? RECT{0, 0, 0, 0} : Moved(a, -c.left, -c.top);
    _selected_frame.Free();
    _normal_frame.Free();
    // The skin draws its first cell in the selected look and its second in the normal one. The
    // cells are in client coordinates, so they are moved back to the skin's.
    if (_cell_count > 0) skin->GetLayerImage("Snapshots", _selected_frame, Moved(_cells[0], r.left, r.top), 24);
    if (_cell_count > 1) skin->GetLayerImage("Snapshots", _normal_frame, Moved(_cells[1], r.left, r.top), 24);
}

bool XImageListCtrl::ResetItems() {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    _items.clear();
    if (_owns_lists) {
        _normal_list.DeleteImageList();
        _selected_list.DeleteImageList();
        _owns_lists = false;
    }
    // Lists that were owned have just been deleted and are made anew; a list with a handle that is
    // not owned stays in use.
    if (!_normal_list.GetSafeHandle()) {
        if (!_normal_list.Create(_thumb_width, _thumb_height, ILC_COLOR24, _count, 8) ||
            !_selected_list.Create(_thumb_width, _thumb_height, ILC_COLOR24, _count, 8))
            return false;
        _owns_lists = true;
    }
    // Creates the slots now, because Replace needs an existing index when a picture arrives later.
    if (_count > 0) {
        _normal_list.SetImageCount(UINT(_count));
        _selected_list.SetImageCount(UINT(_count));
    }
    char name[32];
    for (int i = 0; i < _count; ++i) {
        std::snprintf(name, sizeof name, "Image %d", i);
        _items.push_back(SNAPSHOT_ITEM{0, name});
    }
    _last_index = _count - 1;
    _first = 0;
    // With no items this is -1, so the paint loop and HitTest find nothing to go through.
    _last = std::min(VisibleCells(), _count) - 1;
    // Rounds up to count a partly filled row: 10 items in 3 columns give 12 / 3 = 4 rows.
    _total_rows = (_count + _columns - 1) / _columns;
    return true;
}

// Starts over with empty names and pictures to be loaded, and clears the selection. A negative
// count is taken as 0; if the lists cannot be made, _ready stays false and painting draws no
// thumbnails.
void XImageListCtrl::SetItemCount(int n) {
    _count = std::max(0, n);
    _selection = -1;
    _ready = ResetItems();
    UpdateScrollRange();
    UpdateScrollPos();
    _all_loaded = false;
    if (m_hWnd) Invalidate();
}

// Builds both looks of one item, frame first and picture on top, and hands the two device bitmaps
// to the caller's objects. Without a picture the placeholder is used.
bool XImageListCtrl::MakeThumbnails(const Dib* picture, CBitmap& normal, CBitmap& selected) {
    if (!picture) picture = &_placeholder;
    for (int look = 0; look < 2; ++look) {
        const Dib& frame = look == 0 ? _normal_frame : _selected_frame;
        Dib thumbnail;
        if (!thumbnail.Create(_thumb_width, _thumb_height, 24)) return false;
        if (frame.IsValid()) thumbnail.Copy(&frame);
        if (picture->IsValid()) {
            RECT at = _picture_rect;
            // A skin without a usable picture area lets the picture fill the whole thumbnail.
            if (IsEmpty(at)) at = thumbnail.GetRect();
            // Pictures of 32 bits are blended so the frame can show through; others simply cover
            // their area.
            if (picture->BitCount() == 32)
                thumbnail.Composite(picture, picture, &at, nullptr, true);
            else
                thumbnail.Copy(picture, &at);
        }
        XBitmap device(thumbnail);
        (look == 0 ? normal : selected).Attach(device.Detach());
    }
    return true;
}

bool XImageListCtrl::SetItemImage(int index, const Dib* picture) {
    if (index < 0 || index >= _count) return false;
    CBitmap normal, selected;
    if (!MakeThumbnails(picture, normal, selected)) return false;
    std::lock_guard<std::recursive_mutex> hold(_lock);
    // Checked again, because the thumbnails were made before the lock was taken and the items may
    // have changed meanwhile.
    if (index >= int(_items.size())) return false;
    _items[size_t(index)].loaded = 1;
    const bool replaced = _normal_list.Replace(index, &normal, nullptr) && _selected_list.Replace(index, &selected, nullptr);
    if (m_hWnd) InvalidateItem(index, false);
    return replaced;
}

bool XImageListCtrl::RefreshAll(const Dib* picture) {
    if (!_ready) return false;
    // One pair of bitmaps is made and copied into the slots in turn, so the cost of scaling does
    // not grow with the count.
    CBitmap normal, selected;
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        _normal_list.SetImageCount(UINT(_count));
        _selected_list.SetImageCount(UINT(_count));
        for (auto& item : _items) item.loaded = 0;
        if (!MakeThumbnails(picture, normal, selected)) return false;
        for (int i = 0; i < _count; ++i)
            if (!_normal_list.Replace(i, &normal, nullptr) || !_selected_list.Replace(i, &selected, nullptr))
                return false;
    }
    if (m_hWnd) Invalidate();
    return true;
}

// Hands out the next item still waiting for a picture, those from the top visible one onwards
// first and the earlier ones after them: with _first at 6 and 10 items the order is 6 to 9, then 0
// to 5. Returns -1 when nothing is left.
int XImageListCtrl::GetNextToLoad() {
    if (!_ready || _all_loaded) return -1;
    const int count = int(_items.size());
    for (int i = std::max(0, _first); i < count; ++i)
        if (_items[size_t(i)].loaded == 0) {
            // Marked when handed out, not when the picture arrives, so the next call moves on to
            // another item.
            _items[size_t(i)].loaded = 1;
            return i;
        }
    for (int i = 0; i < std::min(_first, count); ++i)
        if (_items[size_t(i)].loaded == 0) {
            _items[size_t(i)].loaded = 1;
            return i;
        }
    _all_loaded = true;
    return -1;
}

bool XImageListCtrl::InsertItem(const std::string& name, const Dib* picture, int position) {
    if (!_ready) return false;
    CBitmap normal, selected;
    bool middle = false;
    int appended = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        const int n = _normal_list.GetImageCount();
        // The new item will show the placeholder, so the search for items to load has to start
        // again.
        if (!picture) _all_loaded = false;
        if (!MakeThumbnails(picture, normal, selected)) return false;
        _normal_list.Add(&normal, static_cast<CBitmap*>(nullptr));
        if (_selected_list.Add(&selected, static_cast<CBitmap*>(nullptr)) < 0) return false;
        const SNAPSHOT_ITEM item{picture ? 1 : 0, name};
        // A position outside the list means the end.
        if (position < 0 || position >= n) {
            _items.push_back(item);
            appended = int(_items.size()) - 1;
        } else {
            _items.insert(_items.begin() + position, item);
            // The image lists add only at the end, so the new image is swapped into place and the
            // rest move up by one. For A B C D X and position 1: A X C D B, then A X B D C, then A
            // X B C D.
            for (int k = position; k < n; ++k) {
                _normal_list.Copy(k, n, ILCF_SWAP);
                _selected_list.Copy(k, n, ILCF_SWAP);
            }
            middle = true;
        }
        _count = _normal_list.GetImageCount();
        _last_index = _count - 1;
        _total_rows = (_count + _columns - 1) / _columns;
    }
    UpdateScrollRange();
    // Same row as before, but _first and _last are worked out again from the new totals.
    SetTopRow(TopRow());
    UpdateScrollPos();
    if (m_hWnd) {
        // An insertion in the middle shifts the items after it, so the whole window is redrawn; an
        // appended item touches one cell.
        if (middle) {
            Invalidate();
        } else if (appended >= 0) {
            InvalidateItem(appended, true);
        }
    }
    return true;
}

bool XImageListCtrl::DeleteItem(int index) {
    if (!_ready || index < 0 || index >= _count) return false;
    bool removed = false;
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        _items.erase(_items.begin() + index);
        _normal_list.Remove(index);
        removed = _selected_list.Remove(index);
        _count = int(_items.size());
        _last_index = _count - 1;
        _total_rows = (_count + _columns - 1) / _columns;
        // Keeps the index valid: with item 4 of five selected, any removal moves the selection to
        // 3. Removing the last remaining item gives -1.
        if (_selection > _last_index) _selection = _last_index;
        // With the last item gone no cell shows anything, so no click may name an item.
        if (_count == 0) _first = 0, _last = -1;
    }
    UpdateScrollRange();
    if (_count > 0) SetTopRow(TopRow());
    UpdateScrollPos();
    if (m_hWnd) Invalidate();
    return removed;
}

int XImageListCtrl::SelectItem(int index, bool notify) {
    // Scrolls first, so the repaints below find the new item in a cell.
    if (index < _first || index > _last) EnsureVisible(index);
    if (index != _selection) {
        const int old = _selection;
        _selection = index;
        InvalidateItem(old, true);
        InvalidateItem(index, true);
        if (notify) Notify(LVN_ITEMCHANGED, index, LVIS_SELECTED, 0);
    } else if (notify) {
        // Choosing the same item again is still reported, with the old state also selected, so the
        // parent can tell it from a change.
        Notify(LVN_ITEMCHANGED, index, LVIS_SELECTED, LVIS_SELECTED);
    }
    return 1;
}

void XImageListCtrl::EnsureVisible(int index) {
    if (_columns <= 0) return;
    // Makes the item's row the top one; near the end SetTopRow stops earlier, with the item in a
    // lower row.
    SetTopRow(index / _columns);
    UpdateScrollPos();
}

std::string XImageListCtrl::GetItemText(int index) const {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    // -1 stands for the selected item, or the first one when nothing is selected.
    if (index == -1) index = _selection >= 0 ? _selection : 0;
    if (_count <= 0 || index < 0 || index >= int(_items.size())) return {};
    return _items[size_t(index)].name;
}

bool XImageListCtrl::SetItemText(int index, const std::string& name) {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    if (index < 0 || index >= int(_items.size())) return false;
    _items[size_t(index)].name = name;
    return true;
}

int XImageListCtrl::FindItem(const std::string& name, int start) const {
    std::lock_guard<std::recursive_mutex> hold(_lock);
    // Begins after start, so -1 searches from the beginning and passing the last hit finds the
    // next item of that name.
    for (int i = std::max(0, start + 1); i < int(_items.size()); ++i)
        if (_items[size_t(i)].name == name) return i;
    return -1;
}

int XImageListCtrl::HitTest(int x, int y, RECT* cell) const {
    // Limited by the items actually shown, so an empty cell after the last item is no hit.
    const int visible = std::min(VisibleCells() - 1, _last - _first);
    for (int i = 0; i <= visible && i < _cell_count; ++i)
        if (CRect(_cells[i]).PtInRect(POINT{x, y})) {
            if (cell) *cell = _cells[i];
            return _first + i;
        }
    return -1;
}

bool XImageListCtrl::GetItemScreenRect(int index, RECT* rect) const {
    if (index == -1 || !rect) return false;
    *rect = RECT{0, 0, 0, 0};
    const int position = index - _first;
    if (position < 0 || position > std::min(VisibleCells() - 1, _last - _first) || position >= _cell_count) return false;
    *rect = _cells[position];
    if (m_hWnd) ClientToScreen(rect);
    return true;
}

bool XImageListCtrl::InvalidateItem(int index, bool update_now) {
    const int position = index - _first;
    if (index < 0 || position < 0 || index > _last || position >= _cell_count || !m_hWnd) return false;
    InvalidateRect(&_cells[position], FALSE);
    if (update_now) UpdateWindow();
    return true;
}

void XImageListCtrl::SetTopRow(int row) {
    int first_before = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(_lock);
        first_before = _first;
        // Keeps the last page full. With 10 items, 3 columns and 2 rows there are 4 rows: row 1
        // shows items 3 to 8, while rows 2 and 3 both show 6 to 9.
        if (row < _total_rows - _rows) {
            _first = row * _columns;
            _last = _first + VisibleCells() - 1;
        } else {
            _first = std::max(0, _columns * (_total_rows - _rows));
            _last = _last_index;
        }
    }
    if (_first != first_before && m_hWnd) {
        for (int i = 0; i < std::min(VisibleCells(), _cell_count); ++i) InvalidateRect(&_cells[i], TRUE);
        UpdateWindow();
    }
}

void XImageListCtrl::ScrollRows(int delta) {
    if (delta == 0) return;
    const int row = std::clamp(TopRow() + delta, 0, std::max(0, _total_rows - 1));
    if (row != TopRow()) SetTopRow(row);
}

void XImageListCtrl::UpdateScrollPos() {
    if (!_has_scroller || !_slider.IsReady()) return;
    // The slider counts from the bottom: with 4 rows and 2 visible, top row 0 is position 2 and
    // top row 2 is position 0. The kMsgSliderValue case turns it back the same way.
    _slider.SetPos(std::max(0, _total_rows - TopRow() - _rows));
}

void XImageListCtrl::UpdateScrollRange() {
    if (!_has_scroller || !_slider.IsReady()) return;
    if (VisibleCells() < _count) {
        _slider.SetRange(0, _total_rows - _rows);
        // The thumb shows the visible share, such as 6 cells of 10 items as 0.6.
        _slider.SetProportion(double(VisibleCells()) / double(_count));
    } else {
        _slider.SetRange(0, 1);
        _slider.SetProportion(1.0);
    }
}

LRESULT XImageListCtrl::Notify(UINT code, int item, UINT new_state, UINT old_state) {
    CWnd* parent = GetParent();
    if (!parent) return 0;
    NMLISTVIEW record;
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    record.hdr.code = code;
    // Other codes carry the header alone, so their handlers must not read the item fields.
    if (code == LVN_BEGINDRAG || code == LVN_ITEMCHANGED) {
        record.iItem = item;
        record.uNewState = new_state;
        record.uOldState = old_state;
    }
    // The record lives on the stack, so the message has to be sent and not posted; the parent's
    // answer also matters to OnMouseMove.
    return parent->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
}

BOOL XImageListCtrl::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
    switch (message) {
        case kMsgSliderValue:
            SetTopRow(_total_rows - _rows - int(lparam));
            UpdateScrollPos();
            *result = 0;
            return TRUE;
        case kMsgSliderPage:
            ScrollRows(wparam == 0 ? -_rows : _rows);
            UpdateScrollPos();
            *result = 0;
            return TRUE;
        case kMsgStep:
            if (wparam == kUpButton) ScrollRows(-1);
            if (wparam == kDownButton) ScrollRows(1);
            UpdateScrollPos();
            *result = 0;
            return TRUE;
        case WM_NOTIFY:
            if (auto* header = reinterpret_cast<NMHDR*>(lparam); header && header->code == TTN_NEEDTEXT) {
                *result = GetToolTipText(reinterpret_cast<NMTTDISPINFO*>(lparam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return TipHostWnd::OnWndMsg(message, wparam, lparam, result);
}

void XImageListCtrl::OnPaint() {
    // Created before the _ready test, because it validates the window even when nothing is drawn.
    CPaintDC dc(this);
    if (!_ready) return;
    std::lock_guard<std::recursive_mutex> hold(_lock);
    // Background and thumbnails are put together off screen and shown in one go, which avoids
    // flicker.
    XBitmap offscreen;
    if (!offscreen.Create(_background.Width(), _background.Height(), _background.BitsPerPixel() ? _background.BitsPerPixel() : 32))
        return;
    offscreen.Copy(_background);
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    CBitmap* previous = memory.SelectObject(&offscreen);
    for (int index = _first; index <= _last && index - _first < _cell_count; ++index) {
        const CImageList& list = index == _selection ? _selected_list : _normal_list;
        list.Draw(&memory, index, POINT{_cells[index - _first].left, _cells[index - _first].top}, ILD_TRANSPARENT);
    }
    // The bitmap must leave the memory context before it is drawn and destroyed.
    memory.SelectObject(previous);
    offscreen.Draw(&dc);
}

void XImageListCtrl::OnLButtonDown(UINT flags, CPoint point) {
    const int hit = HitTest(point.x, point.y);
    if (hit >= 0) {
        // A press selects nothing yet; that waits for the release, or for the parent's answer to
        // LVN_BEGINDRAG.
        _pressed = hit;
        _drag_armed = true;
    }
    _last_mouse = point;
    TipHostWnd::OnLButtonDown(flags, point);
}

void XImageListCtrl::OnMouseMove(UINT flags, CPoint point) {
    // The wait starts again with each move, so the hover is reported after the mouse has rested
    // for 600 ms.
    if (_hover_timer) KillTimer(kHoverTimer);
    _hover_timer = 0;
    _hovered = HitTest(point.x, point.y);
    if ((flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) == 0 && _hovered >= 0)
        _hover_timer = SetTimer(kHoverTimer, 600);
    // The position is compared because Windows also sends move messages when the mouse has not
    // moved.
    if (_drag_armed && (point.x != _last_mouse.x || point.y != _last_mouse.y)) {
        // Cleared before the parent is asked, so moves handled during its reply cannot start a
        // second drag.
        _drag_armed = false;
        if (Notify(LVN_BEGINDRAG, _pressed) != 0 && HitTest(point.x, point.y) == _pressed) SelectItem(_pressed, true);
    }
    _last_mouse = point;
    TipHostWnd::OnMouseMove(flags, point);
}

void XImageListCtrl::OnLButtonUp(UINT flags, CPoint point) {
    // Selects when the button is released on the item it was pressed on; sliding off cancels the
    // click.
    if (_pressed >= 0 && HitTest(point.x, point.y) == _pressed) SelectItem(_pressed, true);
    _drag_armed = false;
    _hovered = HitTest(point.x, point.y);
    if (_hover_timer) KillTimer(kHoverTimer);
    _hover_timer = SetTimer(kHoverTimer, 600);
    _last_mouse = point;
    TipHostWnd::OnLButtonUp(flags, point);
}

void XImageListCtrl::OnLButtonDblClk(UINT, CPoint) {
    if (_hover_timer) KillTimer(kHoverTimer);
    _hover_timer = 0;
    Notify(NM_DBLCLK);
}

BOOL XImageListCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    _wheel += delta;
    // A wheel notch is 120. Finer wheels add up, so three turns of 40 make one row; turning away
    // from the user is positive and scrolls up. Once a step is made the sum restarts at 0.
    const int steps = _wheel / 120;
    if (steps != 0) ScrollRows(-steps);
    if (std::abs(_wheel) >= 120) _wheel = 0;
    UpdateScrollPos();
    return TRUE;
}

void XImageListCtrl::OnTimer(UINT_PTR id) {
    if (id != kHoverTimer) {
        TipHostWnd::OnTimer(id);
        return;
    }
    const int under = HitTest();
    KillTimer(kHoverTimer);
    _hover_timer = 0;
    // Reported once, and only if the mouse is still over the item noted by the last mouse message.
    if (under == _hovered && under != -1) Notify(NM_HOVER);
}

INT_PTR XImageListCtrl::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    const int hit = HitTest(point.x, point.y);
    if (hit < 0) return TipHostWnd::OnToolHitTest(point, info);
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = reinterpret_cast<UINT_PTR>(m_hWnd);
        // Makes the tip ask for its text when shown, so a renamed item shows its current name.
        info->lpszText = LPSTR_TEXTCALLBACK;
        info->uFlags |= TTF_IDISHWND | 0x80000000;
    }
    // The item number is the hit code, so moving to another item counts as another tool and renews
    // the tip.
    return hit;
}

BOOL XImageListCtrl::GetToolTipText(NMTTDISPINFO* info) {
    if (!info) return FALSE;
    const HWND tool = reinterpret_cast<HWND>(info->hdr.idFrom);
    std::string text;
    // The grid itself shows the name of the item under the mouse; a child control shows the string
    // whose number is its control id.
    if (tool == m_hWnd)
        text = GetItemText(HitTest());
    else if (info->uFlags & TTF_IDISHWND)
        text = LoadTranslatedString(UINT(::GetDlgCtrlID(tool)));
    else
        return FALSE;
    SetTipText(info, text);
    return TRUE;
}

}  // namespace fw::titler
