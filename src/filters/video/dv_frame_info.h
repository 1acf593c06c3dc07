#pragma once

// What the scene detection reads out of a compressed DV frame: the tape time code and the
// camcorder's recording time.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace fw::video {

struct ClockReading {
    int hours, minutes, seconds, frames;
    // Frames at `rate` frames a second.
    int32_t Count(int rate) const { return frames + (3600 * hours + 60 * minutes + seconds) * rate; }
};

// The time code (subcode pack 0x13), when present and in range.
std::optional<ClockReading> ReadTimeCode(const uint8_t* frame, size_t size);
// The recording time (VAUX pack 0x63); a frame count of all ones reads as 0.
std::optional<ClockReading> ReadRecordingTime(const uint8_t* frame, size_t size);
// The brightness thumbnail of a frame from the DC terms of its luma blocks: 22 cells a row, one for
// each 32 x 32 pixel area of the leftmost 704 pixels, 15 rows (480 lines) or 18 (576 lines), one byte
// a cell, row by row. False (nothing written) for a short frame.
inline constexpr int kThumbnailColumns = 22;
bool DcThumbnail(const uint8_t* frame, size_t size, bool tall, uint8_t* cells);

// The drop-frame correction of a count at 30 frames a second; other rates keep the count.
int32_t DropFrameCorrected(int32_t count, int rate);

}  // namespace fw::video
