#pragma once

// Outgoing interfaces: an object publishes one connection point per event interface, and clients
// subscribe a sink to it, receiving a cookie to unsubscribe with.

#include <mutex>
#include <vector>

#include "platform/object/com_ptr.h"

struct IConnectionPointContainer;

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B287-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, CONNECTDATA* connections, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;
};

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // Subscribes `sink`, which must answer the event interface (else CONNECT_E_CANNOTCONNECT).
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not subscribed.
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B285-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    // CONNECT_E_NOCONNECTION when the object has no point for `iid`.
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202);

// The property pages that an object names for a property frame; `pElems` is task memory that the
// caller frees.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetPages(CAUUID* pages) = 0;
};

inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::kIid;
inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::kIid;
inline constexpr const IID& IID_ISpecifyPropertyPages = ISpecifyPropertyPages::kIid;

namespace fw {

// A connection point for one event interface, owned by its container object (whose IUnknown it
// hands out, without holding a reference, so that no cycle forms). Sinks are held until they
// unsubscribe or the point is destroyed. Safe to call from any thread; Sinks() gives a snapshot
// to call events on without holding the point's lock.
class ConnectionPoint final : public ComObject<IConnectionPoint> {
public:
    ConnectionPoint(REFIID event_iid, IConnectionPointContainer* container)
        : _event_iid(event_iid), _container(container) {}

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;

    // The subscribed sinks, each as the event interface.
    std::vector<ComPtr<IUnknown>> Sinks() const;
    const IID& EventIid() const { return _event_iid; }

private:
    struct Connection {
        DWORD cookie;
        ComPtr<IUnknown> sink;
    };

    const IID _event_iid;
    IConnectionPointContainer* _container;
    mutable std::mutex _mutex;
    std::vector<Connection> _connections;
    DWORD _next_cookie = 1;
};

}  // namespace fw
