/*
 * Keeps a device-independent bitmap as a header with its colour table plus the pixel bits, and
 * converts it to and from BMP files, archives, packed memory and global handles. CheckDibHeader
 * bounds a header's sizes and yields the layout by which the loaders allocate and copy. _flags and
 * _global record what memory the object owns, in one block or two, and Free acts on them. Create,
 * CreateCopy and the loaders start with Free, so an object can be refilled, but not from its own
 * memory. Pixel access goes through RowAddress, which hides the stored row order.
 */
#include "common/bitmap/dib.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <bit>
#include <new>
#include <vector>

#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "common/bitmap/xbitmap.h"
#include "common/bitmap/xpalette.h"
#include "platform/system/atomic_file.h"

namespace fw {

IMPLEMENT_SERIAL(Dib, CObject, VERSIONABLE_SCHEMA | 1)

namespace {

// Header fields larger than these describe no picture the program makes or reads.
constexpr DWORD kMaxHeaderSize = 4096;
// The limit keeps the size sums far inside 64 bits: 65536 pixels of 32 bits make a row of 2^18
// bytes, and 65536 such rows make 2^34, which CheckDibHeader can then compare with kMaxDibBytes.
constexpr LONG kMaxSide = 1 << 16;
constexpr double k16x9 = 16.0 / 9.0;

bool KnownDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// The table length that a biClrUsed of 0 stands for. Depths without a default table, such as 16,
// 24 and 32, answer 0.
std::uint64_t DefaultColorCount(int bits) {
    switch (bits) {
        case 1: return 2;
        case 4: return 16;
        case 8: return 256;
        default: return 0;
    }
}

// Written field by field, because the file form has no gap behind the two-byte bfType while a
// structure in memory may be padded there.
void WriteFileHeader(CFile* file, const BITMAPFILEHEADER& h) {
    BYTE raw[kFileHeaderSize];
    auto put16 = [&](int at, WORD v) { raw[at] = v & 0xFF; raw[at + 1] = v >> 8; };
    auto put32 = [&](int at, DWORD v) {
        for (int i = 0; i < 4; ++i) raw[at + i] = (v >> (8 * i)) & 0xFF;
    };
    put16(0, h.bfType);
    put32(2, h.bfSize);
    put16(6, h.bfReserved1);
    put16(8, h.bfReserved2);
    put32(10, h.bfOffBits);
    file->Write(raw, sizeof raw);
}

// The 40 bytes of a header, field by field, little-endian.
void HeaderToBytes(const BITMAPINFOHEADER& h, BYTE out[kInfoHeaderSize]) {
    auto put32 = [&](int at, DWORD v) {
        for (int i = 0; i < 4; ++i) out[at + i] = (v >> (8 * i)) & 0xFF;
    };
    put32(0, h.biSize);
    put32(4, static_cast<DWORD>(h.biWidth));
    put32(8, static_cast<DWORD>(h.biHeight));
    out[12] = h.biPlanes & 0xFF;
    out[13] = h.biPlanes >> 8;
    out[14] = h.biBitCount & 0xFF;
    out[15] = h.biBitCount >> 8;
    put32(16, h.biCompression);
    put32(20, h.biSizeImage);
    put32(24, static_cast<DWORD>(h.biXPelsPerMeter));
    put32(28, static_cast<DWORD>(h.biYPelsPerMeter));
    put32(32, h.biClrUsed);
    put32(36, h.biClrImportant);
}

BITMAPINFOHEADER HeaderFromBytes(const BYTE in[kInfoHeaderSize]) {
    auto get32 = [&](int at) {
        // Each byte is widened to DWORD before its shift, so a top byte of 0x80 or more does not
        // run into the sign bit of an int.
        return static_cast<DWORD>(in[at]) | (static_cast<DWORD>(in[at + 1]) << 8) |
               (static_cast<DWORD>(in[at + 2]) << 16) | (static_cast<DWORD>(in[at + 3]) << 24);
    };
    BITMAPINFOHEADER h;
    h.biSize = get32(0);
    h.biWidth = static_cast<LONG>(get32(4));
    h.biHeight = static_cast<LONG>(get32(8));
    h.biPlanes = static_cast<WORD>(in[12] | (in[13] << 8));
    h.biBitCount = static_cast<WORD>(in[14] | (in[15] << 8));
    h.biCompression = get32(16);
    h.biSizeImage = get32(20);
    h.biXPelsPerMeter = static_cast<LONG>(get32(24));
    h.biYPelsPerMeter = static_cast<LONG>(get32(28));
    h.biClrUsed = get32(32);
    h.biClrImportant = get32(36);
    return h;
}

// The three masks of a bit-field picture take 12 bytes in place of a colour table. Otherwise an
// 8-bit picture with biClrUsed 0 takes 40 + 4 * 256 = 1064 bytes, and one with 16 colours 40 + 64
// = 104. Nothing is range-checked here; CheckDibHeader forms the same sum in 64 bits.
std::size_t RawHeaderSize(const BITMAPINFOHEADER& h) {
    if (h.biCompression == BI_BITFIELDS) return h.biSize + 12;
    if (h.biClrUsed) return h.biSize + 4 * static_cast<std::size_t>(h.biClrUsed);
    return h.biSize + 4 * DefaultColorCount(h.biBitCount);
}

std::size_t RawStride(const BITMAPINFOHEADER& h) {
    // Bits are rounded up to bytes and bytes to a multiple of 4: 5 pixels of 24 bits are 15 bytes,
    // stored as 16. Compressions that are neither plain nor a board format have no fixed row
    // length and answer 0, which HasRows takes as having no rows.
    if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS)
        return ((static_cast<std::size_t>(h.biBitCount) * static_cast<std::size_t>(std::max<LONG>(h.biWidth, 0)) + 7) / 8 + 3) & ~std::size_t{3};
    if (h.biCompression == kFourccTlvn || h.biCompression == kFourccNbxl) return kBoardRowBytes;
    return 0;
}

std::size_t RawImageSize(const BITMAPINFOHEADER& h) {
    // Only plain RGB is computed, since its biSizeImage may be 0 in a valid header. Any other
    // compression relies on the size that the header states.
    if (h.biCompression != BI_RGB) return h.biSizeImage;
    // The height is widened before it is negated, because the most negative LONG has no positive
    // counterpart in 32 bits.
    const std::uint64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    return static_cast<std::size_t>(rows * RawStride(h));
}

}  // namespace

