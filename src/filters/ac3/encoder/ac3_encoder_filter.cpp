/*
 * Wraps the AC-3 stream encoder as a DirectShow transform filter, in a 5.1 and a two-channel form.
 * Type negotiation normalises the PCM format and tries it on the encoder, and StartStreaming then
 * initialises that same encoder with the stored formats. Receive pushes samples through it and
 * hands filled buffers to DeliverBuffer, which derives timestamps from the running frame total.
 * The `_streaming` flag gates this: end of stream, a flush or a stop clears it, and Receive then
 * fails until EndFlush or StartStreaming sets it again.
 */
#include "filters/ac3/encoder/ac3_encoder_filter.h"

#include <cstring>

#include "platform/graph/formats.h"
#include "platform/graph/media_type.h"
#include "platform/object/class_factory.h"

namespace fw::ac3enc {

HRESULT CreateAc3EncoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Ac3EncoderFilter>(outer, iid, object);
}

namespace {
// Exists to fix the kind: it offers the same two-argument constructor shape as a factory-made
// filter, while the base class does all the work.
class Ac3StereoEncoderFilter final : public Ac3EncoderFilter {
public:
    Ac3StereoEncoderFilter(IUnknown* outer, HRESULT* hr) : Ac3EncoderFilter(outer, hr, Ac3StreamEncoder::Kind::kTwoChannel) {}
};

bool IsWave(const CMediaType* mt) {
    // The 18 bytes are the size of WAVEFORMATEX, so a type that passes here can be copied with an
    // 18-byte memcpy without reading past its block.
    return *mt->Type() == MEDIATYPE_Audio && *mt->FormatType() == FORMAT_WaveFormatEx && mt->Format() &&
           mt->FormatLength() >= 18;
}

// What the samples are, whatever block carries it: an extensible block and a plain one that say the
// same differ only in their extra bytes.
bool SamePcm(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
    return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.nAvgBytesPerSec == b.nAvgBytesPerSec && a.nBlockAlign == b.nBlockAlign &&
           a.wBitsPerSample == b.wBitsPerSample;
}

}  // namespace

HRESULT CreateAc3StereoEncoderFilter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Ac3StereoEncoderFilter>(outer, iid, object);
}

// The kind selects both the class id the filter reports and the encoder's own setup, so the two
// cannot disagree. The HRESULT argument is left untouched.
Ac3EncoderFilter::Ac3EncoderFilter(IUnknown* outer, HRESULT*, Ac3StreamEncoder::Kind kind)
    : CTransformFilter("Ac3EncoderFilter", outer,
                       kind == Ac3StreamEncoder::Kind::kFiveOne ? CLSID_TalverneAc3Encoder : CLSID_TalverneAc3StereoEncoder),
      _kind(kind),
      _encoder(kind) {}

Ac3EncoderFilter::~Ac3EncoderFilter() = default;

HRESULT Ac3EncoderFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // Both ids get the same IStreamTrans pointer; other ids go on to the base class.
    if (iid == IGetSetParam::kIid || iid == tlvnSeqCD::IStreamTrans::kIid) {
        return GetInterface(static_cast<tlvnSeqCD::IStreamTrans*>(this), object);
    }
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

// Works on the same `_encoder` that the pins stream through, so a direct call here and a running
// graph share one encoder state.
HRESULT Ac3EncoderFilter::Init(const void* input_format, LONG input_size, const void* output_format,
                               LONG output_size, int64_t first_frame) {
    return _encoder.Init(input_format, input_size, output_format, output_size, first_frame);
}

// Copies the fixed part of the format and reduces an extensible tag to the plain one: an
// extensible block with the PCM subformat comes out as tag 1, one with float as tag 3. Later code
// therefore tests just those tags. Other subformats, and extensible blocks too short to hold one,
// are refused. A plain tag passes through unchecked, so the caller must judge it.
bool Ac3EncoderFilter::ReadFormat(const CMediaType* mt, WAVEFORMATEX* format) {
    if (!IsWave(mt)) return false;
    std::memcpy(format, mt->Format(), 18);
    if (format->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (mt->FormatLength() < sizeof(WAVEFORMATEXTENSIBLE)) return false;
        WAVEFORMATEXTENSIBLE ext;
        std::memcpy(&ext, mt->Format(), sizeof ext);
        if (ext.SubFormat == MEDIASUBTYPE_PCM)
            format->wFormatTag = 1;
        else if (ext.SubFormat == MEDIASUBTYPE_IEEE_FLOAT)
            format->wFormatTag = 3;
        else
            return false;
    }
    return true;
}

