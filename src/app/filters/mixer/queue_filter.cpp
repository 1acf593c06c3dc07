/*
 * Puts a queue with its own thread between the upstream and the downstream, so that a slow
 * receiver does not directly hold the sender. Receive passes samples to the output pin, whose
 * COutputQueue delivers them; end of stream, flushes and new segments take the same path. Samples
 * are not copied: both connections use the allocator the upstream chose, so the input must be
 * connected before the output. The queue exists only between the output's Active and Inactive.
 * Quality messages travel the other way, stored by the output and sent up by the receiving thread.
 */
#include "app/filters/mixer/queue_filter.h"

#include <algorithm>
#include <cstdio>

namespace fw {

namespace {
std::atomic<int> g_queues{0};
}  // namespace

// QueueInputPin -----------------------------------------------------------------------------------

QueueInputPin::QueueInputPin(QueueFilter* filter, HRESULT* hr)
    : CBaseInputPin("QueueInputPin", filter, filter, hr, u"Input"), _queue_filter(filter) {}

// Samples pass through unchanged, so once the output is connected a type is good only if the
// downstream pin takes it too.
HRESULT QueueInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(_queue_filter);
    QueueOutputPin* output = _queue_filter->Output();
    if (output->IsConnected() && output->GetConnected()->QueryAccept(mt) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT QueueInputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseInputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    // If the output was connected earlier with another type, it is reconnected with the new one so
    // that both sides agree.
    QueueOutputPin* output = _queue_filter->Output();
    if (output->IsConnected() && output->CurrentMediaType() != m_mt)
        return _queue_filter->ReconnectPin(output, &m_mt);
    return S_OK;
}

HRESULT QueueInputPin::BreakConnect() {
    _queue_filter->SetSharedAllocator(nullptr);
    return CBaseInputPin::BreakConnect();
}

HRESULT QueueInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    if (!props)
        return E_POINTER;
    // Raises the count but never lowers it: with a buffer count of 10, a request of 4 becomes 10
    // and one of 12 stays 12.
    props->cBuffers = std::max(props->cBuffers, _queue_filter->BufferCount());
    return S_OK;
}

HRESULT QueueInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only) {
    if (!allocator)
        return E_FAIL;
    CAutoLock lock(_queue_filter);
    // Kept for the output's DecideAllocator, which offers this same allocator downstream.
    _queue_filter->SetSharedAllocator(allocator);
    ALLOCATOR_PROPERTIES props{};
    if (SUCCEEDED(allocator->GetProperties(&props))) {
        if (props.cBuffers < _queue_filter->BufferCount()) {
            props.cBuffers = _queue_filter->BufferCount();
            ALLOCATOR_PROPERTIES actual{};
            if (SUCCEEDED(allocator->SetProperties(&props, &actual)))
                props = actual;
        }
        _agreed_count = props.cBuffers;
        _agreed_size = props.cbBuffer;
    }
    return CBaseInputPin::NotifyAllocator(allocator, read_only);
}

HRESULT QueueInputPin::Receive(IMediaSample* sample) {
    // Held through the wait below; Inactive takes the same lock to be sure that no Receive is
    // still under way.
    CAutoLock receive(&_receive_lock);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // Paused, at most one sample waits in the queue: the upstream is held until the graph runs,
    // flushes or stops.
    QueueOutputPin* output = _queue_filter->Output();
    // The conditions are tested again after each wake, since the event says only that something
    // changed. The first sample finds a count of 0 and goes in; a second one waits while the first
    // is still queued.
    while (_queue_filter->IsPaused() && output->QueuedCount() >= 1 && !IsFlushing() && !_inactive.load()) {
        CAMEvent* progress = _queue_filter->ProgressEvent();
        if (!progress)
            break;
        progress->Wait(INFINITE);
    }
    hr = output->Deliver(sample);
    Quality q{};
    // A message stored by the downstream's thread goes upstream here, on the upstream's own
    // streaming thread, at most one for each sample.
    if (_queue_filter->TakeQuality(&q))
        PassNotify(q);
    return hr;
}

