#include "filters/audio/lip_sync_timing.h"

#include <algorithm>
#include <cstdlib>

namespace fw::audio {

UnitTime VideoUnitTime(int64_t avg) {
    if (std::llabs(avg - 400000) <= 9)
        return {10000000, 25, 400000};
    if (std::llabs(avg - 333667) <= 9)
        return {1001000, 3, 333666};
    return {avg, 1, avg};
}

UnitTime AudioUnitTime(uint32_t samples_per_sec) {
    const int64_t den = samples_per_sec == 0 ? 1 : samples_per_sec;
    return {10000000, den, 10000000 / den};
}

void LipSyncTiming::ResetShared() {
    _base = -1;
    _stop_limit = -1;
    _factor = 1.0;
    _smoothed = 0;
}

void LipSyncTiming::ResetStream(int stream) {
    StreamCounts& s = Stream(stream);
    s.units = 0;
    s.last_stop = 0;
    s.next_out = 0;
}

void LipSyncTiming::EndOfStream(int stream) {
    if (_stop_limit == -1)
        _stop_limit = Stream(stream).next_out;
}

int LipSyncTiming::DriftCopies(int64_t start) {
    const StreamCounts& video = Stream(kVideoStream);
    const int64_t frame = video.time.duration;
    const int64_t e = int64_t(double(start) * _factor) - video.next_out;
    const int64_t half = frame / 2;
    const double m = (e >= half || _smoothed >= half) ? 0.93 : 0.3;
    _smoothed = int64_t((1.0 - m) * double(_smoothed) + m * double(e));
    if (_smoothed > frame) {
        _smoothed -= frame;
        return 2;
    }
    if (_smoothed < -frame) {
        _smoothed += frame;
        return 0;
    }
    return 1;
}

SamplePlan LipSyncTiming::Plan(int stream, int64_t start, int64_t stop, int64_t units, uint32_t rate) {
    SamplePlan plan;
    const bool video = stream == kVideoStream;
    StreamCounts& s = Stream(stream);
    if (_base == -1)
        _base = (video && start > 0) ? 0 : start;
    start -= _base;
    stop -= _base;
    plan.start = start;
    plan.stop = stop;
    const bool beyond_limit = _stop_limit != -1 && stop > _stop_limit;

    if (video) {
        const int64_t frame = std::max<int64_t>(s.time.duration, 1);
        if (stop < 0)
            plan.copies = 0;
        else if (s.units == 0 && start > 0)
            plan.copies = int(std::min(start, kMaxVideoGapFill) / frame + 1);
        else if (start < 0)
            plan.copies = -start > frame / 2 ? 0 : 1;
        else
            plan.copies = DriftCopies(start);
        if (beyond_limit)
            plan.copies = 0;
        return plan;
    }

    plan.copies = stop < 0 ? 0 : 1;
    if (beyond_limit) {
        // The stream that ended first ends this one too: a sample that reaches past its end keeps
        // the sound before it, so that the sound taken up to a stop stays with the pictures.
        plan.keep_frames = start < _stop_limit ? (_stop_limit - start) * int64_t(rate) / 10000000 : 0;
        if (plan.keep_frames <= 0)
            plan.copies = 0;
    }
    if (plan.copies == 0)
        return plan;
    if (s.units == 0) {
        if (start > 0)
            plan.fill_frames = start * int64_t(rate) / 10000000;
        else if (start < 0)
            plan.skip_frames = std::min(-start * int64_t(rate) / 10000000, units);
        if (plan.skip_frames >= units)
            plan.copies = 0;
        // What is kept is counted from the sample's start, the frames left out before the base with it.
        if (plan.keep_frames >= 0 && (plan.keep_frames -= plan.skip_frames) <= 0)
            plan.copies = 0;
    } else if (start > 0) {
        const double ratio = std::clamp(double(s.next_out) / double(start), 0.99, 1.01);
        const double weight = std::min(double(start) * 2e-9, 0.1);
        _factor = (1.0 - weight) * _factor + weight * ratio;
    }
    return plan;
}

Stamps LipSyncTiming::Advance(int stream, int64_t units) {
    StreamCounts& s = Stream(stream);
    Stamps out;
    out.media_start = s.units;
    s.units += units;
    out.media_stop = s.units;
    out.start = s.next_out;
    out.stop = s.units * s.time.numerator / s.time.denominator;
    s.next_out = out.stop;
    return out;
}

}  // namespace fw::audio
