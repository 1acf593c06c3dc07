#pragma once

// The two mixers that sum the sound of a movie's tracks into one stream: AudioMixerFilter for the
// program's planar float format (six planes, or stereo in planes 0 and 1 with a marker in plane 3),
// PCMAudioMixerFilter for 8- and 16-bit PCM. Overlapping blocks of different inputs are summed with
// clipping; gaps between blocks, and the tail up to the end time, are filled with silence, so that the
// stream leaving the mixer has no holes.

#include "app/filters/mixer/mixer_filter.h"

namespace fw {

inline constexpr CLSID CLSID_AudioMixerFilter = MakeGuid("{2C12E581-CB81-11D0-BA1E-0020AFEDAB52}");
inline constexpr CLSID CLSID_PCMAudioMixerFilter = MakeGuid("{0EF5F341-E6EA-4CE0-986E-91D477805459}");

// The stereo marker: the float 1398031744.0 as the first word of plane 3.
inline constexpr DWORD kStereoMarker = 0x4EA6A88B;
// Frames in a normal block of the float format.
inline constexpr int kMixerBlockFrames = 1024;

struct IAudioMixer : IUnknown {
    static constexpr IID kIid = MakeGuid("{CE910834-0DBC-412A-B81A-C77CA3DB2E07}");
    // Adds one input ("Input%d"); the result of its creation.
    virtual HRESULT AddPin() = 0;
    // Silence is filled up to this time when the stream ends.
    virtual HRESULT SetEndTime(REFERENCE_TIME end) = 0;
};
inline constexpr const IID& IID_IAudioMixer = IAudioMixer::kIid;

// Frames of `format` in `duration`, rounded; and the duration of `frames` (100 ns).
LONGLONG MixerFramesFor(const WAVEFORMATEX& format, REFERENCE_TIME duration);
REFERENCE_TIME MixerDurationOf(const WAVEFORMATEX& format, LONGLONG frames);

class AudioMixerBase;

class AudioMixerInputPin : public MixerInputPin {
public:
    AudioMixerInputPin(AudioMixerBase* filter, HRESULT* hr, LPCWSTR name, int index);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    // The stop is recomputed from the data length.
    HRESULT Receive(IMediaSample* sample) override;

    const WAVEFORMATEX* Format();
    // Removes the frames before `time` (from each plane of a surround block); false when nothing is
    // left.
    bool TrimFront(REFERENCE_TIME time);

private:
    AudioMixerBase* _audio;
};

class AudioMixerOutputPin : public MixerOutputPin {
public:
    AudioMixerOutputPin(AudioMixerBase* filter, HRESULT* hr, LPCWSTR name, int index);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    LONG GetBufferSize() override;
    // Fills the gap before the block with silence first.
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT Active() override;

    void SetEndTime(REFERENCE_TIME end) { _end_time.store(end); }
    REFERENCE_TIME LastDelivered() const { return _last_delivered.load(); }
    void ClearLastDelivered() { _last_delivered.store(0); }
    // Silence from `from` to `to` in stream time.
    HRESULT DeliverSilence(REFERENCE_TIME from, REFERENCE_TIME to);

private:
    AudioMixerBase* _audio;
    std::atomic<REFERENCE_TIME> _last_delivered{0};
    std::atomic<REFERENCE_TIME> _end_time{0};
};

// What the two mixers share; `surround` chooses the float format and its rules.
class AudioMixerBase : public MixerFilter, public IAudioMixer {
public:
    ~AudioMixerBase() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT AddPin() override;
    HRESULT SetEndTime(REFERENCE_TIME end) override;

    void SetFlushing(bool flushing) override;
    MixerOutputPin* CreateOutputPin(HRESULT* hr, LPCWSTR name, int index) override;
    MixerInputPin* CreateInputPin(HRESULT* hr, LPCWSTR name, int index) override;
    void Step() override;
    MixerInputPin* PickEarlier(MixerInputPin* best, MixerInputPin* candidate) override;

    bool IsSurround() const { return _surround_format; }
    // Whether the last summed block carried six full channels.
    bool SurroundFlag() const { return _surround_flag.load(); }
    AudioMixerOutputPin* AudioOutput() const { return static_cast<AudioMixerOutputPin*>(Output(0)); }
    // Whether a type lies inside this mixer's format.
    bool FormatAccepted(const AM_MEDIA_TYPE& mt) const;

protected:
    AudioMixerBase(const char* object_name, IUnknown* outer, HRESULT* hr, REFCLSID clsid, const char* prefix,
                   int instance, bool surround);

    // Sums the other pending blocks that overlap the chosen one into it; true when it mixed anything.
    bool MixOverlaps(AudioMixerInputPin* chosen);
    bool MixSurround(AudioMixerInputPin* chosen);
    bool MixPcm(AudioMixerInputPin* chosen);

    bool _surround_format;
    REFERENCE_TIME _last_end = 0;
    std::atomic<bool> _surround_flag{false};
};

class AudioMixerFilter : public AudioMixerBase {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    AudioMixerFilter(IUnknown* outer, HRESULT* hr);
};

class PCMAudioMixerFilter : public AudioMixerBase {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    PCMAudioMixerFilter(IUnknown* outer, HRESULT* hr);
};

}  // namespace fw
