/*
 * Takes samples from an input pin, holds one at a time and hands it to DoRenderSample when the
 * clock reaches its start time. The pin forwards Receive to the renderer, where the source thread
 * stores the sample, asks the clock to set m_RenderEvent and blocks until that event or
 * m_ThreadSignal is set. Stop and flush cancel the advise and set m_ThreadSignal to get that
 * thread out; a pause leaves it waiting with its sample. Where both locks are needed,
 * m_InterfaceLock is taken before m_RendererLock. The end of the stream is reported once the last
 * sample has played out.
 */
#include "platform/graph/renderer.h"

// Input pin --------------------------------------------------------------------------------------

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* hr, LPCWSTR pin_name)
    : CBaseInputPin("renderer input", renderer, &renderer->m_InterfaceLock, hr, pin_name),
      m_pRenderer(renderer) {}

HRESULT CRendererInputPin::EndOfStream() {
    {
        CAutoLock interface_lock(&m_pRenderer->m_InterfaceLock);
        CAutoLock sample_lock(&m_pRenderer->m_RendererLock);
        HRESULT hr = CheckStreaming();
        if (hr != S_OK)
            return hr;
        hr = m_pRenderer->EndOfStream();
        if (FAILED(hr))
            return hr;
        hr = CBaseInputPin::EndOfStream();
        if (FAILED(hr))
            return hr;
    }
    // Called after both locks are released: it blocks until the last sample has played out, and a
    // stop, pause or flush needs the locks to end that wait.
    m_pRenderer->WaitForEndOfStreamTime();
    return S_OK;
}

HRESULT CRendererInputPin::BeginFlush() {
    CAutoLock interface_lock(&m_pRenderer->m_InterfaceLock);
    {
        CAutoLock sample_lock(&m_pRenderer->m_RendererLock);
        CBaseInputPin::BeginFlush();
        m_pRenderer->BeginFlush();
    }
    // PrepareReceive refuses samples while m_bEOS is set, so without this reset nothing would be
    // accepted after the flush.
    m_pRenderer->ResetEndOfStream();
    return S_OK;
}

