#include "platform/graph/transform.h"

#include "platform/graph/position.h"

namespace {

// S_OK when the connected downstream pin takes `type` now.
HRESULT QueryDownstream(IPin* connected, const CMediaType& type) {
    ComPtr<IPinConnection> dynamic;
    if (SUCCEEDED(connected->QueryInterface(IPinConnection::kIid, dynamic.ReleaseAndGetVoidAddress())) &&
        dynamic && dynamic->DynamicQueryAccept(&type) == S_OK)
        return S_OK;
    const HRESULT hr = connected->QueryAccept(&type);
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED);
}

}  // namespace

// Input pin --------------------------------------------------------------------------------------

CTransformInputPin::CTransformInputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr,
                                       LPCWSTR name)
    : CBaseInputPin(object_name, filter, &filter->m_csFilter, hr, name), m_pTransformFilter(filter) {}

HRESULT CTransformInputPin::QueryId(LPWSTR* id) {
    return AMGetWideString(u"In", id);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin) {
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receive_pin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receive_pin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt) {
    HRESULT hr = m_pTransformFilter->CheckInputType(mt);
    if (hr != S_OK)
        return hr;
    // With the output connected, the new input must still give its output type, or one that the
    // filter follows it with and the downstream pin takes.
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!output || !output->IsConnected())
        return S_OK;
    hr = m_pTransformFilter->CheckTransform(mt, &output->CurrentMediaType());
    if (hr == S_OK)
        return hr;
    CMediaType next;
    if (m_pTransformFilter->NewOutputType(mt, &next) != S_OK ||
        m_pTransformFilter->CheckTransform(mt, &next) != S_OK)
        return hr;
    return QueryDownstream(output->GetConnected(), next) == S_OK ? S_OK : hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    hr = m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
    if (FAILED(hr))
        return hr;
    // A new input that the connected output no longer fits moves the output on with it.
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!IsConnected() || !output || !output->IsConnected())
        return hr;
    CMediaType next;
    if (m_pTransformFilter->NewOutputType(mt, &next) != S_OK ||
        m_pTransformFilter->CheckTransform(mt, &output->CurrentMediaType()) == S_OK)
        return hr;
    return m_pTransformFilter->ChangeOutputType(next);
}

HRESULT CTransformInputPin::CheckStreaming() {
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (!output || !output->IsConnected())
        return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample) {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK)
        return hr;
    // A type that arrives with the sample becomes the input's when the filter follows input changes;
    // the others look at the sample's type themselves.
    AM_MEDIA_TYPE* carried = nullptr;
    if ((m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && sample->GetMediaType(&carried) == S_OK &&
        carried != nullptr) {
        const CMediaType type(*carried);
        DeleteMediaType(carried);
        CMediaType next;
        if (!(type == m_mt) && m_pTransformFilter->NewOutputType(&type, &next) == S_OK) {
            hr = SetMediaType(&type);
            if (FAILED(hr)) {
                m_bRunTimeError = TRUE;
                m_pTransformFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
        }
    }
    return m_pTransformFilter->Receive(sample);
}

HRESULT CTransformInputPin::EndOfStream() {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

HRESULT CTransformInputPin::EndFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}

// Output pin -------------------------------------------------------------------------------------

CTransformOutputPin::CTransformOutputPin(const char* object_name, CTransformFilter* filter, HRESULT* hr,
                                         LPCWSTR name)
    : CBaseOutputPin(object_name, filter, &filter->m_csFilter, hr, name), m_pTransformFilter(filter) {}

CTransformOutputPin::~CTransformOutputPin() {
    if (m_pPosition)
        m_pPosition->Release();
}

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMediaPosition::kIid || iid == IMediaSeeking::kIid) {
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            auto* pass = new CPosPassThru("transform pass-through", static_cast<IPin*>(this), &hr,
                                          m_pTransformFilter->m_pInput);
            m_pPosition = pass->GetInner();
            m_pPosition->AddRef();
        }
        return m_pPosition->QueryInterface(iid, object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CTransformOutputPin::QueryId(LPWSTR* id) {
    return AMGetWideString(u"Out", id);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin) {
    // The input decides what the output can be.
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return E_UNEXPECTED;
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receive_pin) {
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, receive_pin);
    if (FAILED(hr))
        return hr;
    return CBaseOutputPin::CompleteConnect(receive_pin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    return m_pTransformFilter->DecideBufferSize(allocator, request);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt) {
    const HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput;
    if (!input || !input->IsConnected())
        return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(position, mt);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
    const HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE)
        return hr;
    return m_pTransformFilter->m_pInput->PassNotify(q);
}

// Filter -----------------------------------------------------------------------------------------

CTransformFilter::CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    delete m_pInput;
    delete m_pOutput;
}

CBasePin* CTransformFilter::CreatePin(int index) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new CTransformInputPin("transform input", this, &hr, u"XForm In");
        m_pOutput = new CTransformOutputPin("transform output", this, &hr, u"XForm Out");
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

CBasePin* CTransformFilter::GetPin(int index) {
    return CreatePin(index);
}

HRESULT CTransformFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin || !id)
        return E_POINTER;
    const std::u16string_view name(id);
    CBasePin* found = name == u"In" ? GetPin(0) : name == u"Out" ? GetPin(1) : nullptr;
    if (!found)
        return CBaseFilter::FindPin(id, pin);
    *pin = found;
    found->AddRef();
    return S_OK;
}

