#pragma once

// A drawable bitmap with a cached copy of its pixels, pixel access, drawing and copying; and the
// device context with the program's text and frame drawing. The pixel copy is made on first use and
// not refreshed: whoever writes through it sets the bits back.

#include <string_view>
#include <vector>

#include "platform/ui/gdi.h"

namespace fw {

class Dib;

// The colour table's "no colour": a transparent background wherever a background colour is asked.
inline constexpr COLORREF kNoColor = 0xFFFFFFFF;

class XBitmap : public CBitmap {
public:
    XBitmap() = default;
    // Made, but not valid until something is drawn or copied into it.
    XBitmap(int width, int height, int bit_count) { Create(width, height, bit_count); }
    explicit XBitmap(const Dib& dib);
    XBitmap(const XBitmap& other);
    ~XBitmap() override { Release(); }
    XBitmap& operator=(const XBitmap&) = delete;

    virtual bool Create(int width, int height, int bit_count);
    virtual bool CreateCompatible(CDC* dc, int width, int height);
    // A bitmap resource of the program's resource chain, at the screen's 32 bits; valid when it
    // was found and could be made.
    virtual bool Load(const char* resource_name);
    virtual bool Load(UINT resource_id);
    void Release();

    int Width() const { return _info.bmWidth; }
    int Height() const { return _info.bmHeight; }
    int BitsPerPixel() const { return _info.bmBitsPixel; }
    int BytesPerRow() const { return _info.bmWidthBytes; }
    std::size_t ImageSize() const { return static_cast<std::size_t>(BytesPerRow()) * Height(); }
    bool IsValid() const { return _valid; }
    RECT GetRect() const { return {0, 0, Width(), Height()}; }
    const BITMAP& Description() const { return _info; }

    // The pixel copy, top row first, rows of BytesPerRow().
    BYTE* GetBits();
    int PixelSize() const;
    BYTE* PixelAddress(int x, int y);
    DWORD GetPixel(int x, int y);
    bool Is555(bool* is_555) const;

    // Redraws this bitmap from the Dib's rectangle; the number of rows drawn.
    int CopyFromDib(const Dib& dib, const RECT* target = nullptr, const POINT* source = nullptr);
    bool Draw(CDC* dc, const RECT* target = nullptr, const POINT* source = nullptr);
    bool StretchDraw(CDC* dc, const RECT* target = nullptr, const RECT* source = nullptr);
    bool Tile(CDC* dc, const RECT* area = nullptr, const POINT* origin = nullptr);
    // Blends a premultiplied 32-bit bitmap over the context by its per-pixel alpha; false for a
    // bitmap that is not known to be premultiplied.
    bool AlphaDraw(CDC* dc, const RECT* target = nullptr, const POINT* source = nullptr);
    // False when nothing could be copied: an invalid source or another bit count.
    bool Copy(XBitmap& source, const RECT* target = nullptr, const POINT* source_point = nullptr);
    bool CreateFrom(XBitmap& source);
    // Trims both rectangles by the same amounts so that each lies inside its bounds; false when
    // nothing is left (both come back empty).
    static bool ClipRects(RECT* target, RECT* source, const RECT& target_bounds, const RECT& source_bounds);

    // Multiplies the colour of every 32-bit pixel by its alpha and writes the pixels back; the
    // bytes written, 0 for another depth.
    DWORD Premultiply();
    // No colour byte above its pixel's alpha: what a premultiplied bitmap looks like.
    bool IsPremultiplied();

private:
    void Describe();
    // Rows of `source` at `from` into this bitmap's pixel copy at `to`, both clipped, equal depths.
    void CopyPixels(XBitmap& source, const RECT& to, const RECT& from);

    bool _valid = false;
    bool _premultiplied = false;
    BITMAP _info{};
    std::vector<BYTE> _pixels;
};

class XDC : public CDC {
public:
    // Text colour, and a background colour or kNoColor for a transparent background.
    void SetColors(COLORREF text, COLORREF background);
    void DrawArc(int x, int y, int radius, double start, double sweep);
    static CBrush* GetHalftoneBrush();
    void DrawDragFrame(const RECT& rect, int frames);
    void DrawHalftoneRect(const RECT& rect);
    // Text placed at a point by its alignment flags.
    void DrawTextAt(std::string_view text, POINT at, COLORREF colour, COLORREF background, UINT flags);
    int DrawTextEndEllipsis(std::string_view text, RECT* rect, COLORREF colour, COLORREF background);
    int DrawTextPathEllipsis(std::string_view text, RECT* rect, COLORREF colour, COLORREF background);
    void DrawTextOverBitmap(std::string_view text, const RECT& rect, COLORREF colour, XBitmap* background, UINT flags);
    // The same without flicker: background and text meet in a section first, which is then drawn
    // here at once.
    void DrawTextBuffered(std::string_view text, const RECT& rect, COLORREF colour, XBitmap* background, CFont* font,
                          UINT flags);
    void FillBands(const RECT& outer, const RECT& inner, const RECT& clip, CBrush* brush);
};

// Draws text into a copy of the rectangle with the colours set as XDC::SetColors does.
int DrawSkinText(CDC* dc, std::string_view text, const RECT& rect, COLORREF colour, COLORREF background, UINT flags);

}  // namespace fw
