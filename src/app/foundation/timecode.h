#pragma once

#include <cstdint>
#include <string>

class CArchive;

namespace fw {

// A time on the timeline: a signed count of time-code frames at the nominal rate of the video
// standard in force (25 for PAL, 30 for NTSC). Values are frame counts at whatever rate is
// current; they are not converted when the standard changes.
//
// The rate record is process-wide. The settings store writes it on the UI thread; every thread
// reads it without a lock (each field is one atomic word, so a reader sees an old or a new
// value, never a torn one).
class Timecode {
public:
    constexpr Timecode() = default;
    constexpr Timecode(int32_t value) : _value(value) {}  // NOLINT: frames convert implicitly
    Timecode(int hours, int minutes, int seconds, int frames);
    Timecode(int minutes, int seconds, int frames);
    Timecode(int seconds, int frames);
    // "h:m:s.f" with any single separator; missing fields count as 0; a leading "-" negates.
    explicit Timecode(const char* text);

    static Timecode FromSeconds(double seconds);
    static Timecode FromSecondsAtVideoRate(double seconds);
    static Timecode FromMilliseconds(int32_t ms);
    // `t` in 100-ns units, converted at the nominal rate.
    static Timecode FromReferenceTimeNominal(int64_t t);
    // `t` in 100-ns units, converted at the real video rate and frames per sample.
    static Timecode FromReferenceTime(int64_t t);
    static Timecode FromReferenceTimeRounded(int64_t t);

    void SetSamples(int32_t samples);
    // Each replaces one field and keeps the others; out-of-range values follow the rules
    // of the time-code fields (hours of 100 or more and minutes or seconds of 60 or more become 0,
    // frames are limited to the nominal rate itself, so a full second carries over).
    void SetHours(int hours);
    void SetMinutes(int minutes);
    void SetSeconds(int seconds);
    void SetFrames(int frames);

    constexpr int32_t GetValue() const { return _value; }
    int32_t GetTotalSeconds() const;
    int32_t GetHours() const;
    int32_t GetMinutes() const;
    int32_t GetSeconds() const;
    int32_t GetFrames() const;
    int32_t ToMilliseconds() const;
    int64_t ToReferenceTime() const;  // 100-ns units at the real video rate
    int32_t GetSamples() const;

    std::string Format() const;       // "0:01:00.03"
    std::string FormatLong() const;   // "00:01:00.03"
    std::string FormatShort() const;  // "1:00.03"

    // Drop-frame time code at 30 frames per second; at any other nominal rate they change nothing.
    int32_t ToDropFrame();
    int32_t FromDropFrame();

    // The archive form is the value as one 32-bit little-endian integer.
    void Serialize(CArchive& archive);

    static int32_t GetFramesPerSecond();
    static int32_t GetFramesPerSample();
    static void SetFramesPerSample(int32_t frames_per_sample);
    static double GetVideoRate();
    // PAL: 25 frames and 25.0 per second; NTSC: 30 frames and 30000/1001 per second.
    static void SetStandardRate(bool pal);
    // Stores the real rate and derives the frames per sample from it.
    static void SetVideoRate(double rate);
    static int32_t FramesToMilliseconds(int32_t frames);
    static int32_t MillisecondsToFrames(int32_t ms);

    constexpr operator int32_t() const { return _value; }  // NOLINT: used as a frame count
    Timecode& operator+=(Timecode other) { _value += other._value; return *this; }
    Timecode& operator-=(Timecode other) { _value -= other._value; return *this; }

private:
    void SetFields(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames);
    std::string FormatWith(const char* pattern) const;

    int32_t _value = 0;
};

// Against the archive's direction both raise the archive exception (read-only or write-only cause).
CArchive& operator<<(CArchive& archive, const Timecode& timecode);
CArchive& operator>>(CArchive& archive, Timecode& timecode);

}  // namespace fw