// Decides whether a header describes a picture that can be held, and works out its layout.
// `bytes_after_header` is how much the source holds behind the first 40 bytes. `layout` may be
// null and is written only on success, so a caller must not read it after false.
bool CheckDibHeader(const BITMAPINFOHEADER& h, DibLayout* layout, std::size_t bytes_after_header) {
    if (h.biSize < kInfoHeaderSize || h.biSize > kMaxHeaderSize) return false;
    if (h.biWidth <= 0 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight < -kMaxSide || h.biHeight > kMaxSide)
        return false;
    const int bits = h.biBitCount;
    switch (h.biCompression) {
        case BI_RGB:
            if (!KnownDepth(bits)) return false;
            break;
        case BI_RLE8:
            // Run-length pictures are stored bottom-up only, so a negative height is refused.
            if (bits != 8 || h.biHeight < 0) return false;
            break;
        case BI_RLE4:
            if (bits != 4 || h.biHeight < 0) return false;
            break;
        case BI_BITFIELDS:
            if (bits != 16 && bits != 32) return false;
            break;
        default:
            // A compression unknown here passes on its stated size alone. Its stride is 0 unless
            // it is one of the two board formats.
            if (bits == 0 || bits > 32) return false;
            break;
    }
    // A table may not hold more colours than the depth can index: 17 entries for 4 bits are
    // refused. Above 8 bits the table only suggests colours, and up to 256 are accepted.
    if (bits <= 8 && h.biClrUsed > DefaultColorCount(bits)) return false;
    if (bits > 8 && h.biClrUsed > 256) return false;
    const std::uint64_t header_size = h.biCompression == BI_BITFIELDS
                                          ? std::uint64_t{h.biSize} + 12
                                          : std::uint64_t{h.biSize} + 4 * std::uint64_t{h.biClrUsed ? h.biClrUsed : DefaultColorCount(bits)};
    const std::uint64_t rows = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
    const std::uint64_t stride = RawStride(h);
    const std::uint64_t image_size = h.biCompression == BI_RGB ? rows * stride : h.biSizeImage;
    // The size of these pictures comes from the header instead of being computed. It has to cover
    // every row, because RowAddress steps by the stride and not by the stated size.
    if (h.biCompression == BI_BITFIELDS && image_size < rows * stride) return false;
    if ((h.biCompression == kFourccTlvn || h.biCompression == kFourccNbxl) && image_size < rows * stride) return false;
    if (header_size + image_size > kMaxDibBytes) return false;
    // The 40 bytes already read are taken off. A 2 x 2 picture of 24 bits has rows of 8 bytes, so
    // 40 + 16 - 40 = 16 bytes must follow. biSize was checked to be at least 40, so the
    // subtraction cannot wrap.
    if (header_size + image_size - kInfoHeaderSize > bytes_after_header) return false;
    if (layout) {
        layout->header_size = static_cast<std::size_t>(header_size);
        layout->stride = static_cast<std::size_t>(stride);
        layout->image_size = static_cast<std::size_t>(image_size);
    }
    return true;
}

namespace {

// A BMP file's bitmap header, whatever its size, as the 40-byte header this class keeps, with where
// its colour table lies and the channel masks of a bit-field picture.
struct BmpHeader {
    BITMAPINFOHEADER header;
    // A position in the file, counted from its beginning and not from the start of the bitmap. It
    // lies behind any masks that follow the header.
    std::uint64_t table_at = 0;
    // Stays 0 for pictures deeper than 8 bits, whose table is skipped and not read.
    DWORD entries = 0;
    DWORD entry_size = 4;
    DWORD masks[4] = {};  // red, green, blue, alpha
    DWORD passed_over = 0;  // bytes of a table that the picture does not use
};

constexpr DWORD kCoreHeaderSize = 12;
constexpr DWORD kOs2HeaderSize = 64;
// Stands for a bit-field picture with a fourth mask, for alpha. It does not outlive ReadBmpHeader,
// which stores BI_BITFIELDS in its place and keeps the fourth mask in `masks`.
constexpr DWORD kAlphaBitFields = 6;
// The headers that carry the masks themselves: after the 40 bytes, red, green, blue (52 bytes on),
// then alpha (56 bytes on).
constexpr DWORD kMasksInHeader = 52;
constexpr DWORD kAlphaMaskInHeader = 56;

DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Reads the header behind the file header at `at`. False, with a line in the log, for a header no
// BMP file has or a compression whose pixels this class cannot place (JPEG, PNG, Huffman, 24-bit
// runs).
bool ReadBmpHeader(CFile* file, std::uint64_t at, std::uint64_t length, BmpHeader* bmp) {
    BYTE size_raw[4];
    if (file->Read(size_raw, 4) != 4) return false;
    const DWORD size = Get32(size_raw);
    // Headers of 16 to 39 bytes are accepted as shortened forms, whose absent fields count as 0.
    // The 12-byte header is let through by itself because its fields are laid out differently.
    if (size != kCoreHeaderSize && (size < 16 || size > kMaxHeaderSize || at + size > length)) {
        TracePrintf("Dib::Load: a bitmap header of %u bytes is none of a BMP file's\n", static_cast<unsigned>(size));
        return false;
    }
    // The buffer is zeroed and at least 56 bytes long, so that HeaderFromBytes can read all 40
    // bytes, and the mask reads below their places, even when the file's header is shorter.
    std::vector<BYTE> raw(std::max<std::size_t>(size, kAlphaMaskInHeader), 0);
    std::memcpy(raw.data(), size_raw, 4);
    if (file->Read(raw.data() + 4, size - 4) != size - 4) return false;
    BITMAPINFOHEADER& h = bmp->header;
    if (size == kCoreHeaderSize) {
        // The oldest header: 16-bit sizes, and colour entries of three bytes.
        h = BITMAPINFOHEADER{};
        // Both sides are unsigned 16-bit numbers here, so the height cannot be negative and such a
        // picture is bottom-up.
        h.biWidth = raw[4] | (raw[5] << 8);
        h.biHeight = raw[6] | (raw[7] << 8);
        h.biPlanes = static_cast<WORD>(raw[8] | (raw[9] << 8));
        h.biBitCount = static_cast<WORD>(raw[10] | (raw[11] << 8));
        h.biCompression = BI_RGB;
        bmp->entry_size = 3;
    } else {
        h = HeaderFromBytes(raw.data());
        // The second OS/2 header numbers its compressions otherwise past the run lengths: 3 is
        // Huffman coding and 4 runs of 24-bit pixels.
        const bool os2 = size == kOs2HeaderSize || size < kInfoHeaderSize;
        if (os2 && h.biCompression != BI_RGB && h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4) {
            TracePrintf("Dib::Load: OS/2 compression %u is not read\n", static_cast<unsigned>(h.biCompression));
            return false;
        }
    }
    // The kept header is 40 bytes from here on. The file's own size is still needed to find what
    // follows it, hence `size` and not biSize in the next step.
    h.biSize = kInfoHeaderSize;
    bmp->table_at = at + size;
    if (h.biCompression == BI_BITFIELDS || h.biCompression == kAlphaBitFields) {
        const int count = h.biCompression == kAlphaBitFields ? 4 : 3;
        // Masks inside the header lie at bytes 40, 44, 48 and, from 56 bytes on, 52. With a
        // shorter header they are the next bytes of the file, 12 or 16 of them, and the colour
        // table starts that much later.
        if (size >= kMasksInHeader) {
            for (int i = 0; i < 3; ++i) bmp->masks[i] = Get32(&raw[kInfoHeaderSize + 4 * i]);
            if (size >= kAlphaMaskInHeader) bmp->masks[3] = Get32(&raw[kInfoHeaderSize + 12]);
        } else {
            BYTE masks[16] = {};
            if (file->Read(masks, 4 * count) != static_cast<UINT>(4 * count)) return false;
            for (int i = 0; i < count; ++i) bmp->masks[i] = Get32(&masks[4 * i]);
            bmp->table_at += 4 * count;
        }
        h.biCompression = BI_BITFIELDS;
        h.biClrUsed = 0;
    } else if (h.biCompression != BI_RGB && h.biCompression != BI_RLE8 && h.biCompression != BI_RLE4) {
        // Any other code names no pixels that this reader could place: its rows would all be read
        // from the start of a block of whatever size the header gives.
        TracePrintf("Dib::Load: compression 0x%X is none of a BMP file's\n", static_cast<unsigned>(h.biCompression));
        return false;
    }
    if (h.biBitCount <= 8) {
        if (h.biClrUsed > DefaultColorCount(h.biBitCount)) {
            TracePrintf("Dib::Load: %u colours for %u bits\n", static_cast<unsigned>(h.biClrUsed), h.biBitCount);
            return false;
        }
        bmp->entries = h.biClrUsed ? h.biClrUsed : static_cast<DWORD>(DefaultColorCount(h.biBitCount));
    } else {
        // A table behind a deeper picture only suggests colours for a palette screen: it is passed over.
        if (h.biClrUsed > 256) {
            TracePrintf("Dib::Load: %u colours suggested\n", static_cast<unsigned>(h.biClrUsed));
            return false;
        }
        // Kept as a byte count, because Load needs it to find the pixels when the file header
        // gives no offset. With biClrUsed cleared, the kept header has no table.
        bmp->passed_over = 4 * h.biClrUsed;
        h.biClrUsed = 0;
    }
    return true;
}

}  // namespace

