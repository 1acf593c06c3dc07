#pragma once

// Frame buffers: every picture the titler composes, shows, keys or hands to the host. A FBUF is
// width x height premultiplied pixel words in one block laid out as a packed 32-bit bitmap
// (40-byte header, three colour masks, rows bottom-up); the row table gives row 0 as the top
// row. An ABUF is the one-byte coverage twin, its width rounded up to a multiple of 4.
//
// Rectangles are left, top, right, bottom (exclusive) in pixels; an operation given none works
// on the buffer's box, and every rectangle is first cut to the box. Buffers carry no lock: one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"
#include "titler/model/geometry/pixel_runs.h"
#include "titler/render/size_box.h"

namespace fw::titler {

class PIXARR;
class ABUF;
}  // namespace fw::titler
class CDC;
namespace fw::titler {

class FBUF : public KOBJ {
    DECLARE_SERIAL(FBUF)
    KOBJ_DECLARE_REGISTRATION
public:
    FBUF();
    // Allocates when both are non-zero; the pixels are not cleared. Raises "Could not allocate
    // %d bytes" when memory is short.
    FBUF(int width, int height);
    explicit FBUF(const PIXARR& array);
    FBUF(const FBUF& other);
    ~FBUF() override;

    KOBJ* Duplicate() override;

    // A packed bitmap: header, colour table or masks, then the bits. An empty buffer takes its
    // size; a sized one needs the same. 1 on success, 0 for a missing, core-header, truncated
    // or unsupported bitmap or a size mismatch (the buffer is then unchanged).
    int LoadDib(const std::uint8_t* dib, std::size_t size);

    // This picture scaled and centred into a new buffer of the target's size, correcting for the
    // pixel shapes of the two frames. `notice` and `path` do not change the result.
    KPTR<FBUF> Resample(const SizeBox& target, SizeBox source, int quality, bool notice = false,
                        const char* path = nullptr) const;

    virtual void Fill(std::uint32_t colour, const RECT* rect = nullptr);
    void BlendColour(std::uint32_t colour, const RECT* rect = nullptr);
    void FillAlpha(std::uint8_t value, const RECT* rect = nullptr);
    void Premultiply();
    void Unpremultiply(const RECT* rect = nullptr);
    void AlphaToGrey(const RECT* rect = nullptr);
    virtual void Copy(const FBUF& source, const RECT* destination = nullptr, const POINT* offset = nullptr);
    void CompositeUnder(const FBUF& source, const RECT* destination = nullptr, const POINT* offset = nullptr);
    void CopyShifted(const FBUF& source, const RECT* destination, double ox, double oy);
    // Lays a solid colour through coverage addressed at the destination's coordinates moved by
    // `offset`; premultiplied unless colours are straight (the `shaped_video` preference).
    void PaintMask(const ABUF& mask, std::uint32_t colour, const RECT* destination = nullptr,
                   const POINT* offset = nullptr);
    void CopyOddRows(const FBUF& source);
    void DuplicateRow(int row);
    void Unshape(int width, int threshold, const RECT* rect = nullptr);
    void LumaKey(int level, int softness, bool invert, const RECT* rect = nullptr);
    void ColourKey(std::uint32_t key, int tolerance, const RECT* rect = nullptr);
    void SuppressMotion(bool odd_field, bool interpolate, const RECT* rect = nullptr);
    void ColourBars(const RECT* rect = nullptr);
    // Puts the buffer's rows covering the rectangle on a device context as they are stored.
    void DrawDirect(CDC* dc, const RECT* destination = nullptr, const POINT* offset = nullptr);
    // The source rectangle at `offset`, clipped with the destination, on the device context.
    virtual void Draw(CDC* dc, const RECT* destination = nullptr, const POINT* offset = nullptr);
    // The parts of `outer` that lie outside `inner`, in up to four strips.
    void DrawAround(CDC* dc, const RECT* outer, const RECT* inner);
    int IsTransparent() const;
    int IsZero() const;
    int Equals(const FBUF* other) const;

    // Red, green, blue and alpha of pixels from..to-1 of a row or column, as 16-bit planes.
    void ReadRow(int row, int from, int to, std::int16_t* r, std::int16_t* g, std::int16_t* b,
                 std::int16_t* a) const;
    void ReadColumn(int column, int from, int to, std::int16_t* r, std::int16_t* g, std::int16_t* b,
                    std::int16_t* a) const;
    // Zeroes start..from-1, stores the values limited to 0..255 and each colour to its alpha,
    // then zeroes to..end-1.
    void WriteRow(int row, int start, int from, int to, int end, const std::int16_t* r, const std::int16_t* g,
                  const std::int16_t* b, const std::int16_t* a);
    void WriteColumn(int column, int start, int from, int to, int end, const std::int16_t* r,
                     const std::int16_t* g, const std::int16_t* b, const std::int16_t* a);

    int Width() const { return _width; }
    int Height() const { return _height; }
    RECT box{0, 0, 0, 0};
    std::uint32_t* Row(int i) { return _rows[i]; }
    const std::uint32_t* Row(int i) const { return _rows[i]; }
    // The whole storage block (header, masks, pixels bottom-up); empty for a 0-size buffer.
    const std::uint8_t* Block() const { return _block.get(); }
    std::size_t BlockSize() const { return _block_size; }
    PixelBufferView View();

private:
    void Allocate(int width, int height);

    int _width = 0, _height = 0;
    std::unique_ptr<std::uint8_t[]> _block;
    std::size_t _block_size = 0;
    std::vector<std::uint32_t*> _rows;
};

class ABUF : public KOBJ {
    DECLARE_SERIAL(ABUF)
    KOBJ_DECLARE_REGISTRATION
public:
    ABUF();
    // The width is rounded up to a multiple of 4; the bytes are not cleared.
    ABUF(int width, int height);
    ~ABUF() override;

    virtual void Fill(std::uint8_t value, const RECT* rect = nullptr);
    virtual void Copy(const ABUF& source, const RECT* destination = nullptr, const POINT* offset = nullptr);

    int Width() const { return _width; }
    int Height() const { return _height; }
    RECT box{0, 0, 0, 0};
    std::uint8_t* Row(int i) { return _rows[i]; }
    const std::uint8_t* Row(int i) const { return _rows[i]; }
    AlphaPlaneView View();

private:
    int _width = 0, _height = 0;
    std::unique_ptr<std::uint8_t[]> _block;
    std::vector<std::uint8_t*> _rows;
};

// Joint clipping of a copy: the destination rectangle against the destination box, the source
// rectangle of the same size at `offset` against the source box. False when nothing is left.
bool ClipJointly(const RECT& destination_box, const RECT& source_box, RECT* destination, RECT* source);

}  // namespace fw::titler
