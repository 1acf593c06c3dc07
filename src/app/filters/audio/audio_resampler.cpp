/*
 * Changes PCM audio to another rate, channel count or sample size by linear interpolation between
 * neighbouring input frames. SetMediaType stores the pins' formats, StartStreaming sets up a
 * Resampler from them, and Receive cuts an input sample into pieces that fit an output buffer,
 * converts them with Resampler::Process and delivers them with times counted from the frames
 * produced. Initialize picks one converter for the pair of layouts. The converter keeps the
 * previous input frame and the Resampler keeps position and fractional carry, so Process must see
 * the pieces of a stream in order.
 */
#include "app/filters/audio/audio_resampler.h"
#include "platform/graph/pin_pair.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "app/filters/audio/peer_types.h"
#include "common/graph/check_hresult.h"

namespace fw {
namespace {

// Numbers the instances for FilterName, from 1; atomic so that filters built on different threads
// get different numbers.
std::atomic<int> g_resamplers{0};

// More than two channels (a DV tape's four are two stereo pairs) go through the general converter.
constexpr WORD kMostChannels = 8;

// Gate for both the pins and Resampler::Initialize. The converters handle just 8-bit and 16-bit
// frames, so widening this test needs a converter to match.
bool Supported(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels >= 1 && f.nChannels <= kMostChannels &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec > 0;
}

// One input frame decoded to the working scale: 16-bit values, or raw 8-bit values less 128 where
// both sides are 8-bit and the input is mono.
template <int InChannels, int InBits, int OutChannels, int OutBits>
class LayoutConverter : public SampleConverter {
public:
    // Decode and Encode both test this flag: the two must agree on the scale, or the output would
    // be off by a factor of 256.
    static constexpr bool kEightBitScale = InChannels == 1 && InBits == 8 && OutBits == 8;

    LayoutConverter() : SampleConverter(InChannels * InBits / 8, OutChannels * OutBits / 8) {
        // The first input frame replaces this before anything is converted.
        if constexpr (InBits == 8)
            std::fill(std::begin(_last), std::end(_last), uint8_t{128});
        else if constexpr (InChannels == 1)
            _last[0] = 128;
    }

    // Copies one frame; the largest here, stereo 16-bit, fills the four bytes of _last exactly.
    void SetLast(const uint8_t* input) override { std::memcpy(_last, input, InChannels * InBits / 8); }

    // Position 0 yields the previous frame and values near 1 approach the current one: with 100
    // before, 200 now and position 0.25 the result is 125.
    void Convert(const uint8_t* current, uint8_t* output, double position) override {
        double c[2], l[2];
        Decode(current, c);
        Decode(_last, l);
        for (int ch = 0; ch < OutChannels; ++ch) {
            // Only stereo to stereo has a second decoded value. For a mono input both outputs read
            // value 0, and for a mono output Decode has already folded the pair into it.
            const int from = OutChannels == 2 && InChannels == 2 ? ch : 0;
            const double v = (c[from] - l[from]) * position + l[from];
            Encode(v, output, ch);
        }
    }

private:
    // Little-endian bytes; the step through int16_t restores the sign, so FF FF becomes -1 and not
    // 65535.
    static int32_t Sample16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

    // Channel values of one frame; a stereo input to a mono output is folded first.
    static void Decode(const uint8_t* frame, double* values) {
        if constexpr (InBits == 8) {
            if constexpr (kEightBitScale) {
                values[0] = double(int32_t(frame[0]) - 128);
            } else if constexpr (InChannels == 1) {
                values[0] = double((int32_t(frame[0]) - 128) * 256);
            } else if constexpr (OutChannels == 1) {
                // Both offsets of 128 are taken off together before averaging: 130 and 132 give
                // (262 - 256) * 256 / 2 = 768, which is the mean of 2 and 4 on the 16-bit scale.
                values[0] = double(((int32_t(frame[0]) + int32_t(frame[1]) - 256) * 256) / 2);
            } else {
                values[0] = double((int32_t(frame[0]) - 128) * 256);
                values[1] = double((int32_t(frame[1]) - 128) * 256);
            }
        } else {
            if constexpr (InChannels == 1) {
                values[0] = double(Sample16(frame));
            } else if constexpr (OutChannels == 1) {
                // The sum is formed in int, so two full-scale samples cannot overflow before the
                // halving.
                values[0] = double((Sample16(frame) + Sample16(frame + 2)) / 2);
            } else {
                values[0] = double(Sample16(frame));
                values[1] = double(Sample16(frame + 2));
            }
        }
    }

