/*
 * Sections made here from a size, a Dib, a bitmap, a file or a frame rectangle get their storage
 * from CreateDIBSection, which drops the old picture, builds the header block and lets GDI
 * allocate the pixels. _bits points into that GDI memory, so Free and TakeFrom keep it in step
 * with _section. The colour table exists twice, in the header block and inside the GDI object,
 * which is why SetPaletteRamp and MakeColorCube finish with SetColorTable. Drawing goes through
 * DibSectionDC, which must end before the section's storage changes.
 */
#include "common/bitmap/dib_section.h"

#include <cstring>
#include <utility>

#include "common/bitmap/xbitmap.h"
#include "common/bitmap/xpalette.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(DibSection, Dib, 2)

DibSection::~DibSection() { DibSection::Free(); }

void DibSection::Free() {
    if (_section) {
        // The bits belong to the section and go with it.
        DeleteObject(std::exchange(_section, nullptr));
        // Cleared before the base runs, so Dib::Free does not see a pointer into memory
        // DeleteObject has just released.
        _bits = nullptr;
    }
    // The header block came from AllocateBlock, not from GDI, so it is released separately.
    Dib::Free();
}

bool DibSection::CreateForFrame(const RECT& r) {
    if (!CreateDIBSection(r.right - r.left, r.bottom - r.top, 24)) {
        TracePrintf("DibSection::LoadFromMediaFile can't allocate storage\n");
        return false;
    }
    return true;
}

bool DibSection::CreateDIBSection(int width, int height, int bit_count, bool palette_indices, bool /*select_palette*/) {
    // The former picture goes first; a call that fails further on does not bring it back.
    Free();
    BITMAPINFOHEADER h;
    h.biWidth = width;
    // A positive height means bottom-up rows to GDI, so the sign is dropped: -240 becomes 240.
    h.biHeight = height < 0 ? -height : height;
    h.biBitCount = static_cast<WORD>(bit_count);
    DibLayout layout;
    if (!CheckDibHeader(h, &layout)) {
        TracePrintf("DibSection::CreateDIBSection failed\n");
        return false;
    }
    BYTE* block = AllocateBlock(layout.header_size);
    if (!block) return false;
    std::memset(block, 0, layout.header_size);
    std::memcpy(block, &h, kInfoHeaderSize);
    _info = reinterpret_cast<BITMAPINFO*>(block);
    _flags = kOwnsInfo;
    _aspect = static_cast<double>(width) / h.biHeight;
    // With DIB_PAL_COLORS the table holds 16-bit palette indices in place of colours. Entry 5
    // holds 5, an identity mapping, and it must be filled before GDI is given _info below.
    if (bit_count <= 8 && palette_indices) {
        _color_usage = DIB_PAL_COLORS;
        auto* indices = reinterpret_cast<WORD*>(Palette());
        for (int i = 0; i < ColorCount(); ++i) indices[i] = static_cast<WORD>(i);
    }
    void* bits = nullptr;
    _section = ::CreateDIBSection(nullptr, _info, static_cast<UINT>(_color_usage), &bits);
    if (!_section || !bits) {
        TracePrintf("DibSection::CreateDIBSection failed\n");
        _section = nullptr;
        return false;
    }
    _bits = static_cast<BYTE*>(bits);
    std::memset(_bits, 0xCD, ImageSize());
    return true;
}

bool DibSection::Create(const Dib* source, bool map_to_app_palette) {
    if (!source || !source->IsValid()) return false;
    // Declared out here because source may point to it until the function returns.
    Dib expanded;
    if (source->Compression() != BI_RGB) {
        const int bits = source->BitCount() == 4 ? 8 : source->BitCount();
        if (!expanded.Create(source->Width(), source->Height(), bits) || (expanded.CopyPalette(source), !expanded.Copy(source))) {
            TracePrintf("DibSection::Create: can't uncompress bitmap\n");
            return false;
        }
        source = &expanded;
    }
    // The section is 8-bit even for a 1 or 4-bit source, because its pixels are then renumbered
    // from the source's colours to entries of the current palette.
    if (map_to_app_palette && source->BitCount() <= 8) {
        if (!CreateDIBSection(source->Width(), source->Height(), 8, true, false)) return false;
        Copy(source);
        RGBQUAD colours[256] = {};
        source->GetPaletteRGB(colours);
        MapToPalette(colours, XPalette::GetCurrentPalette());
        return true;
    }
    if (!CreateDIBSection(source->Width(), source->Height(), source->BitCount())) return false;
    CopyPalette(source);
    Copy(source);
    if (source->BitCount() <= 8) SetDIBColorTable(nullptr, 0, static_cast<UINT>(ColorCount()), Palette());
    SetAspectRatio(source->GetAspectRatio(), (source->Flags() & kAspectSet) != 0);
    return true;
}

