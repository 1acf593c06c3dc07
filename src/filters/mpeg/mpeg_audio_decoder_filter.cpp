/*
 * Decodes MPEG audio in a DirectShow filter graph into 16-bit stereo PCM. Receive writes the bytes
 * of media samples into the ring, DecodeLoop moves them in slices to the decoding core, and
 * DeliverFrame sends the decoded frames downstream, timed by counting samples from _base_time.
 * ResetStream empties ring and core together, on a discontinuity, at the end of the stream and
 * after a flush. SetMediaType takes the rate from the input, and the output type and the times
 * depend on it. One filter class serves two class IDs, which are registered when the module loads.
 */
#include "filters/mpeg/mpeg_audio_decoder_filter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/interfaces/mpeg_codec.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg {
namespace {

constexpr const char16_t* kFilterName = u"Talverne MPEG Layer 1-3 Audio Decoder";
constexpr const char16_t* kStockName = u"MPEG Layer-3 Decoder";
constexpr DWORD kMerit = 0x400000;

// MEDIASUBTYPE_MP3 is not among these because CheckInputType takes it only under the stock class
// ID.
bool IsMpegAudioSubtype(const GUID& subtype) {
    return subtype == MEDIASUBTYPE_MPEG1Packet || subtype == MEDIASUBTYPE_MPEG1AudioPayload ||
           subtype == MEDIASUBTYPE_MPEG2_AUDIO;
}

// Null unless the format block is long enough to be read as a WAVEFORMATEX. The pointer leads into
// the media type and is valid only as long as its block.
const WAVEFORMATEX* WaveOf(const CMediaType* mt) {
    if (mt == nullptr || mt->formattype != FORMAT_WaveFormatEx || mt->pbFormat == nullptr ||
        mt->cbFormat < sizeof(WAVEFORMATEX)) {
        return nullptr;
    }
    return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
}

const ClassEntry kClasses[] = {
    {CLSID_TalverneMpaLayer3Decoder, "Talverne MPEG Layer 1-3 Audio Decoder", CreateMpegAudioDecoderFilter},
    // The system's own MP3 decoder is this one.
    {CLSID_MP3Decoder, "MPEG Layer-3 Decoder", CreateStockMp3Decoder},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterMpegAudioDecoder)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterMpegAudioDecoder)},
};
const ModuleRecord kModule{"MpegAudioDecoderFilter.ax", kClasses, kEntries};

// The system's MP3 decoder takes part in intelligent connection, so that rendering an MP3 file
// finds it after the MPEG audio splitter.
graph::FilterRecord StockDecoderRecord() {
    graph::FilterRecord record;
    record.clsid = CLSID_MP3Decoder;
    record.name = kStockName;
    record.merit = MERIT_NORMAL;
    graph::FilterRecord::Pin in{false, false, false, false, {}};
    // These are the four subtypes that CheckInputType takes under this class ID; the two lists
    // must change together.
    for (const GUID& subtype : {MEDIASUBTYPE_MP3, MEDIASUBTYPE_MPEG1AudioPayload, MEDIASUBTYPE_MPEG1Packet,
                                MEDIASUBTYPE_MPEG2_AUDIO}) {
        in.types.push_back({MEDIATYPE_Audio, subtype});
    }
    graph::FilterRecord::Pin out{true, false, false, false, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}};
    record.pins = {in, out};
    return record;
}

struct Registration {
    Registration() {
        RegisterModule(kModule);
        graph::RegisterFilterRecord(StockDecoderRecord());
    }
};
// Must stay below kModule and the tables that it names, since the objects of a source file are
// initialized in the order of their definitions.
const Registration kRegistration;

}  // namespace

size_t ByteRing::Buffered() const {
    std::lock_guard lock(_mutex);
    return BufferedLocked();
}

size_t ByteRing::Free() const {
    std::lock_guard lock(_mutex);
    return _bytes.size() - BufferedLocked();
}

