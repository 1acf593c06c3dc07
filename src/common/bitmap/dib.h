#pragma once

// The device-independent bitmap of the whole program: skin images, button faces, thumbnails, still
// pictures and decoded frames. A Dib owns, borrows or takes over one stored bitmap: a 40-byte
// header, its colour table (or bit-field masks) and the pixel rows. Rows are addressed from the top
// of the picture whichever order they are stored in. A Dib has no lock; one thread uses it at a time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/graph/ref_object.h"
#include "platform/archive/archive.h"
#include "platform/object/ref_ptr.h"
#include "platform/system/file.h"
#include "platform/ui/gdi.h"

namespace fw {

// A FOURCC as its four characters in memory order.
constexpr DWORD MakeFourcc(char a, char b, char c, char d) {
    return static_cast<DWORD>(static_cast<BYTE>(a)) | (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |
           (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) | (static_cast<DWORD>(static_cast<BYTE>(d)) << 24);
}
inline constexpr DWORD kFourccTlvn = MakeFourcc('t', 'l', 'v', 'n');
inline constexpr DWORD kFourccNbxl = MakeFourcc('n', 'b', 'x', 'l');
inline constexpr DWORD kFourccYvu9 = MakeFourcc('Y', 'V', 'U', '9');
inline constexpr DWORD kFourccDvsdLower = MakeFourcc('d', 'v', 's', 'd');
inline constexpr DWORD kFourccDvsdUpper = MakeFourcc('D', 'V', 'S', 'D');
inline constexpr DWORD kFourccYuy2 = MakeFourcc('Y', 'U', 'Y', '2');
inline constexpr DWORD kFourccUyvy = MakeFourcc('U', 'Y', 'V', 'Y');
inline constexpr DWORD kFourccDib = MakeFourcc('D', 'I', 'B', ' ');

// The board formats store rows of a fixed length.
inline constexpr std::size_t kBoardRowBytes = 105;

// The 14-byte header in front of a BMP file, read and written field by field.
struct BITMAPFILEHEADER {
    WORD bfType = 0x4D42;
    DWORD bfSize = 0;
    WORD bfReserved1 = 0;
    WORD bfReserved2 = 0;
    DWORD bfOffBits = 0;
};
inline constexpr std::size_t kFileHeaderSize = 14;
inline constexpr std::size_t kInfoHeaderSize = 40;

// Pictures larger than this are refused when they come from a file or an archive.
inline constexpr std::uint64_t kMaxDibBytes = std::uint64_t{1} << 30;

// The sizes a header implies, checked: false when a field is out of range or a size overflows.
struct DibLayout {
    std::size_t header_size = 0;  // header and colour table
    std::size_t stride = 0;
    std::size_t image_size = 0;
};
bool CheckDibHeader(const BITMAPINFOHEADER& header, DibLayout* layout, std::size_t bytes_after_header = SIZE_MAX);

class XBitmap;
class XPalette;

class Dib : public modules::RefObject {
    DECLARE_SERIAL(Dib)

public:
    // Flag bits.
    static constexpr DWORD kOwnsInfo = 1u << 0;
    static constexpr DWORD kOwnsBits = 1u << 1;
    static constexpr DWORD kAdditive = 1u << 2;
    static constexpr DWORD kHasAlpha = 1u << 3;
    static constexpr DWORD kAspectSet = 1u << 4;
    static constexpr double kDefaultAspect = 4.0 / 3.0;

    // With a header, borrows it as Attach does.
    explicit Dib(BITMAPINFO* info = nullptr, BYTE* bits = nullptr);
    Dib(int width, int height, int bit_count);
    // A bitmap without a colour table: 24 and 32 bits and the FOURCC frames.
    Dib(int width, int height, int bit_count, DWORD compression);
    ~Dib() override;
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    void Serialize(CArchive& ar) override;
    // The archive form: the header with its colour table or masks, then the bits; nothing of
    // its own before them.
    void StoreToArchive(CArchive& ar);
    // A new Dib with its own copy of header, table and bits, the aspect ratio, flag bits 2 to 4,
    // colour usage and user value.
    Dib* Clone() const override;

    // Storage. Each frees the previous content first.
    bool Create(int width, int height, int bit_count, bool palette_indices = false);
    bool CreateForFourcc(DWORD fourcc);
    // A copy of the header with a colour table of the header's colour count and a bits block of
    // the size the header implies; false for a header that does not describe a bitmap.
    bool CreateFromHeader(const BITMAPINFOHEADER* header);
    bool CreateFromBitmap(const BITMAP& bitmap, CDC* dc = nullptr);
    // A top-down copy of a drawable bitmap's pixels.
    bool CreateFromBitmap(XBitmap* bitmap);
    // A copy of a section's pixels in the section's own row order, with a colour table of zeros;
    // false for a bitmap that is not a section.
    bool CreateFromSection(HBITMAP section);
    // A drawable bitmap made from this Dib on the first call; the Dib keeps it.
    XBitmap* GetBitmap();
    // A new drawable bitmap of this Dib, not kept.
    XBitmap ToBitmap() const;
    // A bitmap of the screen's own format holding this Dib's pixels; the caller deletes it. Null
    // for an empty Dib.
    HBITMAP CreateDDB(CDC* dc = nullptr) const;
    virtual bool Attach(BITMAPINFO* info, BYTE* bits = nullptr);
    // Takes over a packed bitmap in global memory; the Dib frees the block.
    bool AttachGlobal(HGLOBAL global);
    void CreateCopy(const BITMAPINFO* info, const BYTE* bits);
    // Header, colour table and bits of a packed image in memory (`size` bytes at most), copied
    // into one owned block; false, leaving the image empty, when the header is damaged or the
    // bytes end early.
    bool CreateFromPacked(const void* packed, std::size_t size);
    void CopyTo(Dib* target) const;
    virtual void TakeFrom(Dib* source);
    virtual void Free();

    // Bitmap resources of the program's resource chain, by name or number. Through a section, the
    // bitmap passes through a drawable section first; with convert it is copied into a bitmap of
    // its own, else this Dib holds the loaded resource block. False when there is no such bitmap.
    bool LoadResource(const char* name, bool through_section = false, bool convert = false);
    bool LoadResource(UINT id, bool through_section = false, bool convert = false);
    bool LoadResourceAs24(const char* name);

    // BMP files. Load reads from the file's position; the file header's pixel offset is honoured.
    bool Load(CFile* file);
    bool LoadFromFile(const std::string& path);
    // The size and depth that a BMP file's header gives, its pixels unread; false for a file that
    // Load would refuse from its header.
    static bool DescribeFile(const std::string& path, int* width, int* height, int* bit_count);
    // Reads the 14-byte file header; `header` receives it when given.
    bool LoadHeader(CFile* file, BITMAPFILEHEADER* header = nullptr);
    bool SkipBitmap(CFile* file);
    // Writes the file header, header, table and bits; false when any of it could not be written.
    bool Save(CFile* file) const;
    virtual bool SaveToFile(const std::string& path);

    // Palettes (8 bits and fewer).
    bool SetPaletteEntry(int index, COLORREF colour);
    void CopyPalette(const Dib* source);
    // A ramp from `from` to `to` over the first `count` entries (at most the colour count); the
    // entries after them light grey, and all of them grey for a count of 0 or less.
    virtual void SetPaletteRamp(int count, COLORREF from, COLORREF to);
    // The same; the colour count.
    int MakeRampPalette(int count, COLORREF from, COLORREF to) {
        SetPaletteRamp(count, from, to);
        return ColorCount();
    }
    virtual void MakeColorCube();
    bool IsGreyPalette() const;
    void GetGreyMap(BYTE out[256]) const;
    // Always 256 entries are written; entries past the colour count are left alone.
    void GetPaletteRGB(RGBQUAD out[256]) const;

    // Header arithmetic.
    BITMAPINFO* Info() const { return _info; }
    BITMAPINFOHEADER* Header() const { return _info ? &_info->bmiHeader : nullptr; }
    BYTE* Bits() const { return _bits; }
    bool IsValid() const { return _info && _bits; }
    int Width() const;
    int Height() const;
    int BitCount() const { return _info ? _info->bmiHeader.biBitCount : 0; }
    DWORD Compression() const { return _info ? _info->bmiHeader.biCompression : 0; }
    int ColorCount() const;
    std::size_t HeaderSize() const;
    std::size_t Stride() const;
    std::size_t ImageSize() const;
    int PixelSize() const;
    RGBQUAD* Palette() const;
    bool IsTopDown() const { return _info && _info->bmiHeader.biHeight < 0; }
    RECT GetRect() const { return {0, 0, Width(), Height()}; }
    // Null for a pixel outside the picture.
    BYTE* PixelAddress(int x, int y) const;
    // Row y from the top, or null.
    BYTE* RowAddress(int y) const;
    DWORD GetPixelValue(int x, int y) const;
    void SetPixelValue(int x, int y, DWORD value);
    // True for 5-5-5 and 5-6-5 16-bit layouts, `is_555` telling which; masks count only with a
    // colour count of 3.
    bool Is555(bool* is_555) const;
    // The same, whatever the colour count says.
    bool Get16BitFormat(bool* is_555) const;

    // The title editor's names for the same operations.
    RGBQUAD* ColorTable() const { return Palette(); }
    int NumColors() const { return ColorCount(); }
    bool SetPaletteColor(int index, COLORREF colour) { return SetPaletteEntry(index, colour); }
    void CopyColorTable(const Dib* source) { CopyPalette(source); }
    void GetColorTable(BYTE* out) const { GetPaletteRGB(reinterpret_cast<RGBQUAD*>(out)); }
    void GetGreyLevels(BYTE out[256]) const { GetGreyMap(out); }
    void SetColorCubePalette() { MakeColorCube(); }
    bool SkipFile(CFile* file) { return SkipBitmap(file); }
    void TakeOver(Dib* other) { TakeFrom(other); }

    double GetAspectRatio() const { return _aspect; }
    void SetAspectRatio(double aspect, bool explicit_aspect);
    bool GetAspectRatioIfSet(double* aspect) const;
    bool IsAspect16x9() const;
    bool HasAlpha() const { return (_flags & kHasAlpha) != 0; }
    void SetHasAlpha(bool has_alpha) { SetFlag(kHasAlpha, has_alpha); }
    bool IsAdditive() const { return (_flags & kAdditive) != 0; }
    void SetAdditive(bool additive) { SetFlag(kAdditive, additive); }
    int GetUserValue() const { return _user_value; }
    void SetUserValue(int value) { _user_value = value; }
    int ColorUsage() const { return _color_usage; }
    DWORD Flags() const { return _flags; }
    // Whether the Dib holds a bitmap resource's block.
    bool IsResource() const { return _is_resource; }

    // Copy and conversion. Rectangles are clipped against both pictures.
    bool Copy(const Dib* source, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr,
              bool ignore_alpha = false);
    // From a drawable bitmap into this Dib; false for a pair of depths it does not copy. A 24-bit
    // bitmap makes a 32-bit Dib opaque.
    bool CopyToBitmap(XBitmap* bitmap, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr);
    // The same, but a 24-bit bitmap leaves a 32-bit Dib's alpha bytes as they are.
    bool CopyFromBitmap(XBitmap* bitmap, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr);
    void MapIndices(const BYTE table[256]);
    // Replaces the colours by the nearest entries of the palette: the table becomes indices.
    void MapToPalette(const RGBQUAD* colours, const XPalette* palette);
    bool MapToGreyScale(const Dib* source);
    bool ConvertTo(int bit_count);

    // Fills.
    void Set(COLORREF value, const RECT* rect = nullptr);
    void SetOutside(COLORREF value, const RECT* outer = nullptr, const RECT* inner = nullptr);
    void ColorBars();

    // Alpha. The rectangle of SetAlpha is clipped to the picture.
    bool SetAlpha(BYTE value, const RECT* rect = nullptr);
    void InvertAlpha(const RECT* rect = nullptr);
    RECT GetAlphaRect(const RECT* rect = nullptr) const;
    bool IsOpaque(const RECT* rect = nullptr) const;
    bool ExtractAlpha(const Dib* source);
    // From an 8 or 32-bit source into an 8 or 32-bit Dib, rectangles clipped.
    bool CopyAlpha(const Dib* source, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr);
    void ApplyAlpha(const Dib* alpha);
    void PremultiplyAlpha();
    bool IsPremultiplied() const;
    bool IsFullyTransparent() const;
    bool SelfKey(const Dib* source);
    // Coverage 0 where the source pixel equals its top-left pixel (in its colour bytes), 255
    // elsewhere, over the common size. This image has 8 bits (it takes the grey ramp) or 32.
    bool KeyFromCorner(const Dib* source);

    // Compositing.
    void Composite(const Dib* source, const Dib* alpha, const RECT* target_rect = nullptr,
                   const POINT* source_offset = nullptr, bool premultiplied = false);
    void Composite(const Dib* source, double opacity, const RECT* rect = nullptr);
    void Dissolve(const Dib* source, double opacity, const RECT* rect = nullptr);
    // A 24-bit target with its alpha in an 8-bit Dib, under a 24-bit source with its 8-bit alpha.
    void CompositePlanes(Dib* target_alpha, const Dib* source, const Dib* source_alpha, const RECT* target_rect = nullptr,
                         const POINT* source_offset = nullptr, bool premultiplied = false);
    // Undoes premultiplication by the grey levels of an 8-bit alpha Dib.
    void Unshape(const Dib* alpha);
    void Posterize(double low, double high);
    void FillRamp(const RECT* rect = nullptr);
    void CopyOutside(const Dib* source, const RECT& outer, const RECT& inner);
    // Repeats the source over the rectangle from its top-left corner.
    bool Tile(const Dib* source, const RECT* rect = nullptr, const POINT* source_offset = nullptr);

    // Whole-picture operations.
    void Fade(double factor);
    // Replaces one field by the other, line by line from the top: field 0 copies each even line over
    // the odd line below it, field 1 each odd line over the even line above it. Bitmaps of fewer than
    // 240 lines and layouts without a stride are left alone.
    void DoubleLines(int field);
    void Deinterlace(int field);
    bool InterleaveFields(const Dib* first, const Dib* second);
    bool SplitFields(RefPtr<Dib>* first, RefPtr<Dib>* second) const;
    void Flip(bool horizontal, bool vertical);
    void Rotate90(bool clockwise, bool mirror);
    void Mirror();
    bool IsBlank() const;

    // Drawing to a device context.
    int StretchDraw(CDC* dc, const RECT* target_rect = nullptr, const RECT* source_rect = nullptr) const;
    bool Draw(CDC* dc, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr) const;
    bool DrawTiled(CDC* dc, const RECT* rect = nullptr, const POINT* source_offset = nullptr) const;
    // A 32-bit Dib is blended over what the context already shows; others are drawn as they are.
    bool DrawBlended(CDC* dc, const RECT* target_rect = nullptr, const POINT* source_offset = nullptr) const;

protected:
    void SetFlag(DWORD flag, bool on) { _flags = on ? (_flags | flag) : (_flags & ~flag); }
    // The archive and BMP body: header, table, bits. Throws CArchiveException or CMemoryException-like
    // errors; `limit` bounds the bytes the header may claim.
    void LoadFromArchive(CArchive& ar, std::uint64_t limit);
    // A loaded bit-field picture as 24-bit pixels, or 32-bit where its alpha means something.
    bool UnpackBitFields(const DWORD masks[4]);
    // Allocates one block for header, table and bits; null when it cannot be had.
    static BYTE* AllocateBlock(std::size_t size);
    static void FreeBlock(BYTE* block);

    BITMAPINFO* _info = nullptr;
    BYTE* _bits = nullptr;
    DWORD _flags = 0;
    int _color_usage = DIB_RGB_COLORS;
    double _aspect = kDefaultAspect;
    int _user_value = 0;
    HGLOBAL _global = nullptr;
    bool _is_resource = false;
    XBitmap* _bitmap = nullptr;

private:
    // Whether the pixels lie in rows of Stride() bytes, every row inside the image: the layout that
    // the pixel operations address. Run-length and packed frame formats have no such rows.
    bool HasRows() const;
    bool CopyBitmapPixels(XBitmap* bitmap, const RECT* target_rect, const POINT* source_offset, bool opaque);
    bool CopyRows(const Dib* source, const RECT& target, POINT from);
    bool CopyRle(const Dib* source, const RECT& target, POINT from, bool to24);
    void Copy1To24(const Dib* source, const RECT& target, POINT from);
    void Copy4(const Dib* source, const RECT& target, POINT from);
    void Copy8To24(const Dib* source, const RECT& target, POINT from, bool to32);
    void Copy16To24(const Dib* source, const RECT& target, POINT from);
    void Copy24To32(const Dib* source, const RECT& target, POINT from, bool ignore_alpha);
    void Copy32To24(const Dib* source, const RECT& target, POINT from, bool ignore_alpha);
};

// Clips a target rectangle and the source rectangle of its size at `source_offset` against both
// pictures' bounds, side by side. False when nothing is left (both come back empty).
bool ClipCopyRects(RECT* target, RECT* source, const RECT& target_bounds, const RECT& source_bounds);

RefPtr<Dib> CloneDib(const Dib* source);
// A Dib from a media type's header and a sample's bits; null when the header is refused or the
// sample is too short for it.
RefPtr<Dib> CreateDibFromMediaType(const BITMAPINFOHEADER* header, const BYTE* bits, std::size_t bits_size);
// A Dib from a packed bitmap (header, table, bits) of `size` bytes.
RefPtr<Dib> CreateDibFromPackedDib(const BYTE* packed, std::size_t size);

}  // namespace fw
