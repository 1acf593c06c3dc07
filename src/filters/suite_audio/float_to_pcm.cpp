// "Float2PCM": planar float blocks to interleaved integer PCM, contiguous and as long as the movie.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "filters/suite_audio/float_blocks.h"
#include "filters/suite_audio/suite_audio_filters.h"

namespace fw::suiteaudio {
namespace {

void Store(double x, int bits, uint8_t* out) {
    // Out-of-range input is clipped here, so the scaled values below cannot overflow their integer
    // types.
    x = std::clamp(x, -1.0, 1.0);
    switch (bits) {
    case 8:
        // 8-bit PCM is unsigned around 128: -1 becomes 1, 0 becomes 128 and 1 becomes 255.
        out[0] = uint8_t(128 + std::lround(x * 127.0));
        break;
    case 16: {
        // Stored low byte first: 0.5 scales to 16383.5, rounds to 16384 (0x4000) and is written as
        // 00 40. Full scale is symmetric, so -1 gives -32767.
        const auto v = uint16_t(int16_t(std::lround(x * 32767.0)));
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        break;
    }
    case 24: {
        const auto v = uint32_t(int32_t(std::lround(x * 8388607.0)));
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v >> 16);
        break;
    }
    default: {
        // The scaling needs double: a float cannot hold 2147483647 and would round it up past the
        // largest 32-bit value.
        const auto v = uint32_t(int32_t(std::llround(x * 2147483647.0)));
        std::memcpy(out, &v, 4);
        break;
    }
    }
}

}  // namespace

FloatToPcm::FloatToPcm(IUnknown* outer, HRESULT* hr) : CTransformFilter("Float2PCM", outer, CLSID_Float2PCM) {
    if (CreatePin(0) == nullptr && hr != nullptr)
        *hr = E_OUTOFMEMORY;
}

CBasePin* FloatToPcm::CreatePin(int index) {
    return PinOfPair(
        m_pInput, m_pOutput, index,
        [this](HRESULT* hr) { return new (std::nothrow) CTransformInputPin("Float2PCM input", this, hr, u"In"); },
        [this](HRESULT* hr) { return new (std::nothrow) SeekingOutputPin("Float2PCM output", this, hr, u"Out"); });
}