bool Ac3EncoderFilter::CheckAudioInput(const CMediaType* mt) const {
    if (*mt->Subtype() != MEDIASUBTYPE_PCM && *mt->Subtype() != MEDIASUBTYPE_IEEE_FLOAT) return false;
    if (mt->IsTemporalCompressed()) return false;
    WAVEFORMATEX f;
    if (!ReadFormat(mt, &f)) return false;
    const bool five_one = _kind == Ac3StreamEncoder::Kind::kFiveOne;
    // The 5.1 kind takes 48 kHz alone; the two-channel kind also takes 44.1 and 32 kHz.
    if (five_one ? f.nSamplesPerSec != 48000
                 : (f.nSamplesPerSec != 48000 && f.nSamplesPerSec != 44100 && f.nSamplesPerSec != 32000))
        return false;
    // Three and four channels are refused even by the 5.1 kind, which accepts 1, 2, 5 or 6.
    if (five_one ? (f.nChannels != 1 && f.nChannels != 2 && f.nChannels != 5 && f.nChannels != 6)
                 : (f.nChannels != 1 && f.nChannels != 2))
        return false;
    // Integer samples may be 16, 24 or 32 bits wide, float samples just 32. The tag comes from
    // ReadFormat, so extensible input follows the same rule.
    if (f.wFormatTag == 1) return f.wBitsPerSample == 16 || f.wBitsPerSample == 24 || f.wBitsPerSample == 32;
    return f.wFormatTag == 3 && f.wBitsPerSample == 32;
}

bool Ac3EncoderFilter::CheckAudioOutput(const CMediaType* mt) {
    return IsWave(mt) && *mt->Subtype() == MEDIASUBTYPE_DOLBY_AC3;
}

HRESULT Ac3EncoderFilter::CheckInputType(const CMediaType* mt) {
    if (!mt) return E_POINTER;
    return CheckAudioInput(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT Ac3EncoderFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    if (!in || !out) return E_POINTER;
    if (!CheckAudioInput(in) || !CheckAudioOutput(out)) return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMATEX input, output;
    ReadFormat(in, &input);
    std::memcpy(&output, out->Format(), 18);
    // While the graph runs, the encoder holds live stream state, so the trial Init below must not
    // happen. A new type pair is judged by channel count and rate alone.
    if (!IsStopped()) {
        return input.nChannels == output.nChannels && input.nSamplesPerSec == output.nSamplesPerSec
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // GetMediaType offers tag 0, so the tag is set before the trial, as SetMediaType does for the
    // stored format. The trial's state is dropped by Reset, and StartStreaming initialises again.
    output.wFormatTag = kWaveFormatAc3;
    if (FAILED(_encoder.Init(&input, 18, &output, 18, 0))) return VFW_E_INVALIDMEDIATYPE;
    _encoder.Reset();
    return S_OK;
}

HRESULT Ac3EncoderFilter::GetMediaType(int position, CMediaType* mt) {
    if (!mt) return E_POINTER;
    if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position < 0) return E_INVALIDARG;
    // There is one output type, at position 0, and it depends on the connected input, hence the
    // connection check above.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const CMediaType& in = m_pInput->CurrentMediaType();
    if (*in.FormatType() != FORMAT_WaveFormatEx || !in.Format() || in.FormatLength() < 18)
        return VFW_E_INVALIDMEDIATYPE;
    WAVEFORMATEX f;
    std::memcpy(&f, in.Format(), 18);
    const HRESULT check = _encoder.CheckConfiguration(f.nChannels, f.nSamplesPerSec);
    if (check == E_STREAM_INVALIDARG) return E_STREAM_INVALIDARG;
    if (check != S_OK) return E_INVALIDARG;
    const int frame_bytes = _encoder.FrameBytes(f.nSamplesPerSec);
    LONG bit_rate = 0;
    _encoder.GetParam(kCmdAc3BitRate, &bit_rate);
    // Starts from a full copy of the input type and then overrides what differs, so channel count
    // and sample rate carry over from the input.
    HRESULT hr = mt->Set(in);
    if (FAILED(hr)) return hr;
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetSampleSize(ULONG(frame_bytes));
    mt->SetTemporalCompression(FALSE);
    WAVEFORMATEX out = f;
    out.wFormatTag = 0;
    // Converts bits to bytes: 448000 becomes 56000 bytes per second. At 48 kHz a frame of 1536
    // samples lasts 32 ms, which makes 1792 bytes, the kind of value block align and sample size
    // carry.
    out.nAvgBytesPerSec = DWORD(bit_rate / 8);
    out.nBlockAlign = WORD(frame_bytes);
    out.wBitsPerSample = 0;
    out.cbSize = 0;
    // Resizes the block to the plain 18 bytes, so the tail of an extensible input format is not
    // carried into the output type.
    BYTE* format = mt->AllocFormatBuffer(sizeof out);
    if (!format) return E_OUTOFMEMORY;
    std::memcpy(format, &out, sizeof out);
    return S_OK;
}

HRESULT Ac3EncoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT) {
        // Keeps the normalised form, which Init and the format comparison in Receive both rely on.
        if (!ReadFormat(mt, &_input)) return VFW_E_TYPE_NOT_ACCEPTED;
    } else {
        if (!IsWave(mt)) return VFW_E_TYPE_NOT_ACCEPTED;
        std::memcpy(&_output, mt->Format(), 18);
        _output.wFormatTag = kWaveFormatAc3;
    }
    return S_OK;
}

