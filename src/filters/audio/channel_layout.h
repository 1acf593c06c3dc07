#pragma once

// Channel layout codes of 16-bit PCM and the fixed matrices that mix one layout into another.

#include <cstdint>
#include <vector>

namespace fw::audioconv {

// The low three bits are the coding mode (0 dual mono, 1 = 1/0 ... 7 = 3/2), 128 marks an LFE channel and 32, 64, 96
// select the first, second or both channels of a dual-mono pair.
inline constexpr uint32_t kLayoutLfe = 128;

// Channels that the code carries; codes not in the table count as one channel.
int LayoutChannelCount(uint32_t code);

class MixMatrix {
public:
    // Builds the matrix for the pair; 0, 0xA2008007 (no cells) or 0xA2008001 (no storage). Not for equal codes.
    int32_t Build(uint32_t in_code, uint32_t out_code);
    // Sets one cell to trunc(coefficient x 1023); 0xA2008001 outside the built matrix.
    int32_t SetCell(int out_channel, int in_channel, double coefficient);
    int Cell(int out_channel, int in_channel) const { return _cells[size_t(out_channel) * _cols + in_channel]; }
    int Rows() const { return _rows; }
    int Columns() const { return _cols; }

    // Mixes interleaved frames; each output sample saturates to the 16-bit range.
    void Mix(const int16_t* in, int16_t* out, uint32_t frames) const;

private:
    std::vector<int32_t> _cells;  // grows only
    int _rows = 0;
    int _cols = 0;
};

}  // namespace fw::audioconv
