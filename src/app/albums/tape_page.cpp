/*
 * Shows one page of the album's clip list as a grid of cells and turns clicks, bands, keys and
 * drags into selections and page turns. LoadView takes the cell rectangles from the skin, and
 * FillCells then copies the clips of one page into _cells; drawing, hit testing and thumbnails
 * work from those cells, where cell n stands for list item _first_visible + n. Each clip carries
 * two flags, the real selection and the shown one, so a press or a band can be previewed before it
 * is committed. _cells_lock guards the cells because RenderNextThumbnail may run beside the UI
 * thread; code that holds it should not call FillCells or UpdateUsedMarks, which take it
 * themselves.
 */
#include "app/albums/tape_page.h"

#include <algorithm>
#include <cstdio>

#include "app/albums/library.h"
#include "app/model/clip.h"
#include "app/model/commands/album_commands.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/views/selection_map.h"
#include "platform/ui/app.h"
#include "app/model/movie.h"
#include "app/shell/astring.h"
#include "app/uikit/drop_source.h"
#include "app/uikit/fonts.h"
#include "app/uikit/message_box.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "platform/object/trace.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr COLORREF kWell = RGB(0x16, 0x18, 0x1d);
constexpr COLORREF kPanel = RGB(0x20, 0x23, 0x2a);
constexpr COLORREF kLine = RGB(0x3a, 0x3f, 0x4b);
constexpr COLORREF kAccent = RGB(0x2f, 0xc6, 0xa8);
constexpr COLORREF kOnAccent = RGB(0x06, 0x23, 0x1d);
constexpr COLORREF kText = RGB(0xe8, 0xea, 0xee);
constexpr COLORREF kSecondary = RGB(0x9a, 0xa1, 0xae);
// The picture is inset by this much on each side, so the cell's fill colour shows round it as a
// frame.
constexpr int kSelectionFrame = 2;
constexpr int kUsedMarkSize = 10;

// The four bars lie inside `r`, whose right and bottom edges are exclusive. The corners are
// painted twice, which a solid colour does not show.
void FillFrame(CDC& dc, RECT r, int width, COLORREF colour) {
    dc.FillSolidRect(r.left, r.top, r.right - r.left, width, colour);
    dc.FillSolidRect(r.left, r.bottom - width, r.right - r.left, width, colour);
    dc.FillSolidRect(r.left, r.top, width, r.bottom - r.top, colour);
    dc.FillSolidRect(r.right - width, r.top, width, r.bottom - r.top, colour);
}

}  // namespace

// The page is the album's host, so the album's questions about progress and messages come back to
// the overrides below.
TapePage::TapePage() : _album(this) {}

// The album is a member and outlives this body, so it has to let go of its host first; otherwise
// it would hold a pointer to a page that is already being torn down.
TapePage::~TapePage() { _album.SetHost(nullptr); }

bool TapePage::Create(CWnd* parent, const RECT& rect) {
    if (!CWnd::Create(nullptr, "TapeAlbum", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, kControlId))
        return false;
    // Needs the window to exist, since LoadView makes the page buttons only when there is a
    // handle. A skin that does not load leaves the page without cells but does not fail the
    // creation.
    LoadView();
    // The movie's use of the scenes is polled twice a second; OnTimer passes it on to
    // UpdateUsedMarks.
    SetTimer(kUsedMarkTimer, 500);
    return true;
}

// ---- The grid -------------------------------------------------------------------------------------

