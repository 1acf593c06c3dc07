/*
 * Keeps a video and an audio stream in step by passing each through its own input and output pin
 * and giving the samples new time stamps. An input pin hands its samples, end of stream and
 * flushes to the filter, which asks the shared _timing object whether to drop, repeat, trim or pad
 * the data, then copies it into buffers of the matching output pin. Each stream has a lock held
 * for the whole of a sample, and _sync_lock guards the timing both streams share; a stream lock is
 * taken before _sync_lock. Pins are created on first use, and counts restart when a fully
 * connected filter leaves the stopped state.
 */
#include "filters/audio/lip_sync_filter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/interfaces/capture_filters.h"
#include "filters/audio/registration.h"

namespace fw::audio {
namespace {

constexpr const char16_t* kName = u"LipSyncFilter Filter";

const ClassEntry kClasses[] = {
    {CLSID_LipSyncFilter, "LipSyncFilter Filter", CreateAudioFilter<LipSyncFilter>},
};
const NamedEntry kEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&LipSyncRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&LipSyncUnregisterServer)},
};
const ModuleRecord kModule{"LipSyncFilter.ax", kClasses, kEntries};

// The older synchroniser of the capture graphs: the same work under its own class and pin names.
class AvSynchFilter final : public LipSyncFilter {
public:
    // The order is video in, audio in, video out, audio out; CreatePins and FindPin index the
    // names by it.
    static constexpr PinNames kNames{kAvSynchVideoInput, kAvSynchAudioInput, u"Video Output", u"Audio Output"};
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr) { return new AvSynchFilter(outer, hr); }
    AvSynchFilter(IUnknown* outer, HRESULT* hr) : LipSyncFilter(outer, hr, CLSID_AvSynchFilter, kNames) {}
};

const ClassEntry kAvSynchClasses[] = {
    {CLSID_AvSynchFilter, "AV Synch Filter", CreateAudioFilter<AvSynchFilter>},
};
// The entry list is empty, so this record offers the class but no registration functions.
const ModuleRecord kAvSynchModule{"AVSynch.ax", kAvSynchClasses, {}};

// Copies just the fixed head of the format block, so longer blocks are accepted too. On false,
// *wfx is left as it was.
bool ReadWave(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* wfx) {
    if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(WAVEFORMATEX))
        return false;
    std::memcpy(wfx, mt.pbFormat, sizeof *wfx);
    return true;
}

// Gives the frame duration in units of 100 ns. Without a readable header of either kind it falls
// back to 400000, which is 40 ms or 25 frames a second. A duration of 0 inside a header is
// returned as it is, and CheckStreamType refuses it.
int64_t AvgTimePerFrame(const AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat != nullptr && mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        VIDEOINFOHEADER v;
        std::memcpy(&v, mt.pbFormat, sizeof v);
        return v.AvgTimePerFrame;
    }
    if (mt.pbFormat != nullptr && mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        VIDEOINFOHEADER2 v;
        std::memcpy(&v, mt.pbFormat, sizeof v);
        return v.AvgTimePerFrame;
    }
    return 400000;
}

}  // namespace

// ---- pins

LipSyncInputPin::LipSyncInputPin(LipSyncFilter* filter, int stream, HRESULT* hr, LPCWSTR name)
    : CBaseInputPin("lip sync input", filter, filter->GetLock(), hr, name), _filter(filter), _stream(stream) {}

HRESULT LipSyncInputPin::CheckMediaType(const CMediaType* mt) {
    return LipSyncFilter::CheckStreamType(_stream, mt);
}

HRESULT LipSyncInputPin::SetMediaType(const CMediaType* mt) {
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    // The filter must know the new frame size and unit time before data of this type arrives, as
    // ReceiveOn counts in those units.
    _filter->SetStreamType(_stream, *mt);
    // Only a new type reconnects the output: a stream joined again with its type, as when a
    // pass-through filter is put in front, keeps the connection below.
    LipSyncOutputPin* output = _filter->Output(_stream);
    if (output != nullptr && output->IsConnected() && !(output->CurrentMediaType() == *mt))
        _filter->ReconnectPin(output, nullptr);
    return S_OK;
}