    static void Encode(double v, uint8_t* output, int channel) {
        if constexpr (OutBits == 16) {
            // Truncates toward zero. With position below 1 the value lies between two 16-bit
            // samples, so narrowing to int16_t loses nothing.
            const auto s = uint16_t(int16_t(int32_t(v)));
            output[2 * channel] = uint8_t(s & 0xFF);
            output[2 * channel + 1] = uint8_t(s >> 8);
        } else if constexpr (kEightBitScale) {
            output[channel] = uint8_t(int32_t(v) + 128);
        } else {
            // Scales to 8 bits with truncation toward silence at 128, and stays within a byte:
            // -32768 gives 128 - 128 = 0, 32767 gives 128 + 127 = 255, and anything from -255 to
            // 255 gives 128.
            output[channel] = uint8_t(128 - int32_t(v * (-1.0 / 256)));
        }
    }

    uint8_t _last[4] = {0, 0, 0, 0};
};

// Arguments are input channels, input bits, output channels and output bits. The list below runs
// in the order of ConverterIndex, from 0 to 15.
#define FW_CONVERTER(name, ic, ib, oc, ob) \
    class name final : public LayoutConverter<ic, ib, oc, ob> {};
FW_CONVERTER(Mono8ToMono8, 1, 8, 1, 8)
FW_CONVERTER(Mono8ToMono16, 1, 8, 1, 16)
FW_CONVERTER(Mono8ToStereo8, 1, 8, 2, 8)
FW_CONVERTER(Mono8ToStereo16, 1, 8, 2, 16)
FW_CONVERTER(Mono16ToMono8, 1, 16, 1, 8)
FW_CONVERTER(Mono16ToMono16, 1, 16, 1, 16)
FW_CONVERTER(Mono16ToStereo8, 1, 16, 2, 8)
FW_CONVERTER(Mono16ToStereo16, 1, 16, 2, 16)
FW_CONVERTER(Stereo8ToMono8, 2, 8, 1, 8)
FW_CONVERTER(Stereo8ToMono16, 2, 8, 1, 16)
FW_CONVERTER(Stereo8ToStereo8, 2, 8, 2, 8)
FW_CONVERTER(Stereo8ToStereo16, 2, 8, 2, 16)
FW_CONVERTER(Stereo16ToMono8, 2, 16, 1, 8)
FW_CONVERTER(Stereo16ToMono16, 2, 16, 1, 16)
FW_CONVERTER(Stereo16ToStereo8, 2, 16, 2, 8)
FW_CONVERTER(Stereo16ToStereo16, 2, 16, 2, 16)
#undef FW_CONVERTER

// Channels where one side has more than two: each output channel from the input channel of its
// number, or from the last input channel where the input has fewer; 8-bit values are scaled to 16.
class ChannelConverter final : public SampleConverter {
public:
    // The previous frame is sized for the input layout and starts as silence, which is 128 for
    // unsigned 8-bit samples and 0 for 16-bit ones.
    ChannelConverter(int in_channels, int in_bits, int out_channels, int out_bits)
        : SampleConverter(in_channels * in_bits / 8, out_channels * out_bits / 8),
          _in_channels(in_channels),
          _in_bits(in_bits),
          _out_channels(out_channels),
          _out_bits(out_bits),
          _last(size_t(in_channels * in_bits / 8), uint8_t(in_bits == 8 ? 128 : 0)) {}

