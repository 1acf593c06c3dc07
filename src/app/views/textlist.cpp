/*
 * Shows the current clip list as a page of text rows in time order, with play progress, selection
 * and drop marker. The skin gives the rectangles, BuildCells makes a window for each row from
 * them, and FillCells then ties clips to rows; later lookups go through the clip index a row
 * holds. SelectionMap translates between a clip's index in the list and its place on the screen,
 * and the two must not be mixed. A clip carries two flags, selected and shown selected: rows are
 * painted from the second, and RedrawChangedClips brings it into line with the first.
 */
#include "app/views/textlist.h"

#include <algorithm>
#include <cmath>

#include "app/model/assets/asset.h"
#include "app/model/clip_list.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/ui_colors.h"
#include "app/views/movie_wnd.h"
#include "app/views/selection_map.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kRowKey = 0x00FFFF, kListKey = 0x00FF00, kProgressKey = 0xFF00FF, kNumberKey = 0x282828;
// One key for each text column, in the order name, mark in, duration, start. The same key places
// the column's heading.
constexpr uint32_t kColumnKeys[4] = {0x000000, 0x0A0A0A, 0x141414, 0x1E1E1E};
// The headings' control ids run on from the first, 2778 to 2781; their text ids are not in
// sequence and so are listed.
constexpr UINT kHeaderIds = 2778, kHeaderTextIds[4] = {50362, 50359, 50360, 50361};
// Row n has the control id 1500 + n, and OnEraseBkgnd subtracts this again to learn which row it
// paints.
constexpr UINT kFirstRowId = 1500;
constexpr uint32_t kLarvaColourKey = 0x008200;
// Text colours of the rows, by what the clip is.
constexpr COLORREF kMainInk = RGB(232, 234, 238), kStillInk = RGB(255, 209, 102), kVideoInk = RGB(124, 196, 238),
                   kOtherInk = RGB(154, 161, 174), kTransitionInk = RGB(180, 160, 230), kSelectedInk = RGB(6, 35, 29),
                   kSelectedBackground = RGB(47, 198, 168);

// Only clips on the main video track count: a graphic on another track has a numbered type but
// gets no number and no progress bar.
bool IsNumbered(const Clip& clip) {
    const int type = clip.GetAssetType();
    return clip.GetTrack() == track::kVideo1 &&
           (type == asset_type::kScene || type == asset_type::kGraphic || type == asset_type::kDiscMenu);
}

// Edges that only touch do not meet: a row that ends at 20 and a band that starts at 20 are apart.
// A band of no width or height still meets a row when it lies strictly inside it, so a click
// without movement hits.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A disc marker's row name: the chapter of which button of which menu, or the menu a return goes to.
std::string MarkerName(const Clip& clip) {
    // Menus and links are counted from 0 and shown from 1: link 0 of menu 1 is shown as 1 and 2.
    MenuHelper menus(Movie::GetCurrentClipList());
    const int menu = menus.GetMenuNumber(clip);
    AString text;
    if (clip.GetAssetType() == asset_type::kDiscChapter)
        text.FormatResource(ids::kChapterMarkerRow, menus.GetLinkNumber(clip) + 1, menu + 1);
    else
        text.FormatResource(ids::kReturnMarkerRow, menu + 1);
    return text;
}

// Compares pointers, not contents; -1 when the clip is not in the list.
int32_t IndexIn(const ClipList& list, const Clip* clip) {
    int32_t index = 0;
    for (const auto& each : list.Clips()) {
        if (each.Get() == clip) return index;
        ++index;
    }
    return -1;
}

}  // namespace

// ---- Rows ------------------------------------------------------------------------------------------

TextSnapshot::TextSnapshot(Textlist& owner) : ClipSnapshot(owner), _list(owner) {}