// The base call comes first because it refuses samples while flushing or stopped and fills in the
// sample properties that ReceiveOn reads. S_FALSE, the answer during a flush, goes back upstream
// unchanged.
HRESULT LipSyncInputPin::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    return _filter->ReceiveOn(_stream, sample);
}

HRESULT LipSyncInputPin::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return _filter->EndOfStreamOn(_stream);
}

HRESULT LipSyncInputPin::BeginFlush() {
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The base marks this pin as flushing first, so no new sample gets in while the flush travels
    // downstream and frees a thread blocked there.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return _filter->BeginFlushOn(_stream);
}

HRESULT LipSyncInputPin::EndFlush() {
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse of BeginFlush: the counts are reset and the flush ended downstream before the
    // base lets samples in again.
    const HRESULT hr = _filter->EndFlushOn(_stream);
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT LipSyncInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    LipSyncOutputPin* output = _filter->Output(_stream);
    if (output == nullptr || !output->IsConnected())
        return S_OK;
    return output->DeliverNewSegment(start, stop, rate);
}

LipSyncOutputPin::LipSyncOutputPin(LipSyncFilter* filter, int stream, HRESULT* hr, LPCWSTR name)
    : CBaseOutputPin("lip sync output", filter, filter->GetLock(), hr, name), _filter(filter), _stream(stream) {}

// While the input is connected only its exact type will do, since data is copied without
// conversion. With the input still open, any type valid for the stream passes.
HRESULT LipSyncOutputPin::CheckMediaType(const CMediaType* mt) {
    const HRESULT hr = LipSyncFilter::CheckStreamType(_stream, mt);
    if (hr != S_OK)
        return hr;
    LipSyncInputPin* input = _filter->Input(_stream);
    if (input != nullptr && input->IsConnected() && !(input->CurrentMediaType() == *mt))
        return S_FALSE;
    return S_OK;
}

// Offers a single type, that of the connected input, and nothing before the input is connected.
HRESULT LipSyncOutputPin::GetMediaType(int position, CMediaType* mt) {
    LipSyncInputPin* input = _filter->Input(_stream);
    if (position != 0 || input == nullptr || !input->IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *mt = input->CurrentMediaType();
    return S_OK;
}

// Needs a connected input with an allocator, because buffer sizes follow the upstream ones.
HRESULT LipSyncOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    LipSyncInputPin* input = _filter->Input(_stream);
    if (input == nullptr || !input->IsConnected() || input->PeekAllocator() == nullptr)
        return E_UNEXPECTED;
    ALLOCATOR_PROPERTIES upstream{};
    HRESULT hr = input->PeekAllocator()->GetProperties(&upstream);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES wanted = *request;
    // The size is taken from upstream whatever was requested, since ReceiveOn copies a sample into
    // one buffer and fails if it does not fit. Count and alignment only fill in where the request
    // has 0: a request for 3 buffers stays 3 even if upstream uses 10.
    wanted.cbBuffer = upstream.cbBuffer;
    if (wanted.cBuffers == 0)
        wanted.cBuffers = upstream.cBuffers;
    if (wanted.cbAlign == 0)
        wanted.cbAlign = upstream.cbAlign;
    ALLOCATOR_PROPERTIES actual{};
    hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cBuffers < wanted.cBuffers || actual.cbBuffer < wanted.cbBuffer)
        return E_FAIL;
    return S_OK;
}

// ---- filter

CUnknown* LipSyncFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new LipSyncFilter(outer, hr);
}

LipSyncFilter::LipSyncFilter(IUnknown* outer, HRESULT* hr) : LipSyncFilter(outer, hr, CLSID_LipSyncFilter, kLipSyncPinNames) {}

LipSyncFilter::LipSyncFilter(IUnknown* outer, HRESULT* hr, REFCLSID clsid, const PinNames& names)
    : CBaseFilter("LipSyncFilter", outer, &_lock, clsid, hr), _names(names) {
    _timing.ResetShared();
}

