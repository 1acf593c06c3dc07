#pragma once

// The static picture of the skinned panels: one image, cut from a skin layer at the rectangle a
// colour marks in "Window reference" and laid over the panel background under it, or given as an
// image or a device bitmap.

#include <string>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "titler/ui/kit/skin.h"

namespace fw::titler {

// Paints a window's background where a picture static erases it.
class Eraser {
public:
    virtual ~Eraser() = default;
    virtual void EraseBackground() = 0;
};

class DibStatic : public CStatic {
public:
    DibStatic() = default;
    ~DibStatic() override = default;

    // `background` is the parent's picture in skin coordinates (32 bits); the piece under the
    // window is kept. False without a skin or when the window cannot be made.
    bool CreateFromSkin(CWnd* parent, PhotoshopDoc* skin, const std::string& layer, uint32_t reference_colour,
                        POINT offset = {0, 0}, const Dib* background = nullptr);
    bool LoadFromSkin(PhotoshopDoc* skin, const std::string& layer, int left, int top, int right, int bottom,
                      POINT offset, const Dib* background, bool move);
    bool Reload(PhotoshopDoc* skin, const std::string& layer, uint32_t reference_colour);
    // False (and no picture) when the layer is missing or fully transparent there.
    bool LoadLayer(PhotoshopDoc* skin, const std::string& layer, int left, int top, int right, int bottom);
    // The image over the background (or alone); the window is invalidated.
    bool SetImage(const Dib& image);
    bool SetPictureFromBitmap(const RECT& rect, XBitmap* bitmap);
    bool SetPictureFromDib(const RECT& rect, const Dib* image);
    void Fill(COLORREF value);
    void SetVisible(bool visible) { _visible = visible; }
    void SetEraser(Eraser* eraser) { _eraser = eraser; }
    virtual void Paint();

    DibSection& Picture() { return _picture; }
    const Dib& Background() const { return _background; }
    bool IsPictureVisible() const { return _visible; }

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;

private:
    DibSection _picture;
    Dib _background;
    bool _visible = true;
    Eraser* _eraser = nullptr;
};

}  // namespace fw::titler
