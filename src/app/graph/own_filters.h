#pragma once

// Makes one of the program's own filters directly, as the graph wrappers do for the filters that they
// never create by class id.

#include <cstdio>
#include <string>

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

// The same for a filter made with its own constructor arguments: `hr` is what the constructor
// answered; the filter is deleted on failure.
template <class Filter>
ComPtr<IBaseFilter> AdoptOwnFilter(Filter* filter, HRESULT hr) {
    ComPtr<IBaseFilter> out;
    if (!filter)
        return out;
    if (FAILED(hr) || FAILED(filter->NonDelegatingQueryInterface(IBaseFilter::kIid, out.ReleaseAndGetVoidAddress()))) {
        delete filter;
        out.Reset();
    }
    return out;
}

// The name of a repeated element: `base`, a space and the letter of `number`, a counter of the
// process that only grows. The letter runs from A to Z and starts again, so that a long session's
// names stay letters and never run past them into other bytes.
inline std::string LetteredName(const char* base, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "%s %c", base, static_cast<char>('A' + number % 26));
    return name;
}

}  // namespace fw
