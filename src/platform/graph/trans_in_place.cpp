#include "platform/graph/trans_in_place.h"

// Input pin --------------------------------------------------------------------------------------

CTransInPlaceInputPin::CTransInPlaceInputPin(const char* object_name, CTransInPlaceFilter* filter,
                                             HRESULT* hr, LPCWSTR name)
    : CTransformInputPin(object_name, filter, hr, name), m_pTIPFilter(filter) {}

HRESULT CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types)
        return E_POINTER;
    // The filter has no types of its own: it offers what the far side offers.
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (!output || !output->IsConnected()) {
        *types = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return output->GetConnected()->EnumMediaTypes(types);
}

HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* mt) {
    HRESULT hr = m_pTIPFilter->CheckInputType(mt);
    if (hr != S_OK)
        return hr;
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output && output->IsConnected())
        return output->GetConnected()->QueryAccept(mt) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTransInPlaceInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output && output->IsConnected()) {
        // Upstream fills the downstream filter's buffers directly.
        IMemInputPin* downstream = output->ConnectedIMemInputPin();
        if (downstream && SUCCEEDED(downstream->GetAllocator(allocator)))
            return S_OK;
    }
    return CBaseInputPin::GetAllocator(allocator);
}

HRESULT CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    m_bReadOnly = read_only;
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output && output->IsConnected() && output->ConnectedIMemInputPin()) {
        IMemInputPin* downstream = output->ConnectedIMemInputPin();
        // A filter that writes must not pass read-only buffers on as writable.
        const BOOL pass_read_only = read_only && !m_pTIPFilter->m_bModifiesData;
        if (SUCCEEDED(downstream->NotifyAllocator(allocator, pass_read_only)))
            output->SetAllocator(allocator);
    }
    return CBaseInputPin::NotifyAllocator(allocator, read_only);
}

HRESULT CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    CTransInPlaceOutputPin* output = m_pTIPFilter->OutputPin();
    if (output && output->IsConnected() && output->ConnectedIMemInputPin())
        return output->ConnectedIMemInputPin()->GetAllocatorRequirements(props);
    return E_NOTIMPL;
}

// Output pin -------------------------------------------------------------------------------------

CTransInPlaceOutputPin::CTransInPlaceOutputPin(const char* object_name, CTransInPlaceFilter* filter,
                                               HRESULT* hr, LPCWSTR name)
    : CTransformOutputPin(object_name, filter, hr, name), m_pTIPFilter(filter) {}

HRESULT CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types)
        return E_POINTER;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    if (!input || !input->IsConnected()) {
        *types = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return input->GetConnected()->EnumMediaTypes(types);
}

HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* mt) {
    // Samples pass through unchanged, so the output carries the input's type.
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    if (!input || !input->IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (!(*mt == input->CurrentMediaType()))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return m_pTIPFilter->CheckInputType(mt);
}

HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    CTransInPlaceInputPin* input = m_pTIPFilter->InputPin();
    IMemAllocator* upstream = input ? input->PeekAllocator() : nullptr;
    if (upstream) {
        const BOOL read_only = input->ReadOnly() && !m_pTIPFilter->m_bModifiesData;
        if (SUCCEEDED(pin->NotifyAllocator(upstream, read_only))) {
            upstream->AddRef();
            *allocator = upstream;
            return S_OK;
        }
    }
    return CBaseOutputPin::DecideAllocator(pin, allocator);
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* allocator) {
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
}

// Filter -----------------------------------------------------------------------------------------

CTransInPlaceFilter::CTransInPlaceFilter(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT*,
                                         bool modifies_data)
    : CTransformFilter(name, outer, clsid), m_bModifiesData(modifies_data) {}

CBasePin* CTransInPlaceFilter::CreatePin(int index) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new CTransInPlaceInputPin("in-place input", this, &hr, u"Input");
        m_pOutput = new CTransInPlaceOutputPin("in-place output", this, &hr, u"Output");
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    // Used only when the two sides could not share: copy into buffers like the upstream ones.
    ALLOCATOR_PROPERTIES wanted = *request;
    IMemAllocator* upstream = InputPin()->PeekAllocator();
    if (upstream)
        upstream->GetProperties(&wanted);
    if (wanted.cBuffers < 1)
        wanted.cBuffers = 1;
    if (wanted.cbBuffer < 1)
        wanted.cbBuffer = LONG(InputPin()->CurrentMediaType().GetSampleSize());
    if (wanted.cbBuffer < 1)
        wanted.cbBuffer = 65536;
    if (wanted.cbAlign < 1)
        wanted.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(&wanted, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < wanted.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION, IPin*) {
    return S_OK;
}

BOOL CTransInPlaceFilter::UsingDifferentAllocators() const {
    return InputPin()->PeekAllocator() != OutputPin()->PeekAllocator();
}

IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* source) {
    IMediaSample* target = nullptr;
    AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
    const HRESULT hr = OutputPin()->GetDeliveryBuffer(
        &target, (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) ? &props->tStart : nullptr,
        (props->dwSampleFlags & AM_SAMPLE_STOPVALID) ? &props->tStop : nullptr, 0);
    if (FAILED(hr))
        return nullptr;
    if (FAILED(CopySample(source, target))) {
        target->Release();
        return nullptr;
    }
    ++_copied;
    return target;
}

HRESULT CTransInPlaceFilter::Receive(IMediaSample* sample) {
    AM_SAMPLE2_PROPERTIES* const props = m_pInput->SampleProps();
    if (props->dwStreamId != AM_STREAM_MEDIA)
        return m_pOutput->Deliver(sample);

    // A type that arrives with the sample is the input's from now on, and the output's too where the
    // filter passes its input's type on; the sample hands it on. Filters that act on a new type read
    // it from the sample themselves.
    AM_MEDIA_TYPE* carried = nullptr;
    if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && sample->GetMediaType(&carried) == S_OK && carried) {
        const CMediaType type(*carried);
        DeleteMediaType(carried);
        const bool passes_type = TypesMatch();
        InputPin()->CurrentMediaType() = type;
        if (passes_type && m_pOutput->IsConnected())
            OutputPin()->CurrentMediaType() = type;
    }

    const bool copy = UsingDifferentAllocators() || (m_bModifiesData && InputPin()->ReadOnly());
    IMediaSample* work = sample;
    if (copy) {
        work = Copy(sample);
        if (!work)
            return E_UNEXPECTED;
    }
    HRESULT hr = Transform(work);
    if (SUCCEEDED(hr)) {
        if (hr == S_OK) {
            hr = m_pOutput->Deliver(work);
            m_bSampleSkipped = FALSE;
        } else {
            m_bSampleSkipped = TRUE;
            if (!m_bQualityChanged) {
                NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
                m_bQualityChanged = TRUE;
            }
            hr = S_OK;
        }
    }
    if (copy)
        work->Release();
    return hr;
}