// Stores the whole block or nothing, and waits for room; false means that the ring was aborted.
// `length` must be smaller than the ring, otherwise only Abort ends the wait.
bool ByteRing::Write(const uint8_t* data, size_t length) {
    std::unique_lock lock(_mutex);
    // One byte stays free because a full ring would bring _write round to _read, which is how an
    // empty one looks. With 40 of 100 bytes free, 39 can be written.
    while (!_aborted && _bytes.size() - BufferedLocked() <= length) {
        _changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    if (_aborted) return false;
    // A block that passes the end is split: with _write at 90 of 100, 30 bytes go as 10 at the end
    // and 20 at the start, and _write becomes 20.
    const size_t first = std::min(length, _bytes.size() - _write);
    std::memcpy(_bytes.data() + _write, data, first);
    std::memcpy(_bytes.data(), data + first, length - first);
    _write = (_write + length) % _bytes.size();
    _changed.notify_all();
    return true;
}

// Does not wait: it gives what is there, up to `length`, and returns 0 when the ring is empty. The
// notification wakes a writer waiting for room.
size_t ByteRing::Read(uint8_t* data, size_t length) {
    std::lock_guard lock(_mutex);
    const size_t count = std::min(length, BufferedLocked());
    const size_t first = std::min(count, _bytes.size() - _read);
    std::memcpy(data, _bytes.data() + _read, first);
    std::memcpy(data + first, _bytes.data(), count - first);
    _read = (_read + count) % _bytes.size();
    _changed.notify_all();
    return count;
}

void ByteRing::Abort() {
    std::lock_guard lock(_mutex);
    _aborted = true;
    _changed.notify_all();
}

void ByteRing::Reset() {
    std::lock_guard lock(_mutex);
    _write = _read = 0;
    _aborted = false;
}

HRESULT CreateMpegAudioDecoderFilter(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* filter = new (std::nothrow) MpegAudioDecoderFilter(nullptr, CLSID_TalverneMpaLayer3Decoder);
    if (filter == nullptr) return E_OUTOFMEMORY;
    // The reference held here keeps the filter alive during the query. If the interface is not
    // there, the release drops the last reference and the filter is destroyed.
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

HRESULT CreateStockMp3Decoder(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    // This class ID sets _stock in the constructor, and with it MEDIASUBTYPE_MP3 becomes an
    // accepted input.
    auto* filter = new (std::nothrow) MpegAudioDecoderFilter(nullptr, CLSID_MP3Decoder);
    if (filter == nullptr) return E_OUTOFMEMORY;
    filter->NonDelegatingAddRef();
    const HRESULT hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

const ModuleRecord& MpegAudioDecoderModule() { return kModule; }

HRESULT RegisterMpegAudioDecoder() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    // GUID_NULL stands for any subtype, so the registration is wider than what the pins take;
    // CheckInputType and CheckTransform decide.
    const REGPINTYPES types[] = {{&MEDIATYPE_Audio, &GUID_NULL}};
    const REGFILTERPINS pins[] = {
        {u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, types},
        {u"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, types},
    };
    REGFILTER2 filter{};
    filter.dwVersion = 1;
    filter.dwMerit = kMerit;
    filter.cPins = 2;
    filter.rgPins = pins;
    return mapper->RegisterFilter(CLSID_TalverneMpaLayer3Decoder, kFilterName, nullptr,
                                  &CLSID_LegacyAmFilterCategory, nullptr, &filter);
}

HRESULT UnregisterMpegAudioDecoder() {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
    return mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, CLSID_TalverneMpaLayer3Decoder);
}

MpegAudioDecoderFilter::MpegAudioDecoderFilter(IUnknown* outer, REFCLSID clsid)
    : CTransformFilter("Talverne MPEG Layer 1-3 Audio Decoder", outer, clsid), _stock(clsid == CLSID_MP3Decoder) {}

HRESULT MpegAudioDecoderFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IMpegAudioDecoderHooks::kIid) return GetInterface(static_cast<IMpegAudioDecoderHooks*>(this), object);
    return CTransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT MpegAudioDecoderFilter::CheckInputType(const CMediaType* mt) {
    if (mt == nullptr || mt->majortype != MEDIATYPE_Audio) return E_FAIL;
    if (!IsMpegAudioSubtype(mt->subtype) && !(_stock && mt->subtype == MEDIASUBTYPE_MP3)) return E_FAIL;
    // The output rate comes from the input's format block.
    const WAVEFORMATEX* wave = WaveOf(mt);
    return wave != nullptr && wave->nSamplesPerSec > 0 ? S_OK : E_FAIL;
}

// The output has two channels even for a mono stream, whose samples DeliverFrame doubles. Nothing
// here resamples, so both rates must be equal.
HRESULT MpegAudioDecoderFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
    const WAVEFORMATEX* input = WaveOf(in);
    const WAVEFORMATEX* output = WaveOf(out);
    if (input == nullptr || output == nullptr || out->majortype != MEDIATYPE_Audio ||
        out->subtype != MEDIASUBTYPE_PCM || output->nChannels != 2 || output->wBitsPerSample != 16) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return input->nSamplesPerSec == output->nSamplesPerSec ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MpegAudioDecoderFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) return E_POINTER;
    request->cBuffers = 1;
    request->cbBuffer = kOutputBufferBytes;
    if (request->cbAlign <= 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    // SetProperties may succeed with less than was asked, so what it granted is checked as well.
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cBuffers < 1 || actual.cbBuffer < kOutputBufferBytes ? E_FAIL : S_OK;
}

