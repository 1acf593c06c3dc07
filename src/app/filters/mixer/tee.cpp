/*
 * Passes the samples arriving at one input pin to a changing list of output pins, each with its
 * own queue while active. A media type has to suit the upstream pin and the other connected
 * outputs, and a connection completed with a differing type triggers reconnection of the rest. The
 * input must be connected before an output, because outputs take their types and allocator from
 * it. Pausing creates the queues and stopping destroys them. Outputs live by their own reference
 * counts, and a released surplus output is taken out of the list.
 */
#include "app/filters/mixer/tee.h"

#include <algorithm>
#include <cstdio>

#include "platform/object/utf.h"

namespace fw {

namespace {

// Sets a flag for the life of a nested type check.
class ReentryGuard {
public:
    // Does not save the earlier value: the destructor clears the flag, so a guard may only be made
    // after the flag was found false.
    explicit ReentryGuard(bool& flag) : _flag(flag) { _flag = true; }
    ~ReentryGuard() { _flag = false; }

private:
    bool& _flag;
};

// QueryAccept reports a refusal as S_FALSE, which is a success code. A FAILED test would therefore
// read it as acceptance.
bool Refused(HRESULT hr) {
    return hr != S_OK;
}

}  // namespace

// TeeInputPin -------------------------------------------------------------------------------------

TeeInputPin::TeeInputPin(TeeFilter* filter, HRESULT* hr)
    : CBaseInputPin("TeeInputPin", filter, filter->FilterLock(), hr, u"Input"), _tee(filter) {}

// Asks the filters behind the connected outputs whether they take the type, since all of them will
// receive the same samples. With no output connected, any type passes.
HRESULT TeeInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(_tee->FilterLock());
    // A neighbour asked through QueryAccept may put the same question back to this pin. Answering
    // yes here ends the recursion, and the outer check still decides.
    if (_in_type_check)
        return S_OK;
    ReentryGuard guard(_in_type_check);
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        TeeOutputPin* output = _tee->Output(i);
        if (output->IsConnected() && Refused(output->GetConnected()->QueryAccept(mt)))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT TeeInputPin::SetMediaType(const CMediaType* mt) {
    CAutoLock lock(_tee->FilterLock());
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT TeeInputPin::CompleteConnect(IPin* receive_pin) {
    HRESULT hr = CBaseInputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    // Outputs may have been connected with an earlier type. Those whose type already matches are
    // left alone, which also lets the exchange with TeeOutputPin::CompleteConnect come to rest.
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        TeeOutputPin* output = _tee->Output(i);
        if (output->IsConnected() && output->CurrentMediaType() != m_mt)
            _tee->ReconnectPin(output, &m_mt);
    }
    return S_OK;
}

HRESULT TeeInputPin::BreakConnect() {
    // Without an input connection there is no allocator to share, so DecideAllocator on the
    // outputs fails until a new one is announced.
    _tee->SetSharedAllocator(nullptr);
    return CBaseInputPin::BreakConnect();
}

HRESULT TeeInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only) {
    if (!allocator)
        return E_FAIL;
    CAutoLock lock(_tee->FilterLock());
    _tee->SetSharedAllocator(allocator);
    return CBaseInputPin::NotifyAllocator(allocator, read_only);
}

HRESULT TeeInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(_tee->FilterLock());
    // The base class checks first whether the pin may take samples now. Its answer S_FALSE, as
    // during a flush, is a success code but still means nothing may be delivered, hence the
    // comparison with S_OK.
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        hr = _tee->Output(i)->Deliver(sample);
        // The first output that answers anything but S_OK ends the round, and its answer goes
        // upstream.
        if (hr != S_OK)
            return hr;
    }
    return S_OK;
}

HRESULT TeeInputPin::EndOfStream() {
    CAutoLock lock(_tee->FilterLock());
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        const HRESULT hr = _tee->Output(i)->DeliverEndOfStream();
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT TeeInputPin::BeginFlush() {
    CAutoLock lock(_tee->FilterLock());
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        const HRESULT hr = _tee->Output(i)->DeliverBeginFlush();
        if (FAILED(hr))
            return hr;
    }
    return CBaseInputPin::BeginFlush();
}