bool TapePage::LoadView() {
    // Replaces the layout only: _cells keeps its clips until the next FillCells. True when the
    // skin gave at least one cell.
    Skin skin;
    if (!skin.Load(kSkin)) {
        TracePrintf("Album::LoadView - Failed to load skin\n");
        return false;
    }
    RECT album{};
    skin.GetWindowReference(kAlbumKey, album);
    // The skin gives rectangles in its own coordinates; taking off the album rectangle's corner
    // makes them relative to the page. A cell at 210 with the album at 200 lands at 10.
    const auto local = [&album](RECT r) {
        return RECT{r.left - album.left, r.top - album.top, r.right - album.left, r.bottom - album.top};
    };
    static const char* const kReferenceLayers[] = {"Scene View Reference", "Detail View Reference",
                                                   "List View Reference", "Detail View Reference"};
    // Kinds 0 to 3 index the table, with 1 and 3 sharing the detail layout; any other kind takes
    // the transition layout.
    const int kind = _album.GetViewKind();
    const char* layer = kind >= 0 && kind <= 3 ? kReferenceLayers[kind] : "Transition View Reference";
    std::vector<RECT> cells;
    // Cells are read in key order and the first missing key ends the layout, so a gap in the
    // skin's numbering would drop the cells after it.
    for (int n = 0; n < kMostCells; ++n) {
        RECT r{};
        if (!skin.GetLayerRect(layer, CellKey(n), r)) break;
        cells.push_back(local(r));
    }
    // A file view the skin lays out no cells for shows its items in the scene cells.
    if (cells.empty() && layer != kReferenceLayers[0]) {
        // Comparing pointers is enough above, because `layer` is taken from the same table. Kind 1
        // and the transition layout fall back to the scene cells in the same way.
        for (int n = 0; n < kMostCells; ++n) {
            RECT r{};
            if (!skin.GetLayerRect(kReferenceLayers[0], CellKey(n), r)) break;
            cells.push_back(local(r));
        }
    }
    RECT number{};
    if (skin.GetWindowReference(kPageNumberKey, number)) _page_number = local(number);
    // Has to come before Unload, as the buttons are cut from the loaded skin.
    if (m_hWnd) CreatePageButtons(skin);
    skin.Unload();
    std::lock_guard lock(_cells_lock);
    _cell_rects = std::move(cells);
    // The thumbnail fills the cell's width in 4:3, above the cell's text line.
    _thumbnail = {0, 0};
    // The first cell sets the thumbnail size for the whole grid. A cell 160 wide allows 120 of
    // height and gives 160x120; if the label leaves only 90, the width shrinks with it to 120x90.
    // The lower bound of 1 keeps a tiny cell from giving an empty or negative size.
    if (!_cell_rects.empty()) {
        const RECT& r = _cell_rects.front();
        const int width = r.right - r.left;
        const int height = std::min(width * 3 / 4, static_cast<int>(r.bottom - r.top) - kLabelHeight);
        _thumbnail = {std::max(1, height * 4 / 3), std::max(1, height)};
    }
    return !_cell_rects.empty();
}

void TapePage::CreatePageButtons(Skin& skin) {
    // The background is loaded once and kept in _background for later calls. Without it the
    // buttons are still made, with a null background.
    if (!_background.IsValid() && !skin.GetWindowImage("Background", kAlbumKey, _background, 24, false))
        TracePrintf("TapePage::CreatePageButtons - the skin has no background\n");
    const Dib* background = _background.IsValid() ? &_background : nullptr;
    const struct {
        DibButton& button;
        UINT id;
        uint32_t key;
    } buttons[] = {{_next_button, kNextPageButton, kNextPageKey}, {_prev_button, kPrevPageButton, kPrevPageKey}};
    for (const auto& b : buttons) {
        if (!b.button.CreateFromSkin(0, b.id, 0, this, skin, kAlbumKey, b.key, background, DibButton::kNoOffset, false,
                                     true))
            TracePrintf("TapePage::CreatePageButtons - no button %u\n", b.id);
    }
    UpdatePageButtons();
}

// Zero-based, and it relies on FillCells keeping _first_visible at a multiple of the page size: 24
// with 12 cells per page is page 2. Without cells it is 0, which avoids the division.
int TapePage::GetPage() const {
    const int per_page = CellsPerPage();
    return per_page > 0 ? _first_visible / per_page : 0;
}

// Rounds up: with 12 cells, 24 items give 23 / 12 + 1 = 2 pages and 25 items give 3. An empty list
// still counts as one page, so the clamp in ShowPage has a valid range.
int TapePage::GetPageCount() const {
    const int per_page = CellsPerPage();
    const int count = static_cast<int>(_album.GetClipList().GetCount());
    if (per_page < 1 || count < 1) return 1;
    return (count - 1) / per_page + 1;
}

