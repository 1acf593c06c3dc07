/*
 * Loads picture files into a Dib, scaled and framed to a requested size, and saves them again.
 * Loading tries the Dib's own BMP reader first and then the imaging kit; a file is measured before
 * it is decoded, so that an oversized one is refused early. Failures in LoadDib go through Fail,
 * which records a message id and puts a placeholder picture with a text in place of the content.
 * Saving uses the Dib's writer for BMP and a format table with the kit for the rest.
 */
#include "components/imaging/file_dib.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "common/bitmap/dib_scale.h"
#include "common/bitmap/dib_section.h"
#include "components/imaging/imaging_kit.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/text/resource_library.h"

namespace fw::imaging {

IMPLEMENT_SERIAL(FileDib, Dib, 2)

namespace {

// The row with the empty extension must stay last: the search in FindSaveFormat stops there and
// returns it, with format 0, for an extension not listed.
constexpr SaveFormat kSaveFormats[] = {
    {".bmp", kFormatBmp, 24, 0}, {".cut", 108, 8, 0},          {".dib", kFormatBmp, 24, 0}, {".fpx", 80, 24, 0},
    {".gif", 2, 8, 0},           {".iff", 111, 24, 0},         {".jbg", 115, 24, 0},        {".jpg", kFormatJpg, 24, 2},
    {".jpeg", kFormatJpg, 24, 2}, {".pct", 56, 24, 0},         {".pcx", 1, 24, 0},          {".png", kFormatPng, 24, 0},
    {".ppm", kFormatPpm, 24, 0}, {".psd", 76, 24, 0},          {".ras", kFormatRas, 24, 0}, {".sgi", 142, 24, 0},
    {".tif", kFormatTif, 24, 0}, {".tiff", kFormatTif, 24, 0}, {".tga", kFormatTga, 24, 0}, {".wmf", 15, 24, 0},
    {".wpg", 54, 8, 0},          {".xpm", kFormatXpm, 24, 0},  {".xwd", 133, 24, 0},        {"", 0, 0, 0},
};

// Ties a kit result code to the text for the trace and to the string id stored for the user's
// message.
struct KitError {
    int code;
    const char* text;
    int id;
};
constexpr KitError kKitErrors[] = {
    {kErrorLzwLocked, "LZW is locked", kIdLzwLocked},   {kErrorNotFound, "File not found", kIdFileNotFound},
    {kErrorFormat, "Invalid file format", kIdInvalidFormat}, {kErrorRead, "Error reading file", kIdReadError},
    {kErrorNoMemory, "Not enough memory available", kIdNoMemory},
};

// Shown when the language library is not at hand.
constexpr const char* kLoadFailedText = "The picture cannot be shown.";

// The size of the placeholder when a load fails without a requested size; shared by all FileDib
// objects.
std::atomic<int> g_preview_width{360};
std::atomic<int> g_preview_height{288};

}  // namespace

void FileDib::SetPreviewSize(int width, int height) {
    g_preview_width = width;
    g_preview_height = height;
}

const SaveFormat& FileDib::FindSaveFormat(const std::string& path) {
    // Rows are compared with the lowercased extension, dot included, and the result refers to the
    // static table, so it stays valid.
    const std::string ext = LowerExtension(path);
    for (const SaveFormat& row : kSaveFormats)
        if (!*row.extension || ext == row.extension) return row;
    return kSaveFormats[std::size(kSaveFormats) - 1];
}

bool FileDib::IsSupportedExtension(const std::string& extension) {
    std::string ext = extension;
    // The lambda takes unsigned char because tolower is undefined for negative values, which plain
    // char can give for accented letters.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".bmp" || ext == ".jpg" || ext == ".jpeg" || ext == ".tga" || ext == ".tif" || ext == ".wmf";
}

bool FileDib::Load(const std::string& path, int width, int height, int bit_count, double aspect, int mode,
                   int aspect_mode, int* out_width, int* out_height) {
    // Checked here to report a missing file; LoadDib's own test for an empty path stores the
    // general id 1. Neither makes a placeholder.
    if (path.empty()) {
        _error_id = kIdFileNotFound;
        return false;
    }
    return LoadDib(path, width, height, bit_count, aspect, mode, aspect_mode, out_width, out_height);
}

bool FileDib::GetFileInfo(const std::string& path, int* width, int* height, int* bits_per_pixel, long* size_on_disk) {
    PictureInfo info;
    // On failure the outputs are left untouched; on success null pointers are skipped.
    if (FileInfo(path, &info) < 0) return false;
    if (width) *width = info.width;
    if (height) *height = info.height;
    if (bits_per_pixel) *bits_per_pixel = info.bits_per_pixel;
    if (size_on_disk) *size_on_disk = static_cast<long>(info.size_on_disk);
    return true;
}

bool FileDib::CheckFileInfo(const std::string& path, const PictureInfo& info) {
    // The measure is the decoded size, not the size on disk, since a small compressed file can
    // unpack to a huge picture. A size equal to the limit still passes.
    if (info.size_in_memory <= kMaxPictureBytes) return true;
    char description[1024];
    std::snprintf(description, sizeof description,
                  "Filename: %s, Format: %d, Width: %d, Height: %d, BitsPerPixel: %d\nViewPerspective: %d, Size On "
                  "Disk:   %ld, Size In Memory:   %ld, Compression:   %s\n",
                  path.c_str(), info.format, info.width, info.height, info.bits_per_pixel, info.view_perspective,
                  static_cast<long>(info.size_on_disk), static_cast<long>(info.size_in_memory), info.compression.c_str());
    TracePrintf("FileDib::CheckFileInfo, file_info: %s\n%s\n", "Image Size im Memory is too big!", description);
    return false;
}

// Returns 0 for a usable picture, else a string id, which goes to the caller and not into
// _error_id. The cheap tests come first: header, then size, then the full decode if asked for.
int FileDib::CheckPicture(const std::string& path, bool decode, std::int64_t* size_in_memory) {
    const auto id_of = [](int code) {
        for (const KitError& e : kKitErrors)
            if (e.code == code) return e.id;
        // Codes missing from the table are reported as an invalid format.
        return kIdInvalidFormat;
    };
    PictureInfo info;
    if (const int result = FileInfo(path, &info); result < 0) return id_of(result);
    // Stored before the limit is tested, so the caller learns the size of a picture refused for
    // it.
    if (size_in_memory) *size_in_memory = info.size_in_memory;
    if (!CheckFileInfo(path, info)) return kIdNoMemory;
    if (const int result = decode ? Decode(path) : 0; result < 0) return id_of(result);
    return 0;
}

// Takes the second picture of a file that the kit flags as having one. A failure only returns
// false, with no placeholder and no error id.
bool FileDib::LoadByKit(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::exists(path, error)) return false;
    PictureInfo info;
    if (FileInfo(path, &info) < 0 || !(info.flags & kInfoSecondLoad)) return false;
    HGLOBAL packed = nullptr;
    if (LoadSecond(path, &packed) < 0 || !AttachGlobal(packed)) return false;
    // The aspect ratio is taken from the pixel counts, which treats the pixels as square.
    SetAspectRatio(static_cast<double>(Width()) / Height(), true);
    return true;
}