// Order of the texts: number, name, mark in, duration, start. An empty text means that the column
// is not drawn.
std::array<std::string, 5> TextSnapshot::ColumnTexts() const {
    std::array<std::string, 5> texts;
    const Clip* clip = GetClip();
    if (!clip || !clip->GetAsset()) return texts;
    const int type = clip->GetAssetType();
    const bool audio = type == asset_type::kWave || type == asset_type::kMidi || type == asset_type::kCd ||
                       type == asset_type::kSonic || type == asset_type::kMp3;
    const bool numbered = type == asset_type::kScene || type == asset_type::kGraphic || type == asset_type::kDiscMenu;
    // The number is counted from 0 and is -1 for a clip outside the numbering, such as a scene on
    // an overlay track.
    if (numbered && _number >= 0) texts[0] = std::to_string(_number + 1);
    // Markers show a name of their own and their start, but no number, mark in or duration.
    if (type == asset_type::kDiscChapter || type == asset_type::kDiscJump) {
        texts[1] = MarkerName(*clip);
        texts[4] = clip->GetStart(true).Format();
        return texts;
    }
    // Other kinds of clip leave the row blank.
    if (!(numbered || audio || type == asset_type::kTransition)) return texts;
    std::string name = clip->GetAsset()->GetDisplayName(clip);
    // Without a comment of its own the row shows the asset's name alone.
    if (const std::string& comment = clip->GetComment(); !comment.empty()) name += ": '" + comment + "'";
    texts[1] = name;
    // The mark in appears only when the clip does not begin at the start of its file, and only for
    // scenes and sound.
    if ((type == asset_type::kScene || audio) && clip->GetFileMarkIn(true) != 0)
        texts[2] = clip->GetFileMarkIn(true).Format();
    texts[3] = clip->GetDuration(true).Format();
    texts[4] = clip->GetStart(true).Format();
    return texts;
}

// A row with a clip aims the next insertion at that clip's track and start; an empty row aims it
// at the main video track, at the play position.
void TextSnapshot::SetInsertTarget() {
    MovieWnd* window = MovieWnd::GetCurrent();
    if (!window) return;
    if (const Clip* clip = GetClip())
        window->SetInsertTrack(clip->GetTrack(), clip->GetStart(false));
    else
        window->SetInsertTrack(track::kVideo1, GetViewState().GetPlayPosition());
}

BOOL TextSnapshot::OnEraseBkgnd(CDC* dc) {
    RECT client{};
    GetClientRect(&client);
    const Clip* clip = GetClip();
    if (clip && clip->IsShownSelected()) {
        dc->FillSolidRect(&client, kSelectedBackground);
    } else if (_list.BackgroundBitmap().IsValid()) {
        // An unselected row paints its own slice of the list's background, so that it looks
        // transparent. With the origin at y 40 and rows 18 high, row 2 starts at 40 + 2 * 18 = 76.
        const POINT origin = _list.BackgroundOrigin();
        const int row = GetDlgCtrlID() - static_cast<int>(kFirstRowId);
        POINT source{origin.x, origin.y + row * _list.RowHeight()};
        const_cast<XBitmap&>(_list.BackgroundBitmap()).Draw(dc, &client, &source);
    }
    return TRUE;
}

// In a selected row the given ink is ignored, and the letters are drawn opaque on the same colour
// the row was filled with.
void TextSnapshot::DrawColumnText(CDC& dc, const std::string& text, RECT rect, COLORREF ink, UINT format) const {
    const Clip* clip = GetClip();
    if (clip && clip->IsShownSelected()) {
        dc.SetTextColor(kSelectedInk);
        dc.SetBkColor(kSelectedBackground);
        dc.SetBkMode(OPAQUE);
    } else {
        dc.SetTextColor(ink);
        dc.SetBkMode(TRANSPARENT);
    }
    dc.DrawText(std::string_view(text), &rect, format);
}

