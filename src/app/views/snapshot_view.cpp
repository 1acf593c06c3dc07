/*
 * Shows the current clip list as a grid of cells that scrolls by rows, and takes clips dropped on
 * it. Two kinds of position meet here: _first_visible and the scroll commands use clip indexes,
 * while rows, pages and the slider count screen positions; a SelectionMap built for each call
 * converts between them. Refresh recounts the items, sets up the slider and then refills the cells
 * through SetFirstVisible. The slider, the step buttons and autoscroll work through
 * MovieScrollCommand instead of setting the position themselves. The drop target holds the dragged
 * clips from entering to leaving or dropping, and looks up the current view anew at each event.
 */
#include "app/views/snapshot_view.h"

#include <algorithm>

#include "app/foundation/astring.h"
#include "app/foundation/x_mem_file.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/drop_rules.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/source_check.h"
#include "app/model/view_state.h"
#include "app/uikit/player_panel.h"
#include "app/views/dragged_clips.h"
#include "app/views/movie_wnd.h"
#include "app/views/selection_map.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kBackgroundKey = 0x82FFFF, kSliderKey = 0xFF0A00, kUpKey = 0xFF1400, kDownKey = 0xFF1E00;
constexpr uint32_t kWindowKey = 0x00FF00;
constexpr UINT kUpText = 2991, kDownText = 2992;
constexpr UINT kEditTitleCommand = ids::kCommandEditTitle;

// Looked up at each use and null when there is no list, so callers test it first.
ClipList* CurrentList() { return Movie::GetCurrentClipList(); }

}  // namespace

SnapshotView* GetCurrentSnapshotView() {
    MovieWnd* window = MovieWnd::GetCurrent();
    if (!window) return nullptr;
    // The cast gives null when there is no view or the current one is not a SnapshotView.
    MovieView* view = window->GetViewType() == MovieWnd::kTextlist ? window->GetTextlist() : window->GetStoryboard(true);
    return dynamic_cast<SnapshotView*>(view);
}

// ---- Drop target ------------------------------------------------------------------------------

SnapshotViewDropTarget::SnapshotViewDropTarget() : _dragged(new ClipList) {}

bool SnapshotViewDropTarget::ReadDraggedClips(COleDataObject& data) {
    // The reader's result is cast straight to Source, so the values of that enumeration must stay
    // equal to the ones the reader returns.
    _source = static_cast<Source>(ReadDraggedClipList(data, *_dragged, "SnapshotViewDropTarget::OnDragEnter"));
    return _source != kNothing;
}

DROPEFFECT SnapshotViewDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    // Autoscroll stays off until the pointer has once been outside the scroll zone. A drag that
    // comes in over the edge therefore does not scroll the view on its way to the cells.
    _autoscroll_armed = false;
    if (data) ReadDraggedClips(*data);
    // Both flags are worked out once here, after the clips are read, because OnDragOver and OnDrop
    // use them without looking at the clips again.
    _unread_sound = _source == kLibrary && DropRules::UnreadSound(*_dragged).has_value();
    _transitions_only = _source != kNothing && _dragged->IsOnlyTransitions();
    return OnDragOver(wnd, data, key_state, point);
}

