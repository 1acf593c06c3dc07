#pragma once

// What the suite's audio components share: the planar float type, wave formats of types, and the
// seeking of an output pin that remembers where the last seek started.

#include <atomic>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::suiteaudio {

// Planar float blocks as the program's audio chains carry them: PCM-labelled, format tag 1, 32 bits.
CMediaType FloatType(WORD channels, DWORD rate);
// The first 18 bytes of a wave-format type; false for another type.
bool WaveOf(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* format);
bool IsFloatBlockType(const AM_MEDIA_TYPE& mt);
// The stereo-only marker in the first float of plane 3 of a six-plane block.
bool CarriesStereoOnly(const float* planes, int frames, int channels);

// Passes seeks upstream, as the platform's pass-through does, and keeps the start of the last one.
class SeekStartPassThru : public CPosPassThru {
public:
    SeekStartPassThru(const char* name, IUnknown* outer, IPin* input_pin);
    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
    REFERENCE_TIME SeekStart() const { return _seek_start.load(); }

private:
    std::atomic<REFERENCE_TIME> _seek_start{0};
};

// An output pin whose seeking is a SeekStartPassThru.
class SeekingOutputPin : public CTransformOutputPin {
public:
    SeekingOutputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr, LPCWSTR name);
    ~SeekingOutputPin() override;
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    REFERENCE_TIME SeekStart() const { return _seeking->SeekStart(); }

private:
    SeekStartPassThru* _seeking;
};

// Deliver `frames` x `channels` planar floats from `planes` (each plane `stride` floats apart) as one
// sample; its data is the planes of exactly those frames.
void PackPlanes(const float* planes, int stride, int channels, int frames, float* out);

}  // namespace fw::suiteaudio
