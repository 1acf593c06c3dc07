#pragma once

// A Dib whose pixels live in a drawable bitmap, so the same memory takes text and shapes from a
// device context and the Dib operations alike; and the memory context that has one selected for the
// length of a drawing job. UI thread only.

#include "common/bitmap/dib.h"

namespace fw {

class DibSection : public Dib {
    DECLARE_SERIAL(DibSection)

public:
    explicit DibSection(BITMAPINFO* info = nullptr, BYTE* bits = nullptr) : Dib(info, bits) {}
    DibSection(int width, int height, int bit_count, bool palette_indices = false, bool select_palette = false) {
        CreateDIBSection(width, height, bit_count, palette_indices, select_palette);
    }
    ~DibSection() override;

    // A bottom-up section of the size, every byte 0xCD until drawn on.
    bool CreateDIBSection(int width, int height, int bit_count, bool palette_indices = false, bool select_palette = false);
    // A section holding a copy of `source`; a compressed source is expanded first.
    bool Create(const Dib* source, bool map_to_app_palette = false);
    // A section of the bitmap's size and depth holding its pixels.
    bool CreateFromBitmap(XBitmap* bitmap);
    bool Load(CFile* file);
    bool LoadFromFile(const std::string& path);
    // A bitmap resource of the program's resource chain; false when there is none.
    bool LoadResource(const char* name, bool map_to_app_palette = false);
    bool LoadResource(UINT id, bool map_to_app_palette = false);

    // A 24-bit section of r's size into which `file` draws its frame `frame` at r (a media file, or
    // anything with its Draw(CDC*, const RECT&, int)); what the drawing answers. False with a trace
    // when the section cannot be made.
    template <class MediaFileType>
    bool LoadFromMediaFile(MediaFileType* file, int frame, const RECT& r);

    // A section that copies the given bitmap.
    bool Attach(BITMAPINFO* info, BYTE* bits = nullptr) override;
    void TakeFrom(Dib* source) override;
    void Free() override;

    HBITMAP GetSection() const { return _section; }
    // Pushes the Dib's colour table into the section.
    void SetColorTable();
    void SetPaletteRamp(int count, COLORREF from, COLORREF to) override;
    void MakeColorCube() override;
    // Premultiplies the pixels when they are not yet, then blends them over the context.
    bool AlphaBlendTo(CDC* dc, const RECT* target = nullptr, const RECT* source = nullptr);

private:
    bool CreateForFrame(const RECT& r);

    HBITMAP _section = nullptr;
};

// A memory device context with a section selected; destroy it before the section's storage changes.
class DibSectionDC : public CDC {
public:
    explicit DibSectionDC(DibSection* section, CDC* dc = nullptr);
    ~DibSectionDC() override;

    // The no-colour value makes the background transparent and answers 0.
    COLORREF SetBkColor(COLORREF colour) override;

private:
    CBitmap _bitmap;
    CBitmap* _previous = nullptr;
};

template <class MediaFileType>
bool DibSection::LoadFromMediaFile(MediaFileType* file, int frame, const RECT& r) {
    if (file == nullptr || !CreateForFrame(r))
        return false;
    DibSectionDC dc(this);
    return file->Draw(&dc, r, frame);
}

}  // namespace fw
