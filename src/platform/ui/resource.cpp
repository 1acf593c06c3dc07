// Resources by type and number or name, found in the program's resource chain.

#include "platform/ui/resource.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/object/byte_reader.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "platform/ui/window_record.h"
#include "platform/ui/wnd.h"

// What an HRSRC points to. `bytes` is only a view into the library's data, so the shared pointer
// must be held as long as the view is read.
struct HRSRC__ {
    std::shared_ptr<const fw::ResourceLibrary> library;
    std::span<const std::uint8_t> bytes;
};

// These names are texts, not numbers in a pointer, so IS_INTRESOURCE is false for them and
// LoadIcon can hand them to SystemIcon, which matches them by content.
const char* const IDI_APPLICATION = "application";
const char* const IDI_HAND = "hand";
const char* const IDI_QUESTION = "question";
const char* const IDI_EXCLAMATION = "exclamation";
const char* const IDI_ASTERISK = "asterisk";

namespace {

// Types are compared as pointer values, since the RT_ constants are small numbers carried in a
// pointer. A type given as text, or any other number, has no section, and FindResource then
// returns null.
std::optional<std::uint32_t> SectionOfType(const char* type) {
    if (!IS_INTRESOURCE(type)) return std::nullopt;
    if (type == RT_BITMAP) return fw::resfmt::kBitmaps;
    if (type == RT_RCDATA) return fw::resfmt::kRawData;
    if (type == RT_ICON) return fw::resfmt::kIcons;
    if (type == RT_CURSOR) return fw::resfmt::kCursors;
    return std::nullopt;
}

std::optional<fw::resources::FoundRecord> Lookup(std::uint32_t kind, const char* name) {
    // This test has to come first: null also passes IS_INTRESOURCE and would be looked up as
    // number 0.
    if (!name) return std::nullopt;
    if (IS_INTRESOURCE(name)) return fw::resources::FindRecord(kind, std::uint32_t(reinterpret_cast<std::uintptr_t>(name)));
    // "#123" names a number, as a resource script writes it.
    if (name[0] == '#' && name[1] >= '0' && name[1] <= '9') {
        char* end = nullptr;
        // "#123" is read to its end and gives 123. "#12a" stops at the 'a' and "#70000" is above
        // 0xFFFF, so both fall through and are searched as ordinary names.
        const unsigned long number = std::strtoul(name + 1, &end, 10);
        if (*end == '\0' && number <= 0xFFFF) return fw::resources::FindRecord(kind, std::uint32_t(number));
    }
    return fw::resources::FindRecord(kind, std::string_view(name));
}

// Found resources keep their library alive, so a handle stays good when the chain changes.
std::mutex g_lock;
// A deque, because adding at its end leaves pointers to earlier elements valid, and the handles
// given out are such pointers. Entries are not removed, for the same reason.
std::deque<HRSRC__> g_found;

HRSRC Remember(fw::resources::FoundRecord found) {
    std::lock_guard guard(g_lock);
    // Finding the same resource again returns the same handle, so the list grows with the distinct
    // resources found and not with the number of calls.
    for (auto& known : g_found) {
        if (known.library == found.library && known.bytes.data() == found.bytes.data()) return &known;
    }
    g_found.push_back(HRSRC__{std::move(found.library), found.bytes});
    return &g_found.back();
}

// Icons and cursors loaded from the chain, by the bytes they were made from.
std::map<const std::uint8_t*, HCURSOR> g_pictures;

// Looks in `first` when it is given, then in the chain, and makes a cursor of the record once;
// later calls get the handle kept in g_pictures. g_lock is held from the check of that map until
// the new handle is stored, so two threads cannot both make the same picture.
HCURSOR LoadPicture(std::uint32_t kind, const char* name, const char* what,
                    const std::shared_ptr<const fw::ResourceLibrary>& first = nullptr) {
    std::optional<fw::resources::FoundRecord> found;
    if (first && name) {
        const auto id = IS_INTRESOURCE(name) ? std::optional<std::uint32_t>(std::uint32_t(reinterpret_cast<std::uintptr_t>(name)))
                                             : first->FindName(kind, name);
        if (id)
            if (const auto bytes = first->FindRecord(kind, *id)) found = fw::resources::FoundRecord{first, *bytes};
    }
    if (!found) found = Lookup(kind, name);
    if (!found) return nullptr;
    std::lock_guard guard(g_lock);
    if (const auto known = g_pictures.find(found->bytes.data()); known != g_pictures.end()) return known->second;
    HCURSOR made = nullptr;
    try {
        fw::ByteReader in(found->bytes);
        const std::int32_t hot_x = in.I32();
        const std::int32_t hot_y = in.I32();
        const std::uint32_t width = in.U32();
        const std::uint32_t height = in.U32();
        // The sides are limited before they are multiplied, which also bounds the allocation
        // below. A 32 x 32 picture must have exactly 32 * 32 * 4 = 4096 bytes left after the four
        // header values.
        if (width == 0 || height == 0 || width > fw::resfmt::kMaxPictureSide || height > fw::resfmt::kMaxPictureSide ||
            in.Remaining() != std::size_t{width} * height * 4)
            throw fw::FormatError("the picture's size does not match its pixels");
        std::vector<std::uint32_t> argb(std::size_t{width} * height);
        for (auto& pixel : argb) pixel = in.U32();
        made = fw::ui::MakePictureCursor(int(width), int(height), argb.data(), hot_x, hot_y, true);
    } catch (const fw::FormatError& error) {
        // A damaged record is not remembered, so another request for it decodes it and traces the
        // message again.
        fw::TracePrintf("%s resource is damaged: %s\n", what, error.what());
        return nullptr;
    }
    if (made) g_pictures[found->bytes.data()] = made;
    return made;
}

// The system's icons are drawn once from the interface's own shapes: a round sign with a mark,
// or a triangle with "!" for the warning, in the theme's colours.
HICON SystemIcon(const char* name) {
    struct Look {
        const char* name;
        const char* face;  // the theme's colour of the sign
        bool triangle;
        const char* mark;  // an 8 x 8 pattern of the mark, row by row
    };
    static const Look kLooks[] = {
        {IDI_HAND, "error", false, "XX....XX.XX..XX...XXXX.....XX.....XXXX...XX..XX.XX....XX........"},
        {IDI_QUESTION, "accent", false, "..XXXX...XX..XX......XX.....XX.....XX..............XX..........."},
        {IDI_ASTERISK, "accent", false, "...XX.............XXX......XX......XX......XX.....XXXX.........."},
        {IDI_EXCLAMATION, "warning", true, "...XX......XX......XX......XX......XX..............XX..........."},
        {IDI_APPLICATION, "accent", false, "................................................................"},
    };
    // Guarded by g_lock too. That mutex is not recursive, so nothing called from here may take it
    // again.
    static std::map<std::string, HICON> made;
    std::lock_guard guard(g_lock);
    for (const auto& look : kLooks) {
        if (std::strcmp(look.name, name) != 0) continue;
        if (auto known = made.find(look.name); known != made.end()) return known->second;
        constexpr int kSize = 32;
        std::vector<std::uint32_t> argb(kSize * kSize, 0);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const double cx = x + 0.5 - kSize / 2.0, cy = y + 0.5 - kSize / 2.0;
                // The triangle widens by 0.55 on each side per row: at y = 2 the limit is 0.5,
                // which covers x = 15 and 16; at y = 29 it is 15.35, which covers x = 1 to 30.
                // Pixels outside the sign stay 0, fully transparent.
                const bool inside = look.triangle ? (y >= 2 && y <= 29 && std::abs(cx) <= (y - 2) * 0.55 + 0.5)
                                                  : cx * cx + cy * cy <= 15.0 * 15.0;
                if (inside) argb[std::size_t(y) * kSize + x] = fw::ui::ThemeColour(look.face).rgba();
            }
        }
        // The mark, 8 x 8 cells of 2 x 2 pixels, centred.
        const int top = look.triangle ? 12 : 8, left = 8;
        for (int row = 0; row < 8; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (look.mark[row * 8 + col] != 'X') continue;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        argb[std::size_t(top + row * 2 + dy) * kSize + left + col * 2 + dx] = fw::ui::ThemeColour("window").rgba();
            }
        }
        const HICON icon = fw::ui::MakePictureCursor(kSize, kSize, argb.data(), 0, 0, true);
        made[look.name] = icon;
        return icon;
    }
    return nullptr;
}

}  // namespace