Dib::Dib(BITMAPINFO* info, BYTE* bits) {
    if (info) Attach(info, bits);
}

Dib::Dib(int width, int height, int bit_count) { Create(width, height, bit_count, false); }

Dib::Dib(int width, int height, int bit_count, DWORD compression) {
    if (width == 0 || height == 0 || bit_count == 0) return;
    BYTE* block = AllocateBlock(kInfoHeaderSize + 4);
    if (!block) return;
    std::memset(block, 0, kInfoHeaderSize + 4);
    auto* info = reinterpret_cast<BITMAPINFO*>(block);
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = kInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bit_count);
    h.biCompression = compression;
    const std::size_t rows = static_cast<std::size_t>(std::abs(height));
    if (compression == BI_RGB || compression == BI_BITFIELDS)
        h.biSizeImage = static_cast<DWORD>(RawStride(h) * rows);
    else if (compression == kFourccTlvn || compression == kFourccNbxl)
        h.biSizeImage = static_cast<DWORD>(kBoardRowBytes * rows);
    _info = info;
    _flags |= kOwnsInfo;
    // At least one byte is asked for, so that a picture whose size is 0 still gets a block of its
    // own and a non-null _bits.
    _bits = AllocateBlock(std::max<std::size_t>(h.biSizeImage, 1));
    if (_bits) _flags |= kOwnsBits;
    _aspect = static_cast<double>(width) / height;
}

Dib::~Dib() { Dib::Free(); }

// Answers null instead of throwing when memory runs out, so each caller tests the result. A block
// from here goes back through FreeBlock, which accepts null.
BYTE* Dib::AllocateBlock(std::size_t size) { return static_cast<BYTE*>(::operator new(size, std::nothrow)); }
void Dib::FreeBlock(BYTE* block) { ::operator delete(block); }

// Releases what the object owns and returns its fields to their defaults. A global block holds
// header and bits together and carries no ownership flags, so it is unlocked and freed by itself.
// Memory that Attach borrowed has neither a flag nor a handle: its pointers are dropped and the
// memory stays with its owner. Aspect, colour usage and user value are reset too, so a caller sets
// them after this call, not before.
void Dib::Free() {
    if (_global) {
        GlobalUnlock(_global);
        GlobalFree(_global);
        _global = nullptr;
        _info = nullptr;
        _bits = nullptr;
    }
    // A single block holds the bits behind the header when only the header is owned.
    if (_flags & kOwnsBits) FreeBlock(_bits);
    if (_flags & kOwnsInfo) FreeBlock(reinterpret_cast<BYTE*>(_info));
    delete std::exchange(_bitmap, nullptr);
    _is_resource = false;
    _info = nullptr;
    _bits = nullptr;
    _flags = 0;
    _color_usage = DIB_RGB_COLORS;
    _aspect = kDefaultAspect;
    _user_value = 0;
}

int Dib::Width() const {
    if (!_info) {
        TracePrintf("Dib::Width(), error: bitmap info = NULL\n");
        return 0;
    }
    return _info->bmiHeader.biWidth;
}

int Dib::Height() const {
    if (!_info) {
        TracePrintf("Dib::Height(), error: bitmap info = NULL\n");
        return 0;
    }
    // The sign of biHeight tells only the row order, so it is dropped here; IsTopDown answers for
    // the order.
    return std::abs(_info->bmiHeader.biHeight);
}

int Dib::ColorCount() const {
    if (!_info) return 0;
    const auto& h = _info->bmiHeader;
    // The cap matters for an attached header, which has gone through no check: loops over the
    // table and copies into arrays of 256 entries rely on it.
    if (h.biClrUsed) return static_cast<int>(std::min<DWORD>(h.biClrUsed, 256));
    return static_cast<int>(DefaultColorCount(h.biBitCount));
}

std::size_t Dib::HeaderSize() const { return _info ? RawHeaderSize(_info->bmiHeader) : 0; }
std::size_t Dib::Stride() const { return _info ? RawStride(_info->bmiHeader) : 0; }
std::size_t Dib::ImageSize() const { return _info ? RawImageSize(_info->bmiHeader) : 0; }

int Dib::PixelSize() const {
    switch (BitCount()) {
        case 1:
        case 4:
        case 8: return 1;
        case 16: return 2;
        case 24: return 3;
        case 32: return 4;
        default: TracePrintf("Dib::PixelSize: unexpected biBitCount\n"); return 1;
    }
}

// The address right behind a 40-byte header. What lies there depends on the picture: colours, the
// three masks of a bit-field picture, or 16-bit indices when the colour usage is DIB_PAL_COLORS.
RGBQUAD* Dib::Palette() const {
    return _info ? reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(_info) + kInfoHeaderSize) : nullptr;
}

// Tells whether the pixels can be walked row by row: the stride has to be known and the stated
// size has to cover all rows. Run-length pictures fail on the first condition.
bool Dib::HasRows() const {
    const std::size_t stride = Stride();
    return IsValid() && stride > 0 && stride * static_cast<std::size_t>(Height()) <= ImageSize();
}

BYTE* Dib::RowAddress(int y) const {
    if (!IsValid() || y < 0 || y >= Height()) return nullptr;
    // Row 0 is the top of the picture in either order. In a bottom-up picture 4 rows high, y = 0
    // is the stored row 3 and y = 3 the stored row 0.
    const std::size_t row = IsTopDown() ? static_cast<std::size_t>(y) : static_cast<std::size_t>(Height() - 1 - y);
    return _bits + row * Stride();
}

BYTE* Dib::PixelAddress(int x, int y) const {
    if (!IsValid() || x < 0 || x >= Width() || y < 0 || y >= Height()) {
        TracePrintf("Dib::PixelAddress invalid pixel\n");
        return nullptr;
    }
    return RowAddress(y) + static_cast<std::size_t>(x) * PixelSize();
}

