/*
 * Passes samples through unchanged but puts a DirectShow output queue with its own thread between
 * the two sides, so that the upstream need not wait for the downstream. The queue exists from
 * Active to Inactive on a connected output pin. While it exists, samples, end of stream, flushes
 * and segments go through it; without it, samples, end of stream and flushes go directly to the
 * connected pin.
 */
#include "app/filters/mixer/fifo.h"

#include <algorithm>
#include <cstdio>

namespace fw {

namespace {
std::atomic<int> g_fifos{0};
}  // namespace

FifoInputPin::FifoInputPin(FifoFilter* filter, HRESULT* hr)
    : CTransInPlaceInputPin("Fifo input pin", filter, hr, u"Fifo Input") {}

HRESULT FifoInputPin::CheckMediaType(const CMediaType* mt) {
    return mt ? S_OK : E_POINTER;
}

FifoOutputPin::FifoOutputPin(FifoFilter* filter, HRESULT* hr)
    : CTransInPlaceOutputPin("Fifo output pin", filter, hr, u"Fifo Output") {}

FifoOutputPin::~FifoOutputPin() {
    _queue.reset();
}

HRESULT FifoOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    const HRESULT base = CTransInPlaceOutputPin::DecideAllocator(pin, allocator);
    IMemAllocator* shared = static_cast<FifoFilter*>(m_pFilter)->Input()->PeekAllocator();
    if (!shared)
        return base;
    // The upstream may run ahead by this many buffers.
    ALLOCATOR_PROPERTIES props{}, actual{};
    if (FAILED(shared->GetProperties(&props)))
        return base;
    props.cBuffers = std::max(props.cBuffers, FifoFilter::kMinBuffers);
    // The base class's choice of allocator stands even if the larger buffer count is refused, so
    // the connection works with fewer buffers.
    const HRESULT hr = shared->SetProperties(&props, &actual);
    return SUCCEEDED(hr) ? hr : base;
}

HRESULT FifoOutputPin::Active() {
    if (IsConnected() && !_queue) {
        HRESULT hr = S_OK;
        // The flags ask for a queue with its own thread that sends samples one at a time.
        _queue.reset(new (std::nothrow) COutputQueue(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, 0));
        if (!_queue)
            return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            // A queue that failed to construct is removed, as the other methods take a non-null
            // pointer to mean a working queue.
            _queue.reset();
            return hr;
        }
    }
    return CTransInPlaceOutputPin::Active();
}

HRESULT FifoOutputPin::Inactive() {
    // The queue goes first: destroying it ends its thread and frees the samples it still holds,
    // which must return to the allocator before the decommit can complete.
    _queue.reset();
    m_bRunTimeError = FALSE;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

HRESULT FifoOutputPin::Deliver(IMediaSample* sample) {
    if (!_queue)
        return CTransInPlaceOutputPin::Deliver(sample);
    // The queue releases each sample it is given, so it needs a reference of its own besides the
    // caller's.
    sample->AddRef();
    return _queue->Receive(sample);
}

HRESULT FifoOutputPin::DeliverEndOfStream() {
    if (!_queue)
        return CTransInPlaceOutputPin::DeliverEndOfStream();
    // The end of stream waits in the queue behind the samples already there, so it cannot overtake
    // them.
    _queue->EOS();
    return S_OK;
}

HRESULT FifoOutputPin::DeliverBeginFlush() {
    if (_queue) {
        // The queue drops its waiting samples and passes the flush on to the connected pin itself.
        _queue->BeginFlush();
        return S_OK;
    }
    IPin* peer = GetConnected();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT FifoOutputPin::DeliverEndFlush() {
    if (_queue) {
        _queue->EndFlush();
        return S_OK;
    }
    IPin* peer = GetConnected();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT FifoOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (_queue)
        _queue->NewSegment(start, stop, rate);
    return S_OK;
}

int FifoOutputPin::QueuedCount() {
    return _queue ? _queue->QueuedCount() : 0;
}

CUnknown* FifoFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) FifoFilter(outer, hr);
}

FifoFilter::FifoFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("FifoFilter", outer, CLSID_FifoFilter, hr, false), _instance(++g_fifos) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s%d", "Fifo", _instance);
    _name = text;
    // Both pins are made now, so Input() and Output() can be used before a pin is asked for by
    // index.
    CreatePin(0);
}

HRESULT FifoFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IFifo::kIid)
        return GetInterface(static_cast<IFifo*>(this), object);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT FifoFilter::GetQueueLength(LONG* count) {
    if (!count)
        return E_POINTER;
    FifoOutputPin* output = Output();
    // Without a queue the call fails, which sets that state apart from an empty queue, where it
    // succeeds with 0.
    if (!output || !output->Queue())
        return E_UNEXPECTED;
    *count = output->QueuedCount();
    return S_OK;
}

CBasePin* FifoFilter::CreatePin(int index) {
    // The first call makes both pins, whichever index is asked for; later calls return the same
    // ones.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new FifoInputPin(this, &hr);
        m_pOutput = new FifoOutputPin(this, &hr);
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

}  // namespace fw
