/*
 * Passes samples through in place and marks the next one as a discontinuity once `_seek` is set. A
 * request for the seeking interface is answered with the filter's own `_seeking` object, wrapped
 * around whatever the output pin offers.
 */
#include "filters/sources/cutlist/seeker_filter.h"

namespace fw::cutlist {
namespace {

class SeekerInputPin final : public CTransInPlaceInputPin {
public:
    SeekerInputPin(CTransInPlaceFilter* filter, HRESULT* hr)
        : CTransInPlaceInputPin("SeekerInputPin", filter, hr, u"SeekerInputPin") {}

    HRESULT QueryId(LPWSTR* id) override { return AMGetWideString(u"In", id); }
    // Answers with 4-byte alignment by itself, without asking the downstream pin as the base class
    // does; the other fields keep the caller's values.
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
        if (!props)
            return E_POINTER;
        props->cbAlign = 4;
        return S_OK;
    }
};

}  // namespace

// The final `false` tells the base class that sample data is not altered, so a read-only allocator
// can be shared without copying.
SeekerFilter::SeekerFilter(IUnknown* outer, HRESULT* hr)
    : CTransInPlaceFilter("Seeker", outer, CLSID_SeekerFilter, hr, false) {}

CBasePin* SeekerFilter::CreatePin(int index) {
    // The first call makes both pins whichever index it asks for; later calls return the same
    // pair, and an index other than 0 or 1 gives null.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new SeekerInputPin(this, &hr);
        m_pOutput = new CTransInPlaceOutputPin("Seeker output", this, &hr, u"Output");
    }
    return index == 0 ? static_cast<CBasePin*>(m_pInput) : index == 1 ? static_cast<CBasePin*>(m_pOutput) : nullptr;
}

HRESULT SeekerFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == IMediaSeeking::kIid) {
        *object = nullptr;
        CBasePin* output = GetPin(1);
        if (!output)
            return E_NOINTERFACE;
        IMediaSeeking* upstream = nullptr;
        const HRESULT hr = output->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(&upstream));
        if (FAILED(hr))
            return hr;
        // The output pin keeps its pass-through for as long as this filter lives, and a count on
        // it is a count on this filter: kept, the filter would hold itself and never go.
        upstream->Release();
        _seeking._wrapped = upstream;
        *object = static_cast<IMediaSeeking*>(&_seeking);
        // The caller's count goes on the wrapper, as the one on the upstream interface was just
        // given back.
        _seeking.AddRef();
        return hr;
    }
    return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT SeekerFilter::Transform(IMediaSample* sample) {
    // Reading and clearing in one step makes one request mark one sample, and keeps a request that
    // arrives just afterwards for the next.
    if (_seek.exchange(false))
        sample->SetDiscontinuity(TRUE);
    return S_OK;
}

}  // namespace fw::cutlist
