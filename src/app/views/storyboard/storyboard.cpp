/*
 * Lays the movie's main-track clips out as a grid of child windows, one per clip, with narrower
 * slots across the cell boundaries for the transitions. The skin supplies the rectangles, and all
 * grid geometry is computed from them. FillCells maps shown clips to cells, then
 * FillTransitionCells maps transitions to slots by looking at the clips already in the cells, so
 * it has to come second. Cells given a clip wait in state 0 until RenderStep draws a picture apart
 * and swaps it in; _lock guards the cells and index tables that both sides use. Selection, play
 * position and drop handling turn points and times into cell numbers, and from there into clip
 * indexes.
 */
#include "app/views/storyboard/storyboard.h"

#include <algorithm>
#include <mutex>

#include "app/foundation/settings.h"
#include "app/model/assets/asset.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/views/movie_wnd.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/ui_colors.h"
#include "app/views/selection_map.h"
#include "app/model/storyboard_frames.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"

namespace fw {

namespace {

// Keys under which GetSkinRect finds rectangles in the "Window reference" layer. The cell
// rectangle is the origin that the others are measured from.
constexpr uint32_t kCellKey = 0x8CFFFF, kProgressKey = 0xFF00FF, kSecondKey = 0x96FFFF, kTransitionKey = 0x78FFFF;
constexpr uint32_t kLarvaColourKey = 0x008200;  // colour 33280 of the colour table
constexpr int kLarvaEdge = 2;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Counts every clip in the list, transitions and other tracks included, so the result suits
// GetClipByIndex but is not a cell number; ShownNumberOf converts it. Gives -1 when the clip is
// not in the list.
int32_t IndexIn(const ClipList& list, const Clip* clip) {
    int32_t index = 0;
    for (const auto& each : list.Clips()) {
        if (each.Get() == clip) return index;
        ++index;
    }
    return -1;
}

// Edges that merely touch do not meet: a cell ending at 100 and a band starting at 100 give false.
// A band of zero width at 50 inside a cell from 0 to 100 does meet it, since 50 < 100 and 0 < 50.
bool Meets(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

Storyboard::Storyboard() {
    // Registers the function at the end of this file, which finds the current storyboard by itself
    // and hands out its frame pictures.
    SetStoryboardFrameSource(&GetStoryboardFrame);
    Settings* settings = GetSettings();
    _wide = settings && settings->IsWideScreen() ? 1 : 0;
}

// The render thread works on the cells, so it has to end before the members are destroyed.
Storyboard::~Storyboard() { StopThread(); }

// Large thumbnails add 1 and wide screen adds 11, which gives four skins: the base number plus 0,
// 1, 11 or 12. An aspect value other than 1 selects the normal skins.
uint32_t Storyboard::SkinId() const {
    Settings* settings = GetSettings();
    const bool large = settings && settings->GetLargeThumbnails() != 0;
    return kSmallSkin + (large ? 1 : 0) + (_wide == 1 ? 11 : 0);
}

// The thread starts once the window exists; when creation fails, no thread is left running.
bool Storyboard::CreateView(CWnd* parent, int x, int y) {
    if (!SnapshotView::Create(kControlId, "Storyboard", parent, x, y)) return false;
    Start(ThreadPriority::kBelowNormal, "Storyboard");
    return true;
}

int Storyboard::OnCreate(CREATESTRUCT* cs) {
    const int result = SnapshotView::OnCreate(cs);
    if (result != -1) EnableToolTips(TRUE);
    return result;
}

// Makes each visible indicator button a tool of its own. ChildAt returns the cell itself when no
// button lies under the point, and such cells are passed over, so the base class decides about
// them.
INT_PTR Storyboard::OnToolHitTest(CPoint point, TOOLINFO* info) const {
    POINT screen = point;
    ClientToScreen(&screen);
    for (const auto& cell : _cells) {
        if (!cell->m_hWnd || !cell->IsWindowVisible()) continue;
        CWnd* child = cell->ChildAt(screen);
        if (child == cell.get()) continue;
        if (info) {
            info->hwnd = m_hWnd;
            // With this flag uId is a window handle, and the text callback below makes the tooltip
            // ask for its text when it is about to show.
            info->uFlags |= TTF_IDISHWND;
            info->uId = reinterpret_cast<UINT_PTR>(child->m_hWnd);
            info->lpszText = LPSTR_TEXTCALLBACK;
        }
        return child->GetDlgCtrlID();
    }
    return SnapshotView::OnToolHitTest(point, info);
}

// Tries the indicator tips first, then a string resource with the control's id, then the tip of
// the cell or slot that owns the window. Resource text is cut to 80 characters; a control without
// a positive id has no tip.
std::string Storyboard::ToolTipText(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    if (id <= 0) return {};
    if (std::string tip = ClipSnapshot::IndicatorTip(id); !tip.empty()) return tip;
    // A control's own text, else the text of the cell under the pointer.
    if (std::string text = AString::LoadResourceString(static_cast<UINT>(id)); !text.empty())
        return text.size() > 80 ? text.substr(0, 80) : text;
    for (const auto& cell : _cells)
        if (cell->m_hWnd == control) return cell->GetTipText();
    for (const auto& cell : _transition_cells)
        if (cell->m_hWnd == control) return cell->GetTipText();
    return {};
}

// The thread is stopped before the cells go. _hot_cell is a plain pointer into _cells, so it is
// cleared together with them.
void Storyboard::OnDestroy() {
    StopThread();
    {
        std::lock_guard guard(_lock);
        _hot_cell = nullptr;
        _cells.clear();
    }
    SnapshotView::OnDestroy();
}

// Just marks the skin as outdated; the new one is loaded in Refresh, which InvalidateThumbnails
// calls. The flag therefore has to be set before that call.
bool Storyboard::SetWideScreen(int aspect) {
    if (aspect == _wide) return true;
    _wide = aspect;
    _reskin_needed = true;
    InvalidateThumbnails();
    return true;
}

// Puts every clip cell back to state 0, which FindWaitingCell takes as waiting to be drawn. The
// lock is released before Refresh, because Refresh may rebuild the cells under that same lock.
bool Storyboard::InvalidateThumbnails() {
    {
        std::lock_guard guard(_lock);
        for (const auto& cell : _cells) cell->SetState(0, true);
    }
    Refresh();
    SetActive(true, false);
    return true;
}

// ---- Skin -------------------------------------------------------------------------------------------

bool Storyboard::CountColumnsAndRows() {
    RECT r{};
    // Columns are counted by asking for keys until one is missing: with three columns, 0x00FFFF,
    // 0x01FFFF and 0x02FFFF are found and 0x03FFFF ends the loop. The rectangles themselves are
    // dropped, since column width comes from _cell.
    _columns = 0;
    while (_columns < 256 && GetSkinRect("Window reference", (uint32_t(_columns) << 16) | 0xFFFF, r)) ++_columns;
    // Row keys step by 20 in the same byte, so row 2 is looked up as 0x28FFFF. Unlike the columns,
    // the row rectangles are kept: GetCellRect takes the row tops from them, and the first one
    // also gives the thumbnail's place in a cell.
    _rows = 0;
    // The row table holds at most ten rows; a skin with more keys keeps the first ten.
    while (_rows < kMostRows && GetSkinRect("Window reference", (uint32_t(20 * _rows % 256) << 16) | 0xFFFF, r))
        _row_rects[_rows++] = r;
    return _columns > 0 && _rows > 0;
}

// Loads the skin, copies the rectangles and pictures into members and frees it again. _cell is
// read first because InitializeViewSkin and the geometry functions measure from its corner. False
// means that some part was not found.
bool Storyboard::InitializeSkin() {
    const uint32_t id = SkinId();
    if (!LoadSkin(id)) {
        TracePrintf("Storyboard::InitializeSkin - Failed to load skin ID %d\n", static_cast<int>(id));
        return false;
    }
    if (!GetSkinRect("Window reference", kCellKey, _cell)) return false;
    if (!SnapshotView::InitializeSkin()) return false;
    if (!CountColumnsAndRows()) return false;
    if (!GetLayerImage("Selected", _selected, _cell, 24, false) ||
        !GetLayerImage("Unselected", _unselected, _cell, 24, false))
        return false;
    if (!GetSkinRect("Window reference", kSecondKey, _second_reference) ||
        !GetSkinRect("Window reference", kTransitionKey, _transition) ||
        !GetLayerImage("Transition", _transition_picture, _transition, 24, false))
        return false;
    Settings* settings = GetSettings();
    // Remembered so that Refresh can tell when the thumbnail size setting has changed and load the
    // other skin.
    _large_thumbnails_seen = settings ? settings->GetLargeThumbnails() : 0;
    FreeSkin();
    return true;
}

bool Storyboard::InitializeViewSkin() {
    RECT r{};
    if (!GetSkinRect("Window reference", kProgressKey, r)) return false;
    if (!GetLayerImage("Progress fgd", _progress_fgd, r, 24, false) ||
        !GetLayerImage("Progress bgd", _progress_bgd, r, 24, false) ||
        !GetLayerImage("Background", _background_picture, r, 24, false))
        return false;
    // Stored relative to the cell's corner, with the right edge one pixel short: a bar from 110 to
    // 190 in a cell starting at 100 becomes 10 to 89. ShowPlayPosition adds the corner of the
    // actual cell back.
    _progress = RECT{r.left - _cell.left, r.top - _cell.top, r.right - _cell.left - 1, r.bottom - _cell.top};
    return true;
}

// ---- Geometry -------------------------------------------------------------------------------------

RECT Storyboard::GetCellRect(int n) {
    // Before a skin is loaded there are no columns, and the division below would be by zero.
    if (_columns <= 0 || _rows <= 0) return RECT{};
    int column = n % _columns, row = n / _columns;
    // A number at or past the cell count is placed just right of the last row: in a grid of 4 by 3
    // cells, 12 becomes column 4 of row 2. The closing transition slot and the drop marker after a
    // full page rely on this place.
    if (n >= GetCellCount()) column = _columns, row = _rows - 1;
    const int w = Width(_cell), h = Height(_cell);
    const int left = _cell.left + column * w;
    // Rows follow the tops given by the skin, so they may stand further apart than a cell is high,
    // while columns adjoin each other.
    const int top = _cell.top + _row_rects[row].top - _row_rects[0].top;
    return RECT{left, top, left + w, top + h};
}

// In the view's coordinates. The first row rectangle marks where the thumbnail sits in the
// reference cell, and that offset is applied to cell n; right and bottom end one pixel earlier.
RECT Storyboard::GetThumbnailRect(int n) {
    const RECT c = GetCellRect(n);
    const RECT& first = _row_rects[0];
    const int left = c.left + first.left - _cell.left, top = c.top + first.top - _cell.top;
    return RECT{left, top, left + Width(first) - 1, top + Height(first) - 1};
}

// The same place relative to the cell's own corner, as the cell windows need it: a first row from
// 110 to 171 in a cell starting at 100 gives 10 to 70.
RECT Storyboard::GetThumbnailArea() const {
    const RECT& first = _row_rects[0];
    return RECT{first.left - _cell.left, first.top - _cell.top, first.right - _cell.left - 1,
                first.bottom - _cell.top - 1};
}

// Slot n lies across the left boundary of cell n, although the skin marks it at the right boundary
// of the reference cell. With that cell from 100 to 200, the mark from 190 to 210 and cell n
// starting at 300, right is 309 and left 290.
RECT Storyboard::GetTransitionCellRect(int n) {
    const RECT c = GetCellRect(n);
    const int right = c.left + _transition.right - _cell.right - 1;
    const int left = right - Width(_transition) + 1;
    const int top = c.top + _transition.top - _cell.top;
    return RECT{left, top, right, top + Height(_transition) - 1};
}

// ---- Cells ----------------------------------------------------------------------------------------

bool Storyboard::IsShown(const Clip& clip) const {
    // Transitions and clips of other tracks get no cell, so shown numbers and list indexes drift
    // apart. In a list of scene, transition, scene, the second scene has index 2 but shown number
    // 1.
    if (clip.GetTrack() != track::kVideo1) return false;
    const int type = clip.GetAssetType();
    return type == asset_type::kScene || type == asset_type::kGraphic || type == asset_type::kDiscMenu;
}

// Replaces all cell and slot windows, as needed after a skin change. The new ones start hidden and
// without clips; FillCells and FillTransitionCells assign and show them.
void Storyboard::BuildCells() {
    std::vector<std::unique_ptr<ClipSnapshot>> old;
    std::vector<std::unique_ptr<TransitionSnapshot>> old_transitions;
    {
        std::lock_guard guard(_lock);
        _hot_cell = nullptr;
        _cell_clips.assign(static_cast<size_t>(std::max(0, GetCellCount())), -1);
        // One slot more than there are cells, because a row of n clips has n + 1 boundaries
        // counting both ends.
        _transition_clips.assign(static_cast<size_t>(std::max(0, GetCellCount()) + 1), -1);
        old.swap(_cells);
        old_transitions.swap(_transition_cells);
        if (m_hWnd) {
            const RECT thumbnail = GetThumbnailArea();
            for (int n = 0; n < GetCellCount(); ++n) {
                auto cell = std::make_unique<ClipSnapshot>(*this);
                if (!cell->CreateWithThumbnail(GetCellRect(n), this, kFirstCellId + n, thumbnail)) {
                    TracePrintf("Storyboard::BuildCells - cell %d cannot be made\n", n);
                    // Stopping early leaves fewer windows than GetCellCount, while the index
                    // tables keep their full size. That is why GetClipCell checks against the
                    // number of cells really made.
                    break;
                }
                // A title opened from the cell zooms out of its thumbnail.
                cell->SetEditRect(thumbnail);
                cell->ShowWindow(SW_HIDE);
                _cells.push_back(std::move(cell));
            }
            // The transition slots lie above the clip cells, across their boundaries.
            for (int n = 0; n <= GetCellCount(); ++n) {
                auto slot = std::make_unique<TransitionSnapshot>(*this);
                if (!slot->CreateInMovie(GetTransitionCellRect(n), this, kFirstTransitionCellId + n)) {
                    TracePrintf("Storyboard::BuildCells - transition cell %d cannot be made\n", n);
                    break;
                }
                slot->ShowWindow(SW_HIDE);
                slot->BringWindowToTop();
                _transition_cells.push_back(std::move(slot));
            }
        }
    }
    // The old windows go once the renderer can no longer reach them.
    old.clear();
    old_transitions.clear();
}

Snapshot* Storyboard::GetCell(int n) { return GetClipCell(n); }

// The reference is taken under the lock because the renderer may be swapping the cell's picture;
// once held, it keeps the picture alive for the caller after a swap.
RefPtr<Dib> Storyboard::GetCellThumbnail(const Snapshot& cell) {
    std::lock_guard guard(_lock);
    return cell.GetThumbnailReference();
}

// Null for numbers outside the slots that were made, so callers may pass -1 or the number of a
// slot that could not be created. The accessors below treat bad numbers the same way, with null or
// -1.
TransitionSnapshot* Storyboard::GetTransitionCell(int n) const {
    return n >= 0 && n < static_cast<int>(_transition_cells.size()) ? _transition_cells[n].get() : nullptr;
}

ClipSnapshot* Storyboard::GetClipCell(int n) const {
    return n >= 0 && n < static_cast<int>(_cells.size()) ? _cells[n].get() : nullptr;
}

int32_t Storyboard::CellClipIndex(int n) const {
    return n >= 0 && n < static_cast<int>(_cell_clips.size()) ? _cell_clips[n] : -1;
}

int32_t Storyboard::TransitionCellIndex(int n) const {
    return n >= 0 && n < static_cast<int>(_transition_clips.size()) ? _transition_clips[n] : -1;
}

// Looks the stored index up in the current list on each call, so the answer is right as long as
// FillCells has run since the clips last changed.
Clip* Storyboard::GetCellClip(int n) {
    ClipList* list = CurrentList();
    const int32_t index = CellClipIndex(n);
    return list && index >= 0 ? list->GetClipByIndex(index, false) : nullptr;
}

void Storyboard::InvalidateCell(int n) {
    if (!m_hWnd) return;
    if (ClipSnapshot* cell = GetClipCell(n); cell && cell->m_hWnd && cell->IsWindowVisible()) {
        cell->Invalidate(TRUE);
        return;
    }
    // An empty cell's window is hidden, so its area belongs to the view, which has to repaint it
    // itself.
    const RECT r = GetCellRect(n);
    InvalidateRect(&r, TRUE);
}

void Storyboard::CountItems() {
    ClipList* list = CurrentList();
    int count = 0;
    if (list)
        for (const auto& clip : list->Clips())
            if (IsShown(*clip)) ++count;
    _item_count = count;
}

// Turns a list index into the clip's place among the shown clips, the count that _first_visible
// uses. For scene, transition, scene, index 2 gives 1, while index 1 gives -1 because a transition
// has no cell.
int32_t Storyboard::ShownNumberOf(int32_t clip_index) const {
    ClipList* list = CurrentList();
    if (!list) return -1;
    int32_t index = 0, shown = 0;
    for (const auto& clip : list->Clips()) {
        if (index == clip_index) return IsShown(*clip) ? shown : -1;
        if (IsShown(*clip)) ++shown;
        ++index;
    }
    return -1;
}

// Works in two passes. Clips are assigned under the lock, where the renderer cannot see a
// half-filled table; the windows are shown or hidden after it is released, since ShowWindow sends
// messages before it returns.
void Storyboard::FillCells() {
    {
        std::lock_guard guard(_lock);
        std::fill(_cell_clips.begin(), _cell_clips.end(), -1);
        ClipList* list = CurrentList();
        int32_t index = 0, shown = 0;
        size_t cell = 0;
        if (list) {
            for (const auto& clip : list->Clips()) {
                if (cell >= _cell_clips.size()) break;
                if (IsShown(*clip)) {
                    // The index stored is the list index, but the comparison counts shown clips:
                    // with _first_visible at 4, the fifth shown clip goes into cell 0.
                    if (shown >= _first_visible) _cell_clips[cell++] = index;
                    ++shown;
                }
                ++index;
            }
        }
        for (int n = 0; n < static_cast<int>(_cells.size()); ++n) {
            ClipSnapshot& snapshot = *_cells[n];
            const int32_t clip_index = CellClipIndex(n);
            if (list && clip_index >= 0) {
                snapshot.SetClipAndNumber(clip_index, _first_visible + n, *list);
                // Comes after the clip is set, because it checks the thumbnail against the picture
                // that this clip holds now.
                snapshot.ForgetChangedThumbnail();
            } else {
                snapshot.ClearClipAndNumber();
            }
        }
    }
    for (int n = 0; n < static_cast<int>(_cells.size()); ++n) {
        ClipSnapshot& snapshot = *_cells[n];
        if (!snapshot.m_hWnd) continue;
        if (snapshot.GetClip()) {
            snapshot.ShowWindow(SW_SHOW);
            snapshot.Invalidate(TRUE);
        } else {
            snapshot.ShowWindow(SW_HIDE);
        }
    }
    // Covers the places without a clip too, so that a cell emptied by this call is painted over by
    // the view.
    for (int n = 0; n < GetCellCount(); ++n) InvalidateCell(n);
    SetActive(true, false);
}

void Storyboard::FillTransitionCells() {
    {
        // The renderer reads the slots' transitions under this lock: they change under it too.
        std::lock_guard guard(_lock);
        FillTransitionIndexes();
        ClipList* list = CurrentList();
        for (int n = 0; n < static_cast<int>(_transition_cells.size()); ++n) {
            TransitionSnapshot& slot = *_transition_cells[n];
            const int32_t index = TransitionCellIndex(n);
            if (list && index >= 0)
                slot.SetClip(index, *list);
            else
                slot.ClearClip();
        }
    }
    for (int n = 0; n < static_cast<int>(_transition_cells.size()); ++n) {
        TransitionSnapshot& slot = *_transition_cells[n];
        if (!slot.m_hWnd) continue;
        // A slot without a transition is hidden, because it would otherwise cover the edges of the
        // two cells beneath it.
        slot.ShowWindow(slot.GetClip() ? SW_SHOW : SW_HIDE);
        if (slot.GetClip()) slot.Invalidate(FALSE);
    }
}

// Each cell's clip contributes the transition before it, and the last one also the transition
// after it. With clips in cells 0 to 2 and a transition between the first two, slot 1 gets it
// through clip 1; a closing transition goes to slot 3.
void Storyboard::FillTransitionIndexes() {
    std::fill(_transition_clips.begin(), _transition_clips.end(), -1);
    ClipList* list = CurrentList();
    if (!list) return;
    int last = -1;
    for (int n = 0; n < GetCellCount(); ++n) {
        const Clip* clip = GetCellClip(n);
        if (!clip) continue;
        last = n;
        if (const Clip* before = clip->GetTransitionBefore()) _transition_clips[n] = IndexIn(*list, before);
    }
    if (last < 0) return;
    const Clip* clip = GetCellClip(last);
    const Clip* after = clip ? clip->GetTransitionAfter() : nullptr;
    // On a full page that scrolls, the closing transition is shown before the next page's first cell.
    if (after && !(last + 1 == GetCellCount() && IsScrollable())) {
        // last + 1 is at most GetCellCount, which the extra entry in the table makes a valid
        // position.
        _transition_clips[last + 1] = IndexIn(*list, after);
    }
}

void Storyboard::ShowCells() {
    if (m_hWnd) Invalidate(TRUE);
    SetActive(true, false);
}

// Scrolls to the start of the row that holds the number: with 4 columns, 7 becomes 4. Negative
// numbers count as 0, and at least one column is assumed so that the division works before a skin
// is loaded.
void Storyboard::ShowClip(int32_t index) {
    const int columns = std::max(1, _columns);
    SetFirstVisible((std::max(0, index) / columns) * columns);
}

void Storyboard::Refresh() {
    Settings* settings = GetSettings();
    const int large = settings ? settings->GetLargeThumbnails() : 0;
    if (large != _large_thumbnails_seen) {
        _large_thumbnails_seen = large;
        _reskin_needed = true;
    }
    // Without a window the flag stays set, and the work is done by the first Refresh that has one.
    // The skin comes before the cells because their rectangles are computed from it, and the base
    // class then refreshes the new cells.
    if (_reskin_needed && m_hWnd) {
        InitializeSkin();
        BuildCells();
        _reskin_needed = false;
    }
    SnapshotView::Refresh();
}

// Each clip carries two flags, selected and drawn selected; those where they differ need painting.
// With `mark` the drawn flag is brought into line, so a second call finds nothing to do for them.
void Storyboard::RedrawChangedClips(bool mark) {
    ClipList* list = CurrentList();
    if (!list) return;
    const auto redraw = [&](int32_t index, const RECT& where) {
        Clip* clip = index >= 0 ? list->GetClipByIndex(index, false) : nullptr;
        if (!clip || clip->IsSelected() == clip->IsShownSelected()) return;
        if (mark) clip->SetShownSelected(clip->IsSelected());
        if (m_hWnd) InvalidateRect(&where, TRUE);
    };
    for (int n = 0; n < GetCellCount(); ++n) {
        const int32_t index = CellClipIndex(n);
        const Clip* clip = index >= 0 ? list->GetClipByIndex(index, false) : nullptr;
        // Has to be read before redraw, which may make both flags equal and so hide the change
        // from the test after it.
        const bool changed = clip && clip->IsSelected() != clip->IsShownSelected();
        redraw(index, GetCellRect(n));
        if (changed) InvalidateCell(n);
    }
    for (int n = 0; n <= GetCellCount(); ++n) {
        redraw(TransitionCellIndex(n), GetTransitionCellRect(n));
        // Repainted even if the transition itself did not change, since the slot lies over cells
        // that may just have been redrawn.
        if (TransitionSnapshot* slot = GetTransitionCell(n); slot && slot->m_hWnd && slot->GetClip())
            slot->Invalidate(FALSE);
    }
}

// ---- Selection ---------------------------------------------------------------------------------------

void Storyboard::SyncOtherTrackSelection(ClipList& list) {
    // Clips outside the main video track and kAudio1 take both selection flags from the main-track
    // clip that plays where they start. A title starting at 5 over a scene from 3 to 8 is selected
    // with that scene; one with nothing beneath it is deselected.
    for (auto& held : list.Clips()) {
        Clip& clip = *held;
        if (clip.GetTrack() == track::kVideo1 || clip.GetTrack() == track::kAudio1) continue;
        const Clip* scene = list.FindClipAt(clip.GetStart(false), track::kVideo1, asset_kind::kNotTransition);
        clip.SetSelected(scene && scene->IsSelected());
        clip.SetShownSelected(scene && scene->IsShownSelected());
    }
}

// The base class applies the selection to the movie first; the other tracks are then derived from
// the result.
Timecode Storyboard::SelectViaKeyboard(int32_t kind, bool extend) {
    const Timecode result = SnapshotView::SelectViaKeyboard(kind, extend);
    if (ClipList* list = CurrentList()) SyncOtherTrackSelection(*list);
    return result;
}

Timecode Storyboard::SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) {
    const Timecode result = SnapshotView::SelectViaMouseClick(clip_index, flags, preview);
    if (ClipList* list = CurrentList()) SyncOtherTrackSelection(*list);
    return result;
}

Timecode Storyboard::SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) {
    ClipList* list = CurrentList();
    if (!list) return -1;
    RECT band = rect;
    // A band dragged up or to the left arrives with its sides exchanged, and Meets needs them in
    // order.
    if (band.left > band.right) std::swap(band.left, band.right);
    if (band.top > band.bottom) std::swap(band.top, band.bottom);
    std::vector<int32_t> hits;
    for (int n = 0; n < GetCellCount(); ++n)
        if (CellClipIndex(n) >= 0 && Meets(GetCellRect(n), band)) hits.push_back(CellClipIndex(n));
    for (int n = 0; n < GetCellCount(); ++n)
        if (TransitionCellIndex(n) >= 0 && Meets(GetTransitionCellRect(n), band)) hits.push_back(TransitionCellIndex(n));
    Timecode result = -1;
    if (preview) {
        std::vector<int32_t> shown;
        // A preview runs the rule on local copies of the current and anchor clip, so _anchor_index
        // stays put while the band is being dragged. The result remains -1 in this case.
        SelectionMap map(*list, _anchor_index, false);
        int32_t current = -1, anchor = _anchor_index;
        map.SelectViaIndexList(hits, flags, shown, current, anchor);
        PreviewSelection(shown);
    } else {
        result = RunIndexListRule(hits, flags, false);
    }
    SyncOtherTrackSelection(*list);
    return result;
}

// ---- Play position -------------------------------------------------------------------------------

void Storyboard::ShowPosition(Timecode position, bool follow) {
    ClipList* list = CurrentList();
    if (!list) return;
    // During playback, transitions in the visible slots lose their selection, both the flag and
    // what is drawn.
    if (GetViewState().IsPlaying()) {
        for (int n = 0; n <= GetCellCount(); ++n) {
            const int32_t index = TransitionCellIndex(n);
            Clip* transition = index >= 0 ? list->GetClipByIndex(index, false) : nullptr;
            if (!transition || !(transition->IsSelected() || transition->IsShownSelected())) continue;
            transition->SetSelected(false);
            transition->SetShownSelected(false);
            if (m_hWnd) {
                const RECT r = GetTransitionCellRect(n);
                InvalidateRect(&r, TRUE);
            }
        }
    }
    // The view scrolls when the position lies in none of the visible cells, and otherwise stays
    // where it is.
    if (FindCellNumberOfTime(position) < 0) {
        Clip* clip = list->FindClipAt(position, track::kVideo1, asset_kind::kNotTransition);
        // When the clip found began earlier, one that starts exactly at the position is preferred
        // if there is one.
        if (clip && clip->GetStart(false) != position) {
            ClipQuery exact;
            exact.from = exact.to = position;
            exact.track_filter = track::kVideo1;
            exact.kind = asset_kind::kNotTransition;
            exact.range_only = true;
            if (Clip* starting = list->FindClip(exact)) clip = starting;
        }
        if (!clip) clip = list->FindClipAt(position, track::kVideo1);
        if (clip) {
            // The grid counts shown clips, so it pages by the clip's shown number.
            const int32_t shown = ShownNumberOf(IndexIn(*list, clip));
            const int cells = std::max(1, GetCellCount());
            // Whole pages, not rows as in ShowClip: with 12 cells, shown number 17 brings up the
            // page starting at 12. A transition has shown number -1 and does not scroll.
            if (shown >= 0) SetFirstVisible((shown / cells) * cells);
        }
    }
    ShowPlayPosition(position, follow);
    SetActive(true, false);
}

void Storyboard::ShowPlayPosition(Timecode time, bool select) {
    const int n = FindCellNumberOfTime(time);
    Clip* clip = n >= 0 ? GetCellClip(n) : nullptr;
    if (n >= 0) {
        // When the selection is not to follow, or the clip is already drawn selected, repainting
        // the progress strip is enough. This keeps the frequent updates during playback small.
        if (!select || !clip || clip->IsShownSelected()) {
            if (m_hWnd) {
                const RECT c = GetCellRect(n);
                RECT bar{_progress.left + c.left, _progress.top + c.top, _progress.right + c.left,
                         _progress.bottom + c.top};
                InvalidateRect(&bar, FALSE);
            }
        } else {
            UiSelectClip(clip);
            InvalidateCell(n);
        }
    }
    // The cell the position left loses its highlight.
    ClipSnapshot* cell = n >= 0 ? GetClipCell(n) : nullptr;
    // _hot_cell remembers where the position was last time. On leaving, the old clip is deselected
    // if `select` is set, but the cell is repainted in both cases so that its progress bar
    // disappears. It becomes null when the position is in no cell.
    if (cell != _hot_cell) {
        if (auto* hot = static_cast<ClipSnapshot*>(_hot_cell)) {
            if (Clip* left = hot->GetClip(); left && select) {
                left->SetSelected(false);
                left->SetShownSelected(false);
            }
            if (hot->m_hWnd) hot->Invalidate(FALSE);
        }
        _hot_cell = cell;
    }
}

void Storyboard::ClearHighlight() {
    // Every cell drawn selected is drawn again without it.
    for (const auto& cell : _cells) {
        Clip* clip = cell->GetClip();
        if (!clip || !clip->IsShownSelected()) continue;
        // Clears the drawn flag while IsSelected keeps its value, so the clip stays selected and
        // RedrawChangedClips will see a difference.
        clip->SetShownSelected(false);
        if (cell->m_hWnd) cell->Invalidate(FALSE);
    }
    for (const auto& slot : _transition_cells) {
        Clip* clip = slot->GetClip();
        if (!clip || !clip->IsShownSelected()) continue;
        clip->SetShownSelected(false);
        if (slot->m_hWnd) slot->Invalidate(FALSE);
    }
    MovieView::ClearHighlight();
}

// ---- Drops -------------------------------------------------------------------------------------------

Clip* Storyboard::HitTestCell(int x, int y, Hit mode) {
    // For insertion, a point means the gap nearest to it; otherwise it means the cell it lies on.
    // Null can stand for an empty cell, a miss or the end of the movie, so callers decide by the
    // mode they asked for.
    const int cells = GetCellCount();
    int n = -1;
    if (mode == Hit::kInsertion) {
        n = cells;
        for (int r = 0; r < _rows; ++r) {
            if (y >= GetCellRect(r * _columns).bottom) continue;
            int c = 0;
            while (c < _columns) {
                const RECT cell = GetCellRect(r * _columns + c);
                // The middle of a cell divides "before this one" from "before the next". With
                // cells 100 wide starting at 0, x = 130 stops at cell 1, whose middle is 150.
                // Right of the last middle, c equals _columns, which makes n the first cell of the
                // next row.
                if (x < (cell.left + cell.right) / 2) break;
                ++c;
            }
            n = r * _columns + c;
            break;
        }
    } else {
        for (int i = 0; i < cells; ++i) {
            RECT cell = GetCellRect(i);
            // A sixth at each side does not count as being on the cell: of a cell 120 wide, the
            // outer 20 pixels left and right miss.
            const int sixth = Width(cell) / 6;
            cell.left += sixth;
            cell.right -= sixth;
            if (x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom) {
                n = i;
                break;
            }
        }
    }
    if (n >= 0 && n < cells) return GetCellClip(n);
    if (n != cells) return nullptr;
    Clip* last = cells > 0 ? GetCellClip(cells - 1) : nullptr;
    // Behind the last cell, the insertion point is before the next shown clip, which would open
    // the following page. Null means that the movie ends here.
    for (Clip* next = last ? last->GetNextLink() : nullptr; next; next = next->GetNextLink())
        if (IsShown(*next)) return next;
    return nullptr;
}

// Sound needs a cell under the pointer and goes to the music track if that is its asset's default,
// otherwise to sound effects. A graphic dropped on a cell becomes a title over it, unless it comes
// from the main track. False refuses the drop and leaves `track` unchanged.
bool Storyboard::GetDropTrack(const ClipList& dragged, int x, int y, int32_t& track) {
    if (dragged.IsEmpty()) return false;
    const Clip& first = *dragged.Clips().front();
    if (dragged.IsSingleAudio()) {
        if (!HitTestCell(x, y, Hit::kOnCell)) return false;
        const Asset* asset = first.GetAsset();
        const int preferred = asset ? asset->GetDefaultTrack() : -1;
        track = preferred == track::kMusic ? track::kMusic : track::kSoundEffect;
        return true;
    }
    if (dragged.IsSingleGraphic()) {
        track = first.GetTrack() == track::kVideo1 || !HitTestCell(x, y, Hit::kOnCell) ? track::kVideo1 : track::kGraphic;
        return true;
    }
    if (dragged.IsOnlyTransitions() || dragged.HasSceneOrGraphic()) {
        track = track::kVideo1;
        return true;
    }
    return false;
}

bool Storyboard::GetDropTime(const ClipList& dragged, int x, int y, Timecode& time, int32_t track) {
    ClipList* list = CurrentList();
    if (!list) return false;
    if (track == track::kVideo1) {
        const Clip* cell = HitTestCell(x, y, Hit::kInsertion);
        // No clip after the insertion point means appending at the end of the movie.
        if (!cell) {
            time = list->GetDuration();
        } else if (dragged.IsOnlyTransitions()) {
            // A transition dropped where one already exists gets that one's start, so both name
            // the same place.
            const Clip* before = cell->GetTransitionBefore();
            time = before ? before->GetStart(false) : cell->GetStart(false);
        } else {
            time = cell->GetStartAfterTransition();
        }
        return true;
    }
    const Clip* cell = HitTestCell(x, y, Hit::kOnCell);
    if (!cell) return false;
    if (dragged.IsSingleGraphic()) {
        // If a title already lies over the clip, the drop time is that title's start.
        const Clip* title = ClipSnapshot::FindTitleOver(*list, *cell);
        time = title ? title->GetStart(false) : cell->GetStartAfterTransition();
        return true;
    }
    time = cell->GetStart(false);
    return true;
}

bool Storyboard::GetDropPosition(const ClipList& dragged, int x, int y, Timecode& time, int32_t& track) {
    // The track has to be known first, because the rule for the time depends on it; a refused
    // track ends the evaluation.
    return GetDropTrack(dragged, x, y, track) && GetDropTime(dragged, x, y, time, track);
}

void Storyboard::ShowLarva(Timecode time, int32_t track, bool transitions_only) {
    if (track == track::kVideo1)
        transitions_only ? ShowTransitionLarva(time) : ShowInsertLarva(time);
    else
        ShowCellLarva(time);
}

void Storyboard::ShowCellLarva(Timecode time) {
    const int n = FindCellNumberOfTime(time);
    if (n >= 0 && CellClipIndex(n) >= 0) DrawLarvaRect(GetThumbnailRect(n));
}

void Storyboard::ShowTransitionLarva(Timecode time) {
    ClipList* list = CurrentList();
    if (!list) return;
    int n = 0;
    if (time < list->GetDuration()) {
        // A time inside a transition is moved to its end, so that the search below finds the cell
        // after it, whose slot holds that transition.
        if (const Clip* transition = list->FindClipAt(time, track::kVideo1, asset_type::kTransition))
            time = transition->GetEnd(false);
        n = FindCellNumberOfTime(time);
        if (n < 0 || CellClipIndex(n) < 0) {
            // With an empty rectangle every strip has no width or no height: nothing is drawn, and
            // the remembered marker becomes empty too.
            DrawLarvaRect(RECT{0, 0, 0, 0});
            return;
        }
    } else {
        // At the end of the movie, the slot after the last visible clip: 9 shown clips with
        // _first_visible at 4 give slot 5.
        n = _item_count - _first_visible;
    }
    DrawLarvaRect(GetTransitionCellRect(n));
}

void Storyboard::ShowInsertLarva(Timecode time) {
    ClipList* list = CurrentList();
    if (!list) return;
    RECT larva{0, 0, 0, 0};
    if (time < list->GetDuration()) {
        const int n = FindCellNumberOfTime(time);
        if (n >= 0 && CellClipIndex(n) >= 0) {
            const RECT c = GetCellRect(n);
            // Two pixels wide, centred on the cell's left edge: an edge at 300 gives 299 to 301.
            larva = RECT{c.left - 1, c.top, c.left + 1, c.bottom};
        }
    } else {
        // At the end there is no boundary to mark, so the free place where the next thumbnail
        // would go is outlined.
        larva = GetThumbnailRect(_item_count - _first_visible);
    }
    DrawLarvaRect(larva);
}

void Storyboard::DrawLarvaRect(RECT r) {
    _larva_rect = r;
    if (!m_hWnd) return;
    // The marker crosses the cell windows, which this style cuts out of the view's drawing area.
    // It has to be off before GetDC, and it is restored at the end.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    if (CDC* dc = GetDC()) {
        const Ui* ui = GetUi();
        const COLORREF colour = ui ? ui->ColorOf(kLarvaColourKey) : RGB(47, 198, 168);
        dc->FillSolidRect(r.left, r.top, kLarvaEdge, r.bottom - r.top, colour);
        dc->FillSolidRect(r.right - kLarvaEdge, r.top, kLarvaEdge, r.bottom - r.top, colour);
        dc->FillSolidRect(r.left, r.top, r.right - r.left, kLarvaEdge, colour);
        dc->FillSolidRect(r.left, r.bottom - kLarvaEdge, r.right - r.left, kLarvaEdge, colour);
        // The marker is drawn outside painting, so pending updates of this area are dropped;
        // otherwise the next paint would wipe it.
        ValidateRect(&r);
        ReleaseDC(dc);
    }
    ModifyStyle(0, WS_CLIPCHILDREN);
}

