#pragma once

// The transform filter of the codec modules' decoders, which may change its output format while
// running: it asks the downstream pin to accept the new type, reconnects it in place and, when the
// new samples are larger, renegotiates the buffers.

#include <atomic>

#include "platform/graph/transform.h"

// The decoders' input pin: a transform input pin with the id "In", which refuses samples while the
// filter is stopped, while its output is unconnected or while flushing.
class CMPEGInputPin : public CTransformInputPin {
public:
    CMPEGInputPin(CTransformFilter* filter, HRESULT* hr) : CTransformInputPin("MPEG input", filter, hr, u"In") {}
};

class CDynTransformFilter;

class CDynTransformOutputPin : public CTransformOutputPin {
public:
    CDynTransformOutputPin(CDynTransformFilter* filter, HRESULT* hr);
    // A type offered while this runs is a request to change format.
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;

private:
    CDynTransformFilter* _filter;
};

class CDynTransformFilter : public CTransformFilter {
public:
    CDynTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid) : CTransformFilter(name, outer, clsid) {}

    CBasePin* CreatePin(int index) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    virtual long GetBufferCount() { return 4; }
    // Default: the sample size of the output's current type.
    virtual long GetBufferSize();

    // Reconnects the running output to `type`, growing the buffers when needed; the first failure,
    // and then nothing changed, or S_OK. The next delivered sample must carry the new type
    // (`m_typeChanged`).
    HRESULT ChangeOutputFormat(const CMediaType& type);
    // The query and the reconnection alone.
    HRESULT ReconnectOutput(const CMediaType& type);

    // A reconnection or a downstream type query is in progress.
    std::atomic<bool> m_inReconnect{false};

private:
    HRESULT QueryDownstream(IPin* connected, const CMediaType& type);
};