LipSyncFilter::~LipSyncFilter() = default;

// Builds the four pins once; later calls return at the first test. Stop and Pause call it before
// they use the pins without a null check.
void LipSyncFilter::CreatePins() {
    if (_inputs[0])
        return;
    HRESULT hr = S_OK;
    _inputs[kVideoStream] = std::make_unique<LipSyncInputPin>(this, kVideoStream, &hr, _names[0]);
    _inputs[kAudioStream] = std::make_unique<LipSyncInputPin>(this, kAudioStream, &hr, _names[1]);
    _outputs[kVideoStream] = std::make_unique<LipSyncOutputPin>(this, kVideoStream, &hr, _names[2]);
    _outputs[kAudioStream] = std::make_unique<LipSyncOutputPin>(this, kAudioStream, &hr, _names[3]);
}

// The pointer is borrowed: the filter owns the pin and no reference is added. The index order
// matches _names, which FindPin relies on.
CBasePin* LipSyncFilter::GetPin(int index) {
    CreatePins();
    switch (index) {
    case 0: return _inputs[kVideoStream].get();
    case 1: return _inputs[kAudioStream].get();
    case 2: return _outputs[kVideoStream].get();
    case 3: return _outputs[kAudioStream].get();
    default: return nullptr;
    }
}

LipSyncInputPin* LipSyncFilter::Input(int stream) {
    return (stream == 0 || stream == 1) ? _inputs[stream].get() : nullptr;
}

LipSyncOutputPin* LipSyncFilter::Output(int stream) {
    return (stream == 0 || stream == 1) ? _outputs[stream].get() : nullptr;
}

// Unlike GetPin, this gives the caller a reference to release. On an unknown name *pin is null.
HRESULT LipSyncFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (id == nullptr || pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    const std::u16string_view name(id);
    for (int i = 0; i < 4; ++i)
        if (name == _names[i]) {
            *pin = GetPin(i);
            (*pin)->AddRef();
            return S_OK;
        }
    return VFW_E_NOT_FOUND;
}

// Shared by the input and output pins. Audio must be plain PCM with format tag 1, so the
// extensible form is refused even when it holds PCM. Video must not be temporally compressed:
// frames may be dropped or repeated, so none may depend on another.
HRESULT LipSyncFilter::CheckStreamType(int stream, const CMediaType* mt) {
    if (mt == nullptr)
        return E_POINTER;
    if (stream == kAudioStream) {
        WAVEFORMATEX wfx;
        if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM ||
            mt->formattype != FORMAT_WaveFormatEx || !ReadWave(*mt, &wfx) || wfx.wFormatTag != 1)
            return S_FALSE;
        // A rate or frame size of 0 leaves no unit to count.
        if (wfx.nSamplesPerSec == 0 || wfx.nChannels * wfx.wBitsPerSample / 8 == 0)
            return S_FALSE;
        return S_OK;
    }
    if (stream != kVideoStream)
        return E_INVALIDARG;
    if (mt->majortype != MEDIATYPE_Video || mt->bTemporalCompression || mt->pbFormat == nullptr)
        return E_INVALIDARG;
    // 88 and 112 are the sizes of VIDEOINFOHEADER and VIDEOINFOHEADER2, so the duration read below
    // comes from a real header and not from the fallback.
    if (!(mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= 88) &&
        !(mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= 112))
        return E_INVALIDARG;
    return AvgTimePerFrame(*mt) == 0 ? S_FALSE : S_OK;
}

