#pragma once

#include <string>
#include <vector>

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/wnd.h"

namespace fw {

// A pie chart of a drive's room: the free share shows the skin's "SpaceGauge Pie Bgd" picture, the
// used share its "SpaceGauge Pie Fgd" picture, both laid over the panel's background. Without the
// pictures the shares are drawn in the interface's two gauge colours.
class SpaceGaugePie : public CWnd {
public:
    static constexpr const char* kTitle = "KestovaPieChart";

    // Placed on the skin's window reference of `key`, relative to the skin's own window reference
    // (0x00FF00). False when the key is missing or the window cannot be made.
    bool Create(UINT id, CWnd* parent, Skin& skin, uint32_t key, bool mirrored);
    // Both shares are 0 ... 1; the window is painted again.
    void SetShares(double used, double free);
    const RECT& GetRect() const { return _rect; }

    // The paint: the canvas with the pie on it, as the window shows it. `palette` draws the shares
    // in solid colours as on a display with a palette.
    const DibSection& Render(bool palette);

    // The corners of a filled sector: the centre, then the arc of `sweep` degrees from `start`
    // (anticlockwise from the positive x axis, y growing downwards) in steps of 0.03, back to the
    // centre. Mirrored, the sector runs clockwise from the left.
    static std::vector<POINT> SectorPoints(POINT centre, int radius, double start, double sweep, bool mirrored);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void DrawSector(DibSection& target, int radius, double start, double sweep, COLORREF colour) const;

    Dib _back_image;
    Dib _front_image;
    RECT _rect{};
    double _used = 0;
    double _free = 0;
    DibSection _canvas;
    DibSection _work;
    DibSection _mask;
    bool _mirrored = false;
};

}  // namespace fw
