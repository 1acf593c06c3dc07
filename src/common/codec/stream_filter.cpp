/*
 * Moves a byte stream from an input pin through a frame queue to an output pin. The input pin's
 * Receive hands each sample to the filter's ReceiveData, which queues the bytes, lets FindFrame
 * cut out frames and passes them to ProcessFrames; DeliverData on the output pin packs bytes into
 * samples and sends them on. Each pin has its own _streaming lock, and flushing reaches downstream
 * before waiting for one, so that a blocked delivery can end. Discontinuities are remembered as
 * flags until data has carried them on, and times travel as byte positions in _time_records.
 */
#include "common/codec/stream_filter.h"

#include <algorithm>
#include <cstring>

#include "platform/graph/errors.h"
#include "platform/object/com_ptr.h"

using tlvnDataParser::FrameDescriptor;

// ---- input pin ----

HRESULT CUBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // The settings object is embedded in the pin, so the reference is counted on the pin, which
    // thereby keeps the settings alive.
    if (iid == IGetSetParam::kIid) {
        if (object == nullptr) return E_POINTER;
        *object = static_cast<IGetSetParam*>(&_params);
        AddRef();
        return S_OK;
    }
    return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
}

CStrmInputPinBase::CStrmInputPinBase(const char* object_name, CStrmFltrBase* filter, HRESULT* hr, LPCWSTR name)
    : CUBaseInputPin(object_name, filter, filter, hr, name), ImplStrmFltrBaseOfPin<CStrmInputPinBase>(filter) {}

HRESULT CStrmInputPinBase::DoCheckMediaType(const CMediaType* mt) { return StrmFilter()->CheckInputType(mt); }

// The base stores the type before the filter sees it. Data under a new type doesn't continue the
// old data, hence the flag; Receive uses this same path for a type change in mid-stream.
HRESULT CStrmInputPinBase::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    _discontinuity = true;
    return StrmFilter()->SetInputType(mt);
}

// Holds _streaming for the whole sample, so end of stream, new segments and the end of a flush
// wait until it is processed. Anything but S_OK from the filter becomes S_FALSE, which tells the
// upstream pin to stop sending.
HRESULT CStrmInputPinBase::Receive(IMediaSample* sample) {
    CAutoLock streaming(&_streaming);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && m_SampleProps.pMediaType != nullptr) {
        // The check passed in the base; the new type applies from this sample on.
        const CMediaType type(*m_SampleProps.pMediaType);
        // A refused type ends the stream: the error flag is set, downstream gets its end of stream
        // so it doesn't wait for more data, and the graph is told to abort.
        if (!(type == m_mt) && FAILED(SetMediaType(&type))) {
            m_bRunTimeError = TRUE;
            OnEndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    // Noted before the checks for empty samples, so a discontinuity on a sample without data is
    // passed on with the next one that has some.
    if (sample->IsDiscontinuity() == S_OK) _discontinuity = true;

    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)) || buffer == nullptr) return S_OK;
    long length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    REFERENCE_TIME start = -1, stop = -1;
    hr = sample->GetTime(&start, &stop);
    // -1 means no time. VFW_S_NO_STOP_TIME is kept because the start is still valid then.
    if (hr != S_OK && hr != VFW_S_NO_STOP_TIME) start = stop = -1;

    const BYTE* data = buffer;
    // PreprocessSample may change this copy; the member stays set until the filter has taken the
    // data.
    bool discontinuity = _discontinuity;
    hr = PreprocessSample(sample, &data, &length, &start, &stop, &discontinuity);
    // 0 passes the data on, 1 ends the stream, and other results drop this sample while the stream
    // continues.
    if (hr == 1) return S_FALSE;
    if (hr != 0) return S_OK;

    hr = StrmFilter()->ReceiveData(sample, data, length, start, stop, discontinuity);
    if (hr != S_OK) return S_FALSE;
    _discontinuity = false;
    return S_OK;
}

HRESULT CStrmInputPinBase::EndOfStream() {
    CAutoLock streaming(&_streaming);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return OnEndOfStream();
}

HRESULT CStrmInputPinBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock streaming(&_streaming);
    CBasePin::NewSegment(start, stop, rate);
    return OnNewSegment(start, stop, rate);
}