HRESULT QueueInputPin::EndOfStream() {
    const HRESULT hr = _queue_filter->Output()->DeliverEndOfStream();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT QueueInputPin::BeginFlush() {
    CBaseInputPin::BeginFlush();
    // The signal must follow the base call, which sets the flushing flag: a Receive woken earlier
    // would find nothing changed and wait again. The receive lock is not taken, as that Receive
    // may be holding it.
    _queue_filter->SignalProgress();
    return _queue_filter->Output()->DeliverBeginFlush();
}

HRESULT QueueInputPin::EndFlush() {
    // The queue leaves its flush before the base lets samples in again, so no new sample meets a
    // queue that is still flushing.
    const HRESULT hr = _queue_filter->Output()->DeliverEndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT QueueInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    const HRESULT hr = _queue_filter->Output()->DeliverNewSegment(start, stop, rate);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::NewSegment(start, stop, rate);
}

HRESULT QueueInputPin::Active() {
    _inactive = false;
    return CBaseInputPin::Active();
}

HRESULT QueueInputPin::Inactive() {
    // The order matters: the flag and the signal get a waiting Receive out of its loop, and only
    // then can the receive lock be had. Taking the lock first would deadlock with a paused
    // Receive.
    _inactive = true;
    _queue_filter->SignalProgress();
    CAutoLock receive(&_receive_lock);
    return CBaseInputPin::Inactive();
}

// QueueOutputPin ----------------------------------------------------------------------------------

QueueOutputPin::QueueOutputPin(QueueFilter* filter, HRESULT* hr)
    : CBaseOutputPin("QueueOutputPin", filter, filter, hr, u"Output"), _queue_filter(filter) {}

QueueOutputPin::~QueueOutputPin() {
    _queue.reset();
    if (_position)
        _position->NonDelegatingRelease();
}

HRESULT QueueOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking) {
        if (!object)
            return E_POINTER;
        CAutoLock lock(_queue_filter);
        // Made on first request and kept until the pin is destroyed. It passes seeking calls on
        // through the input pin to the upstream.
        if (!_position) {
            HRESULT hr = S_OK;
            _position = new (std::nothrow) CPosPassThru("Queue position", nullptr, &hr, _queue_filter->Input());
            if (!_position || FAILED(hr)) {
                // No reference has been counted yet, so a failed object is deleted directly.
                delete _position;
                _position = nullptr;
                *object = nullptr;
                return FAILED(hr) ? hr : E_OUTOFMEMORY;
            }
            _position->NonDelegatingAddRef();
        }
        return _position->NonDelegatingQueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT QueueOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(_queue_filter);
    QueueInputPin* input = _queue_filter->Input();
    if (!input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The input's own type needs no question upstream; any other is accepted only if the upstream
    // pin could be reconnected with it, which CompleteConnect then does.
    if (*mt == input->CurrentMediaType())
        return S_OK;
    return input->GetConnected()->QueryAccept(mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Position 0 is the input's current type; later positions are the upstream pin's own types,
// shifted by one. Position 1 skips nothing and gives the first of them, position 3 skips two and
// gives the third.
HRESULT QueueOutputPin::GetMediaType(int position, CMediaType* mt) {
    QueueInputPin* input = _queue_filter->Input();
    if (!input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position == 0) {
        *mt = input->CurrentMediaType();
        return S_OK;
    }
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(input->GetConnected()->EnumMediaTypes(&types)) || !types)
        return E_FAIL;
    if (position > 1 && types->Skip(position - 1) != S_OK)
        return VFW_S_NO_MORE_ITEMS;
    AM_MEDIA_TYPE* found = nullptr;
    ULONG fetched = 0;
    if (types->Next(1, &found, &fetched) != S_OK || !found)
        return VFW_S_NO_MORE_ITEMS;
    *mt = *found;
    // The enumerator allocated the structure and its format block; the caller has its own copy by
    // now.
    DeleteMediaType(found);
    return S_OK;
}

HRESULT QueueOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!_queue_filter->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::EnumMediaTypes(types);
}

HRESULT QueueOutputPin::SetMediaType(const CMediaType* mt) {
    if (!_queue_filter->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::SetMediaType(mt);
}

HRESULT QueueOutputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseOutputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    QueueInputPin* input = _queue_filter->Input();
    if (input->IsConnected() && m_mt != input->CurrentMediaType())
        return _queue_filter->ReconnectPin(input->GetConnected(), &m_mt);
    return S_OK;
}

// There is no negotiation: the downstream must take the upstream's allocator, or the connection
// fails. The reference added at the end belongs to the caller.
HRESULT QueueOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!pin || !allocator)
        return E_POINTER;
    *allocator = nullptr;
    IMemAllocator* shared = _queue_filter->SharedAllocator();
    if (!shared)
        return VFW_E_NO_ALLOCATOR;
    const HRESULT hr = pin->NotifyAllocator(shared, _queue_filter->Input()->IsReadOnly());
    if (FAILED(hr))
        return hr;
    shared->AddRef();
    *allocator = shared;
    return S_OK;
}

// Nothing to decide, as the input's NotifyAllocator has already settled the buffers.
HRESULT QueueOutputPin::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) {
    return S_OK;
}

HRESULT QueueOutputPin::Active() {
    if (IsConnected() && !_queue) {
        // An auto-reset event, made before the queue that is given a pointer to it.
        _queue_filter->_progress.reset(new (std::nothrow) CAMEvent(FALSE));
        if (!_queue_filter->_progress)
            return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        // Always a thread of its own; every flush goes downstream.
        _queue.reset(new (std::nothrow) COutputQueue(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, 0, 0, false));
        if (!_queue)
            return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            _queue.reset();
            return hr;
        }
        _queue->SetPopEvent(_queue_filter->_progress.get());
    }
    return CBaseOutputPin::Active();
}