    void SetLast(const uint8_t* input) override { std::memcpy(_last.data(), input, _last.size()); }

    // Nothing is mixed here, unlike the stereo fold in LayoutConverter: four channels to mono
    // carry channel 0 alone, and mono to four channels repeats channel 0 in each.
    void Convert(const uint8_t* current, uint8_t* output, double position) override {
        for (int ch = 0; ch < _out_channels; ++ch) {
            const int from = std::min(ch, _in_channels - 1);
            const double c = Value(current, from), l = Value(_last.data(), from);
            // Value returns the 16-bit scale for either input size, so both output branches below
            // can start from the same number.
            const auto v = int32_t((c - l) * position + l);
            if (_out_bits == 16) {
                const auto s = uint16_t(int16_t(v));
                output[2 * ch] = uint8_t(s & 0xFF);
                output[2 * ch + 1] = uint8_t(s >> 8);
            } else {
                output[ch] = uint8_t(128 - int32_t(v * (-1.0 / 256)));
            }
        }
    }

private:
    double Value(const uint8_t* frame, int channel) const {
        if (_in_bits == 8)
            return double((int32_t(frame[channel]) - 128) * 256);
        return double(int16_t(uint16_t(frame[2 * channel] | (frame[2 * channel + 1] << 8))));
    }

    int _in_channels, _in_bits, _out_channels, _out_bits;
    std::vector<uint8_t> _last;
};

// Both pins take PCM of one to eight channels and 8 or 16 bits; anything else would have no converter.
class PcmPin {
public:
    // A refused type, a null one included, is reported as S_FALSE and not as an error code.
    static HRESULT Check(const CMediaType* mt) {
        if (mt == nullptr || mt->formattype != FORMAT_WaveFormatEx || mt->subtype != MEDIASUBTYPE_PCM)
            return S_FALSE;
        WAVEFORMATEX f{};
        if (!ReadWaveFormat(*mt, &f) || !Supported(f))
            return S_FALSE;
        return S_OK;
    }
};

}  // namespace

class AudioResampler::InputPin final : public CTransformInputPin {
public:
    InputPin(AudioResampler* filter, HRESULT* hr) : CTransformInputPin("ResamplerInputPin", filter, hr, u"In") {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return PcmPin::Check(mt); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        return EnumPeerMediaTypes(m_pTransformFilter->m_pOutput, types);
    }
    // Asks for alignment to one frame of the current type, or to 4, the size of a 16-bit stereo
    // frame, when no wave format can be read from it.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        WAVEFORMATEX f{};
        props->cbAlign = ReadWaveFormat(m_mt, &f) ? BlockAlignOf(f) : 4;
        return S_OK;
    }
};

class AudioResampler::OutputPin final : public CTransformOutputPin {
public:
    OutputPin(AudioResampler* filter, HRESULT* hr) : CTransformOutputPin("ResamplerOutputPin", filter, hr, u"Out") {}

    HRESULT CheckMediaType(const CMediaType* mt) override { return PcmPin::Check(mt); }
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override {
        // A rate set through the control is offered itself; otherwise the peer's types are.
        if (static_cast<AudioResampler*>(m_pTransformFilter)->TargetRate() > 0)
            return CTransformOutputPin::EnumMediaTypes(types);
        return EnumPeerMediaTypes(m_pTransformFilter->m_pInput, types);
    }
};

// Mono 16-bit to stereo 16-bit gives 0 + 4 + 2 + 1 = 7. Any channel count other than 2 counts as
// mono, so Initialize must send larger layouts to ChannelConverter before asking for an index.
int ConverterIndex(const WAVEFORMATEX& input, const WAVEFORMATEX& output) {
    return (input.nChannels == 2) * 8 + (input.wBitsPerSample == 16) * 4 + (output.nChannels == 2) * 2 +
           (output.wBitsPerSample == 16);
}

