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

// The byte source that the read engine reads through.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    virtual HRESULT SetPointer(LONGLONG position) = 0;
    // `aligned`: the position, length and buffer are multiples of Alignment().
    virtual HRESULT Read(BYTE* buffer, LONG count, bool aligned, LONG* read) = 0;
    // The total size; the available size goes to `available` when it is given.
    virtual LONGLONG Size(LONGLONG* available = nullptr) = 0;
    // A power of two that positions, lengths and buffer addresses must be multiples of.
    virtual LONG Alignment() = 0;
    // Held for one seek and its read, so that reads on different threads keep their positions.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

// A ByteStream over a COM stream that the host hands in.
class ComStreamAdapter final : public ByteStream {
public:
    ~ComStreamAdapter() override;
    // Takes a counted reference and releases the previous stream; null gives E_FAIL and keeps it.
    HRESULT SetStream(IStream* stream);

    HRESULT SetPointer(LONGLONG position) override;
    HRESULT Read(BYTE* buffer, LONG count, bool aligned, LONG* read) override;
    LONGLONG Size(LONGLONG* available = nullptr) override;
    LONG Alignment() override { return 1; }
    void Lock() override { _lock.lock(); }
    void Unlock() override { _lock.unlock(); }

private:
    std::recursive_mutex _lock;
    IStream* _stream = nullptr;
};

// One queued read of a byte range into a buffer.
struct ReadRequest {
    LONGLONG position;
    LONG length;
    bool aligned;
    BYTE* buffer;
    IMediaSample* sample;  // the context
    DWORD_PTR user;
    LONG read = 0;
    HRESULT result = VFW_E_TIMEOUT;  // until it is performed
};

// Reads of byte ranges of the stream, queued and performed on a worker thread.
class ReadEngine {
public:
    explicit ReadEngine(ByteStream& stream) : _stream(stream) {}
    ~ReadEngine();

    HRESULT Queue(LONGLONG position, LONG length, BYTE* buffer, IMediaSample* sample, DWORD_PTR user);
    HRESULT WaitForNext(DWORD timeout_ms, IMediaSample** sample, DWORD_PTR* user, LONG* read);
    // Performed at once on the caller's thread, also while flushing.
    HRESULT ReadNow(LONGLONG position, LONG length, bool aligned, BYTE* buffer, IMediaSample* sample, LONG* read);
    LONGLONG Size() { return _stream.Size(); }
    LONG Alignment() { return _stream.Alignment(); }
    HRESULT BeginFlush();
    HRESULT EndFlush();

private:
    void Perform(ReadRequest& request);
    void Work();

    ByteStream& _stream;
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<ReadRequest> _work, _done;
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
    ComStreamAdapter _adapter;
    ReadEngine _engine{_adapter};  // before the pin: the pin's calls reach it until the pin is gone
    CMediaType _type;
    FeedOutputPin _pin;
};

}  // namespace fw::video