DWORD Dib::GetPixelValue(int x, int y) const {
    const BYTE* p = PixelAddress(x, y);
    if (!p) return 0;
    // The byte order depends on the depth. Bytes 10 20 30 (hex) of a 24-bit pixel give 0x102030,
    // the first byte highest, while bytes 10 20 30 40 of a 32-bit pixel give 0x40302010.
    // SetPixelValue uses the same orders, so a value read can be written back unchanged at the
    // same depth.
    switch (PixelSize()) {
        case 1: return p[0];
        case 2: return static_cast<DWORD>(p[0] | (p[1] << 8));
        case 3: return (static_cast<DWORD>(p[0]) << 16) | (static_cast<DWORD>(p[1]) << 8) | p[2];
        default: return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
                        (static_cast<DWORD>(p[3]) << 24);
    }
}

void Dib::SetPixelValue(int x, int y, DWORD v) {
    BYTE* p = PixelAddress(x, y);
    if (!p) return;
    switch (PixelSize()) {
        case 1: p[0] = v & 0xFF; break;
        case 2: p[0] = v & 0xFF; p[1] = (v >> 8) & 0xFF; break;
        case 3: p[0] = (v >> 16) & 0xFF; p[1] = (v >> 8) & 0xFF; p[2] = v & 0xFF; break;
        default:
            for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
    }
}

// The return value tells whether the format was recognised, the out-parameter which one it is.
// This test is stricter than Get16BitFormat: a bit-field picture must also state a biClrUsed of 3.
bool Dib::Is555(bool* is_555) const {
    *is_555 = true;
    if (BitCount() == 16 && Compression() == BI_BITFIELDS && _info->bmiHeader.biClrUsed != 3) return false;
    return Get16BitFormat(is_555);
}

bool Dib::Get16BitFormat(bool* is_555) const {
    *is_555 = true;
    if (BitCount() != 16) return false;
    // Plain RGB at 16 bits is 5-5-5 by definition and carries no masks, so the table must not be
    // read for it.
    if (Compression() == BI_RGB) return true;
    if (Compression() != BI_BITFIELDS) return false;
    const auto* masks = reinterpret_cast<const DWORD*>(Palette());
    if (masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) return true;
    if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) {
        *is_555 = false;
        return true;
    }
    return false;
}

void Dib::SetAspectRatio(double aspect, bool explicit_aspect) {
    _aspect = aspect;
    SetFlag(kAspectSet, explicit_aspect);
}

bool Dib::GetAspectRatioIfSet(double* aspect) const {
    *aspect = _aspect;
    return (_flags & kAspectSet) != 0;
}

bool Dib::IsAspect16x9() const { return std::fabs(_aspect - k16x9) < 0.0017777777777777776; }

// Makes an empty picture in one block: header, colour table, bits. The rows are stored bottom-up
// even for a negative height, since only its absolute value is used. The table is zeroed but the
// pixels are not, so the caller has to fill them.
bool Dib::Create(int width, int height, int bit_count, bool palette_indices) {
    Free();
    if (width <= 0 || height == 0 || bit_count <= 0) return false;
    BITMAPINFOHEADER h;
    h.biSize = kInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = std::abs(height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bit_count);
    h.biCompression = BI_RGB;
    DibLayout layout;
    if (!CheckDibHeader(h, &layout)) return false;
    h.biSizeImage = static_cast<DWORD>(layout.image_size);
    BYTE* block = AllocateBlock(layout.header_size + layout.image_size);
    if (!block) return false;
    std::memset(block, 0, layout.header_size);
    std::memcpy(block, &h, kInfoHeaderSize);
    _info = reinterpret_cast<BITMAPINFO*>(block);
    _bits = block + layout.header_size;
    // Only the header counts as owned although the bits were allocated too: they lie in the same
    // block, and a second flag would make Free release a pointer into its middle.
    _flags = kOwnsInfo;
    _aspect = static_cast<double>(width) / std::abs(height);
    if (bit_count <= 8 && palette_indices) {
        _color_usage = DIB_PAL_COLORS;
        // The table becomes the identity, index i naming palette colour i. GetPaletteRGB depends
        // on that, as it reads the application palette without looking at these indices.
        auto* indices = reinterpret_cast<WORD*>(Palette());
        for (int i = 0; i < ColorCount(); ++i) indices[i] = static_cast<WORD>(i);
    }
    return true;
}

bool Dib::CreateForFourcc(DWORD fourcc) {
    BITMAPINFOHEADER h;
    h.biWidth = 160;
    h.biHeight = 120;
    h.biCompression = fourcc;
    if (fourcc == kFourccTlvn) {
        h.biBitCount = 24;
        h.biSizeImage = 12600;
    } else if (fourcc == kFourccNbxl) {
        h.biBitCount = 24;
        h.biSizeImage = 6300;
    } else if (fourcc == kFourccYvu9) {
        // At 9 bits a pixel, 160 x 120 pixels take 19200 * 9 / 8 = 21600 bytes.
        h.biBitCount = 9;
        h.biSizeImage = 21600;
    } else {
        return false;
    }
    return CreateFromHeader(&h);
}

// Header and bits get a block each, and both ownership flags. Only the 40 header bytes are copied,
// so colours or masks behind them are 0 until the caller fills them in, and the pixels are not
// set. `header` must not point into this picture, because Free runs before it is read.
bool Dib::CreateFromHeader(const BITMAPINFOHEADER* header) {
    if (!header) return false;
    Free();
    DibLayout layout;
    if (!CheckDibHeader(*header, &layout)) {
        TracePrintf("Dib::CreateFromHeader: refused header\n");
        return false;
    }
    // The copy keeps room for the header's colour table, so a palettised picture can be described.
    BYTE* block = AllocateBlock(layout.header_size);
    if (!block) return false;
    std::memset(block, 0, layout.header_size);
    std::memcpy(block, header, kInfoHeaderSize);
    auto* info = reinterpret_cast<BITMAPINFO*>(block);
    _info = info;
    _flags = kOwnsInfo;
    _bits = AllocateBlock(std::max<std::size_t>(layout.image_size, 1));
    // The header block is already marked as owned at this point, so the next Free releases it even
    // though the picture has no bits.
    if (!_bits) return false;
    _flags |= kOwnsBits;
    if (header->biCompression == BI_RGB) _info->bmiHeader.biSizeImage = static_cast<DWORD>(layout.image_size);
    return true;
}

bool Dib::CreateFromBitmap(const BITMAP& bitmap, CDC* /*dc*/) {
    Free();
    BITMAPINFOHEADER h;
    h.biWidth = bitmap.bmWidth;
    // The negative height marks the rows as top-down, the order in which a BITMAP holds them, so
    // row y of the source goes to row y here.
    h.biHeight = -bitmap.bmHeight;
    h.biPlanes = 1;
    // Planes are folded into the depth: 4 planes of 1 bit become 4 bits, and a plane count of 0 is
    // taken as 1.
    h.biBitCount = static_cast<WORD>(bitmap.bmBitsPixel * std::max<WORD>(bitmap.bmPlanes, 1));
    DibLayout layout;
    if (!CheckDibHeader(h, &layout)) return false;
    h.biSizeImage = static_cast<DWORD>(layout.image_size);
    BYTE* block = AllocateBlock(layout.header_size + layout.image_size);
    if (!block) {
        TracePrintf("Dib::CreateFromBitmap #1: Allocate failed\n");
        return false;
    }
    std::memset(block, 0, layout.header_size);
    std::memcpy(block, &h, kInfoHeaderSize);
    _info = reinterpret_cast<BITMAPINFO*>(block);
    _bits = block + layout.header_size;
    _flags = kOwnsInfo;
    _aspect = static_cast<double>(Width()) / Height();
    if (bitmap.bmBits) {
        // The description's rows are bmWidthBytes long; ours are padded to 32 bits.
        const std::size_t row = std::min<std::size_t>(layout.stride, static_cast<std::size_t>(std::max<LONG>(bitmap.bmWidthBytes, 0)));
        for (int y = 0; y < Height(); ++y)
            std::memcpy(RowAddress(y), static_cast<const BYTE*>(bitmap.bmBits) + static_cast<std::size_t>(y) * bitmap.bmWidthBytes, row);
    } else {
        std::memset(_bits, 0, layout.image_size);
    }
    return true;
}

