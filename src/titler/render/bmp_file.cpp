/*
 * Converts between BMP data and frame buffers. For reading, ReadBmpBlock checks a file's sizes
 * against its length and packs it into a block with one header layout, which BmpBlockToFrameBuffer
 * hands to FBUF::LoadDib; bitmap resources have no file header and go straight to LoadDib. For
 * writing, WriteFrameBufferAsBmp composes header, palette and rows in memory and touches the file
 * once all are ready. The palettes it stores must stay in step with the functions that pick
 * palette indices.
 */
#include "titler/render/bmp_file.h"

#include <algorithm>
#include <cstring>

#include "platform/system/file.h"
#include "platform/ui/resource.h"
#include "titler/control/temp_blocks.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

constexpr std::size_t kFileHeaderBytes = 14, kInfoBytes = 40, kCoreBytes = 12;
// Larger pictures are not titles' pictures; the frame buffers refuse them too.
constexpr std::int32_t kMaxSide = 65535;

std::uint32_t Le16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}
std::uint32_t Le32(const std::uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}
void Put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
    Put16(p, v), Put16(p + 2, v >> 16);
}

// An explicit count takes priority; zero means the full table of the depth, 2, 16 or 256 entries
// of 4 bytes. With compression 3 the place holds three 4-byte colour masks, 12 bytes.
std::size_t TableBytes(std::uint32_t bits, std::uint32_t compression, std::uint32_t colours_used) {
    if (colours_used)
        return std::size_t(colours_used) * 4;
    switch (bits) {
        case 1:
            return 8;
        case 4:
            return 64;
        case 8:
            return 1024;
        case 16:
        case 32:
            return compression == 3 ? 12 : 0;
        default:
            return 0;
    }
}

// Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, so 16.
std::size_t Stride(std::int64_t width, int bits) {
    return ((std::size_t(width) * bits + 7) / 8 + 3) & ~std::size_t(3);
}

bool ReadExactly(CFile& file, void* buffer, std::size_t count) {
    return file.Read(buffer, std::uint32_t(count)) == count;
}

