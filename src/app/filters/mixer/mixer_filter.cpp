/*
 * Merges several input streams into one output in time order, with one upstream thread per input.
 * Each thread parks its sample as pending, runs Step under the filter's lock, and waits on its
 * pin's turn event until its state says deliver or drop; it then delivers on its own thread and
 * steps again for the others. Segments tell when an input has nothing to give, so that the others
 * need not wait for it. Where both locks are needed, the stream lock is taken before the filter's
 * lock. Seeks flush all inputs and a linked second mixer as one operation.
 */
#include "app/filters/mixer/mixer_filter.h"

#include <algorithm>
#include <cstdio>

#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {

// The look-ahead of the segment queries: one millisecond.
constexpr REFERENCE_TIME kLookAhead = 10000;
// How long a pending sample may wait past its stop: 50 ms near a segment's end, else 1 s.
constexpr REFERENCE_TIME kShortLead = 500000;
constexpr REFERENCE_TIME kLongLead = 10000000;

std::u16string WideName(const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof(text), format, number);
    return Utf8ToUtf16(text);
}

void SetSampleTimes(IMediaSample* sample, REFERENCE_TIME start, REFERENCE_TIME stop) {
    if (sample)
        sample->SetTime(&start, &stop);
}

}  // namespace

// MixerInputPin -----------------------------------------------------------------------------------

const char* MixerInputPin::StateName(LONG state) {
    switch (state) {
    case kNotReady: return "NOT READY";
    case kDormant: return "DORMANT";
    case kPending: return "PENDING";
    case kReady: return "READY";
    case kEosPending: return "EOS PENDING";
    case kEosReady: return "EOS READY";
    case kEndOfStream: return "END OF STREAM";
    default: return "UNKNOWN PIN STATE!!";
    }
}

MixerInputPin::MixerInputPin(const char* object_name, MixerFilter* filter, HRESULT* hr, LPCWSTR pin_name,
                             int index)
    : CBaseInputPin(object_name, filter, filter, hr, pin_name), _mixer(filter), _index(index) {
    char text[256];
    std::snprintf(text, sizeof(text), "%sI%d", filter->MixerName().c_str(), index);
    _name = text;
}

MixerInputPin::~MixerInputPin() {
    if (_sample)
        _sample->Release();
}

// Null until the filter has an output pin, so callers check it before use.
MixerOutputPin* MixerInputPin::GetOutput() {
    return _mixer->OutputCount() > 0 ? _mixer->Output(0) : nullptr;
}

// The event only wakes the input's thread. The reason is in _state, which has to be set before the
// signal.
void MixerInputPin::SignalTurn() {
    _turn.Set();
}

void MixerInputPin::ResetTurn() {
    _turn.Reset();
}

// While the gate is closed, an upstream thread finishing Receive or EndOfStream is held there, so
// it cannot bring in another sample in the middle of a seek.
void MixerInputPin::CloseGate() {
    _gate_closed = true;
    _gate.Reset();
}

void MixerInputPin::OpenGate() {
    // The exchange lets just one caller set the event, since both BeginFlush and the end of a seek
    // open the gate.
    if (_gate_closed.exchange(false))
        _gate.Set();
}

// The new start is written into the sample too, because Process reads the delivery times back from
// there.
void MixerInputPin::SetStart(REFERENCE_TIME start) {
    _start = start;
    SetSampleTimes(_sample, _start, _stop);
}

// Returns 0 when the input is due at this time, otherwise the time at which it will be, or
// kMixerEndOfTime after the last segment. With segments 0 to 1000000 and 3000000 to 4000000, time
// 500000 gives 0 and time 995000 gives 3000000, as the look-ahead already places it past the first
// end. The hold window is tested first and without look-ahead.
REFERENCE_TIME MixerInputPin::NextActiveTime(REFERENCE_TIME time) const {
    if (_hold_start <= time && time < _hold_stop)
        return _hold_stop;
    const REFERENCE_TIME u = time + kLookAhead;
    for (size_t i = 0; i + 1 < _segments.size(); i += 2) {
        if (_segments[i] > u)
            return _segments[i];
        if (_segments[i + 1] > u)
            return 0;
    }
    return kMixerEndOfTime;
}

// Gives the end of the segment around this time, 0 in a gap before a segment, and kMixerEndOfTime
// after the last one. ComputeLead depends on 0 meaning that no segment is running.
REFERENCE_TIME MixerInputPin::GetSegmentEnd(REFERENCE_TIME time) const {
    const REFERENCE_TIME u = time + kLookAhead;
    for (size_t i = 0; i + 1 < _segments.size(); i += 2) {
        if (_segments[i] > u)
            return 0;
        if (_segments[i + 1] > u)
            return _segments[i + 1];
    }
    return kMixerEndOfTime;
}

// Before a segment the result is that segment's stop; inside one it is the start of the following
// segment, or 0 if there is none.
REFERENCE_TIME MixerInputPin::GetNextSegmentEdge(REFERENCE_TIME time) const {
    const REFERENCE_TIME u = time + kLookAhead;
    for (size_t i = 0; i + 1 < _segments.size(); i += 2) {
        if (u < _segments[i])
            return _segments[i + 1];
        if (u < _segments[i + 1])
            return i + 2 < _segments.size() ? _segments[i + 2] : 0;
    }
    return kMixerEndOfTime;
}

// Takes a stream time and adds the seek start, because segments are kept in timeline time. Dormant
// means the others may go ahead until _wake_time; kNotReady means they must wait for this input.
// An input whose segments were not defined is therefore waited for. The end-of-stream states are
// left alone, so callers that want to restart a pin set the state first.
void MixerInputPin::UpdateState(REFERENCE_TIME time) {
    const LONG state = _state.load();
    if (state == kEosPending || state == kEosReady || state == kEndOfStream)
        return;
    _wake_time = NextActiveTime(time + _mixer->SeekStart());
    _state = (_wake_time != 0 && _segments_defined) ? kDormant : kNotReady;
}

