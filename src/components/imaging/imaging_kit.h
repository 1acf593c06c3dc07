#pragma once

// The picture-file kit: what a file holds, loading it (resized on the way when asked) into a packed
// bitmap in global memory, and saving a packed bitmap in a named format. Results are 0 or more on
// success and one of the negative codes below on failure.

#include <cstdint>
#include <string>

#include "platform/object/memory.h"
#include "platform/ui/gdi.h"

namespace fw::imaging {

inline constexpr int kErrorLzwLocked = -146;
inline constexpr int kErrorNotFound = -10;
inline constexpr int kErrorFormat = -9;
inline constexpr int kErrorRead = -7;
inline constexpr int kErrorNoMemory = -1;

// Information flags. A file of several pictures (an animation's frames, a document's pages) is
// read by the second load.
inline constexpr DWORD kInfoSecondLoad = 0x4;
inline constexpr DWORD kInfoHasAlpha = 0x800;

// Resize qualities of LoadBitmapResize.
inline constexpr int kResizeNearest = 0;
inline constexpr int kResizeResample = 2;
inline constexpr int kResizeBicubic = 4;

// Save formats.
inline constexpr int kFormatNone = 0;
inline constexpr int kFormatTif = 3;
inline constexpr int kFormatTga = 4;
inline constexpr int kFormatBmp = 6;
inline constexpr int kFormatJpg = 10;
inline constexpr int kFormatPng = 75;
inline constexpr int kFormatPpm = 107;
inline constexpr int kFormatXpm = 109;
inline constexpr int kFormatRas = 141;

struct PictureInfo {
    int format = 0;
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    std::int64_t size_on_disk = 0;
    std::int64_t size_in_memory = 0;
    std::string compression;
    int view_perspective = 0;
    DWORD flags = 0;
};

int FileInfo(const std::string& path, PictureInfo* info);
// Reads the whole picture and lets it go again: whether a load would find it whole.
int Decode(const std::string& path);
// `bits` 0 keeps the picture's depth (24, or 32 with alpha); 8, 24 and 32 are made on request.
int LoadBitmap(const std::string& path, int bits, HGLOBAL* packed);
// The first picture of a file of several, at its own depth.
int LoadSecond(const std::string& path, HGLOBAL* packed);
int LoadBitmapResize(const std::string& path, int width, int height, int bits, int resize_flags, HGLOBAL* packed);
// Writes the picture aside and renames it over `path` only once it is complete. `quality` runs from
// 2 (best) to 255 and matters for JPEG only. A 32-bit picture keeps its alpha bytes (straight, not
// premultiplied) in formats that hold alpha when `keep_alpha` is set.
int SaveBitmap(const std::string& path, const BITMAPINFO* info, const BYTE* bits, int format, int quality,
               bool keep_alpha = false);
// Whether SaveBitmap can write the format.
bool CanSave(int format);

}  // namespace fw::imaging
