/*
 * Pins down the byte stream that CompressedImageWriter produces: short rows are compared with
 * bytes worked out by hand, longer ones are decoded by RowReader and compared with the source
 * pixels. Writer and reader each keep a colour cache that carries over from row to row, so one
 * reader must decode all rows of a stream in order from the first. Whole files put a 50-byte
 * header before the rows and, where one is given, a table of 16-bit numbers after them.
 */
#include "titler/render/compressed_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/system/file.h"
#include "titler/render/fbuf.h"

namespace fw::titler {
namespace {

// The cast keeps colours with a high alpha byte, such as 0xFF102030, from overflowing a signed
// shift.
std::uint32_t Read32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
int Read16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

// Reads rows back as a reader of the stream would, keeping the same colour cache.
struct RowReader {
    std::vector<std::uint32_t> table = std::vector<std::uint32_t>(4096, 0);
    // The cache is the part of the table from window on, and new colours are put in front by
    // moving window down. Codes reach 142 entries, 14 near and 128 far, so the start at 3954 puts
    // the furthest one at 4095, the table's last. The variable last is the index of the latest
    // colour, which runs repeat.
    int window = 3954, last = 0;

    // Decodes one row of n pixels and moves p past it, so that the next call finds the next row.
    std::vector<std::uint32_t> Row(const std::uint8_t*& p, int n) {
        // A row can add up to n colours, each taking one slot, so window has to be at least n
        // beforehand or it would fall below 0. The table is not cleared on the restart, and the
        // writer has to restart at the same row.
        if (window < n)
            window = 3812;
        std::vector<std::uint32_t> out;
        while (int(out.size()) < n) {
            const std::uint8_t codes = *p++;
            // Each byte holds two codes, the high half first, and their data bytes follow in that
            // order. When the high half completes the row, the low half is ignored and the next
            // row starts on a new byte.
            for (int half = 0; half < 2 && int(out.size()) < n; ++half) {
                const int code = half == 0 ? codes >> 4 : codes & 15;
                // Near entries are used where they stand; only the index is remembered for a run
                // that may follow.
                if (code <= 13) {
                    out.push_back(table[window + code]);
                    last = code;
                } else if (code == 15) {
                    const std::uint32_t colour = Read32(p);
                    p += 4;
                    table[--window] = colour;
                    out.push_back(colour);
                    last = 0;
                } else if (const int data = *p++; data < 128) {
                    // Far entries are numbered from 14, so data byte 5 means entry 19.
                    const int i = data + 14;
                    const std::uint32_t colour = table[window + i];
                    --window;
                    table[window] = colour;
                    // After window has moved, the old place of the colour is window + i + 1. It
                    // takes over its right-hand neighbour's colour, or 0 at the table's end, and
                    // nothing else shifts. With window 3934 and entry 19, the colour goes from
                    // 3953 to 3933, and 3953 gets what 3954 holds.
                    table[window + i + 1] = window + i + 2 < 4096 ? table[window + i + 2] : 0;
                    out.push_back(colour);
                    last = 0;
                } else {
                    // 128 stands for the full row width, so it only fits at the start of a row.
                    // 129 to 131 stand for 512, 256 and 128 pixels, and higher bytes for
                    // themselves less 128, up to 127.
                    const int k = data == 128   ? n
                                  : data == 129 ? 512
                                  : data == 130 ? 256
                                  : data == 131 ? 128
                                                : data - 128;
                    out.insert(out.end(), k, table[window + last]);
                }
            }
        }
        return out;
    }
};

TEST(CompressedImage, RowCodes) {
    CompressedImageWriter writer;
    // The cache starts all 0: a row of 0 is one run of the whole row.
    const std::vector<std::uint32_t> zeros(8, 0);
    EXPECT_EQ(writer.CompressRow(zeros.data(), 8), (std::vector<std::uint8_t>{0xE0, 128}));

    // Three new colours: F, F then F and the closing 0 nibble, each followed by its four bytes.
    CompressedImageWriter fresh;
    const std::vector<std::uint32_t> three{0x11223344, 0x55667788, 0x99AABBCC};
    EXPECT_EQ(fresh.CompressRow(three.data(), 3),
              (std::vector<std::uint8_t>{0xFF, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xF0, 0xCC,
                                         0xBB, 0xAA, 0x99}));

    // A new colour and 600 more of it: a run of 512 and one of 88.
    CompressedImageWriter runs;
    // The first pixel is the new colour, code F with four bytes; the other 600 are split into 512
    // and 88 because one data byte cannot express 600.
    const std::vector<std::uint32_t> long_row(601, 0xFF102030);
    EXPECT_EQ(runs.CompressRow(long_row.data(), 601),
              (std::vector<std::uint8_t>{0xFE, 0x30, 0x20, 0x10, 0xFF, 129, 0xE0, 128 + 88}));

    // A colour seen 20 colours ago comes from the far cache and moves to the front.
    CompressedImageWriter far;
    std::vector<std::uint32_t> row;
    for (std::uint32_t i = 1; i <= 20; ++i)
        row.push_back(0xFF000000 | i);
    row.push_back(0xFF000001);  // entry 19 now
    row.push_back(0xFF000001);  // entry 0, the last index: a run of one, coded as code 0
    const std::vector<std::uint8_t> coded = far.CompressRow(row.data(), int(row.size()));
    const std::uint8_t* p = coded.data();
    RowReader reader;
    EXPECT_EQ(reader.Row(p, int(row.size())), row);
    // The reader must end exactly at the last byte, so surplus output fails as well.
    EXPECT_EQ(p, coded.data() + coded.size());
    ASSERT_GE(coded.size(), 4u);
    EXPECT_EQ(coded[coded.size() - 2], 0xE0 | 0x0);  // code 14 then code 0 ...
    EXPECT_EQ(coded.back(), 19 - 14);                // ... with data byte i - 14
}

TEST(CompressedImage, StreamReadsBackWithHeaderAndTable) {
    FBUF image(300, 12);
    // Stripes seven pixels wide in one colour give runs, while the pixels between them draw on 200
    // colours, more than the 142 the cache can reach.
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.Row(y)[x] =
                (x / 7 + y) % 5 == 0 ? 0xFF0000FFu : 0x80000000u | std::uint32_t((x * 37 + y * 11) % 200);
    CMemFile file;
    const std::vector<std::uint16_t> table{7, 65535, 300};
    ASSERT_TRUE(WriteCompressedImage(file, image, table, 0x1234, 0x1AB, 0xCD, 0xBEEF));
    const std::vector<std::uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ(file.GetPosition(), bytes.size());
    ASSERT_GE(bytes.size(), 50u);
    EXPECT_EQ(Read16(&bytes[0]), 0xBDEF);
    EXPECT_EQ(Read16(&bytes[2]), 202);
    EXPECT_EQ(Read16(&bytes[4]), 0);
    EXPECT_EQ(Read16(&bytes[8]), 300);
    EXPECT_EQ(Read16(&bytes[10]), 12);
    EXPECT_EQ(Read16(&bytes[12]), 3);
    // Only the low byte of 0x1AB is kept.
    EXPECT_EQ(bytes[20], 0xAB);
    EXPECT_EQ(bytes[21], 0xCD);
    EXPECT_EQ(Read16(&bytes[22]), 0x1234);
    EXPECT_EQ(Read16(&bytes[24]), 0xBEEF);
    for (int i = 26; i < 50; ++i)
        EXPECT_EQ(bytes[i], 0) << i;

    // The same reader serves all rows, since later rows may refer to colours cached in earlier
    // ones.
    RowReader reader;
    const std::uint8_t* p = &bytes[50];
    for (int y = 0; y < image.Height(); ++y) {
        const std::vector<std::uint32_t> row = reader.Row(p, image.Width());
        ASSERT_EQ(row, std::vector<std::uint32_t>(image.Row(y), image.Row(y) + image.Width())) << "row " << y;
    }
    // The table's offset depends on how long the coded rows turned out; three entries of two bytes
    // then end the file.
    const std::size_t table_at = Read32(&bytes[14]);
    EXPECT_EQ(table_at, std::size_t(p - bytes.data()));
    ASSERT_EQ(bytes.size(), table_at + 6);
    EXPECT_EQ(Read16(&bytes[table_at]), 7);
    EXPECT_EQ(Read16(&bytes[table_at + 2]), 65535);
    EXPECT_EQ(Read16(&bytes[table_at + 4]), 300);
}

TEST(CompressedImage, AppendedRowsAndRefusals) {
    FBUF part(16, 3);
    part.Fill(0xFF336699);
    CMemFile file;
    CompressedImageWriter writer;
    // Kinds 203 and 11 are refused without a byte written, and the same writer can still be opened
    // afterwards.
    EXPECT_FALSE(writer.Open(file, 0, 0, 16, 3, 203, 32));
    EXPECT_FALSE(writer.Open(file, 0, 0, 16, 3, 11, 32));
    EXPECT_EQ(file.GetLength(), 0u);
    ASSERT_TRUE(writer.Open(file, 5, 9, 16, 3, 201, 32));
    ASSERT_TRUE(writer.Append(file, part));
    ASSERT_TRUE(writer.Append(file, part));
    FBUF other(17, 1);
    other.Fill(0);
    // A part of another width than the opened 16 is refused; the checks below show that it adds
    // neither rows nor bytes.
    EXPECT_FALSE(writer.Append(file, other));
    writer.Close(file);
    const std::vector<std::uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_EQ(Read16(&bytes[2]), 201);
    EXPECT_EQ(Read16(&bytes[4]), 5);
    EXPECT_EQ(Read16(&bytes[6]), 9);
    // The height in the header is the 3 + 3 rows appended, not the 3 given to Open.
    EXPECT_EQ(Read16(&bytes[10]), 6);  // the rows appended
    // 0xFFFF stands here where a file with a table has its entry count.
    EXPECT_EQ(Read16(&bytes[12]), 0xFFFF);
    RowReader reader;
    const std::uint8_t* p = &bytes[50];
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(reader.Row(p, 16), std::vector<std::uint32_t>(16, 0xFF336699)) << y;
    EXPECT_EQ(p, bytes.data() + bytes.size());

    // Rows wider than the cache's table can take are refused with nothing written.
    FBUF wide(kCompressedImageMaxWidth + 1, 1);
    wide.Fill(0);
    CMemFile refused;
    EXPECT_FALSE(WriteCompressedImage(refused, wide, {}, 0, 0, 0, 0));
    EXPECT_EQ(refused.GetLength(), 0u);
    FBUF widest(kCompressedImageMaxWidth, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < widest.Width(); ++x)
            widest.Row(y)[x] = 0xFF000000u | std::uint32_t(x + y * 5000);
    CMemFile taken;
    ASSERT_TRUE(WriteCompressedImage(taken, widest, {}, 0, 0, 0, 0));
    const std::vector<std::uint8_t> wide_bytes(taken.GetBuffer(), taken.GetBuffer() + taken.GetLength());
    RowReader wide_reader;
    const std::uint8_t* q = &wide_bytes[50];
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(wide_reader.Row(q, widest.Width()),
                  std::vector<std::uint32_t>(widest.Row(y), widest.Row(y) + widest.Width()));
}

}  // namespace
}  // namespace fw::titler