// Borrows the memory: no ownership flag is set, so the caller must keep it alive as long as this
// object uses it. Without `bits` the pixels are taken to follow the header and its table directly.
// The header is not checked, so it must already be a sound one.
bool Dib::Attach(BITMAPINFO* info, BYTE* bits) {
    Free();
    if (!info) return false;
    _info = info;
    _bits = bits ? bits : reinterpret_cast<BYTE*>(info) + HeaderSize();
    return true;
}

// Takes over `global` whatever the outcome: a block that cannot be locked or is refused is freed
// here, so the caller must not free it after false. The picture held so far survives such a
// refusal, because it is dropped only in Attach. An accepted block stays locked until Free.
bool Dib::AttachGlobal(HGLOBAL global) {
    if (!global) return false;
    void* packed = GlobalLock(global);
    if (!packed) {
        GlobalFree(global);
        return false;
    }
    const std::size_t size = GlobalSize(global);
    DibLayout layout;
    if (size < kInfoHeaderSize ||
        !CheckDibHeader(*static_cast<const BITMAPINFOHEADER*>(packed), &layout, size - kInfoHeaderSize)) {
        GlobalUnlock(global);
        GlobalFree(global);
        return false;
    }
    // Attach has to run before _global is set. It calls Free, which would otherwise release the
    // very block being attached.
    Attach(static_cast<BITMAPINFO*>(packed), nullptr);
    _global = global;
    return true;
}

// Copies header and bits into two owned blocks. The sizes are taken from the header as it stands,
// so `info` and `bits` must describe memory that is really that large. There is no return value:
// null input or a failed allocation leaves the object empty.
void Dib::CreateCopy(const BITMAPINFO* info, const BYTE* bits) {
    Free();
    if (!info || !bits) return;
    const std::size_t header_size = RawHeaderSize(info->bmiHeader);
    const std::size_t image_size = RawImageSize(info->bmiHeader);
    auto* copy = reinterpret_cast<BITMAPINFO*>(AllocateBlock(header_size));
    BYTE* copy_bits = AllocateBlock(std::max<std::size_t>(image_size, 1));
    if (!copy || !copy_bits) {
        // Either block may be the one that failed; FreeBlock accepts the null one, so a single
        // branch covers both cases.
        FreeBlock(reinterpret_cast<BYTE*>(copy));
        FreeBlock(copy_bits);
        return;
    }
    std::memcpy(static_cast<void*>(copy), info, header_size);
    std::memcpy(copy_bits, bits, image_size);
    _info = copy;
    _bits = copy_bits;
    _flags = kOwnsInfo | kOwnsBits;
}

bool Dib::CreateFromPacked(const void* packed, std::size_t size) {
    Free();
    if (!packed || size < kInfoHeaderSize) return false;
    // Copied into a local first, since packed memory need not be aligned for the header structure.
    BITMAPINFOHEADER h{};
    std::memcpy(&h, packed, kInfoHeaderSize);
    DibLayout layout;
    if (!CheckDibHeader(h, &layout, size - kInfoHeaderSize)) {
        TracePrintf("Dib::CreateFromPacked: damaged BITMAPINFOHEADER\n");
        return false;
    }
    BYTE* block = AllocateBlock(layout.header_size + layout.image_size);
    if (!block) return false;
    // One copy is enough, because the packed form has the same order as the block kept here:
    // header, table, bits.
    std::memcpy(block, packed, layout.header_size + layout.image_size);
    _info = reinterpret_cast<BITMAPINFO*>(block);
    _bits = block + layout.header_size;
    _flags = kOwnsInfo;
    return true;
}

// `target` must be another object: it is emptied before this one is read. The ownership flags are
// left to CreateCopy, and only flags that describe the picture are carried over. Colour usage and
// user value are not; Clone adds them.
void Dib::CopyTo(Dib* target) const {
    target->Free();
    target->CreateCopy(_info, _bits);
    target->_aspect = _aspect;
    target->_flags |= _flags & (kAdditive | kHasAlpha | kAspectSet);
}

Dib* Dib::Clone() const {
    auto* copy = new Dib;
    CopyTo(copy);
    copy->_color_usage = _color_usage;
    copy->_user_value = _user_value;
    return copy;
}

// Moves the memory over without copying it. The source loses its pointers and ownership flags, so
// its own Free later releases nothing. `source` must not be this object, since Free runs first.
// The user value and the flags other than ownership and aspect are not taken.
void Dib::TakeFrom(Dib* source) {
    Free();
    _info = std::exchange(source->_info, nullptr);
    _bits = std::exchange(source->_bits, nullptr);
    _global = std::exchange(source->_global, nullptr);
    _is_resource = std::exchange(source->_is_resource, false);
    _flags = source->_flags & (kOwnsInfo | kOwnsBits);
    source->_flags &= ~(kOwnsInfo | kOwnsBits);
    _color_usage = source->_color_usage;
    _aspect = source->_aspect;
    SetFlag(kAspectSet, (source->_flags & kAspectSet) != 0);
}

// Archive form: header, table and bits as they stand, the aspect marked in the pels-per-metre fields.
void Dib::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        StoreToArchive(ar);
        return;
    }
    // The length of the whole file bounds what a header may claim, whatever the present position.
    // If there is no file or its length cannot be read, kMaxDibBytes remains the bound.
    std::uint64_t limit = kMaxDibBytes;
    if (CFile* file = ar.GetFile()) {
        try {
            limit = std::min<std::uint64_t>(limit, file->GetLength());
        } catch (const CFileException&) {
        }
    }
    LoadFromArchive(ar, limit);
}

void Dib::StoreToArchive(CArchive& ar) {
    if (!IsValid()) return;
    if (IsAspect16x9()) {
        // The mark is written into the picture's own header and stays there after storing, unlike
        // in Save, which marks a copy.
        _info->bmiHeader.biXPelsPerMeter = 16;
        _info->bmiHeader.biYPelsPerMeter = 9;
    }
    BYTE raw[kInfoHeaderSize];
    HeaderToBytes(_info->bmiHeader, raw);
    ar.Write(raw, kInfoHeaderSize);
    ar.Write(reinterpret_cast<const BYTE*>(_info) + kInfoHeaderSize, static_cast<UINT>(HeaderSize() - kInfoHeaderSize));
    ar.Write(_bits, static_cast<UINT>(ImageSize()));
}