DROPEFFECT SnapshotViewDropTarget::DropEffectAt(DWORD key_state, CPoint point) {
    SnapshotView* view = GetCurrentSnapshotView();
    Timecode time = 0;
    int32_t track = 0;
    if (!view || _source == kNothing || !view->GetDropPosition(*_dragged, point.x, point.y, time, track))
        return DROPEFFECT_NONE;
    // The command is built only to ask whether the drop would be allowed at this place; it is
    // never executed here.
    InsertClipsCommand command(*_dragged, time, track, _source == kLibrary);
    if (!command.IsEnabled()) return DROPEFFECT_NONE;
    if (_source == kLibrary) return DROPEFFECT_COPY;
    // Clips from the library are always copied. Clips of the movie are moved unless the control
    // key is down.
    return (key_state & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT SnapshotViewDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD key_state, CPoint point) {
    const DROPEFFECT effect = DropEffectAt(key_state, point);
    SnapshotView* view = GetCurrentSnapshotView();
    if (!view) return DROPEFFECT_NONE;
    if (!view->IsInAutoScrollZone(point.x, point.y)) {
        _autoscroll_armed = true;
    } else if (_autoscroll_armed) {
        if (_larva_shown) view->EraseLarva();
        view->AutoScroll(point.x, point.y);
        _larva_shown = DROPEFFECT_NONE;
    }
    // Drag-over calls keep coming while the pointer rests, and this return saves erasing and
    // drawing the mark at the same place again.
    if (point.x == _last_x && point.y == _last_y) return effect;
    if (_larva_shown) view->EraseLarva();
    _larva_shown = effect;
    if (effect != DROPEFFECT_NONE) {
        _last_x = point.x, _last_y = point.y;
        Timecode time = 0;
        int32_t track = 0;
        // Worked out a second time because DropEffectAt keeps its time and track to itself.
        view->GetDropPosition(*_dragged, point.x, point.y, time, track);
        view->ShowLarva(time, track, _transitions_only);
    }
    // For sounds not read yet a copy is reported although nothing can be inserted. With no effect
    // OLE would end the drag with a leave instead of a drop, and OnDrop could not tell the user
    // about them.
    return effect == DROPEFFECT_NONE && _unread_sound ? DROPEFFECT_COPY : effect;
}

void SnapshotViewDropTarget::OnDragLeave(CWnd*) {
    if (_larva_shown)
        if (SnapshotView* view = GetCurrentSnapshotView()) view->EraseLarva();
    _larva_shown = DROPEFFECT_NONE;
    // No real point of the view matches -1, -1, so the first move of the next drag counts as a new
    // position.
    _last_x = _last_y = -1;
    _dragged->RemoveAll();
    _source = kNothing;
    _unread_sound = false;
}

BOOL SnapshotViewDropTarget::OnDrop(CWnd* wnd, COleDataObject*, DROPEFFECT effect, CPoint point) {
    SnapshotView* view = GetCurrentSnapshotView();
    ClipList* list = CurrentList();
    Timecode time = 0;
    int32_t track = 0;
    if (_unread_sound) {
        // Nothing is inserted in this case; the user is only told.
        TellUnreadSounds(*_dragged);
    } else if (view && list && _source != kNothing && view->GetDropPosition(*_dragged, point.x, point.y, time, track)) {
        if (_source == kLibrary) {
            MenuHelper menus(list);
            menus.PrepareDrop(*_dragged, time);
            InsertClipsCommand command(*_dragged, time, track, true);
            command.Execute(true);
            menus.AfterMenuDrop();
        } else {
            // The movie's own clips are named by their indexes in the list, not taken from the
            // dragged copies.
            std::vector<uint32_t> indexes;
            // What was dragged: the pressed clip shows as selected before the selection is made.
            list->GetDrawnIndexes(indexes);
            if (indexes.empty()) list->GetSelectedIndexes(indexes);
            if (effect & DROPEFFECT_MOVE) {
                MoveClipsCommand command(time, track, indexes);
                command.Execute(true);
            } else if (effect & DROPEFFECT_COPY) {
                CopyClipsCommand command(time, track, indexes);
                command.Execute(true);
            }
        }
    }
    // OLE sends no leave after a drop, so the mark and the dragged clips are cleared here.
    OnDragLeave(wnd);
    return TRUE;
}

// ---- The view -------------------------------------------------------------------------------------

SnapshotView::SnapshotView() = default;

// OnDestroy revokes the target too, so in the usual course Revoke runs twice and has to bear it.
SnapshotView::~SnapshotView() { _drop_target.Revoke(); }

bool SnapshotView::Create(UINT id, const char* window_name, CWnd* parent, int x, int y) {
    if (!MovieView::Create(id, window_name, parent, x, y)) return false;
    // The cells are children of this window and can only be built once it exists.
    BuildCells();
    return true;
}

int SnapshotView::OnCreate(CREATESTRUCT* cs) {
    if (MovieView::OnCreate(cs) == -1) return -1;
    if (!_drop_target.Register(this)) {
        TracePrintf("Storyboard::OnCreate() - could not register drop target");
        // A result of -1 makes Windows give up creating the window, so the view does not exist
        // without its drop target.
        return -1;
    }
    return 0;
}

void SnapshotView::OnDestroy() {
    _drop_target.Revoke();
    MovieView::OnDestroy();
}

bool SnapshotView::InitializeSkin() {
    if (!MovieView::InitializeSkin()) return false;
    if (!InitializeViewSkin()) return false;
    // Read first because both pictures below are cut out by this rectangle.
    GetSkinRect("Window reference", kBackgroundKey, _background_rect);
    GetLayerBitmap("Slider bgd", _slider_background, _background_rect, 24, false);
    const int width = _background_rect.right - _background_rect.left;
    // An area of the same size just left of the slider, used as plain ground when the slider is
    // hidden: a slider from 700 to 720 takes 680 to 700. If that would start left of 0 the picture
    // stays empty, and OnEraseBkgnd leaves it out.
    const RECT beside{_background_rect.left - width, _background_rect.top, _background_rect.left,
                      _background_rect.bottom};
    if (beside.left >= 0) GetLayerBitmap("Background", _slider_ground, beside, 24, false);
    _slider.CreateFromSkin(kSliderId, this, _skin, kWindowKey, kSliderKey, false, true, false, nullptr);
    _up.CreateFromSkin(0, kUpButton, kUpText, this, _skin, kWindowKey, kUpKey, &_background_image,
                       DibButton::kNoOffset, false, false);
    _down.CreateFromSkin(0, kDownButton, kDownText, this, _skin, kWindowKey, kDownKey, &_background_image,
                         DibButton::kNoOffset, false, false);
    return true;
}

BOOL SnapshotView::OnEraseBkgnd(CDC* dc) {
    MovieView::OnEraseBkgnd(dc);
    if (IsScrollable()) {
        if (_slider_background.IsValid()) _slider_background.Draw(dc, &_background_rect);
    } else if (_slider_ground.IsValid()) {
        _slider_ground.Draw(dc, &_background_rect);
    }
    return TRUE;
}

// ---- Scrolling ------------------------------------------------------------------------------------

int32_t SnapshotView::GetFirstScreenIndex() const {
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return 0;
    // _first_visible is a clip index, and in time order it can differ from the clip's place on the
    // screen.
    SelectionMap map(*list, _anchor_index, UsesTimeOrder());
    return map.ClipIndexToScreenIndex(_first_visible);
}

int32_t SnapshotView::ClampedClipAt(int32_t screen_index) const {
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return 0;
    SelectionMap map(*list, _anchor_index, UsesTimeOrder());
    // The view may show fewer items than the list holds (the storyboard shows the main track only).
    const int32_t last = std::min(map.Count(), _item_count) - 1;
    // With 12 clips in the map but 5 items shown, position 9 becomes 4 and -3 becomes 0. The inner
    // maximum keeps the upper bound from falling below 0 when no item is counted, which std::clamp
    // does not allow.
    return map.ScreenIndexToClipIndex(std::clamp(screen_index, 0, std::max(last, 0)));
}

void SnapshotView::UpdateScrollBar() {
    const bool scrollable = IsScrollable();
    if (!scrollable) {
        // The base version is named on purpose: this class's own SetFirstVisible would fill the
        // cells, which Refresh does right after this method.
        MovieView::SetFirstVisible(0);
        _first_visible = 0;
        _last_row = _last_first_index = 0;
    } else {
        const int columns = std::max(1, GetColumns());
        // Ten items in 4 columns give last row 2 and a last first index of 8. With no items the
        // maximum turns the -1 of a single column into 0.
        _last_row = std::max(0, (_item_count - 1) / columns);
        _last_first_index = _last_row * columns;
        // A grid whose items all fit its first row scrolls nowhere: the thumb fills the slider.
        _thumb_length = _last_row > 0 ? 1.0 / _last_row : 1.0;
        if (_slider.m_hWnd) {
            _slider.SetRange(0, _last_row);
            _slider.SetThumbLength(_thumb_length);
        }
        UpdateSliderPos();
    }
    for (CWnd* control : {static_cast<CWnd*>(&_slider), static_cast<CWnd*>(&_up), static_cast<CWnd*>(&_down)})
        if (control->m_hWnd) control->ShowWindow(scrollable ? SW_SHOW : SW_HIDE);
    if (m_hWnd) InvalidateRect(&_background_rect, TRUE);
}

void SnapshotView::UpdateSliderPos() {
    const int columns = std::max(1, GetColumns());
    const int first_row = GetFirstScreenIndex() / columns;
    // The slider counts from the other end: with last row 2, the top row is position 2 and the
    // last row position 0. OnSliderMoved turns it back the same way.
    if (_slider.m_hWnd) _slider.SetPos(_last_row - first_row);
}

void SnapshotView::Scroll(int delta) {
    ClipList* list = CurrentList();
    if (!IsScrollable() || !list || list->IsEmpty()) return;
    // The ends are places in the view's order: the first clip the text list shows may stand anywhere
    // in the clip list.
    const int32_t first = GetFirstScreenIndex();
    if (first == 0 && delta < 0) return;
    // Once the last row stands at the top there is nothing more to show: with ten items in 4
    // columns, scrolling on stops at 8.
    if (first >= _last_first_index && delta > 0) return;
    // Past either end the view stops at the first or the last clip.
    const int32_t target = ClampedClipAt(first + delta);
    MovieScrollCommand command(target);
    command.Execute(true);
}

void SnapshotView::OnSliderMoved(int position) {
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return;
    const int32_t target = ClampedClipAt(GetColumns() * (_last_row - position));
    // Small moves of the thumb often stay within one row, and no command is run for them.
    if (target == _first_visible) return;
    MovieScrollCommand command(target);
    command.Execute(true);
}

void SnapshotView::OnStepButton(UINT id) {
    if (id == kUpButton)
        Scroll(-GetColumns());
    else if (id == kDownButton)
        Scroll(GetColumns());
}

// A page is as many clips as there are cells, against one row for the step buttons.
void SnapshotView::OnSliderPage(bool towards_end) { Scroll(towards_end ? GetCellCount() : -GetCellCount()); }

void SnapshotView::SetFirstVisible(int32_t index) {
    // Set before the rest because UpdateSliderPos reads it back through GetFirstScreenIndex.
    _first_visible = index;
    FillCells();
    FillTransitionCells();
    ShowCells();
    UpdateSliderPos();
}

void SnapshotView::Refresh() {
    CountItems();
    // May put _first_visible back to 0, so the cells are filled only after it.
    UpdateScrollBar();
    SetFirstVisible(_first_visible);
}

bool SnapshotView::CanPageForward() {
    ClipList* list = CurrentList();
    // With 12 cells and the first at 8, a list of 20 clips has no further page, while one of 21
    // has.
    return list && GetFirstScreenIndex() + GetCellCount() < static_cast<int>(list->GetCount());
}

bool SnapshotView::CanPageBack() { return GetFirstScreenIndex() > 0; }

void SnapshotView::PageForward() {
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return;
    SelectionMap map(*list, _anchor_index, UsesTimeOrder());
    // The target is not clamped here as it is in Scroll. It has to lie inside the list, which
    // CanPageForward tells, since a position outside gives -1.
    SetFirstVisible(map.ScreenIndexToClipIndex(GetFirstScreenIndex() + GetCellCount()));
}

void SnapshotView::PageBack() {
    ClipList* list = CurrentList();
    if (!list || list->IsEmpty()) return;
    SelectionMap map(*list, _anchor_index, UsesTimeOrder());
    // A short first page stops at the start: from position 5 with 12 cells it goes to 0, not -7.
    SetFirstVisible(map.ScreenIndexToClipIndex(std::max(GetFirstScreenIndex() - GetCellCount(), 0)));
}

RECT SnapshotView::GetRangeRect(int32_t, Timecode, Timecode) { return RECT{0, 0, 0, 0}; }

void SnapshotView::RedrawChangedClips(bool) {
    TracePrintf("SnapshotView::RedrawChangedClips(): function must be overridden\n");
}

void SnapshotView::RedrawClip(Clip* clip) {
    // Goes through every cell without stopping at the first match. The null test matters because a
    // cell without a clip would otherwise match a null `clip`.
    for (int n = 0; n < GetCellCount(); ++n)
        if (clip && GetCellClip(n) == clip) InvalidateCell(n);
}

// ---- Selection ------------------------------------------------------------------------------------

Timecode SnapshotView::SelectViaKeyboard(int32_t kind, bool extend) {
    // The columns of the grid are the row step, so the up and down keys move by one row; at least
    // 1, so that a step always moves.
    return RunKeyboardRule(std::max(1, GetColumns()), kind, extend);
}

Timecode SnapshotView::SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) {
    return RunClickRule(clip_index, flags, preview);
}

