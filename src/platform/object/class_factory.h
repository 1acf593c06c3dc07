#pragma once

// Class factories and the class tables that modules publish.

#include <new>
#include <string_view>

#include "platform/object/unknown.h"

struct IClassFactory : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00000001-0000-0000-C000-000000000046}");

    // With `outer` set, `iid` must be IID_IUnknown (else CLASS_E_NOAGGREGATION, as for a class
    // that cannot be aggregated), and the inner object's own IUnknown comes back.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;
};
inline constexpr const IID& IID_IClassFactory = IClassFactory::kIid;

namespace fw {

// Makes a new object of one class and answers `iid` on it. `outer` is the aggregating object, or
// null; a class that cannot be aggregated answers CLASS_E_NOAGGREGATION when it is set.
using CreateFunction = HRESULT (*)(IUnknown* outer, REFIID iid, void** object);

// One row of a module's class table.
struct ClassEntry {
    CLSID clsid;
    std::string_view name;  // for diagnostics and registration
    CreateFunction create;
};

// A factory for one class entry (the factory returned by a module's class-object lookup).
HRESULT CreateClassFactory(const ClassEntry& entry, REFIID iid, void** object);

// Create functions for the two usual shapes of object:
//   - T derives from fw::ComObject<...>: never aggregated.
//   - T derives from CUnknown and has a constructor T(IUnknown* outer, HRESULT* hr).
template <class T>
HRESULT CreatePlain(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    T* made = new (std::nothrow) T();
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// The same for a constructor that takes more after `hr`: T(IUnknown* outer, HRESULT* hr, args...),
// for classes that serve several class ids or layouts.
template <class T, class... Args>
HRESULT CreateAggregatableWith(IUnknown* outer, REFIID iid, void** object, const Args&... args) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    T* made = new (std::nothrow) T(outer, &hr, args...);
    if (!made)
        return E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

template <class T>
HRESULT CreateAggregatable(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatableWith<T>(outer, iid, object);
}

}  // namespace fw
