/*
 * Codes frame buffer rows as 4-bit codes mixed with data bytes. CompressRow looks pixels up in a
 * cache of recent colours, a window that slides down through a larger table, and gathers repeats
 * into runs. Table, window and last index carry over from row to row, so a row's bytes depend on
 * the rows coded before it, and a new picture starts with Reset. Write and WriteOnce store a whole
 * image; Start or Open, then Append and Close, build one in pieces.
 */
#include "titler/render/compressed_image.h"

#include <algorithm>
#include <cstring>

#include "platform/system/file.h"
#include "titler/render/fbuf.h"

namespace fw::titler {
namespace {

constexpr int kTableSize = 4096;
constexpr int kCacheSize = 142;
// 3954 + 142 = 4096: the first window ends exactly at the table's end.
constexpr int kFirstWindow = 3954;
// Indices 0 to 13 fit in a code by themselves. The other 128 go in a data byte as 0 to 127, which
// leaves 128 to 255 for run lengths.
constexpr int kDirectEntries = 14;
constexpr int kCodeCached = 14, kCodeNew = 15;

void Put16(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value), at[1] = std::uint8_t(value >> 8);
}
void Put32(std::uint8_t* at, std::uint32_t value) {
    Put16(at, value);
    Put16(at + 2, value >> 16);
}

// The bit count the buffer's own bitmap header gives; 0 for a buffer without pixels.
int BitCountOf(const FBUF& image) {
    if (!image.Block() || image.BlockSize() < 16)
        return 0;
    return image.Block()[14] | image.Block()[15] << 8;
}

}  // namespace

CompressedImageWriter::CompressedImageWriter() {
    Reset();
}

void CompressedImageWriter::Reset() {
    _colours.assign(kTableSize, 0);
    _window = kFirstWindow;
    _last = 0;
    _run = 0;
    _rows_written = 0;
    std::memset(_header, 0, sizeof _header);
}

// The first of two codes becomes the high half of a byte. That byte goes into the slot reserved
// ahead of the codes' data, then a new slot is reserved at the end; _complete marks the length
// before it.
void CompressedImageWriter::PutNibble(int code) {
    _accumulator = (_accumulator << 4) | (code & 0xF);
    if (++_nibbles % 2 == 0) {
        _row[_code_at] = std::uint8_t(_accumulator);
        _complete = _row.size();
        _code_at = _row.size();
        _row.push_back(0);
    }
}

void CompressedImageWriter::PutColour(std::uint32_t colour) {
    for (int shift = 0; shift < 32; shift += 8)
        PutData(std::uint8_t(colour >> shift));
}

// The repeats belong to _last, so callers flush before they change _last or move the window.
void CompressedImageWriter::FlushRun() {
    int m = _run;
    // Data byte 128 means the whole row, 129 to 131 mean 512, 256 and 128 pixels, and 132 to 255 a
    // length of 4 to 127. A run of 600 in a wider row gives 129 and then 216; one of 131 gives 131
    // and then three plain codes.
    while (m > 3) {
        if (m == _width) {
            PutData(128);
            m = 0;
        } else if (m >= 512) {
            PutData(129);
            m -= 512;
        } else if (m >= 256) {
            PutData(130);
            m -= 256;
        } else if (m >= 128) {
            PutData(131);
            m -= 128;
        } else {
            PutData(std::uint8_t(128 + m));
            m = 0;
        }
        PutNibble(kCodeCached);
    }
    for (; m > 0; --m)
        PutNibble(_last);
    _run = 0;
}

std::vector<std::uint8_t> CompressedImageWriter::CompressRow(const std::uint32_t* pixels, int count) {
    _width = count;
    // A pixel lowers the window by at most one, so starting at count or above keeps it from
    // passing below 0. The jump does not clear the table.
    if (_window < count)
        _window = kCompressedImageMaxWidth;  // room for a whole row of new colours below it
    _row.assign(1, 0);
    _code_at = 0;
    _complete = 0;
    _nibbles = 0;
    _accumulator = 0;
    for (int x = 0; x < count;) {
        // A 24-bit picture gets a fixed top byte, so stray values there cannot make equal colours
        // look different.
        const std::uint32_t p = _pixels32 ? pixels[x] : (0xFF000000u | (pixels[x] & 0xFFFFFFu));
        int i = 0;
        while (i < kCacheSize && Entry(i) != p)
            ++i;
        if (i == kCacheSize) {
            FlushRun();
            // Sliding the window down opens a new slot 0 and moves the other colours up one index
            // without copying; the one in the last slot drops out.
            --_window;
            Entry(0) = p;
            PutColour(p);
            PutNibble(kCodeNew);
            _last = 0;
            ++x;
        } else if (i >= kDirectEntries) {
            FlushRun();
            --_window;
            Entry(0) = p;
            // The slot that held the colour takes its neighbour's; past the table's end there is none.
            const int after = _window + i + 2;
            Entry(i + 1) = after < kTableSize ? _colours[std::size_t(after)] : 0;
            PutData(std::uint8_t(i - kDirectEntries));
            PutNibble(kCodeCached);
            _last = 0;
            ++x;
        } else if (i == _last) {
            // The pixel that brings in a colour has its own code, and the run counts those after
            // it: five of a new colour give code 15, then a run of 4.
            int k = 1;
            while (x + k < count &&
                   (_pixels32 ? pixels[x + k] : (0xFF000000u | (pixels[x + k] & 0xFFFFFFu))) == p)
                ++k;
            _run += k;
            x += k;
        } else {
            FlushRun();
            PutNibble(i);
            _last = i;
            ++x;
        }
    }
    FlushRun();
    // Completes a byte left with one code; after an even number of codes this half byte is not
    // stored. Three codes give two bytes, and so do four.
    PutNibble(0);
    // A code byte reserved but never filled is not part of the row.
    _row.resize(_complete);
    return _row;
}

