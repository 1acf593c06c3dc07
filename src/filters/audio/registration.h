#pragma once

// What the audio filter modules share: creating a filter for a class factory and the mapper calls
// that put a filter into the auxiliary category.

#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw::audio {

inline constexpr DWORD kAuxiliaryMerit = 0x200000;

template <class T>
HRESULT CreateAudioFilter(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* made = T::CreateInstance(outer, &hr);
    if (made == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

ComPtr<IFilterMapper2> AudioMapper(HRESULT* hr);
// Creates the category under `category_name`, then registers the filter in it with `setup`.
HRESULT RegisterAuxiliaryFilter(REFCLSID clsid, const char16_t* name, const char16_t* category_name,
                                const REGFILTER2& setup);
// The category stays: other modules register in it too.
HRESULT UnregisterAuxiliaryFilter(REFCLSID clsid, const char16_t* name);

}  // namespace fw::audio
