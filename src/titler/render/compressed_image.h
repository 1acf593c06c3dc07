#pragma once

// The compact image stream of rolling titles' strips: a 50-byte header, the rows coded one by one
// with a sliding cache of recently seen colours and 4-bit codes, then a table of 16-bit values
// the caller gives. All values are little-endian.
//
// Codes, two to a code byte (the first in the high half), each code byte followed by the data of
// its two codes: 0-13 the colour of cache entry 0-13; 14 and a data byte below 128 cache entry
// 14-141, which moves to the front; 14 and a data byte from 128 a run of the last colour (128 a
// whole row, 129 512 pixels, 130 256, 131 128, 132-255 4-127); 15 and four bytes a new colour.

#include <cstdint>
#include <vector>

class CFile;

namespace fw::titler {

class FBUF;

inline constexpr std::uint16_t kCompressedImageMagic = 0xBDEF;
inline constexpr int kCompressedImageHeaderBytes = 50;
// Header types: whole images of 24 or 32-bit pixels; the open-and-append form (10-12 for 16-bit
// pixels, 200-202 for 24 and 32-bit ones, 201 for a stream started empty).
inline constexpr std::uint16_t kCompressedImage24 = 212, kCompressedImage32 = 202;
inline constexpr std::uint16_t kCompressedImageStarted = 201, kCompressedImageOnce = 200;
// The widest row the colour cache can code: its window must stay inside its table.
inline constexpr int kCompressedImageMaxWidth = 3812;

// One stream's coder. Rows are coded in the buffer's row order, top row first.
class CompressedImageWriter {
public:
    CompressedImageWriter();

    // The whole image, header and trailing table included; false (nothing written) for a buffer
    // that is not of 24 or 32-bit pixels or is wider than the coder can take.
    bool Write(CFile& stream, const FBUF& image, const std::vector<std::uint16_t>& table,
               std::uint16_t value_c, int byte_a, int byte_b, std::uint16_t value_d);

    // The open-and-append form: a header, rows appended from any number of buffers, the header
    // written again with the total row count when closed.
    bool Start(CFile& stream, int width);
    bool Open(CFile& stream, int offset_x, int offset_y, int width, int height, int type, int bit_count);
    bool Append(CFile& stream, const FBUF& image);
    void Close(CFile& stream);
    bool WriteOnce(CFile& stream, const FBUF& image);

    // One row of `count` pixels coded as 32-bit colours (24-bit ones with alpha 255); the bytes
    // the row takes in the stream.
    std::vector<std::uint8_t> CompressRow(const std::uint32_t* pixels, int count);

    int WindowStart() const { return _window; }

private:
    void Reset();
    void PutNibble(int code);
    void PutData(std::uint8_t byte) { _row.push_back(byte); }
    void PutColour(std::uint32_t colour);
    void FlushRun();
    std::uint32_t& Entry(int i) { return _colours[std::size_t(_window + i)]; }
    void WriteHeader(CFile& stream);
    bool CodeRows(CFile& stream, const FBUF& image);

    std::vector<std::uint32_t> _colours;  // 4096 colours; the cache is 142 of them from _window
    int _window = 3954;
    int _last = 0;
    int _run = 0;
    int _width = 0;
    bool _pixels32 = true;
    int _accumulator = 0, _nibbles = 0;
    std::size_t _code_at = 0;   // the reserved code byte
    std::size_t _complete = 0;  // the row's bytes up to the last stored code byte and its data
    std::vector<std::uint8_t> _row;
    std::uint8_t _header[kCompressedImageHeaderBytes] = {};
    int _rows_written = 0;
    int _open_width = 0;
    bool _open = false;
};

// The document export's whole-image call.
bool WriteCompressedImage(CFile& stream, const FBUF& image, const std::vector<std::uint16_t>& table,
                          std::uint16_t value_c, int byte_a, int byte_b, std::uint16_t value_d);

}  // namespace fw::titler
