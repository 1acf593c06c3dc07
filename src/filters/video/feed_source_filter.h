#pragma once

// The stream source filter: one output pin that offers IAsyncReader over a COM stream, read by a
// worker thread of its own in request order.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "common/interfaces/feed_source.h"
#include "platform/graph/base_filter.h"

namespace fw::video {

// Reads of byte ranges of the stream, queued and performed on a worker thread.
class ReadEngine {
public:
    struct Request {
        LONGLONG position;
        LONG length;
        BYTE* buffer;
        IMediaSample* sample;  // the context
        DWORD_PTR user;
        LONG read = 0;
        HRESULT result = VFW_E_TIMEOUT;
    };

    ~ReadEngine();
    // Takes a counted reference; null gives E_FAIL and keeps the old stream.
    HRESULT SetStream(IStream* stream);

    HRESULT Queue(LONGLONG position, LONG length, BYTE* buffer, IMediaSample* sample, DWORD_PTR user);
    HRESULT WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user, LONG* read);
    // Performed at once on the caller's thread, also while flushing.
    HRESULT ReadNow(LONGLONG position, LONG length, BYTE* buffer, IMediaSample* sample, LONG* read);
    LONGLONG Size();
    HRESULT BeginFlush();
    HRESULT EndFlush();

private:
    void Perform(Request& request);
    void Work();

    std::mutex _stream_lock;  // one seek and its read at a time
    IStream* _stream = nullptr;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<Request> _work, _done;
    int _in_flight = 0;
    bool _flushing = false;
    bool _stop = false;
    std::thread _worker;
};

class FeedSourceFilter;

class FeedOutputPin final : public CBasePin, public IAsyncReader {
public:
    FeedOutputPin(FeedSourceFilter* filter, CCritSec* lock, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT CompleteConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    HRESULT RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* props, IMemAllocator** actual) override;
    HRESULT Request(IMediaSample* sample, DWORD_PTR user) override;
    HRESULT WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user) override;
    HRESULT SyncReadAligned(IMediaSample* sample) override;
    HRESULT SyncRead(LONGLONG position, LONG length, BYTE* buffer) override;
    HRESULT Length(LONGLONG* total, LONGLONG* available) override;

private:
    // The byte range of a sample, cut at the end of the stream.
    HRESULT Range(IMediaSample* sample, LONGLONG* position, LONG* length, BYTE** buffer);

    FeedSourceFilter* _filter;
    bool _asked_for_reader = false;
};

class FeedSourceFilter final : public CBaseFilter, public IFeedSource {
public:
    static CUnknown* CreateInstance(IUnknown* outer, HRESULT* hr);
    FeedSourceFilter(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_pin : nullptr; }

    HRESULT SetStream(IStream* stream) override;

    CMediaType Type();
    ReadEngine& Engine() { return _engine; }

private:
    CCritSec _lock;
    ReadEngine _engine;  // before the pin: the pin's calls reach it until the pin is gone
    CMediaType _type;
    FeedOutputPin _pin;
};

}  // namespace fw::video
