#pragma once

// Copies one stream to any number of outputs without copying data: every output delivers the same
// samples, in the same buffers of the input's allocator, to its own downstream filter. Each output
// delivers through an output queue, which runs a thread of its own when the downstream can block, so
// that one blocked output does not hold up the others (until every shared buffer is queued for it).
//
// Every pin call runs under the one filter lock.

#include <atomic>
#include <memory>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/graph/output_queue.h"
#include "platform/graph/position.h"

namespace fw {

inline constexpr CLSID CLSID_TeeFilter = MakeGuid("{7FD8F2E1-3B4D-11D1-B33D-00A0249C5644}");

struct ITee : IUnknown {
    static constexpr IID kIid = MakeGuid("{7FD8F2E2-3B4D-11D1-B33D-00A0249C5644}");
    // Appends an output ("Output%d", numbers never reused); E_FAIL when it could not be made.
    virtual HRESULT AddPin() = 0;
    // Kept for callers; changes nothing.
    virtual HRESULT DropSamples(LONG first, LONG second, LONG third) = 0;
};
inline constexpr const IID& IID_ITee = ITee::kIid;

class TeeFilter;

class TeeInputPin : public CBaseInputPin {
public:
    TeeInputPin(TeeFilter* filter, HRESULT* hr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT BreakConnect() override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    TeeFilter* _tee;
    bool _in_type_check = false;
};

class TeeOutputPin : public CBaseOutputPin {
public:
    TeeOutputPin(TeeFilter* filter, HRESULT* hr, LPCWSTR name);
    ~TeeOutputPin() override;

    // Each output keeps its own count; see TeeFilter for when it goes.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT Deliver(IMediaSample* sample) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;

    bool HasQueue() const { return _queue != nullptr; }
    ULONG Count() const { return _count; }

private:
    friend class TeeFilter;

    TeeFilter* _tee;
    CPosPassThru* _position = nullptr;  // counted while held
    bool _holds_seeking = false;
    bool _in_type_check = false;
    std::unique_ptr<COutputQueue> _queue;
    ULONG _count = 0;
};

class TeeFilter : public CBaseFilter, public CCritSec, public ITee {
public:
    TeeFilter(IUnknown* outer, HRESULT* hr);
    ~TeeFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT AddPin() override;
    HRESULT DropSamples(LONG first, LONG second, LONG third) override;

    // 0 the input, then the outputs in list order.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    int OutputCount() const { return static_cast<int>(_outputs.size()); }
    TeeOutputPin* Output(int index) const { return _outputs[index]; }
    TeeInputPin* Input() { return &_input; }
    IMemAllocator* SharedAllocator() const { return _allocator; }
    void SetSharedAllocator(IMemAllocator* allocator);
    CCritSec* FilterLock() { return this; }
    // The first pin to ask takes the seeking; true when this pin may.
    bool TakeSeeking();
    void FreeSeeking();
    int UnconnectedOutputs() const;
    // Takes a finished output out of the list and destroys it.
    void RemoveOutput(TeeOutputPin* pin);

private:
    TeeInputPin _input;
    std::vector<TeeOutputPin*> _outputs;
    int _next_output_number = 0;
    std::atomic<LONG> _seeking_free{1};
    IMemAllocator* _allocator = nullptr;  // counted
};

}  // namespace fw
