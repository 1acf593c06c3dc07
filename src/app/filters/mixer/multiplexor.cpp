/*
 * A mixer with one output made at construction and inputs added on request through IMultiplexor;
 * the choice of which sample goes next is left to the MixerFilter base.
 */
#include "app/filters/mixer/keyer.h"

namespace fw {

namespace {
std::atomic<int> g_multiplexors{0};
}  // namespace

CUnknown* MultiplexorFilter::CreateInstance(IUnknown* outer, HRESULT* hr) {
    return new (std::nothrow) MultiplexorFilter(outer, hr);
}

MultiplexorFilter::MultiplexorFilter(IUnknown* outer, HRESULT* hr)
    : MixerFilter("MultiplexorFilter", outer, hr, CLSID_MultiplexorFilter, "Mplex", ++g_multiplexors) {
    AddOutputPin(hr);
}

HRESULT MultiplexorFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMultiplexor::kIid)
        return GetInterface(static_cast<IMultiplexor*>(this), object);
    return MixerFilter::NonDelegatingQueryInterface(iid, object);
}

// The base answers E_NOTIMPL; here the failure of AddInputPin, if any, reaches the caller through
// `hr`.
HRESULT MultiplexorFilter::AddPin() {
    HRESULT hr = S_OK;
    AddInputPin(&hr);
    return hr;
}

}  // namespace fw