// Takes no _streaming lock: a Receive blocked downstream may hold it, and waiting here would keep
// the flush from reaching the place that frees it. The base call comes first so that new samples
// are already refused.
HRESULT CStrmInputPinBase::BeginFlush() {
    CBaseInputPin::BeginFlush();
    return OnBeginFlush();
}

HRESULT CStrmInputPinBase::EndFlush() {
    CAutoLock streaming(&_streaming);
    const HRESULT hr = OnEndFlush();
    // Last, so samples stay refused until the filter and the pins downstream have left the flush.
    CBaseInputPin::EndFlush();
    return hr;
}

// After an end of stream, a new segment or a flush, the next data doesn't follow on from the last,
// so each of these handlers sets the flag.
HRESULT CStrmInputPinBase::OnEndOfStream() {
    _discontinuity = true;
    return StrmFilter()->EndOfStream();
}

HRESULT CStrmInputPinBase::OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    _discontinuity = true;
    return StrmFilter()->NewSegment(start, stop, rate);
}

HRESULT CStrmInputPinBase::OnBeginFlush() { return StrmFilter()->BeginFlush(); }

HRESULT CStrmInputPinBase::OnEndFlush() {
    _discontinuity = true;
    return StrmFilter()->EndFlush();
}

// Leaves the sample as it came; 0 makes Receive hand it on.
HRESULT CStrmInputPinBase::PreprocessSample(IMediaSample*, const BYTE**, long*, REFERENCE_TIME*, REFERENCE_TIME*,
                                            bool*) {
    return 0;
}

// ---- output pin ----

CUBaseOutputPin::~CUBaseOutputPin() = default;

// The seeking object is built at the first request and kept. If construction fails it is dropped
// again, so a later request starts over. The pin is its outer object and gets the reference
// counting.
HRESULT CUBaseOutputPin::SeekingInterface(REFIID iid, void** object) {
    if (!_pass_thru) {
        HRESULT hr = S_OK;
        _pass_thru = std::make_unique<CMuxPosPassThru>("stream filter seeking", static_cast<IPin*>(this), &hr,
                                                       m_pFilter);
        if (FAILED(hr)) {
            _pass_thru.reset();
            return VFW_E_NO_INTERFACE;
        }
    }
    return _pass_thru->NonDelegatingQueryInterface(iid, object);
}

CDynStrmOutputPinBase::CDynStrmOutputPinBase(const char* object_name, CStrmFltrBase* filter, HRESULT* hr,
                                             LPCWSTR name)
    : CUBaseOutputPin(object_name, filter, filter, hr, name), ImplStrmFltrBaseOfPin<CDynStrmOutputPinBase>(filter) {}

CDynStrmOutputPinBase::~CDynStrmOutputPinBase() { ReleasePending(); }

HRESULT CDynStrmOutputPinBase::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // Settings belong to the filter here, whereas the input pin answers with its own.
    if (iid == IGetSetParam::kIid) return StrmFilter()->NonDelegatingQueryInterface(iid, object);
    if (iid == IMediaSeeking::kIid || iid == IMediaPosition::kIid) return SeekingInterface(iid, object);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

// Quality messages skip this pin's logic and travel upstream through the input pin.
HRESULT CDynStrmOutputPinBase::Notify(IBaseFilter*, Quality q) { return StrmFilter()->PassNotify(q); }

// The entry for callers that don't hold _streaming; DeliverPending itself expects it to be held.
HRESULT CDynStrmOutputPinBase::FlushPending() {
    CAutoLock guard(&_streaming);
    return DeliverPending();
}

HRESULT CDynStrmOutputPinBase::GetBuffer(REFERENCE_TIME start, bool discontinuity) {
    // A partly filled sample is used further, so a new one is fetched only after a delivery.
    if (_pending.sample != nullptr) return S_OK;
    IMediaSample* sample = nullptr;
    REFERENCE_TIME stop = start;
    const HRESULT hr = GetDeliveryBuffer(&sample, start >= 0 ? &start : nullptr, start >= 0 ? &stop : nullptr, 0);
    if (FAILED(hr) || sample == nullptr) return E_FAIL;
    // From here _pending owns the reference, including on the failing return below; DeliverPending
    // or ReleasePending gives it back.
    _pending.sample = sample;
    _pending.start = _pending.stop = start;
    // Samples are recycled by the allocator, so properties left from an earlier use are
    // overwritten.
    sample->SetTime(nullptr, nullptr);
    sample->SetMediaTime(nullptr, nullptr);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    sample->SetPreroll(FALSE);
    sample->SetActualDataLength(0);
    sample->GetPointer(&_pending.data);
    _pending.size = sample->GetSize();
    _pending.used = 0;
    return _pending.data != nullptr ? S_OK : E_FAIL;
}

