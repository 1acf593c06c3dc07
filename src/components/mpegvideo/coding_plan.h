#pragma once

// What the encoding engine's numbered parameters mean for one configuration: the checked table of
// values, and the plan derived from it that a run codes with and that the input layout, the
// sequence header and the buffer sizes follow from.

#include <cstdint>
#include <map>

#include "platform/object/hresult.h"

namespace fw::mpegvideo {

// The engine's parameters: every id it knows, with its default, refusing values out of range.
class ParameterTable {
public:
    ParameterTable();

    // E_INVALIDARG for an unknown or read-only id, or a value outside the id's range.
    HRESULT Set(LONG id, LONG value);
    // The stored value; false for an id the table does not hold.
    bool Get(LONG id, LONG* value) const;
    LONG operator[](LONG id) const;

    bool operator==(const ParameterTable& other) const { return _values == other._values; }

private:
    std::map<LONG, LONG> _values;
};

struct CodingPlan {
    int mpeg_version = 2;
    int width = 0, height = 0;
    int pitch = 0;  // of the luma plane; chroma planes have half of it
    int format = 5;  // frame descriptor format code: 5 planar 4:2:0, 7 planar 4:2:2
    int frame_bytes = 0;
    int rate_num = 25, rate_den = 1;  // frames per second as a fraction
    int gop = 12, b_frames = 2;
    bool closed_gop = false;
    bool interlaced = false, top_first = true;
    bool variable_rate = false;
    int64_t bit_rate = 0;  // average for variable rate, else the constant rate
    int64_t max_rate = 0;
    int64_t buffer_bits = 0;
    int64_t initial_fullness = 0;  // bits
    int min_q = 2;
    int dc_precision = 8;
    int profile = 4, level = 8;  // codes of the sequence extension's profile_and_level
    int sar_num = 1, sar_den = 1;
    int quality = 4;  // 0-7, after the realtime setting lowered it
    int me_range = 0;  // pixels; 0 unlimited
    int colour_primaries = 2, transfer = 2, matrix = 2;  // 2: unspecified
    int video_format = 5;
    int display_extension = -1;  // -1 when needed, 0 never, 1 always
    bool scan_offset = false;  // room for the scan information of a disc format
    int64_t first_frame = 0;
    int output_bytes = 0;  // largest coded picture
};

// The frame rate as a fraction for a value of frames per second x 1000, within 3 of one of MPEG's
// rates; false otherwise.
bool FrameRateOf(LONG rate_x1000, int* num, int* den);

// E_INVALIDARG when the values do not make a configuration that can be coded (a frame rate MPEG
// has no code for, a size it cannot carry, 4:2:2 in MPEG-1).
HRESULT MakePlan(const ParameterTable& table, CodingPlan* plan);

// The GOP header's 25-bit time code of a frame number at a nominal rate (25 or 30).
LONG TimeCodeOf(int64_t frame, int nominal_rate);

}  // namespace fw::mpegvideo
