/*
 * Checks BMP reading and writing against bytes laid out by hand, and then the pool of temporary
 * memory blocks. CoreFile builds a small valid file, MemoryBmp makes it readable as a file, and
 * ReadBmpBlock turns it into a block from which BmpBlockToFrameBuffer fills a frame buffer;
 * damaged copies must be refused. The writing test goes the other way and reads its own output
 * back. The pool test works on state kept outside the test, so it empties the pool at its start
 * and end.
 */
#include "titler/render/bmp_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/system/file.h"
#include "titler/control/temp_blocks.h"
#include "titler/klang/kerror.h"
#include "titler/render/fbuf.h"
#include "titler/render/pixel.h"

namespace fw::titler {
namespace {

// The top byte is cast before its shift because a plain int would overflow for values of 0x80 and
// up.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
// Stores the low 16 bits, low byte first, and drops the rest, which is why Put32 can pass its
// whole value for the first half.
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(std::uint8_t(x)), v.push_back(std::uint8_t(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x), Put16(v, x >> 16);
}

std::vector<std::uint8_t> Bytes(CMemFile& file) {
    return {file.GetBuffer(), file.GetBuffer() + file.GetLength()};
}

// The file is given a pointer into bytes, so bytes must be declared first: members are initialised
// in the order of declaration.
struct MemoryBmp {
    std::vector<std::uint8_t> bytes;
    CMemFile file;
    explicit MemoryBmp(std::vector<std::uint8_t> b)
        : bytes(std::move(b)), file(bytes.data(), std::uint32_t(bytes.size())) {}
};

// An 8-bit file with the 12-byte core header: 3-byte colours, rows bottom-up.
std::vector<std::uint8_t> CoreFile(int width, int height) {
    // Rows are padded to a multiple of four bytes: a width of 3 gives a stride of 4, a width of 5
    // gives 8.
    const int stride = (width + 3) & ~3;
    std::vector<std::uint8_t> v{'B', 'M'};
    Put32(v, std::uint32_t(14 + 12 + 768 + stride * height));
    Put32(v, 0);
    // Pixels start at 794, after the 14-byte file header, the 12-byte core header and 256 colours
    // of three bytes. The damage cases below rely on this layout: offset at byte 10, header size
    // at 14, width at 18, height at 20, bit count at 24.
    Put32(v, 14 + 12 + 768);
    Put32(v, 12), Put16(v, width), Put16(v, height), Put16(v, 1), Put16(v, 8);
    for (int i = 0; i < 256; ++i)
        v.push_back(std::uint8_t(i)), v.push_back(std::uint8_t(255 - i)), v.push_back(7);  // blue, green, red
    // Each pixel's index tells its place: column x of the file's row y holds 10 * y + x, so
    // swapped rows or columns show up.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < stride; ++x)
            v.push_back(std::uint8_t(x < width ? 10 * y + x : 0));
    return v;
}

TEST(BmpFiles, ReadsCoreHeaderFilesWidened) {
    MemoryBmp bmp(CoreFile(3, 2));
    const std::vector<std::uint8_t> block = ReadBmpBlock(bmp.file);
    // A 40-byte header, 256 colours widened to four bytes each, and two rows of stride 4.
    ASSERT_EQ(block.size(), 40u + 1024 + 8);
    EXPECT_EQ(Le32(&block[0]), 40u);
    EXPECT_EQ(Le32(&block[4]), 3u);
    EXPECT_EQ(Le32(&block[8]), 2u);
    EXPECT_EQ(block[14], 8);
    for (int i : {0, 1, 200, 255}) {
        EXPECT_EQ(block[40 + 4 * i], i);
        EXPECT_EQ(block[40 + 4 * i + 1], 255 - i);
        EXPECT_EQ(block[40 + 4 * i + 2], 7);
        EXPECT_EQ(block[40 + 4 * i + 3], 0);
    }
    FBUF buffer;
    ASSERT_TRUE(BmpBlockToFrameBuffer(buffer, block));
    ASSERT_EQ(buffer.Width(), 3);
    ASSERT_EQ(buffer.Height(), 2);
    // The bottom row in the file is the buffer's lower row; index 11 is (blue 11, green 244, red 7).
    EXPECT_EQ(buffer.Row(0)[1], MakePixel(255, 7, 255 - 11, 11));
    EXPECT_EQ(buffer.Row(1)[2], MakePixel(255, 7, 255 - 2, 2));
}

TEST(BmpFiles, RefusesFilesThatDoNotHoldWhatTheirHeaderSays) {
    // 826 bytes: 794 before the pixels and four rows of stride 8.
    const std::vector<std::uint8_t> good = CoreFile(5, 4);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    } cases[] = {
        {"not BM", [](auto& v) { v[0] = 'X'; }},
        {"short of pixels", [](auto& v) { v.resize(v.size() - 1); }},
        {"pixel offset past the end", [](auto& v) { v[10] = 0xFF, v[11] = 0xFF; }},
        {"pixel offset inside the table",
         [](auto& v) {
             v[10] = 40;
             v[11] = 0;
         }},
        {"header size 64", [](auto& v) { v[14] = 64; }},
        {"width 0", [](auto& v) { v[18] = 0, v[19] = 0; }},
        {"bit count 7", [](auto& v) { v[24] = 7; }},
        {"height far larger than the file", [](auto& v) { v[20] = 0xFF, v[21] = 0x7F; }},
    };
    for (const Case& c : cases) {
        // Every case damages its own copy, so that one fault is tested at a time.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        MemoryBmp bmp(bytes);
        EXPECT_TRUE(ReadBmpBlock(bmp.file).empty()) << c.what;
        FBUF buffer;
        // A fresh file lets the second read start at the beginning, wherever the first one
        // stopped.
        MemoryBmp again(bytes);
        EXPECT_FALSE(ReadBmpIntoFrameBuffer(again.file, buffer)) << c.what;
        // A refused file must leave the buffer without a size, not half filled.
        EXPECT_EQ(buffer.Width(), 0) << c.what;
    }
    // The undamaged file is accepted, so the refusals above come from the damage alone.
    MemoryBmp bmp(good);
    EXPECT_FALSE(ReadBmpBlock(bmp.file).empty());
}

TEST(BmpFiles, WritesPaddedRowsAtTheAskedDepth) {
    FBUF buffer(7, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            buffer.Row(y)[x] =
                MakePixel(std::uint32_t(40 * y), std::uint32_t(30 * x), std::uint32_t(80 * y), 200);
    // Asking for 32 bits gives the same file as 24: the bit count at byte 28 is 24 in both rounds.
    for (int asked : {24, 32}) {
        CMemFile file;
        ASSERT_TRUE(WriteFrameBufferAsBmp(file, buffer, asked));
        const std::vector<std::uint8_t> bytes = Bytes(file);
        ASSERT_EQ(bytes.size(), 54u + 24 * 3) << asked;  // rows of 21 bytes padded to 24
        EXPECT_EQ(bytes[0], 'B');
        EXPECT_EQ(bytes[1], 'M');
        EXPECT_EQ(Le32(&bytes[2]), bytes.size());
        EXPECT_EQ(Le32(&bytes[10]), 54u);
        EXPECT_EQ(bytes[28], 24);
        EXPECT_EQ(Le32(&bytes[34]), 72u);

        // The file holds no alpha, so the pixels come back with their colours intact and alpha
        // 255, whatever alpha they had before.
        FBUF back;
        CMemFile reading(const_cast<std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()));
        ASSERT_TRUE(ReadBmpIntoFrameBuffer(reading, back));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(back.Row(y)[x], (buffer.Row(y)[x] & 0xFFFFFF) | 0xFF000000u) << x << "," << y;
    }
    struct Depth {
        int depth;
        std::size_t table, stride;
    };
    // Seven pixels take 14, 7, 3.5 and 0.875 bytes at these depths, padded to strides of 16, 8, 4
    // and 4. At 8, 4 and 1 bits the table has four bytes for each of 256, 16 or 2 colours.
    for (const Depth d : {Depth{16, 12, 16}, Depth{8, 1024, 8}, Depth{4, 64, 4}, Depth{1, 8, 4}}) {
        CMemFile file;
        ASSERT_TRUE(WriteFrameBufferAsBmp(file, buffer, d.depth));
        const std::vector<std::uint8_t> bytes = Bytes(file);
        EXPECT_EQ(bytes.size(), 54 + d.table + d.stride * 3) << d.depth;
        EXPECT_EQ(Le32(&bytes[10]), 54 + d.table) << d.depth;
        FBUF back;
        CMemFile reading(const_cast<std::uint8_t*>(bytes.data()), std::uint32_t(bytes.size()));
        // Only success is checked here, since fewer colours need not give the same pixels back.
        EXPECT_TRUE(ReadBmpIntoFrameBuffer(reading, back)) << d.depth;
    }
    // An unsupported depth and an empty buffer are refused before the first byte is written.
    CMemFile none;
    EXPECT_FALSE(WriteFrameBufferAsBmp(none, buffer, 2));
    EXPECT_FALSE(WriteFrameBufferAsBmp(none, FBUF(), 24));
    EXPECT_EQ(none.GetLength(), 0u);
}

TEST(TempBlocks, PoolKeepsAHundredAndFreesThemTogether) {
    // Blocks left over from earlier code would shift the slot numbers and counts expected below.
    FreeTempAllocations();
    EXPECT_THROW(CheckedAlloc(0, 0), FOLIO_EXCEPTION);
    auto* zeroed = static_cast<std::uint8_t*>(CheckedAlloc(10, kAllocZeroed));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(zeroed[i], 0);
    EXPECT_FALSE(IsTempBlock(zeroed));
    EXPECT_EQ(CheckedFree(zeroed), 1);
    EXPECT_EQ(CheckedFree(nullptr), 0);

    std::vector<void*> blocks;
    for (int i = 0; i < kTempPoolSlots; ++i)
        blocks.push_back(CheckedAlloc(8, kAllocTemporary));
    EXPECT_EQ(TempPoolCount(), kTempPoolSlots);
    RegisterTempAllocation(blocks[5]);  // the same block again takes no slot
    EXPECT_EQ(TempPoolCount(), kTempPoolSlots);
    // With all slots taken, registering throws and the block still belongs to the caller, who
    // frees it.
    void* extra = std::malloc(8);
    EXPECT_THROW(RegisterTempAllocation(extra), FOLIO_EXCEPTION);
    std::free(extra);

    // A released block leaves its slot for the next one; the last slot shrinks the count.
    EXPECT_EQ(CheckedFree(blocks[5]), 1);
    EXPECT_FALSE(IsTempBlock(blocks[5]));
    void* again = CheckedAlloc(8, kAllocTemporary);
    EXPECT_TRUE(IsTempBlock(again));
    // Removing a block only takes it out of the pool and returns its slot, here the reused 5; the
    // caller must then free the memory. CheckedFree does both.
    EXPECT_EQ(RemoveTempBlock(again), 5);
    std::free(again);
    EXPECT_EQ(RemoveTempBlock(blocks[99]), 99);
    std::free(blocks[99]);
    // The count marks the end of the used slots, not the number of blocks: slot 5 is empty too, so
    // 98 blocks remain while the count is 99.
    EXPECT_EQ(TempPoolCount(), 99);
    EXPECT_EQ(RemoveTempBlock(blocks[99]), 99);  // absent: the count

    FreeTempAllocations();
    EXPECT_EQ(TempPoolCount(), 0);
    EXPECT_FALSE(IsTempBlock(blocks[0]));
}

}  // namespace
}  // namespace fw::titler