HRESULT CDynStrmOutputPinBase::CopyToBuffer(const BYTE* data, long length, long* copied) {
    *copied = 0;
    if (_pending.sample == nullptr) return E_FAIL;
    // With a size of 100, 90 used and 25 offered, 10 bytes are copied. Zero means the sample is
    // full. The fill level moves only in CommitBytes, which must follow with the same count.
    const long n = std::min(length, _pending.size - _pending.used);
    if (n > 0) std::memcpy(_pending.data + _pending.used, data, size_t(n));
    *copied = std::max(n, 0L);
    return S_OK;
}

HRESULT CDynStrmOutputPinBase::CommitBytes(long count, REFERENCE_TIME time) {
    if (_pending.sample == nullptr) return E_FAIL;
    _pending.used += count;
    _pending.sample->SetActualDataLength(_pending.used);
    if (time >= 0) _pending.stop = time;
    return S_OK;
}

// Sends the held sample and gives it up whatever downstream answers, so no sample goes out twice.
// Having nothing to send counts as success.
HRESULT CDynStrmOutputPinBase::DeliverPending() {
    if (_pending.sample == nullptr) return S_OK;
    IMediaSample* sample = _pending.sample;
    // A negative start means the time is unknown, and the sample then goes out without a time
    // stamp.
    if (_pending.start >= 0) {
        REFERENCE_TIME start = _pending.start, stop = _pending.stop;
        sample->SetTime(&start, _pending.stop >= 0 ? &stop : nullptr);
    }
    // Only the first sample after a type change carries the type, marked as a discontinuity.
    if (_attach_media_type) {
        sample->SetDiscontinuity(TRUE);
        sample->SetMediaType(&m_mt);
        _attach_media_type = false;
    }
    const HRESULT hr = Deliver(sample);
    _pending = Pending{};
    sample->Release();
    return hr;
}

void CDynStrmOutputPinBase::ReleasePending() {
    if (_pending.sample != nullptr) _pending.sample->Release();
    _pending = Pending{};
}

// Splits the data over as many samples as it needs and sends the last one even if it isn't full,
// so no bytes wait for the next call. S_FALSE from downstream is returned without further effect;
// an error blocks delivery until a flush, a stop or a restart clears _delivery_stopped.
HRESULT CDynStrmOutputPinBase::DeliverData(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) {
    CAutoLock guard(&_streaming);
    if (_delivery_stopped) return S_FALSE;
    HRESULT hr = S_OK;
    if (_pending.sample != nullptr && discontinuity) hr = DeliverPending();
    if (start >= 0) {
        _current_time = start;
        // The base is set so that base plus the duration of all bytes delivered gives the current
        // time. If 3 seconds were delivered and the new start is 10, the base is 7, and another
        // second of bytes leads to 7 + 4 = 11. Counting from the total keeps rounding errors from
        // adding up.
        _time_base = start - DurationOf(_delivered);
    }
    bool first = true;
    while (hr == S_OK && length > 0) {
        hr = GetBuffer(_current_time, discontinuity && first);
        if (FAILED(hr)) break;
        first = false;
        long copied = 0;
        hr = CopyToBuffer(data, length, &copied);
        if (FAILED(hr)) break;
        // The sample is full: send it and let the next turn fetch an empty one.
        if (copied == 0) {
            hr = DeliverPending();
            continue;
        }
        _delivered += copied;
        if (_current_time >= 0) _current_time = _time_base + DurationOf(_delivered);
        hr = CommitBytes(copied, _current_time);
        data += copied;
        length -= copied;
    }
    if (hr == S_OK) hr = DeliverPending();
    if (hr == S_FALSE || SUCCEEDED(hr)) return hr;
    _delivery_stopped = true;
    ReleasePending();
    if (m_Connected != nullptr && !_end_of_stream_sent) {
        _end_of_stream_sent = true;
        // The base version is called because this class's own would see the flag just set and
        // return without sending anything.
        CBaseOutputPin::DeliverEndOfStream();
    }
    return hr;
}

