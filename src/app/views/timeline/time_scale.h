#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/timecode.h"

namespace fw {

// The timeline's horizontal scale: which stretch of the movie its rows show and how times and
// x coordinates convert. Times are frame counts at the standard's nominal rate, held as doubles;
// x is in the ruler's client coordinates, which the rows share. The width W is the ruler's client
// width in pixels. Holds no window, so the arithmetic can be checked on its own.
//
// UI thread.
class TimeScale {
public:
    // Nothing is ever shown shorter than this many frames.
    static constexpr double kShortestDuration = 16.0;
    // A clamped x stays within this many pixels of the origin.
    static constexpr double kFarthestX = 16000.0;
    // The snap tolerance is the time of this many pixels.
    static constexpr int kSnapPixels = 5;

    int GetWidth() const { return _width; }
    void SetWidth(int width) { _width = width > 0 ? width : 1; }

    double GetOrigin() const { return _origin; }
    double GetVisibleDuration() const { return _duration; }
    double GetVisibleEnd() const { return _origin + _duration; }
    // A negative origin becomes 0.
    void Set(double origin, double duration);
    void SetOrigin(double origin);

    // To the nearest pixel, truncated toward zero; with `clamp` first limited to +/-16000 pixels.
    int TimeToX(double time, bool clamp) const;
    // x limited to 0 ... W; `round`: to the nearest frame, else truncated.
    Timecode XToTime(int x, bool round) const;
    // x not limited (the trimmer drags past the edges).
    Timecode XToTimeUnclamped(int x) const;
    int DurationToWidth(double duration) const;
    // The time that five pixels cover.
    int32_t SnapTolerance() const;

    // The scroll step (k = 1) and the fast step (k = 2): k percent of the visible duration, and one
    // frame when that is half a frame or less.
    double Step(int k) const;
    // The whole movie is shown: origin 0 and at least twice the movie's duration visible.
    bool ShowsWholeMovie(double movie_duration) const;
    // How far the scroll bar reaches.
    double ScrollLimit(double movie_duration, double list_duration) const;

    // Where EnsureVisible puts the origin so that `time` shows, or nothing when it shows already.
    // `span` is the time the Video_1 row covers.
    std::optional<double> OriginToShow(double time, double span, double list_duration) const;
    // The origin that an auto-scroll at `x` (Video_1 row client coordinates, `left` and `right`
    // its edges) moves to, or nothing when the view stays.
    std::optional<double> AutoScrollOrigin(int x, int left, int right, int margin) const;

    // One zoom: anchored on the position marker at `anchor_x` (ruler coordinates), at most ten
    // times the movie long.
    void BeginZoom(int anchor_x, double position, double movie_duration);
    // The scale for `factor` times the duration at the start of the zoom; the marker stays at its
    // x unless the view is at the start and the marker can move instead.
    std::pair<double, double> ZoomBy(double factor);

private:
    int _width = 1;
    double _origin = 0.0;
    double _duration = kShortestDuration;
    struct Zoom {
        double duration = 0, origin = 0, anchor_x = 0, anchor_time = 0, largest = 0;
    } _zoom;
};

// The ruler's ticks and labels for one scale.
struct RulerTicks {
    double pixels_per_frame = 0;  // at most 120
    int32_t major = 0, minor = 0, label_unit = 0;

    // The ruler's intervals for a frame rate of `fps` (25 or 30): 1, 2, 4, 8 frames, half a second,
    // 1, 2, 4, 10, 20 seconds, 1, 2, 4, 10, 20, 30 minutes.
    static std::vector<int32_t> Intervals(int32_t fps);
    static RulerTicks Compute(int width, double visible_duration, int32_t fps);

    // The times of one interval from the origin onward and their x, from `left` to `right`
    // (inclusive) of the ruler; negative times are skipped.
    struct Mark {
        int32_t time;
        int x;
    };
    std::vector<Mark> Marks(int32_t interval, double origin, int left, int right) const;
};

}  // namespace fw
