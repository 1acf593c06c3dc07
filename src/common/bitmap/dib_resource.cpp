// Bitmaps from the program's resource chain.

#include <utility>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_section.h"
#include "common/bitmap/xbitmap.h"
#include "common/bitmap/xpalette.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "platform/ui/resource.h"

namespace fw {
namespace {

// The bitmap resource's bytes in a block of their own, or null when there is no such resource.
HGLOBAL LoadBitmapBlock(const char* name) {
    HRSRC found = ::FindResource(nullptr, name, RT_BITMAP);
    if (!found) return nullptr;
    return ::LoadResource(nullptr, found);
}

}  // namespace

bool Dib::LoadResource(UINT id, bool through_section, bool convert) {
    // MAKEINTRESOURCE carries 16 bits; without the test, 0x10001 would be cut to 1 and ask for
    // another bitmap.
    if (id > 0xFFFF) return false;
    return LoadResource(MAKEINTRESOURCE(WORD(id)), through_section, convert);
}

bool Dib::LoadResource(const char* name, bool through_section, bool convert) {
    // The section is a temporary: its size, palette, pixels and colour usage are copied, and
    // convert plays no part on this path.
    if (through_section) {
        DibSection section;
        if (!section.LoadResource(name)) return false;
        if (!Create(section.Width(), section.Height(), section.BitCount())) return false;
        CopyPalette(&section);
        Copy(&section);
        _color_usage = section.ColorUsage();
        return true;
    }
    HGLOBAL block = LoadBitmapBlock(name);
    if (!block) return false;
    // The lock is a test that the bytes can be reached; it is released again before the block is
    // attached.
    if (!LockResource(block)) {
        TracePrintf("Dib::LockResource failed\n");
        FreeResource(block);
        return false;
    }
    GlobalUnlock(block);
    if (!convert) {
        // The Dib holds the loaded block and frees it with itself; a damaged bitmap is refused.
        _is_resource = AttachGlobal(block);
        return _is_resource;
    }
    Dib attached;
    // attached holds the block just long enough to be copied, so this Dib gets storage of its own.
    if (!attached.AttachGlobal(block)) return false;
    if (!Create(attached.Width(), attached.Height(), attached.BitCount())) return false;
    CopyPalette(&attached);
    return Copy(&attached);
}

bool Dib::LoadResourceAs24(const char* name) {
    HGLOBAL block = LoadBitmapBlock(name);
    if (!block) return false;
    if (!LockResource(block)) {
        TracePrintf("Dib::LockResource failed\n");
        FreeResource(block);
        return false;
    }
    GlobalUnlock(block);
    Dib attached;
    if (!attached.AttachGlobal(block)) return false;
    // At 24 bits the pixels carry their colours, so no palette is copied.
    if (!Create(attached.Width(), attached.Height(), 24)) return false;
    return Copy(&attached);
}

bool DibSection::LoadResource(UINT id, bool map_to_app_palette) {
    if (id > 0xFFFF) return false;
    return LoadResource(MAKEINTRESOURCE(WORD(id)), map_to_app_palette);
}

bool DibSection::LoadResource(const char* name, bool map_to_app_palette) {
    Dib loaded;
    // through_section must stay false: with true, Dib::LoadResource would load a DibSection, which
    // would call back here without end.
    if (!loaded.Dib::LoadResource(name, false, false)) return false;
    return Create(&loaded, map_to_app_palette);
}

bool XBitmap::Load(UINT resource_id) {
    if (resource_id > 0xFFFF) {
        // A bad number drops the old bitmap too, as a failed load by name does.
        Release();
        _valid = false;
        return false;
    }
    return Load(MAKEINTRESOURCE(WORD(resource_id)));
}

bool XBitmap::Load(const char* resource_name) {
    // Cleared first, so that every early return leaves the object empty and not valid.
    Release();
    _valid = false;
    Dib loaded;
    if (!loaded.LoadResource(resource_name, false, false)) return false;
    // A screen bitmap: 32 bits, rows from the top; a palette bitmap passes through 24 bits.
    const Dib* source = &loaded;
    Dib wide;
    if (loaded.BitCount() < 16) {
        if (!wide.Create(loaded.Width(), loaded.Height(), 24)) return false;
        if (!wide.Copy(&loaded)) return false;
        source = &wide;
    }
    Dib rows;
    if (!rows.Create(loaded.Width(), -loaded.Height(), 32)) return false;
    // The negative height marks rows from the top, the order in which CreateBitmap reads its bits.
    rows.Info()->bmiHeader.biHeight = -loaded.Height();
    if (!rows.Copy(source)) return false;
    // A 32-bit source keeps its own alpha; the others are made opaque.
    if (source->BitCount() != 32) rows.SetAlpha(255);
    if (CreateBitmap(loaded.Width(), loaded.Height(), 1, 32, rows.Bits())) {
        Describe();
        _valid = true;
    }
    return _valid;
}

bool XPalette::LoadFromResource(const char* name) {
    Dib loaded;
    if (!loaded.LoadResource(name, false, false)) {
        TracePrintf("XPalette::LoadFromResource failed\n");
        return false;
    }
    // Both refusals come before CreateFromDib, so the palette held so far stays untouched.
    if (loaded.ColorCount() != 256) {
        TracePrintf("XPalette:: palette is not 256 colors\n");
        return false;
    }
    return CreateFromDib(loaded);
}

}  // namespace fw
