/*
 * Takes a picture file to a glyph in stages: Open classifies and decodes the file at once and
 * keeps the bitmap in the reader, ReadIntoFbuf turns it into premultiplied pixels, ReadScaled
 * resamples them and MakeGlyph wraps the result in a one-array glyph. Open has to come first,
 * since the later stages work from the decoded bitmap and do not go back to the file. The reader
 * offered to CurrentPicture and the host's callback are shared by the whole process, while the
 * guard against self-reference is kept per thread.
 */
#include "titler/render/picture_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

#include "components/imaging/imaging_kit.h"
#include "platform/system/files.h"
#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/title_archive.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/render/pixarr.h"

namespace fw::titler {

namespace {

HostFrameCallback g_frame_callback = nullptr;
// Not owned. The first reader opened with keep-open takes this place and holds it until it is
// destroyed; later readers do not displace it.
PICTURE_FILE* g_current = nullptr;
// The pictures being made into glyphs on this thread: a picture met again inside its own making
// refers to itself. Another thread drawing the same picture at the same time is no such case.
thread_local std::set<std::string> g_rendering;

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string ExtensionOf(const std::string& path) {
    return std::filesystem::path(path).extension().string();
}

// The tolerance is 2% of b, so b must be the positive reference ratio. For 4:3 it accepts about
// 1.307 to 1.36.
bool Close(double a, double b) { return std::fabs(a - b) <= b * 0.02; }

}  // namespace

// The extension must include its dot and match exactly, so ".tiff" goes to the kit. With mode 0
// the bit depth does not matter; in other modes but 1, a ".tga" of 24 bits goes to the kit and one
// of 32 bits stays Targa.
std::int32_t PictureTypeOf(const std::string& extension, int mode, int bits) {
    const std::string e = Lower(extension);
    if (e.empty() || e[0] != '.' || mode == 1)
        return kPictureUnsupported;
    if (e == ".tif" && (mode == 0 || bits == 32))
        return kPictureTiff;
    if (e == ".tga" && (mode == 0 || bits == 32))
        return kPictureTarga;
    if (e == ".bmp" && mode == 0)
        return kPictureBitmap;
    return kPictureKit;
}

void SetHostFrameCallback(HostFrameCallback callback) { g_frame_callback = callback; }

// The order decides: the output frame's own aspect wins over 4:3 and 16:9, and the size table
// catches frames with non-square pixels. 720 x 576 is 1.25 by division, outside the 4:3 tolerance,
// and becomes 4:3 through the table. Height 0 gives 0, which FitAspect takes as no aspect.
double SnapPictureAspect(int w, int h) {
    if (h == 0)
        return 0;
    const double a = double(w) / h;
    const double standard = OutputFrame().aspect;
    if (standard > 0 && Close(a, standard))
        return standard;
    if (Close(a, 4.0 / 3.0))
        return 4.0 / 3.0;
    if (Close(a, 16.0 / 9.0))
        return 16.0 / 9.0;
    static const int kVideoSizes[][2] = {{720, 576}, {720, 480}, {720, 486}, {704, 576}, {704, 480},
                                         {352, 288}, {352, 240}, {768, 576}, {640, 480}};
    for (const auto& s : kVideoSizes)
        if (s[0] == w && s[1] == h)
            return 4.0 / 3.0;
    return a;
}

// ---- FileDib

bool FileDib::Load(const std::string& file) {
    // The error_code overloads answer false for a missing or unreachable file instead of throwing.
    std::error_code error;
    if (file.empty() || !std::filesystem::is_regular_file(file, error) || std::filesystem::file_size(file, error) == 0)
        return false;
    if (LoadFromFile(file))
        return true;
    const std::string e = Lower(ExtensionOf(file));
    // A refused or empty frame falls through to the kit, but a frame that was delivered and cannot
    // be attached ends the load.
    if ((e == ".avi" || e == ".mpg") && g_frame_callback) {
        std::vector<std::uint8_t> packed;
        if (g_frame_callback(file, &packed) && !packed.empty()) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, packed.size());
            if (!block)
                return false;
            if (void* p = GlobalLock(block)) {
                std::memcpy(p, packed.data(), packed.size());
                GlobalUnlock(block);
                if (AttachGlobal(block))
                    return true;
            }
            // Reached when the lock or the attach failed. After a successful attach the block
            // belongs to the bitmap and must not be freed here.
            GlobalFree(block);
            return false;
        }
    }
    Clear();
    imaging::PictureInfo info;
    if (imaging::FileInfo(file, &info) < 0)
        return false;
    // Tested on the file's information before decoding, so an oversized picture never costs its
    // memory. Exactly 32000000 bytes still passes.
    if (info.size_in_memory > kMaxPictureMemory)
        return false;
    HGLOBAL packed = nullptr;
    if (imaging::LoadBitmap(file, 0, &packed) < 0 || !packed)
        return false;
    if (AttachGlobal(packed))
        return true;
    GlobalFree(packed);
    return false;
}

void FileDib::Clear() { Create(0, 0, 32); }

// A bitmap without header or pixels gives an empty vector, which ReadIntoFbuf reports as a failed
// conversion.
std::vector<std::uint8_t> FileDib::Packed() const {
    std::vector<std::uint8_t> out;
    if (!Info() || !Bits())
        return out;
    const std::size_t header = HeaderSize(), image = ImageSize();
    out.resize(header + image);
    std::memcpy(out.data(), Info(), header);
    std::memcpy(out.data() + header, Bits(), image);
    return out;
}

