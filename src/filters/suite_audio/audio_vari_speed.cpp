// "AudioVariSpeed": planar float blocks converted to another rate by linear interpolation, joined
// without a seam from block to block.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio_filters.h"

namespace fw::suiteaudio {

AudioVariSpeed::AudioVariSpeed(IUnknown* outer, HRESULT* hr)
    : CTransformFilter("AudioVariSpeed", outer, CLSID_AudioVariSpeed) {
    // Asking for pin 0 here makes the pins exist from the start; a null answer is reported as lack
    // of memory through hr.
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

CBasePin* AudioVariSpeed::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransformInputPin("AudioVariSpeed input", this, hr, u"In"); },
        [this](HRESULT* hr) { return new (std::nothrow) CTransformOutputPin("AudioVariSpeed output", this, hr, u"Out"); });
}

HRESULT AudioVariSpeed::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IAudioVariSpeed::kIid)
        return GetInterface(static_cast<IAudioVariSpeed*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT AudioVariSpeed::SetSpeed(double speed) {
    // Written as a negated range test so that a NaN, which fails both comparisons, is refused
    // along with values outside 0.25 to 4.
    if (!(speed >= 0.25 && speed <= 4.0))
        return E_INVALIDARG;
    _speed = speed;
    return S_OK;
}

HRESULT AudioVariSpeed::GetSpeed(double* speed) {
    if (speed == nullptr)
        return E_POINTER;
    *speed = _speed;
    return S_OK;
}

HRESULT AudioVariSpeed::SetOutputRate(LONG rate) {
    if (rate < 8000 || rate > 192000)
        return E_INVALIDARG;
    _output_rate = rate;
    return S_OK;
}

HRESULT AudioVariSpeed::GetOutputRate(LONG* rate) {
    if (rate == nullptr)
        return E_POINTER;
    *rate = _output_rate;
    return S_OK;
}

HRESULT AudioVariSpeed::CheckInputType(const CMediaType* mt) {
    return mt != nullptr && IsFloatBlockType(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// The output rate must equal the one set by SetOutputRate at the time of the check, not the
// input's rate. GetMediaType offers a type built from the same setting, with the input's channel
// count.
HRESULT AudioVariSpeed::CheckTransform(const CMediaType* in, const CMediaType* out) {
    WAVEFORMATEX i{}, o{};
    if (CheckInputType(in) != S_OK || out == nullptr || !IsFloatBlockType(*out) || !WaveOf(*in, &i) || !WaveOf(*out, &o))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The output may carry another channel count: mono mixes the channels, more channels repeat them.
    return o.nChannels >= 1 && o.nSamplesPerSec == DWORD(_output_rate.load()) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioVariSpeed::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX i{};
    if (!WaveOf(m_pInput->CurrentMediaType(), &i))
        return E_UNEXPECTED;
    *mt = FloatType(i.nChannels, DWORD(_output_rate.load()));
    return S_OK;
}

HRESULT AudioVariSpeed::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    WAVEFORMATEX i{};
    WaveOf(m_pInput->CurrentMediaType(), &i);
    ALLOCATOR_PROPERTIES in{};
    // Fallback figures, used when the input pin has no allocator to ask.
    in.cBuffers = 2;
    in.cbBuffer = 8192;
    ComPtr<IMemAllocator> upstream;
    if (SUCCEEDED(m_pInput->GetAllocator(&upstream)))
        upstream->GetProperties(&in);
    WAVEFORMATEX o{};
    // Only a rise in channels enlarges the buffer: 2 in and 6 out gives 3.0, while a mix down to
    // mono stays at 1.0.
    const double widen = WaveOf(m_pOutput->CurrentMediaType(), &o) && i.nChannels > 0 && o.nChannels > i.nChannels
                             ? double(o.nChannels) / i.nChannels
                             : 1.0;
    // Growth covers rate and channels but not speed. At a slow speed one input block can need more
    // than one output buffer, which the loop in Receive provides for.
    const double growth = (i.nSamplesPerSec > 0 ? double(_output_rate.load()) / i.nSamplesPerSec : 1.0) * widen;
    request->cBuffers = std::max<LONG>(request->cBuffers, std::max<LONG>(2, in.cBuffers));
    // For 8192 input bytes going from 44100 to 48000 Hz with equal channels, this asks for 8916 +
    // 2048 = 10964 bytes.
    request->cbBuffer = std::max<LONG>(request->cbBuffer, LONG(in.cbBuffer * growth) + 64 * 4 * 8);
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// Forgets the carried frame, the fractional position and the time base, so that the next block is
// treated as the start of a stream.
void AudioVariSpeed::Restart() {
    _have_last = false;
    _position = 0;
    _timed = false;
}

HRESULT AudioVariSpeed::StartStreaming() {
    WAVEFORMATEX i{};
    WaveOf(m_pInput->CurrentMediaType(), &i);
    _channels = std::max<int>(1, i.nChannels);
    WAVEFORMATEX o{};
    _out_channels = WaveOf(m_pOutput->CurrentMediaType(), &o) ? std::max<int>(1, o.nChannels) : _channels;
    _input_rate = std::max<DWORD>(1, i.nSamplesPerSec);
    // Input frames to advance per output frame: 44100 Hz to 48000 Hz at speed 1 gives 0.91875, and
    // equal rates at speed 2 give 2.0. It is fixed here, so a later SetSpeed changes the step only
    // at the next start of streaming.
    _step = double(_input_rate) * _speed.load() / double(_output_rate.load());
    _last.assign(size_t(_channels), 0.0f);
    Restart();
    return S_OK;
}

HRESULT AudioVariSpeed::EndFlush() {
    // Without this the first frame after a seek would be blended with the last one from before it.
    Restart();
    return CTransformFilter::EndFlush();
}

HRESULT AudioVariSpeed::Receive(IMediaSample* sample) {
    // Samples of other stream ids are not audio blocks and go to the downstream pin untouched.
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->InputPin()->Receive(sample);
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    // Frames per channel. The block is planar, so channel c begins at x[c * n].
    const int n = sample->GetActualDataLength() / (4 * _channels);
    if (n <= 0)
        return S_OK;
    const auto* x = reinterpret_cast<const float*>(data);
    REFERENCE_TIME start = 0, stop = 0;
    if (SUCCEEDED(sample->GetTime(&start, &stop)) && !_timed) {
        // Only the first stamp after a restart is used; later times follow from the frames
        // produced. Dividing by the speed turns input time into playing time: a start of 10 s at
        // speed 2 becomes 5 s.
        _next_time = REFERENCE_TIME(double(start) / _speed.load());
        _timed = true;
    }
    if (!_have_last) {
        // The stream's first frame stands before itself, so the first output is that frame.
        for (int c = 0; c < _channels; ++c)
            _last[size_t(c)] = x[size_t(c) * size_t(n)];
        _have_last = true;
        // Position 1 is the block's own frame 0, because position 0 is the carried frame.
        _position = 1.0;
    }
    // Positions count in frames of the sequence "last frame, then this block": an output at p lies
    // between frame floor(p) and the one after it, and needs p < n.
    const auto at = [&](int c, int k) { return k == 0 ? _last[size_t(c)] : x[size_t(c) * size_t(n) + size_t(k - 1)]; };
    while (_position < n) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* out_data = nullptr;
        out->GetPointer(&out_data);
        const int room = out->GetSize() / (4 * _out_channels);
        // Outputs still due from this block. With n = 1024, position 1 and step 0.91875, 1023 /
        // 0.91875 is 1113.5, so 1114 are wanted; if the buffer has less room, the outer loop
        // fetches another.
        const int wanted = int(std::ceil((n - _position) / _step));
        const int count = std::max(0, std::min(room, wanted));
        auto* y = reinterpret_cast<float*>(out_data);
        int produced = 0;
        // The position is tested again because repeated additions of the step can round
        // differently from the division above and reach n one frame sooner.
        for (; produced < count && _position < n; ++produced) {
            const int k = int(_position);
            const float frac = float(_position - k);
            const auto value = [&](int c) {
                // With k at most n - 1, the frame at k + 1 is at most x's last, so the
                // interpolation never needs the next block.
                const float a = at(c, k), b = at(c, k + 1);
                return a + frac * (b - a);
            };
            for (int c = 0; c < _out_channels; ++c) {
                float v = 0;
                if (_out_channels == 1 && _channels > 1) {
                    for (int from = 0; from < _channels; ++from) v += value(from);
                    v /= float(_channels);
                } else {
                    // Extra channels repeat the input's in turn: stereo into six gives 0, 1, 0, 1,
                    // 0, 1. With fewer outputs than inputs, other than mono, the surplus inputs
                    // are left out.
                    v = value(c % _channels);
                }
                // Planes are spaced by the planned count, since the number really produced is
                // known only after the loop.
                y[size_t(c) * size_t(count) + size_t(produced)] = v;
            }
            _position += _step;
        }
        // Readers take the plane length from the data length, so a short result must not leave
        // gaps. Planes move in rising order, each to a lower place, and memmove is needed because
        // source and target can overlap.
        if (produced < count) {
            // Close the planes up to the frames made.
            for (int c = 1; c < _out_channels; ++c)
                std::memmove(y + size_t(c) * size_t(produced), y + size_t(c) * size_t(count),
                             size_t(produced) * sizeof(float));
        }
        out->SetActualDataLength(produced * 4 * _out_channels);
        REFERENCE_TIME s = _next_time, e = _next_time + int64_t(produced) * UNITS / _output_rate.load();
        out->SetTime(&s, &e);
        out->SetSyncPoint(TRUE);
        // The next buffer starts exactly where this one stops, which keeps the stamps contiguous
        // across buffers and blocks.
        _next_time = e;
        hr = produced > 0 ? m_pOutput->Deliver(out) : S_OK;
        out->Release();
        if (hr != S_OK)
            return hr;
        // No progress means that another round would do the same again, so the loop is left.
        if (produced == 0)
            break;
    }
    for (int c = 0; c < _channels; ++c)
        _last[size_t(c)] = x[size_t(c) * size_t(n) + size_t(n - 1)];
    // Rebases the position on the frame just carried over: 1024.4 after a block of 1024 becomes
    // 0.4, which lies between that frame and the next block's first. The fraction kept here is
    // what makes the join seamless.
    _position -= n;
    return S_OK;
}

}  // namespace fw::suiteaudio
