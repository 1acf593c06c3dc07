#pragma once

// GOP time codes of the splicer's output: frame numbers and hours:minutes:seconds:frames at a
// frame rate given as frames per second x 1000, with the drop-frame count where it applies.

#include <cstdint>
#include <string>

namespace fw::splice {

struct TimeCode {
    int hours = 0, minutes = 0, seconds = 0, frames = 0;
};

class TimeCodeClock {
public:
    TimeCodeClock(int32_t frame_rate_x1000, bool drop_frame);

    bool DropFrame() const { return _drop; }
    bool IsValid(const TimeCode& code) const;
    // -1 for an invalid code.
    int64_t FrameOf(const TimeCode& code) const;
    TimeCode CodeOf(int64_t frame) const;
    // "Pos %7d [hh:mm:ss:ff]" (";" between the fields for drop-frame), the frame counted from `start`.
    std::string PositionText(int64_t frame, int64_t start) const;

private:
    int32_t _rate;
    int _fps;
    bool _drop;
};

}  // namespace fw::splice