HRESULT FloatToPcm::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFloat2PCM::kIid)
        return GetInterface(static_cast<IFloat2PCM*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT FloatToPcm::SetSampleSize(LONG bits) {
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return E_INVALIDARG;
    // Affects the types offered and accepted from now on. A running stream keeps the depth of its
    // connected type, which StartStreaming reads.
    _bits = bits;
    return S_OK;
}

HRESULT FloatToPcm::SetDuration(LONGLONG duration) {
    if (duration < 0)
        return E_INVALIDARG;
    _duration = duration;
    return S_OK;
}

HRESULT FloatToPcm::CheckInputType(const CMediaType* mt) {
    return mt != nullptr && IsFloatBlockType(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FloatToPcm::CheckTransform(const CMediaType* in, const CMediaType* out) {
    WAVEFORMATEX i{}, o{};
    if (in == nullptr || out == nullptr || !IsFloatBlockType(*in) || !WaveOf(*in, &i) || !WaveOf(*out, &o))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const bool pcm = out->majortype == MEDIATYPE_Audio && out->subtype == MEDIASUBTYPE_PCM &&
                     o.wFormatTag == WAVE_FORMAT_PCM;
    // Only the sample depth may differ from the input; rate and channel count must match, since no
    // resampling or mixing is done here.
    return pcm && o.nChannels == i.nChannels && o.nSamplesPerSec == i.nSamplesPerSec &&
                   o.wBitsPerSample == WORD(_bits.load()) && o.nBlockAlign == o.nChannels * o.wBitsPerSample / 8
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FloatToPcm::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    WAVEFORMATEX f{};
    if (!WaveOf(m_pInput->CurrentMediaType(), &f))
        return E_UNEXPECTED;
    f.wBitsPerSample = WORD(_bits.load());
    f.nBlockAlign = WORD(f.nChannels * f.wBitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetFormat(reinterpret_cast<const BYTE*>(&f), sizeof f);
    // PCM frames have a fixed size, so it is declared, unlike the float input type, which states
    // 0.
    mt->SetSampleSize(f.nBlockAlign);
    return S_OK;
}

HRESULT FloatToPcm::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    WAVEFORMATEX o{};
    WaveOf(m_pOutput->CurrentMediaType(), &o);
    // A tenth of a second, and at least what one input block becomes.
    LONG bytes = LONG(o.nAvgBytesPerSec / 10);
    ComPtr<IMemAllocator> upstream;
    ALLOCATOR_PROPERTIES in{};
    // Input bytes / 4 is the number of floats, each becoming one output sample: 8192 bytes make
    // 2048 samples, or 4096 bytes at 16 bits. The larger of this and the tenth of a second wins.
    if (SUCCEEDED(m_pInput->GetAllocator(&upstream)) && SUCCEEDED(upstream->GetProperties(&in)))
        bytes = std::max<LONG>(bytes, in.cbBuffer / 4 * std::max<WORD>(1, o.wBitsPerSample / 8));
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    // At least one whole frame must fit, otherwise DeliverFrames would place no frames in a buffer
    // and never finish.
    request->cbBuffer = std::max<LONG>(std::max<LONG>(request->cbBuffer, bytes), std::max<WORD>(1, o.nBlockAlign));
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// Takes the formats from the connected pins and begins the frame count at zero. _written is the
// stream's clock from here on: output times, gaps and the end are all worked out from it.
HRESULT FloatToPcm::StartStreaming() {
    WaveOf(m_pInput->CurrentMediaType(), &_input);
    WAVEFORMATEX o{};
    WaveOf(m_pOutput->CurrentMediaType(), &o);
    _output_bits = o.wBitsPerSample;
    _written = 0;
    _origin = 0;
    _started = true;
    _ended = false;
    return S_OK;
}

HRESULT FloatToPcm::EndFlush() {
    // After a seek the stream starts again at stream time 0, which is the seek's position.
    _written = 0;
    // Cleared so that blocks after a seek are taken again, even when the movie's end had already
    // been reached.
    _ended = false;
    return CTransformFilter::EndFlush();
}

int64_t FloatToPcm::FramesAt(REFERENCE_TIME time) const {
    // To the nearest frame: stamps made from frame counts are truncated, and must not read as a
    // frame early.
    const int64_t scaled = (time - _origin) * int64_t(_input.nSamplesPerSec);
    // Frame 1 at 44100 Hz is stamped 226 after truncation; 226 * 44100 = 9966600, and adding half
    // of UNITS before dividing gives 1 where plain division gives 0. Negative times subtract the
    // half because integer division truncates toward zero.
    return (scaled >= 0 ? scaled + UNITS / 2 : scaled - UNITS / 2) / UNITS;
}

// Frames due from the last seek's start to the set duration, or -1 when no duration is set. With
// 60 s set and a seek to 45 s at 48000 Hz this is 720000; a seek past the end gives 0.
int64_t FloatToPcm::DurationFrames() const {
    const LONGLONG duration = _duration.load();
    if (duration <= 0)
        return -1;
    const REFERENCE_TIME seek_start = static_cast<SeekingOutputPin*>(m_pOutput)->SeekStart();
    return std::max<int64_t>(0, (duration - seek_start) * int64_t(_input.nSamplesPerSec) / UNITS);
}

// Interleaves planar frames into as many buffers as they need and advances _written. A null planes
// pointer writes silence through the same path, so silence is stamped and counted like sound.
HRESULT FloatToPcm::DeliverFrames(const float* planes, int stride, int channels, int64_t frames) {
    const int sample_bytes = _output_bits / 8;
    const int frame_bytes = sample_bytes * channels;
    while (frames > 0) {
        IMediaSample* out = nullptr;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        const int64_t n = std::min<int64_t>(frames, out->GetSize() / frame_bytes);
        for (int64_t f = 0; f < n; ++f)
            for (int c = 0; c < channels; ++c)
                Store(planes != nullptr ? planes[size_t(c) * size_t(stride) + size_t(f)] : 0.0, _output_bits,
                      data + size_t(f * frame_bytes + c * sample_bytes));
        out->SetActualDataLength(LONG(n * frame_bytes));
        // Both times come from the running total, not from the previous stamp, so truncation does
        // not add up and each stop equals the next start.
        REFERENCE_TIME start = _origin + _written * UNITS / _input.nSamplesPerSec;
        REFERENCE_TIME stop = _origin + (_written + n) * UNITS / _input.nSamplesPerSec;
        out->SetTime(&start, &stop);
        out->SetSyncPoint(TRUE);
        hr = m_pOutput->Deliver(out);
        // Gives back the reference obtained from GetDeliveryBuffer, whatever Deliver answered.
        out->Release();
        _written += n;
        frames -= n;
        // Moving the base pointer by n moves the read point in every plane, since the stride stays
        // the same.
        if (planes != nullptr)
            planes += n;
        // S_FALSE stops the loop too: it is a success code by which downstream says that it wants
        // no more data.
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

HRESULT FloatToPcm::DeliverSilence(int64_t frames) {
    return DeliverFrames(nullptr, 0, _input.nChannels, frames);
}

// Places each block by its time stamp against the frames already written: a gap is filled with
// silence, an overlap is dropped, and the set duration cuts the end.
HRESULT FloatToPcm::Receive(IMediaSample* sample) {
    if (m_pInput->SampleProps()->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->InputPin()->Receive(sample);
    // After the end, further blocks are accepted and ignored until a flush or a new start.
    if (_ended || _input.nSamplesPerSec == 0)
        return S_OK;
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr)
        return E_POINTER;
    const int channels = std::max<int>(1, _input.nChannels);
    const int frames = sample->GetActualDataLength() / (4 * channels);
    REFERENCE_TIME start = 0, stop = 0;
    // A block without a time stamp is taken to follow directly on the last frame written.
    const int64_t at = SUCCEEDED(sample->GetTime(&start, &stop)) ? FramesAt(start) : _written;
    const auto* planes = reinterpret_cast<const float*>(data);

    int64_t skip = 0;
    HRESULT hr = S_OK;
    if (at > _written) {
        int64_t gap = at - _written;
        const int64_t limit = DurationFrames();
        // Silence must not run past the movie's end: with 48000 frames written, a block at 50000
        // and a limit of 49000, only 1000 frames are filled.
        if (limit >= 0)
            gap = std::min(gap, std::max<int64_t>(0, limit - _written));
        hr = DeliverSilence(gap);
        if (hr != S_OK)
            return hr;
    } else if (at < _written) {
        // What this block repeats of the last one is already out.
        skip = std::min<int64_t>(frames, _written - at);
    }
    // With 1200 frames written, a block of 1024 stamped at frame 1000 skips 200 and delivers 824.
    // A block wholly in the past leaves 0, and DeliverFrames then does nothing.
    int64_t count = frames - skip;
    const int64_t limit = DurationFrames();
    // Reaching the limit exactly also ends the stream here, without waiting for another block or
    // for upstream's end.
    if (limit >= 0 && _written + count >= limit) {
        count = std::max<int64_t>(0, limit - _written);
        _ended = true;
    }
    hr = DeliverFrames(planes + skip, frames, channels, count);
    if (hr != S_OK)
        return hr;
    // The end goes downstream early; _ended then makes EndOfStream answer S_OK without sending a
    // second one.
    if (_ended)
        return m_pOutput->DeliverEndOfStream();
    return S_OK;
}

HRESULT FloatToPcm::EndOfStream() {
    if (_ended)
        return S_OK;
    const int64_t limit = DurationFrames();
    // Pads sound that stops short of the movie. With no duration set, the limit is -1 and nothing
    // is added. The result is not examined, so the end of stream follows in either case.
    if (limit > _written)
        DeliverSilence(limit - _written);
    _ended = true;
    return m_pOutput->DeliverEndOfStream();
}

}  // namespace fw::suiteaudio
