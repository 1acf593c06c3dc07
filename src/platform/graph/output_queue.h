#pragma once

// A queue in front of a downstream input pin. In queued mode a thread of its own delivers the samples,
// so the caller never blocks on the downstream filter; in direct mode samples go through at once (in
// batches when asked). Auto mode queues exactly when the downstream pin says Receive can block.

#include <deque>
#include <thread>

#include "platform/graph/base_filter.h"

class COutputQueue : public CCritSec {
public:
    // `batch_size` samples go down together (exactly that many when `batch_exact`); `list_size` is the
    // most the queue holds before Receive waits (0: no limit). `priority` is a hint and is not used.
    COutputQueue(IPin* input_pin, HRESULT* hr, BOOL auto_mode = TRUE, BOOL queue = TRUE, LONG batch_size = 1,
                 BOOL batch_exact = FALSE, LONG list_size = 0, DWORD priority = 0, bool flushing_opt = false);
    ~COutputQueue();

    // The queue takes over the caller's reference of each sample.
    HRESULT Receive(IMediaSample* sample);
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed);
    void EOS();
    void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // BeginFlush drops what is queued and passes the flush down; EndFlush passes it down.
    void BeginFlush();
    void EndFlush();
    // Delivers a partial batch now.
    void SendAnyway();
    BOOL IsIdle();
    // Entries waiting in the queue's list (0 in direct mode).
    LONG QueuedCount();
    // Set each time the thread takes a sample off the queue.
    void SetPopEvent(CAMEvent* event) { _pop_event = event; }
    BOOL IsQueued() const { return _queue; }
    // The result of the last delivery: once it fails, everything is dropped until the next flush.
    HRESULT LastResult() const { return _last_result.load(); }

private:
    struct Item {
        enum Kind { kSample, kEndOfStream, kNewSegment, kSendAnyway } kind;
        IMediaSample* sample;
        REFERENCE_TIME start, stop;
        double rate;
    };
    void Worker();
    void DeliverNow(std::vector<IMediaSample*>& batch);
    void FreeSamples();

    ComPtr<IPin> _pin;
    ComPtr<IMemInputPin> _input;
    BOOL _queue;
    LONG _batch_size;
    BOOL _batch_exact;
    LONG _list_size;
    bool _flushing_opt;
    CAMEvent* _pop_event = nullptr;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Item> _items;
    std::vector<IMediaSample*> _batch;  // direct mode
    bool _flushing = false;
    bool _terminate = false;
    bool _delivering = false;
    std::atomic<HRESULT> _last_result{S_OK};
    std::thread _thread;
};