HRESULT QueueOutputPin::Inactive() {
    // The queue goes first, because it still holds a pointer to the event.
    _queue.reset();
    _queue_filter->_progress.reset();
    return CBaseOutputPin::Inactive();
}

HRESULT QueueOutputPin::Deliver(IMediaSample* sample) {
    // Without a queue the sample is dropped and success reported, so an unconnected output does
    // not stop the upstream.
    if (!_queue)
        return S_OK;
    // The queue releases each sample it is given, so it needs a reference apart from the caller's.
    sample->AddRef();
    // Once a delivery downstream has failed the queue drops what it is given: the upstream is told.
    const HRESULT hr = _queue->Receive(sample);
    return FAILED(hr) ? hr : S_OK;
}

// The end of stream is queued behind the samples already waiting and does not overtake them.
HRESULT QueueOutputPin::DeliverEndOfStream() {
    if (_queue)
        _queue->EOS();
    return S_OK;
}

HRESULT QueueOutputPin::DeliverBeginFlush() {
    if (_queue)
        _queue->BeginFlush();
    return S_OK;
}

HRESULT QueueOutputPin::DeliverEndFlush() {
    if (_queue)
        _queue->EndFlush();
    return S_OK;
}

HRESULT QueueOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (_queue)
        _queue->NewSegment(start, stop, rate);
    return S_OK;
}

// Called from downstream, so the message is only stored here; the input's next Receive takes it.
HRESULT QueueOutputPin::Notify(IBaseFilter*, Quality q) {
    _queue_filter->StoreQuality(q);
    return E_FAIL;
}

int QueueOutputPin::QueuedCount() {
    return _queue ? _queue->QueuedCount() : 0;
}

// QueueFilter -------------------------------------------------------------------------------------

QueueFilter::QueueFilter(const char* name, IUnknown* outer, HRESULT* hr)
    : CBaseFilter(name, outer, this, CLSID_QueueFilter, hr), _input(this, hr), _output(this, hr),
      _instance(++g_queues) {
    char text[64];
    // The count is raised before use, so the first instance is named "Queue1".
    std::snprintf(text, sizeof(text), "%s%d", "Queue", _instance);
    _name = text;
}

QueueFilter::~QueueFilter() {
    SetSharedAllocator(nullptr);
}

HRESULT QueueFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == XOutputBuffering::kIid)
        return GetInterface(static_cast<XOutputBuffering*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT QueueFilter::GetOutputBuffering(LONG* count) {
    if (!count)
        return E_POINTER;
    *count = _buffer_count;
    return S_OK;
}

HRESULT QueueFilter::SetOutputBuffering(LONG count) {
    // A count of 1 is refused and 2 is the least allowed. The value is used when an allocator is
    // agreed, so setting it does not resize one agreed earlier.
    if (count <= 1)
        return E_INVALIDARG;
    _buffer_count = count;
    return S_OK;
}

CBasePin* QueueFilter::GetPin(int index) {
    if (index == 0)
        return &_input;
    if (index == 1)
        return &_output;
    return nullptr;
}

HRESULT QueueFilter::Pause() {
    const HRESULT hr = CBaseFilter::Pause();
    // With no upstream nobody would ever announce the end, so the filter does it itself. The base
    // call comes first because it activates the pins, and with them the queue.
    if (SUCCEEDED(hr) && !_input.IsConnected())
        _input.EndOfStream();
    return hr;
}

HRESULT QueueFilter::Run(REFERENCE_TIME start) {
    const HRESULT hr = CBaseFilter::Run(start);
    // Wakes a Receive held by the pause. It must follow the base call, or the loop would still see
    // the paused state and wait again.
    SignalProgress();
    if (SUCCEEDED(hr) && !_input.IsConnected())
        _input.EndOfStream();
    return hr;
}

void QueueFilter::SetSharedAllocator(IMemAllocator* allocator) {
    // The new allocator is counted before the old one is released, so passing the same one again
    // cannot destroy it. Null just lets go of the current one.
    if (allocator)
        allocator->AddRef();
    if (_allocator)
        _allocator->Release();
    _allocator = allocator;
}

void QueueFilter::SignalProgress() {
    if (CAMEvent* progress = _progress.get())
        progress->Set();
}

// Only the latest message is kept: a second one arriving before TakeQuality replaces the first.
void QueueFilter::StoreQuality(const Quality& q) {
    std::lock_guard lock(_quality_mutex);
    _pending_quality = q;
    _quality_pending = true;
}

// Hands each stored message over once; `q` is left untouched when there is none.
bool QueueFilter::TakeQuality(Quality* q) {
    std::lock_guard lock(_quality_mutex);
    if (!_quality_pending)
        return false;
    *q = _pending_quality;
    _quality_pending = false;
    return true;
}

}  // namespace fw
