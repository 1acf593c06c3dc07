#include "app/foundation/timecode.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// The process-wide rate record; it starts at NTSC.
std::atomic<int32_t> g_frames_per_second{30};
std::atomic<int32_t> g_frames_per_sample{1};
std::atomic<double> g_video_rate{30000.0 / 1001.0};

constexpr int64_t kReferenceUnitsPerSecond = 10'000'000;

int64_t Rate() { return g_frames_per_second.load(std::memory_order_relaxed); }

}  // namespace

Timecode::Timecode(int hours, int minutes, int seconds, int frames) {
    SetFields(hours, minutes, seconds, frames);
}

Timecode::Timecode(int minutes, int seconds, int frames) { SetFields(0, minutes, seconds, frames); }

Timecode::Timecode(int seconds, int frames) { SetFields(0, 0, seconds, frames); }

Timecode::Timecode(const char* text) {
    if (text == nullptr) return;
    int fields[4] = {0, 0, 0, 0};
    char separators[3];
    std::sscanf(text, "%d%c%d%c%d%c%d", &fields[0], &separators[0], &fields[1], &separators[1],
                &fields[2], &separators[2], &fields[3]);
    SetFields(std::llabs(fields[0]), std::llabs(fields[1]), std::llabs(fields[2]), std::llabs(fields[3]));
    if (text[0] == '-') _value = -_value;
}

void Timecode::SetFields(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames) {
    _value = static_cast<int32_t>((seconds + 60 * minutes + 3600 * hours) * Rate() + frames);
}

Timecode Timecode::FromSeconds(double seconds) {
    return Timecode(static_cast<int32_t>(static_cast<double>(Rate()) * seconds + 0.5));
}

Timecode Timecode::FromSecondsAtVideoRate(double seconds) {
    return Timecode(static_cast<int32_t>(GetVideoRate() * seconds + 0.5));
}

Timecode Timecode::FromMilliseconds(int32_t ms) {
    return Timecode(static_cast<int32_t>(int64_t{ms} * Rate() / 1000));
}

Timecode Timecode::FromReferenceTimeNominal(int64_t t) {
    return Timecode(static_cast<int32_t>(Rate() * t / kReferenceUnitsPerSecond));
}

Timecode Timecode::FromReferenceTime(int64_t t) {
    const double frames = static_cast<double>(t + 10'000) * GetFramesPerSample() * GetVideoRate() * 1e-7;
    return Timecode(static_cast<int32_t>(frames));
}

Timecode Timecode::FromReferenceTimeRounded(int64_t t) {
    const double frames = static_cast<double>(t + 10'000) * GetFramesPerSample() * GetVideoRate() * 1e-7;
    return Timecode(static_cast<int32_t>(frames + 0.5));
}

void Timecode::SetSamples(int32_t samples) { _value = samples * GetFramesPerSample(); }

void Timecode::SetHours(int hours) {
    if (hours >= 100) hours = 0;
    SetFields(hours, GetMinutes(), GetSeconds(), GetFrames());
}

void Timecode::SetMinutes(int minutes) {
    if (minutes >= 60) minutes = 0;
    SetFields(GetHours(), minutes, GetSeconds(), GetFrames());
}

void Timecode::SetSeconds(int seconds) {
    if (seconds >= 60) seconds = 0;
    SetFields(GetHours(), GetMinutes(), seconds, GetFrames());
}

void Timecode::SetFrames(int frames) {
    const int64_t limit = Rate();
    SetFields(GetHours(), GetMinutes(), GetSeconds(), frames < limit ? frames : limit);
}

int32_t Timecode::GetTotalSeconds() const { return static_cast<int32_t>(_value / Rate()); }
int32_t Timecode::GetHours() const { return static_cast<int32_t>(_value / (3600 * Rate())); }
int32_t Timecode::GetMinutes() const { return static_cast<int32_t>(_value / (60 * Rate()) % 60); }
int32_t Timecode::GetSeconds() const { return static_cast<int32_t>(_value / Rate() % 60); }
int32_t Timecode::GetFrames() const { return static_cast<int32_t>(_value % Rate()); }

int32_t Timecode::ToMilliseconds() const { return static_cast<int32_t>(int64_t{_value} * 1000 / Rate()); }

int64_t Timecode::ToReferenceTime() const {
    const double units = static_cast<double>(int64_t{_value} * kReferenceUnitsPerSecond) /
                         (GetFramesPerSample() * GetVideoRate());
    return static_cast<int64_t>(units + 0.5);
}

int32_t Timecode::GetSamples() const { return _value / GetFramesPerSample(); }

std::string Timecode::FormatWith(const char* pattern) const {
    // The magnitude is taken in 64 bits, so even the most negative value has one.
    const int64_t magnitude = std::llabs(int64_t{_value});
    const int64_t rate = Rate();
    const int64_t seconds = magnitude / rate;
    char text[48];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60), static_cast<int>(magnitude % rate));
    std::string shown = _value < 0 ? "-" : "";
    shown += text;
    return shown;
}

