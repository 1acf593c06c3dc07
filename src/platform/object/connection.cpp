/*
 * Keeps a list of subscribed sinks, each under a cookie, and hands out copies of that list. The
 * mutex guards the list and the cookie counter, and no sink is queried or finally released while
 * it is held, because a sink may call back into the point and the mutex is not recursive.
 */
#include "platform/object/connection.h"

#include "platform/object/vector_enumerator.h"

namespace fw {
namespace {

using Connection = std::pair<DWORD, ComPtr<IUnknown>>;

// CopyTo adds a reference, so whoever receives the CONNECTDATA has to release pUnk.
void GiveConnection(const Connection& connection, CONNECTDATA* out) {
    out->dwCookie = connection.first;
    connection.second.CopyTo(&out->pUnk);
}

using ConnectionEnumerator = VectorEnumerator<IEnumConnections, Connection, CONNECTDATA, GiveConnection>;

}  // namespace

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = _event_iid;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container)
        return E_POINTER;
    *container = _container;
    if (!_container)
        return E_UNEXPECTED;
    // The point itself holds no reference to its container; this one belongs to the caller.
    _container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie)
        *cookie = 0;
    if (!sink || !cookie)
        return E_POINTER;
    ComPtr<IUnknown> events;
    // What is stored is the pointer the sink answered for the event interface, though typed
    // IUnknown.
    if (FAILED(sink->QueryInterface(_event_iid, events.ReleaseAndGetVoidAddress())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(_mutex);
    // Cookies start at 1 and are never reused. Once 0xFFFFFFFF is given out the counter wraps to
    // 0, and every later call is refused.
    if (_next_cookie == 0)
        return CONNECT_E_ADVISELIMIT;
    *cookie = _next_cookie++;
    _connections.push_back({*cookie, std::move(events)});
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    ComPtr<IUnknown> released;  // dropped after the lock, as a sink's release may call back
    {
        std::lock_guard lock(_mutex);
        for (auto it = _connections.begin(); it != _connections.end(); ++it) {
            if (it->cookie != cookie)
                continue;
            // Moved out first, so that erase destroys an empty pointer and the release waits until
            // the lock is gone.
            released = std::move(it->sink);
            _connections.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections)
        return E_POINTER;
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> copy;
    {
        std::lock_guard lock(_mutex);
        for (const auto& c : _connections)
            copy.emplace_back(c.cookie, c.sink);
    }
    // The enumerator works on its own copy, so later changes to the subscriptions do not reach it.
    auto* made = new (std::nothrow) ConnectionEnumerator(std::move(copy), 0);
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    *connections = made;
    return S_OK;
}

// Each copy holds a reference, so a sink that unsubscribes while events are being sent stays
// alive, and may still be called, until the caller drops the vector.
std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
    std::lock_guard lock(_mutex);
    std::vector<ComPtr<IUnknown>> sinks;
    for (const auto& c : _connections)
        sinks.push_back(c.sink);
    return sinks;
}

}  // namespace fw