// Skips CheckMediaType, which accepts only the type already set; that lets ChangeMediaType install
// a different one.
HRESULT CDynStrmOutputPinBase::SetOutputType(const CMediaType* mt) {
    const HRESULT hr = ParseOutputType(mt);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::SetMediaType(mt);
}

HRESULT CDynStrmOutputPinBase::ChangeMediaType(const CMediaType* mt) {
    CAutoLock guard(&_streaming);
    if (*mt == m_mt) return S_OK;
    // The bytes held so far are in the old format and must leave before the type changes.
    DeliverPending();
    if (m_Connected == nullptr) return SetOutputType(mt);
    IPin* downstream = m_Connected;
    // While running, the connection is kept and the type travels with the next sample. Otherwise
    // the pins are disconnected and joined again with the new type.
    if (StrmFilter()->IsActive()) {
        ComPtr<IPinConnection> dynamic;
        const bool dynamic_ok =
            SUCCEEDED(downstream->QueryInterface(IPinConnection::kIid, dynamic.ReleaseAndGetVoidAddress())) &&
            dynamic && dynamic->DynamicQueryAccept(mt) == S_OK;
        if (!dynamic_ok) {
            const HRESULT accepted = downstream->QueryAccept(mt);
            // QueryAccept can refuse with S_FALSE, a success code, so that is turned into an error
            // for the caller.
            if (accepted != S_OK) return FAILED(accepted) ? accepted : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT hr = SetOutputType(mt);
        if (FAILED(hr)) return hr;
        _attach_media_type = true;
        downstream->ReceiveConnection(this, mt);
        if (m_pInputPin == nullptr || m_pAllocator == nullptr) return S_OK;
        ALLOCATOR_PROPERTIES current{};
        // Buffers that are already large enough stay in use, and the allocator needs no
        // renegotiation.
        if (FAILED(m_pAllocator->GetProperties(&current)) || current.cbBuffer >= GetBufferSize()) return S_OK;
        ALLOCATOR_PROPERTIES wanted{};
        if (FAILED(m_pInputPin->GetAllocatorRequirements(&wanted))) wanted = {};
        wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
        // An allocator accepts new properties only while it is decommitted.
        m_pAllocator->Decommit();
        hr = DecideBufferSize(m_pAllocator, &wanted);
        // Downstream still holds samples of the old allocator, so it can't be resized; a fresh one
        // takes its place.
        if (hr == VFW_E_BUFFERS_OUTSTANDING) {
            m_pAllocator->Release();
            m_pAllocator = nullptr;
            hr = InitAllocator(&m_pAllocator);
            if (SUCCEEDED(hr)) hr = DecideBufferSize(m_pAllocator, &wanted);
        }
        if (FAILED(hr)) return hr;
        hr = m_pAllocator->Commit();
        if (FAILED(hr)) return hr;
        // The downstream pin has to learn the allocator again, since it may be a new object.
        return m_pInputPin->NotifyAllocator(m_pAllocator, FALSE);
    }
    if (downstream->QueryAccept(mt) != S_OK) return E_FAIL;
    // Disconnecting releases the pin's own reference, and the pointer is still needed for the
    // reconnection.
    downstream->AddRef();
    downstream->Disconnect();
    Disconnect();
    HRESULT hr = SetOutputType(mt);
    IFilterGraph* graph = StrmFilter()->GetGraph();
    if (SUCCEEDED(hr)) hr = graph != nullptr ? graph->ConnectDirect(this, downstream, mt) : E_UNEXPECTED;
    downstream->Release();
    return hr;
}

HRESULT CDynStrmOutputPinBase::Active() {
    {
        CAutoLock guard(&_streaming);
        _current_time = -1;
        _time_base = 0;
        _end_of_stream_sent = false;
        _delivery_stopped = false;
    }
    return CBaseOutputPin::Active();
}

// The held sample is given back before the base decommits the allocator, which would otherwise
// keep a buffer outstanding.
HRESULT CDynStrmOutputPinBase::Inactive() {
    {
        CAutoLock guard(&_streaming);
        _attach_media_type = false;
        _end_of_stream_sent = false;
        _delivery_stopped = false;
        ReleasePending();
    }
    return CBaseOutputPin::Inactive();
}

// Only the type set by the filter is acceptable, so a downstream pin can't negotiate another one.
HRESULT CDynStrmOutputPinBase::CheckMediaType(const CMediaType* mt) {
    return mt != nullptr && *mt == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDynStrmOutputPinBase::SetMediaType(const CMediaType* mt) {
    // Without a connected input no type is accepted here or offered by GetMediaType.
    if (!StrmFilter()->IsInputConnected()) return VFW_E_TYPE_NOT_ACCEPTED;
    HRESULT hr = CheckMediaType(mt);
    if (FAILED(hr)) return hr;
    hr = ParseOutputType(mt);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::SetMediaType(mt);
}

HRESULT CDynStrmOutputPinBase::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position == 0 && StrmFilter()->IsInputConnected()) {
        *mt = m_mt;
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT CDynStrmOutputPinBase::DeliverEndOfStream() {
    // Held data goes first, since nothing may follow the end of stream. The flag below is shared
    // with the error path of DeliverData, so downstream is told once until a flush or a restart.
    FlushPending();
    CAutoLock guard(&_streaming);
    if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
    if (_end_of_stream_sent) return S_OK;
    _end_of_stream_sent = true;
    return CBaseOutputPin::DeliverEndOfStream();
}

HRESULT CDynStrmOutputPinBase::DeliverBeginFlush() {
    // Goes downstream before taking the lock: a thread blocked in Deliver holds _streaming and
    // returns only once the flush has reached it.
    const HRESULT hr = CBaseOutputPin::DeliverBeginFlush();
    CAutoLock guard(&_streaming);
    ReleasePending();
    _current_time = -1;
    _delivered = 0;
    return hr;
}

HRESULT CDynStrmOutputPinBase::DeliverEndFlush() {
    {
        CAutoLock guard(&_streaming);
        // Delivery is allowed again before the flush ends downstream, including after an earlier
        // error.
        _end_of_stream_sent = false;
        _delivery_stopped = false;
    }
    return CBaseOutputPin::DeliverEndFlush();
}

HRESULT CDynStrmOutputPinBase::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock guard(&_streaming);
    // The held bytes belong to the old segment and are sent ahead of the new one. Counting then
    // restarts, with the segment start as the time of its first byte.
    DeliverPending();
    _current_time = start;
    _time_base = start;
    _delivered = 0;
    return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
}

HRESULT CDynStrmOutputPinBase::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) return E_POINTER;
    const long size = GetBufferSize();
    if (size < 1) return E_UNEXPECTED;
    request->cBuffers = GetBufferCount();
    request->cbBuffer = size;
    if (request->cbAlign == 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant more than was asked, but fewer or smaller buffers are a failure.
    return actual.cBuffers < request->cBuffers || actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

// ---- filter ----

CStrmFltrBase::CStrmFltrBase(const char* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, this, clsid) {}

CStrmFltrBase::~CStrmFltrBase() {
    _time_records.clear();
    delete _output;
    delete _input;
}

CBasePin* CStrmFltrBase::GetPin(int index) {
    CAutoLock guard(this);
    // Both pins are made at the first request for either. If the output pin can't be made, the
    // input pin is deleted too, so there is never one without the other and a later call tries
    // again.
    if (_input == nullptr) {
        HRESULT hr = S_OK;
        _input = NewInputPin(&hr);
        if (_input != nullptr) {
            _output = NewOutputPin(&hr);
            if (_output == nullptr) {
                delete _input;
                _input = nullptr;
            }
        }
    }
    if (index == 0) return _input;
    if (index == 1) return _output;
    return nullptr;
}

// GetPin creates the pins when needed, which is why _input may be used right after it.
bool CStrmFltrBase::IsInputConnected() { return GetPin(0) != nullptr && _input->IsConnected(); }
bool CStrmFltrBase::IsOutputConnected() { return GetPin(1) != nullptr && _output->IsConnected(); }

HRESULT CStrmFltrBase::Pause() {
    CAutoLock guard(this);
    if (m_State == State_Stopped) {
        if (!IsInputConnected()) {
            // No data will come without an input, so downstream is told at once and doesn't wait
            // for it.
            if (IsOutputConnected()) _output->DeliverEndOfStream();
        } else if (IsOutputConnected()) {
            CAutoLock streaming(&_input->StreamingLock());
            const HRESULT hr = Activate();
            if (FAILED(hr)) return hr;
        }
    }
    return CBaseFilter::Pause();
}

HRESULT CStrmFltrBase::Stop() {
    CAutoLock guard(this);
    if (m_State == State_Stopped) return S_OK;
    if (!IsInputConnected() || !IsOutputConnected()) return CBaseFilter::Stop();
    // The order matters: first the input stops accepting samples, then the lock waits for a
    // Receive in progress, and only then are the output and the stream shut down.
    _input->Inactive();
    HRESULT hr;
    {
        CAutoLock streaming(&_input->StreamingLock());
        StopOutput();
        hr = Deactivate();
    }
    if (FAILED(hr)) return hr;
    // Set by hand because this path doesn't go through CBaseFilter::Stop. If Deactivate fails, the
    // state stays as it was.
    m_State = State_Stopped;
    return S_OK;
}

HRESULT CStrmFltrBase::StopOutput() { return _output != nullptr ? _output->Inactive() : S_OK; }

HRESULT CStrmFltrBase::Deactivate() {
    // The flag keeps CloseStream from running twice when an end of stream or a flush has already
    // closed the stream.
    if (_active) {
        _active = false;
        CloseStream();
        _time_records.clear();
    }
    return S_OK;
}

HRESULT CStrmFltrBase::PassNotify(Quality q) { return _input != nullptr ? _input->PassNotify(q) : E_FAIL; }

HRESULT CStrmFltrBase::EndOfStream() {
    if (_active) {
        // An incomplete frame left in the queue is dropped. The stream is closed before the end of
        // stream goes out, so that message comes last.
        DrainInput();
        CloseStream();
        _active = false;
    }
    return _output != nullptr ? _output->DeliverEndOfStream() : S_OK;
}

HRESULT CStrmFltrBase::BeginFlush() {
    // Without the lock, for the same reason as in the pins: the thread holding it may be blocked
    // downstream until this call arrives.
    const HRESULT hr = _output->DeliverBeginFlush();
    CAutoLock streaming(&_input->StreamingLock());
    if (_active) {
        CloseStream();
        _time_records.clear();
        _active = false;
    }
    return hr;
}

HRESULT CStrmFltrBase::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    DrainInput();
    _time_records.clear();
    return _output->DeliverNewSegment(start, stop, rate);
}