// ---- PICTURE_FILE

PICTURE_FILE::~PICTURE_FILE() {
    Close();
    // Without this, CurrentPicture would hand out a pointer to a destroyed reader.
    if (g_current == this)
        g_current = nullptr;
}

// The type starts as unsupported and stays so on each early return, which makes ReadIntoFbuf
// answer null after a failed open. An empty path fails without an error text.
void PICTURE_FILE::Open(const std::string& file, std::int32_t album, bool keep) {
    Close();
    path = file;
    album_value = album;
    keep_open = keep;
    size_record = SizeBox{};
    error_text.clear();
    type = kPictureUnsupported;
    if (path.empty())
        return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        error_text = "Cannot open " + path;
        return;
    }
    _open = true;
    type = PictureTypeOf(ExtensionOf(path), 0, 0);
    if (type != kPictureUnsupported) {
        file_length = std::uint32_t(std::filesystem::file_size(path, error));
        const auto written = std::filesystem::last_write_time(path, error);
        // Seconds since the file clock's own epoch, which need not be 1970, so compare it with
        // times obtained the same way.
        file_time = std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
        // Every readable picture is read by the kit's route.
        type = kPictureKit;
        if (image.Load(path)) {
            width = image.Width();
            height = image.Height();
            has_alpha = image.BitCount() == 32;
        } else {
            type = kPictureUnsupported;
            error_text = "Cannot read the picture " + path;
        }
    }
    // The snapped aspect is stored beside the true pixel size: 720 x 576 is recorded with 4:3, not
    // 1.25.
    if (type != kPictureUnsupported && size_record.IsEmpty() && height != 0)
        size_record = SizeBox{width, height, SnapPictureAspect(width, height)};
    if (!keep_open)
        Close();
    else if (!g_current)
        g_current = this;
}

// Lowers the flag and nothing else. Bitmap, type and sizes stay, so a picture opened without
// keep-open can still be read.
void PICTURE_FILE::Close() { _open = false; }

KPTR<FBUF> PICTURE_FILE::ReadIntoFbuf() {
    if (type == kPictureUnsupported || width <= 0 || height <= 0)
        return nullptr;
    const std::vector<std::uint8_t> packed = image.Packed();
    KPTR<FBUF> buffer = new FBUF(width, height);
    if (packed.empty() || !buffer->LoadDib(packed.data(), packed.size())) {
        error_text = "The picture " + path + " could not be converted";
        return nullptr;
    }
    if (!has_alpha) {
        buffer->FillAlpha(255);
        return buffer;
    }
    // The scan stops after the first row with a nonzero alpha. If none is found it has covered the
    // whole picture, so any_colour is then complete: pixels such as 0x00FF0000 become opaque,
    // while an entirely zero picture stays transparent.
    bool any_alpha = false, any_colour = false;
    for (int y = 0; y < height && !any_alpha; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = buffer->Row(y)[x];
            any_alpha |= (p >> 24) != 0;
            any_colour |= p != 0;
        }
    if (!any_alpha && any_colour)
        buffer->FillAlpha(255);  // an alpha channel of zeros is taken as absent
    else
        buffer->Premultiply();
    return buffer;
}

KPTR<FBUF> PICTURE_FILE::ReadScaled(const SizeBox& size) {
    KPTR<FBUF> buffer = ReadIntoFbuf();
    // Null is passed on, and a picture already of the requested size skips resampling.
    if (!buffer || size_record == size)
        return buffer;
    return buffer->Resample(size, size_record, 2, false, path.c_str());
}

KPTR<GLYPH> PICTURE_FILE::MakeGlyph(const SizeBox& size) {
    const std::string key = Lower(path);
    if (g_rendering.count(key)) {
        // The whole set is emptied because the exception unwinds through the outer calls too;
        // their erase of a key already gone does nothing.
        g_rendering.clear();
        error_text = ModelMessage(kMsgPictureRefersToItself, path.c_str());
        ShowMessage(error_text);
        throw GLYPH_EXCEPTION(error_text);
    }
    g_rendering.insert(key);
    KPTR<GLYPH> glyph;
    try {
        if (KPTR<FBUF> buffer = ReadScaled(size)) {
            const SizeBox frame = size;
            KPTR<PIXARR> array = PIXARR::FromFbuf(*buffer, &frame);
            if (array) {
                glyph = new GLYPH;
                glyph->AddPixelArray(array.get());
                glyph->complete = 1;
                glyph->UpdateSize();
            }
        }
    } catch (...) {
        // A picture that failed to render (out of memory) is not being rendered any more.
        g_rendering.erase(key);
        throw;
    }
    g_rendering.erase(key);
    // A picture refused without an error text gives null silently.
    if (!glyph && !error_text.empty())
        ShowMessage(error_text);
    return glyph;
}

void PICTURE_FILE::FitAspect(double* w, double* h) const {
    const double aspect = size_record.aspect;
    if (aspect == 0 || !w || !h || *h == 0)
        return;
    // With aspect 4:3, a 400 x 200 box is too wide and becomes about 266.7 x 200; a 200 x 200 box
    // is too tall and becomes 200 x 150.
    if (*w / *h > aspect)
        *w = *h * aspect;
    else
        *h = *w / aspect;
}

PICTURE_FILE* CurrentPicture(const std::string& path) {
    return g_current && Lower(g_current->path) == Lower(path) ? g_current : nullptr;
}

}  // namespace fw::titler