HRESULT TeeInputPin::EndFlush() {
    CAutoLock lock(_tee->FilterLock());
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        const HRESULT hr = _tee->Output(i)->DeliverEndFlush();
        if (FAILED(hr))
            return hr;
    }
    return CBaseInputPin::EndFlush();
}

HRESULT TeeInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CAutoLock lock(_tee->FilterLock());
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        const HRESULT hr = _tee->Output(i)->DeliverNewSegment(start, stop, rate);
        if (FAILED(hr))
            return hr;
    }
    return CBaseInputPin::NewSegment(start, stop, rate);
}

// TeeOutputPin ------------------------------------------------------------------------------------

TeeOutputPin::TeeOutputPin(TeeFilter* filter, HRESULT* hr, LPCWSTR name)
    : CBaseOutputPin("TeeOutputPin", filter, filter->FilterLock(), hr, name), _tee(filter) {}

// The queue goes first, so that its thread has ended before the rest of the pin is torn down. The
// release matches the one reference taken when the pass-through was made.
TeeOutputPin::~TeeOutputPin() {
    _queue.reset();
    if (_position)
        _position->NonDelegatingRelease();
}

HRESULT TeeOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking || iid == IMediaPosition::kIid) {
        if (!object)
            return E_POINTER;
        CAutoLock lock(_tee->FilterLock());
        // Seeking belongs to one output at a time, so that two downstream branches cannot both
        // position the source. The pin keeps it until it is removed; meanwhile other outputs
        // answer E_NOINTERFACE.
        if (!_holds_seeking) {
            if (!_tee->TakeSeeking()) {
                *object = nullptr;
                return E_NOINTERFACE;
            }
            HRESULT hr = S_OK;
            _position = new (std::nothrow) CPosPassThru("Tee position", nullptr, &hr, _tee->Input());
            if (!_position || FAILED(hr)) {
                delete _position;
                _position = nullptr;
                // Gives the claim back, or no output could offer seeking after a failed creation.
                _tee->FreeSeeking();
                *object = nullptr;
                return FAILED(hr) ? hr : E_OUTOFMEMORY;
            }
            _position->NonDelegatingAddRef();
            _holds_seeking = true;
        }
        return _position->NonDelegatingQueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

// Count 1 is the filter's own reference and adds none to the filter. Going from 1 to 2 or from 2
// to 3 adds one filter reference each time.
ULONG TeeOutputPin::NonDelegatingAddRef() {
    CAutoLock lock(_tee->FilterLock());
    ++_count;
    // An outside reference to a pin keeps its filter alive.
    if (_count > 1)
        _tee->AddRef();
    return _count;
}

ULONG TeeOutputPin::NonDelegatingRelease() {
    // Kept in a local because RemoveOutput may delete this pin, after which no member can be read.
    TeeFilter* tee = _tee;
    bool destroy = false;
    bool outside = false;
    ULONG left = 0;
    {
        CAutoLock lock(tee->FilterLock());
        // Taken before the decrement to mirror NonDelegatingAddRef: going from 2 to 1 gives back
        // the filter reference that going from 1 to 2 took.
        outside = _count > 1;
        left = --_count;
        // The pin counts itself among the unconnected ones. With two free outputs, dropping one
        // from 2 to 1 removes it; if it is the only free output it stays, so that one remains to
        // connect to.
        destroy = left == 0 || (left == 1 && !IsConnected() && tee->UnconnectedOutputs() >= 2);
        if (destroy)
            tee->RemoveOutput(this);  // deletes this pin
    }
    // Must come after the lock is released: this may be the last reference to the filter, and the
    // lock is part of the filter.
    if (outside)
        tee->Release();
    return destroy ? 0 : left;
}

HRESULT TeeOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(_tee->FilterLock());
    if (_in_type_check)
        return S_OK;
    ReentryGuard guard(_in_type_check);
    IPin* upstream = _tee->Input()->GetConnected();
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    if (Refused(upstream->QueryAccept(mt)))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // This pin is skipped because its own connection is the one being negotiated; the other
    // branches must be able to carry on with the new type.
    for (int i = 0; i < _tee->OutputCount(); ++i) {
        TeeOutputPin* other = _tee->Output(i);
        if (other != this && other->IsConnected() && Refused(other->GetConnected()->QueryAccept(mt)))
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT TeeOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (!_tee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    *mt = _tee->Input()->CurrentMediaType();
    return S_OK;
}

HRESULT TeeOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    IPin* upstream = _tee->Input()->GetConnected();
    if (!upstream)
        return VFW_E_NOT_CONNECTED;
    // Offers the upstream pin's whole list, not just the current type, so a downstream filter may
    // pick another one. CompleteConnect then carries that choice upstream.
    return upstream->EnumMediaTypes(types);
}

HRESULT TeeOutputPin::SetMediaType(const CMediaType* mt) {
    if (!_tee->Input()->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::SetMediaType(mt);
}

HRESULT TeeOutputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = CBaseOutputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    TeeInputPin* input = _tee->Input();
    // Reconnecting the upstream pin with the new type leads to TeeInputPin::CompleteConnect, which
    // in turn reconnects the outputs that still differ.
    if (input->IsConnected() && m_mt != input->CurrentMediaType())
        return _tee->ReconnectPin(input->GetConnected(), &m_mt);
    return S_OK;
}

HRESULT TeeOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!pin || !allocator)
        return E_POINTER;
    *allocator = nullptr;
    IMemAllocator* shared = _tee->SharedAllocator();
    if (!shared)
        return VFW_E_NO_ALLOCATOR;
    // The downstream gets no say in the allocator. It is told that the buffers are read-only,
    // because writing into one would change the data the other outputs deliver.
    const HRESULT hr = pin->NotifyAllocator(shared, TRUE);
    if (FAILED(hr))
        return hr;
    // The caller receives a reference of its own, apart from the one the filter holds.
    shared->AddRef();
    *allocator = shared;
    return S_OK;
}