void TapePage::ShowPage(int page) {
    page = std::clamp(page, 0, GetPageCount() - 1);
    FillCells(page * std::max(1, CellsPerPage()));
}

// Runs after each refill. The handle checks matter because cells can be filled before the buttons
// exist, or when the skin has none.
void TapePage::UpdatePageButtons() {
    const int page = GetPage();
    if (_next_button.m_hWnd) _next_button.ShowWindow(page < GetPageCount() - 1 ? SW_SHOW : SW_HIDE);
    if (_prev_button.m_hWnd) _prev_button.ShowWindow(page >= 1 ? SW_SHOW : SW_HIDE);
}

// Turns the page through a command instead of calling ShowPage directly; the test first keeps a
// command from being issued on the last page. OnPrevPage mirrors this at the first page.
void TapePage::OnNextPage() {
    if (GetPage() >= GetPageCount() - 1) return;
    AlbumNextPageCommand command;
    command.Execute(true);
}

void TapePage::OnPrevPage() {
    if (GetPage() < 1) return;
    AlbumPrevPageCommand command;
    command.Execute(true);
}

BOOL TapePage::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
        case kNextPageButton:
            OnNextPage();
            return TRUE;
        case kPrevPageButton:
            OnPrevPage();
            return TRUE;
        default:
            return CWnd::OnCommand(wparam, lparam);
    }
}

// Takes no lock, so it can be called while _cells_lock is held. A number outside the layout gives
// an empty rectangle, which HitTest cannot hit.
RECT TapePage::GetCellRect(int n) const {
    if (n < 0 || n >= static_cast<int>(_cell_rects.size())) return RECT{};
    return _cell_rects[n];
}

// Centred across the cell and flush with its top: a 120 wide thumbnail in a 160 wide cell starts
// 20 in.
RECT TapePage::GetThumbnailRect(int n) const {
    const RECT cell = GetCellRect(n);
    const int left = cell.left + (cell.right - cell.left - _thumbnail.cx) / 2;
    return RECT{left, cell.top, left + _thumbnail.cx, cell.top + _thumbnail.cy};
}

// Gives the item's index in the album's list, not the cell number, or -1. Only filled cells count,
// so the free places of a last page are misses; right and bottom edges belong to the neighbour.
int TapePage::HitTest(POINT point) const {
    std::lock_guard lock(_cells_lock);
    for (int n = 0; n < static_cast<int>(_cells.size()); ++n) {
        const RECT r = GetCellRect(n);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) return _first_visible + n;
    }
    return -1;
}

void TapePage::FillCells(int first) {
    const ClipList& list = _album.GetClipList();
    const int count = static_cast<int>(list.GetCount());
    const int per_page = std::max(1, CellsPerPage());
    // Any item index is accepted and brought back to the start of its page. With 12 cells, 30
    // becomes 24; if the list has shrunk to 20 items, 30 is first clamped to 19 and then becomes
    // 12.
    first = std::clamp(first, 0, std::max(0, count - 1));
    first -= first % per_page;
    {
        std::lock_guard lock(_cells_lock);
        _first_visible = first;
        _cells.clear();
        int i = 0;
        for (const RefPtr<Clip>& clip : list.Clips()) {
            // Uses the real cell count and not `per_page`, which is raised to 1 for the division;
            // with no layout no clip is taken.
            if (i >= first && i < first + CellsPerPage()) _cells.push_back(clip);
            ++i;
        }
        _used.assign(_cells.size(), false);
    }
    // Has to stay outside the block above, because UpdateUsedMarks takes _cells_lock again.
    UpdateUsedMarks();
    UpdatePageButtons();
    if (m_hWnd) Invalidate(FALSE);
    ResumeThumbnails();
}

