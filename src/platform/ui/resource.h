#pragma once

// Resources of the program's resource chain by type and by number or name: bitmaps, raw data,
// icons and cursors. The chain is the list of compiled libraries that the resource modules
// publish; the instance handle of these calls is ignored, since every lookup searches the whole
// chain. Safe from any thread, but for icons and cursors shown on screen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/win_types.h"

namespace fw {
class ResourceLibrary;
}

// A resource name is either a text or a small number carried in the pointer.
inline const char* MAKEINTRESOURCE(WORD id) { return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// Resource types.
inline const char* const RT_CURSOR = MAKEINTRESOURCE(1);
inline const char* const RT_BITMAP = MAKEINTRESOURCE(2);
inline const char* const RT_ICON = MAKEINTRESOURCE(3);
inline const char* const RT_RCDATA = MAKEINTRESOURCE(10);

struct HRSRC__;
using HRSRC = HRSRC__*;

// The resource of that name (or MAKEINTRESOURCE number) and type, or null. A found resource
// stays valid for the life of the process.
HRSRC FindResource(HINSTANCE instance, const char* name, const char* type);
// A private copy of the resource's bytes in a global block, which FreeResource (or GlobalFree)
// releases; writing to it touches no other user of the resource. Null on failure.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
void* LockResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);

// The system's icons.
extern const char* const IDI_APPLICATION;
extern const char* const IDI_HAND;
extern const char* const IDI_QUESTION;
extern const char* const IDI_EXCLAMATION;
extern const char* const IDI_ASTERISK;
inline const char* const IDI_ERROR = IDI_HAND;
inline const char* const IDI_WARNING = IDI_EXCLAMATION;
inline const char* const IDI_INFORMATION = IDI_ASTERISK;

// An icon of the resource chain by number or name; with a null instance, one of the system's
// IDI_ icons. Icons live as long as the process; null when there is none.
HICON LoadIcon(HINSTANCE instance, const char* name);
// A cursor of the resource chain by number or name, with its hot spot; with a null instance, one
// of the standard IDC_ shapes. Null when there is none.
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// The same asked of `library` first, then the chain.
HCURSOR LoadCursorFrom(const std::shared_ptr<const fw::ResourceLibrary>& library, const char* name);

// An icon's or cursor's picture: 32-bit ARGB (not premultiplied), top row first, and its hot
// spot. False for a standard shape that has no picture of its own, or a handle of nothing.
BOOL GetIconPixels(HICON icon, int* width, int* height, std::vector<std::uint32_t>* argb, POINT* hot_spot = nullptr);