HRESULT TeeOutputPin::DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) {
    return S_OK;
}

HRESULT TeeOutputPin::Active() {
    // Unconnected outputs get no queue, and the delivery methods below treat a missing queue as
    // success, so a free output does not stop the stream.
    if (IsConnected() && !_queue) {
        HRESULT hr = S_OK;
        // Auto mode: a thread of its own exactly when the downstream may block.
        _queue.reset(new (std::nothrow) COutputQueue(GetConnected(), &hr, TRUE, TRUE, 1, FALSE, 0));
        if (!_queue)
            return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            // A queue that failed to start must not stay, since the next call would take it for a
            // working one.
            _queue.reset();
            return hr;
        }
    }
    return CBaseOutputPin::Active();
}

HRESULT TeeOutputPin::Inactive() {
    // Destroying the queue before the base class deactivates the pin ends its thread and releases
    // the samples it still holds.
    _queue.reset();
    CBaseOutputPin::Inactive();
    return S_OK;
}

HRESULT TeeOutputPin::Deliver(IMediaSample* sample) {
    if (!_queue)
        return S_OK;
    // The queue releases one reference for each sample it is given. Without this one it would use
    // up the caller's, which the next output still needs.
    sample->AddRef();
    return _queue->Receive(sample);
}

HRESULT TeeOutputPin::DeliverEndOfStream() {
    // Goes through the queue, so it reaches the downstream behind the samples already waiting
    // there.
    if (_queue)
        _queue->EOS();
    return S_OK;
}

HRESULT TeeOutputPin::DeliverBeginFlush() {
    if (_queue)
        _queue->BeginFlush();
    return S_OK;
}

HRESULT TeeOutputPin::DeliverEndFlush() {
    if (_queue)
        _queue->EndFlush();
    return S_OK;
}

HRESULT TeeOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (_queue)
        _queue->NewSegment(start, stop, rate);
    return S_OK;
}

HRESULT TeeOutputPin::Notify(IBaseFilter*, Quality q) {
    // Only the first output in the list steers the source's quality, so that branches of different
    // speed do not send conflicting requests. If that output is removed, the next one takes over
    // the role.
    if (_tee->OutputCount() == 0 || _tee->Output(0) != this)
        return S_OK;
    return _tee->Input()->PassNotify(q);
}