void TapePage::UpdateUsedMarks() {
    Movie* movie = Movie::GetCurrent();
    const ClipList* movie_list = movie ? movie->GetClipList() : nullptr;
    // Worked out for the whole list before the lock is taken, so the lock is held just for the
    // comparison. With no open movie the vector is empty and the bounds test below clears each
    // mark.
    std::vector<bool> all = movie_list ? _album.FindUsedScenes(*movie_list) : std::vector<bool>();
    bool changed = false;
    {
        std::lock_guard lock(_cells_lock);
        for (size_t n = 0; n < _used.size(); ++n) {
            const size_t index = _first_visible + n;
            const bool used = index < all.size() && all[index];
            if (used != _used[n]) _used[n] = used, changed = true;
        }
    }
    // The timer comes here twice a second, so the page is repainted only when a mark really
    // changed.
    if (changed && m_hWnd) Invalidate(FALSE);
}

// Makes at most one thumbnail per call, for the first cell that lacks one of the present size, and
// returns false when none is left, so the caller can repeat it until then. The lock covers the
// search but not the rendering, which lets the UI thread turn the page meanwhile.
bool TapePage::RenderNextThumbnail() {
    RefPtr<Clip> clip;
    RECT rect{}, target{};
    {
        std::lock_guard lock(_cells_lock);
        const RECT size{0, 0, _thumbnail.cx, _thumbnail.cy};
        for (int n = 0; n < static_cast<int>(_cells.size()); ++n) {
            if (_cells[n] && !_cells[n]->HasThumbnail(&size)) {
                clip = _cells[n];
                rect = size;
                target = GetThumbnailRect(n);
                break;
            }
        }
    }
    if (!clip) return false;
    // The reference keeps the clip alive should the cells be refilled meanwhile; its picture is
    // swapped in under the clips' thumbnail lock.
    clip->EnsureThumbnail(rect);
    // The rectangle was noted under the lock with the clip. If the page has turned since, this
    // merely repaints a cell once more.
    if (m_hWnd) InvalidateRect(&target, FALSE);
    return true;
}

// ---- Drawing --------------------------------------------------------------------------------------

BOOL TapePage::OnEraseBkgnd(CDC*) { return TRUE; }

void TapePage::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // The cells come from the skin and not from the window's size, so the same page is filled
    // again.
    FillCells(_first_visible);
}

void TapePage::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    // Covers the whole client area, since OnEraseBkgnd reports the background as erased without
    // painting it.
    dc.FillSolidRect(&client, kWell);
    size_t count = 0;
    {
        std::lock_guard lock(_cells_lock);
        count = _cells.size();
    }
    dc.SetBkMode(TRANSPARENT);
    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetText12());
    for (int n = 0; n < static_cast<int>(count); ++n) DrawCell(dc, n);
    DrawPageNumber(dc);
}

