/*
 * Composes a picture in memory from a skin layer or a given image, so that painting only has to
 * draw the finished surface. Loading runs from the marked rectangle through LoadFromSkin, which
 * first renews the kept piece of background, to LoadLayer, which lays the layer over it. That
 * piece outlives the load, so later calls of Reload and SetImage build on it without being given
 * the background again.
 */
#include "titler/ui/kit/dib_static.h"

namespace fw::titler {
namespace {

// The picture paints itself on a surface of its own; the toolkit's label would show the text.
constexpr const char* kClassName = "DibStatic";

}  // namespace

bool DibStatic::CreateFromSkin(CWnd* parent, PhotoshopDoc* skin, const std::string& layer, uint32_t reference_colour,
                               POINT offset, const Dib* background) {
    if (!skin) return false;
    RECT r{};
    skin->GetColorRect(kWindowReference, reference_colour, r);
    if (m_hWnd) return LoadFromSkin(skin, layer, r.left, r.top, r.right, r.bottom, offset, background, true);
    // The offset shifts the window and not the area read from the layer: with left 10 and an
    // offset of 5 the window starts at 15 and the layer is read from 10.
    const RECT placed{r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y};
    if (!CStatic::Create("DibStatic", WS_CHILD | WS_VISIBLE, placed, parent, 0)) return false;
    return LoadFromSkin(skin, layer, r.left, r.top, r.right, r.bottom, offset, background, false);
}

bool DibStatic::LoadFromSkin(PhotoshopDoc* skin, const std::string& layer, int left, int top, int right, int bottom,
                             POINT offset, const Dib* background, bool move) {
    if (background && background->IsValid()) {
        _background.Free();
        if (_background.Create(std::max(0, right - left), std::max(0, bottom - top), 32)) {
            // The window lies at the shifted place, so the background under it is cut there too.
            const POINT from{left + offset.x, top + offset.y};
            _background.Copy(background, nullptr, &from);
        }
    }
    LoadLayer(skin, layer, left, top, right, bottom);
    if (move && m_hWnd)
        SetWindowPos(nullptr, left + offset.x, top + offset.y, right - left, bottom - top,
                     SWP_NOZORDER | SWP_SHOWWINDOW);
    // True even when LoadLayer found nothing; the window then exists without a picture and Paint
    // draws nothing.
    return true;
}

bool DibStatic::Reload(PhotoshopDoc* skin, const std::string& layer, uint32_t reference_colour) {
    if (!skin) return false;
    RECT r{};
    skin->GetColorRect(kWindowReference, reference_colour, r);
    const bool loaded = LoadFromSkin(skin, layer, r.left, r.top, r.right, r.bottom, POINT{0, 0}, nullptr, false);
    if (m_hWnd) Invalidate();
    return loaded;
}

bool DibStatic::LoadLayer(PhotoshopDoc* skin, const std::string& layer, int left, int top, int right, int bottom) {
    const RECT rect{left, top, right, bottom};
    bool loaded = false;
    if (skin && _picture.CreateDIBSection(std::max(0, right - left), std::max(0, bottom - top), 32)) {
        if (_background.IsValid()) {
            _picture.Copy(&_background);
            Dib image;
            if (skin->GetLayerImage(layer, image, rect, 32) && !image.IsFullyTransparent()) {
                _picture.Composite(&image, &image, nullptr, nullptr, false);
                loaded = true;
            }
        } else {
            loaded = skin->GetLayerImage(layer, _picture, rect, 0) && !_picture.IsFullyTransparent();
        }
    }
    // Drops the copied background as well, so a missing layer leaves no picture rather than a bare
    // background.
    if (!loaded) _picture.Free();
    return loaded;
}

bool DibStatic::SetImage(const Dib& image) {
    if (!image.IsValid() || !_picture.CreateDIBSection(image.Width(), image.Height(), 32)) return false;
    bool result = true;
    if (_background.IsValid()) {
        _picture.Copy(&_background);
        // A fully transparent image leaves the bare background as the picture and still succeeds,
        // unlike in LoadLayer.
        if (!image.IsFullyTransparent()) _picture.Composite(&image, &image, nullptr, nullptr, false);
    } else {
        result = _picture.Copy(&image);
    }
    if (m_hWnd) Invalidate();
    return result;
}

bool DibStatic::SetPictureFromBitmap(const RECT& rect, XBitmap* bitmap) {
    if (!_picture.CreateDIBSection(rect.right - rect.left, rect.bottom - rect.top, 24)) return false;
    if (bitmap) {
        // The rectangle is in the bitmap's coordinates: {30, 40, 130, 90} makes a 100 by 50
        // picture whose corner shows the bitmap's point 30, 40.
        const POINT from{rect.left, rect.top};
        _picture.CopyFromBitmap(bitmap, nullptr, &from);
    }
    return true;
}

bool DibStatic::SetPictureFromDib(const RECT& rect, const Dib* image) {
    if (!_picture.CreateDIBSection(rect.right - rect.left, rect.bottom - rect.top, 24)) return false;
    if (image) {
        const POINT from{rect.left, rect.top};
        _picture.Copy(image, nullptr, &from);
    }
    return true;
}

void DibStatic::Fill(COLORREF value) {
    if (_picture.IsValid()) _picture.Set(value);
    if (m_hWnd) Invalidate(FALSE);
}

void DibStatic::Paint() {
    // Built even when there is nothing to draw, because it validates the window; otherwise
    // WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (_visible && _picture.IsValid()) _picture.Draw(&dc);
}

BOOL DibStatic::PreCreateWindow(CREATESTRUCT& cs) {
    cs.lpszClass = kClassName;
    return TRUE;
}

void DibStatic::OnPaint() { Paint(); }

BOOL DibStatic::OnEraseBkgnd(CDC*) {
    if (_eraser) _eraser->EraseBackground();
    return TRUE;
}

}  // namespace fw::titler