HRESULT Ac3EncoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) return E_POINTER;
    int frame_bytes = 0;
    if (FAILED(_encoder.GetInfo(nullptr, nullptr, &frame_bytes, nullptr)) || frame_bytes <= 0) return E_FAIL;
    // A buffer is sized for one encoded frame. Count and alignment are filled in only where the
    // downstream pin left them zero.
    request->cbBuffer = frame_bytes;
    if (request->cBuffers == 0) request->cBuffers = 8;
    if (request->cbAlign == 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed yet grant less than was asked, so the actual values decide.
    if (actual.cbBuffer < request->cbBuffer || actual.cBuffers < request->cBuffers) return E_FAIL;
    return S_OK;
}

HRESULT Ac3EncoderFilter::StartStreaming() {
    const HRESULT hr = _encoder.Init(&_input, 18, &_output, 18, 0);
    if (FAILED(hr)) return hr;
    _delivered_samples = 0;
    // -1 marks the time base as not yet known; Receive takes it from the first sample that
    // arrives.
    _base = -1;
    _delivered = false;
    _streaming = true;
    return S_OK;
}

// Nothing is drained here, unlike in EndOfStream: input that has not yet filled a frame is
// dropped.
HRESULT Ac3EncoderFilter::StopStreaming() {
    _streaming = false;
    _encoder.Reset();
    return S_OK;
}

// Needs `_base` to be set and the encoder to have just written the buffer, since the stop time
// comes from its frame total. The caller keeps its reference and must release the sample.
HRESULT Ac3EncoderFilter::DeliverBuffer(IMediaSample* sample, LONG bytes) {
    sample->SetActualDataLength(bytes);
    sample->SetSyncPoint(TRUE);
    sample->SetPreroll(FALSE);
    // Marks the first buffer after a start or a flush as a discontinuity, and later ones as
    // continuous.
    sample->SetDiscontinuity(!_delivered);
    sample->SetMediaTime(nullptr, nullptr);
    const int64_t rate = _input.nSamplesPerSec;
    // Times are computed from the total sample count, not by adding up durations, so rounding does
    // not build up. At 44.1 kHz a frame lasts 348299.3 units of 100 ns; four frames end at
    // 1393197, where adding truncated durations would give 1393196. Each start equals the previous
    // stop.
    REFERENCE_TIME start = _base + _delivered_samples * 10000000 / rate;
    _delivered_samples = _encoder.FrameTotal() * kSamplesPerFrame;
    REFERENCE_TIME stop = _base + _delivered_samples * 10000000 / rate;
    sample->SetTime(&start, &stop);
    _delivered = true;
    return m_pOutput->Deliver(sample);
}

