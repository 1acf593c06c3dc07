#pragma once

// Decouples a downstream branch from its upstream thread: a worker delivers the samples received on
// the input, with a bounded number of buffers in flight. While the graph is paused a sample is taken
// only when nothing waits in the queue, so the upstream is held until the graph runs, flushes or stops.

#include <memory>
#include <string>

#include "platform/graph/base_filter.h"
#include "platform/graph/output_queue.h"
#include "platform/graph/position.h"

namespace fw {

inline constexpr CLSID CLSID_QueueFilter = MakeGuid("{55DFC7C1-6A85-11D3-AEAD-00105A5E1DA8}");

struct XOutputBuffering : IUnknown {
    static constexpr IID kIid = MakeGuid("{55DFC7C2-6A85-11D3-AEAD-00105A5E1DA8}");
    virtual HRESULT GetOutputBuffering(LONG* count) = 0;
    // At least 2; takes effect at the next allocator agreement and activation. E_INVALIDARG below.
    virtual HRESULT SetOutputBuffering(LONG count) = 0;
};
inline constexpr const IID& IID_XOutputBuffering = XOutputBuffering::kIid;

class QueueFilter;

class QueueInputPin : public CBaseInputPin {
public:
    QueueInputPin(QueueFilter* filter, HRESULT* hr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT BreakConnect() override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    LONG AgreedCount() const { return _agreed_count; }

private:
    QueueFilter* _queue_filter;
    CCritSec _receive_lock;
    std::atomic<bool> _inactive{false};
    LONG _agreed_count = 0;
    LONG _agreed_size = 0;
};

class QueueOutputPin : public CBaseOutputPin {
public:
    QueueOutputPin(QueueFilter* filter, HRESULT* hr);
    ~QueueOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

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

    // Entries waiting in the queue's list; 0 without a queue.
    int QueuedCount();
    bool HasQueue() const { return _queue != nullptr; }

private:
    QueueFilter* _queue_filter;
    std::unique_ptr<COutputQueue> _queue;
    CPosPassThru* _position = nullptr;  // counted
};

class QueueFilter : public CBaseFilter, public CCritSec, public XOutputBuffering {
public:
    // `name` is the filter's object name; the filter's own name is "Queue%d".
    QueueFilter(const char* name, IUnknown* outer, HRESULT* hr);
    ~QueueFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetOutputBuffering(LONG* count) override;
    HRESULT SetOutputBuffering(LONG count) override;

    // 0 the input, 1 the output.
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    QueueInputPin* Input() { return &_input; }
    QueueOutputPin* Output() { return &_output; }
    IMemAllocator* SharedAllocator() const { return _allocator; }
    void SetSharedAllocator(IMemAllocator* allocator);
    CAMEvent* ProgressEvent() { return _progress.get(); }
    void SignalProgress();
    LONG BufferCount() const { return _buffer_count.load(); }
    bool IsPaused() const { return m_State.load() == State_Paused; }
    // A quality message from downstream, waiting to go upstream with the next sample.
    void StoreQuality(const Quality& q);
    bool TakeQuality(Quality* q);

private:
    friend class QueueOutputPin;

    QueueInputPin _input;
    QueueOutputPin _output;
    IMemAllocator* _allocator = nullptr;  // counted
    std::unique_ptr<CAMEvent> _progress;
    std::mutex _quality_mutex;
    Quality _pending_quality{};
    bool _quality_pending = false;
    std::atomic<LONG> _buffer_count{6};
    int _instance;
    std::string _name;
};

}  // namespace fw