// The 16 colours of the 4-bit palette, blue, green, red.
constexpr std::uint8_t kSixteen[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                          {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                                          {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                          {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

// Compares squared distances; on a tie the lower index wins, so grey 160, equally far from 192 and
// 128, gives entry 7.
int NearestOfSixteen(int r, int g, int b) {
    int best = 0, distance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const int db = b - kSixteen[i][0], dg = g - kSixteen[i][1], dr = r - kSixteen[i][2];
        const int d = db * db + dg * dg + dr * dr;
        if (d < distance)
            best = i, distance = d;
    }
    return best;
}

// The colour cube of 8-bit pictures: entry i has blue (i mod 4) x 255 / 3, red ((i / 4) mod 8)
// x 255 / 7 and green (i / 32) x 255 / 7; a colour takes the nearest level of each.
int CubeIndex(int r, int g, int b) {
    // Adding 127 before the division rounds to the nearest level. Red 255, green 0, blue 128 gives
    // levels 7, 0 and 2, so index 30; the largest index is 7 x 32 + 7 x 4 + 3 = 255.
    const int blue = (b * 3 + 127) / 255, red = (r * 7 + 127) / 255, green = (g * 7 + 127) / 255;
    return green * 32 + red * 4 + blue;
}

}  // namespace

std::vector<std::uint8_t> ReadBmpBlock(CFile& file) {
    try {
        const std::uint64_t length = file.GetLength();
        file.SeekToBegin();
        std::uint8_t head[kFileHeaderBytes];
        if (!ReadExactly(file, head, sizeof head) || head[0] != 'B' || head[1] != 'M')
            return {};
        const std::uint64_t bits_at = Le32(head + 10);
        std::uint8_t info[kInfoBytes] = {};
        // A short read is accepted for a core header, since such a file can end before byte 54:
        // one pixel at 1 bit needs 14 + 12 + 6 + 4 = 36 bytes.
        if (!ReadExactly(file, info, kInfoBytes) && Le32(info) != kCoreBytes)
            return {};
        const std::uint32_t size = Le32(info);
        const bool core = size == kCoreBytes;
        if (size != kInfoBytes && !core)
            return {};
        if (core) {
            std::uint8_t small[kCoreBytes];
            file.Seek(std::int64_t(kFileHeaderBytes), CFile::begin);
            if (!ReadExactly(file, small, sizeof small))
                return {};
            // Rebuilds the core fields in the 40-byte layout so that the checks below serve both
            // kinds. Core width and height are unsigned 16-bit values, and the zeroed rest means
            // no compression and no explicit colour count.
            std::memset(info, 0, sizeof info);
            Put32(info, kInfoBytes);
            Put32(info + 4, Le16(small + 4));
            Put32(info + 8, Le16(small + 6));
            Put16(info + 12, Le16(small + 8));
            Put16(info + 14, Le16(small + 10));
        }
        const std::int32_t width = std::int32_t(Le32(info + 4)), height = std::int32_t(Le32(info + 8));
        const int bit_count = int(Le16(info + 14));
        const std::uint32_t compression = Le32(info + 16), colours_used = Le32(info + 32);
        // Sizes the rest of the file must agree with.
        if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
            return {};
        if (bit_count != 1 && bit_count != 4 && bit_count != 8 && bit_count != 16 && bit_count != 24 &&
            bit_count != 32)
            return {};
        if (compression != 0 && !(compression == 3 && (bit_count == 16 || bit_count == 32)))
            return {};
        if (bit_count <= 8 ? colours_used > (1u << bit_count) : colours_used > 256)
            return {};
        std::size_t table = 0, stored_table = 0;
        if (core) {
            // Core tables hold 3 bytes an entry in the file but 4 in the block: at 4 bits, 48
            // bytes become 64.
            const std::size_t entries = bit_count <= 8 ? std::size_t(1) << bit_count : 0;
            table = entries * 4, stored_table = entries * 3;
        } else {
            table = stored_table = TableBytes(std::uint32_t(bit_count), compression, colours_used);
        }
        // Uses the size of the header in the file, so the table starts at byte 26 or 54 even
        // though info now says 40.
        const std::uint64_t table_at = kFileHeaderBytes + size;
        const std::uint64_t pixels_needed =
            std::uint64_t(Stride(width, bit_count)) * std::uint64_t(std::abs(height));
        // The offset must be compared with the length before the subtraction, which would wrap for
        // an offset past the end. A gap between table and pixels is allowed, and the block leaves
        // it out.
        if (bits_at < table_at + stored_table || bits_at > length || length - bits_at < pixels_needed)
            return {};
        // Takes everything up to the end of the file, so bytes after the last row come along.
        const std::size_t pixel_bytes = std::size_t(length - bits_at);
        std::vector<std::uint8_t> block(kInfoBytes + table + pixel_bytes);
        std::memcpy(block.data(), info, kInfoBytes);
        file.Seek(std::int64_t(table_at), CFile::begin);
        if (core) {
            std::vector<std::uint8_t> entries(stored_table);
            if (!ReadExactly(file, entries.data(), entries.size()))
                return {};
            for (std::size_t i = 0; i < stored_table / 3; ++i)
                std::memcpy(&block[kInfoBytes + 4 * i], &entries[3 * i], 3);
        } else if (!ReadExactly(file, block.data() + kInfoBytes, table)) {
            return {};
        }
        file.Seek(std::int64_t(bits_at), CFile::begin);
        if (!ReadExactly(file, block.data() + kInfoBytes + table, pixel_bytes))
            return {};
        return block;
    } catch (const std::exception&) {
        return {};
    }
}

bool BmpBlockToFrameBuffer(FBUF& buffer, const std::vector<std::uint8_t>& block) {
    if (block.empty())
        return false;
    // An empty buffer loads the block directly. A sized one goes through a temporary picture, so
    // it keeps its size, and a block that LoadDib refuses leaves its pixels alone.
    if (buffer.Width() == 0 && buffer.Height() == 0)
        return buffer.LoadDib(block.data(), block.size()) != 0;
    FBUF picture;
    if (!picture.LoadDib(block.data(), block.size()))
        return false;
    buffer.Copy(picture);
    return true;
}

bool ReadBmpIntoFrameBuffer(CFile& file, FBUF& buffer) {
    return BmpBlockToFrameBuffer(buffer, ReadBmpBlock(file));
}

KPTR<FBUF> FrameBufferFromBitmapResource(unsigned id) {
    // The cast to WORD below would turn 0x10001 into 1 and find another bitmap, so wider ids are
    // refused.
    if (id == 0 || id > 0xFFFF)
        return {};
    HRSRC found = ::FindResource(nullptr, MAKEINTRESOURCE(WORD(id)), RT_BITMAP);
    if (!found)
        return {};
    HGLOBAL loaded = ::LoadResource(nullptr, found);
    if (!loaded)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
    const std::size_t size = ::SizeofResource(nullptr, found);
    KPTR<FBUF> buffer = new FBUF;
    const bool read = bytes && buffer->LoadDib(bytes, size);
    ::FreeResource(loaded);
    return read ? buffer : KPTR<FBUF>();
}

bool WriteFrameBufferAsBmp(CFile& file, const FBUF& buffer, int depth) {
    depth = std::min(depth, 24);
    if ((depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24) || buffer.Width() <= 0 ||
        buffer.Height() <= 0)
        return false;
    const int width = buffer.Width(), height = buffer.Height();
    const std::uint32_t compression = depth == 16 ? 3 : 0;
    const std::size_t table = TableBytes(std::uint32_t(depth), compression, 0);
    const std::size_t stride = Stride(width, depth), image_size = stride * std::size_t(height);
    // Zeroed memory matters in both blocks: unused palette bytes and row padding stay 0, and the
    // 1-bit and 4-bit cases OR pixels into place. The pixel block is asked for without kAllocRaise
    // and checked for null, which ends in false with nothing written.
    auto* header =
        static_cast<std::uint8_t*>(CheckedAlloc(long(kInfoBytes + table), kAllocZeroed | kAllocRaise));
    auto* bits = static_cast<std::uint8_t*>(CheckedAlloc(long(image_size), kAllocZeroed));
    bool written = false;
    try {
        if (bits) {
            Put32(header, kInfoBytes);
            Put32(header + 4, std::uint32_t(width));
            Put32(header + 8, std::uint32_t(height));
            Put16(header + 12, 1);
            Put16(header + 14, std::uint32_t(depth));
            Put32(header + 16, compression);
            Put32(header + 20, std::uint32_t(image_size));
            std::uint8_t* palette = header + kInfoBytes;
            if (depth == 1) {
                std::memset(palette + 4, 255, 3);
            } else if (depth == 4) {
                for (int i = 0; i < 16; ++i)
                    std::memcpy(palette + 4 * i, kSixteen[i], 3);
            } else if (depth == 8) {
                // Must match CubeIndex, in blue, green, red order: entry 30 gets blue 170, green 0
                // and red 255.
                for (int i = 0; i < 256; ++i) {
                    palette[4 * i] = std::uint8_t((i % 4) * 255 / 3);
                    palette[4 * i + 1] = std::uint8_t((i / 32) * 255 / 7);
                    palette[4 * i + 2] = std::uint8_t(((i / 4) % 8) * 255 / 7);
                }
            } else if (depth == 16) {
                // The masks for red, green and blue, in step with the 5-6-5 packing of case 16
                // below.
                Put32(palette, 0xF800), Put32(palette + 4, 0x07E0), Put32(palette + 8, 0x001F);
            }
            // Rows bottom-up; the alpha is not written.
            for (int y = 0; y < height; ++y) {
                const std::uint32_t* source = buffer.Row(y);
                std::uint8_t* row = bits + stride * std::size_t(height - 1 - y);
                for (int x = 0; x < width; ++x) {
                    const int r = int(PixelRed(source[x])), g = int((source[x] >> 8) & 0xFF),
                              b = int(source[x] & 0xFF);
                    switch (depth) {
                        case 24:
                            row[3 * x] = std::uint8_t(b), row[3 * x + 1] = std::uint8_t(g),
                                    row[3 * x + 2] = std::uint8_t(r);
                            break;
                        case 16:
                            // Red 255, green 128, blue 8 becomes 31, 32 and 1, packed as 0xFC01.
                            Put16(row + 2 * x, std::uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
                            break;
                        case 8:
                            row[x] = std::uint8_t(CubeIndex(r, g, b));
                            break;
                        case 4:
                            row[x / 2] |= std::uint8_t(NearestOfSixteen(r, g, b) << (x % 2 ? 0 : 4));
                            break;
                        case 1:
                            // The weights add up to 1,000, so the threshold is brightness 128 of
                            // 255: pure green (149,685) turns white, pure red (76,245) black.
                            if (r * 299 + g * 587 + b * 114 >= 128 * 1000)
                                row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
                            break;
                    }
                }
            }
            std::uint8_t head[kFileHeaderBytes] = {'B', 'M'};
            Put32(head + 2, std::uint32_t(kFileHeaderBytes + kInfoBytes + table + image_size));
            Put32(head + 10, std::uint32_t(kFileHeaderBytes + kInfoBytes + table));
            file.Write(head, sizeof head);
            file.Write(header, std::uint32_t(kInfoBytes + table));
            file.Write(bits, std::uint32_t(image_size));
            written = true;
        }
    } catch (...) {
        // No owner object holds the two blocks, so a throwing write must release them here before
        // the exception goes on.
        CheckedFree(header);
        CheckedFree(bits);
        throw;
    }
    CheckedFree(header);
    CheckedFree(bits);
    return written;
}

}  // namespace fw::titler
