#pragma once

#include <cstdint>
#include <vector>

#include "app/foundation/timecode.h"
#include "app/uikit/skinned_window.h"
#include "platform/ui/tracker.h"

namespace fw {

class Clip;
class ClipList;

// Base of the three movie views (storyboard, text list, timeline). It owns the part of clip
// selection that does not depend on the view: keyboard, click and rubber-band gestures become a
// new selection through a SelectionMap, which ApplySelection writes into the current clip list;
// the view then redraws only the clips whose selected bit (bit 0) and drawn-selected bit (bit 1)
// differ. Clip indexes count over the whole clip list, all tracks.
//
// UI thread.
class MovieView : public SkinnedWnd {
public:
    MovieView() = default;
    ~MovieView() override = default;

    // Creates the child window (child + clip-children) at x, y unless it exists already.
    virtual bool Create(UINT id, const char* window_name, CWnd* parent, int x, int y);
    using SkinnedWnd::Create;

    // The page-oriented views show this clip index first.
    virtual void SetFirstVisible(int32_t index) { (void)index; }
    int32_t GetFirstVisible() const { return _first_visible; }
    int32_t GetAnchorIndex() const { return _anchor_index; }
    void SetAnchorIndex(int32_t index) { _anchor_index = index; }

    // Shows exactly `indexes` (ascending clip indexes) as drawn selected, with the partners of
    // linked track pairs; clips on locked tracks are never shown selected. Nothing is selected.
    virtual void PreviewSelection(const std::vector<int32_t>& indexes);
    // Highlights the clip being played without selecting it.
    virtual void UiSelectClip(Clip* clip);
    // Clears every clip's drawn-selected bit, with no redraw.
    virtual void ClearHighlight();

    // Each returns the start of the clip that became current, or -1. `kind` a select_key, `flags`
    // selection_flags. In preview mode only drawn bits change and the result is -1.
    virtual Timecode SelectViaKeyboard(int32_t kind, bool extend) = 0;
    virtual Timecode SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) = 0;
    // `rect` in the view's client coordinates, in any orientation.
    virtual Timecode SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) = 0;
    // Writes `indexes` as the clip list's selection (with partners), redraws what changed and
    // takes `anchor`. Returns -1 for a negative `current`, else that clip's start (0 when it is
    // gone).
    virtual Timecode ApplySelection(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor);

    // Scrolls so that `position` shows; `follow`: playback is running and the view may highlight
    // the clip under the position.
    virtual void ShowPosition(Timecode position, bool follow) = 0;
    virtual void ShowClip(int32_t index) = 0;
    // Full relayout and redraw.
    virtual void Refresh() = 0;
    // Redraws every clip whose two selection bits differ; with `mark` it then copies bit 0 to bit 1.
    virtual void RedrawChangedClips(bool mark) = 0;
    virtual void RedrawClip(Clip* clip) { (void)clip; }
    virtual bool CanPageForward() = 0;
    virtual bool CanPageBack() = 0;
    virtual void PageForward() = 0;
    virtual void PageBack() = 0;
    // Screen rectangle that a time range covers on a track; empty in the views without a time axis.
    virtual RECT GetRangeRect(int32_t track, Timecode start, Timecode end) = 0;

    // Clears every clip's drawn-selected bit and redraws.
    void ClearDrawnSelection();
    // The same, and the clip list's selection.
    void ClearSelection();

    bool InitializeSkin() override;

protected:
    // The list the views show: the current movie's.
    static ClipList* CurrentList();
    // Builds a selection map over the current list and runs the keyboard, click or index-list
    // rule, for derived views.
    Timecode RunKeyboardRule(int32_t row_step, int32_t kind, bool extend);
    Timecode RunClickRule(int32_t clip_index, int32_t flags, bool preview);
    Timecode RunIndexListRule(const std::vector<int32_t>& hits, int32_t flags, bool preview);

    int32_t _first_visible = 0;
    int32_t _anchor_index = 0;
};

// The rubber band of the movie views: it carries the selection flags of the press that started it
// and previews the selection while it is dragged.
class MovieViewTracker : public CRectTracker {
public:
    explicit MovieViewTracker(int32_t flags) : _flags(flags) {}

    void DrawTrackerRect(const RECT* rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
    void OnChangedRect(const CRect& old) override;

    int32_t Flags() const { return _flags; }

private:
    int32_t _flags;
};

// The movie window's current view, or null. The movie window sets it when it switches views and
// clears it when it goes.
MovieView* GetCurrentMovieView();
void SetCurrentMovieView(MovieView* view);

}  // namespace fw