bool DibSection::CreateFromBitmap(XBitmap* bitmap) {
    if (!bitmap || !CreateDIBSection(bitmap->Width(), bitmap->Height(), bitmap->BitsPerPixel())) return false;
    return CopyToBitmap(bitmap);
}

void DibSection::SetColorTable() {
    if (!_section || BitCount() > 8) return;
    // GDI sets the table of whichever section is selected into a context, so one is selected just
    // for this call.
    DibSectionDC dc(this);
    const UINT set = SetDIBColorTable(dc.GetSafeHdc(), 0, static_cast<UINT>(ColorCount()), Palette());
    if (set != static_cast<UINT>(ColorCount())) TracePrintf("DibSection::SetColorTable returned %d\n", static_cast<int>(set));
}

void DibSection::SetPaletteRamp(int count, COLORREF from, COLORREF to) {
    Dib::SetPaletteRamp(count, from, to);
    SetColorTable();
}

void DibSection::MakeColorCube() {
    Dib::MakeColorCube();
    SetColorTable();
}

bool DibSection::AlphaBlendTo(CDC* dc, const RECT* target, const RECT* source) {
    if (!dc || !_section || BitCount() != 32) return false;
    // AC_SRC_ALPHA expects premultiplied colours. The pixels are changed in place, and the test
    // keeps a second call from darkening them again: 200 at alpha 128 would go to 100, then 50.
    if (!IsPremultiplied()) PremultiplyAlpha();
    const RECT t = target ? *target : GetRect();
    const RECT s = source ? *source : GetRect();
    DibSectionDC memory(this, dc);
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    return dc->AlphaBlend(t.left, t.top, t.right - t.left, t.bottom - t.top, &memory, s.left, s.top, s.right - s.left,
                          s.bottom - s.top, blend);
}

bool DibSection::Attach(BITMAPINFO* info, BYTE* bits) {
    Dib borrowed(info, bits);
    return Create(&borrowed);
}

void DibSection::TakeFrom(Dib* source) {
    HBITMAP section = nullptr;
    // The handle leaves the other object before the base moves the pixels, or its Free would
    // delete memory this one now uses. A source that is a plain Dib leaves _section null.
    if (auto* other = DynamicDowncast<DibSection>(source)) section = std::exchange(other->_section, nullptr);
    Dib::TakeFrom(source);
    _section = section;
}

bool DibSection::Load(CFile* file) {
    Dib dib;
    return dib.Load(file) && Create(&dib);
}

bool DibSection::LoadFromFile(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        TracePrintf("DibSection::LoadFromFile can't open file\n");
        return false;
    }
    return Load(&file);
}

DibSectionDC::DibSectionDC(DibSection* section, CDC* dc) {
    CreateCompatibleDC(dc);
    if (section && section->GetSection()) {
        _bitmap.Attach(section->GetSection());
        _previous = SelectObject(&_bitmap);
    }
}

COLORREF DibSectionDC::SetBkColor(COLORREF colour) {
    if (colour == kNoColor) {
        SetBkMode(TRANSPARENT);
        return 0;
    }
    SetBkMode(OPAQUE);
    return CDC::SetBkColor(colour);
}

DibSectionDC::~DibSectionDC() {
    if (_bitmap.GetSafeHandle()) {
        // GDI does not delete a bitmap still selected into a context, so the previous one goes
        // back first.
        if (_previous) SelectObject(_previous);
        // The section owns the bitmap; only the wrapper lets go.
        _bitmap.Detach();
    }
    DeleteDC();
}

}  // namespace fw