// The cases must follow the weights in ConverterIndex; a swapped pair would step through the
// buffers with the wrong frame sizes.
std::unique_ptr<SampleConverter> CreateSampleConverter(int index) {
    switch (index) {
    case 0: return std::make_unique<Mono8ToMono8>();
    case 1: return std::make_unique<Mono8ToMono16>();
    case 2: return std::make_unique<Mono8ToStereo8>();
    case 3: return std::make_unique<Mono8ToStereo16>();
    case 4: return std::make_unique<Mono16ToMono8>();
    case 5: return std::make_unique<Mono16ToMono16>();
    case 6: return std::make_unique<Mono16ToStereo8>();
    case 7: return std::make_unique<Mono16ToStereo16>();
    case 8: return std::make_unique<Stereo8ToMono8>();
    case 9: return std::make_unique<Stereo8ToMono16>();
    case 10: return std::make_unique<Stereo8ToStereo8>();
    case 11: return std::make_unique<Stereo8ToStereo16>();
    case 12: return std::make_unique<Stereo16ToMono8>();
    case 13: return std::make_unique<Stereo16ToMono16>();
    case 14: return std::make_unique<Stereo16ToStereo8>();
    case 15: return std::make_unique<Stereo16ToStereo16>();
    default: return nullptr;
    }
}

// Clears all streaming state and the old converter before the formats are checked, so after a
// refusal Process returns 0 instead of using a stale converter. The ratio is input frames per
// output frame: 44100 to 48000 gives 0.91875.
bool Resampler::Initialize(const WAVEFORMATEX& input, const WAVEFORMATEX& output) {
    _position = 0;
    _carry = 0;
    _primed = false;
    _input_format = input;
    _output_format = output;
    _converter.reset();
    _ratio = output.nSamplesPerSec > 0 ? double(input.nSamplesPerSec) / double(output.nSamplesPerSec) : 1.0;
    if (!Supported(input) || !Supported(output))
        return false;
    if (input.nChannels > 2 || output.nChannels > 2)
        _converter = std::make_unique<ChannelConverter>(input.nChannels, input.wBitsPerSample, output.nChannels,
                                                        output.wBitsPerSample);
    else
        _converter = CreateSampleConverter(ConverterIndex(input, output));
    return true;
}

// Turns n input frames into about n / ratio output frames and saves the fraction for later calls.
// At 44100 to 48000, 1024 frames are worth 1114.56: the first call counts 1114 and carries 0.56,
// the second reaches 1.12, counts 1115 and keeps 0.12. The very first call returns one frame fewer
// because of the priming.
int Resampler::Process(const uint8_t* input, int n, uint8_t* output) {
    if (!_converter || n <= 0)
        return 0;
    const double e = n / _ratio;
    int count = int(e);
    _carry += e - count;
    double step = _ratio;
    if (_carry >= 1) {
        _carry -= 1;
        count += 1;
        // With the extra frame the step shrinks so that count steps still span n input frames:
        // 1024 / 1115 = 0.9184 instead of 0.91875.
        step = double(n) / count;
    }
    const int in_bytes = _converter->InputFrameBytes(), out_bytes = _converter->OutputFrameBytes();
    const uint8_t* current = input;
    int consumed = 0;
    // Only the stream's first frame primes the converter: priming again whenever the position came
    // back to exactly 0 (whole-number ratios) would lose a frame at every call.
    if (!_primed) {
        _primed = true;
        _converter->SetLast(input);
        if (count > 0)
            --count;
        // The priming frame is used up as the previous frame, so interpolation starts toward the
        // second one. A single-frame input has no second frame, and current stays where it is.
        consumed = 1;
        if (n > 1)
            current += in_bytes;
    }
    for (int i = 0; i < count; ++i) {
        _converter->Convert(current, output, _position);
        _position += step;
        // A loop and not a single test, because a ratio above 1 passes several input frames per
        // output frame: 96000 to 48000 advances twice each time.
        while (_position >= 1) {
            _position -= 1;
            _converter->SetLast(current);
            ++consumed;
            // Keeps current on the last frame once the input is used up, so rounding in the
            // position cannot cause a read beyond the buffer.
            if (consumed < n)
                current += in_bytes;
        }
        output += out_bytes;
    }
    return count;
}

