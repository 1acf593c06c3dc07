#pragma once

// A sound format with room for 128 bytes of codec data, and a count of samples played from a start.

#include <cstdint>

#include "platform/graph/formats.h"

namespace fw {

class WaveFormat {
public:
    static constexpr WORD kMaxExtra = 128;

    WaveFormat() { Clear(); }
    WaveFormat(const WAVEFORMATEX& format) { *this = format; }
    WaveFormat(DWORD samples_per_second, WORD bits, WORD channels, WORD format_tag = WAVE_FORMAT_PCM) {
        Init(samples_per_second, bits, channels, format_tag);
    }
    // Takes the codec data up to 128 bytes.
    WaveFormat& operator=(const WAVEFORMATEX& format);
    // Tag, channels, rate, bits and average bytes per second.
    bool operator==(const WaveFormat& other) const;

    void Clear();
    void Init(DWORD samples_per_second, WORD bits, WORD channels, WORD format_tag);
    // Each makes the format PCM and answers the average bytes per second.
    DWORD SetSampleRate(DWORD samples_per_second);
    DWORD SetBits(WORD bits);
    DWORD SetChannels(WORD channels);
    WORD BlockAlign() const;  // at least 1
    DWORD AvgBytesPerSecond() const;
    // 18 for PCM, else 18 and the codec data.
    ULONG TotalSize() const;
    REFERENCE_TIME SamplesToTime(LONGLONG samples) const;
    LONGLONG TimeToSamples(REFERENCE_TIME time) const;

    const WAVEFORMATEX& Format() const { return _format.wfx; }
    WAVEFORMATEX& Format() { return _format.wfx; }

private:
    void Recompute();
#pragma pack(push, 1)
    struct Block {
        WAVEFORMATEX wfx;
        BYTE extra[kMaxExtra];
    } _format;
#pragma pack(pop)
};

class AudioClock {
public:
    explicit AudioClock(const WaveFormat& format) : _format(format) {}

    // Both reset the samples counted since the start.
    void SetStartTime(REFERENCE_TIME time);
    void SetStartSample(LONGLONG sample);
    void Add(LONGLONG samples) { _counted += samples; }
    LONGLONG CurrentSample() const { return _start + _counted; }
    LONGLONG SampleAfter(LONGLONG samples) const { return CurrentSample() + samples; }
    REFERENCE_TIME CurrentTime() const { return _format.SamplesToTime(CurrentSample()); }
    REFERENCE_TIME TimeAfter(LONGLONG samples) const { return _format.SamplesToTime(SampleAfter(samples)); }

private:
    WaveFormat _format;
    LONGLONG _counted = 0;
    LONGLONG _start = 0;
};

}  // namespace fw
