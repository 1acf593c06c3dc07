#pragma once

// A logical palette for the 8-bit cases: grey palettes of the wipe masks, palettes read from a
// bitmap's colour table, and the application palette. The screen is true colour, so selecting a
// palette into a context changes nothing there; the entries serve lookups.

#include <vector>

#include "platform/ui/gdi.h"

namespace fw {

class Dib;

struct PALETTEENTRY {
    BYTE peRed = 0;
    BYTE peGreen = 0;
    BYTE peBlue = 0;
    BYTE peFlags = 0;
};
inline constexpr BYTE PC_NOCOLLAPSE = 0x04;

class XPalette {
public:
    // 256 entries from the Dib's colour table.
    bool CreateFromDib(const Dib& dib);
    // The colour table of a 256-colour bitmap resource.
    bool LoadFromResource(const char* name);
    // Entry i is (i, i, i); a count of 0 means 256.
    bool CreateGreyPalette(int count);
    // The nearest entry by squared distance.
    UINT GetNearestPaletteIndex(COLORREF colour) const;
    int GetEntryCount() const { return static_cast<int>(_entries.size()); }
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
    // Selects nothing on a true-colour screen and answers no previous palette.
    XPalette* Select(CDC* dc, bool background);
    // Makes this palette the system palette of a palette device (the reserved entries at both ends
    // keep their colours, the others may not be collapsed); with `realize_only` it is only selected
    // and realised. The entries realised: none on a true-colour context.
    int SetSystemPalette(CDC* dc, bool realize_only);
    // The device's palette size with its reserved entries at both ends and, between them, `levels`
    // greys from black upwards (fewer when the palette has less room).
    void CreateGreyScalePalette(CDC* dc, int levels);

    // The process-wide current palette (not owned); none until one is made current.
    static XPalette* GetCurrentPalette();
    static void SetAppPalette(XPalette* palette);

private:
    std::vector<PALETTEENTRY> _entries;
};

}  // namespace fw