AudioResampler::AudioResampler(const char* name, IUnknown* outer, HRESULT* hr)
    : CTransformFilter(name != nullptr ? name : "Talverne Audio Resampler", outer, CLSID_AudioResampler) {
    _name = "AudioResampler" + std::to_string(++g_resamplers);
    // Asking for a pin now lets a failed allocation show in hr at construction; with a null hr no
    // pin is requested here.
    if (hr != nullptr && CreatePin(0) == nullptr)
        *hr = E_OUTOFMEMORY;
}

AudioResampler::~AudioResampler() = default;

CUnknown* AudioResampler::CreateInstance(IUnknown* outer, HRESULT* hr) {
    auto* filter = new (std::nothrow) AudioResampler(nullptr, outer, hr);
    if (filter == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
    return filter;
}

HRESULT AudioResampler::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioResamplerControl::kIid)
        return GetInterface(static_cast<IAudioResamplerControl*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioResampler::SetParameter(LONG id, LONG value) {
    switch (id) {
    case 1:
        // Zero is the mark for no rate set, in GetMediaType and in the output pin's enumeration,
        // so it cannot be accepted as a rate. A new rate changes what is offered next, not the
        // stored output format.
        if (value <= 0)
            return E_INVALIDARG;
        _target_rate = value;
        return S_OK;
    case 2:
    case 5:
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

// Offers a single type, at position 0: the input's connected type with the rate replaced. It needs
// both a rate set through the control and a connected input.
HRESULT AudioResampler::GetMediaType(int position, CMediaType* mt) {
    if (_target_rate <= 0 || !m_pInput || !m_pInput->IsConnected())
        return E_UNEXPECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX f{};
    if (!ReadWaveFormat(m_pInput->CurrentMediaType(), &f))
        return E_UNEXPECTED;
    f.nSamplesPerSec = static_cast<DWORD>(_target_rate);
    // The byte rate must follow the new sample rate: 48000 frames of 4 bytes make 192000. Extra
    // format bytes are dropped by cbSize 0, since only the plain structure is copied into the
    // type.
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    *mt = m_pInput->CurrentMediaType();
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f);
    return S_OK;
}

CBasePin* AudioResampler::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) InputPin(this, hr); },
        [this](HRESULT* hr) { return new (std::nothrow) OutputPin(this, hr); });
}

// Only records the format; the resampler picks it up in StartStreaming or, for the input, at the
// next Receive. A type without a readable wave format leaves the stored one unchanged and still
// succeeds.
HRESULT AudioResampler::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    WAVEFORMATEX f{};
    if (mt == nullptr || !ReadWaveFormat(*mt, &f))
        return S_OK;
    (direction == PINDIR_OUTPUT ? _output_format : _input_format) = f;
    return S_OK;
}

HRESULT AudioResampler::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // These minimal values stand when the input is unconnected or has no allocator to ask.
    ALLOCATOR_PROPERTIES input{};
    input.cBuffers = 1;
    input.cbBuffer = 1;
    if (m_pInput->IsConnected()) {
        ComPtr<IMemAllocator> upstream;
        if (SUCCEEDED(m_pInput->GetAllocator(&upstream))) {
            const HRESULT hr = upstream->GetProperties(&input);
            if (FAILED(hr))
                return hr;
        }
    }
    // Bytes in one second of output, for example 2 * 16 * 48000 / 8 = 192000. The buffer is at
    // least this large, and larger if the upstream buffers are.
    const LONG second = LONG(_output_format.nChannels) * _output_format.wBitsPerSample * LONG(_output_format.nSamplesPerSec) / 8;
    request->cBuffers = std::max<LONG>(1, input.cBuffers);
    request->cbBuffer = std::max<LONG>(std::max<LONG>(1, input.cbBuffer), second);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    return FAILED(hr) ? hr : S_OK;
}