// TeeFilter ---------------------------------------------------------------------------------------

TeeFilter::TeeFilter(IUnknown* outer, HRESULT* hr)
    : CBaseFilter("TeeFilter", outer, this, CLSID_TeeFilter, hr), _input(this, hr) {}

TeeFilter::~TeeFilter() {
    // Deletes the pins whatever their counts say. Outside references to a pin also hold the
    // filter, so none should be left by now.
    for (TeeOutputPin* pin : _outputs)
        delete pin;
    _outputs.clear();
    SetSharedAllocator(nullptr);
}

HRESULT TeeFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == ITee::kIid)
        return GetInterface(static_cast<ITee*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT TeeFilter::AddPin() {
    CAutoLock lock(this);
    char text[32];
    std::snprintf(text, sizeof(text), "Output%d", ++_next_output_number);
    const std::u16string name = Utf8ToUtf16(text);
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) TeeOutputPin(this, &hr, name.c_str());
    if (!pin || FAILED(hr)) {
        delete pin;
        return E_FAIL;
    }
    pin->_count = 1;  // the filter's own reference
    _outputs.push_back(pin);
    // Makes existing pin enumerators notice that the list has changed.
    IncrementPinVersion();
    return S_OK;
}

HRESULT TeeFilter::DropSamples(LONG, LONG, LONG) {
    return S_OK;
}

int TeeFilter::GetPinCount() {
    CAutoLock lock(this);
    return OutputCount() + 1;
}

CBasePin* TeeFilter::GetPin(int index) {
    CAutoLock lock(this);
    if (index == 0)
        return &_input;
    if (index < 1 || index > OutputCount())
        return nullptr;
    // Index 0 is the input, so outputs are shifted by one: with two outputs, 1 and 2 give
    // _outputs[0] and _outputs[1], and 3 gives null.
    return _outputs[index - 1];
}

HRESULT TeeFilter::Stop() {
    return CBaseFilter::Stop();
}

HRESULT TeeFilter::Pause() {
    CAutoLock lock(this);
    const HRESULT hr = CBaseFilter::Pause();
    // With no upstream filter nobody would ever signal the end of the stream, and downstream
    // renderers would keep waiting for data. It follows the base call because that creates the
    // queues which carry the signal.
    if (SUCCEEDED(hr) && !_input.IsConnected())
        _input.EndOfStream();
    return hr;
}

HRESULT TeeFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(this);
    const HRESULT hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr) && !_input.IsConnected())
        _input.EndOfStream();
    return hr;
}

void TeeFilter::SetSharedAllocator(IMemAllocator* allocator) {
    // The new reference is taken before the old one is released, so setting the same allocator
    // again cannot destroy it in between.
    if (allocator)
        allocator->AddRef();
    if (_allocator)
        _allocator->Release();
    _allocator = allocator;
}

bool TeeFilter::TakeSeeking() {
    LONG expected = 1;
    // Swaps 1 (free) for 0 (taken) in one atomic step, so of several callers just one gets true.
    return _seeking_free.compare_exchange_strong(expected, 0);
}

void TeeFilter::FreeSeeking() {
    _seeking_free = 1;
}

int TeeFilter::UnconnectedOutputs() const {
    return static_cast<int>(std::count_if(_outputs.begin(), _outputs.end(),
                                          [](const TeeOutputPin* pin) { return !pin->IsConnected(); }));
}

// Call with the filter lock held; the pointer is dead on return if the pin was in the list. An
// unknown pin is left untouched.
void TeeFilter::RemoveOutput(TeeOutputPin* pin) {
    auto it = std::find(_outputs.begin(), _outputs.end(), pin);
    if (it == _outputs.end())
        return;
    _outputs.erase(it);
    // Frees the seeking only if this pin had it; otherwise a second output could claim it while
    // the true holder still uses it.
    if (pin->_holds_seeking) {
        pin->_holds_seeking = false;
        FreeSeeking();
    }
    IncrementPinVersion();
    delete pin;
}

}  // namespace fw
