#pragma once

// An owner-drawn button that shows a true rendering of a look: one or two sample letters in a
// font, dressed in the look. It keeps a private sample title, renders it in slices from its
// owner's idle handler, and keeps the finished picture until something it shows changes.

#include <cstdint>
#include <memory>

#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/render/fbuf.h"
#include "titler/ui/kit/owner_buttons.h"

namespace fw::titler {

class KGEN_DOC;
class KGEN_RENDERER;

class LETTER_BUTTON : public OWNERDRAW_BUTTON {
public:
    LETTER_BUTTON();
    ~LETTER_BUTTON() override;

    // True when a new rendering was started.
    bool SetLetters(std::uint16_t first, std::uint16_t second, FONT* font, LOOK* look, std::uint32_t background,
                    double scale, bool force);
    // One slice of the rendering (milliseconds); nonzero while it goes on.
    int RenderStep(int slice);
    void RenderAll();
    bool NeedsRebuild(std::uint16_t first, std::uint16_t second, std::uint32_t background, double scale, FONT* font,
                      LOOK* look);

    FBUF* Picture() const { return _picture.get(); }
    KGEN_DOC* Document() const { return _document.get(); }
    bool IsDirty() const { return _dirty; }
    // Whether the last paint showed the quick drawing of a sample still being rendered.
    bool WasQuickDrawn() const { return _quick_drawn; }
    // The area the sample is drawn in (the window less the base's margins).
    RECT DrawingArea();

    // A device bitmap of the finished picture over the background colour, for owners that draw
    // it elsewhere; made once for each picture and kept with it. None before a picture is done.
    CBitmap* MakeBitmap();
    CBitmap* CachedBitmap() const {
        return _picture && _bitmap_for.get() == _picture.get() ? _bitmap.get() : nullptr;
    }
    // Paints the drawing area of the base's off-screen surface: the picture, the quick drawing
    // while the rendering is under way, else the window colour.
    void PreparePaint(CDC* dc, const RECT& rect);

    void DrawContent(DRAWITEMSTRUCT* item) override;

private:
    void BuildDocument();
    void StartRender();
    void FinishRender();
    // The sample's glyphs drawn flat, at once, while its rendering is under way.
    void QuickDraw(CDC* dc, const RECT& rect);

    std::uint16_t _first = 0, _second = 0;
    KPTR<FONT> _font;
    KPTR<LOOK> _look;
    std::uint32_t _background = 0;
    double _scale = 1.0;
    bool _dirty = false;
    std::unique_ptr<KGEN_DOC> _document;
    KPTR<KGEN_RENDERER> _renderer;
    KPTR<FBUF> _picture;
    RECT _box{};
    // Before this tick an unfinished rendering is not shown again; 0 when none is waited for.
    std::uint32_t _first_repaint = 1;
    bool _quick_drawn = false;
    std::unique_ptr<CBitmap> _bitmap;
    KPTR<FBUF> _bitmap_for;  // the picture the cached bitmap shows
};

}  // namespace fw::titler