void LipSyncFilter::SetStreamType(int stream, const CMediaType& mt) {
    CAutoLock lock(&_sync_lock);
    StreamCounts& counts = _timing.Stream(stream);
    if (stream == kAudioStream) {
        WAVEFORMATEX wfx{};
        if (ReadWave(mt, &wfx)) {
            _streams[stream].rate = wfx.nSamplesPerSec;
            // One frame is a sample for every channel: 2 channels of 16 bits give 4 bytes.
            _streams[stream].frame_bytes = uint32_t(wfx.nChannels) * wfx.wBitsPerSample / 8;
            counts.time = AudioUnitTime(wfx.nSamplesPerSec);
        }
    } else {
        // A duration that is not positive leaves the previous unit time in force.
        const int64_t avg = AvgTimePerFrame(mt);
        if (avg > 0)
            counts.time = VideoUnitTime(avg);
    }
}

// Takes both stream locks so that no sample is in progress, then _sync_lock. ReceiveOn also takes
// its stream lock before _sync_lock, and turning that order round could deadlock the two.
void LipSyncFilter::ResetAll() {
    CAutoLock audio(&_streams[kAudioStream].lock);
    CAutoLock video(&_streams[kVideoStream].lock);
    CAutoLock sync(&_sync_lock);
    _timing.ResetShared();
    for (int s = 0; s < 2; ++s)
        _timing.ResetStream(s);
}

HRESULT LipSyncFilter::Stop() {
    CAutoLock lock(&_lock);
    CreatePins();
    bool all = true;
    for (int s = 0; s < 2; ++s)
        all = all && _inputs[s]->IsConnected() && _outputs[s]->IsConnected();
    if (all) {
        // Decommitting first frees a streaming thread that waits for a buffer with its stream lock
        // held; taking the lock then waits until that thread has left its sample.
        for (int s = 0; s < 2; ++s) {
            _inputs[s]->Inactive();
            _outputs[s]->Inactive();
            CAutoLock stream(&_streams[s].lock);
        }
    }
    // Clearing eos_sent lets the next Pause announce the end again if an input is still missing.
    m_State = State_Stopped;
    for (auto& s : _streams)
        s.eos_sent = false;
    return S_OK;
}

HRESULT LipSyncFilter::Pause() {
    CAutoLock lock(&_lock);
    CreatePins();
    bool input_missing = false, output_missing = false;
    for (int s = 0; s < 2; ++s) {
        input_missing = input_missing || !_inputs[s]->IsConnected();
        output_missing = output_missing || !_outputs[s]->IsConnected();
    }
    if (input_missing) {
        // With a stream missing nothing will come: say so once on each output.
        for (int s = 0; s < 2; ++s)
            if (_outputs[s]->IsConnected() && !_streams[s].eos_sent) {
                _streams[s].eos_sent = true;
                _outputs[s]->DeliverEndOfStream();
            }
    } else if (!output_missing && m_State == State_Stopped) {
        // Only a start from the stopped state resets the counts; pausing a running graph keeps
        // them. The test has to come before CBaseFilter::Pause, which changes m_State.
        ResetAll();
    }
    for (int s = 0; s < 2; ++s)
        _timing.Stream(s).discontinuity_pending = false;
    return CBaseFilter::Pause();
}

// Fills a gap by repeating the first frame of the sample, in as many buffers as needed. The caller
// holds the stream lock and has checked that the sample holds at least one frame.
HRESULT LipSyncFilter::DeliverFill(int stream, IMediaSample* sample, int64_t frames) {
    LipSyncOutputPin* output = _outputs[stream].get();
    const uint32_t frame_bytes = _streams[stream].frame_bytes;
    BYTE* source = nullptr;
    sample->GetPointer(&source);
    while (frames > 0) {
        IMediaSample* out = nullptr;
        HRESULT hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        const int64_t space = out->GetSize();
        if (space < int64_t(frame_bytes)) {
            out->Release();
            return E_FAIL;  // buffers of less than one frame cannot carry the fill
        }
        int64_t in_buffer = 0;
        // At least one frame is written, and the strict comparison leaves the last slot free on an
        // exact fit. With 4096 bytes of space and 4-byte frames, 1023 frames go into a buffer, so
        // a fill of 2000 takes two: 1023 and then 977.
        do {
            std::memcpy(data + in_buffer * frame_bytes, source, frame_bytes);
            ++in_buffer;
        } while (in_buffer < frames && space - in_buffer * int64_t(frame_bytes) > int64_t(frame_bytes));
        out->SetActualDataLength(LONG(in_buffer * frame_bytes));
        Stamps st;
        {
            // _sync_lock covers only the counting. Deliver may block downstream, and holding the
            // lock there would stall the other stream as well.
            CAutoLock sync(&_sync_lock);
            st = _timing.Advance(stream, in_buffer);
        }
        out->SetMediaTime(&st.media_start, &st.media_stop);
        out->SetTime(&st.start, &st.stop);
        out->SetSyncPoint(TRUE);
        hr = output->Deliver(out);
        out->Release();
        if (FAILED(hr))
            return hr;
        frames -= in_buffer;
    }
    return S_OK;
}