// An input cleared and given no segment afterwards counts as defined but empty: its next active
// time is kMixerEndOfTime, so it goes dormant and holds nobody up.
void MixerInputPin::ClearSegments() {
    _segments.clear();
    _segments_defined = true;
    _hold_start = _hold_stop = 0;
}

void MixerInputPin::AddSegment(REFERENCE_TIME start, REFERENCE_TIME stop) {
    // Segments form a flat, ascending list of start and stop pairs, so they must be added in start
    // order. One that touches or overlaps the last is merged: 101 to 200 after 0 to 100 gives 0 to
    // 200, while 50 to 80 changes nothing.
    if (!_segments.empty() && start <= _segments.back() + 1) {
        if (stop > _segments.back())
            _segments.back() = stop;
        return;
    }
    _segments.push_back(start);
    _segments.push_back(stop);
    _segment_appended = true;
}

void MixerInputPin::SetHoldWindow(REFERENCE_TIME start, REFERENCE_TIME stop) {
    {
        CAutoLock lock(_mixer);
        // An empty window, with start equal to stop, holds nothing; this is how ClearSegments and
        // a seek's flush switch it off.
        _hold_start = start;
        _hold_stop = stop;
    }
    _mixer->StepLocked();
}

void MixerInputPin::Discard() {
    if (_state.load() != kPending)
        return;
    // The state moves to what is due after this sample. The woken thread finds something other
    // than kReady and leaves Process without delivering.
    UpdateState(_stop);
    SignalTurn();
}

void MixerInputPin::MarkReady() {
    // A sample without data is discarded instead of delivered. A pin that is no longer pending
    // keeps its state, so a second call has no effect.
    if (_sample && _sample->GetActualDataLength() != 0) {
        if (_state.load() == kPending) {
            _state = kReady;
            SignalTurn();
        }
        return;
    }
    Discard();
}

HRESULT MixerInputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    // With the output unconnected any type is accepted; afterwards the downstream pin decides,
    // since samples are passed on unchanged in format.
    MixerOutputPin* output = GetOutput();
    if (!output || !output->IsConnected())
        return S_OK;
    return output->GetConnected()->QueryAccept(mt);
}

HRESULT MixerInputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    // A type suggested from outside comes first. Without it, the later inputs propose what input 0
    // is connected with, so that all of them lead to the same format.
    if (const CMediaType* suggested = _mixer->SuggestedType()) {
        *mt = *suggested;
        return S_OK;
    }
    if (_index != 0 && _mixer->InputCount() > 0 && _mixer->Input(0)->IsConnected()) {
        *mt = _mixer->Input(0)->CurrentMediaType();
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT MixerInputPin::CompleteConnect(IPin* receive_pin) {
    MixerOutputPin* output = GetOutput();
    // The output must carry the type the inputs deliver, so a differing one is reconnected before
    // this connection is completed, and a refusal there fails the connection here.
    if (output && output->IsConnected() && output->CurrentMediaType() != m_mt) {
        const HRESULT hr = _mixer->ReconnectPin(output, &m_mt);
        if (FAILED(hr))
            return hr;
    }
    return CBaseInputPin::CompleteConnect(receive_pin);
}

HRESULT MixerInputPin::GetAllocator(IMemAllocator** allocator) {
    return CBaseInputPin::GetAllocator(allocator);
}

HRESULT MixerInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    sample->GetTime(&_start, &_stop);
    // The pin holds its own reference while other threads may reach the sample through _sample in
    // Step. Process gives it back at its end, and the check after the call covers its early
    // returns.
    sample->AddRef();
    _sample = sample;
    const HRESULT result = Process(sample);
    {
        CAutoLock lock(_mixer);
        if (_sample) {
            _sample->Release();
            _sample = nullptr;
        }
    }
    // Only after the sample is released does the thread stop at the gate. A streaming failure
    // found after that wait takes precedence over the delivery result.
    if (_gate_closed.load())
        _gate.Wait();
    const HRESULT streaming = CheckStreaming();
    return FAILED(streaming) ? streaming : result;
}

