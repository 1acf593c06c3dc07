/*
 * Shows a colour wheel with one sector picked out, built from two pictures cut from the skin over
 * the same background. The setters only change numbers or pointers and invalidate; the picture is
 * put together when it is painted or asked for. Compose draws the sector as a white shape in an
 * 8-bit mask and lays the overlay picture over the base through it. CreateFromSkin has to succeed
 * first, since without a valid base picture nothing is composed.
 */
#include "app/uikit/color_wheel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace fw {

bool ColorWheel::CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t key) {
    RECT r{}, origin{};
    if (!skin.GetWindowReference(key, r)) return false;
    skin.GetWindowReference(0x00FF00, origin);
    Dib background;
    if (!skin.GetLayerImage("Background", background, r, 24, false)) return false;
    // Lays a layer over a copy of the background, with the layer itself as the mask, so both
    // wheels have the same size and surroundings.
    auto cut = [&](const char* layer, Dib& target) {
        Dib picture;
        if (!skin.GetLayerImage(layer, picture, r, 32, false)) return false;
        target.Create(background.Width(), background.Height(), 24);
        target.Copy(&background);
        target.Composite(&picture, &picture);
        return true;
    };
    if (!cut("Color Wheel dimmed", _dimmed) || !cut("Color Wheel", _full)) return false;
    const RECT placed{r.left - origin.left, r.top - origin.top, r.right - origin.left, r.bottom - origin.top};
    if (!m_hWnd && !CWnd::Create("ColorWheel", "ColorWheel dimmed", WS_VISIBLE, placed, parent, id)) return false;
    _base = &_dimmed;
    _overlay = &_full;
    return true;
}

void ColorWheel::SetMode(int mode) {
    // In mode 1 the base and the overlay are the same picture, so the sector no longer stands out.
    // Other values change nothing and cause no repaint.
    if (mode == 0) _base = &_dimmed;
    else if (mode == 1) _base = &_full;
    else return;
    _overlay = &_full;
    Invalidate(FALSE);
}

void ColorWheel::DrawSector(CDC* dc, const RECT& rect) const {
    const int ro = (rect.right - rect.left) / 2 + 1;
    // The inner radius is a percentage of the outer one: a rectangle 200 wide gives 101 outside
    // and, at 50 percent, 50 inside.
    const int ri = _inner * ro / 100;
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    // Hue 0 with width 50 spans -25 to 25 degrees. Adding the full width to the start keeps odd
    // widths exact: 25 runs from -12 to 13.
    const int a0 = _hue - _width / 2, a1 = a0 + _width;
    auto p = [&](int a, int r) {
        const double t = a * 2 * std::numbers::pi / 360;
        // Screen y grows downwards, so the sine is subtracted: 0 degrees points right and angles
        // run anticlockwise.
        return POINT{cx + static_cast<int>(r * std::cos(t)), cy - static_cast<int>(r * std::sin(t))};
    };
    std::vector<POINT> points;
    points.push_back(p(a0, ri));
    // The arcs are approximated in steps of 5 degrees; the separate points at a0 and a1 keep the
    // edges exact when the width is no multiple of 5.
    for (int a = a0; a < a1; a += 5) points.push_back(p(a, ri));
    points.push_back(p(a1, ri));
    points.push_back(p(a1, ro));
    for (int a = a1; a > a0; a -= 5) points.push_back(p(a, ro));
    points.push_back(p(a0, ro));
    points.push_back(p(a0, ri));
    CBrush white(RGB(255, 255, 255));
    CBrush* old = dc->SelectObject(&white);
    CPen* old_pen = static_cast<CPen*>(dc->SelectStockObject(NULL_PEN));
    dc->SetPolyFillMode(ALTERNATE);
    dc->BeginPath();
    dc->Polygon(points.data(), static_cast<int>(points.size()));
    dc->EndPath();
    dc->FillPath();
    // The white brush is destroyed on return, so it must be out of the context by then.
    dc->SelectObject(old_pen);
    dc->SelectObject(old);
}

void ColorWheel::Compose() {
    if (!_base->IsValid()) return;
    const int w = _base->Width(), h = _base->Height();
    if (_paint.Width() != w || _paint.Height() != h) _paint.CreateDIBSection(w, h, 24);
    _paint.Copy(_base);
    const RECT all{0, 0, w, h};
    if (_overlay && _overlay->IsValid()) {
        if (_mask.Width() != w || _mask.Height() != h) {
            _mask.CreateDIBSection(w, h, 8);
            // The ramp makes each index its own grey level, from 0 for black to 255 for white.
            _mask.SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
        }
        // The mask is reused between paints, so the previous sector has to be wiped first.
        _mask.Set(0);
        {
            DibSectionDC dc(&_mask);
            DrawSector(&dc, all);
        }
        _composition.Create(w, h, 24);
        _composition.Copy(_base);
        _composition.Composite(_overlay, &_mask);
        _paint.Copy(&_composition);
    } else {
        DibSectionDC dc(&_paint);
        DrawSector(&dc, all);
    }
}

void ColorWheel::OnPaint() {
    CPaintDC dc(this);
    Compose();
    if (_paint.IsValid()) _paint.Draw(&dc);
}

}  // namespace fw