// Reports failure by exception, unlike Load: a short or refused picture throws CArchiveException
// and a lack of memory std::bad_alloc. The object was emptied first, so it holds no half-read
// picture then.
void Dib::LoadFromArchive(CArchive& ar, std::uint64_t limit) {
    Free();
    BYTE raw[kInfoHeaderSize];
    const UINT got = ar.Read(raw, kInfoHeaderSize);
    BITMAPINFOHEADER h = HeaderFromBytes(raw);
    if (got == kInfoHeaderSize && h.biSize == 160 && static_cast<DWORD>(h.biWidth) == 160) {
        TracePrintf("Dib::LoadFromArchive: Wrong BITMAPINFOHEADER size: %d, expected: %d\n", 160, 40);
        // The correction has to come before CheckDibHeader, which would count 160 header bytes and
        // place the pixels 120 bytes too far on.
        h.biSize = kInfoHeaderSize;
    }
    if (got < kInfoHeaderSize) CArchiveException::Throw(CArchiveException::badIndex);
    DibLayout layout;
    if (!CheckDibHeader(h, &layout, static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)))) {
        TracePrintf("Dib::LoadFromArchive: damaged BITMAPINFOHEADER\n");
        CArchiveException::Throw(CArchiveException::badIndex);
    }
    BYTE* block = AllocateBlock(layout.header_size + layout.image_size);
    if (!block) {
        TracePrintf("Dib::LoadFromArchive: Allocate failed\n");
        throw std::bad_alloc();
    }
    std::memcpy(block, &h, kInfoHeaderSize);
    const std::size_t rest = layout.header_size + layout.image_size - kInfoHeaderSize;
    if (ar.Read(block + kInfoHeaderSize, static_cast<UINT>(rest)) != rest) {
        // The block does not belong to the object yet, so nothing else would free it once the
        // exception is thrown.
        FreeBlock(block);
        TracePrintf("Dib::LoadFromArchive can't read bits\n");
        CArchiveException::Throw(CArchiveException::badIndex);
    }
    _info = reinterpret_cast<BITMAPINFO*>(block);
    _bits = block + layout.header_size;
    _flags = kOwnsInfo;
    if (h.biXPelsPerMeter == 16 && h.biYPelsPerMeter == 9) SetAspectRatio(16.0 / 9.0, true);
}

// Reads the file header and moves the file past it even when the answer is false. `header` may be
// null, and is filled before the signature is tested.
bool Dib::LoadHeader(CFile* file, BITMAPFILEHEADER* header) {
    BYTE raw[kFileHeaderSize];
    if (file->Read(raw, kFileHeaderSize) != kFileHeaderSize) {
        TracePrintf("Dib::LoadHeader can't read file_header\n");
        return false;
    }
    BITMAPFILEHEADER h;
    h.bfType = static_cast<WORD>(raw[0] | (raw[1] << 8));
    h.bfSize = static_cast<DWORD>(raw[2] | (raw[3] << 8) | (raw[4] << 16) | (static_cast<DWORD>(raw[5]) << 24));
    h.bfOffBits = static_cast<DWORD>(raw[10] | (raw[11] << 8) | (raw[12] << 16) | (static_cast<DWORD>(raw[13]) << 24));
    if (header) *header = h;
    // The letters B (0x42) and M (0x4D), read as a little-endian word.
    return h.bfType == 0x4D42;
}

bool Dib::Load(CFile* file) {
    Free();
    try {
        // The bitmap need not begin the file: the pixel offset of the file header counts from this
        // position, whereas the length is that of the whole file.
        const std::uint64_t start = file->GetPosition();
        const std::uint64_t length = file->GetLength();
        BITMAPFILEHEADER file_header;
        if (!LoadHeader(file, &file_header)) return false;
        BmpHeader bmp;
        if (!ReadBmpHeader(file, start + kFileHeaderSize, length, &bmp)) return false;
        BITMAPINFOHEADER& h = bmp.header;
        // The pixels lie where the file header says; with no offset, right behind the table.
        std::uint64_t bits_at = bmp.table_at + std::uint64_t{bmp.entries} * bmp.entry_size + bmp.passed_over;
        if (file_header.bfOffBits != 0) {
            bits_at = start + file_header.bfOffBits;
            // Refusing this also keeps the subtraction of the two positions further down from
            // wrapping. An offset inside the colour table is allowed and shortens the table.
            if (bits_at < bmp.table_at) {
                TracePrintf("Dib::Load: pixel offset %u inside the header\n", static_cast<unsigned>(file_header.bfOffBits));
                return false;
            }
        }
        // Rows of bit fields take what their size gives, whatever the header says; runs with no
        // size stated take the rest of the file.
        if (h.biCompression == BI_BITFIELDS)
            h.biSizeImage = static_cast<DWORD>(std::min<std::uint64_t>(
                RawStride(h) * static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(h.biHeight))), UINT32_MAX));
        else if ((h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) && h.biSizeImage == 0 && length > bits_at)
            h.biSizeImage = static_cast<DWORD>(std::min<std::uint64_t>(length - bits_at, UINT32_MAX));
        DibLayout layout;
        if (!CheckDibHeader(h, &layout)) {
            TracePrintf("Dib::Load: damaged bitmap header\n");
            return false;
        }
        // Tested before the allocation, so a small file whose header claims a huge picture costs
        // no memory.
        if (bits_at + layout.image_size > length) {
            TracePrintf("Dib::Load: file too short for its pixels\n");
            return false;
        }
        BYTE* block = AllocateBlock(layout.header_size + layout.image_size);
        if (!block) return false;
        std::memset(block, 0, layout.header_size);
        std::memcpy(block, &h, kInfoHeaderSize);
        // The colour table, in entries of four bytes whatever the file's. An entry of four keeps its
        // fourth byte, which no drawing reads but which our own pictures use to carry a strength (a
        // disc menu's highlight keeps its contrast there); the oldest header's entries of three leave
        // it 0. A table that runs into the pixels keeps the entries before them; the rest stay black.
        if (bmp.entries != 0) {
            // With the table at 54 and the pixels at 118 there is room for 64 / 4 = 16 entries, so
            // of 256 stated ones only 16 are read.
            const std::uint64_t room = (bits_at - bmp.table_at) / bmp.entry_size;
            const std::size_t stored = static_cast<std::size_t>(std::min<std::uint64_t>(bmp.entries, room));
            std::vector<BYTE> table(stored * bmp.entry_size);
            file->Seek(static_cast<int64_t>(bmp.table_at), CFile::begin);
            if (file->Read(table.data(), static_cast<uint32_t>(table.size())) != table.size()) {
                FreeBlock(block);
                return false;
            }
            for (std::size_t i = 0; i < stored; ++i)
                std::memcpy(block + kInfoHeaderSize + 4 * i, &table[i * bmp.entry_size], bmp.entry_size);
        } else if (h.biCompression == BI_BITFIELDS) {
            // The masks go where Palette points, in little-endian order, because bit-field
            // pictures carry them there in place of colours.
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 4; ++k) block[kInfoHeaderSize + 4 * i + k] = (bmp.masks[i] >> (8 * k)) & 0xFF;
            }
        }
        file->Seek(static_cast<int64_t>(bits_at), CFile::begin);
        if (file->Read(block + layout.header_size, static_cast<uint32_t>(layout.image_size)) != layout.image_size) {
            FreeBlock(block);
            return false;
        }
        _info = reinterpret_cast<BITMAPINFO*>(block);
        _bits = block + layout.header_size;
        _flags = kOwnsInfo;
        // The fields are set before this call because it reads the pixels through RowAddress. It
        // replaces the picture and resets the aspect, so the 16:9 mark is looked at only
        // afterwards. A loaded bit-field picture thus ends up as plain RGB of 24 or 32 bits.
        if (h.biCompression == BI_BITFIELDS && !UnpackBitFields(bmp.masks)) {
            Free();
            return false;
        }
        if (h.biXPelsPerMeter == 16 && h.biYPelsPerMeter == 9) SetAspectRatio(16.0 / 9.0, true);
        return true;
    } catch (const CFileException&) {
        return false;
    } catch (const CArchiveException&) {
        return false;
    }
}