HRESULT MixerInputPin::Process(IMediaSample* sample) {
    // Samples that are empty, run backwards or end at or before stream time 0 are dropped, and
    // upstream still gets S_OK.
    if (_stop <= _start || _stop <= 0)
        return S_OK;
    // A dormant input whose next segment has not begun by the sample's stop drops it here, without
    // a Step.
    if (_state.load() == kDormant && NextActiveTime(_stop + _mixer->SeekStart()) != 0)
        return S_OK;

    HRESULT result = S_OK;
    for (;;) {
        {
            CAutoLock stream(_mixer->StreamLock());
            CAutoLock lock(_mixer);
            _state = kPending;
        }
        {
            CAutoLock lock(_mixer);
            _mixer->Step();
            // The event is cleared under the same lock as the Step and only if the pin is still
            // pending. Clearing it later could erase a turn that another thread had just given,
            // and this thread would sleep on.
            if (_state.load() == kPending)
                ResetTurn();
        }
        // This test has to follow the move to kPending. A flush that began before is seen here;
        // one that begins afterwards finds the pin pending and signals its turn.
        if (CheckStreaming() != S_OK)
            break;
        if (_state.load() == kPending && WaitForTurn() == 0)
            break;
        if (_state.load() != kReady) {
            CAutoLock lock(_mixer);
            _new_segment_pending = false;
            break;
        }
        MixerOutputPin* output = GetOutput();
        // A new segment is sent from the streaming thread just ahead of a sample that has won its
        // turn, which keeps it in order with the samples of the other inputs.
        if (_new_segment_pending) {
            _new_segment_pending = false;
            if (output)
                output->DeliverNewSegment(_new_segment_start, _new_segment_stop, _new_segment_rate);
        }
        // The times come from the sample and not from the pin, since a filter may have changed
        // them during Step. If a sample of 0 to 1000000 was cut to end at 400000, t1 is 400000,
        // _stop is still 1000000, and the part from 400000 on goes round the loop again.
        REFERENCE_TIME t0 = 0, t1 = 0;
        sample->GetTime(&t0, &t1);
        {
            CAutoLock lock(_mixer);
            // SelectNext chooses nobody while a connected input is kNotReady, which holds the
            // other inputs back during the delivery. The lock itself is not held across Deliver,
            // as that call may block.
            _state = kNotReady;
        }
        if (t0 < t1 && output) {
            // Quality messages and type questions from downstream go to the active input, so it is
            // set before the sample leaves.
            _mixer->SetActiveInput(this);
            const HRESULT hr = output->Deliver(sample);
            if (FAILED(hr)) {
                char text[100];
                AMGetErrorText(hr, text, sizeof(text));
                TracePrintf("%s: delivery failed: %s\n", _name.c_str(), text);
                result = hr;
                break;
            }
        }
        {
            CAutoLock lock(_mixer);
            // With the sample gone, the pin either goes dormant until its next segment or asks the
            // others to wait for its next sample.
            UpdateState(_stop);
        }
        if (t1 < _stop) {
            // The filter cut the sample's end short: the rest goes in again.
            _start = t1;
            SetSampleTimes(sample, _start, _stop);
            continue;
        }
        break;
    }
    {
        CAutoLock lock(_mixer);
        if (_sample) {
            _sample->Release();
            _sample = nullptr;
        }
        // This input's state has changed, so another pending sample may now be free to go; its
        // thread is asleep and needs this Step to be woken.
        _mixer->Step();
    }
    return result;
}

// Returns 0 when the sample was dropped here and 1 when the caller should look at the state. A
// deadline applies only while running with a clock and after a quality message; otherwise the wait
// lasts until the turn is signalled.
int MixerInputPin::WaitForTurn() {
    for (;;) {
        IReferenceClock* clock = _mixer->Clock();
        if (!_mixer->IsRunning() || !_mixer->QualityReceived() || !clock) {
            _turn.Wait();
            return 1;
        }
        REFERENCE_TIME clock_now = 0;
        clock->GetTime(&clock_now);
        const REFERENCE_TIME now = clock_now - _mixer->StartTime();
        // With now at 10000000, _stop at 12000000 and a lead of one second, wake is 22000000. A
        // sample already past its stop gets the lead counted from now instead.
        const REFERENCE_TIME t = std::max(_stop, now);
        const REFERENCE_TIME wake = t + _mixer->ComputeLead(now + _mixer->SeekStart());

        // Once one sample has timed out, others ending no later are dropped at once instead of
        // each waiting for its own deadline. A late stop of 0 drops nothing, because Process lets
        // only positive stops through. The state is checked under the lock so that a turn already
        // given is honoured.
        if (_stop <= _mixer->LateStop()) {
            CAutoLock lock(_mixer);
            if (_state.load() == kReady)
                return 1;
            Discard();
            _mixer->AdvanceTime(_stop);
            return 0;
        }

        CAMEvent advice(TRUE);
        DWORD_PTR cookie = 0;
        if (FAILED(clock->AdviseTime(_mixer->StartTime(), wake, advice.Handle(), &cookie))) {
            _turn.Wait();
            return 1;
        }
        CAMEvent* events[] = {&_turn, &advice};
        const DWORD which = WaitForEvents(events, 2, INFINITE);
        if (which == WAIT_OBJECT_0) {
            clock->Unadvise(cookie);
            return 1;
        }
        clock->Unadvise(cookie);
        // If the graph stopped running during the wait, the sample is not late: the loop starts
        // over and waits without a deadline.
        if (_mixer->IsRunning()) {
            CAutoLock lock(_mixer);
            // The turn may have come with the clock: then the sample goes after all.
            if (_state.load() != kPending)
                return 1;
            _mixer->SetLateStop(_stop);
            Discard();
            // The inputs that are still awaited move past the dropped sample's time too, which may
            // turn them dormant and free the rest.
            _mixer->AdvanceTime(_stop);
            return 0;
        }
    }
}

HRESULT MixerInputPin::EndOfStream() {
    {
        CAutoLock stream(_mixer->StreamLock());
        // A flushing pin refuses it too (S_FALSE): its flush has already released the turn that
        // the end of stream would wait for.
        const HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        CAutoLock lock(_mixer);
        // From here the pin counts as finished for SelectNext, but its thread stays until all
        // connected inputs have come this far or a flush or stop lets it go.
        _state = kEosPending;
        ResetTurn();
    }
    _mixer->StepLocked();
    // The turn event may still be set from an earlier signal, so the state is tested again after
    // each wake. Clearing the event and testing the state share one lock, so no release is lost
    // between them.
    for (;;) {
        {
            CAutoLock lock(_mixer);
            if (_state.load() != kEosPending)
                break;
            ResetTurn();
        }
        _turn.Wait();
    }
    HRESULT result = S_OK;
    bool send = false;
    {
        CAutoLock lock(_mixer);
        // One of the waiting inputs gets kEosReady and sends the end of stream; the others are set
        // to kEndOfStream and return silently, so downstream sees it once.
        if (_state.load() == kEosReady) {
            _state = kEndOfStream;
            send = true;
        }
    }
    if (send) {
        MixerOutputPin* output = GetOutput();
        result = output ? output->DeliverEndOfStream() : S_OK;
    }
    if (_gate_closed.load())
        _gate.Wait();
    const HRESULT streaming = CheckStreaming();
    return FAILED(streaming) ? streaming : result;
}

