/*
 * Turns selection gestures into changes of the current clip list and asks the derived view to
 * redraw what differs. A gesture builds a SelectionMap from the list and the anchor, the map
 * yields clip indexes, and these go either to PreviewSelection, which touches drawn bits only, or
 * to ApplySelection, which writes the real selection. The rubber band at the end feeds the same
 * path in preview mode through the current view.
 */
#include "app/views/movie_view.h"

#include <algorithm>

#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/views/selection_map.h"
#include "common/bitmap/xbitmap.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"

namespace fw {

namespace {

// Set in a debugger to trace which clip playback highlights.
bool g_trace_ui_select = false;

// Not owned; whoever destroys the view must clear this first.
MovieView* g_current_view = nullptr;

// Drops negative indexes and sorts the rest, since the clip list takes them ascending: {5, -1, 2}
// becomes {2, 5}. Duplicates stay.
std::vector<uint32_t> ToListIndexes(const std::vector<int32_t>& indexes) {
    std::vector<uint32_t> out;
    out.reserve(indexes.size());
    for (int32_t index : indexes)
        if (index >= 0) out.push_back(static_cast<uint32_t>(index));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

MovieView* GetCurrentMovieView() { return g_current_view; }

void SetCurrentMovieView(MovieView* view) { g_current_view = view; }

ClipList* MovieView::CurrentList() { return Movie::GetCurrentClipList(); }

bool MovieView::Create(UINT id, const char* window_name, CWnd* parent, int x, int y) {
    // A second call is harmless and reports success.
    if (m_hWnd) return true;
    return SkinnedWnd::Create(id, window_name, parent, x, y, WS_CHILD | WS_CLIPCHILDREN) != FALSE;
}

bool MovieView::InitializeSkin() {
    if (!_skin.IsLoaded()) return false;
    return SkinnedWnd::InitializeSkin();
}

void MovieView::PreviewSelection(const std::vector<int32_t>& indexes) {
    ClipList* list = CurrentList();
    if (!list) return;
    list->SetDrawnFromIndexes(ToListIndexes(indexes));
    list->SelectPartners(true);
    RedrawChangedClips(false);
}

void MovieView::UiSelectClip(Clip* clip) {
    ClipList* list = CurrentList();
    if (!clip || !list) return;
    if (g_trace_ui_select)
        TracePrintf("MovieView::UiSelectClip track: %d pos: %d\n", clip->GetTrack(), clip->GetStart(false).GetValue());
    // Playback may name the same clip again and again; one already shown selected needs no work.
    if (clip->IsShownSelected()) return;
    ClearHighlight();
    list->ClearSelection();
    clip->SetShownSelected(true);
    // A partner on a locked track stays unmarked.
    if (Clip* partner = clip->GetPartner(); partner && !list->IsTrackLocked(partner->GetTrack()))
        partner->SetShownSelected(true);
    RedrawChangedClips(false);
}

void MovieView::ClearHighlight() {
    if (ClipList* list = CurrentList()) list->ClearDrawnSelection();
}

Timecode MovieView::ApplySelection(const std::vector<int32_t>& indexes, int32_t current, int32_t anchor) {
    ClipList* list = CurrentList();
    Timecode result = -1;
    if (list) {
        list->SetSelectionFromIndexes(ToListIndexes(indexes));
        list->SelectPartners(false);
        // The redraw finds clips by comparing the two bits, so it must come before
        // MarkSelectionDrawn makes them equal.
        RedrawChangedClips(true);
        list->MarkSelectionDrawn();
        if (current >= 0) {
            const Clip* clip = list->GetClipByIndex(current, false);
            result = clip ? clip->GetStart(false) : Timecode(0);
        }
    }
    // The anchor is taken even when there is no list.
    _anchor_index = anchor;
    return result;
}

void MovieView::ClearDrawnSelection() {
    if (ClipList* list = CurrentList()) list->ClearDrawnSelection();
    RedrawChangedClips(false);
}

void MovieView::ClearSelection() {
    // The order matters. With the drawn bits cleared first, the still selected clips differ and
    // get redrawn; clearing the selection first would leave both bits 0 and nothing to redraw.
    ClearDrawnSelection();
    if (ClipList* list = CurrentList()) list->ClearSelection();
}

Timecode MovieView::RunKeyboardRule(int32_t row_step, int32_t kind, bool extend) {
    ClipList* list = CurrentList();
    if (!list) return -1;
    SelectionMap map(*list, _anchor_index, true);
    std::vector<int32_t> indexes;
    int32_t current = -1, anchor = _anchor_index;
    map.SelectViaKeyboard(1, row_step, kind, extend, indexes, current, anchor);
    return ApplySelection(indexes, current, anchor);
}

Timecode MovieView::RunClickRule(int32_t clip_index, int32_t flags, bool preview) {
    ClipList* list = CurrentList();
    if (!list) return -1;
    SelectionMap map(*list, _anchor_index, true);
    std::vector<int32_t> indexes;
    int32_t current = -1, anchor = _anchor_index;
    map.SelectViaMouseClick(preview, clip_index, flags, indexes, current, anchor);
    // A preview drops the new anchor, so later moves of the same drag still start from the old
    // one.
    if (preview) {
        PreviewSelection(indexes);
        return -1;
    }
    return ApplySelection(indexes, current, anchor);
}

Timecode MovieView::RunIndexListRule(const std::vector<int32_t>& hits, int32_t flags, bool preview) {
    ClipList* list = CurrentList();
    if (!list) return -1;
    SelectionMap map(*list, _anchor_index, false);
    std::vector<int32_t> indexes;
    int32_t current = -1, anchor = _anchor_index;
    map.SelectViaIndexList(hits, flags, indexes, current, anchor);
    if (preview) {
        PreviewSelection(indexes);
        return -1;
    }
    return ApplySelection(indexes, current, anchor);
}

// Inverts a frame of halftone pattern, so drawing the same rectangle twice restores the pixels.
// The corners may come in any order and are put right first.
void MovieViewTracker::DrawTrackerRect(const RECT* rect, CWnd*, CDC* dc, CWnd*) {
    if (!rect || !dc) return;
    RECT r = *rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    constexpr int kFrame = 2;
    CBrush* old = dc->SelectObject(XDC::GetHalftoneBrush());
    const auto invert = [dc](int left, int top, int right, int bottom) {
        if (right > left && bottom > top) dc->PatBlt(left, top, right - left, bottom - top, PATINVERT);
    };
    // Up to 4 pixels wide or high, the 2-pixel strips would meet or overlap and cancel out, so the
    // whole area is inverted once.
    if (r.right - r.left <= 2 * kFrame || r.bottom - r.top <= 2 * kFrame) {
        invert(r.left, r.top, r.right, r.bottom);
    } else {
        invert(r.left, r.top, r.right, r.top + kFrame);
        invert(r.left, r.bottom - kFrame, r.right, r.bottom);
        // The sides leave out the corners already inverted above: a 10 by 8 rectangle gets two
        // strips of 10 by 2 and two of 2 by 4.
        invert(r.left, r.top + kFrame, r.left + kFrame, r.bottom - kFrame);
        invert(r.right - kFrame, r.top + kFrame, r.right, r.bottom - kFrame);
    }
    dc->SelectObject(old);
}

void MovieViewTracker::OnChangedRect(const CRect&) {
    MovieView* view = GetCurrentMovieView();
    if (!view) return;
    view->SelectViaRectangle(m_rect, _flags, true);
    // Painting finishes inside this call. A later paint under the band would wipe its pixels, and
    // the next inversion would draw the band instead of erasing it.
    if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace fw
