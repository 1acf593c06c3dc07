#pragma once

#include <cstddef>
#include <cstdint>

// The per-pixel and per-coefficient work of the decoder, chosen at run time for the widest
// instruction set the processor has. Every target gives the same bytes.
namespace fw::videodecoder::kernels {

// 8x8 inverse DCT in place: the fixed-point row-column transform with per-row rounders and a
// plain column butterfly. `block` is 64 values in raster order, 16-byte aligned.
void InverseDct(int16_t* block);

// Writes eight rows of 16 bytes at `dst`, `stride` apart. Luma: `left` and `right` are two
// 8x8 blocks side by side. Chroma: Cb and Cr blocks, interleaved into each row.
// Put stores clip(value + 128); add stores clip(sample + value).
void StoreLumaRows(const int16_t* left, const int16_t* right, uint8_t* dst, ptrdiff_t stride, bool add);
void StoreChromaRows(const int16_t* cb, const int16_t* cr, uint8_t* dst, ptrdiff_t stride, bool add);

// One 16-byte-wide prediction of `rows` rows. `half_x`/`half_y` interpolate with the right
// neighbour `step` bytes on (1 for luma, 2 for interleaved chroma) and with the row below;
// `average` rounds the result together with what `dst` holds.
void PredictRows(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst, ptrdiff_t dst_stride, int rows,
                 bool half_x, bool half_y, int step, bool average);

// One output row of packed YUV: `pixels` luma samples interleaved with the chroma row
// (YUY2 order, or UYVY when `uyvy`), `bytes` bytes of it.
void PackYuvRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int bytes, bool uyvy);

// One quarter-size packed YUV row of `bytes` bytes from a luma row and a chroma row: luma in
// rounded pairs, chroma pairs averaged two by two, rounded up.
void PackQuarterYuvRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int bytes, bool uyvy);

// One RGB row of `pixels` pixels, 3 or 4 bytes each (B, G, R[, 0]). Full size takes a luma
// sample per pixel; quarter size the rounded mean of two and the quarter-size arithmetic.
void RgbRow(const uint8_t* luma, const uint8_t* chroma, uint8_t* dst, int pixels, int bytes_per_pixel,
            bool quarter);

}  // namespace fw::videodecoder::kernels
