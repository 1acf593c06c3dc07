/*
 * Redraws of the band, other than the final erase, pass a normalised rectangle to the selector the
 * view installed.
 */
#include "titler/ui/kit/band_tracker.h"

#include <algorithm>

namespace fw::titler {
namespace {

BandSelector g_selector = nullptr;

}  // namespace

void SetBandSelector(BandSelector selector) { g_selector = selector; }

void SelectLayersInBand(LayerBandTracker* tracker, const RECT& band) {
    if (g_selector) g_selector(tracker, band);
}

void LayerBandTracker::DrawTrackerRect(const RECT* rect, CWnd* clip, CDC* dc, CWnd* wnd) {
    CRectTracker::DrawTrackerRect(rect, clip, dc, wnd);
    if (!rect || m_bFinalErase) return;
    RECT band = *rect;
    // Dragging left swaps the edges: left 90 and right 40 become 40 and 90.
    if (band.right < band.left) std::swap(band.left, band.right);
    if (band.bottom < band.top) std::swap(band.top, band.bottom);
    SelectLayersInBand(this, band);
}

}  // namespace fw::titler