HRESULT MixerInputPin::BeginFlush() {
    // During a seek run by SetPositions the output has already been flushed, so only this pin is
    // dealt with and nothing more is sent downstream. Its gate opens here, because the upstream
    // flush may need the held thread to return.
    if (_mixer->IsFlushing()) {
        HRESULT hr;
        {
            CAutoLock stream(_mixer->StreamLock());
            hr = CBaseInputPin::BeginFlush();
            CheckHResult(hr, "CBaseInputPin::BeginFlush");
            OpenGate();
            {
                CAutoLock lock(_mixer);
                _state = kNotReady;
            }
            SignalTurn();
        }
        CAutoLock lock(_mixer);
        _hold_start = _hold_stop = 0;
        return hr;
    }
    // The base marks the pin as flushing before the waiting thread is woken, so that a Receive
    // starting now is refused.
    HRESULT hr = CBaseInputPin::BeginFlush();
    CheckHResult(hr, "CBaseInputPin::BeginFlush");
    {
        // A flush of the upstream's own must not leave its thread waiting for a turn here, for a
        // sample or for its end of stream.
        CAutoLock lock(_mixer);
        if (_state.load() == kPending || _state.load() == kEosPending) {
            _state = kNotReady;
            SignalTurn();
        }
    }
    MixerOutputPin* output = GetOutput();
    hr = output ? output->DeliverBeginFlush() : S_OK;
    CheckHResult(hr, "Mixer::DeliverBeginFlush");
    return hr;
}

HRESULT MixerInputPin::EndFlush() {
    // Outside a seek of the mixer, the flush passed on in BeginFlush is closed here. During a
    // seek, SetPositions closes it once for all inputs.
    if (!_mixer->IsFlushing()) {
        MixerOutputPin* output = GetOutput();
        if (output)
            CheckHResult(output->DeliverEndFlush(), "Mixer::DeliverEndFlush");
    }
    CAutoLock stream(_mixer->StreamLock());
    {
        CAutoLock lock(_mixer);
        // Stream times start again at 0 after a flush, so what is due is worked out from there.
        UpdateState(0);
    }
    _mixer->SetQualityToAllInputs(false);
    const HRESULT hr = CBaseInputPin::EndFlush();
    CheckHResult(hr, "CBaseInputPin::EndFlush");
    return hr;
}

HRESULT MixerInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    // The segment is only noted; Process sends it on from the streaming thread when a sample gets
    // its turn. A second one before that replaces the first.
    CAutoLock lock(_mixer);
    _new_segment_pending = true;
    _new_segment_start = start;
    _new_segment_stop = stop;
    _new_segment_rate = rate;
    return S_OK;
}

HRESULT MixerInputPin::Active() {
    {
        CAutoLock lock(_mixer);
        // The state is forced first because UpdateState would leave a pin that ended in the last
        // run at kEndOfStream.
        _state = kNotReady;
        _start = _stop = 0;
        _new_segment_pending = false;
        UpdateState(0);
        SignalTurn();
    }
    return CBaseInputPin::Active();
}

HRESULT MixerInputPin::Inactive() {
    {
        CAutoLock lock(_mixer);
        // The signal below frees a thread waiting with a sample as well: with the state no longer
        // kPending, Process drops it.
        UpdateState(0);
        // A thread waiting to send the end of stream is let go: the stream will not end now.
        if (_state.load() == kEosPending)
            _state = kEndOfStream;
        _new_segment_pending = false;
        SignalTurn();
    }
    return CBaseInputPin::Inactive();
}

// MixerOutputPin ----------------------------------------------------------------------------------

MixerOutputPin::MixerOutputPin(const char* object_name, MixerFilter* filter, HRESULT* hr, LPCWSTR pin_name,
                               int index)
    : CBaseOutputPin(object_name, filter, filter, hr, pin_name), _mixer(filter), _index(index) {}

HRESULT MixerOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // Seeking through the output pin goes to the pass-through, which moves the upstream sources.
    // The filter's own IMediaSeeking only reports a position.
    if (iid == IID_IMediaSeeking || iid == IMediaPosition::kIid) {
        if (!object)
            return E_POINTER;
        MixerPosPassThru* pass_thru = _mixer->PassThru();
        if (!pass_thru) {
            *object = nullptr;
            return E_UNEXPECTED;
        }
        return pass_thru->QueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

LONG MixerOutputPin::GetBufferSize() {
    return static_cast<LONG>(program::MediaTypeUtil::GetSampleSize(m_mt));
}

HRESULT MixerOutputPin::CheckMediaType(const CMediaType* mt) {
    if (!mt)
        return E_POINTER;
    // The active input answers for the output, as its samples are the ones passed through. Before
    // anything was delivered this is the first input added.
    MixerInputPin* active = _mixer->ActiveInput();
    if (active && active->IsConnected())
        return active->CheckMediaType(mt);
    return S_OK;
}

HRESULT MixerOutputPin::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    MixerInputPin* active = _mixer->ActiveInput();
    if (position == 0 && active && active->IsConnected()) {
        *mt = active->CurrentMediaType();
        return S_OK;
    }
    return VFW_S_NO_MORE_ITEMS;
}