// Replaces a bit-field picture by a plain one of 24 bits, or 32 if its alpha says something. The
// first pass only looks at alpha to choose the depth; the second converts the pixels.
bool Dib::UnpackBitFields(const DWORD masks[4]) {
    // Each channel as its mask gives it, widened to eight bits.
    struct Channel {
        DWORD mask;
        int shift;
        DWORD top;
    };
    Channel channels[4];
    for (int i = 0; i < 4; ++i) {
        const DWORD m = masks[i];
        // A mask of 0 would count 32 trailing zeros, and shifting a 32-bit value by 32 is
        // undefined, so an absent channel uses a shift of 0.
        const int shift = m ? std::countr_zero(m) : 0;
        channels[i] = {m, shift, m >> shift};
    }
    const auto level = [](const Channel& c, DWORD pixel) -> DWORD {
        if (!c.mask) return 0;
        const DWORD v = (pixel & c.mask) >> c.shift;
        // Scales to 0..255 with rounding. For the mask 0xF800 the shift is 11 and the top 31: a
        // level of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255. The product is formed in 64
        // bits because a wide mask would overflow 32.
        return static_cast<DWORD>((static_cast<std::uint64_t>(v) * 255 + c.top / 2) / c.top);
    };
    const int width = Width(), height = Height(), bytes = BitCount() / 8;
    // Alpha that is all clear is a picture written without it, and so is alpha that is all opaque.
    bool any_clear = false, any_opaque = false, any_between = false;
    if (channels[3].mask) {
        for (int y = 0; y < height; ++y) {
            const BYTE* row = RowAddress(y);
            for (int x = 0; x < width; ++x) {
                DWORD pixel = 0;
                for (int k = 0; k < bytes; ++k) pixel |= static_cast<DWORD>(row[x * bytes + k]) << (8 * k);
                const DWORD a = level(channels[3], pixel);
                any_clear |= a == 0;
                any_opaque |= a == 255;
                any_between |= a != 0 && a != 255;
            }
        }
    }
    // A cut-out picture with nothing but 0 and 255 counts as having alpha, since it holds both. A
    // uniform 0 or a uniform 255 does not.
    const bool alpha = any_between || (any_clear && any_opaque);
    Dib unpacked;
    if (!unpacked.Create(width, height, alpha ? 32 : 24)) return false;
    for (int y = 0; y < height; ++y) {
        const BYTE* in = RowAddress(y);
        BYTE* out = unpacked.RowAddress(y);
        for (int x = 0; x < width; ++x) {
            DWORD pixel = 0;
            for (int k = 0; k < bytes; ++k) pixel |= static_cast<DWORD>(in[x * bytes + k]) << (8 * k);
            BYTE* p = out + x * (alpha ? 4 : 3);
            // The masks come in the order red, green, blue, but a pixel is stored blue first,
            // hence the reversed indices.
            p[0] = static_cast<BYTE>(level(channels[2], pixel));
            p[1] = static_cast<BYTE>(level(channels[1], pixel));
            p[2] = static_cast<BYTE>(level(channels[0], pixel));
            if (alpha) p[3] = static_cast<BYTE>(level(channels[3], pixel));
        }
    }
    // Copied before TakeFrom, which frees the header that the pels-per-metre values are read from.
    const BITMAPINFOHEADER original = _info->bmiHeader;
    TakeFrom(&unpacked);
    _info->bmiHeader.biXPelsPerMeter = original.biXPelsPerMeter;
    _info->bmiHeader.biYPelsPerMeter = original.biYPelsPerMeter;
    // Create had set the aspect to width / height, and TakeFrom brought it along. The default is
    // restored, so a bit-field picture leaves with the same aspect as any other loaded one.
    _aspect = kDefaultAspect;
    SetFlag(kAspectSet, false);
    return true;
}

// Reads only the headers, so it costs no memory for pixels. The three out-parameters are written
// only on success.
bool Dib::DescribeFile(const std::string& path, int* width, int* height, int* bit_count) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        BmpHeader bmp;
        Dib probe;
        if (!probe.LoadHeader(&file) || !ReadBmpHeader(&file, kFileHeaderSize, file.GetLength(), &bmp)) return false;
        // Its kind is checked on one row of it: a picture too large to hold is still described.
        const BITMAPINFOHEADER& h = bmp.header;
        // The row keeps the sign of the height, so a top-down run-length picture is still refused,
        // and states its own size, which the bit-field check needs. A picture of 30000 x 30000 at
        // 32 bits is thus tested with 120000 bytes instead of 3.6 billion. The real height is
        // tested separately against kMaxSide.
        BITMAPINFOHEADER row = h;
        row.biHeight = h.biHeight < 0 ? -1 : 1;
        row.biSizeImage = static_cast<DWORD>(RawStride(row));
        if (h.biHeight < -kMaxSide || h.biHeight > kMaxSide || !CheckDibHeader(row, nullptr)) return false;
        *width = h.biWidth;
        *height = std::abs(h.biHeight);
        *bit_count = h.biBitCount;
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

bool Dib::LoadFromFile(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        TracePrintf("Dib::LoadFromFile can't open file '%s'\n", path.c_str());
        return false;
    }
    return Load(&file);
}

