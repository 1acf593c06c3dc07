#include "platform/object/connection.h"

namespace fw {
namespace {

class ConnectionEnumerator final : public ComObject<IEnumConnections> {
public:
    ConnectionEnumerator(std::vector<std::pair<DWORD, ComPtr<IUnknown>>> connections, std::size_t at)
        : _connections(std::move(connections)), _at(at) {}

    HRESULT Next(ULONG count, CONNECTDATA* out, ULONG* fetched) override {
        if (fetched)
            *fetched = 0;
        if (!out)
            return E_POINTER;
        if (count > 1 && !fetched)
            return E_INVALIDARG;
        std::lock_guard lock(_mutex);
        ULONG given = 0;
        for (; given < count && _at < _connections.size(); ++given, ++_at) {
            out[given].dwCookie = _connections[_at].first;
            _connections[_at].second.CopyTo(&out[given].pUnk);
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        std::lock_guard lock(_mutex);
        const std::size_t left = _connections.size() - _at;
        _at += std::min<std::size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        std::lock_guard lock(_mutex);
        _at = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumConnections** copy) override {
        if (!copy)
            return E_POINTER;
        std::lock_guard lock(_mutex);
        auto* made = new (std::nothrow) ConnectionEnumerator(_connections, _at);
        if (!made)
            return E_OUTOFMEMORY;
        made->AddRef();
        *copy = made;
        return S_OK;
    }

private:
    std::mutex _mutex;
    std::vector<std::pair<DWORD, ComPtr<IUnknown>>> _connections;
    std::size_t _at;
};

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
    _container->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie)
        *cookie = 0;
    if (!sink || !cookie)
        return E_POINTER;
    ComPtr<IUnknown> events;
    if (FAILED(sink->QueryInterface(_event_iid, events.ReleaseAndGetVoidAddress())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    std::lock_guard lock(_mutex);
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
    auto* made = new (std::nothrow) ConnectionEnumerator(std::move(copy), 0);
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    *connections = made;
    return S_OK;
}

std::vector<ComPtr<IUnknown>> ConnectionPoint::Sinks() const {
    std::lock_guard lock(_mutex);
    std::vector<ComPtr<IUnknown>> sinks;
    for (const auto& c : _connections)
        sinks.push_back(c.sink);
    return sinks;
}

}  // namespace fw