void SnapshotView::OnLButtonDown(UINT flags, CPoint point) {
    GetViewState().StopPlayer();
    // While children are clipped the rubber band cannot be drawn over the cells, so the style is
    // off during tracking and put back at the end.
    ModifyStyle(WS_CLIPCHILDREN, 0);
    // The mouse flags for Shift (4) and Ctrl (8) have the same values as selection_flags and pass
    // through unchanged.
    const int32_t selection = static_cast<int32_t>(flags & (MK_SHIFT | MK_CONTROL));
    MovieViewTracker tracker(selection);
    // Returns only when the drag is over, so the rectangle read next is the final one.
    tracker.TrackRubberBand(this, point, TRUE);
    RECT r = tracker.m_rect;
    MovieSelectViaTrackerRectCommand command(r, selection);
    command.Execute(true);
    ModifyStyle(0, WS_CLIPCHILDREN);
}

void SnapshotView::OnMButtonUp(UINT, CPoint) {
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) player->OnPlayPause();
}

void SnapshotView::OnContextMenu(CWnd*, CPoint point) {
    GetViewState().StopPlayer();
    CMenu menu;
    if (!menu.CreatePopupMenu()) return;
    menu.AppendMenu(MF_STRING, kEditTitleCommand, AString::LoadResourceString(ids::kEditTitleMenu));
    // The main window owns the menu, so the chosen command goes there and not to this view.
    menu.TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
}