HRESULT MixerOutputPin::CompleteConnect(IPin* receive_pin) {
    MixerInputPin* first = _mixer->InputCount() > 0 ? _mixer->Input(0) : nullptr;
    // Input 0 determines the output type. If the two differ, this connection is given up in favour
    // of a reconnect with the input's type, and none of the setup below is done.
    if (first && first->IsConnected() && first->CurrentMediaType() != m_mt)
        return _mixer->ReconnectPin(this, &first->CurrentMediaType());
    HRESULT hr = CBaseOutputPin::CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    // The pass-through needs the complete list of inputs to spread a seek; BreakConnect takes it
    // away again.
    std::vector<CBasePin*> pins(_mixer->_inputs.begin(), _mixer->_inputs.end());
    hr = _mixer->PassThru()->SetPins(pins.data(), nullptr, static_cast<int>(pins.size()));
    CheckHResult(hr, "MixerFilter _mixer_pass_thru->SetPins");
    if (first && first->IsConnected())
        _mixer->SetMediaKind(MediaTypeUtil::GetWaveFormat(first->CurrentMediaType()) ? 1 : 0);
    return hr;
}

HRESULT MixerOutputPin::BreakConnect() {
    _mixer->PassThru()->ClearPins();
    return CBaseOutputPin::BreakConnect();
}

HRESULT MixerOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!pin || !allocator)
        return E_POINTER;
    *allocator = nullptr;
    // Sharing input 0's allocator downstream fits the way Process hands on the very sample it
    // received. A read-only allocator is not shared. On success the reference from GetAllocator
    // passes to the caller; if downstream refuses, it is released here.
    MixerInputPin* first = _mixer->InputCount() > 0 ? _mixer->Input(0) : nullptr;
    if (first) {
        IMemAllocator* theirs = nullptr;
        if (!first->IsReadOnly() && SUCCEEDED(first->GetAllocator(&theirs)) && theirs) {
            const HRESULT hr = pin->NotifyAllocator(theirs, FALSE);
            if (SUCCEEDED(hr)) {
                *allocator = theirs;
                return S_OK;
            }
            theirs->Release();
        }
    }
    ALLOCATOR_PROPERTIES wanted{};
    pin->GetAllocatorRequirements(&wanted);
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    // Without a shared allocator the pin creates its own. If any step fails, it is released and
    // the caller's pointer is null again.
    HRESULT hr = InitAllocator(allocator);
    if (SUCCEEDED(hr))
        hr = DecideBufferSize(*allocator, &wanted);
    if (SUCCEEDED(hr))
        hr = pin->NotifyAllocator(*allocator, FALSE);
    if (FAILED(hr) && *allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

HRESULT MixerOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request)
        return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *request;
    // The downstream's wishes are raised to at least one buffer that can hold a whole sample of
    // the connected type. An allocator that grants smaller buffers is refused.
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 1);
    wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, GetBufferSize());
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT MixerOutputPin::Deliver(IMediaSample* sample) {
    // The first sample after a seek is marked as a discontinuity, once, because SetFlushing raised
    // the flag.
    if (_mixer->SampleSkipped()) {
        sample->SetDiscontinuity(TRUE);
        _mixer->SetSampleSkipped(false);
    }
    REFERENCE_TIME start = 0, stop = 0;
    // A success code other than S_OK means the sample has no real stop time, so the last known
    // position is kept.
    if (sample->GetTime(&start, &stop) == S_OK)
        _last_stop = stop;
    return CBaseOutputPin::Deliver(sample);
}

HRESULT MixerOutputPin::Notify(IBaseFilter* sender, Quality q) {
    if (!sender)
        return E_POINTER;
    return _mixer->OnQuality(sender, q);
}

HRESULT MixerOutputPin::Active() {
    // The reported position goes back to 0 with each new run.
    _last_stop = 0;
    return CBaseOutputPin::Active();
}

// MediaSeeking ------------------------------------------------------------------------------------

MediaSeeking::MediaSeeking(const char* name, IUnknown* outer)
    : CUnknown(name, outer), _time_format(TIME_FORMAT_MEDIA_TIME) {}

HRESULT MediaSeeking::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT MediaSeeking::GetCapabilities(DWORD* capabilities) {
    if (!capabilities)
        return E_POINTER;
    *capabilities = 0x7F;
    return S_OK;
}

HRESULT MediaSeeking::CheckCapabilities(DWORD*) { return S_OK; }
HRESULT MediaSeeking::IsFormatSupported(const GUID*) { return S_OK; }
HRESULT MediaSeeking::QueryPreferredFormat(GUID*) { return S_FALSE; }

HRESULT MediaSeeking::GetTimeFormat(GUID* format) {
    if (!format)
        return E_POINTER;
    *format = _time_format;
    return S_OK;
}

// Any format is reported as the one in use, and no conversion between formats is offered.
HRESULT MediaSeeking::IsUsingTimeFormat(const GUID*) { return S_OK; }

HRESULT MediaSeeking::SetTimeFormat(const GUID* format) {
    if (!format)
        return E_POINTER;
    _time_format = *format;
    return S_OK;
}

HRESULT MediaSeeking::GetDuration(LONGLONG*) { return E_NOTIMPL; }

HRESULT MediaSeeking::GetStopPosition(LONGLONG* stop) {
    if (!stop)
        return E_POINTER;
    *stop = 0;
    return S_OK;
}

// The position comes from the virtual CurrentTime, which a derived class supplies. The stop
// position reads 0, and calls that would move the position return E_NOTIMPL.
HRESULT MediaSeeking::GetCurrentPosition(LONGLONG* current) {
    if (!current)
        return E_POINTER;
    *current = CurrentTime();
    return S_OK;
}

HRESULT MediaSeeking::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }
HRESULT MediaSeeking::SetPositions(LONGLONG*, DWORD, LONGLONG*, DWORD) { return E_NOTIMPL; }

HRESULT MediaSeeking::GetPositions(LONGLONG* current, LONGLONG* stop) {
    // Either pointer may be null, and that value is then left out.
    if (current)
        *current = CurrentTime();
    if (stop)
        *stop = 0;
    return S_OK;
}