// Runs under the stream lock from start to finish, so end of stream, the end of a flush and Stop
// wait until the sample is done. The steps are: pass through or preroll, work out times, plan,
// fill, trim, then copy and deliver.
HRESULT LipSyncFilter::ReceiveOn(int stream, IMediaSample* sample) {
    if (stream != 0 && stream != 1)
        return E_INVALIDARG;
    Stream& rec = _streams[stream];
    CAutoLock lock(&rec.lock);
    LipSyncOutputPin* output = _outputs[stream].get();
    LipSyncInputPin* input = _inputs[stream].get();
    if (output == nullptr || !output->IsConnected())
        return E_FAIL;
    // Data that is not on the media stream, such as control data, goes on untouched and uncounted.
    const AM_SAMPLE2_PROPERTIES& props = *input->SampleProps();
    if (props.dwStreamId != AM_STREAM_MEDIA)
        return output->Deliver(sample);

    const LONG length = sample->GetActualDataLength();
    BYTE* source = nullptr;
    sample->GetPointer(&source);
    StreamCounts& counts = _timing.Stream(stream);

    const HRESULT preroll = sample->IsPreroll();
    if (preroll != S_OK && preroll != S_FALSE)
        return E_UNEXPECTED;
    // Preroll data is copied with the stamps it came with and takes no part in Plan or Advance, so
    // it does not move the stream's position.
    if (preroll == S_OK) {
        IMediaSample* out = nullptr;
        HRESULT hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
        if (FAILED(hr))
            return hr;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        const LONG n = std::min(length, out->GetSize());
        if (n > 0)
            std::memcpy(data, source, size_t(n));
        out->SetActualDataLength(n);
        out->SetPreroll(TRUE);
        LONGLONG ms = 0, me = 0;
        if (sample->GetMediaTime(&ms, &me) == S_OK)
            out->SetMediaTime(&ms, &me);
        REFERENCE_TIME ts = 0, te = 0;
        if (sample->GetTime(&ts, &te) == S_OK)
            out->SetTime(&ts, &te);
        hr = output->Deliver(out);
        out->Release();
        counts.discontinuity_pending = false;
        return hr;
    }

    // A video sample is one unit. Audio counts whole frames: 4096 bytes of 4-byte frames are 1024
    // units.
    int64_t units = 1;
    if (stream == kAudioStream) {
        if (rec.frame_bytes == 0)
            return E_UNEXPECTED;
        units = length / int64_t(rec.frame_bytes);
    }
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)) ||
        (props.dwSampleFlags & AM_SAMPLE_TIMEVALID) == 0) {
        // Without a valid time the sample is taken to end at the current stream time, and its
        // start is worked out backwards from its length.
        CRefTime now;
        if (SUCCEEDED(StreamTime(now))) {
            stop = now;
        } else {
            // No clock either: the sample simply follows the last one.
            CAutoLock sync(&_sync_lock);
            // A base of -1 means none is set yet and counts as 0.
            stop = (_timing.Base() == -1 ? 0 : _timing.Base()) + counts.last_stop +
                   units * counts.time.numerator / counts.time.denominator;
        }
        // Multiplying before dividing keeps the fraction of the unit time. For one unit of
        // 400000/1 and a stop of 1000000, the start is 600000.
        start = stop - units * counts.time.numerator / counts.time.denominator;
    }

    SamplePlan plan;
    {
        CAutoLock sync(&_sync_lock);
        plan = _timing.Plan(stream, start, stop, units, rec.rate);
    }
    // DeliverFill copies a full frame from the start of the sample, so a shorter sample cannot
    // serve as its source.
    if (plan.fill_frames > 0 && length >= LONG(rec.frame_bytes)) {
        const HRESULT hr = DeliverFill(stream, sample, plan.fill_frames);
        if (FAILED(hr))
            return hr;
    }
    // Set for a dropped sample too, so that one without a time or clock is placed after it.
    counts.last_stop = plan.stop;
    // The sample is dropped but upstream is told to go on. The flag makes the next one delivered
    // carry a discontinuity.
    if (plan.copies == 0) {
        counts.discontinuity_pending = true;
        return S_OK;
    }
    // The skip cuts frames off the front, and keep_frames then limits what is left; a negative
    // value means no limit. With 1024 frames of 4 bytes, a skip of 100 leaves 924 units and 3696
    // bytes from offset 400; a keep of 500 then cuts that to 500 units and 2000 bytes.
    units -= plan.skip_frames;
    const LONG skip = LONG(plan.skip_frames * rec.frame_bytes);
    LONG kept = length - skip;
    if (stream == kAudioStream && plan.keep_frames >= 0 && plan.keep_frames < units) {
        units = plan.keep_frames;
        kept = LONG(units * rec.frame_bytes);
    }

    // S_OK here means the sample brings a type change, in a copy that this method must free. The
    // loop below therefore leaves by break and not by return, so that DeleteMediaType is reached.
    AM_MEDIA_TYPE* carried = nullptr;
    if (sample->GetMediaType(&carried) != S_OK)
        carried = nullptr;
    ComPtr<IMediaSample2> in2;
    sample->QueryInterface(IMediaSample2::kIid, in2.ReleaseAndGetVoidAddress());
    HRESULT hr = S_OK;
    // Each copy has its own buffer and its own Advance, so a repeated sample follows the one
    // before it in time.
    for (int copy = 0; copy < plan.copies; ++copy) {
        DWORD flags = 0;
        if (counts.discontinuity_pending || sample->IsDiscontinuity() == S_OK)
            flags |= AM_GBF_PREVFRAMESKIPPED;
        if (sample->IsSyncPoint() != S_OK)
            flags |= AM_GBF_NOTASYNCPOINT;
        IMediaSample* out = nullptr;
        hr = output->GetDeliveryBuffer(&out, nullptr, nullptr, flags);
        if (FAILED(hr))
            break;
        ComPtr<IMediaSample2> out2;
        if (in2 && SUCCEEDED(out->QueryInterface(IMediaSample2::kIid, out2.ReleaseAndGetVoidAddress()))) {
            AM_SAMPLE2_PROPERTIES in_props{}, out_props{};
            in2->GetProperties(sizeof in_props, reinterpret_cast<BYTE*>(&in_props));
            out2->GetProperties(sizeof out_props, reinterpret_cast<BYTE*>(&out_props));
            out_props.dwTypeSpecificFlags = in_props.dwTypeSpecificFlags;
            // The type-changed flag stays that of the output buffer, where downstream may have
            // asked for a new type. A change from the input is passed on through SetMediaType
            // below.
            out_props.dwSampleFlags = (in_props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) |
                                      (out_props.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
            out_props.tStart = in_props.tStart;
            out_props.tStop = in_props.tStop;
            // The size stops short of dwStreamId, so only the fields before it are written and the
            // buffer's own pointer and size are left alone. The times set here are replaced by the
            // SetTime below.
            out2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId), reinterpret_cast<BYTE*>(&out_props));
        } else {
            out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
        }
        if (counts.discontinuity_pending || sample->IsDiscontinuity() == S_OK)
            out->SetDiscontinuity(TRUE);
        out->SetPreroll(FALSE);
        BYTE* data = nullptr;
        out->GetPointer(&data);
        const LONG n = kept;
        if (n > out->GetSize()) {
            out->Release();
            hr = E_FAIL;  // an output buffer smaller than the input's data
            break;
        }
        if (n > 0)
            std::memcpy(data, source + skip, size_t(n));
        out->SetActualDataLength(std::max<LONG>(n, 0));
        if (carried != nullptr)
            out->SetMediaType(carried);
        Stamps st;
        {
            CAutoLock sync(&_sync_lock);
            // The counts move only once a buffer is in hand and the data fits, so a failure up to
            // here does not advance the stream.
            st = _timing.Advance(stream, units);
        }
        out->SetMediaTime(&st.media_start, &st.media_stop);
        out->SetTime(&st.start, &st.stop);
        hr = output->Deliver(out);
        out->Release();
        // A pending discontinuity marks just the first copy; one set on the incoming sample marks
        // each of them.
        counts.discontinuity_pending = false;
        if (FAILED(hr))
            break;
    }
    if (carried != nullptr)
        DeleteMediaType(carried);
    return hr;
}