HRESULT CRendererInputPin::EndFlush() {
    CAutoLock interface_lock(&m_pRenderer->m_InterfaceLock);
    CAutoLock sample_lock(&m_pRenderer->m_RendererLock);
    const HRESULT hr = m_pRenderer->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CRendererInputPin::Receive(IMediaSample* sample) {
    return m_pRenderer->Receive(sample);
}
HRESULT CRendererInputPin::CheckMediaType(const CMediaType* mt) {
    return m_pRenderer->CheckMediaType(mt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* mt) {
    const HRESULT hr = CBaseInputPin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return m_pRenderer->SetMediaType(mt);
}

HRESULT CRendererInputPin::BreakConnect() {
    const HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = m_pRenderer->CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receive_pin);
}

// Active and Inactive do not go through the base pin; the allocator is committed in Pause and Run
// and decommitted in Stop.
HRESULT CRendererInputPin::Active() {
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive() {
    m_bRunTimeError = FALSE;
    return m_pRenderer->Inactive();
}

HRESULT CRendererInputPin::QueryId(LPWSTR* id) {
    return AMGetWideString(u"In", id);
}

// Renderer ---------------------------------------------------------------------------------------

CBaseRenderer::CBaseRenderer(REFCLSID clsid, const char* name, IUnknown* outer, HRESULT* hr)
    : CBaseFilter(name, outer, &m_InterfaceLock, clsid, hr) {
    Ready();
}

CBaseRenderer::~CBaseRenderer() {
    StopStreaming();
    ClearPendingSample();
    if (m_pPosition)
        m_pPosition->GetInner()->Release();
    delete m_pInputPin;
}

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid)
        return GetMediaPositionInterface(iid, object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseRenderer::GetMediaPositionInterface(REFIID iid, void** object) {
    CAutoLock lock(&m_InterfaceLock);
    if (!m_pPosition) {
        HRESULT hr = S_OK;
        m_pPosition = new CRendererPosPassThru("renderer position", GetOwner(), &hr, GetInputPin());
        // The reference is taken on the inner unknown. The object is aggregated, so an ordinary
        // AddRef would count on its owner and keep the filter alive for good.
        m_pPosition->GetInner()->AddRef();
    }
    // The delegating QueryInterface would go to the owner, which leads straight back here.
    return m_pPosition->NonDelegatingQueryInterface(iid, object);
}

CRendererInputPin* CBaseRenderer::GetInputPin() {
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new CRendererInputPin(this, &hr, u"In");
    }
    return m_pInputPin;
}

int CBaseRenderer::GetPinCount() {
    GetInputPin();
    return 1;
}

CBasePin* CBaseRenderer::GetPin(int index) {
    return index == 0 ? GetInputPin() : nullptr;
}

HRESULT CBaseRenderer::FindPin(LPCWSTR id, IPin** pin) {
    if (!id || !pin)
        return E_POINTER;
    if (std::u16string_view(id) == u"In") {
        *pin = GetInputPin();
        (*pin)->AddRef();
        return S_OK;
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

// S_OK when the pause has nothing to wait for: no connection, the end of the stream, or a sample
// already held. A filter coming from stopped does not count a held sample, as its first frame has
// yet to arrive.
HRESULT CBaseRenderer::CompleteStateChange(FILTER_STATE old_state) {
    if (!GetInputPin()->IsConnected() || IsEndOfStream()) {
        Ready();
        return S_OK;
    }
    if (HaveCurrentSample() && old_state != State_Stopped) {
        Ready();
        return S_OK;
    }
    // Paused without a frame: cued once the first sample or the end of the stream arrives.
    NotReady();
    return S_FALSE;
}

HRESULT CBaseRenderer::Stop() {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped)
        return S_OK;
    if (!GetInputPin()->IsConnected()) {
        m_State = State_Stopped;
        return S_OK;
    }
    CBaseFilter::Stop();
    // A source waiting for a buffer of this pin's allocator must wake to see the stop.
    if (IMemAllocator* allocator = m_pInputPin->Allocator())
        allocator->Decommit();
    SetRepaintStatus(TRUE);
    StopStreaming();
    // Releases a source thread blocked in WaitForRenderTime. It must come before
    // WaitForReceiveToComplete, which spins with m_InterfaceLock held until that thread has
    // cleared m_bInReceive.
    SourceThreadCanWait(FALSE);
    ResetEndOfStream();
    CancelNotification();
    Ready();
    WaitForReceiveToComplete();
    m_bAbort = FALSE;
    _rendered = 0;
    _dropped = 0;
    return S_OK;
}

HRESULT CBaseRenderer::Pause() {
    CAutoLock lock(&m_InterfaceLock);
    const FILTER_STATE old_state = m_State;
    if (m_State == State_Paused)
        return CompleteStateChange(State_Paused);
    if (!GetInputPin()->IsConnected()) {
        m_State = State_Paused;
        return CompleteStateChange(State_Paused);
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    if (IMemAllocator* allocator = m_pInputPin->Allocator())
        allocator->Commit();
    SetRepaintStatus(TRUE);
    StopStreaming();
    SourceThreadCanWait(TRUE);
    // On the way from running to paused the held sample stays, and its source thread keeps
    // waiting, now with neither event set. The next Run schedules the sample again through
    // StartStreaming, against the new start time.
    CancelNotification();
    if (old_state == State_Stopped) {
        m_bAbort = FALSE;
        ClearPendingSample();
    }
    return CompleteStateChange(old_state);
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_InterfaceLock);
    const FILTER_STATE old_state = m_State;
    if (m_State == State_Running)
        return S_OK;
    if (!GetInputPin()->IsConnected()) {
        // Nothing will ever arrive: the stream is complete at once.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        m_State = State_Running;
        m_tStart = start;
        return S_OK;
    }
    Ready();
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    if (old_state == State_Stopped) {
        if (IMemAllocator* allocator = m_pInputPin->Allocator())
            allocator->Commit();
    }
    // Comes after the base Run because ScheduleSample computes due times from m_tStart.
    StartStreaming();
    return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD timeout_ms, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    // The timeout answer is a success code, so a caller has to compare with
    // VFW_S_STATE_INTERMEDIATE to notice that the pause still lacks its frame.
    if (!m_evComplete.Wait(timeout_ms)) {
        *state = m_State;
        return VFW_S_STATE_INTERMEDIATE;
    }
    *state = m_State;
    return S_OK;
}

HRESULT CBaseRenderer::BreakConnect() {
    if (m_pInputPin && m_pInputPin->IsConnected() == FALSE)
        return S_FALSE;
    if (m_State != State_Stopped && !m_pInputPin->CanReconnectWhenActive())
        return VFW_E_NOT_STOPPED;
    SetRepaintStatus(FALSE);
    ResetEndOfStream();
    ClearPendingSample();
    return S_OK;
}

// ScheduleSample reads the result: S_OK draws at once, another success code waits for the start
// time, a failure means the sample cannot be scheduled.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end) {
    const HRESULT time_hr = sample->GetTime(start, end);
    if (SUCCEEDED(time_hr)) {
        if (*end < *start)
            return VFW_E_START_TIME_AFTER_END;
    } else {
        // A sample without times is shown at once.
        return S_OK;
    }
    if (!m_pClock)
        return S_OK;
    return ShouldDrawSampleNow(sample, start, end);
}

BOOL CBaseRenderer::ScheduleSample(IMediaSample* sample) {
    if (!sample)
        return FALSE;
    REFERENCE_TIME start = 0, end = 0;
    const HRESULT hr = GetSampleTimes(sample, &start, &end);
    if (FAILED(hr))
        return FALSE;
    if (hr == S_OK) {
        m_RenderEvent.Set();
        return TRUE;
    }
    m_SignalTime = m_tStart.m_time + end;
    // The clock's AdviseTime refuses a due time of zero or less, so such a sample is released
    // here. With m_tStart 5000 and start -8000 the sum is -3000, and it is drawn at once.
    if (start + m_tStart.m_time <= 0) {
        m_RenderEvent.Set();
        return TRUE;
    }
    return SUCCEEDED(m_pClock->AdviseTime(m_tStart, start, m_RenderEvent.Handle(), &m_dwAdvise));
}

void CBaseRenderer::RegisterReceivedSample(IMediaSample* sample) {
    if (m_pPosition)
        m_pPosition->RegisterMediaTime(sample);
}

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* sample) {
    CAutoLock interface_lock(&m_InterfaceLock);
    m_bInReceive = TRUE;
    // The qualified call runs the base pin's checks; a plain Receive would reach the override,
    // which calls the renderer again.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(sample);
    if (hr != S_OK) {
        m_bInReceive = FALSE;
        return E_FAIL;
    }
    // A new format travels with the sample.
    if (m_pInputPin->SampleProps()->pMediaType) {
        const CMediaType type(*m_pInputPin->SampleProps()->pMediaType);
        hr = m_pInputPin->SetMediaType(&type);
        if (FAILED(hr)) {
            m_bInReceive = FALSE;
            return hr;
        }
    }
    CAutoLock sample_lock(&m_RendererLock);
    // Checked under m_RendererLock, so a held sample is never overwritten. Ready lets go of anyone
    // waiting for a pause that this sample will not complete.
    if (m_pMediaSample || m_bEOS || m_bAbort) {
        Ready();
        m_bInReceive = FALSE;
        return E_UNEXPECTED;
    }
    RegisterReceivedSample(sample);
    REFERENCE_TIME start = 0, end = 0;
    // Recorded before scheduling, so a sample that is then dropped still moves the time at which
    // the stream ends. A sample without times leaves the earlier value.
    if (SUCCEEDED(sample->GetTime(&start, &end)))
        m_LastSampleEnd = end;
    if (m_bStreaming && !ScheduleSample(sample)) {
        // Not renderable (bad times, late beyond repair): dropped.
        ++_dropped;
        m_bInReceive = FALSE;
        return VFW_E_SAMPLE_REJECTED;
    }
    // The reference taken here is given back by ClearPendingSample. m_bInReceive stays TRUE on
    // success; Receive clears it.
    m_pMediaSample = sample;
    sample->AddRef();
    if (!m_bStreaming)
        SetRepaintStatus(TRUE);
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample) {
    HRESULT hr = PrepareReceive(sample);
    if (FAILED(hr)) {
        if (hr == VFW_E_SAMPLE_REJECTED)
            return S_OK;
        // Stopped or flushing: the upstream filter learns it from the pin's state.
        return m_pInputPin->CheckStreaming() == S_OK ? S_OK : m_pInputPin->CheckStreaming();
    }
    if (m_State == State_Paused) {
        PrepareRender();
        // Cleared before asking for the locks: a flush holds them while it spins on this flag, and
        // the two threads would wait for each other.
        m_bInReceive = FALSE;
        // The first frame is shown before the pause is complete, so that whoever waits for the
        // pause (after a seek, say) never finds the frame from before. A flush or stop takes both
        // locks; holding them here, a sample that a flush took back while this thread waited is
        // neither shown nor counted as the pause's frame.
        CAutoLock interface_lock(&m_InterfaceLock);
        if (m_State == State_Stopped)
            return S_OK;
        CAutoLock sample_lock(&m_RendererLock);
        if (m_pMediaSample != sample)
            return S_OK;
        m_bInReceive = TRUE;
        OnReceiveFirstSample(sample);
        Ready();
    }
    hr = WaitForRenderTime();
    if (FAILED(hr)) {
        m_bInReceive = FALSE;
        return S_OK;
    }
    PrepareRender();
    m_bInReceive = FALSE;
    {
        CAutoLock interface_lock(&m_InterfaceLock);
        if (m_State == State_Stopped)
            return S_OK;
        CAutoLock sample_lock(&m_RendererLock);
        // No lock was held during the wait, so a flush may have taken the sample back; it is drawn
        // only if it is still the held one.
        if (m_pMediaSample == sample) {
            Render(m_pMediaSample);
            ClearPendingSample();
        }
        SendEndOfStream();
        // Clears the event and the cookie, so that the next sample waits for its own time.
        CancelNotification();
    }
    // An end of stream that came while this sample waited completes when the sample has played out.
    WaitForEndOfStreamTime();
    return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime() {
    CAMEvent* events[] = {&m_ThreadSignal, &m_RenderEvent};
    OnWaitStart();
    DWORD result = WAIT_TIMEOUT;
    // The timeout just starts another wait; a paused renderer can stay here for as long as the
    // pause lasts.
    while (result == WAIT_TIMEOUT)
        result = WaitForEvents(events, 2, 10000);
    OnWaitEnd();
    if (result == WAIT_OBJECT_0)
        return VFW_E_STATE_CHANGED;
    return S_OK;
}

HRESULT CBaseRenderer::Render(IMediaSample* sample) {
    if (!sample || !m_bStreaming)
        return S_FALSE;
    REFERENCE_TIME start = 0, end = 0;
    if (m_pClock && SUCCEEDED(sample->GetTime(&start, &end))) {
        REFERENCE_TIME now = 0;
        m_pClock->GetTime(&now);
        SendQuality(now - (m_tStart.m_time + start), start);
    }
    OnRenderStart(sample);
    const HRESULT hr = DoRenderSample(sample);
    OnRenderEnd(sample);
    ++_rendered;
    return hr;
}

void CBaseRenderer::SendQuality(REFERENCE_TIME late, REFERENCE_TIME start) {
    // Only a sample more than a frame late or early is worth telling upstream about.
    constexpr REFERENCE_TIME kSlack = 40 * MILLISECONDS;
    if (late < kSlack && late > -kSlack)
        return;
    Quality q{};
    q.Type = late > 0 ? Famine : Flood;
    // A sample 60 ms late sends Famine with 1000 - 60 = 940; one 950 ms late would give 50 and is
    // raised to 100. An early one sends Flood with 1000.
    q.Proportion = late > 0 ? LONG(std::max<REFERENCE_TIME>(100, 1000 - late / MILLISECONDS)) : 1000;
    q.Late = late;
    q.TimeStamp = start;
    m_pInputPin->PassNotify(q);
}

void CBaseRenderer::StartStreaming() {
    CAutoLock sample_lock(&m_RendererLock);
    if (m_bStreaming)
        return;
    m_bStreaming = TRUE;
    OnStartStreaming();
    if (!m_pMediaSample) {
        // The end of the stream may have come while paused.
        if (m_bEOS && !m_bEOSDelivered)
            NotifyEndOfStream();
        return;
    }
    // The sample cannot be dropped here, since its source thread may already be in
    // WaitForRenderTime. With no advise pending nothing would tell that thread to draw, so the
    // event is set directly.
    if (!ScheduleSample(m_pMediaSample))
        m_RenderEvent.Set();
}

void CBaseRenderer::StopStreaming() {
    CAutoLock sample_lock(&m_RendererLock);
    if (m_bStreaming) {
        m_bStreaming = FALSE;
        OnStopStreaming();
    }
}

void CBaseRenderer::SourceThreadCanWait(BOOL can_wait) {
    if (can_wait)
        m_ThreadSignal.Reset();
    else
        m_ThreadSignal.Set();
}

// Callers hold m_InterfaceLock, a flush m_RendererLock too. The source thread must therefore be
// able to clear m_bInReceive without either lock, and m_ThreadSignal must be set beforehand.
void CBaseRenderer::WaitForReceiveToComplete() {
    while (m_bInReceive)
        fw::graph::SleepMs(1);
}

HRESULT CBaseRenderer::EndOfStream() {
    if (m_State == State_Stopped)
        return S_OK;
    m_bEOS = TRUE;
    if (m_pMediaSample)
        return S_OK;  // completes once the last sample is drawn
    if (m_pPosition)
        m_pPosition->EOS();
    // No frame will come any more, so a pause that waited for one is complete.
    Ready();
    if (m_bStreaming)
        SendEndOfStream();
    return S_OK;
}

HRESULT CBaseRenderer::SendEndOfStream() {
    if (!m_bEOS || m_bEOSDelivered || m_bEOSWaitPending)
        return S_OK;
    // Without a clock or a known end time there is nothing to wait for. While paused nothing is
    // sent; StartStreaming takes care of it.
    if (!m_bStreaming || !m_pClock || m_LastSampleEnd < 0)
        return m_bStreaming ? NotifyEndOfStream() : S_OK;
    // Complete when the last sample has played out, not when it started.
    REFERENCE_TIME now = 0;
    m_pClock->GetTime(&now);
    if (now >= m_tStart.m_time + m_LastSampleEnd)
        return NotifyEndOfStream();
    // Reset before the advise: the clock's thread may fire at once, and a later reset would wipe
    // out that signal.
    m_EndOfStreamEvent.Reset();
    if (FAILED(m_pClock->AdviseTime(m_tStart, m_LastSampleEnd, m_EndOfStreamEvent.Handle(), &m_dwEOSAdvise)))
        return NotifyEndOfStream();
    m_bEOSWaitPending = TRUE;
    return S_OK;
}

void CBaseRenderer::WaitForEndOfStreamTime() {
    {
        CAutoLock sample_lock(&m_RendererLock);
        if (!m_bEOSWaitPending)
            return;
    }
    CAMEvent* events[] = {&m_ThreadSignal, &m_EndOfStreamEvent};
    DWORD result = WAIT_TIMEOUT;
    while (result == WAIT_TIMEOUT) {
        // Pause leaves m_ThreadSignal reset, so it is the 100 ms timeout that lets this thread
        // notice that streaming has ended.
        result = WaitForEvents(events, 2, 100);
        CAutoLock sample_lock(&m_RendererLock);
        // A pause, stop or flush meanwhile decides for itself.
        if (!m_bEOSWaitPending || !m_bStreaming)
            return;
    }
    CAutoLock interface_lock(&m_InterfaceLock);
    CAutoLock sample_lock(&m_RendererLock);
    // The lock was free for a moment after the loop, so a flush or stop may have withdrawn the
    // wait.
    if (!m_bEOSWaitPending)
        return;
    m_bEOSWaitPending = FALSE;
    if (m_pClock && m_dwEOSAdvise)
        m_pClock->Unadvise(m_dwEOSAdvise);
    m_dwEOSAdvise = 0;
    if (result == WAIT_OBJECT_0 + 1 && m_bEOS && m_bStreaming && m_State == State_Running)
        NotifyEndOfStream();
}

HRESULT CBaseRenderer::NotifyEndOfStream() {
    m_bEOSDelivered = TRUE;
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CBaseRenderer::ResetEndOfStream() {
    CAutoLock sample_lock(&m_RendererLock);
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    if (m_bEOSWaitPending && m_pClock && m_dwEOSAdvise)
        m_pClock->Unadvise(m_dwEOSAdvise);
    m_bEOSWaitPending = FALSE;
    m_dwEOSAdvise = 0;
    // A negative value means no end time is known, which SendEndOfStream takes as complete at
    // once.
    m_LastSampleEnd = -1;
}

HRESULT CBaseRenderer::BeginFlush() {
    // The frame that completed the pause is being discarded, so the pause has to be cued again by
    // a new one.
    if (m_State == State_Paused)
        NotReady();
    SourceThreadCanWait(FALSE);
    CancelNotification();
    ClearPendingSample();
    WaitForReceiveToComplete();
    // Tell the graph that an end of stream sent before this flush no longer counts.
    NotifyEvent(EC_RENDERER_FLUSHED, 0, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    // Until this reset, a new sample's wait would end at once with VFW_E_STATE_CHANGED.
    SourceThreadCanWait(TRUE);
    return S_OK;
}

HRESULT CBaseRenderer::Active() {
    return S_OK;
}

HRESULT CBaseRenderer::Inactive() {
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    ClearPendingSample();
    return S_OK;
}

BOOL CBaseRenderer::HaveCurrentSample() {
    CAutoLock sample_lock(&m_RendererLock);
    return m_pMediaSample != nullptr;
}

IMediaSample* CBaseRenderer::GetCurrentSample() {
    CAutoLock sample_lock(&m_RendererLock);
    // Referenced under the lock, before another thread can release it. The caller releases it, and
    // gets null when no sample is held.
    if (m_pMediaSample)
        m_pMediaSample->AddRef();
    return m_pMediaSample;
}

void CBaseRenderer::ClearPendingSample() {
    // Receive and BeginFlush come here with m_RendererLock already held, so the lock must be
    // recursive.
    CAutoLock sample_lock(&m_RendererLock);
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
}

HRESULT CBaseRenderer::CancelNotification() {
    // The advise goes before the event is reset; the other way round the clock could set the event
    // again in between.
    if (m_dwAdvise && m_pClock)
        m_pClock->Unadvise(m_dwAdvise);
    m_dwAdvise = 0;
    m_RenderEvent.Reset();
    return S_OK;
}

void CBaseRenderer::SendRepaint() {
    CAutoLock sample_lock(&m_RendererLock);
    // A held sample will bring a picture by itself. Clearing the status afterwards keeps it to one
    // request until something sets it again.
    if (!m_bAbort && m_bRepaintStatus && !m_pMediaSample && !m_bEOS) {
        NotifyEvent(EC_REPAINT, 0, 0);
        SetRepaintStatus(FALSE);
    }
}
