#pragma once

// The demultiplexer filter's output pins. A video or audio pin carries one elementary stream of the
// core: its delivery thread pulls whole frames, packs them into samples with time stamps (converting
// LPCM byte order on the way) and delivers them. The byte-stream pins ("TS-Data" and "ISO 13818-1")
// take bytes through their ISequentialStream, cut them into samples and hand them to an output queue.
// The pins also keep the position, start and end that the filter's seeking reports.
//
// A pin counts its own references: the filter holds one from creation to the removal of its pins.
// The filter's delivery lock is every pin's pin lock.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interfaces/mpeg_demux.h"
#include "platform/graph/base_filter.h"
#include "platform/graph/output_queue.h"

namespace fw::demux {

class CDemuxNGFilter;

// One of the two gates that let the first video and audio samples of a push-mode run leave together.
// Like a mutex, only its holder can open it again.
class StartGate {
public:
    bool TryTake() { return Take(0); }
    bool Take(DWORD timeout_ms);
    void Release();

private:
    std::mutex _mutex;
    std::condition_variable _opened;
    std::thread::id _holder;
};

struct StartGates {
    StartGate video, audio;
};

// The pin's base and the byte-stream pins.
class CStreamingOutputPin : public CBaseOutputPin, public ISequentialStream {
public:
    CStreamingOutputPin(const char* object_name, CDemuxNGFilter* filter, CCritSec* lock, HRESULT* hr,
                        LPCWSTR name, StartGates* gates);
    ~CStreamingOutputPin() override;

    // The pin's own count; at zero the pin deletes itself.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;
    // IMediaSeeking only on the filter's first output pin, which forwards it to the filter.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    HRESULT QueryInterface(REFIID iid, void** object) override { return NonDelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return NonDelegatingAddRef(); }
    ULONG Release() override { return NonDelegatingRelease(); }

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Always the pin's own allocator, offered downstream read-only.
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // The allocator the pin uses: a memory allocator for byte-stream pins, frame allocators else.
    virtual HRESULT CreateAllocator(IMemAllocator** allocator);

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    // A position change ends the flush, announces the new segment and only then delivers: the
    // delivery thread must not overtake the segment.
    HRESULT EndFlushWithSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // ISequentialStream: data cut into samples; 0 bytes end the stream; a 56-byte time record sets
    // the times of what follows. E_FAIL while unconnected.
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* data, ULONG size, ULONG* written) override;

    // Ties a video or audio pin to stream `index` of `core` and offers its types.
    HRESULT AttachStream(IMPEGDemux2* core, DWORD index);
    // Byte-stream pins: the one type they carry.
    void AddOfferedType(const CMediaType& type);
    // Starts the core stream of an attached, connected pin.
    HRESULT StartStream();
    // Seeks the pin's stream to `relative` (from the stream start) and moves every pin's base time
    // to the sync frame found.
    HRESULT SeekTo(REFERENCE_TIME relative);

    void SetBaseTime(REFERENCE_TIME base) { _base_time = base; }
    // Last delivered time minus the stream start; -1 - start before anything was delivered.
    REFERENCE_TIME CurrentPosition();
    // The core's stream end (less 10) minus the stream start, asked again each time.
    REFERENCE_TIME Duration();
    REFERENCE_TIME StreamStart() const { return _stream_start; }
    REFERENCE_TIME StreamEnd() const { return _stream_end; }
    REFERENCE_TIME LastDelivered();
    DWORD StreamKey() const { return _stream_key; }
    DWORD StreamIndex() const { return _stream_index; }

protected:
    virtual LONG BufferCount() const { return 16; }
    virtual LONG BufferSize() const { return 65536; }
    CDemuxNGFilter* DemuxFilter() const;

private:
    void StartThread();
    void StopThread();
    void DeliveryThread();
    // Delivers a sample under the delivery lock, through the queue when there is one.
    HRESULT DeliverLocked(IMediaSample* sample);
    // The part of a write that is data.
    HRESULT WriteData(const BYTE* data, ULONG size, ULONG* written);

    std::atomic<bool> _checking_type{false};
    std::atomic<bool> _flushing{false};
    // Set while the delivery thread is being stopped: it then ends without an end-of-stream. The
    // filter's state cannot tell, as the thread starts before the filter counts as paused.
    std::atomic<bool> _stopping{false};
    std::atomic<ULONG> _references{0};
    CCritSec _delivery_lock;
    CCritSec _position_lock;
    IMediaSample* _write_sample = nullptr;
    LONG _write_fill = 0;
    REFERENCE_TIME _write_start = kDemuxNoTime;
    REFERENCE_TIME _write_stop = kDemuxNoTime;
    std::atomic<REFERENCE_TIME> _base_time{0};
    IMPEGDemux2* _core = nullptr;  // not held: the filter owns the core and removes the pins first
    DWORD _stream_key = 0;
    DWORD _stream_index = 0;
    std::thread _thread;
    REFERENCE_TIME _last_delivered = -1;
    REFERENCE_TIME _stream_start = 0;
    REFERENCE_TIME _stream_end = 0;
    DWORD _source_bits = 0;
    DWORD _source_channels = 1;
    DWORD _conversion = 0;
    std::vector<CMediaType> _offered;
    ComPtr<IAudioResamplerControl> _resampler;
    std::unique_ptr<COutputQueue> _queue;
    StartGates* _gates;
};

class CVideoOutputPin : public CStreamingOutputPin {
public:
    CVideoOutputPin(CDemuxNGFilter* filter, CCritSec* lock, HRESULT* hr, StartGates* gates)
        : CStreamingOutputPin("video output", filter, lock, hr, u"Video", gates) {}
    HRESULT CreateAllocator(IMemAllocator** allocator) override;

protected:
    LONG BufferCount() const override { return 1024; }
    LONG BufferSize() const override { return 4096; }
};

class CAudioOutputPin : public CStreamingOutputPin {
public:
    CAudioOutputPin(CDemuxNGFilter* filter, CCritSec* lock, HRESULT* hr, StartGates* gates)
        : CStreamingOutputPin("audio output", filter, lock, hr, u"Audio", gates) {}
    HRESULT CreateAllocator(IMemAllocator** allocator) override;

protected:
    LONG BufferCount() const override { return 32; }
    LONG BufferSize() const override { return 8192; }
};

// LPCM byte orders on the way into a sample: 0 copy, 1 reverse each 3 bytes, 2 swap each 2 bytes,
// 5 keep the two high bytes of each 3 (little-endian). The bytes written.
size_t ConvertLpcm(DWORD mode, const BYTE* from, size_t size, BYTE* to);

}  // namespace fw::demux
