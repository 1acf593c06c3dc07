#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>


#include "app/albums/tape_album.h"
#include "app/uikit/dib_button.h"
#include "common/bitmap/dib.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/wnd.h"

namespace fw {

class Clip;

// The page of the library that shows the captured-scenes album: one cell for each scene of the
// album's list, with its thumbnail, number, length and comment, the selection and the mark of the
// scenes that the movie uses. A click selects (Ctrl adds, Shift extends), a drag hands the selected
// scenes to the movie views. One page of cells shows at a time; the next and previous page buttons
// turn it. The thumbnails are made on the library's renderer thread; the page answers the album as
// its host.
//
// UI thread, but for RenderNextThumbnail.
class TapePage : public CWnd, public TapeAlbumHost {
public:
    static constexpr UINT kControlId = 807;
    static constexpr uint32_t kSkin = 6004;
    static constexpr uint32_t kAlbumKey = 0x00FF00, kPageNumberKey = 0x14FFFF;
    static constexpr int kMostCells = 50;
    static constexpr int kLabelHeight = 18;
    static constexpr UINT_PTR kUsedMarkTimer = 3071;
    static constexpr UINT kNextPageButton = 1000, kPrevPageButton = 1001;
    static constexpr uint32_t kNextPageKey = 0xFF7800, kPrevPageKey = 0xFF6E00;

    TapePage();
    ~TapePage() override;

    bool Create(CWnd* parent, const RECT& rect);
    TapeAlbum& Album() { return _album; }

    // The cells that the skin lays out: one mark for each, in order, up to the first one missing.
    int CellsPerPage() const { return static_cast<int>(_cell_rects.size()); }
    // The skin's cell mark of a view kind.
    static uint32_t CellKey(int n) { return (static_cast<uint32_t>(n) << 16) | 0xFFFF; }
    RECT GetCellRect(int n) const;
    RECT GetThumbnailRect(int n) const;
    // The album's list index under a point of the page; -1 when none.
    int HitTest(POINT point) const;
    int GetFirstVisible() const { return _first_visible; }
    // The page shown, from 0, and how many there are: the page of the last scene plus one, at least 1.
    int GetPage() const;
    int GetPageCount() const;
    // Shows page `page`, kept within the pages.
    void ShowPage(int page);
    bool IsNextPageShown() const { return _next_button.m_hWnd && _next_button.IsWindowVisible(); }
    bool IsPrevPageShown() const { return _prev_button.m_hWnd && _prev_button.IsWindowVisible(); }
    // The page buttons: a step that the movie's history records, when there is a page to turn to.
    void OnNextPage();
    void OnPrevPage();

    // Selection through the selection map. Each gives the play position of the item to show, -1
    // for none; `shown_only` draws the selection a gesture would make without making it.
    int32_t SelectViaMouseClick(int32_t index, int32_t flags, bool shown_only);
    // `rect` in page coordinates; `live` only draws the cells the band meets as selected.
    int32_t SelectViaTrackerRect(const RECT& rect, int32_t flags, bool live);
    // `kind` a select_key; up and down move by half a row, as across two facing halves.
    int32_t SelectViaKeyboard(int32_t kind, bool extend);
    // Selects exactly `indexes` (drawn so too), as an undo puts them back.
    void SetSelection(const std::vector<uint32_t>& indexes);
    void ClearShownSelection();
    void SetAnchor(int32_t anchor) { _anchor = anchor; }
    int32_t GetAnchor() const { return _anchor; }
    int GetColumnCount() const;
    // The cells take the album's list again from item `first` (turned to the page start).
    void FillCells(int first);
    // Renderer thread: makes one missing thumbnail; true when it made one.
    bool RenderNextThumbnail();
    // The scenes that the movie uses are marked again.
    void UpdateUsedMarks();

    // TapeAlbumHost
    bool RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) override;
    void ShowPageOf(int index) override;
    void RefreshCells(bool turn_page, int index) override;
    void RepaintItem(int index, bool new_thumbnail) override;
    void ApplySelection(int current) override;
    void ResumeThumbnails() override;
    void ShowMessage(const std::string& caption, const std::string& text) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    bool LoadView();
    void CreatePageButtons(Skin& skin);
    void UpdatePageButtons();
    void DrawPageNumber(CDC& dc);
    void DrawCell(CDC& dc, int n);
    int32_t ApplySelectionList(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor);
    void SetShownSelection(const std::vector<int32_t>& indexes);
    // Whether the drag dropped nothing and may select: the drag never started, or began on an
    // unselected scene.
    bool DragSelection(CPoint point, int index);

    TapeAlbum _album;
    std::vector<RECT> _cell_rects;
    RECT _page_number{};
    SIZE _thumbnail{0, 0};
    int _first_visible = 0;
    Dib _background;
    DibButton _next_button, _prev_button;
    int _anchor = -1;
    // The clips the cells show, with their in-use marks. The renderer thread reads the clips: it
    // holds a reference to the one it renders, so that a refill cannot free it under the thread.
    mutable std::mutex _cells_lock;
    std::vector<RefPtr<Clip>> _cells;
    std::vector<bool> _used;
};

}  // namespace fw
