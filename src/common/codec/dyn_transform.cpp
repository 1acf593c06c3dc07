#include "common/codec/dyn_transform.h"

#include <algorithm>

#include "platform/graph/errors.h"
#include "platform/object/com_ptr.h"

namespace {

// Raises a flag for a scope and puts back what it was.
class Raised {
public:
    explicit Raised(std::atomic<bool>& flag) : _flag(flag), _was(flag.exchange(true)) {}
    ~Raised() { _flag = _was; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    std::atomic<bool>& _flag;
    bool _was;
};

}  // namespace

CDynTransformOutputPin::CDynTransformOutputPin(CDynTransformFilter* filter, HRESULT* hr)
    : CTransformOutputPin("dynamic transform output", filter, hr, u"Out"), _filter(filter) {}

HRESULT CDynTransformOutputPin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    Raised raised(_filter->m_inReconnect);
    return CTransformOutputPin::QueryAccept(mt);
}

CBasePin* CDynTransformFilter::CreatePin(int index) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new CMPEGInputPin(this, &hr);
        m_pOutput = new CDynTransformOutputPin(this, &hr);
    }
    if (index == 0) return m_pInput;
    if (index == 1) return m_pOutput;
    return nullptr;
}

long CDynTransformFilter::GetBufferSize() {
    return m_pOutput != nullptr ? static_cast<long>(m_pOutput->CurrentMediaType().GetSampleSize()) : 0;
}

HRESULT CDynTransformFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr) return E_POINTER;
    request->cBuffers = std::max<LONG>(request->cBuffers, GetBufferCount());
    if (request->cbAlign == 0) request->cbAlign = 1;
    request->cbBuffer = GetBufferSize();
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr;
    {
        Raised raised(m_inReconnect);
        hr = allocator->SetProperties(request, &actual);
    }
    if (FAILED(hr)) return hr;
    if (actual.cbBuffer < request->cbBuffer || actual.cBuffers < request->cBuffers) return E_INVALIDARG;
    return S_OK;
}

HRESULT CDynTransformFilter::QueryDownstream(IPin* connected, const CMediaType& type) {
    ComPtr<IPinConnection> dynamic;
    if (SUCCEEDED(connected->QueryInterface(IPinConnection::kIid, dynamic.ReleaseAndGetVoidAddress())) &&
        dynamic && dynamic->DynamicQueryAccept(&type) == S_OK) {
        return S_OK;
    }
    const HRESULT hr = connected->QueryAccept(&type);
    return hr == S_OK ? S_OK : (FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED);
}

HRESULT CDynTransformFilter::ReconnectOutput(const CMediaType& type) {
    if (m_pOutput == nullptr || m_pOutput->GetConnected() == nullptr) return VFW_E_NOT_CONNECTED;
    IPin* connected = m_pOutput->GetConnected();
    HRESULT hr = QueryDownstream(connected, type);
    if (hr != S_OK) return hr;
    hr = connected->ReceiveConnection(m_pOutput, &type);
    if (SUCCEEDED(hr)) hr = m_pOutput->SetMediaType(&type);
    return hr;
}

HRESULT CDynTransformFilter::ChangeOutputFormat(const CMediaType& type) {
    Raised raised(m_inReconnect);
    return ChangeOutputType(type);
}
