#pragma once

// The thumbnail grid of the albums: a scrolling grid of pictures, each inside a frame cut from
// the skin, one of them selected. The skin gives the whole geometry: the cells ("Snapshot
// reference" colours 101 + i, 0, 0), the picture area (200, 0, 0), the frames ("Snapshots" in
// cells 0 and 1: selected and normal) and the scroller (two step buttons and a slider). The
// pictures are filled in by the owner, usually from a worker, so the thumbnails are kept under a
// lock. It tells its parent with list-view notifications (NM_DBLCLK, NM_HOVER, LVN_BEGINDRAG,
// LVN_ITEMCHANGED) and shows item names as tooltips.

#include <mutex>
#include <string>
#include <vector>

#include "common/bitmap/dib.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "titler/ui/kit/dib_button.h"
#include "titler/ui/kit/slider.h"

namespace fw::titler {

struct SNAPSHOT_ITEM {
    int loaded = 0;  // the item has its own thumbnail, or it is being made
    std::string name;
};

// ".bmp", ".jpg", ".pcd", ".pct", ".tga", ".tif", ".wmf", from a name or an extension, any case.
bool IsPictureFileName(const std::string& name);

class XImageListCtrl : public TipHostWnd {
public:
    static constexpr UINT kUpButton = 100, kDownButton = 101, kScrollBar = 102;
    static constexpr UINT_PTR kHoverTimer = 1234;
    static constexpr int kMaxCells = 32;

    XImageListCtrl() = default;
    ~XImageListCtrl() override;

    // The window, laid out from skin `skin_id` whose origin lies at `offset` in the parent.
    bool Create(CWnd* parent, UINT id, int skin_id, const POINT* offset = nullptr, bool has_scroller = true);
    void Relayout();
    void LayoutCells(PhotoshopDoc* skin);
    void LayoutFrames(PhotoshopDoc* skin);

    // Items: n placeholders named "Image %d".
    void SetItemCount(int n);
    bool ResetItems();
    // Every item shows `picture` (null: the placeholder); loaded marks are cleared.
    bool RefreshAll(const Dib* picture = nullptr);
    // From any thread: item `index` shows `picture` (composited through its own alpha).
    bool SetItemImage(int index, const Dib* picture);
    // The next item without a picture, visible ones first, marked as handed out; -1 when none.
    int GetNextToLoad();
    bool InsertItem(const std::string& name, const Dib* picture, int position);
    bool DeleteItem(int index);
    int SelectItem(int index, bool notify);
    void EnsureVisible(int index);
    std::string GetItemText(int index) const;
    bool SetItemText(int index, const std::string& name);
    int FindItem(const std::string& name, int start = -1) const;
    int GetFirstSelectedItemPosition() const { return _selection + 1; }
    int GetNextSelectedItem(int& position) const { position = 0; return _selection; }
    int HitTest(int x, int y, RECT* cell = nullptr) const;
    int HitTest() const { return HitTest(_last_mouse.x, _last_mouse.y); }
    bool GetItemScreenRect(int index, RECT* rect) const;
    bool InvalidateItem(int index, bool update_now);

    // Scrolling, in rows.
    void SetTopRow(int row);
    void ScrollRows(int delta);
    void UpdateScrollPos();
    void UpdateScrollRange();

    void Lock() { _lock.lock(); }
    void Unlock() { _lock.unlock(); }

    int GetItemCount() const { return _count; }
    int Columns() const { return _columns; }
    int Rows() const { return _rows; }
    int VisibleCells() const { return _rows * _columns; }
    int TotalRows() const { return _total_rows; }
    int FirstVisible() const { return _first; }
    int LastVisible() const { return _last; }
    int GetSelection() const { return _selection; }
    int ThumbWidth() const { return _thumb_width; }
    int ThumbHeight() const { return _thumb_height; }
    const RECT& PictureRect() const { return _picture_rect; }
    COLORREF BackgroundColour() const { return _background_colour; }
    const Dib& Placeholder() const { return _placeholder; }
    const RECT& CellRect(int visible_position) const { return _cells[size_t(visible_position)]; }
    int RowStart(int index) const { return _columns * (index / _columns); }
    int RowOf(int index) const { return index / _columns; }
    bool IsReady() const { return _ready; }
    const SNAPSHOT_ITEM& Item(int index) const { return _items.at(size_t(index)); }
    Slider& ScrollBar() { return _slider; }
    void ShowControl(bool show) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

    virtual BOOL GetToolTipText(NMTTDISPINFO* info);
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

private:
    // Both looks of one thumbnail, as device bitmaps of the thumbnail size.
    bool MakeThumbnails(const Dib* picture, CBitmap& normal, CBitmap& selected);
    LRESULT Notify(UINT code, int item = -1, UINT new_state = 0, UINT old_state = 0);
    int TopRow() const { return _columns > 0 ? _first / _columns : 0; }

    CImageList _normal_list, _selected_list;
    RECT _window_rect{};
    int _thumb_width = 0, _thumb_height = 0;
    RECT _picture_rect{};
    RECT _cells[kMaxCells]{};
    int _cell_count = 0;
    int _rows = 1, _columns = 1;
    int _first = 0, _last = -1;
    int _selection = -1;
    int _pressed = -1;
    int _count = 0, _last_index = -1;
    int _wheel = 0;
    int _total_rows = 0;
    int _hovered = -1;
    Dib _placeholder;
    XBitmap _background;
    Dib _normal_frame, _selected_frame;
    bool _drag_armed = false, _all_loaded = false, _owns_lists = false;
    POINT _last_mouse{0, 0};
    StepButton _up, _down;
    Slider _slider;
    std::vector<SNAPSHOT_ITEM> _items;
    int _skin_id = 0, _offset_x = 0, _offset_y = 0;
    bool _has_scroller = true;
    COLORREF _background_colour = 0;
    mutable std::recursive_mutex _lock;
    UINT_PTR _hover_timer = 0;
    bool _ready = false;
};

}  // namespace fw::titler