namespace {

HRESULT PcmOutputType(DWORD rate, CMediaType* mt) {
    const WAVEFORMATEX pcm = PcmWaveFormat(rate, 16, 2);
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(4);
    return mt->SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof pcm) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT MpegAudioDecoderFilter::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    // The type is built from _rate, which comes from the input's connection, so the input must be
    // connected first.
    if (m_pInput == nullptr || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (mt == nullptr) return E_POINTER;
    return PcmOutputType(static_cast<DWORD>(_rate), mt);
}

// A stream whose sound turns out to have another rate than its connection said (a live stream
// announces an assumed format until its first frame is read) is decoded at that rate: the output
// moves to it when downstream takes it.
HRESULT MpegAudioDecoderFilter::NewOutputType(const CMediaType* in, CMediaType* out) {
    const WAVEFORMATEX* wave = WaveOf(in);
    if (wave == nullptr || wave->nSamplesPerSec == 0 || out == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
    return PcmOutputType(wave->nSamplesPerSec, out);
}

HRESULT MpegAudioDecoderFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) {
    if (direction == PINDIR_INPUT) {
        const WAVEFORMATEX* wave = WaveOf(mt);
        if (wave == nullptr || wave->nSamplesPerSec == 0) return E_FAIL;
        const double rate = wave->nSamplesPerSec;
        if (rate != _rate && (_frames_out > 0 || _ring.Buffered() > 0)) {
            // A new rate in the middle of a stream: what the ring holds is still sound of the old
            // rate, so it goes out under the old output type, and its times stay as they were
            // given; the new rate counts on from where they end. The core, which keeps to the
            // stream it found, looks for the new one's frames afresh.
            const HRESULT hr = DecodeLoop(nullptr, true);
            if (FAILED(hr)) return hr;
            _core.Reset();
            // Must run before _rate changes, as the count is in samples of the old rate: 441000 of
            // them at 44100 Hz move the base on by 100000000 units of 100 ns, which is ten
            // seconds.
            _base_time += static_cast<REFERENCE_TIME>(static_cast<double>(_frames_out * 10000000) / _rate);
            _frames_out = 0;
        }
        _rate = rate;
    }
    return S_OK;
}

// _base_pending lets the next timed sample set the time base, and with _frames_out at 0 the count
// starts again from it. _discontinuity is left alone, so that Receive can set it before calling
// this.
void MpegAudioDecoderFilter::ResetStream() {
    _ring.Abort();
    _ring.Reset();
    _core.FreeInput();
    _core.Reset();
    _frames_out = 0;
    _base_pending = true;
}

HRESULT MpegAudioDecoderFilter::StartStreaming() {
    _core.Reset();
    _discontinuity = false;
    return S_OK;
}

// The core keeps its state here; StartStreaming resets it before the next run.
HRESULT MpegAudioDecoderFilter::StopStreaming() {
    _ring.Abort();
    _ring.Reset();
    _frames_out = 0;
    _base_pending = true;
    return S_OK;
}

HRESULT MpegAudioDecoderFilter::Receive(IMediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->InputPin()->Receive(sample);
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr) return E_POINTER;
    const size_t length = static_cast<size_t>(std::max<LONG>(0, sample->GetActualDataLength()));
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    // Bytes from before a gap cannot be joined to those after it. The flag goes out with the next
    // delivered sample.
    if (sample->IsDiscontinuity() == S_OK) {
        _discontinuity = true;
        ResetStream();
    }
    // The first sample after a reset anchors the times, not the one whose bytes complete the
    // first frame: the ring holds several samples before anything comes out.
    if (_base_pending && timed) {
        _base_time = start;
        _base_pending = false;
        LONGLONG media_start = 0, media_stop = 0;
        _media_timed = sample->GetMediaTime(&media_start, &media_stop) == S_OK;
        // Outgoing media times are the stream times plus this fixed distance: a start of 1000 with
        // a media start of 5000 gives 4000.
        _media_offset = _media_timed ? media_start - start : 0;
    }
    // A sample larger than the ring's room goes in pieces, decoding in between, so that nothing
    // of it is lost.
    size_t written = 0;
    while (written < length) {
        // Write keeps one byte free, so Free() is at least 1 and this does not wrap. It is also
        // the most that Write takes without waiting, which matters because the bytes are taken out
        // again on this same thread.
        const size_t room = _ring.Free() - 1;
        const size_t piece = std::min(room, length - written);
        // A refused write means that the ring was aborted, so the rest of the sample is dropped
        // without an error.
        if (piece > 0 && !_ring.Write(data + written, piece)) return S_OK;
        written += piece;
        const HRESULT hr = DecodeLoop(sample, false);
        if (FAILED(hr)) return hr;
        if (written < length && _ring.Buffered() >= kSliceBytes) {
            // The core holds all it will take now; the rest of its queue must drain first.
            const HRESULT drained = DecodeLoop(sample, true);
            if (FAILED(drained)) return drained;
        }
    }
    if (length == 0) return DecodeLoop(sample, false);
    return S_OK;
}