// Byte positions count from zero again, so the discontinuity and segment paths clear _time_records
// together with this.
HRESULT CStrmFltrBase::DrainInput() {
    _queue.Reset();
    _bytes_queued = 0;
    return S_OK;
}

HRESULT CStrmFltrBase::PrepareInputQueue() {
    // A queue already set up for this parser keeps its contents; a change of parser empties it
    // below.
    if (_queue._buffer && _queue._parser == _parser && _parser != nullptr) return S_OK;
    if (_parser == nullptr) return E_FAIL;
    if (_queue._capacity < kQueueBytes) {
        // Readers may still point into the old buffer, so it can't be replaced while there are
        // any.
        if (_queue._readers > 0) return E_FAIL;
        if (_queue.Reserve(kQueueBytes) == nullptr) return E_FAIL;
        _queue._capacity = std::max(_queue._capacity, kQueueBytes);
    }
    _queue._parser = _parser;
    _queue._read = _queue._write = 0;
    _queue._scan = 0;
    _queue._next_frame = _queue._unit = 0;
    _bytes_queued = 0;
    return S_OK;
}

// Takes as much as fits and moves the caller's pointer and length past it. With 5000 bytes offered
// and room for 2000, 3000 remain for another call. S_OK with an unchanged length means the queue
// is full.
HRESULT CStrmFltrBase::AppendInput(const BYTE** data, long* length) {
    size_t n = size_t(*length);
    if (_queue.MakeRoom(&n) == E_FAIL) return E_FAIL;
    if (n == 0) return S_OK;
    const HRESULT hr = _queue.Append(*data, n);
    if (FAILED(hr)) return hr;
    *data += n;
    *length -= long(n);
    _bytes_queued += n;
    return S_OK;
}

