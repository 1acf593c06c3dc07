/*
 * Converts between running frame numbers and hour, minute, second and frame codes, with or without
 * drop-frame counting. FrameOf gives -1 for a code that IsValid refuses; CodeOf takes negative
 * frames as 0 and wraps after 24 hours.
 */
#include "filters/mpegutil/splice_time_code.h"

#include <cstdio>

namespace fw::splice {

TimeCodeClock::TimeCodeClock(int32_t frame_rate_x1000, bool drop_frame)
    : _rate(frame_rate_x1000), _fps(int((frame_rate_x1000 + 999) / 1000)) {
    // Rates round up, so 29970 counts as 30 frames. Dropping applies at 30 only.
    if (_fps <= 0) _fps = 25;
    _drop = drop_frame && _fps == 30;
}

bool TimeCodeClock::IsValid(const TimeCode& c) const {
    if (c.hours < 0 || c.minutes < 0 || c.seconds < 0 || c.frames < 0) return false;
    if (c.hours > 23 || c.minutes > 59 || c.seconds > 59 || c.frames > _fps - 1) return false;
    if (_drop && _rate == 30000 && c.seconds == 0 && c.minutes % 10 != 0 && c.frames < 2) return false;
    return true;
}

int64_t TimeCodeClock::FrameOf(const TimeCode& c) const {
    if (!IsValid(c)) return -1;
    int64_t n = int64_t(_fps) * (3600 * c.hours + 60 * c.minutes + c.seconds) + c.frames;
    if (_drop) {
        // Two numbers are skipped each minute except every tenth: 00:10:00:00 is 18000 - 18 =
        // 17982.
        const int64_t m = 60 * c.hours + c.minutes;
        n -= 18 * (m / 10) + 2 * (m % 10);
    }
    return n;
}

TimeCode TimeCodeClock::CodeOf(int64_t frame) const {
    int64_t n = frame < 0 ? 0 : frame;
    if (_drop) {
        // Puts the skipped numbers back: frame 1800 gains 2, and 1802 reads 00:01:00:02.
        const int64_t r = n % 17982;
        n += 18 * (n / 17982) + (r >= 2 ? 2 * ((r - 2) / 1798) : 0);
    }
    TimeCode c;
    c.frames = int(n % _fps);
    n /= _fps;
    c.seconds = int(n % 60);
    n /= 60;
    c.minutes = int(n % 60);
    c.hours = int((n / 60) % 24);
    return c;
}

std::string TimeCodeClock::PositionText(int64_t frame, int64_t start) const {
    const TimeCode c = CodeOf(frame);
    char text[64];
    std::snprintf(text, sizeof(text), _drop ? "Pos %7d [%02d;%02d;%02d;%02d]" : "Pos %7d [%02d:%02d:%02d:%02d]",
                  int(frame - start), c.hours, c.minutes, c.seconds, c.frames);
    return text;
}

}  // namespace fw::splice