HRESULT Ac3EncoderFilter::Receive(IMediaSample* sample) {
    // The same lock is taken by EndOfStream and BeginFlush, so neither can reset the encoder in
    // the middle of a Transform.
    CAutoLock lock(&m_csReceive);
    if (!_streaming) return E_FAIL;
    AM_MEDIA_TYPE* type = nullptr;
    if (sample->GetMediaType(&type) == S_OK && type) {
        // Compare the normalised format, so that an extensible type equal to the connection's is
        // no change.
        CMediaType changed;
        changed.Set(*type);
        // GetMediaType hands over an allocated type that the caller must free; `changed` already
        // has its own copy.
        DeleteMediaType(type);
        WAVEFORMATEX f{};
        if (!ReadFormat(&changed, &f) || !SamePcm(f, _input)) {
            NotifyEvent(EC_ERRORABORT, VFW_E_INVALIDMEDIATYPE, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    if (_base == -1) {
        REFERENCE_TIME start = 0, stop = 0;
        // A sample with a start but no stop time still counts as success. Without any time the
        // stream starts at 0.
        _base = SUCCEEDED(sample->GetTime(&start, &stop)) ? start : 0;
    }
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data))) return E_FAIL;
    LONG position = 0, length = sample->GetActualDataLength();
    IMediaSample* out = nullptr;
    if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return E_FAIL;
    HRESULT result = S_OK;
    // Transform advances `position` and `length` itself, so each pass continues where the last one
    // stopped. A full buffer is delivered and replaced before going round again, even when the
    // input is used up; the loop ends on a pass that reports no full buffer.
    for (;;) {
        BYTE* buffer = nullptr;
        out->GetPointer(&buffer);
        LONG written = 0;
        int64_t frames = 0;
        const HRESULT hr = _encoder.Transform(data, &position, &length, buffer, &written, out->GetSize(), &frames);
        if (FAILED(hr)) {
            out->Release();
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return hr;
        }
        if (hr == S_STREAM_OUTPUT_READY || hr == S_STREAM_OUTPUT_READY_INPUT_DONE) {
            result = DeliverBuffer(out, written);
            out->Release();
            out = nullptr;
            // Anything but S_OK, including S_FALSE from downstream, ends the call at once and
            // leaves the rest of the input unencoded. `out` is already released by then.
            if (result != S_OK) return result;
            if (FAILED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) || !out) return E_FAIL;
            continue;
        }
        // All input taken: a partly filled buffer goes too.
        if (written > 0) result = DeliverBuffer(out, written);
        out->Release();
        return result;
    }
}

HRESULT Ac3EncoderFilter::EndOfStream() {
    {
        CAutoLock lock(&m_csReceive);
        if (_streaming) {
            IMediaSample* out = nullptr;
            if (SUCCEEDED(m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0)) && out) {
                BYTE* buffer = nullptr;
                out->GetPointer(&buffer);
                LONG written = 0;
                // Null input asks the encoder to finish what it still holds. This must come before
                // the base class passes the end of stream on, or the last data would arrive after
                // it. A failure here does not hold back that notification.
                const HRESULT hr = _encoder.Transform(nullptr, nullptr, nullptr, buffer, &written, out->GetSize(), nullptr);
                if (SUCCEEDED(hr) && written > 0) DeliverBuffer(out, written);
                out->Release();
            }
            _encoder.Reset();
            _streaming = false;
        }
    }
    return CTransformFilter::EndOfStream();
}

HRESULT Ac3EncoderFilter::BeginFlush() {
    // The base call comes before the lock: it sends the flush downstream, which frees a Receive
    // blocked in delivery or waiting for a buffer. Taking the lock first could deadlock, because
    // that Receive holds it.
    const HRESULT hr = CTransformFilter::BeginFlush();
    CAutoLock lock(&m_csReceive);
    if (_streaming) {
        _encoder.Reset();
        _streaming = false;
    }
    return hr;
}

HRESULT Ac3EncoderFilter::EndFlush() {
    // Timing starts afresh, so the first sample after the flush sets a new base, as after a seek.
    _base = -1;
    _delivered_samples = 0;
    _delivered = false;
    // A stopped filter is left alone, since StartStreaming will initialise the encoder. The
    // encoder is ready before the base class passes the end of the flush downstream.
    if (!IsStopped()) {
        const HRESULT hr = _encoder.Init(&_input, 18, &_output, 18, 0);
        if (FAILED(hr)) return hr;
        _streaming = true;
    }
    return CTransformFilter::EndFlush();
}

}  // namespace fw::ac3enc