HRESULT CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // Before waiting for the streaming thread, whatever it may wait for is ended: the input says that
    // streaming has ended (a thread that waits inside the filter for room sees it), the input's
    // buffers are decommitted (a filter above that waits for one is woken) and so are the output's
    // (this filter's thread, waiting for a buffer that a stopped or failed filter below never gives
    // back, is woken). Only then is the receive lock taken.
    m_pInput->BeginStop();
    m_pInput->Inactive();
    m_pOutput->Inactive();
    CAutoLock receive(&m_csReceive);
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    m_pInput->EndStop();
    return hr;
}

HRESULT CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // Nothing to do.
    } else if (!m_pInput || !m_pInput->IsConnected()) {
        // With no input the filter can only end its stream at once.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        if (m_State == State_Stopped) {
            CAutoLock receive(&m_csReceive);
            hr = StartStreaming();
        }
        if (SUCCEEDED(hr))
            hr = CBaseFilter::Pause();
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out) {
    AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
    const DWORD flags = m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0;
    IMediaSample* sample = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(
        &sample, (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &props->tStart : nullptr,
        (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr,
        flags | ((props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? 0 : AM_GBF_NOTASYNCPOINT));
    *out = sample;
    if (FAILED(hr))
        return hr;

    ComPtr<IMediaSample2> out2;
    if (SUCCEEDED(sample->QueryInterface(IMediaSample2::kIid, out2.ReleaseAndGetVoidAddress()))) {
        AM_SAMPLE2_PROPERTIES out_props{};
        out2->GetProperties(sizeof(out_props), reinterpret_cast<BYTE*>(&out_props));
        out_props.dwTypeSpecificFlags = props->dwTypeSpecificFlags;
        out_props.dwSampleFlags = (out_props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) |
                                  (props->dwSampleFlags & ~AM_SAMPLE_TYPECHANGED);
        out_props.tStart = props->tStart;
        out_props.tStop = props->tStop;
        out2->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId),
                            reinterpret_cast<const BYTE*>(&out_props));
        if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY)
            m_bSampleSkipped = FALSE;
    } else {
        if (props->dwSampleFlags & AM_SAMPLE_TIMEVALID)
            sample->SetTime(&props->tStart, &props->tStop);
        if (props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT)
            sample->SetSyncPoint(TRUE);
        if (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) {
            sample->SetDiscontinuity(TRUE);
            m_bSampleSkipped = FALSE;
        }
        if (props->dwSampleFlags & AM_SAMPLE_PREROLL)
            sample->SetPreroll(TRUE);
    }
    // The frames in between were dropped: the stream jumps here.
    if (m_bSampleSkipped)
        sample->SetDiscontinuity(TRUE);
    LONGLONG media_start = 0, media_end = 0;
    if (in->GetMediaTime(&media_start, &media_end) == S_OK)
        sample->SetMediaTime(&media_start, &media_end);
    if (m_typeChanged.exchange(false))
        sample->SetMediaType(&m_pOutput->CurrentMediaType());
    return S_OK;
}

HRESULT CTransformFilter::ChangeOutputType(const CMediaType& type) {
    if (!m_pOutput || !m_pOutput->GetConnected())
        return VFW_E_NOT_CONNECTED;
    IPin* connected = m_pOutput->GetConnected();
    HRESULT hr = QueryDownstream(connected, type);
    if (hr != S_OK)
        return hr;
    hr = connected->ReceiveConnection(m_pOutput, &type);
    if (SUCCEEDED(hr))
        hr = m_pOutput->SetMediaType(&type);
    if (FAILED(hr))
        return hr;
    m_typeChanged = true;
    return FitOutputBuffers();
}

HRESULT CTransformFilter::FitOutputBuffers() {
    IMemAllocator* allocator = m_pOutput->Allocator();
    IPin* connected = m_pOutput->GetConnected();
    if (!allocator || !connected)
        return S_OK;
    ComPtr<IMemInputPin> input;
    HRESULT hr = connected->QueryInterface(IMemInputPin::kIid, input.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !input)
        return hr;
    ALLOCATOR_PROPERTIES current{};
    hr = allocator->GetProperties(&current);
    if (FAILED(hr))
        return hr;
    if (current.cbBuffer >= LONG(m_pOutput->CurrentMediaType().GetSampleSize()))
        return S_OK;
    ALLOCATOR_PROPERTIES wanted{};
    input->GetAllocatorRequirements(&wanted);
    allocator->Decommit();
    hr = DecideBufferSize(allocator, &wanted);
    if (FAILED(hr))
        return hr;
    hr = allocator->Commit();
    if (FAILED(hr))
        return hr;
    return input->NotifyAllocator(allocator, FALSE);
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) {
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample) {
    AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->InputPin()->Receive(sample);

    IMediaSample* out = nullptr;
    HRESULT hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, out);
    if (FAILED(hr)) {
        out->Release();
        return hr;
    }
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
        m_bSampleSkipped = FALSE;
    } else {
        // S_FALSE: the sample is dropped, and the next one says the stream jumped.
        m_bSampleSkipped = TRUE;
        if (!m_bQualityChanged) {
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
            m_bQualityChanged = TRUE;
        }
        hr = S_OK;
    }
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    return m_pOutput->DeliverEndOfStream();
}
HRESULT CTransformFilter::BeginFlush() {
    return m_pOutput->DeliverBeginFlush();
}
HRESULT CTransformFilter::EndFlush() {
    return m_pOutput->DeliverEndFlush();
}
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (m_pOutput->IsConnected())
        return m_pOutput->DeliverNewSegment(start, stop, rate);
    return S_OK;
}
