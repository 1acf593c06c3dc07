/*
 * Keeps a colour table in memory, fills it from a Dib, with greys or to fit a device context, and
 * finds the entry closest to a colour. Dib::MapToPalette builds on that search to turn a Dib's own
 * colour indices into indices of such a palette. One process-wide pointer holds the application's
 * palette.
 */
#include "common/bitmap/xpalette.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "common/bitmap/dib.h"
#include "platform/object/trace.h"

namespace fw {

namespace {
// Not owned: whoever sets a palette has to keep it alive until another, or null, replaces it. The
// atomic covers the pointer, not the palette's contents.
std::atomic<XPalette*> g_app_palette{nullptr};
}

bool XPalette::CreateFromDib(const Dib& dib) {
    if (!dib.Palette()) {
        TracePrintf("XPalette - could not create palette\n");
        return false;
    }
    // All 256 entries exist even for a Dib with fewer colours; the remainder stay black.
    _entries.assign(256, {});
    const RGBQUAD* table = dib.Palette();
    for (int i = 0; i < dib.ColorCount(); ++i) _entries[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    return true;
}

// A count of 0 or less means 256; above 256 the old entries are kept. The grey equals the index,
// so 16 entries run from 0 to 15.
bool XPalette::CreateGreyPalette(int count) {
    if (count <= 0) count = 256;
    if (count > 256) {
        TracePrintf("XPalette - could not create palette\n");
        return false;
    }
    _entries.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        _entries[i] = {v, v, v, PC_NOCOLLAPSE};
    }
    return true;
}

// Compares squared RGB distances, at most 3 * 255 * 255 = 195075. On a tie the lowest index wins,
// and an empty palette gives 0.
UINT XPalette::GetNearestPaletteIndex(COLORREF colour) const {
    UINT best = 0;
    int best_distance = INT_MAX;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const int r = _entries[i].peRed - GetRValue(colour);
        const int g = _entries[i].peGreen - GetGValue(colour);
        const int b = _entries[i].peBlue - GetBValue(colour);
        const int distance = r * r + g * g + b * b;
        if (distance < best_distance) {
            best_distance = distance;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

// Stops at the palette's end, so fewer than `count` entries may be written; a start beyond the end
// gives 0.
UINT XPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
    UINT copied = 0;
    for (UINT i = start; i < _entries.size() && copied < count; ++i) out[copied++] = _entries[i];
    return copied;
}

XPalette* XPalette::Select(CDC*, bool) { return nullptr; }

namespace {

// What a context says about its palette: the reserved entries and the palette's size.
struct PaletteRoom {
    int reserved = 0;
    int size = 0;
};

PaletteRoom RoomOf(CDC* dc) { return {dc->GetDeviceCaps(NUMRESERVED), dc->GetDeviceCaps(SIZEPALETTE)}; }

}  // namespace

int XPalette::SetSystemPalette(CDC* dc, bool realize_only) {
    if (!dc) return 0;
    // Realising maps entries into a hardware palette; a true-colour context has none to map.
    if (realize_only || !(dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE)) {
        Select(dc, false);
        return 0;
    }
    const PaletteRoom room = RoomOf(dc);
    if (room.reserved >= 257) {
        TracePrintf("XPalette::SetSystemPalette() - too many palette colors\n");
        return 0;
    }
    _entries.resize(static_cast<std::size_t>(std::max(room.size, 0)));
    for (int i = 0; i < room.size; ++i) {
        // Reserved entries lie half at each end: with 256 entries and 20 reserved, 0 to 9 and 246
        // to 255 get no flag. Colours stay as they are.
        const bool reserved = i < room.reserved / 2 || i >= room.size - room.reserved / 2;
        _entries[static_cast<std::size_t>(i)].peFlags = reserved ? 0 : PC_NOCOLLAPSE;
    }
    Select(dc, false);
    return 0;
}

void XPalette::CreateGreyScalePalette(CDC* dc, int levels) {
    if (!dc) return;
    const PaletteRoom room = RoomOf(dc);
    if (room.reserved >= 257) {
        TracePrintf("XPalette::CreateGreyScalePalette() - too many palette colors\n");
        return;
    }
    const int size = std::max(room.size, 0);
    std::vector<PALETTEENTRY> entries(static_cast<std::size_t>(size));
    for (int i = 0; i < size && i < GetEntryCount(); ++i) entries[static_cast<std::size_t>(i)] = _entries[static_cast<std::size_t>(i)];
    const int between = size - room.reserved;
    const int steps = std::min(between, levels);
    // The greys climb to white in `steps` steps. With 236 free entries and 64 levels each step is
    // 255 / 64, about 3.98, so the 65th free entry reaches 255 and the later ones stay there.
    const double step = steps > 0 ? 255.0 / steps : 0;
    double grey = 0;
    for (int i = room.reserved / 2; i < size - room.reserved / 2; ++i, grey += step) {
        const BYTE v = static_cast<BYTE>(std::min(grey, 255.0));
        entries[static_cast<std::size_t>(i)] = {v, v, v, PC_NOCOLLAPSE};
    }
    for (int i = 0; i < size; ++i) {
        const bool reserved = i < room.reserved / 2 || i >= size - room.reserved / 2;
        // Reserved entries keep the colours copied from the old palette and lose only their flags.
        if (reserved) entries[static_cast<std::size_t>(i)].peFlags = 0;
    }
    _entries = std::move(entries);
}

XPalette* XPalette::GetCurrentPalette() { return g_app_palette.load(); }
void XPalette::SetAppPalette(XPalette* palette) { g_app_palette.store(palette); }

// Does nothing above 8 bits, where pixels aren't indices. A pixel whose colour is nearest to entry
// 200 is to become 200.
void Dib::MapToPalette(const RGBQUAD* colours, const XPalette* palette) {
    if (!palette || !colours || !IsValid() || BitCount() > 8) return;
    BYTE table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
    const int count = ColorCount();
    for (int i = 0; i < count; ++i)
        table[i] = static_cast<BYTE>(palette->GetNearestPaletteIndex(RGB(colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue)));
    // With DIB_PAL_COLORS the colour table holds 16-bit palette indices instead of colours. It is
    // overwritten only after the search, as `colours` may point to this same table.
    auto* indices = reinterpret_cast<WORD*>(Palette());
    for (int i = 0; i < count; ++i) indices[i] = static_cast<WORD>(i);
    _color_usage = DIB_PAL_COLORS;
    MapIndices(table);
}

}  // namespace fw