// Returns true when `frame` describes a frame still lying in the queue, which the caller must
// consume. `again` asks for another call without new input.
bool CStrmFltrBase::FindFrame(FrameDescriptor* frame, bool* again) {
    *again = false;
    *frame = FrameDescriptor{};
    if (_parser == nullptr) return false;
    const size_t stored = _queue.Stored();
    const uint8_t* base = _queue.Data();
    const size_t header = _parser->HeaderSize();
    uint32_t confirmed = 0;
    const HRESULT hr = stored > 0 ? _parser->ParseFrame(base, stored, frame, &confirmed) : E_FAIL;
    if (SUCCEEDED(hr) && frame->start != nullptr && frame->length != 0 && frame->samples != 0) {
        const size_t at = size_t(frame->start - base);
        if (confirmed) {
            *again = true;
            return true;
        }
        // With a 4-byte header and a 417-byte frame, 422 bytes from its start are enough to have
        // checked the following header, so an unconfirmed frame is rejected. At 421 or fewer it
        // may still prove genuine.
        if (stored - at > header + frame->length) {
            // A false sync word: search again one byte on.
            _queue.Consume(int64_t(at + 1));
            *again = true;
            *frame = FrameDescriptor{};
            return false;
        }
        // Bytes ahead of the candidate are dropped and its address is taken anew, as it now lies
        // at the front of the queue.
        _queue.Consume(int64_t(at));
        frame->start = _queue.Data();
        // An unconfirmed frame is accepted when it fills the queue exactly: 417 stored bytes for a
        // 417-byte frame pass, while 300 or 419 wait for more input.
        if (_queue.Stored() == frame->length) return true;
        *frame = FrameDescriptor{};
        return false;
    }
    // A header may be split between two inputs, so its length is kept from the end: of 1000 bytes
    // with a 4-byte header, 996 go.
    if (stored > header) _queue.Consume(int64_t(stored - header));
    *frame = FrameDescriptor{};
    return false;
}

