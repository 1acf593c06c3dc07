#pragma once

// An in-place pass-through with a queue and its own delivery thread between upstream and downstream,
// so that the upstream thread can run ahead by up to about ten buffers. It changes no data.

#include <memory>
#include <string>

#include "platform/graph/output_queue.h"
#include "platform/graph/trans_in_place.h"

namespace fw {

inline constexpr CLSID CLSID_FifoFilter = MakeGuid("{908C8B21-C9BF-11CF-BA1C-0020AFEDAB52}");

struct IFifo : IUnknown {
    static constexpr IID kIid = MakeGuid("{894E2802-5EC3-11D2-9FA4-0060080D6D40}");
    // Entries waiting in the queue; E_UNEXPECTED while the output is not active.
    virtual HRESULT GetQueueLength(LONG* count) = 0;
};
inline constexpr const IID& IID_IFifo = IFifo::kIid;

class FifoFilter;

class FifoInputPin : public CTransInPlaceInputPin {
public:
    FifoInputPin(FifoFilter* filter, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
};

class FifoOutputPin : public CTransInPlaceOutputPin {
public:
    FifoOutputPin(FifoFilter* filter, HRESULT* hr);
    ~FifoOutputPin() override;

    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    COutputQueue* Queue() const { return _queue.get(); }
    int QueuedCount();

private:
    std::unique_ptr<COutputQueue> _queue;
};

class FifoFilter : public CTransInPlaceFilter, public IFifo {
public:
    // The least buffer count of the shared allocator.
    static constexpr LONG kMinBuffers = 10;

    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    FifoFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetQueueLength(LONG* count) override;

    CBasePin* CreatePin(int index) override;
    HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
    HRESULT Transform(IMediaSample*) override { return S_OK; }

    FifoOutputPin* Output() const { return static_cast<FifoOutputPin*>(m_pOutput); }
    FifoInputPin* Input() const { return static_cast<FifoInputPin*>(m_pInput); }

private:
    int _instance;
    std::string _name;
};

}  // namespace fw