void Storyboard::EraseLarva() {
    if (!m_hWnd) return;
    // Without the style, the invalidation also reaches the cell windows beneath the rectangle.
    // With it, their part of the marker would remain on the screen.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    InvalidateRect(&_larva_rect, TRUE);
    ModifyStyle(0, WS_CLIPCHILDREN);
}

// Writes a trace line; the marker itself is drawn straight away by ShowLarva and its helpers.
void Storyboard::DrawLarva() { TracePrintf("Storyboard::DrawLarva invoked\n"); }

// ---- Rendering and messages --------------------------------------------------------------------------

namespace {

// The first cell that shows a clip whose picture is not drawn yet: references to its clip and its
// buffer, so that neither goes while the picture is drawn. Under the cells' lock.
template <typename Cells>
bool FindWaitingCell(const Cells& cells, RefPtr<Clip>& clip, RefPtr<Dib>& buffer) {
    for (const auto& cell : cells) {
        if (!cell->GetClip() || cell->GetState() != 0 || !cell->HasThumbnailBuffer()) continue;
        clip = cell->GetItem();
        buffer = cell->GetThumbnailReference();
        return clip != nullptr;
    }
    return false;
}

}  // namespace

// Draws at most one picture per call, transitions first, and returns false when nothing was there
// to draw. The shared renderer lock is taken before _lock, so code that holds _lock must not ask
// for the shared one, or the two threads could block each other.
bool Storyboard::RenderStep() {
    std::lock_guard shared(GetBgdRendererLock());
    return RenderOneTransition() || RenderOneClip();
}

