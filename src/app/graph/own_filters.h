#pragma once

// Makes one of the program's own filters directly, as the graph wrappers do for the filters that they
// never create by class id.

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw {

// A new `Filter` (constructed with no outer object) as its IBaseFilter; the constructor's failure is
// returned and the object deleted.
template <class Filter>
HRESULT MakeOwnFilter(ComPtr<IBaseFilter>& out) {
    out.Reset();
    HRESULT hr = S_OK;
    auto* filter = new (std::nothrow) Filter(nullptr, &hr);
    if (!filter)
        return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete filter;
        return hr;
    }
    hr = filter->NonDelegatingQueryInterface(IBaseFilter::kIid, out.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        delete filter;
    return hr;
}

}  // namespace fw
