#pragma once

#include <cstdint>

#include "filters/dv/dv_decoder.h"

// The DV frame encoder: one uncompressed picture in, one DV frame out, for consumer DV (525/60
// 4:1:1, 625/50 4:2:0), the 25 and 50 Mb/s professional variants and the 100 Mb/s high-definition
// variants. It takes the decoder's control record (`fw::dv::DvcControl`), keeps no files, starts no
// threads and writes no messages. Calls on one record must not overlap; different records may be
// used on different threads at once.
//
// The record's fields as the encoder reads them:
//   quality        0..63, the last zigzag position coded; the open-time marker and anything above
//                  63 count as 63; above 44 the 25 Mb/s chroma is filtered rather than averaged
//   input          the picture (read only), `pictureSize` bytes for the default format
//   output         the DV frame, at least the size that get 2 reports
//   formatCode     0..11 as for the decoder; open turns 3 into 0 and 4 into 1, refuses 2 and 12+
//   secondPicture  nonzero: the picture is the second of a 720-line frame (code 11)
//   value, result  parameter value of set and get; get 0 and 2 answer in `result`
//   width, height, pictureSize  written by open
namespace fw::dvencoder {

using dv::DvcControl;

// Commands besides those the decoder shares (open 0, get 1, set 2, close 5).
constexpr uint32_t DVC_ENCODE = 3;

// Input pixel formats (parameter 100). CB feeds the sixth block of a 25 Mb/s macroblock, CR the fifth.
constexpr int kFormatDefault = 0;      // the code's own: planar 4:1:1, 4:2:0 or 4:2:2
constexpr int kFormatPlanar420 = 5;    // Y, then CB, then CR planes of half width and height (code 1)
constexpr int kFormatPlanar411 = 6;    // Y, then CB, then CR planes of quarter width (codes 0, 5, 6)
constexpr int kFormat422 = 7;          // packed or planar 4:2:2, by the packing
constexpr int kFormatYcbcr32 = 17;     // bytes Y CB CR and one ignored, per pixel

// Packings (parameter 101).
constexpr int kPackingCbFirst = -1;    // U Y V Y
constexpr int kPackingLumaFirst = 1;   // Y U Y V
constexpr int kPackingPlanar = 3;

// Results: 1 a finished frame, 0 the other commands done, and the decoder's negative codes:
// -1 no memory, -32 no record or not open (encode), -34 not open (get, set) or a format and
// packing without geometry, -35 value refused, -40 unknown command or no converter for the input,
// -64 format code or input format refused, -89 a format code without a frame driver,
// -96 unknown parameter.
int32_t DVC_Encode(uint32_t command, uint32_t parameter, DvcControl* record);

}  // namespace fw::dvencoder