bool Storyboard::RenderOneTransition() {
    RefPtr<Clip> clip;
    RefPtr<Dib> buffer;
    {
        std::lock_guard guard(_lock);
        if (!FindWaitingCell(_transition_cells, clip, buffer)) return false;
    }
    const int reverse = clip->IsReversed() ? 1 : 0;
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(buffer->Width(), buffer->Height(), 24)) return false;
    // If the transition cannot draw itself, this blank picture is used and the slot still moves to
    // state 1. Left in state 0, it would be picked again on every step and keep the clips from
    // being drawn.
    picture->Set(0);
    if (!clip->GetAsset() || !clip->GetAsset()->CreatePicon(picture.Get(), clip.Get()))
        TracePrintf("Storyboard - the transition draws no picture\n");
    std::lock_guard guard(_lock);
    for (const auto& slot : _transition_cells) {
        // Both the clip and the buffer have to match those picked earlier. A slot that was given
        // something else while the lock was free stays in state 0 and gets its turn later.
        if (slot->GetClip() != clip.Get() || slot->GetThumbnailReference().Get() != buffer.Get()) continue;
        slot->ReplaceThumbnail(picture.Get());
        slot->SetRenderedReverse(reverse);
        slot->SetState(1, true);
    }
    return true;
}

bool Storyboard::RenderOneClip() {
    RefPtr<Clip> clip;
    RefPtr<Dib> buffer;
    {
        std::lock_guard guard(_lock);
        if (!FindWaitingCell(_cells, clip, buffer)) return false;
    }
    TracePrintfTimed("+ Storyboard Render Clip\n");
    // Drawn into a picture of its own and swapped in under the lock: the cells may have been given
    // other clips or buffers meanwhile.
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(buffer->Width(), buffer->Height(), 24)) return false;
    // A clip that changed while it was drawn stays waiting, to be drawn as it is now.
    if (!clip->DrawThumbnail(*picture, true)) {
        TracePrintfTimed("- Storyboard Render Clip\n");
        // True although no cell was updated: the clip is still waiting, so there is more work to
        // do.
        return true;
    }
    // The picture that the clip holds after drawing is recorded with the cell, and
    // ForgetChangedThumbnail later compares against it to notice a change.
    const RefPtr<Dib> source = clip->GetThumbnail();
    std::lock_guard guard(_lock);
    for (const auto& cell : _cells) {
        if (cell->GetClip() != clip.Get() || cell->GetThumbnailReference().Get() != buffer.Get()) continue;
        cell->ReplaceThumbnail(picture.Get());
        cell->SetDrawnFrom(source);
        cell->SetState(1, true);
    }
    TracePrintfTimed("- Storyboard Render Clip\n");
    return true;
}

// Returns a pointer to the storyboard's own picture, which the caller must not free and which is
// valid as long as the storyboard and its skin last. Null when there is no movie window or
// storyboard, or no skin picture has been loaded.
Dib* GetStoryboardFrame(bool selected) {
    MovieWnd* window = MovieWnd::GetCurrent();
    auto* board = window != nullptr ? dynamic_cast<Storyboard*>(window->GetStoryboard(false)) : nullptr;
    if (board == nullptr) return nullptr;
    Dib& frame = selected ? board->_selected : board->_unselected;
    return frame.IsValid() ? &frame : nullptr;
}

}  // namespace fw
