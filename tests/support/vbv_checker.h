#pragma once

// An independent walk of the video buffer model over an MPEG-1/2 video elementary stream: the rate,
// the buffer size and the frame rate come from its sequence header, the start from the first
// picture's vbv_delay, and every picture unit (its headers included) leaves the buffer one frame
// period after the one before.

#include <cstdint>
#include <string>
#include <vector>

namespace fw::test {

struct VbvWalk {
    bool parsed = false;      // a sequence header and at least one picture were found
    int64_t bit_rate = 0;     // bit/s
    int64_t buffer_bits = 0;
    double frame_rate = 0;
    bool constant_rate = false;  // the first picture's vbv_delay is not 0xFFFF
    int pictures = 0;
    int underflows = 0;       // pictures not yet wholly in the buffer when due
    int overflows = 0;        // times the buffer held more than its size (constant rate only)
    int64_t start_fullness = 0;  // bits before the first removal
    int64_t final_fullness = 0;  // bits before the removal that would come next
    int64_t lowest = 0, highest = 0;  // fullness just before a removal
    std::vector<int64_t> picture_bits;
    std::string Describe() const;
};

VbvWalk WalkVbv(const std::vector<uint8_t>& stream);
VbvWalk WalkVbvFile(const std::string& path);

}  // namespace fw::test
