/*
 * Keeps the reference count and IUnknown identity of aggregatable objects, plus a process-wide
 * count of live ones. Without an outer object, the owner is the inner IUnknown, so delegated calls
 * end in the NonDelegating methods here. With one, they go to the outer object instead.
 */
#include "platform/object/unknown.h"

namespace {
std::atomic<long> g_live_objects{0};
}

CUnknown::CUnknown(const char* name, IUnknown* outer) : _name(name), _owner(outer ? outer : &_inner) {
    g_live_objects.fetch_add(1, std::memory_order_relaxed);
}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IUnknown::kIid)
        return GetInterface(&_inner, object);
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() {
    return _references.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CUnknown::NonDelegatingRelease() {
    const ULONG left = _references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Resetting the count to 1 lets a temporary reference in the destructor go to 2 and back
    // without reaching 0 and deleting twice.
    if (left == 0) {
        // A destructor that hands out and drops references must not come back here.
        _references.store(1);
        g_live_objects.fetch_sub(1, std::memory_order_relaxed);
        delete this;
    }
    return left;
}

long CUnknown::LiveObjects() {
    return g_live_objects.load();
}

HRESULT GetInterface(IUnknown* iface, void** object) {
    if (!object)
        return E_POINTER;
    *object = iface;
    // A null `iface` still gives S_OK, with `*object` null.
    if (iface)
        iface->AddRef();
    return S_OK;
}