HRESULT CStrmFltrBase::DeliverFrame(const BYTE* data, long length) {
    const BYTE* end = _queue.Data() + _queue.Stored();
    // Position of the frame's first byte in the stream. With 10,000 bytes queued in total and the
    // frame starting 600 before the end, it is 9,400.
    const uint64_t position = _bytes_queued - uint64_t(end - data);
    REFERENCE_TIME time = -1;
    while (!_time_records.empty()) {
        const TimeRecord& record = _time_records.front();
        if (record.position > position) break;
        // A record at 9,000 with length 1,000 covers position 9,400 and gives its time. It is then
        // removed, so only the first frame starting in a sample gets that sample's time and later
        // ones get -1. Records starting after the frame stay for later frames.
        if (record.position + record.length > position) time = record.start;
        _time_records.pop_front();
    }
    const HRESULT hr = ProcessFrames(data, length, time, _discontinuity_pending);
    // Cleared only on success, so a discontinuity isn't lost when processing fails.
    if (hr == S_OK) _discontinuity_pending = false;
    return hr;
}

HRESULT CStrmFltrBase::ReceiveData(IMediaSample*, const BYTE* data, long length, REFERENCE_TIME start,
                                   REFERENCE_TIME, bool discontinuity) {
    if (discontinuity) {
        DrainInput();
        _discontinuity_pending = true;
        _time_records.clear();
    }
    // Recorded before the bytes are appended, because _bytes_queued is then the position of the
    // sample's first byte. The reset for a discontinuity has to come earlier still.
    if (start != -1) _time_records.push_back({_bytes_queued, start, uint32_t(length)});
    while (length > 0) {
        const long before = length;
        HRESULT hr = AppendInput(&data, &length);
        if (FAILED(hr)) return hr;
        for (;;) {
            FrameDescriptor frame;
            bool again = false;
            if (FindFrame(&frame, &again)) {
                hr = DeliverFrame(frame.start, long(frame.length));
                // The frame points into the queue, so it is consumed only after processing, along
                // with bytes lying ahead of it. This happens before the result is checked, so a
                // frame that failed isn't processed again.
                _queue.Consume(int64_t(frame.start - _queue.Data()) + frame.length);
                if (hr != S_OK) return hr;
            }
            if (!again) break;
        }
        // A queue that is full of one frame's beginning can take nothing more: start afresh.
        if (length == before) DrainInput();
    }
    // The start of an unfinished frame stays in the queue and is completed by the next sample.
    return S_OK;
}
