/*
 * Converts between frame times and pixels with plain arithmetic on an origin, a duration and a
 * width, and derives from them the scroll steps, the snap tolerance, zoom results and the ruler's
 * ticks. Functions that work out a new origin return it without storing it, so the caller has to
 * apply it through Set or SetOrigin. BeginZoom must come before ZoomBy, which scales from the
 * state recorded there.
 */
#include "app/views/timeline/time_scale.h"

#include <algorithm>
#include <cmath>

namespace fw {

void TimeScale::Set(double origin, double duration) {
    _origin = std::max(origin, 0.0);
    _duration = duration > 0 ? duration : kShortestDuration;
}

void TimeScale::SetOrigin(double origin) { _origin = std::max(origin, 0.0); }

int TimeScale::TimeToX(double time, bool clamp) const {
    double v = (time - _origin) * _width / _duration;
    if (clamp) v = std::clamp(v, -kFarthestX, kFarthestX);
    return static_cast<int>(std::trunc(v + 0.5));
}

Timecode TimeScale::XToTime(int x, bool round) const {
    x = std::clamp(x, 0, _width);
    const double t = x * _duration / _width + _origin + (round ? 0.5 : 0.0);
    return Timecode(static_cast<int32_t>(std::trunc(t)));
}

Timecode TimeScale::XToTimeUnclamped(int x) const {
    const double t = (x * _duration + _width / 2) / _width + _origin;
    return Timecode(static_cast<int32_t>(std::trunc(t)));
}

int TimeScale::DurationToWidth(double duration) const {
    return static_cast<int>(std::trunc(duration * _width / _duration + 0.5));
}

int32_t TimeScale::SnapTolerance() const {
    // With 3600 frames over 1000 pixels from origin 0 this gives 18 frames; zoomed in far enough,
    // both times round to the same frame and it gives 0.
    return XToTime(kSnapPixels, true).GetValue() - XToTime(0, true).GetValue();
}

double TimeScale::Step(int k) const {
    const double step = _duration * 0.01 * k;
    return step <= 0.5 ? 1.0 : step;
}

bool TimeScale::ShowsWholeMovie(double movie_duration) const {
    return _origin == 0.0 && _duration / 2 >= movie_duration;
}

double TimeScale::ScrollLimit(double movie_duration, double list_duration) const {
    const double limit = ShowsWholeMovie(movie_duration) ? 20 * movie_duration : 2 * list_duration;
    // An empty movie makes either product 0; the fallback keeps the scroll bar's division by the
    // limit defined.
    return limit == 0.0 ? 7200.0 : limit;
}

std::optional<double> TimeScale::OriginToShow(double time, double span, double list_duration) const {
    if (_origin <= time && time < _origin + span) return std::nullopt;
    double t = time;
    // A position at the very end shows a little of the movie before it.
    if (t >= list_duration && t < list_duration + Step(2)) t -= Step(2);
    t = std::max(t, 0.0);
    // A time inside the first span goes back to origin 0 instead of the left edge: with a span of
    // 300, time 200 gives 0 and time 500 gives 500.
    return span > t ? 0.0 : t;
}

std::optional<double> TimeScale::AutoScrollOrigin(int x, int left, int right, int margin) const {
    const int dl = std::abs(x - left), dr = std::abs(x - right);
    double origin = _origin;
    if (dl <= kSnapPixels)
        origin -= Step(2);
    else if (dr <= kSnapPixels)
        origin += Step(2);
    else if (dl < margin)
        origin -= Step(1);
    else if (dr < margin)
        origin += Step(1);
    if (origin == _origin || origin < 0) return std::nullopt;
    return origin;
}

void TimeScale::BeginZoom(int anchor_x, double position, double movie_duration) {
    _zoom.anchor_x = anchor_x;
    _zoom.duration = _duration;
    _zoom.origin = _origin;
    _zoom.anchor_time = position;
    _zoom.largest = std::max(_duration, 10 * movie_duration);
}

std::pair<double, double> TimeScale::ZoomBy(double factor) {
    // The factor applies to the duration recorded by BeginZoom, not to the last result, so
    // repeated calls during one zoom do not compound.
    double d = factor * _zoom.duration;
    if (d > _zoom.largest) d = _zoom.largest;
    if (d < kShortestDuration) d = kShortestDuration;
    // Keeps the anchor at its x: with W 1000, anchor x 500, anchor time 1000 and d 400, the origin
    // becomes 800.
    double o = _zoom.anchor_time - d * _zoom.anchor_x / _width;
    if (_zoom.origin == 0.0 && o >= 0 && d > 2 * _zoom.anchor_time) {
        // Near the start the view stays at 0 and the marker moves instead.
        _zoom.anchor_x = _zoom.anchor_time * _width / d;
        o = 0;
    } else if (o < 0) {
        o = 0;
    }
    return {o, d};
}

std::vector<int32_t> RulerTicks::Intervals(int32_t fps) {
    const int32_t f = fps;
    return {1, 2, 4, 8, f / 2, f, 2 * f, 4 * f, 10 * f, 20 * f, 60 * f, 120 * f, 240 * f, 600 * f, 1200 * f, 1800 * f};
}

RulerTicks RulerTicks::Compute(int width, double visible_duration, int32_t fps) {
    constexpr double kWidestTick = 120.0;
    RulerTicks ticks;
    ticks.pixels_per_frame = std::min(width / visible_duration, kWidestTick);
    ticks.major = 1800 * fps;
    // Takes the first interval wider than 120 pixels. With 1000 pixels, 3600 frames and 30 fps a
    // frame has 0.28 pixels, so 600 frames are the major interval, 300 the minor, and labels count
    // in seconds.
    for (int32_t interval : Intervals(fps))
        if (interval * ticks.pixels_per_frame > kWidestTick) {
            ticks.major = interval;
            break;
        }
    ticks.minor = ticks.major % 2 ? ticks.major : ticks.major / 2;
    ticks.label_unit = ticks.minor < fps ? 1 : ticks.minor < 60 * fps ? fps : 60 * fps;
    return ticks;
}

std::vector<RulerTicks::Mark> RulerTicks::Marks(int32_t interval, double origin, int left, int right) const {
    std::vector<Mark> marks;
    if (interval <= 0) return marks;
    const auto first = static_cast<int64_t>(std::trunc(std::trunc(origin) / interval)) * interval;
    for (int64_t t = first;; t += interval) {
        const int x = static_cast<int>(std::trunc((t - origin) * pixels_per_frame + 0.5));
        if (x > right) break;
        if (t < 0 || x < left) continue;
        marks.push_back({static_cast<int32_t>(t), x});
    }
    return marks;
}

}  // namespace fw
