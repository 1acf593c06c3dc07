#pragma once

#include <cstdint>

#include "app/foundation/ref_object.h"
#include "app/model/clip_list.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/slider.h"
#include "app/views/movie_view.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/dataobject.h"

namespace fw {

class Snapshot;
class SnapshotView;

// Takes drags of album clips and of the movie's own clips over the storyboard or the text list:
// reads the dragged clip list, asks the current snapshot view where it would go, shows the
// insertion marker, scrolls the view while the pointer is held above or below the cells, and on
// release inserts, moves or copies as one undoable command. UI thread (the drag loop).
class SnapshotViewDropTarget : public COleDropTarget {
public:
    // Where the dragged clips came from.
    enum Source { kNothing = 0, kLibrary = 1, kMovie = 2 };

    SnapshotViewDropTarget();

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    // What a release at `point` would do.
    DROPEFFECT DropEffectAt(DWORD key_state, CPoint point);
    Source GetSource() const { return _source; }
    const ClipList& DraggedList() const { return *_dragged; }

private:
    // False, with nothing usable, when neither clip-list format is offered or its data is damaged.
    bool ReadDraggedClips(COleDataObject& data);

    int _last_x = -1, _last_y = -1;
    DROPEFFECT _larva_shown = DROPEFFECT_NONE;
    RefPtr<ClipList> _dragged;
    Source _source = kNothing;
    // An album drag holding a sound that no reader takes: the drop is let through, to tell why the
    // movie refuses it, since a drop refused while dragging never reaches the target.
    bool _unread_sound = false;
    bool _transitions_only = false;
    bool _autoscroll_armed = false;
};

// Base of the two movie views that show the movie as a grid of cells (the storyboard and the text
// list): cells filled from a first shown clip, scrolling by whole rows through a slider and two step
// buttons, selection through the selection map, and the drop target through which album clips come
// into the movie. Cells are numbered 0 to GetCellCount() - 1 across the rows. UI thread.
class SnapshotView : public MovieView {
public:
    static constexpr UINT kUpButton = 1034, kDownButton = 1035, kSliderId = 1036;
    static constexpr UINT kSliderMoved = 3025, kStepRepeat = 3030, kSliderPage = 3035;

    SnapshotView();
    ~SnapshotView() override;

    bool Create(UINT id, const char* window_name, CWnd* parent, int x, int y) override;
    bool InitializeSkin() override;
    void SetFirstVisible(int32_t index) override;
    Timecode SelectViaKeyboard(int32_t kind, bool extend) override;
    Timecode SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) override;
    void Refresh() override;
    void RedrawChangedClips(bool mark) override;
    void RedrawClip(Clip* clip) override;
    bool CanPageForward() override;
    bool CanPageBack() override;
    void PageForward() override;
    void PageBack() override;
    RECT GetRangeRect(int32_t track, Timecode start, Timecode end) override;

    // The view lists clips in the merged time order of all tracks.
    virtual bool UsesTimeOrder() const { return false; }
    // Where `dragged` would go if dropped at x, y (client coordinates).
    virtual bool GetDropPosition(const ClipList& dragged, int x, int y, Timecode& time, int32_t& track) = 0;
    virtual void ShowLarva(Timecode time, int32_t track, bool transitions_only) = 0;
    virtual void EraseLarva() = 0;
    virtual int GetColumns() const = 0;
    virtual int GetRows() const = 0;
    virtual int GetAutoScrollDelay() const = 0;
    // Null when n < 0 or n >= the number of cells.
    virtual Snapshot* GetCell(int n) = 0;
    // The clip cell n shows, or null.
    virtual Clip* GetCellClip(int n) = 0;
    virtual void InvalidateCell(int n) = 0;
    virtual void FillCells() = 0;
    virtual void FillTransitionCells() = 0;
    virtual void CountItems() = 0;
    virtual bool InitializeViewSkin() = 0;
    virtual bool IsShown(const Clip& clip) const = 0;
    virtual RECT GetCellRect(int n) = 0;
    virtual void ShowCells() = 0;
    virtual void ShowPlayPosition(Timecode time, bool select) = 0;
    virtual void DrawLarva() = 0;
    virtual void BuildCells() = 0;
    virtual RECT GetBackgroundRect() const { return _background_rect; }
    virtual POINT GetOrigin() const { return {0, 0}; }

    int GetCellCount() const { return GetRows() * GetColumns(); }
    int GetItemCount() const { return _item_count; }
    // From the count at which the slider and step buttons show: two short of a full grid.
    bool IsScrollable() const { return _item_count > GetCellCount() - 2; }

    void ScrollUp() { Scroll(-GetColumns()); }
    void ScrollDown() { Scroll(GetColumns()); }
    // By a number of items, as an undoable step.
    void Scroll(int delta);
    void UpdateScrollBar();
    void UpdateSliderPos();
    int GetLastRow() const { return _last_row; }
    int GetLastFirstIndex() const { return _last_first_index; }
    double GetThumbLength() const { return _thumb_length; }

    Snapshot* FindCellOfTime(Timecode time);
    // Also the cell number FindCellOfTime found, -1 when none.
    int FindCellNumberOfTime(Timecode time);
    int GetCellIndex(const Snapshot* cell);
    bool IsInAutoScrollZone(int x, int y);
    bool AutoScroll(int x, int y);
    int32_t GetFirstScreenIndex() const;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // The middle button plays and pauses; the right button, outside the cells, offers the title
    // editor.
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;

    void OnSliderMoved(int position);
    void OnStepButton(UINT id);
    void OnSliderPage(bool towards_end);
    // The clip index at `screen_index` of the current list's screen order, clamped into the list.
    int32_t ClampedClipAt(int32_t screen_index) const;

    StepButton _up, _down;
    Slider _slider;
    int _item_count = 0;
    RECT _larva_rect{};
    Snapshot* _hot_cell = nullptr;
    XBitmap _slider_background;
    // The ground beside the slider, laid over its track while the view does not scroll: the skin
    // draws the track into the background, and a view that does not scroll shows no slider.
    XBitmap _slider_ground;
    int _last_first_index = 0;
    int _last_row = 0;
    uint32_t _last_autoscroll_time = 0;
    SnapshotViewDropTarget _drop_target;
    RECT _background_rect{};
    double _thumb_length = 1.0;
};

// The movie window's text list in the text-list view, else its storyboard; null without them.
SnapshotView* GetCurrentSnapshotView();

}  // namespace fw