void TapePage::DrawPageNumber(CDC& dc) {
    const int pages = GetPageCount();
    if (pages < 2) return;
    char text[64];
    // The resource string is itself the format and has to take two ints: the page counted from 1,
    // then the page count. Page index 2 of 5 passes 3 and 5.
    std::snprintf(text, sizeof text, AString::LoadResourceString(ids::kAlbumPageNumber).c_str(), GetPage() + 1,
                  pages);
    dc.SetTextColor(kSecondary);
    RECT r = _page_number;
    dc.DrawText(std::string_view(text), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void TapePage::DrawCell(CDC& dc, int n) {
    RefPtr<Clip> clip;
    bool used = false;
    {
        std::lock_guard lock(_cells_lock);
        // OnPaint counted the cells under an earlier lock, so the number is checked again here.
        // The reference taken below lets the drawing go on without the lock.
        if (n >= static_cast<int>(_cells.size())) return;
        clip = _cells[n];
        used = _used[n];
    }
    const RECT cell = GetCellRect(n);
    const RECT thumb = GetThumbnailRect(n);
    // The shown flag is drawn, not the real one, so that a press or a live band is visible before
    // it is committed.
    const bool selected = clip->IsShownSelected();
    dc.FillSolidRect(&cell, selected ? kAccent : kPanel);
    if (const RefPtr<Dib> picture = clip->GetThumbnail(); picture && picture->IsValid()) {
        RECT inner{thumb.left + kSelectionFrame, thumb.top + kSelectionFrame, thumb.right - kSelectionFrame,
                   thumb.bottom - kSelectionFrame};
        picture->StretchDraw(&dc, &inner);
    } else {
        FillFrame(dc, thumb, 1, kLine);
    }
    if (used) {
        // The in-use mark: a corner flag over the thumbnail.
        const RECT mark{thumb.right - kUsedMarkSize - 4, thumb.top + 4, thumb.right - 4, thumb.top + 4 + kUsedMarkSize};
        dc.FillSolidRect(&mark, kAccent);
        FillFrame(dc, mark, 1, kOnAccent);
    }
    RECT label{cell.left + 4, thumb.bottom, cell.right - 4, cell.bottom};
    dc.SetTextColor(selected ? kOnAccent : kText);
    // The position in the whole list counted from 1, so numbering runs on across pages: cell 0 of
    // a page starting at 12 shows 13.
    const std::string number = std::to_string(_first_visible + n + 1);
    dc.DrawText(number, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc.SetTextColor(selected ? kOnAccent : kSecondary);
    std::string text = clip->GetSourceDuration().FormatShort();
    if (const std::string comment = clip->GetDisplayComment(); !comment.empty()) text = comment + "  " + text;
    label.left += 24;
    dc.DrawText(text, &label, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// ---- The pointer ----------------------------------------------------------------------------------

int TapePage::GetColumnCount() const {
    // Counts the cells that share the first cell's top edge: 12 cells in rows of 4 give 4. At
    // least 1, even without a layout.
    int columns = 0;
    for (const RECT& r : _cell_rects)
        if (r.top == _cell_rects.front().top) ++columns;
    return std::max(1, columns);
}

// Makes `indexes` the whole selection, setting the real and the shown flag together, and turns to
// the page of `current`. `indexes` must be sorted ascending for the binary search. Returns the
// start of the current clip, -1 when `current` is negative, and 0 when it lies beyond the list.
int32_t TapePage::ApplySelectionList(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor) {
    ClipList& list = _album.GetClipList();
    int32_t i = 0;
    Clip* current_clip = nullptr;
    for (const RefPtr<Clip>& clip : list.Clips()) {
        const bool on = std::binary_search(indexes.begin(), indexes.end(), i);
        clip->SetSelected(on);
        clip->SetShownSelected(on);
        if (i == current) current_clip = clip.Get();
        ++i;
    }
    _anchor = anchor;
    if (current_clip) ShowPageOf(current);
    if (m_hWnd) Invalidate(FALSE);
    if (current_clip) return current_clip->GetStart(false).GetValue();
    return current < 0 ? -1 : 0;
}

// A preview: the real flags stay untouched, so ClearShownSelection can go back to them. It needs
// sorted indexes too.
void TapePage::SetShownSelection(const std::vector<int32_t>& indexes) {
    int32_t i = 0;
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) {
        clip->SetShownSelected(std::binary_search(indexes.begin(), indexes.end(), i));
        ++i;
    }
    if (m_hWnd) Invalidate(FALSE);
}

void TapePage::SetSelection(const std::vector<uint32_t>& indexes) {
    std::vector<int32_t> sorted(indexes.begin(), indexes.end());
    // Callers may pass any order, but ApplySelectionList searches by halves. The current index of
    // -1 keeps the page from turning, and the anchor stays.
    std::sort(sorted.begin(), sorted.end());
    ApplySelectionList(sorted, -1, _anchor);
}

void TapePage::ClearShownSelection() {
    for (const RefPtr<Clip>& clip : _album.GetClipList().Clips()) clip->SetShownSelected(clip->IsSelected());
    if (m_hWnd) Invalidate(FALSE);
}

// The selection map works out the new list from the present selection, the anchor and the two
// modifier bits; other bits of the mouse flags are masked off. With `shown_only` the result is
// only drawn, the anchor stays as it was and -1 is returned.
int32_t TapePage::SelectViaMouseClick(int32_t index, int32_t flags, bool shown_only) {
    SelectionMap map(_album.GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaMouseClick(shown_only, index, flags & (selection_flags::kExtend | selection_flags::kToggle), list,
                            current, anchor);
    if (shown_only) {
        SetShownSelection(list);
        return -1;
    }
    return ApplySelectionList(list, current, anchor);
}

int32_t TapePage::SelectViaTrackerRect(const RECT& rect, int32_t flags, bool live) {
    RECT band = rect;
    // A band pulled up or to the left arrives with its edges reversed, and the overlap test needs
    // them in order. Rectangles that merely touch do not overlap.
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    const auto meets = [&band](const RECT& r) {
        return r.left < band.right && band.left < r.right && r.top < band.bottom && band.top < r.bottom;
    };
    std::vector<int32_t> hits;
    // These raw pointers are compared with the cells below but not followed.
    std::vector<Clip*> shown;
    {
        std::lock_guard lock(_cells_lock);
        for (int n = 0; n < static_cast<int>(_cells.size()); ++n) {
            if (!_cells[n] || !meets(GetCellRect(n))) continue;
            hits.push_back(_first_visible + n);
            shown.push_back(_cells[n].Get());
        }
    }
    if (live) {
        // With the control key the cells under the band show their selection turned over.
        std::lock_guard lock(_cells_lock);
        for (const RefPtr<Clip>& clip : _cells) {
            const bool hit = std::find(shown.begin(), shown.end(), clip.Get()) != shown.end();
            // With toggle, a selected clip under the band shows unselected and an unselected one
            // shows selected, while clips outside keep their real state. Without it exactly the
            // clips under the band show selected.
            clip->SetShownSelected((flags & selection_flags::kToggle) ? (clip->IsSelected() != hit) : hit);
        }
        if (m_hWnd) Invalidate(FALSE);
        return -1;
    }
    // At the end of the band the hits, which can come only from the page shown, are merged with
    // the selection of the whole list and committed.
    SelectionMap map(_album.GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaIndexList(hits, flags & (selection_flags::kExtend | selection_flags::kToggle), list, current, anchor);
    return ApplySelectionList(list, current, anchor);
}

int32_t TapePage::SelectViaKeyboard(int32_t kind, bool extend) {
    SelectionMap map(_album.GetClipList(), _anchor, false);
    std::vector<int32_t> list;
    int32_t current = -1, anchor = _anchor;
    map.SelectViaKeyboard(1, GetColumnCount() / 2, kind, extend, list, current, anchor);
    return ApplySelectionList(list, current, anchor);
}

void TapePage::OnLButtonDown(UINT flags, CPoint point) {
    SetFocus();
    const int index = HitTest(point);
    if (index < 0) {
        // Between the cells the library's rubber band selects.
        if (auto* library = dynamic_cast<Library*>(GetParent())) {
            // The library expects its own client coordinates, so the point goes by way of the
            // screen.
            CPoint at = point;
            ClientToScreen(&at);
            library->ScreenToClient(&at);
            library->TrackRubberBand(flags, at);
        }
        return;
    }
    GetViewState().StopPlayer();
    // Drops the movie's drawn selection, so that the highlight moves from the movie to the album.
    if (ClipList* movie = Movie::GetCurrentClipList(); movie && movie->HasDrawnSelection()) {
        for (const RefPtr<Clip>& clip : movie->Clips()) clip->SetShownSelected(false);
        GetViewState().RedrawMovieWindow(1);
    }
    // Has to come before DragSelection, which builds the dragged list from the drawn selection.
    // The real selection changes only through the command below, when the press turns out to be a
    // click.
    SelectViaMouseClick(index, static_cast<int32_t>(flags), true);
    if (DragSelection(point, index)) {
        AlbumSelectViaMouseCommand command(index, static_cast<int32_t>(flags));
        command.Execute(true);
    }
    UpdateUsedMarks();
}

// Runs the whole drag before returning. True means that the press counts as a click and should be
// committed; this includes the cases where there is nothing to drag or the data cannot be handed
// over.
bool TapePage::DragSelection(CPoint point, int index) {
    RefPtr<ClipList> dragged = _album.CreateSpecialClipList(true, true);
    Clip* clip = _album.GetClipList().GetClipByIndex(index, false);
    if (!dragged || dragged->GetCount() == 0) return true;
    dragged->SetTrackOfAll(track::kAll);
    COleDataSource source;
    if (!dragged->CopyToDataSource(source, Library::GetClipboardFormat())) {
        TracePrintf("TapePage::DragSelection - the scenes cannot be handed over\n");
        return true;
    }
    CPoint at = point;
    ClientToScreen(&at);
    // The drag begins once the pointer leaves this small square: pressed at 100,100, it spans 98
    // to 102 each way.
    const RECT start{at.x - 2, at.y - 2, at.x + 2, at.y + 2};
    // DoDragDrop keeps control until the button is released, so the previewed selection is painted
    // now.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    DropSource drop;
    const DROPEFFECT effect = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_SCROLL, &start, &drop);
    // A drop that was taken leaves the selection alone. Without one, the press selects if the clip
    // was not yet really selected or the pointer never left the square; abandoning a drag of an
    // already selected clip changes nothing.
    return effect == DROPEFFECT_NONE && (!clip || !clip->IsSelected() || !drop.m_bDragStarted);
}

void TapePage::OnTimer(UINT_PTR id) {
    if (id == kUsedMarkTimer) {
        UpdateUsedMarks();
        return;
    }
    CWnd::OnTimer(id);
}

// ---- The album's host -----------------------------------------------------------------------------

bool TapePage::RunProgress(ProgressDlgCallback& job, const std::string& title, const std::string& text) {
    // A modal dialog needs a visible owner; without one the job goes to the base's answer.
    if (!m_hWnd || !IsWindowVisible()) return TapeAlbumHost::RunProgress(job, title, text);
    ProgressDlg dialog(title, text, &job, this);
    return dialog.DoModal() == IDOK;
}

void TapePage::ShowPageOf(int index) {
    // An item already on the page causes no refill; for others FillCells finds the start of the
    // page.
    if (index < _first_visible || index >= _first_visible + CellsPerPage()) FillCells(index);
}

void TapePage::RefreshCells(bool turn_page, int index) {
    // Turns only when the item is exactly the first of the next page, as when a growing list
    // overflows: with 12 cells from 0, index 12 turns and 13 does not. Otherwise the same page is
    // refilled, and clamped if the list has shrunk.
    if (turn_page && index == _first_visible + CellsPerPage()) {
        FillCells(index);
        return;
    }
    FillCells(_first_visible);
}

void TapePage::RepaintItem(int index, bool new_thumbnail) {
    const int n = index - _first_visible;
    RefPtr<Clip> clip;
    {
        std::lock_guard lock(_cells_lock);
        // An item that is not on the page is left alone, its thumbnail included.
        if (n < 0 || n >= static_cast<int>(_cells.size())) return;
        clip = _cells[n];
    }
    // With its picture dropped, the clip is found by RenderNextThumbnail again; the cell draws a
    // plain frame until then.
    if (new_thumbnail) clip->SetThumbnail(nullptr);
    if (m_hWnd) {
        const RECT r = GetCellRect(n);
        InvalidateRect(&r, FALSE);
    }
    if (new_thumbnail) ResumeThumbnails();
}

void TapePage::ApplySelection(int current) {
    if (current >= 0) ShowPageOf(current);
    // The clips' flags are not touched here and must already be set. -1 clears the anchor and
    // leaves the page where it is.
    _anchor = current;
    if (m_hWnd) Invalidate(FALSE);
}

void TapePage::ResumeThumbnails() {
    // Works only when the parent is the library; under another parent nothing happens.
    if (auto* library = dynamic_cast<Library*>(GetParent())) library->SetActive(true, false);
}

void TapePage::ShowMessage(const std::string& caption, const std::string& text) {
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION, this);
}

}  // namespace fw