HRESULT MediaSeeking::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT MediaSeeking::SetRate(double) { return E_NOTIMPL; }
HRESULT MediaSeeking::GetRate(double*) { return E_NOTIMPL; }

HRESULT MediaSeeking::GetPreroll(LONGLONG* preroll) {
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}

MixerMediaSeeking::MixerMediaSeeking(MixerFilter* filter, IUnknown* outer)
    : MediaSeeking("Seeking", outer), _filter(filter) {}

REFERENCE_TIME MixerMediaSeeking::CurrentTime() {
    // The position is the stop time of the last sample delivered through the first output, in
    // stream time, or 0 if there is no output yet.
    return _filter->OutputCount() > 0 ? _filter->Output(0)->LastStop() : 0;
}

// MixerPosPassThru --------------------------------------------------------------------------------

MixerPosPassThru::MixerPosPassThru(MixerFilter* filter) : SeekingPassThru("MixerPosPassThru"), _filter(filter) {}

// Inputs marked as slaves are left out of a seek. An index out of range counts as not excluded.
bool MixerPosPassThru::IsPinExcluded(int index) {
    return index >= 0 && index < _filter->InputCount() && _filter->Input(index)->IsSlave();
}

HRESULT MixerPosPassThru::SeekOwnInputs(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                        DWORD stop_flags) {
    // The base version is named explicitly: a virtual call would run the whole flush sequence
    // below once more.
    return SeekingPassThru::SetPositions(current, current_flags, stop, stop_flags);
}

HRESULT MixerPosPassThru::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop,
                                       DWORD stop_flags) {
    // A slaved mixer reports success without acting, since its master's call seeks both.
    if (_master)
        return S_OK;
    std::vector<MixerFilter*> both{_filter};
    if (_slave)
        both.push_back(_slave->Filter());

    // Setting the flag under the stream lock waits for a thread that is entering EndOfStream or
    // setting its sample pending. From then on Step chooses nothing, and BeginFlush on an input
    // takes its seek branch.
    for (MixerFilter* mixer : both) {
        CAutoLock stream(mixer->StreamLock());
        mixer->SetFlushing(true);
    }
    // The gates close before downstream is flushed. That flush frees threads blocked in a
    // delivery, and they must not fetch another sample until their source has been moved.
    for (MixerFilter* mixer : both)
        for (MixerInputPin* pin : mixer->_inputs)
            pin->CloseGate();
    for (MixerFilter* mixer : both)
        for (MixerOutputPin* pin : mixer->_outputs)
            if (pin->IsConnected())
                pin->DeliverBeginFlush();
    HRESULT result = S_OK;
    for (MixerFilter* mixer : both) {
        const HRESULT hr = mixer->PassThru()->SeekOwnInputs(current, current_flags, stop, stop_flags);
        // The first failure is kept, but the other mixer is still sought and the flush is still
        // ended on both, so that neither stays blocked.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    for (MixerFilter* mixer : both)
        for (MixerInputPin* pin : mixer->_inputs)
            pin->OpenGate();
    for (MixerFilter* mixer : both)
        for (MixerOutputPin* pin : mixer->_outputs)
            if (pin->IsConnected())
                pin->DeliverEndFlush();
    // Clearing the flag also marks the next sample as discontinuous and forgets the late stop and
    // the cached clip. The Steps that follow pick up samples that arrived while Step was doing
    // nothing.
    for (MixerFilter* mixer : both)
        mixer->SetFlushing(false);
    for (MixerFilter* mixer : both)
        mixer->StepLocked();
    // A seek the sources refused is reported, not hidden.
    return result;
}

// MixerFilter -------------------------------------------------------------------------------------

MixerFilter::MixerFilter(const char* object_name, IUnknown* outer, HRESULT* hr, REFCLSID clsid,
                         const char* prefix, int instance)
    : CBaseFilter(object_name, outer, this, clsid, hr), _instance(instance) {
    char text[128];
    std::snprintf(text, sizeof(text), "%s%d", prefix, instance);
    _name = text;
    // The seeking object is given the filter's owner, so references to it count on the filter, and
    // the destructor deletes it directly. The pass-through has a count of its own and is held by
    // one reference.
    _seeking = new MixerMediaSeeking(this, GetOwner());
    _mixer_pass_thru = new MixerPosPassThru(this);
    _mixer_pass_thru->AddRef();
}

MixerFilter::~MixerFilter() {
    for (MixerOutputPin* pin : _outputs)
        delete pin;
    for (MixerInputPin* pin : _inputs)
        delete pin;
    _suggested_type.reset();
    delete _seeking;
    // The links to a slave or master are plain pointers, so both directions are cut before the
    // pass-through goes.
    if (_mixer_pass_thru->Slave())
        _mixer_pass_thru->Slave()->SetMaster(nullptr);
    if (_mixer_pass_thru->Master())
        _mixer_pass_thru->Master()->SetSlave(nullptr);
    _mixer_pass_thru->Release();
}

HRESULT MixerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMixer::kIid)
        return GetInterface(static_cast<IMixer*>(this), object);
    if (iid == IID_IMediaSeeking)
        return _seeking->NonDelegatingQueryInterface(iid, object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int MixerFilter::GetPinCount() {
    return InputCount() + OutputCount();
}

CBasePin* MixerFilter::GetPin(int index) {
    if (index < 0)
        return nullptr;
    // Outputs come before inputs: with one output and two inputs, index 0 is the output, and 1 and
    // 2 are inputs 0 and 1.
    if (index < OutputCount())
        return _outputs[index];
    index -= OutputCount();
    if (index < InputCount())
        return _inputs[index];
    return nullptr;
}

HRESULT MixerFilter::Stop() {
    // Without a quality message WaitForTurn sets no deadline, so the next run starts with patient
    // waits until the renderer reports again.
    _quality_received = false;
    return CBaseFilter::Stop();
}

HRESULT MixerFilter::SetSuggestedMediaType(const AM_MEDIA_TYPE* mt) {
    CAutoLock lock(this);
    if (mt)
        _suggested_type = std::make_unique<CMediaType>(*mt);
    else
        _suggested_type.reset();
    return S_OK;
}

HRESULT MixerFilter::SetClipList(ClipList* clips) {
    CAutoLock lock(&_clip_lock);
    _clip_list = clips;
    // The cached clip belongs to the old list, and a search must not continue from it.
    _cached_clip = nullptr;
    return S_OK;
}

HRESULT MixerFilter::SetSlavePin(LONG index, BOOL slave) {
    if (!ValidIndex(index))
        return E_FAIL;
    _inputs[index]->SetSlave(slave != FALSE);
    return S_OK;
}

HRESULT MixerFilter::SetSlaveMixer(IMixer* other) {
    MixerFilter* other_filter = nullptr;
    if (other) {
        other_filter = dynamic_cast<MixerFilter*>(other);
        if (!other_filter)
            return E_FAIL;
    }
    // The old partner is released before the new link is made in both directions. Passing null
    // only unlinks.
    if (MixerPosPassThru* previous = _mixer_pass_thru->Slave())
        previous->SetMaster(nullptr);
    _mixer_pass_thru->SetSlave(nullptr);
    if (other_filter) {
        MixerPosPassThru* slave = other_filter->PassThru();
        _mixer_pass_thru->SetSlave(slave);
        slave->SetMaster(_mixer_pass_thru);
    }
    return S_OK;
}

HRESULT MixerFilter::ClearSegments(LONG index) {
    if (!ValidIndex(index))
        return E_FAIL;
    CAutoLock lock(this);
    _inputs[index]->ClearSegments();
    return S_OK;
}

HRESULT MixerFilter::AddSegment(LONG index, REFERENCE_TIME start, REFERENCE_TIME stop) {
    _segments_given = true;
    if (!ValidIndex(index))
        return E_FAIL;
    CAutoLock lock(this);
    _inputs[index]->AddSegment(start, stop);
    return S_OK;
}

HRESULT MixerFilter::GetSegmentEnd(LONG index, REFERENCE_TIME time, REFERENCE_TIME* end) {
    if (!ValidIndex(index))
        return E_FAIL;
    if (!end)
        return E_POINTER;
    CAutoLock lock(this);
    *end = _inputs[index]->GetSegmentEnd(time);
    return S_OK;
}

HRESULT MixerFilter::GetNextSegmentEdge(LONG index, REFERENCE_TIME time, REFERENCE_TIME* edge) {
    if (!ValidIndex(index))
        return E_FAIL;
    if (!edge)
        return E_POINTER;
    CAutoLock lock(this);
    *edge = _inputs[index]->GetNextSegmentEdge(time);
    return S_OK;
}

HRESULT MixerFilter::AddPin() {
    return E_NOTIMPL;
}

void MixerFilter::SetFlushing(bool flushing) {
    _flushing = flushing;
    // Both the start and the end of a seek come through here. The late stop has to go because it
    // is measured in stream times from before the seek.
    _sample_skipped = true;
    {
        CAutoLock lock(&_clip_lock);
        _cached_clip = nullptr;
    }
    _late_stop = 0;
}

MixerOutputPin* MixerFilter::CreateOutputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new MixerOutputPin("MixerOutputPin", this, hr, name, index);
}

