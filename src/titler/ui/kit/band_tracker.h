#pragma once

// The rubber band of the title view: while the user drags it, every redraw of the band selects
// the layers it encloses.

#include "platform/ui/tracker.h"

namespace fw::titler {

class LayerBandTracker : public CRectTracker {
public:
    void DrawTrackerRect(const RECT* rect, CWnd* clip, CDC* dc, CWnd* wnd) override;
};

// Selects the unlocked layers of the active graphic document whose boxes lie inside the band (in
// view pixels) and deselects the others; nothing during the tracker's last erase. The view
// installs the selection; without one the band selects nothing.
using BandSelector = void (*)(LayerBandTracker* tracker, const RECT& band);
void SetBandSelector(BandSelector selector);
void SelectLayersInBand(LayerBandTracker* tracker, const RECT& band);

}  // namespace fw::titler