void TextSnapshot::OnPaint() {
    CPaintDC dc(this);
    // The list also redraws its rows without erasing them: the letters go on a fresh background, not
    // over the last ones.
    OnEraseBkgnd(&dc);
    const Clip* clip = GetClip();
    // An empty row ends here with its background only.
    if (!clip || !clip->GetAsset()) return;
    const int type = clip->GetAssetType();
    const int32_t track = clip->GetTrack();
    // Clips of the two main tracks get the stronger inks and the full name column; the others are
    // tinted and indented.
    const bool primary = track == track::kVideo1 || track == track::kAudio1;
    COLORREF ink = kOtherInk;
    if (type == asset_type::kTransition) ink = kTransitionInk;
    else if (type == asset_type::kScene) ink = primary ? kMainInk : TrackInfo::TrackMatches(track::kAnyVideo, track) ? kVideoInk : kOtherInk;
    else if (type == asset_type::kGraphic || type == asset_type::kDiscMenu) ink = primary ? kStillInk : kVideoInk;
    else if (type == asset_type::kDiscChapter || type == asset_type::kDiscJump) ink = kMainInk;
    if (Fonts* fonts = GetFonts()) dc.SelectObject(fonts->GetText12());
    const int height = _list.RowHeight();
    const auto texts = ColumnTexts();
    // The horizontal edges come from the list's rectangles, the vertical ones from the row itself:
    // 0 to its height.
    RECT number{_list.NumberRect().left, 0, _list.NumberRect().right, height};
    if (!texts[0].empty()) DrawColumnText(dc, texts[0], number, ink, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    for (int i = 0; i < 4; ++i) {
        if (texts[i + 1].empty()) continue;
        RECT column{_list.ColumnRect(i).left, 0, _list.ColumnRect(i).right, height};
        // Clips of the other tracks are indented under the main ones.
        if (i == 0 && !primary) column.left += 10, column.right -= 20;
        // DT_NOPREFIX keeps an ampersand in a name from turning into an underline; a name too long
        // for the column ends in dots.
        DrawColumnText(dc, texts[i + 1], column, ink, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    }
    // Must come last: the bar is painted over the row and repeats the number on top of itself.
    DrawProgress(dc);
}

// The filled width in pixels, where 0 means that no bar is drawn. For a clip that starts at 10 and
// lasts 4, position 11 gives p = 0.25, which is 50 pixels of a bar 200 wide.
int TextSnapshot::ProgressWidth(Timecode position) const {
    const Clip* clip = GetClip();
    if (!clip || !clip->IsShownSelected() || !IsNumbered(*clip)) return 0;
    const double duration = clip->GetDuration(true).GetValue();
    // An empty clip has no progress, and the division below needs a duration above 0.
    if (duration <= 0) return 0;
    const double p = (position.GetValue() - clip->GetStart(true).GetValue()) / duration;
    // The end is excluded: at position 14 in the example p is 1, and that moment belongs to
    // whatever follows.
    if (p < 0 || p >= 1) return 0;
    const RECT& bar = _list.ProgressRect();
    // At least 2 pixels, so that the bar can be seen as soon as the clip starts to play.
    return std::max(2, static_cast<int>(std::lround(p * (bar.right - bar.left))));
}

// The play progress of the row being played, composed in the list's work picture: the skin's
// empty bar, the filled part, and the row's number over it.
void TextSnapshot::DrawProgress(CDC& dc) {
    const int width = ProgressWidth(GetViewState().GetPlayPosition());
    Dib& work = _list.GetProgressPicture();
    // The work picture is invalid when the skin gave no progress bar; the row then keeps its plain
    // number.
    if (width == 0 || !work.IsValid()) return;
    const RECT& bar = _list.ProgressRect();
    // The rows share one work picture, and the empty bar wipes out what the last row left in it.
    if (_list.GetProgressBgdPicture().IsValid()) work.Copy(&_list.GetProgressBgdPicture());
    if (_list.GetProgressFgdPicture().IsValid()) {
        // In the work picture's coordinates, which start at 0, unlike the bar's place in the row.
        const RECT done{0, 0, width, bar.bottom - bar.top};
        work.Copy(&_list.GetProgressFgdPicture(), &done);
    }
    work.Draw(&dc, &bar);
    if (_number < 0) return;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kMainInk);
    const RECT& number = _list.NumberRect();
    // Takes its sides from the number column and its height from the bar.
    RECT at{number.left, bar.top, number.right, bar.bottom};
    dc.DrawText(std::to_string(_number + 1), &at, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

// ---- The list --------------------------------------------------------------------------------------

Textlist::Textlist() = default;

Textlist::~Textlist() = default;

bool Textlist::CreateView(CWnd* parent, int x, int y) {
    if (!SnapshotView::Create(kControlId, "Textlist", parent, x, y)) return false;
    // Needs the heading windows, and the next line the row rectangle; InitializeSkin supplies
    // both.
    SetupHeaders();
    // Row 0 starts here in the list's background; each further row is one row height lower.
    _background_origin = {_row_rect.left, _row_rect.top};
    return true;
}

bool Textlist::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("Textlist::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SnapshotView::InitializeSkin()) return false;
    GetSkinRect("Window reference", kRowKey, _row_rect);
    GetSkinRect("Window reference", kListKey, _list_rect);
    for (int i = 0; i < 4; ++i) GetSkinRect("Window reference", kColumnKeys[i], _columns[i]);
    for (int i = 0; i < 4; ++i) {
        _headers[i].CreateAtWindowReference(kHeaderIds + i, std::string(), this, _skin, 0x00FF00, kColumnKeys[i],
                                            &_background_bitmap);
        // Hidden until SetupHeaders has given the heading its font, colours and text.
        if (_headers[i].m_hWnd) _headers[i].ShowWindow(SW_HIDE);
    }
    GetSkinRect("Window reference", kNumberKey, _number_rect);
    // Only after the last rectangle and heading, since they are all read from the loaded skin.
    FreeSkin();
    return true;
}

bool Textlist::InitializeViewSkin() {
    if (!GetSkinRect("Window reference", kProgressKey, _progress_rect)) return false;
    // The pictures are cut while the rectangle is still in the skin's coordinates; only afterwards
    // is it moved to those of a row.
    if (!GetLayerImage("Progress bgd", _progress_bgd, _progress_rect, 24, false) ||
        !GetLayerImage("Progress fgd", _progress_fgd, _progress_rect, 24, false))
        return false;
    if (!_progress_work.Create(_progress_rect.right - _progress_rect.left, _progress_rect.bottom - _progress_rect.top, 24))
        return false;
    // The rows draw the bar in their own coordinates.
    _progress_rect = RECT{_progress_rect.left - _row_rect.left, _progress_rect.top - _row_rect.top,
                          _progress_rect.right - _row_rect.left, _progress_rect.bottom - _row_rect.top};
    return true;
}

void Textlist::SetupHeaders() {
    for (int i = 0; i < 4; ++i) {
        XStatic& header = _headers[i];
        // A heading that the skin could not place has no window and is passed over.
        if (!header.m_hWnd) continue;
        if (Fonts* fonts = GetFonts()) header.SetTextFont(fonts->GetText12());
        header.SetColors(RGB(154, 161, 174), RGB(93, 100, 114), kNoColor);
        header.SetFormat(8);
        header.SetWindowText(AString::LoadResourceString(kHeaderTextIds[i]));
        header.ShowWindow(SW_SHOW);
    }
}

// One row fewer than would fit: a list 200 high with rows of 18 holds 11 and gives 10. A row
// height of 0, as before the skin is read, gives no rows instead of a division by zero.
int Textlist::GetRows() const {
    const int h = _row_rect.bottom - _row_rect.top;
    return h > 0 ? std::max(0, (_list_rect.bottom - _list_rect.top) / h - 1) : 0;
}

// Computed, not looked up, so n may lie past the last row; ShowLarva uses that to mark the place
// below a full page.
RECT Textlist::GetCellRect(int n) {
    const int dy = n * RowHeight();
    return RECT{_row_rect.left, _row_rect.top + dy, _row_rect.right, _row_rect.bottom + dy};
}

// Null for a number outside the page, -1 included, so callers can pass "no row" without a test of
// their own.
TextSnapshot* Textlist::GetRow(int n) const {
    return n >= 0 && n < static_cast<int>(_rows.size()) ? _rows[n].get() : nullptr;
}

void Textlist::BuildCells() {
    _rows.clear();
    // The old number would point into rows that no longer exist.
    _hot_row = -1;
    for (int n = 0; n < GetCellCount(); ++n) {
        auto row = std::make_unique<TextSnapshot>(*this);
        // Without a window of its own the list still gets its rows, but they have no windows; the
        // drawing methods test for that.
        if (m_hWnd) {
            if (!row->CreateCellWindow(GetCellRect(n), this, kFirstRowId + n)) {
                TracePrintf("Textlist::BuildCells - can't create row %d\n", n);
            } else {
                row->ModifyStyle(0, WS_CLIPSIBLINGS);
                row->ShowWindow(SW_HIDE);
            }
        }
        // A row whose window failed is kept as well, so that place n in the vector stays row n on
        // the screen.
        _rows.push_back(std::move(row));
    }
}

void Textlist::CountItems() {
    ClipList* list = CurrentList();
    _item_count = list ? static_cast<int>(list->GetCount()) : 0;
}

void Textlist::FillCells() {
    // Every row is emptied first: those past the last clip are not touched again below.
    for (auto& row : _rows) {
        row->ClearClipAndNumber();
        if (row->m_hWnd) row->Invalidate(TRUE);
    }
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return;
    SelectionMap map(*list, _anchor_index, true);
    // The first visible clip is kept as a list index, while the loop counts places on the screen.
    const int32_t first = map.ClipIndexToScreenIndex(_first_visible);
    int32_t number = 0;
    size_t next_row = 0;
    // Starts at the top of the movie, not of the page, because the numbers count the clips on
    // earlier pages too. If the places hold scene, music, scene, scene and the page starts at
    // place 3, the first row gets number 2 and shows 3.
    for (int32_t j = 0; next_row < _rows.size(); ++j) {
        const int32_t index = map.ScreenIndexToClipIndex(j);
        const Clip* clip = index >= 0 ? list->GetClipByIndex(index, false) : nullptr;
        // No clip at this place means the end of the movie; the remaining rows stay empty.
        if (!clip) break;
        const int32_t shown = IsNumbered(*clip) ? number++ : -1;
        if (j >= first) _rows[next_row++]->SetClipAndNumber(index, shown, *list);
    }
}

void Textlist::ShowCells() {
    for (auto& row : _rows)
        if (row->m_hWnd) row->ShowWindow(row->ClipIndex() >= 0 ? SW_SHOW : SW_HIDE);
}

Clip* Textlist::GetCellClip(int n) {
    const TextSnapshot* row = GetRow(n);
    return row ? row->GetClip() : nullptr;
}

void Textlist::InvalidateCell(int n) {
    if (TextSnapshot* row = GetRow(n); row && row->m_hWnd) row->Invalidate(TRUE);
}

// Leaves the page alone when the clip already has a row, so that a selection does not make the
// list jump.
void Textlist::EnsureVisible(int32_t clip_index) {
    for (auto& row : _rows)
        if (row->ClipIndex() == clip_index) return;
    ShowClip(clip_index);
}

Clip* Textlist::HitTestRow(int x, int y) {
    for (int n = 0; n < static_cast<int>(_rows.size()); ++n) {
        const RECT r = GetCellRect(n);
        // Right and bottom edges are excluded, so a point on the border of two rows hits the lower
        // one. Empty rows never hit.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom && _rows[n]->ClipIndex() >= 0)
            return _rows[n]->GetClip();
    }
    return nullptr;
}

// Takes away only the drawn mark, on this page. The clips stay selected, so RedrawChangedClips
// still finds them different.
void Textlist::ClearHighlight() {
    for (int n = 0; n < static_cast<int>(_rows.size()); ++n) {
        Clip* clip = _rows[n]->GetClip();
        if (!clip || !clip->IsShownSelected()) continue;
        clip->SetShownSelected(false);
        InvalidateCell(n);
    }
}

void Textlist::RedrawChangedClips(bool mark) {
    for (int n = 0; n < static_cast<int>(_rows.size()); ++n) {
        Clip* clip = _rows[n]->GetClip();
        if (!clip || clip->IsSelected() == clip->IsShownSelected()) continue;
        // Without `mark` the row is redrawn but the flag stays, so the same clip counts as changed
        // at the next call too.
        if (mark) clip->SetShownSelected(clip->IsSelected());
        InvalidateCell(n);
    }
}

// ---- Selection -------------------------------------------------------------------------------------

Timecode Textlist::SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) {
    ClipList* list = CurrentList();
    if (!list) return -1;
    RECT band = rect;
    // A band drawn upwards or to the left arrives with its edges swapped.
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    std::vector<int32_t> hits;
    for (int n = 0; n < static_cast<int>(_rows.size()); ++n)
        if (_rows[n]->ClipIndex() >= 0 && Meets(GetCellRect(n), band)) hits.push_back(_rows[n]->ClipIndex());
    // A real selection goes through the common rule; the preview below only shows what that rule
    // would select.
    if (!preview) return RunIndexListRule(hits, flags, false);
    std::vector<int32_t> shown;
    SelectionMap map(*list, _anchor_index, false);
    // Local copies, so that a preview does not move the anchor of the real selection.
    int32_t current = -1, anchor = _anchor_index;
    map.SelectViaIndexList(hits, flags, shown, current, anchor);
    PreviewSelection(shown);
    return -1;
}

Timecode Textlist::ApplySelection(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor) {
    const Timecode time = SnapshotView::ApplySelection(indexes, current, anchor);
    // With no current clip the list follows the returned time; otherwise it pages to the clip, if
    // it must.
    if (current < 0)
        ShowPosition(time, false);
    else
        EnsureVisible(current);
    return time;
}

// ---- Play position ---------------------------------------------------------------------------------

int Textlist::FindRowOfTime(Timecode time) { return FindCellNumberOfTime(time); }

// Turns the page only when the position lies outside the page's span of time and no row shows it,
// then moves the play mark.
void Textlist::ShowPosition(Timecode position, bool follow) {
    ClipList* list = CurrentList();
    if (!list) return;
    const Clip* first = list->GetClipByIndex(_first_visible, false);
    if (!first) return;
    const Timecode start = first->GetStart(false);
    // On the last page the span ends with the movie; otherwise it ends where the first clip of the
    // next page starts.
    Timecode end = list->GetDuration();
    if (CanPageForward()) {
        SelectionMap map(*list, _anchor_index, true);
        const Clip* after = list->GetClipByIndex(
            map.ScreenIndexToClipIndex(map.ClipIndexToScreenIndex(_first_visible) + GetCellCount()), false);
        if (after) end = after->GetStart(false);
    }
    // Both tests are needed: a row may hold a clip that is at the position even though the page's
    // span does not cover it.
    if ((position < start || position >= end) && FindRowOfTime(position) < 0) {
        if (const Clip* clip = list->FindClipAt(position, track::kAll)) {
            // Rows count in time order: page by the clip's place in that order.
            SelectionMap map(*list, _anchor_index, true);
            const int32_t screen = map.ClipIndexToScreenIndex(IndexIn(*list, clip));
            // At least 1, since a list without rows would divide by zero below.
            const int cells = std::max(1, GetCellCount());
            // Pages start at multiples of the row count: with 10 rows, place 23 gives 23 / 10 * 10
            // = 20.
            SetFirstVisible(map.ScreenIndexToClipIndex((screen / cells) * cells));
        }
    }
    // Last, so that the row is looked for on the page now shown.
    ShowPlayPosition(position, follow);
}

void Textlist::ShowPlayPosition(Timecode time, bool select) {
    const int n = FindRowOfTime(time);
    if (n >= 0) {
        Clip* clip = GetCellClip(n);
        if (select && clip && !clip->IsShownSelected()) {
            clip->SetShownSelected(true);
            clip->SetSelected(true);
        }
        // Redrawn even when the row is the same as before, because its progress bar has grown.
        InvalidateCell(n);
    }
    // The mark moves to another row: the old one is redrawn without its bar and, with `select`,
    // loses its selection. A number of -1, before the first row or after the last, passes through
    // harmlessly.
    if (n != _hot_row) {
        if (Clip* hot = GetCellClip(_hot_row); hot && select) {
            hot->SetSelected(false);
            hot->SetShownSelected(false);
        }
        InvalidateCell(_hot_row);
        _hot_row = n;
    }
}

// ---- Drops -------------------------------------------------------------------------------------------

bool Textlist::GetDropPosition(const ClipList& dragged, int x, int y, Timecode& time, int32_t& track) {
    ClipList* list = CurrentList();
    // An empty list is refused before its first clip is read.
    if (dragged.IsEmpty() || !list) return false;
    const int type = dragged.Clips().front()->GetAssetType();
    // The kind of the dragged clips alone chooses the track; the pointer only gives the time. A
    // single graphic goes to the graphic track, but several graphics fall through to the main
    // video track.
    if (dragged.IsSingleAudio()) {
        if (type == asset_type::kWave || type == asset_type::kMidi)
            track = track::kSoundEffect;
        else if (type == asset_type::kCd || type == asset_type::kSonic || type == asset_type::kMp3)
            track = track::kMusic;
        else
            return false;
    } else if (dragged.IsSingleGraphic()) {
        track = track::kGraphic;
    } else if (dragged.IsOnlyTransitions() || dragged.HasSceneOrGraphic()) {
        track = track::kVideo1;
    } else {
        return false;
    }
    const Clip* row = HitTestRow(x, y);
    // Anywhere on a row means before its clip; beside or below the rows means the end of the
    // movie.
    time = row ? row->GetStart(false) : list->GetDuration();
    return true;
}

void Textlist::ShowLarva(Timecode time, int32_t, bool) {
    ClipList* list = CurrentList();
    if (!list) return;
    int n = 0;
    // Inside the movie the marker goes above the row of that time, or above the first row when the
    // page does not show it.
    if (time < list->GetDuration()) {
        const int row = FindRowOfTime(time);
        n = row >= 0 && GetRow(row) && GetRow(row)->ClipIndex() >= 0 ? row : 0;
    } else {
        // At the end it goes above the first empty row. On a full page n becomes the row count,
        // which puts it below the last row.
        n = 0;
        while (n < static_cast<int>(_rows.size()) && _rows[n]->ClipIndex() >= 0) ++n;
    }
    RECT bar = GetCellRect(n);
    // The bar fills the 2 pixels above the row: a row that starts at 76 gets 74 to 76.
    bar.top -= 2;
    bar.bottom = bar.top + 2;
    // Kept so that EraseLarva can restore exactly this strip.
    _larva_rect = bar;
    if (!m_hWnd) return;
    // With this style the list could not draw over its row windows, and the bar would be cut off
    // there. It is set again afterwards.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    if (CDC* dc = GetDC()) {
        const Ui* ui = GetUi();
        dc->FillSolidRect(&bar, ui ? ui->ColorOf(kLarvaColourKey) : kSelectedBackground);
        // Takes the strip out of the pending repaint, which would otherwise paint over the bar.
        ValidateRect(&bar);
        ReleaseDC(dc);
    }
    ModifyStyle(0, WS_CLIPCHILDREN);
}

void Textlist::EraseLarva() {
    if (!m_hWnd) return;
    // Without the style the invalidation reaches the row windows under the bar as well, so that
    // they repaint their part.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    InvalidateRect(&_larva_rect, TRUE);
    ModifyStyle(0, WS_CLIPCHILDREN);
}

// Only leaves a trace; ShowLarva does the drawing for this list.
void Textlist::DrawLarva() { TracePrintf("Textlist::DrawLarva invoked\n"); }

}  // namespace fw