MixerInputPin* MixerFilter::CreateInputPin(HRESULT* hr, LPCWSTR name, int index) {
    return new MixerInputPin("MixerInputPin", this, hr, name, index);
}

HRESULT MixerFilter::AddOutputPin(HRESULT* hr) {
    CAutoLock lock(this);
    // Names count from 1 and indexes from 0, so the pin with index 0 is called Output1.
    const std::u16string name = WideName("Output%d", OutputCount() + 1);
    HRESULT created = S_OK;
    MixerOutputPin* pin = CreateOutputPin(&created, name.c_str(), OutputCount());
    if (!pin)
        created = E_OUTOFMEMORY;
    if (FAILED(created)) {
        delete pin;
    } else {
        _outputs.push_back(pin);
        IncrementPinVersion();
    }
    if (hr)
        *hr = created;
    return created;
}

HRESULT MixerFilter::AddInputPin(HRESULT* hr) {
    CAutoLock lock(this);
    const std::u16string name = WideName("Input%d", InputCount() + 1);
    HRESULT created = S_OK;
    MixerInputPin* pin = CreateInputPin(&created, name.c_str(), InputCount());
    if (!pin)
        created = E_OUTOFMEMORY;
    if (FAILED(created)) {
        delete pin;
    } else {
        _inputs.push_back(pin);
        // The first input becomes the active one, so the output can answer type questions before
        // any delivery.
        if (!_active_input.load())
            _active_input = pin;
        IncrementPinVersion();
    }
    if (hr)
        *hr = created;
    return created;
}

void MixerFilter::StepLocked() {
    CAutoLock lock(this);
    Step();
}

// Callers must hold the filter's lock, as states and times of all pins are read and changed
// together; StepLocked takes it for those who do not. A derived filter replaces this step to
// combine inputs instead of only ordering them.
void MixerFilter::Step() {
    if (_flushing.load())
        return;
    MixerInputPin* chosen = SelectNext();
    if (!chosen)
        return;
    if (chosen->GetState() == MixerInputPin::kEosPending) {
        ReleaseEndOfStream();
        return;
    }
    // The other pending samples lose the time the chosen one covers, so that the output does not
    // show that span twice.
    TrimOthers(chosen);
    chosen->MarkReady();
}