// ---- Cells and time --------------------------------------------------------------------------------

int SnapshotView::FindCellNumberOfTime(Timecode time) {
    ClipList* list = CurrentList();
    const Timecode duration = list ? list->GetDuration() : Timecode(0);
    for (int n = 0; n < GetCellCount(); ++n) {
        const Clip* clip = GetCellClip(n);
        if (!clip) continue;
        const Timecode start = clip->GetStart(false), end = clip->GetEnd(false);
        // A clip holds its start but not its end: at 100, between clips 0 to 100 and 100 to 200,
        // the second is found. The movie's very end belongs to no clip by that rule, so time 200
        // is given to the last clip when the duration is 200.
        if ((start <= time && time < end) || (end == time && time == duration)) return n;
    }
    return -1;
}

Snapshot* SnapshotView::FindCellOfTime(Timecode time) {
    const int n = FindCellNumberOfTime(time);
    return n < 0 ? nullptr : GetCell(n);
}

int SnapshotView::GetCellIndex(const Snapshot* cell) {
    for (int n = 0; n < GetCellCount(); ++n)
        if (cell && GetCell(n) == cell) return n;
    // The result 0 also means not found, so it tells something only for a cell of this view.
    return 0;
}

bool SnapshotView::IsInAutoScrollZone(int, int y) {
    if (GetCellCount() <= 0) return false;
    // Only the height counts: above the first cell's top or below the last cell's bottom.
    return y < GetCellRect(0).top || y > GetCellRect(GetCellCount() - 1).bottom;
}

bool SnapshotView::AutoScroll(int, int y) {
    if (!IsScrollable()) return false;
    const uint32_t now = GetTickCount();
    // Limits the scrolling to one row per delay, however often drag events come. The unsigned
    // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (now - _last_autoscroll_time < static_cast<uint32_t>(GetAutoScrollDelay())) return false;
    _last_autoscroll_time = now;
    if (y < GetCellRect(0).top) {
        Scroll(-GetColumns());
        return true;
    }
    if (y > GetCellRect(GetCellCount() - 1).bottom) {
        Scroll(GetColumns());
        return true;
    }
    return false;
}

// ---- Messages ---------------------------------------------------------------------------------

LRESULT SnapshotView::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The slider and the buttons report through messages: the slider's position comes in `lparam`,
    // a button's id or the page direction in `wparam`. A result of 1 means handled.
    switch (message) {
        case kSliderMoved: OnSliderMoved(static_cast<int>(lparam)); return 1;
        case kStepRepeat: OnStepButton(static_cast<UINT>(wparam)); return 1;
        case kSliderPage: OnSliderPage(wparam != 0); return 1;
        default: return MovieView::WindowProc(message, wparam, lparam);
    }
}

}  // namespace fw
