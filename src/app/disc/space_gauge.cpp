/*
 * Draws a two-share pie in a child window and keeps it ready as a bitmap. Create loads the
 * pictures and places the window, SetShares stores new values and asks for a repaint, and OnPaint
 * shows what Render composes. Render lays sectors over the stored pictures; SectorPoints turns
 * each sector into a polygon and FillPolygon rasterises it. Create has to come first, since Render
 * takes its size from the pictures or the rectangle set there.
 */
#include "app/disc/space_gauge.h"

#include <algorithm>
#include <cmath>

#include "app/uikit/ui_colors.h"
#include "platform/ui/gdi.h"

namespace fw {
namespace {

constexpr uint32_t kBackgroundKey = 0x00FF00;
constexpr const char* kBackLayer = "SpaceGauge Pie Bgd";
constexpr const char* kFrontLayer = "SpaceGauge Pie Fgd";

// Fills the polygon into the picture by the even-odd rule, sampling each pixel at its centre:
// `paint` gets the address of each covered pixel.
template <class Paint>
void FillPolygon(Dib& target, const std::vector<POINT>& points, Paint paint) {
    if (points.size() < 3 || !target.IsValid()) return;
    const int width = target.Width(), height = target.Height();
    std::vector<double> crossings;
    for (int y = 0; y < height; ++y) {
        const double sample = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            const POINT& a = points[i];
            const POINT& b = points[(i + 1) % points.size()];
            // Vertices are whole numbers and the sample lies at a half, so no vertex falls on the
            // scan line and the crossings come in pairs. Horizontal edges are skipped here too,
            // which keeps the division below from dividing by zero.
            if ((a.y <= sample) == (b.y <= sample)) continue;
            crossings.push_back(a.x + (sample - a.y) * (b.x - a.x) / double(b.y - a.y));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // Crossings at 2.3 and 5.5 give from = ceil(1.8) = 2 and to = floor(5.0) = 5, the
            // pixels whose centres 2.5 to 5.5 lie inside.
            const int from = std::max(0, int(std::ceil(crossings[i] - 0.5)));
            const int to = std::min(width - 1, int(std::floor(crossings[i + 1] - 0.5)));
            for (int x = from; x <= to; ++x) paint(target.PixelAddress(x, y));
        }
    }
}

}  // namespace

std::vector<POINT> SpaceGaugePie::SectorPoints(POINT centre, int radius, double start, double sweep, bool mirrored) {
    // A sector from 0 sweeping 90 becomes start 180 and sweep -90, walked below as 90 to 180: the
    // upper left quarter instead of the upper right.
    if (mirrored) {
        start = 180 - start;
        sweep = -sweep;
    }
    std::vector<POINT> points{centre};
    const double first = sweep >= 0 ? start : start + sweep;
    const double last = sweep >= 0 ? start + sweep : start;
    const double to_radians = 6.283184 / 360;
    // A sweep of 0 yields a single arc point; with the centre that makes two points, and
    // FillPolygon draws nothing for an empty share.
    for (double a = first; a <= last; a += 0.03)
        points.push_back({centre.x + static_cast<int>(radius * std::cos(a * to_radians)),
                          centre.y - static_cast<int>(radius * std::sin(a * to_radians))});
    return points;
}

bool SpaceGaugePie::Create(UINT id, CWnd* parent, Skin& skin, uint32_t key, bool mirrored) {
    _mirrored = mirrored;
    RECT rect{};
    if (!skin.GetWindowReference(key, rect) || rect.right <= rect.left || rect.bottom <= rect.top) return false;
    _rect = rect;
    if (!m_hWnd && !CWnd::Create(WC_DEFAULT, kTitle, WS_CHILD | WS_VISIBLE, rect, parent, id)) return false;

    // The shares' pictures lie over the panel's background at the pie's place.
    RECT origin{};
    skin.GetWindowReference(kBackgroundKey, origin);
    Dib background;
    skin.GetWindowImage("Background", kBackgroundKey, background, 24, false);
    const POINT offset{rect.left - origin.left, rect.top - origin.top};
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    for (auto [layer, image] : {std::pair{kBackLayer, &_back_image}, std::pair{kFrontLayer, &_front_image}}) {
        image->Free();
        if (!image->Create(width, height, 32)) continue;
        if (background.IsValid()) image->Copy(&background, nullptr, &offset);
        Dib picture;
        if (skin.GetLayerImage(layer, picture, rect, 32, false)) {
            image->Composite(&picture, &picture);
        } else if (image == &_front_image) {
            // Without its picture the used share is drawn in the gauge colours.
            image->Free();
        }
    }
    _canvas.Free();
    // Made relative only now, because GetLayerImage above is given the rectangle in the skin's
    // coordinates. SetWindowPos then moves the window, which was created at those coordinates or
    // is kept from an earlier call.
    _rect = {rect.left - origin.left, rect.top - origin.top, rect.right - origin.left, rect.bottom - origin.top};
    SetWindowPos(nullptr, _rect.left, _rect.top, width, height, SWP_NOZORDER | SWP_SHOWWINDOW);
    return true;
}