void MixerFilter::ReleaseEndOfStream() {
    bool released = false;
    for (MixerInputPin* pin : _inputs) {
        if (pin->GetState() != MixerInputPin::kEosPending)
            continue;
        // The state is set before the signal, since the woken thread decides by it. Only the first
        // pin found gets kEosReady.
        pin->SetState(released ? MixerInputPin::kEndOfStream : MixerInputPin::kEosReady);
        released = true;
        pin->SignalTurn();
    }
}

// A connected input that is kNotReady, kReady or kEosReady stops the choice, since its sample
// might come first or is still on its way out. The end of stream is chosen only when nothing is
// pending or dormant.
MixerInputPin* MixerFilter::SelectNext() {
    AdvanceToEarliestReady();
    REFERENCE_TIME earliest = kMixerEndOfTime;
    MixerInputPin* best = nullptr;
    MixerInputPin* ended = nullptr;
    bool dormant = false;
    for (MixerInputPin* pin : _inputs) {
        if (!pin->IsConnected())
            continue;
        switch (pin->GetState()) {
        case MixerInputPin::kDormant:
            dormant = true;
            break;
        case MixerInputPin::kPending:
            earliest = std::min(earliest, pin->Start());
            best = PickEarlier(best, pin);
            break;
        case MixerInputPin::kEosPending:
            if (!ended)
                ended = pin;
            break;
        case MixerInputPin::kEndOfStream:
            break;
        default:
            return nullptr;
        }
    }
    if (dormant && best) {
        // A dormant input also holds the others back if it wakes no later than the earliest
        // sample. With earliest at 2000000 and a seek start of 10000000, a wake time of 11500000
        // is within the limit of 12000000, so nothing is chosen yet.
        const REFERENCE_TIME limit = earliest + SeekStart();
        for (MixerInputPin* pin : _inputs)
            if (pin->IsConnected() && pin->GetState() == MixerInputPin::kDormant && pin->WakeTime() <= limit)
                return nullptr;
    }
    if (best)
        return best;
    return dormant ? nullptr : ended;
}

MixerInputPin* MixerFilter::PickEarlier(MixerInputPin* best, MixerInputPin* candidate) {
    if (!best)
        return candidate;
    if (candidate->Start() < best->Start())
        return candidate;
    // On equal starts the sample that ends first wins; if the stops are equal too, the input with
    // the lower index keeps its place.
    if (candidate->Start() == best->Start() && candidate->Stop() < best->Stop())
        return candidate;
    return best;
}

// A sample already released sets the time, so inputs with nothing due then may turn dormant before
// the choice is made.
void MixerFilter::AdvanceToEarliestReady() {
    MixerInputPin* earliest = nullptr;
    for (MixerInputPin* pin : _inputs)
        if (pin->GetState() == MixerInputPin::kReady && (!earliest || pin->Start() < earliest->Start()))
            earliest = pin;
    if (earliest)
        AdvanceTime(earliest->Start());
}

void MixerFilter::AdvanceTime(REFERENCE_TIME time) {
    for (MixerInputPin* pin : _inputs) {
        const LONG state = pin->GetState();
        // A pin is never moved back behind the stop of its own last sample. Pending, ready and
        // ended pins keep their state.
        if (state == MixerInputPin::kDormant || state == MixerInputPin::kNotReady)
            pin->UpdateState(std::max(time, pin->Stop()));
    }
}

bool MixerFilter::TrimOthers(MixerInputPin* chosen) {
    bool trimmed = false;
    const REFERENCE_TIME cut = chosen->Stop();
    for (MixerInputPin* pin : _inputs) {
        if (pin == chosen)
            continue;
        if (pin->GetState() == MixerInputPin::kDormant)
            pin->UpdateState(cut);
        // Only a sample that straddles the cut is trimmed. With the chosen one from 0 to 400000, a
        // sample from 200000 to 600000 becomes 400000 to 600000.
        if (pin->GetState() == MixerInputPin::kPending && pin->Start() < cut && pin->Stop() > cut) {
            pin->SetStart(cut);
            trimmed = true;
        }
    }
    return trimmed;
}

// Takes timeline time. If any input's segment ends within 50 ms, waiting is kept short: at 1000000
// with an end at 1400000 the distance is 400000, so the short lead applies.
REFERENCE_TIME MixerFilter::ComputeLead(REFERENCE_TIME time) {
    CAutoLock lock(this);
    for (MixerInputPin* pin : _inputs) {
        const REFERENCE_TIME end = pin->GetSegmentEnd(time);
        if (end != 0 && end - time <= kShortLead)
            return kShortLead;
    }
    return kLongLead;
}

Quality MixerFilter::LastQuality() {
    std::lock_guard lock(_quality_lock);
    return _last_quality;
}

HRESULT MixerFilter::OnQuality(IBaseFilter*, const Quality& q) {
    {
        std::lock_guard lock(_quality_lock);
        _last_quality = q;
        // From now on WaitForTurn works with deadlines, since the messages show that the renderer
        // is keeping time.
        _quality_received = true;
    }
    Quality message = q;
    HRESULT hr = S_OK;
    // While a composited picture is on its way, all inputs share in its timing and get the
    // message; otherwise it goes to the active one alone. With several inputs the result is that
    // of the last.
    if (_quality_to_all.load()) {
        for (MixerInputPin* pin : _inputs)
            hr = pin->PassNotify(message);
    } else if (MixerInputPin* active = ActiveInput()) {
        hr = active->PassNotify(message);
    }
    return hr;
}

}  // namespace fw
