#pragma once

// The timing of the A/V synchroniser, apart from pins and samples: both streams are stamped from
// counts of delivered units, audio is the master, and the video follows it by dropping or repeating
// whole frames. All times are in 100 ns units, rebased to the first sample's start.

#include <cstdint>

namespace fw::audio {

inline constexpr int kAudioStream = 0;
inline constexpr int kVideoStream = 1;

// A gap before the first video frame is filled with copies of it, but never with more than this much
// time: a start stamp hours away would otherwise make the filter repeat one frame without end.
inline constexpr int64_t kMaxVideoGapFill = 10 * 10000000LL;

struct UnitTime {
    int64_t numerator;
    int64_t denominator;
    int64_t duration;  // numerator / denominator
};

// The time per frame for a video format's AvgTimePerFrame: exact PAL and NTSC rates for values
// within 9 of theirs, else the value itself.
UnitTime VideoUnitTime(int64_t avg_time_per_frame);
UnitTime AudioUnitTime(uint32_t samples_per_sec);

struct StreamCounts {
    bool discontinuity_pending = false;
    int64_t units = 0;       // delivered
    int64_t last_stop = 0;   // the last rebased input stop
    int64_t next_out = 0;    // the next output start
    UnitTime time{10000000, 25, 400000};
};

// What to do with one input sample.
struct SamplePlan {
    int copies = 0;
    int64_t fill_frames = 0;  // audio frames of fill before the sample, copies of its first frame
    int64_t skip_frames = 0;  // audio frames to leave out at the sample's start
    int64_t keep_frames = -1; // audio frames kept after those, the rest lying past the stop limit; -1 all
    int64_t start = 0;        // rebased
    int64_t stop = 0;
};

// Output stamps of one delivery.
struct Stamps {
    int64_t media_start, media_stop, start, stop;
};

class LipSyncTiming {
public:
    // Factor 1, base and limit unset, smoothed error 0.
    void ResetShared();
    // The stream's counts to 0.
    void ResetStream(int stream);

    // Decides a sample of `units` units with the given (not yet rebased) times; `rate` is the audio
    // sample rate. Sets the base time on the first sample, updates the audio rate factor.
    SamplePlan Plan(int stream, int64_t start, int64_t stop, int64_t units, uint32_t rate);
    // Counts a delivery of `units` units on `stream` and gives its stamps.
    Stamps Advance(int stream, int64_t units);
    // At the end of a stream: its next output time becomes the stop limit unless one is set.
    void EndOfStream(int stream);

    StreamCounts& Stream(int stream) { return _streams[stream == kVideoStream ? 1 : 0]; }
    int64_t Base() const { return _base; }
    int64_t StopLimit() const { return _stop_limit; }
    double Factor() const { return _factor; }
    int64_t Smoothed() const { return _smoothed; }

private:
    int DriftCopies(int64_t start);

    int64_t _base = -1;
    int64_t _stop_limit = -1;
    double _factor = 1.0;
    int64_t _smoothed = 0;
    StreamCounts _streams[2];
};

}  // namespace fw::audio