std::string Timecode::Format() const { return FormatWith("%01d:%02d:%02d.%02d"); }

std::string Timecode::FormatLong() const { return FormatWith("%02d:%02d:%02d.%02d"); }

std::string Timecode::FormatShort() const {
    std::string text = Format();
    if (_value < 0) text.erase(0, 1);
    const auto start = text.find_first_not_of("0:");
    text = start == std::string::npos ? std::string() : text.substr(start);
    return (_value < 0 ? "-" : "") + text;
}

int32_t Timecode::ToDropFrame() {
    if (Rate() != 30) return _value;
    const int32_t tens_of_minutes = _value / 17982;
    const int32_t rest = _value % 17982;
    _value += 18 * tens_of_minutes;
    if (rest - 2 > 0) _value += 2 * ((rest - 2) / 1798);
    return _value;
}

int32_t Timecode::FromDropFrame() {
    if (Rate() != 30) return _value;
    _value = _value + 2 * (_value / 18000) - 2 * (_value / 1800);
    return _value;
}

int32_t Timecode::GetFramesPerSecond() { return g_frames_per_second.load(std::memory_order_relaxed); }

int32_t Timecode::GetFramesPerSample() { return g_frames_per_sample.load(std::memory_order_relaxed); }

void Timecode::SetFramesPerSample(int32_t frames_per_sample) {
    g_frames_per_sample.store(frames_per_sample, std::memory_order_relaxed);
}

double Timecode::GetVideoRate() { return g_video_rate.load(std::memory_order_relaxed); }

void Timecode::SetStandardRate(bool pal) {
    g_frames_per_second.store(pal ? 25 : 30, std::memory_order_relaxed);
    g_video_rate.store(pal ? 25.0 : 30000.0 / 1001.0, std::memory_order_relaxed);
}

void Timecode::SetVideoRate(double rate) {
    g_video_rate.store(rate, std::memory_order_relaxed);
    if (rate == 0) return;
    const auto frames_per_sample = static_cast<int32_t>(static_cast<double>(Rate()) / rate + 0.5);
    if (frames_per_sample == 0) {
        TracePrintf("Timecode::SetVideoRate: Invalid video_rate\n");
    } else if (frames_per_sample != GetFramesPerSample()) {
        TracePrintf("Timecode::SetVideoRate: frames_per_sample = %d\n", frames_per_sample);
        SetFramesPerSample(frames_per_sample);
    }
}

int32_t Timecode::FramesToMilliseconds(int32_t frames) {
    return static_cast<int32_t>(int64_t{frames} * 1000 / Rate());
}

int32_t Timecode::MillisecondsToFrames(int32_t ms) { return static_cast<int32_t>(int64_t{ms} * Rate() / 1000); }

void Timecode::Serialize(CArchive& archive) {
    if (archive.IsStoring()) {
        archive << static_cast<LONG>(_value);
    } else {
        LONG value = 0;
        archive >> value;
        _value = value;
    }
}

CArchive& operator<<(CArchive& archive, const Timecode& timecode) {
    if (archive.IsLoading()) CArchiveException::Throw(CArchiveException::readOnly, archive.m_strFileName);
    return archive << static_cast<LONG>(timecode.GetValue());
}

CArchive& operator>>(CArchive& archive, Timecode& timecode) {
    if (archive.IsStoring()) CArchiveException::Throw(CArchiveException::writeOnly, archive.m_strFileName);
    LONG value = 0;
    archive >> value;
    timecode = Timecode(value);
    return archive;
}

}  // namespace fw
