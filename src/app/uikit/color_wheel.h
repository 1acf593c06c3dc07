#pragma once

#include "app/uikit/skin.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/wnd.h"

namespace fw {

// A colour wheel on which the key colour range of a keying effect shows as a sector (hue plus and
// minus half a width, between an inner and the outer radius) in full colour over a dimmed wheel.
class ColorWheel : public CWnd {
public:
    // Creates the window at the skin's "Window reference" mark of `key`, with its pictures cut
    // from the layers "Color Wheel dimmed" and "Color Wheel" over the "Background".
    bool CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t key);
    using CWnd::Create;

    void SetHue(int degrees) { _hue = degrees, Invalidate(FALSE); }
    void SetInnerRadius(int percent) { _inner = percent, Invalidate(FALSE); }
    // 0 gives 25 degrees, 100 gives 180.
    void SetWidth(int amount) { _width = 25 + static_cast<int>(1.55 * amount), Invalidate(FALSE); }
    // 0: the dimmed wheel under the sector; 1: the full wheel everywhere.
    void SetMode(int mode);
    int SectorWidth() const { return _width; }

    // Draws the sector in white on a context over the picture's rectangle.
    void DrawSector(CDC* dc, const RECT& rect) const;
    // The picture as painted now.
    const DibSection& Painted() { Compose(); return _paint; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    void Compose();

    Dib _dimmed, _full;
    const Dib* _base = &_dimmed;
    const Dib* _overlay = &_full;
    DibSection _paint, _mask;
    Dib _composition;
    int _hue = 0, _inner = 50, _width = 50;
};

}  // namespace fw