void CompressedImageWriter::WriteHeader(CFile& stream) {
    stream.SeekToBegin();
    stream.Write(_header, sizeof _header);
}

bool CompressedImageWriter::CodeRows(CFile& stream, const FBUF& image) {
    const int bits = BitCountOf(image);
    if (bits != 24 && bits != 32)
        return false;
    _pixels32 = bits == 32;
    for (int y = 0; y < image.Height(); ++y) {
        const std::vector<std::uint8_t> row = CompressRow(image.Row(y), image.Width());
        stream.Write(row.data(), std::uint32_t(row.size()));
    }
    return true;
}

bool CompressedImageWriter::Write(CFile& stream, const FBUF& image, const std::vector<std::uint16_t>& table,
                                  std::uint16_t value_c, int byte_a, int byte_b, std::uint16_t value_d) {
    const int bits = BitCountOf(image);
    if ((bits != 24 && bits != 32) || image.Width() > kCompressedImageMaxWidth || table.size() > 0xFFFF)
        return false;
    Reset();
    Put16(_header, kCompressedImageMagic);
    Put16(_header + 2, bits == 24 ? kCompressedImage24 : kCompressedImage32);
    Put16(_header + 8, std::uint32_t(image.Width()));
    Put16(_header + 10, std::uint32_t(image.Height()));
    Put16(_header + 12, std::uint32_t(table.size()));
    _header[20] = std::uint8_t(byte_a);
    _header[21] = std::uint8_t(byte_b);
    Put16(_header + 22, value_c);
    Put16(_header + 24, value_d);
    // Written now to reserve the space and again at the end, once the position of the value table
    // is known.
    WriteHeader(stream);
    CodeRows(stream, image);
    Put32(_header + 14, std::uint32_t(stream.GetPosition()));
    std::vector<std::uint8_t> values(table.size() * 2);
    for (std::size_t i = 0; i < table.size(); ++i)
        Put16(&values[2 * i], table[i]);
    if (!values.empty())
        stream.Write(values.data(), std::uint32_t(values.size()));
    WriteHeader(stream);
    stream.SeekToEnd();
    _row.clear();
    _row.shrink_to_fit();
    return true;
}

bool CompressedImageWriter::Start(CFile& stream, int width) {
    if (width < 0 || width > kCompressedImageMaxWidth)
        return false;
    Reset();
    Put16(_header, kCompressedImageMagic);
    Put16(_header + 2, kCompressedImageStarted);
    Put16(_header + 8, std::uint32_t(width));
    _open = true;
    _open_width = width;
    WriteHeader(stream);
    return true;
}

bool CompressedImageWriter::Open(CFile& stream, int offset_x, int offset_y, int width, int height, int type,
                                 int bit_count) {
    const bool sixteen = type >= 10 && type <= 12 && bit_count == 16;
    const bool deeper = type >= 200 && type <= 202 && (bit_count == 24 || bit_count == 32);
    if ((!sixteen && !deeper) || width < 0 || width > kCompressedImageMaxWidth || height < 0 ||
        height > 0xFFFF) {
        _open = false;
        _row.clear();
        return false;
    }
    Reset();
    Put16(_header, kCompressedImageMagic);
    Put16(_header + 2, std::uint32_t(type));
    Put16(_header + 4, std::uint32_t(offset_x));
    Put16(_header + 6, std::uint32_t(offset_y));
    Put16(_header + 8, std::uint32_t(width));
    Put16(_header + 10, std::uint32_t(height));
    Put16(_header + 12, 0xFFFF);
    _open = true;
    _open_width = width;
    WriteHeader(stream);
    return true;
}

bool CompressedImageWriter::Append(CFile& stream, const FBUF& image) {
    // Rows of another width could not be told apart when read back.
    if (!_open || image.Width() != _open_width)
        return false;
    if (!CodeRows(stream, image))
        return false;
    _rows_written += image.Height();
    return true;
}

void CompressedImageWriter::Close(CFile& stream) {
    _open = false;
    _row.clear();
    _row.shrink_to_fit();
    // Fills in the height that Start left at 0, or replaces the one Open wrote, with the rows
    // appended.
    Put16(_header + 10, std::uint32_t(_rows_written));
    WriteHeader(stream);
    stream.SeekToEnd();
}

bool CompressedImageWriter::WriteOnce(CFile& stream, const FBUF& image) {
    const int bits = BitCountOf(image);
    if (!Open(stream, 0, 0, image.Width(), image.Height(), kCompressedImageOnce, bits))
        return false;
    // Open has already stored the image's height, so Close is not called and the stream stays
    // after the last row.
    const bool written = Append(stream, image);
    _open = false;
    _row.clear();
    _row.shrink_to_fit();
    return written;
}

bool WriteCompressedImage(CFile& stream, const FBUF& image, const std::vector<std::uint16_t>& table,
                          std::uint16_t value_c, int byte_a, int byte_b, std::uint16_t value_d) {
    CompressedImageWriter writer;
    return writer.Write(stream, image, table, value_c, byte_a, byte_b, value_d);
}

}  // namespace fw::titler