HRESULT LipSyncFilter::EndOfStreamOn(int stream) {
    if (stream != 0 && stream != 1)
        return E_INVALIDARG;
    CAutoLock lock(&_streams[stream].lock);
    {
        CAutoLock sync(&_sync_lock);
        // The timing learns of the end even if this output is not connected, as the other stream
        // shares it.
        _timing.EndOfStream(stream);
    }
    LipSyncOutputPin* output = _outputs[stream].get();
    if (output == nullptr || !output->IsConnected())
        return S_OK;
    // Keeps Pause from announcing the end a second time.
    _streams[stream].eos_sent = true;
    return output->DeliverEndOfStream();
}

// Takes no stream lock: a streaming thread may hold it while blocked downstream, and this flush is
// what frees that thread.
HRESULT LipSyncFilter::BeginFlushOn(int stream) {
    if (stream != 0 && stream != 1)
        return E_INVALIDARG;
    LipSyncOutputPin* output = _outputs[stream].get();
    return output != nullptr && output->IsConnected() ? output->DeliverBeginFlush() : S_OK;
}

HRESULT LipSyncFilter::EndFlushOn(int stream) {
    if (stream != 0 && stream != 1)
        return E_INVALIDARG;
    // Waits for a sample still in progress, so that it cannot advance the counts after the reset.
    // Only this stream's counts and the shared part are cleared, and that is done before
    // downstream ends its flush.
    CAutoLock lock(&_streams[stream].lock);
    {
        CAutoLock sync(&_sync_lock);
        _timing.ResetShared();
        _timing.ResetStream(stream);
    }
    LipSyncOutputPin* output = _outputs[stream].get();
    return output != nullptr && output->IsConnected() ? output->DeliverEndFlush() : S_OK;
}

const ModuleRecord& LipSyncModule() {
    return kModule;
}

const ModuleRecord& AvSynchModule() {
    return kAvSynchModule;
}

HRESULT LipSyncRegisterServer() {
    // GUID_NULL stands for any video subtype. These tables are locals that setup points into, so
    // they must outlive the registration call.
    const REGPINTYPES video{&MEDIATYPE_Video, &GUID_NULL};
    const REGPINTYPES audio{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
    const REGFILTERPINS pins[4] = {{u"Video In", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &video},
                                   {u"Audio In", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &audio},
                                   {u"Video Out", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &video},
                                   {u"Audio Out", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &audio}};
    REGFILTER2 setup{};
    setup.dwVersion = 1;
    setup.dwMerit = kAuxiliaryMerit;
    setup.cPins = 4;
    setup.rgPins = pins;
    return RegisterAuxiliaryFilter(CLSID_LipSyncFilter, kName, u" Talverne Auxiliary Filters", setup);
}

// Passes the same class and name that registration used.
HRESULT LipSyncUnregisterServer() {
    return UnregisterAuxiliaryFilter(CLSID_LipSyncFilter, kName);
}

}  // namespace fw::audio
