#pragma once

// Metadata read out of one raw DV frame (the bytes as a DV AVI file or the DV capture path stores
// them): the display aspect from the VAUX source control pack, the title time code from the subcode
// and the recording date and time from the VAUX. Frames are only read; every reader stays inside
// the `size` bytes it is given.

#include <cstddef>
#include <cstdint>

namespace fw {

// Aspect codes of GetFrameAspectRatio.
inline constexpr int kDvAspect4x3 = 0;
inline constexpr int kDvAspect16x9Letterbox = 1;
inline constexpr int kDvAspect16x9Anamorphic = 2;
inline constexpr int kDvAspect14x9Anamorphic = 5;

// Holds no state: make one on the stack around each use.
class DvUtil {
public:
    // From the first DIF sequence (12000 bytes needed). False without a source control pack.
    bool GetFrameAspectRatio(int* aspect, const uint8_t* frame, size_t size);

    // The first title time code pack of the subcode. False when none lies inside `size`, or when the
    // values are implausible (the outputs are written in that case too).
    bool GetFrameTimecode(const uint8_t* frame, size_t size, int* hours, int* minutes, int* seconds,
                          int* frames);
    // The first VAUX recording time pack; "no information" frames read as 0.
    bool GetRecordingTime(const uint8_t* frame, size_t size, int* hours, int* minutes, int* seconds,
                          int* frames);
    // The first VAUX recording date pack; the year has two digits. False for a month above 12 or a
    // day above 31 (the outputs are written in that case too).
    bool GetRecordingDate(const uint8_t* frame, size_t size, int* day, int* month, int* year);

    // Whether the bytes are laid out as one DV frame: a whole number of DIF sequences, as many as
    // the header's system (525 or 625 lines) has for each channel, and every DIF block's ID naming
    // the section, sequence and block that its place in the frame holds. Damaged pictures and sound
    // pass; noise, a cut frame or one of another size does not.
    bool IsDvFrame(const uint8_t* frame, size_t size);
};

}  // namespace fw