// Each turn passes at most one slice to the core and delivers at most one frame. Without `drain`
// it stops once the ring holds less than a slice, and leaves the rest, as well as frames queued in
// the core, to later calls. With `drain` it goes on until the ring is empty and the core finds no
// further frame.
HRESULT MpegAudioDecoderFilter::DecodeLoop(IMediaSample* input, bool drain) {
    for (;;) {
        const size_t buffered = _ring.Buffered();
        if (!drain && buffered < kSliceBytes) return S_OK;
        bool passed = false;
        size_t count = 0;
        // Keeps the core's queue short: while it holds more than a slice, Decode gets null and
        // works on what it has.
        if ((_core.Queued() <= kSliceBytes || drain) && buffered > 0) {
            count = _ring.Read(_slice.data(), kSliceBytes);
            passed = count > 0;
        }
        size_t bytes = 0;
        const int result = _core.Decode(passed ? _slice.data() : nullptr, count, _pcm.data(), _pcm.size(), &bytes);
        if (result == 0 && bytes > 0) {
            const HRESULT hr = DeliverFrame(input, bytes);
            if (FAILED(hr)) return hr;
        }
        if (result != 0) {
            // Draining goes on while bytes are left to pass in.
            if (drain && passed) continue;
            return S_OK;
        }
        if (bytes == 0 && !passed && !drain) return S_OK;
    }
}

HRESULT MpegAudioDecoderFilter::DeliverFrame(IMediaSample* input, size_t bytes) {
    const bool mono = _core.OutputChannels() == 1;
    // `bytes` counts the core's output and `out_bytes` the stereo sound sent: 2304 bytes of mono
    // become 4608, which makes 1152 frames of four bytes.
    const size_t out_bytes = mono ? 2 * bytes : bytes;
    const int64_t frames = static_cast<int64_t>(out_bytes / 4);
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* target = nullptr;
    out->GetPointer(&target);
    if (target == nullptr || out->GetSize() < static_cast<LONG>(out_bytes)) {
        out->Release();
        return E_FAIL;
    }
    if (mono) {
        const auto* from = reinterpret_cast<const int16_t*>(_pcm.data());
        auto* to = reinterpret_cast<int16_t*>(target);
        for (size_t i = 0; i < bytes / 2; ++i) to[2 * i] = to[2 * i + 1] = from[i];
    } else {
        std::memcpy(target, _pcm.data(), out_bytes);
    }
    out->SetActualDataLength(static_cast<LONG>(out_bytes));
    // Times come from the total count and not from summed durations, so rounding does not build
    // up: three frames of 1152 at 44100 Hz end at 783673, where three times 261224 would give
    // 783672. A stop is computed like the start that follows it, so the samples meet without a
    // gap.
    REFERENCE_TIME start = _base_time + static_cast<REFERENCE_TIME>(static_cast<double>(_frames_out * 10000000) / _rate);
    REFERENCE_TIME stop =
        _base_time + static_cast<REFERENCE_TIME>(static_cast<double>((_frames_out + frames) * 10000000) / _rate);
    out->SetTime(&start, &stop);
    if (_media_timed) {
        LONGLONG media_start = start + _media_offset, media_stop = stop + _media_offset;
        out->SetMediaTime(&media_start, &media_stop);
    }
    // There is no input sample when the buffers are drained at the end of the stream or at a
    // change of rate.
    if (input != nullptr) {
        out->SetSyncPoint(input->IsSyncPoint() == S_OK);
        out->SetPreroll(input->IsPreroll() == S_OK);
    }
    out->SetDiscontinuity(_discontinuity);
    hr = m_pOutput->Deliver(out);
    out->Release();
    _discontinuity = false;
    _frames_out += frames;
    return hr;
}

HRESULT MpegAudioDecoderFilter::EndOfStream() {
    // What is still buffered is sound too: decode it before the end goes downstream.
    DecodeLoop(nullptr, true);
    // Sent even if the drain failed, so that downstream still learns of the end. The reset comes
    // after it and makes the next stream start with new times.
    const HRESULT hr = m_pOutput->DeliverEndOfStream();
    ResetStream();
    return hr;
}

// The lock keeps Receive out while ring and core are emptied. Its scope ends before the call
// downstream, which thus runs without it.
HRESULT MpegAudioDecoderFilter::EndFlush() {
    {
        // Old bytes must not play after a seek.
        CAutoLock lock(&m_csReceive);
        ResetStream();
    }
    return m_pOutput->DeliverEndFlush();
}

}  // namespace fw::mpeg