// Moves the file past a bitmap without loading it. The pixels are taken to follow the header and
// table directly, as Save writes them; the offset in the file header is not used.
bool Dib::SkipBitmap(CFile* file) {
    try {
        if (!LoadHeader(file)) return false;
        BYTE raw[kInfoHeaderSize];
        if (file->Read(raw, kInfoHeaderSize) != kInfoHeaderSize) return false;
        const BITMAPINFOHEADER h = HeaderFromBytes(raw);
        DibLayout layout;
        if (!CheckDibHeader(h, &layout)) return false;
        // The 40 header bytes are already behind the file position. For 4 x 4 pixels of 8 bits
        // with 256 colours, the file moves on by 1064 + 16 - 40 = 1040 bytes.
        file->Seek(static_cast<int64_t>(layout.header_size + layout.image_size - kInfoHeaderSize), CFile::current);
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

bool Dib::Save(CFile* file) const {
    if (!IsValid()) return false;
    // A copy takes the 16:9 mark, so saving leaves the picture unchanged. That is why the first 40
    // bytes are written from the copy and the table behind them from _info.
    BITMAPINFOHEADER h = _info->bmiHeader;
    if (IsAspect16x9()) {
        h.biXPelsPerMeter = 16;
        h.biYPelsPerMeter = 9;
    }
    const std::size_t header_size = HeaderSize();
    const std::size_t image_size = ImageSize();
    BITMAPFILEHEADER file_header;
    file_header.bfSize = static_cast<DWORD>(kFileHeaderSize + header_size + image_size);
    file_header.bfOffBits = static_cast<DWORD>(kFileHeaderSize + header_size);
    try {
        WriteFileHeader(file, file_header);
        BYTE raw[kInfoHeaderSize];
        HeaderToBytes(h, raw);
        file->Write(raw, kInfoHeaderSize);
        file->Write(reinterpret_cast<const BYTE*>(_info) + kInfoHeaderSize, static_cast<uint32_t>(header_size - kInfoHeaderSize));
        file->Write(_bits, static_cast<uint32_t>(image_size));
        return true;
    } catch (const CFileException&) {
        TracePrintf("Dib::Save: write failed\n");
        return false;
    }
}

bool Dib::SaveToFile(const std::string& path) {
    AtomicFile file(path);
    if (!file.IsReady()) {
        TracePrintf("Dib::SaveToFile can't create '%s'\n", path.c_str());
        return false;
    }
    // A failed Save leaves a partly written file, so it is discarded; Commit is reached only with
    // all the bytes written.
    if (!Save(&file)) {
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        TracePrintf("Dib::SaveToFile can't write '%s': %s\n", path.c_str(), file.LastError().c_str());
        return false;
    }
    return true;
}

bool Dib::SetPaletteEntry(int index, COLORREF colour) {
    if (index < 0 || index >= ColorCount()) return false;
    // The fourth byte of the entry is left as it was, because it may carry a strength of its own.
    RGBQUAD& e = Palette()[index];
    e.rgbBlue = GetBValue(colour);
    e.rgbGreen = GetGValue(colour);
    e.rgbRed = GetRValue(colour);
    return true;
}

void Dib::CopyPalette(const Dib* source) {
    if (!_info || !source || !source->Info() || BitCount() > 8) return;
    // The shorter table decides. A source without colours gives a count of 0, and the palette
    // stays as it was.
    const int count = std::min(ColorCount(), source->ColorCount());
    std::memcpy(Palette(), source->Palette(), static_cast<std::size_t>(count) * sizeof(RGBQUAD));
}

// Spreads the colours evenly from `from` to `to`. Entries from `count` on become the grey 192.
// With no picture the colour count is 0, so the null table is not touched.
void Dib::SetPaletteRamp(int count, COLORREF from, COLORREF to) {
    const int colours = ColorCount();
    count = std::min(count, colours);
    RGBQUAD* table = Palette();
    // Entry 0 is `from` and entry count - 1 is `to`.
    auto channel = [&](int f, int t, int i) { return static_cast<BYTE>(count > 1 ? (f * (count - 1 - i) + t * i) / (count - 1) : f); };
    for (int i = 0; i < colours; ++i) {
        if (i < count && count > 0) {
            table[i].rgbRed = channel(GetRValue(from), GetRValue(to), i);
            table[i].rgbGreen = channel(GetGValue(from), GetGValue(to), i);
            table[i].rgbBlue = channel(GetBValue(from), GetBValue(to), i);
        } else {
            table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = 192;
        }
        table[i].rgbReserved = 0;
    }
}

void Dib::MakeColorCube() {
    const int colours = ColorCount();
    RGBQUAD* table = Palette();
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 4; ++b) {
                // The index holds green in its top three bits, red in the next three and blue in
                // the last two, which fills 8 * 8 * 4 = 256 entries. Green 7 with red 0 and blue 0
                // is entry 224, with a green of 255. A shorter table is filled up to its end.
                const int i = (g * 8 + r) * 4 + b;
                if (i >= colours) return;
                table[i] = {static_cast<BYTE>(b * 85), static_cast<BYTE>(g * 255 / 7), static_cast<BYTE>(r * 255 / 7), 0};
            }
}

// True when each entry i is the grey i, so that a pixel's value is its brightness. A table of
// evenly spaced greys that starts 0, 17 is therefore not grey here. Without a colour table there
// is nothing to compare, and the answer is true.
bool Dib::IsGreyPalette() const {
    const RGBQUAD* table = Palette();
    for (int i = 0; i < ColorCount(); ++i)
        if (table[i].rgbRed != i || table[i].rgbGreen != i || table[i].rgbBlue != i) return false;
    return true;
}

// Maps each pixel value to the plain mean of its three colours: 30, 60 and 90 give 60. Values past
// the end of the table map to themselves, so all 256 places are filled and a caller can look up
// any byte.
void Dib::GetGreyMap(BYTE out[256]) const {
    const RGBQUAD* table = Palette();
    const int count = ColorCount();
    for (int i = 0; i < 256; ++i)
        out[i] = i < count ? static_cast<BYTE>((table[i].rgbBlue + table[i].rgbGreen + table[i].rgbRed) / 3) : static_cast<BYTE>(i);
}

// Writes only as many entries as the palette has and leaves the rest of `out` alone, and leaves
// all of it alone when there is no picture or no application palette. A caller that reads all 256
// has to preset them.
void Dib::GetPaletteRGB(RGBQUAD out[256]) const {
    if (!_info) return;
    // A table of palette indices names colours of the application palette, when one is installed.
    if (_color_usage == DIB_PAL_COLORS) {
        const XPalette* palette = XPalette::GetCurrentPalette();
        if (!palette) return;
        PALETTEENTRY entries[256];
        const UINT count = palette->GetPaletteEntries(0, 256, entries);
        for (UINT i = 0; i < count; ++i) {
            // Copied by field, because PALETTEENTRY begins with red and RGBQUAD with blue.
            out[i].rgbBlue = entries[i].peBlue;
            out[i].rgbGreen = entries[i].peGreen;
            out[i].rgbRed = entries[i].peRed;
        }
        return;
    }
    std::memcpy(out, Palette(), static_cast<std::size_t>(ColorCount()) * sizeof(RGBQUAD));
}

// `source` must not be null. The copy is made by CopyTo, so unlike Clone it does not carry colour
// usage or user value.
RefPtr<Dib> CloneDib(const Dib* source) {
    RefPtr<Dib> dib(new Dib);
    source->CopyTo(dib);
    return dib;
}

RefPtr<Dib> CreateDibFromMediaType(const BITMAPINFOHEADER* header, const BYTE* bits, std::size_t bits_size) {
    RefPtr<Dib> dib(new Dib);
    // The header has to be accepted first, because ImageSize depends on it. A buffer longer than
    // the picture is fine, and what lies past the picture is ignored; a shorter one gives null.
    if (!dib->CreateFromHeader(header) || !bits || bits_size < dib->ImageSize()) return nullptr;
    std::memcpy(dib->Bits(), bits, dib->ImageSize());
    return dib;
}

RefPtr<Dib> CreateDibFromPackedDib(const BYTE* packed, std::size_t size) {
    if (!packed || size < kInfoHeaderSize) return nullptr;
    BITMAPINFOHEADER h;
    std::memcpy(&h, packed, kInfoHeaderSize);
    DibLayout layout;
    // Proves that `packed` is long enough for header, table and pixels, on which the two copies
    // below depend.
    if (!CheckDibHeader(h, &layout, size - kInfoHeaderSize)) return nullptr;
    RefPtr<Dib> dib(new Dib);
    if (!dib->CreateFromHeader(&h)) return nullptr;
    // CreateFromHeader copied only the first 40 bytes, so the colours or masks behind them are
    // added here. Header and bits lie in separate blocks, which is why the pixels need a copy of
    // their own.
    std::memcpy(reinterpret_cast<BYTE*>(dib->Info()) + kInfoHeaderSize, packed + kInfoHeaderSize, layout.header_size - kInfoHeaderSize);
    std::memcpy(dib->Bits(), packed + layout.header_size, layout.image_size);
    return dib;
}

}  // namespace fw