std::string FileDib::GetOpenFilter() { return resources::FindString(kIdOpenFilter).value_or(std::string()); }
std::string FileDib::GetSaveFilter() { return resources::FindString(kIdSaveFilter).value_or(std::string()); }

// A width or height of 0 loads the picture at its own size, and a bit_count of 0 asks for the
// file's depth. out_width and out_height receive the file's dimensions, not those of the result.
// Apart from an empty path, each failure goes through Fail.
bool FileDib::LoadDib(const std::string& path, int width, int height, int bit_count, double aspect, int mode,
                      int aspect_mode, int* out_width, int* out_height) {
    if (path.empty()) {
        _error_id = 1;
        return false;
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return Fail(path, "FileDib::LoadDib, FileExists()", kErrorNotFound, width, height, bit_count);

    bool is_bmp = false;
    bool alpha = false;
    int picture_width = 0;
    int picture_height = 0;
    int working_bits = bit_count;
    // The own reader is tried whatever the extension says; what it refuses goes to the kit.
    if (Dib::LoadFromFile(path)) {
        is_bmp = true;
        alpha = BitCount() == 32;
        // The fourth bytes of a 32-bit BMP are reserved, and most writers leave them all 0: such a
        // picture is opaque, not wholly transparent.
        if (alpha && IsFullyTransparent()) {
            SetAlpha(255);
            alpha = false;
        }
        picture_width = Width();
        picture_height = Height();
        if (!working_bits) working_bits = BitCount();
    } else {
        PictureInfo info;
        const int result = FileInfo(path, &info);
        if (result < 0) return Fail(path, "FileDib::LoadDib, L_FileInfo", result, width, height, bit_count);
        if (!CheckFileInfo(path, info))
            return Fail(path, "FileDib::LoadDib, L_FileInfo", kErrorNoMemory, width, height, bit_count);
        // From here on, alpha says whether the file itself brought transparency; it decides how
        // the picture is scaled and is reported at the end.
        alpha = (info.flags & kInfoHasAlpha) != 0;
        picture_width = info.width;
        picture_height = info.height;
        if (!working_bits) working_bits = info.bits_per_pixel;
    }
    if (out_width) *out_width = picture_width;
    if (out_height) *out_height = picture_height;

    const bool resize = width != 0 && height != 0;
    int w = width;
    int h = height;
    // Here a is the picture's ratio, r the frame's in pixels and j the ratio in pixels that shows
    // the picture undistorted at the given aspect. A square picture in a 640 x 640 frame of aspect
    // 2 has j = 0.5: modes 1 and 3 fit it inside as 320 x 640, mode 4 covers the frame with 640 x
    // 1280. Mode 2 skips this and stretches.
    if (resize && aspect_mode != 2) {
        const double a = picture_height ? static_cast<double>(picture_width) / picture_height : 1.0;
        const double r = static_cast<double>(width) / height;
        const double j = aspect != 0 ? (r / aspect) * a : 1.0;
        const double i = j / r;
        // With an aspect given, i is the picture's ratio divided by it. A difference within one
        // percent is ignored, so a near match fills the frame without thin bars.
        if (i < 0.99) {
            if (aspect_mode == 3 || aspect_mode == 1) w = static_cast<int>(h * j);
            else if (aspect_mode == 4) h = static_cast<int>(w / j);
        } else if (i > 1.01) {
            if (aspect_mode == 3 || aspect_mode == 1) h = static_cast<int>(w / j);
            else if (aspect_mode == 4) w = static_cast<int>(h * j);
        }
    }
    // Truncation can bring a side of a very long, narrow picture to 0, which must not reach the
    // kit or Create.
    if (resize && (w <= 0 || h <= 0))
        return Fail(path, "FileDib::LoadDib, L_LoadBitmapResize", kErrorFormat, width, height, bit_count);

    if (!is_bmp) {
        HGLOBAL packed = nullptr;
        int result;
        const char* step = "FileDib::LoadDib, L_LoadBitmap";
        // The kit scales while loading only when there is no alpha. A picture with alpha is loaded
        // unscaled at 32 bits and goes through DibScale below, as a BMP does.
        if (resize && !alpha) {
            const int flags = (mode == 0 || mode == 5) ? kResizeNearest : (mode == 3 || mode == 7) ? kResizeBicubic : kResizeResample;
            result = LoadBitmapResize(path, w, h, working_bits, flags, &packed);
            step = "FileDib::LoadDib, L_LoadBitmapResize";
        } else {
            result = LoadBitmap(path, resize ? 32 : working_bits, &packed);
        }
        if (result < 0) return Fail(path, step, result, width, height, bit_count);
        if (!AttachGlobal(packed)) return Fail(path, "FileDib::LoadDib, CreateFromHandle", kErrorFormat, width, height, bit_count);
    }

    bool has_alpha = alpha;
    // Create gives this object its new size, so the pixels must first move to a second Dib that
    // serves as the source of the scaling.
    if (resize && (is_bmp || alpha)) {
        Dib picture;
        if (!picture.Create(Width(), Height(), working_bits)) return Fail(path, "FileDib::LoadDib", kErrorNoMemory, width, height, bit_count);
        picture.CopyPalette(this);
        picture.Copy(this);
        // A picture just converted to 32 bits gets opaque alpha before scaling, and has_alpha then
        // keeps the fill at the end from running again.
        if (working_bits == 32 && !alpha) {
            picture.SetAlpha(255);
            has_alpha = true;
        }
        if (!Create(w, h, working_bits)) return Fail(path, "FileDib::LoadDib", kErrorNoMemory, width, height, bit_count);
        DibScale job(this, &picture, mode);
    }

    // Modes 3 and 4 deliver exactly the requested size, while mode 1 keeps the smaller fitted one.
    // In the 640 x 640 example mode 3 centres the 320 columns between x = 160 and 480, and mode 4
    // skips the top 320 of 1280 lines.
    if (resize && (Width() != width || Height() != height) && (aspect_mode == 3 || aspect_mode == 4)) {
        Dib framed;
        if (!framed.Create(width, height, BitCount())) return Fail(path, "FileDib::LoadDib", kErrorNoMemory, width, height, bit_count);
        framed.Set(0);
        if (aspect_mode == 3) {
            const RECT at{(width - w) / 2, (height - h) / 2, (width - w) / 2 + w, (height - h) / 2 + h};
            framed.Copy(this, &at);
        } else {
            const POINT from{(w - width) / 2, (h - height) / 2};
            framed.Copy(this, nullptr, &from);
        }
        TakeFrom(&framed);
    }
    if (BitCount() == 32 && !has_alpha) SetAlpha(255);
    SetAspectRatio(aspect, true);
    // Reports the file's own transparency, not has_alpha, which is also set for alpha that was
    // merely filled in.
    SetHasAlpha(alpha);
    _error_id = 0;
    return true;
}

// Always returns false, so that callers can return its result. Afterwards the object usually holds
// a valid placeholder picture, so success must be judged by the return value and not by the
// content.
bool FileDib::Fail(const std::string& path, const char* step, int code, int width, int height, int bit_count) {
    _error_id = 1;
    if (code < 0) {
        TracePrintf("%s %s failed, ", step, path.c_str());
        // A code outside the table is traced as its number and leaves the general error id 1.
        std::string text = std::to_string(code);
        for (const KitError& e : kKitErrors)
            if (e.code == code) {
                text = e.text;
                _error_id = e.id;
            }
        TracePrintf("code: %s\n", text.c_str());
    }
    if (width == 0 || height == 0) {
        width = g_preview_width;
        height = g_preview_height;
    }
    if (Create(width, height, bit_count ? bit_count : 24))
        DrawMessage(resources::FindString(kIdLoadFailed).value_or(kLoadFailedText));
    return false;
}

void FileDib::DrawMessage(const std::string& text) {
    Set(0xC0C0C0);
    if (BitCount() == 32) SetAlpha(255);
    // The text is drawn by GDI, which needs a DIB section: the grey picture is copied there and
    // back. If the section cannot be made, the plain grey stays.
    DibSection section;
    if (section.CreateDIBSection(Width(), Height(), BitCount())) {
        section.Copy(this);
        {
            // The enclosing block ends the device context before the section is copied back.
            DibSectionDC dc(&section);
            RECT area = GetRect();
            // The largest bold face from 100 pixels down whose wrapped text fits the picture.
            CFont font;
            // The sizes run 100, 90, 81, 72, 64 and so on down to 6. If none fits, font stays
            // empty and the context's own font is used.
            for (int size = 100; size >= 6; size = size * 9 / 10) {
                CFont trial;
                trial.CreateFont(size, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
                CFont* old = dc.SelectObject(&trial);
                // DT_CALCRECT overwrites the rectangle, so a copy is measured.
                RECT measured = area;
                dc.DrawText(text, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
                // The old font goes back first, because a font must not be deleted while it is
                // selected into a context.
                dc.SelectObject(old);
                // The width needs testing despite the word breaks, since a single word that is too
                // long widens the measured rectangle.
                if (measured.right - measured.left <= area.right && measured.bottom - measured.top <= area.bottom) {
                    // Detaching passes the handle on, so that the end of trial does not delete the
                    // chosen font.
                    font.Attach(trial.Detach());
                    break;
                }
            }
            CFont* old = font.GetSafeHandle() ? dc.SelectObject(&font) : nullptr;
            dc.SetTextColor(0);
            dc.SetBkColor(0xC0C0C0);
            RECT measured = area;
            const int text_height = dc.DrawText(text, &measured, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
            RECT place = area;
            // DT_VCENTER acts only on single-line text, so the block is centred by hand: 88 lines
            // of text in a height of 288 start at 100.
            place.top = (area.bottom - text_height) / 2;
            dc.DrawText(text, &place, DT_CENTER | DT_VCENTER | DT_WORDBREAK);
            if (old) dc.SelectObject(old);
        }
        Copy(&section);
    }
    // GDI leaves zeros in the fourth byte of the pixels it draws, which would make the letters
    // transparent.
    if (BitCount() == 32) SetAlpha(255);
}

bool FileDib::SaveToFile(const std::string& path) {
    if (LowerExtension(path) == ".bmp") return Dib::SaveToFile(path);
    return SaveByKit(path, FindSaveFormat(path));
}

bool FileDib::SaveJpeg(const std::string& path, int quality) {
    // A quality outside 2..255 becomes 2. The format is JPEG whatever extension the path has.
    const SaveFormat row{".jpg", kFormatJpg, 24, quality >= 2 && quality <= 255 ? quality : 2};
    return SaveByKit(path, row);
}

bool FileDib::SaveByKit(const std::string& path, const SaveFormat& row) {
    if (!IsValid()) return false;
    // The file in place is replaced only once the new one is complete.
    const int result = SaveBitmap(path, Info(), Bits(), row.format, row.quality);
    if (result < 0) {
        TracePrintf("FileDib::SaveByKit %s failed, code: %d\n", path.c_str(), result);
        return false;
    }
    return true;
}

}  // namespace fw::imaging