// Starts each run with fresh position, carry and priming, so no frame of an earlier run is blended
// into the new one.
HRESULT AudioResampler::StartStreaming() {
    _resampler.Initialize(_input_format, _output_format);
    _prepared_input = _input_format;
    return S_OK;
}

// A new input format that arrives with a sample keeps the output as it is: the resampler converts
// from the new format from that sample on.
HRESULT AudioResampler::NewOutputType(const CMediaType* in, CMediaType* out) {
    WAVEFORMATEX f{};
    if (in == nullptr || out == nullptr || !ReadWaveFormat(*in, &f) || !m_pOutput->IsConnected())
        return VFW_E_TYPE_NOT_ACCEPTED;
    *out = m_pOutput->CurrentMediaType();
    return S_OK;
}

// Converts one input sample into one or more output samples. The first takes the input's start
// time, or 0 if it has none, and each later one starts where the previous ended.
HRESULT AudioResampler::Receive(IMediaSample* sample) {
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    REFERENCE_TIME t = 0, stop = 0;
    if (FAILED(sample->GetTime(&t, &stop)))
        t = 0;
    // Initialize drops the interpolation state, so it runs only when a field that affects
    // conversion has really changed; doing it for every sample would break the stream at each
    // boundary.
    if (_input_format.nSamplesPerSec != _prepared_input.nSamplesPerSec ||
        _input_format.nChannels != _prepared_input.nChannels ||
        _input_format.wBitsPerSample != _prepared_input.wBitsPerSample) {
        _resampler.Initialize(_input_format, _output_format);
        _prepared_input = _input_format;
    }
    const int in_bytes = BlockAlignOf(_input_format);
    const int out_bytes = BlockAlignOf(_output_format);
    // Whole frames only; the division drops an incomplete frame at the end of the data.
    int left = sample->GetActualDataLength() / in_bytes;
    const uint8_t* input = data;
    while (left > 0) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* out_data = nullptr;
        out->GetPointer(&out_data);
        // One frame of room is kept for the frame that the fractional carry adds now and then.
        const int64_t room = std::max<int64_t>(1, out->GetSize() / out_bytes - 1);
        // Converts the room back to input frames. A 192000-byte buffer of 4-byte frames leaves
        // room for 47999, so at 44100 to 48000 at most 47999 * 44100 / 48000 = 44099 frames go in.
        // The product is 64-bit because higher rates would overflow 32 bits, and the lower bound
        // of 1 keeps the loop moving.
        const int n = int(std::min<int64_t>(left, std::max<int64_t>(1, room * _input_format.nSamplesPerSec /
                                                                          _output_format.nSamplesPerSec)));
        const int produced = _resampler.Process(input, n, out_data);
        out->SetActualDataLength(produced * out_bytes);
        // Duration follows the frames actually produced, truncated to 100 ns units: 1114 frames at
        // 48000 last 232083. The rounding loss builds up only within one timed input sample, as
        // the next brings its own start.
        const REFERENCE_TIME d = int64_t(produced) * UNITS / _output_format.nSamplesPerSec;
        REFERENCE_TIME start = t, end = t + d;
        out->SetTime(&start, &end);
        out->SetSyncPoint(TRUE);
        hr = m_pOutput->Deliver(out);
        // Released before the result is tested, so the reference is given up on a failed delivery
        // too.
        out->Release();
        if (FAILED(hr))
            return hr;
        left -= n;
        input += size_t(n) * size_t(in_bytes);
        t += d;
    }
    return S_OK;
}

}  // namespace fw