void SpaceGaugePie::SetShares(double used, double free) {
    _used = used;
    _free = free;
    if (m_hWnd) Invalidate(FALSE);
}

void SpaceGaugePie::DrawSector(DibSection& target, int radius, double start, double sweep, COLORREF colour) const {
    const POINT centre{target.Width() / 2, target.Height() / 2};
    const BYTE b = GetBValue(colour), g = GetGValue(colour), r = GetRValue(colour);
    const int size = target.PixelSize();
    FillPolygon(target, SectorPoints(centre, radius, start, sweep, _mirrored), [&](BYTE* pixel) {
        if (size == 1) {
            pixel[0] = 255;
            return;
        }
        pixel[0] = b, pixel[1] = g, pixel[2] = r;
        if (size == 4) pixel[3] = 255;
    });
}

const DibSection& SpaceGaugePie::Render(bool palette) {
    const int width = _back_image.IsValid() ? _back_image.Width() : _rect.right - _rect.left;
    const int height = _back_image.IsValid() ? _back_image.Height() : _rect.bottom - _rect.top;
    // A free share of 0.25 gives 90 degrees and leaves 270 for the used share, which is drawn as
    // the rest of the circle.
    const double angle = std::trunc(_free * 360);
    const int radius = width / 2 - 2;
    Ui* ui = GetUi();
    const COLORREF used_colour = ui ? ui->GetColor190() : RGB(190, 190, 190);
    const COLORREF free_colour = ui ? ui->GetColor170() : RGB(170, 170, 170);

    if (!_canvas.IsValid() || _canvas.Width() != width || _canvas.Height() != height)
        _canvas.CreateDIBSection(width, height, 24);
    if (_back_image.IsValid())
        _canvas.Copy(&_back_image);
    if (palette) {
        if (_front_image.IsValid()) {
            DrawSector(_canvas, radius, angle, 360 - angle, used_colour);
        } else {
            DrawSector(_canvas, radius, 0, 360, used_colour);
            DrawSector(_canvas, radius, 0, angle, free_colour);
        }
        return _canvas;
    }
    if (_front_image.IsValid()) {
        _mask.CreateDIBSection(_front_image.Width(), _front_image.Height(), 8);
        _mask.SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
        // The mask starts out black, so the front picture shows just where the used sector is
        // drawn in white next.
        for (int y = 0; y < _mask.Height(); ++y) std::fill_n(_mask.PixelAddress(0, y), _mask.Width(), BYTE(0));
        DrawSector(_mask, radius + 4, angle, 360 - angle, RGB(255, 255, 255));
        _work.Create(&_canvas);
        _work.Composite(&_front_image, &_mask);
    } else {
        _work.CreateDIBSection(width, height, 24);
        // With the full width as radius the first disc reaches past the corners of a square gauge,
        // so the new bitmap is covered before the two shares are drawn.
        DrawSector(_work, width, 0, 360, used_colour);
        DrawSector(_work, radius + 4, 0, angle, free_colour);
        DrawSector(_work, radius + 4, angle, 360 - angle, used_colour);
    }
    _canvas.Copy(&_work);
    return _canvas;
}

void SpaceGaugePie::OnPaint() {
    // CPaintDC is made even when there is nothing to draw: it validates the window, without which
    // Windows would go on sending WM_PAINT.
    CPaintDC dc(this);
    const DibSection& canvas = Render(false);
    if (canvas.IsValid()) canvas.Draw(&dc);
}

}  // namespace fw
