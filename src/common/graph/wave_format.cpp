/*
 * Keeps a sound format in one fixed block, the WAVEFORMATEX followed directly by its codec data,
 * and converts between sample counts and 100 ns times. The single-value setters all pass through
 * Recompute, which derives the dependent fields again. AudioClock works on its own copy of a
 * format, so later changes to the original do not reach it.
 */
#include "common/graph/wave_format.h"

#include <algorithm>
#include <cstring>

namespace fw {

WaveFormat& WaveFormat::operator=(const WAVEFORMATEX& format) {
    Clear();
    const WORD extra = std::min<WORD>(format.cbSize, kMaxExtra);
    std::memcpy(&_format.wfx, &format, sizeof(WAVEFORMATEX));
    // Stores the clipped size, so that TotalSize never counts bytes that were not kept: a cbSize
    // of 200 becomes 128.
    _format.wfx.cbSize = extra;
    if (extra)
        std::memcpy(_format.extra, reinterpret_cast<const BYTE*>(&format) + sizeof(WAVEFORMATEX), extra);
    return *this;
}

bool WaveFormat::operator==(const WaveFormat& other) const {
    const WAVEFORMATEX& a = _format.wfx;
    const WAVEFORMATEX& b = other._format.wfx;
    // Block align and codec data are left out, so formats that differ only there are equal.
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
           a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec;
}

void WaveFormat::Clear() {
    std::memset(&_format, 0, sizeof _format);
}

void WaveFormat::Init(DWORD samples_per_second, WORD bits, WORD channels, WORD format_tag) {
    Clear();
    _format.wfx = PcmWaveFormat(samples_per_second, bits, channels);
    _format.wfx.wFormatTag = format_tag;
}

void WaveFormat::Recompute() {
    _format.wfx.wFormatTag = WAVE_FORMAT_PCM;
    _format.wfx.cbSize = 0;
    _format.wfx.nBlockAlign = WORD(_format.wfx.wBitsPerSample * _format.wfx.nChannels / 8);
    // Uses the block align set just above. 16 bits and 2 channels give 4, and at 44100 Hz 176400
    // bytes per second.
    _format.wfx.nAvgBytesPerSec = _format.wfx.nSamplesPerSec * BlockAlign();
}

DWORD WaveFormat::SetSampleRate(DWORD samples_per_second) {
    _format.wfx.nSamplesPerSec = samples_per_second;
    Recompute();
    return _format.wfx.nAvgBytesPerSec;
}

DWORD WaveFormat::SetBits(WORD bits) {
    _format.wfx.wBitsPerSample = bits;
    Recompute();
    return _format.wfx.nAvgBytesPerSec;
}

DWORD WaveFormat::SetChannels(WORD channels) {
    _format.wfx.nChannels = channels;
    Recompute();
    return _format.wfx.nAvgBytesPerSec;
}

WORD WaveFormat::BlockAlign() const {
    return std::max<WORD>(1, _format.wfx.nBlockAlign);
}
DWORD WaveFormat::AvgBytesPerSecond() const {
    return _format.wfx.nSamplesPerSec * BlockAlign();
}

ULONG WaveFormat::TotalSize() const {
    return _format.wfx.wFormatTag == WAVE_FORMAT_PCM ? ULONG(sizeof(WAVEFORMATEX))
                                                     : ULONG(sizeof(WAVEFORMATEX) + _format.wfx.cbSize);
}

REFERENCE_TIME WaveFormat::SamplesToTime(LONGLONG samples) const {
    const DWORD rate = _format.wfx.nSamplesPerSec;
    // A cleared format has rate 0 and answers 0 here instead of dividing by it.
    return rate ? samples * UNITS / rate : 0;
}

LONGLONG WaveFormat::TimeToSamples(REFERENCE_TIME time) const {
    // Both conversions round down, so a round trip can lose a sample: at 44100 Hz sample 1 becomes
    // time 226, which converts back to 0.
    return time * _format.wfx.nSamplesPerSec / UNITS;
}

void AudioClock::SetStartTime(REFERENCE_TIME time) {
    // Kept to 32 bits, as the stored start always was.
    _start = LONGLONG(int32_t(_format.TimeToSamples(time)));
    _counted = 0;
}

void AudioClock::SetStartSample(LONGLONG sample) {
    // Taken as given, with all 64 bits.
    _start = sample;
    _counted = 0;
}

}  // namespace fw