HRSRC FindResource(HINSTANCE, const char* name, const char* type) {
    const auto kind = SectionOfType(type);
    if (!kind) return nullptr;
    auto found = Lookup(*kind, name);
    return found ? Remember(std::move(*found)) : nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
    if (!resource) return nullptr;
    // An empty resource still gets a block, of one byte, so null keeps meaning failure;
    // SizeofResource reports 0 for it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, resource->bytes.empty() ? 1 : resource->bytes.size());
    if (!block) return nullptr;
    void* bytes = GlobalLock(block);
    if (!bytes) {
        GlobalFree(block);
        return nullptr;
    }
    if (!resource->bytes.empty()) std::memcpy(bytes, resource->bytes.data(), resource->bytes.size());
    GlobalUnlock(block);
    return block;
}

void* LockResource(HGLOBAL loaded) { return loaded ? GlobalLock(loaded) : nullptr; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) { return resource ? DWORD(resource->bytes.size()) : 0; }

BOOL FreeResource(HGLOBAL loaded) {
    if (!loaded) return FALSE;
    GlobalFree(loaded);
    return TRUE;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
    if (!instance && name && !IS_INTRESOURCE(name)) {
        // With a null instance a system icon wins over a chain icon of the same name; a text that
        // SystemIcon does not know goes on to the chain.
        if (HICON icon = SystemIcon(name)) return icon;
    }
    return LoadPicture(fw::resfmt::kIcons, name, "An icon");
}

HCURSOR LoadCursorFrom(const std::shared_ptr<const fw::ResourceLibrary>& library, const char* name) {
    return LoadPicture(fw::resfmt::kCursors, name, "A cursor", library);
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    if (!instance && name && !IS_INTRESOURCE(name)) {
        if (HCURSOR standard = ::LoadCursor(name)) return standard;
    }
    return LoadPicture(fw::resfmt::kCursors, name, "A cursor");
}
