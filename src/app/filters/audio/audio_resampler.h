#pragma once

// Converts PCM between sample rates, channel counts (mono, stereo) and sample sizes (8, 16 bits) by
// linear interpolation, so that everything behind it runs at the program's 48000 Hz. Consecutive
// samples of one stream join without a seam: position, carry and the last input frame carry over.

#include <memory>
#include <string>

#include "common/interfaces/mpeg_demux.h"
#include "platform/graph/formats.h"
#include "platform/graph/transform.h"

namespace fw {

inline constexpr CLSID CLSID_AudioResampler = MakeGuid("{AC2AD0F4-2211-49F2-9985-43742D5F07D0}");

// One combination of input and output layout. `last` is the previous input frame; Convert
// interpolates between it and `current` at `position` (0 <= position < 1).
class SampleConverter {
public:
    SampleConverter(int input_frame_bytes, int output_frame_bytes)
        : _input_frame_bytes(input_frame_bytes), _output_frame_bytes(output_frame_bytes) {}
    virtual ~SampleConverter() = default;

    virtual void Convert(const uint8_t* current, uint8_t* output, double position) = 0;
    virtual void SetLast(const uint8_t* input) = 0;

    int InputFrameBytes() const { return _input_frame_bytes; }
    int OutputFrameBytes() const { return _output_frame_bytes; }

private:
    int _input_frame_bytes;
    int _output_frame_bytes;
};

// (input channels = 2) x 8 + (input bits = 16) x 4 + (output channels = 2) x 2 + (output bits = 16).
int ConverterIndex(const WAVEFORMATEX& input, const WAVEFORMATEX& output);
// The converter of that index (0..15); none for another index.
std::unique_ptr<SampleConverter> CreateSampleConverter(int index);

class Resampler {
public:
    // False (and no converter) unless both formats are PCM (tag 1) of 1 or 2 channels, 8 or 16 bits,
    // and a rate above 0.
    bool Initialize(const WAVEFORMATEX& input, const WAVEFORMATEX& output);
    // Converts `count` input frames; returns the output frames written. The output must hold
    // count / ratio + 1 frames.
    int Process(const uint8_t* input, int count, uint8_t* output);

    bool HasConverter() const { return bool(_converter); }
    double Ratio() const { return _ratio; }
    double Position() const { return _position; }

private:
    double _position = 0;
    double _carry = 0;
    WAVEFORMATEX _input_format{};
    WAVEFORMATEX _output_format{};
    std::unique_ptr<SampleConverter> _converter;
    double _ratio = 1.0;
    // The first frame after initialisation primes the converter; later calls never do.
    bool _primed = false;
};

// Its control sets the rate it delivers (parameter 1; none set: the rate its downstream asks for) and
// switches resampling on (parameter 5).
class AudioResampler : public CTransformFilter, public IAudioResamplerControl {
public:
    AudioResampler(const char* name, IUnknown* outer, HRESULT* hr);
    ~AudioResampler() override;
    // For the class-factory table ("Audio Resampler"); E_OUTOFMEMORY when allocation fails.
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);

    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*, IMediaSample*) override { return S_OK; }
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT NewOutputType(const CMediaType* in, CMediaType* out) override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT SetParameter(LONG id, LONG value) override;
    LONG TargetRate() const { return _target_rate; }
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT StartStreaming() override;
    HRESULT Receive(IMediaSample* sample) override;
    CBasePin* CreatePin(int index) override;

    const std::string& FilterName() const { return _name; }
    const WAVEFORMATEX& OutputFormat() const { return _output_format; }

private:
    class InputPin;
    class OutputPin;

    std::string _name;
    WAVEFORMATEX _input_format{};
    // The input format the resampler was last set up for.
    WAVEFORMATEX _prepared_input{};
    WAVEFORMATEX _output_format{};
    Resampler _resampler;
    LONG _target_rate = 0;
};

}  // namespace fw
