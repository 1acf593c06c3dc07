#pragma once

// The skeleton of the audio filters that take one stream on one input pin and make one stream on
// one output pin. The input side gathers every received byte in a queue, cuts it into frames with
// a frame parser and gives each input time stamp to the first frame that starts inside its sample;
// the output side fills delivery buffers from byte runs, stamps them from the count of bytes
// delivered and can change its media type while the graph runs.
//
// A concrete filter derives from CStrmFltr, supplies its two pin classes (derived from
// CStrmInputPinBase and CDynStrmOutputPinBase) and a plain record that describes its input
// stream, and overrides the hooks. Lock order: filter lock, input pin's streaming lock, output
// pin's lock. Samples arrive on the upstream streaming thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "common/codec/data_parser.h"
#include "common/codec/mux_pos_pass_thru.h"
#include "common/codec/params.h"
#include "platform/graph/base_filter.h"

class CStrmFltrBase;
class CStrmInputPinBase;
class CDynStrmOutputPinBase;

// "Handled, nothing to do": a success that callers tell apart from S_OK only when they must.
inline constexpr HRESULT kStrmNothingToDo = MakeHResult(0x23008001);

// A pin whose reference count is its own: holding a pin neither keeps its filter alive nor deletes
// the pin, which lives exactly as long as the filter. The count takes no lock: a peer counts the pin
// while it holds its own filter's lock (connecting, disconnecting), so taking this filter's lock here
// would order the two filters' locks both ways. CheckMediaType does not re-enter itself.
template <class PinBase>
class CUBasePin : public PinBase {
public:
    template <class... Args>
    explicit CUBasePin(Args&&... args) : PinBase(std::forward<Args>(args)...) {}

    ULONG NonDelegatingAddRef() override { return ULONG(++_references); }
    // Never below zero.
    ULONG NonDelegatingRelease() override {
        LONG count = _references.load();
        while (count > 0 && !_references.compare_exchange_weak(count, count - 1)) {
        }
        return ULONG(count > 0 ? count - 1 : 0);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        CAutoLock guard(this->m_pLock);
        if (_checking) return S_OK;
        _checking = true;
        const HRESULT hr = DoCheckMediaType(mt);
        _checking = false;
        return hr;
    }
    virtual HRESULT DoCheckMediaType(const CMediaType* mt) = 0;

    // Held for the whole of a sample's processing and for the state changes that touch streaming.
    CCritSec& StreamingLock() { return _streaming; }

protected:
    CCritSec _streaming;

private:
    std::atomic<LONG> _references{0};
    bool _checking = false;
};

// The owning filter as its framework type.
template <class Pin>
class ImplStrmFltrBaseOfPin {
public:
    explicit ImplStrmFltrBaseOfPin(CStrmFltrBase* filter) : _owner(filter) {}
    CStrmFltrBase* StrmFilter() const { return _owner; }

private:
    CStrmFltrBase* _owner;
};

// Answers IGetSetParam on an input pin and takes nothing.
class CNullParams final : public IGetSetParam {
public:
    explicit CNullParams(IUnknown* owner) : _owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override { return _owner->QueryInterface(iid, object); }
    ULONG AddRef() override { return _owner->AddRef(); }
    ULONG Release() override { return _owner->Release(); }
    HRESULT SetParam(LONG, LONG) override { return S_OK; }
    HRESULT GetParam(LONG, LONG*) override { return S_OK; }

private:
    IUnknown* _owner;
};

class CUBaseInputPin : public CUBasePin<CBaseInputPin> {
public:
    CUBaseInputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name)
        : CUBasePin<CBaseInputPin>(object_name, filter, lock, hr, name), _params(static_cast<IPin*>(this)) {}

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Set at construction, with a new type, at end of stream, new segment and end of flush and by a
    // discontinuous sample; cleared when the filter takes a sample.
    bool _discontinuity = true;

private:
    CNullParams _params;
};

class CStrmInputPinBase : public CUBaseInputPin, public ImplStrmFltrBaseOfPin<CStrmInputPinBase> {
public:
    CStrmInputPinBase(const char* object_name, CStrmFltrBase* filter, HRESULT* hr, LPCWSTR name);

    HRESULT DoCheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin*) override { return S_OK; }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    virtual HRESULT OnEndOfStream();
    virtual HRESULT OnNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    virtual HRESULT OnBeginFlush();
    virtual HRESULT OnEndFlush();
    // May move *data and *length inside the sample. 0 goes on; 1 refuses the sample (S_FALSE
    // upstream); any other value drops it quietly.
    virtual HRESULT PreprocessSample(IMediaSample* sample, const BYTE** data, long* length, REFERENCE_TIME* start,
                                     REFERENCE_TIME* stop, bool* discontinuity);
};

class CUBaseOutputPin : public CUBasePin<CBaseOutputPin> {
public:
    CUBaseOutputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name)
        : CUBasePin<CBaseOutputPin>(object_name, filter, lock, hr, name) {}
    ~CUBaseOutputPin() override;

    virtual long GetBufferCount() { return 4; }
    virtual long GetBufferSize() = 0;
    virtual HRESULT FlushPending() = 0;

    // The seeking object, once a caller asked for one; null before.
    CMuxPosPassThru* PassThru() const { return _pass_thru.get(); }

protected:
    HRESULT SeekingInterface(REFIID iid, void** object);

    bool _end_of_stream_sent = false;

private:
    std::unique_ptr<CMuxPosPassThru> _pass_thru;
};

class CDynStrmOutputPinBase : public CUBaseOutputPin, public ImplStrmFltrBaseOfPin<CDynStrmOutputPinBase> {
public:
    CDynStrmOutputPinBase(const char* object_name, CStrmFltrBase* filter, HRESULT* hr, LPCWSTR name);
    ~CDynStrmOutputPinBase() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT FlushPending() override;
    // Changes the output type while connected: in place with the downstream pin's consent while
    // active, by reconnecting through the graph while stopped. S_OK when the type is the current one.
    virtual HRESULT ChangeMediaType(const CMediaType* mt);
    // Copies `length` bytes into as many buffers as they need and delivers them all; `start` -1
    // means no new time. S_FALSE after a failed delivery until the next activation or end of flush.
    virtual HRESULT DeliverData(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity);
    virtual HRESULT SetOutputType(const CMediaType* mt);
    // Reads rate and time units from the type (the duration of n units is n x units / rate).
    virtual HRESULT ParseOutputType(const CMediaType* mt) = 0;

    HRESULT GetBuffer(REFERENCE_TIME start, bool discontinuity);
    HRESULT CopyToBuffer(const BYTE* data, long length, long* copied);
    HRESULT CommitBytes(long count, REFERENCE_TIME time);
    HRESULT DeliverPending();
    void ReleasePending();

    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT DoCheckMediaType(const CMediaType* mt) override { return CheckMediaType(mt); }
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;

    // The pin's lock, held for deliveries and format changes.
    CCritSec& OutputLock() { return _streaming; }
    int64_t Rate() const { return _rate; }
    int64_t TimeUnits() const { return _time_units; }

protected:
    int64_t DurationOf(int64_t units) const { return _rate > 0 ? units * _time_units / _rate : 0; }

    std::atomic<bool> _delivery_stopped{false};
    bool _attach_media_type = false;
    REFERENCE_TIME _current_time = -1;
    REFERENCE_TIME _time_base = 0;
    int64_t _delivered = 0;
    int64_t _rate = 1;
    int64_t _time_units = 1;

    struct Pending {
        IMediaSample* sample = nullptr;  // counted
        REFERENCE_TIME start = -1, stop = -1;
        BYTE* data = nullptr;
        long size = 0;
        long used = 0;
    } _pending;
};

// The filter's own lock is its CCritSec base. Holds the streaming state that does not depend on the
// description record; CStrmFltr adds that and the pins.
class CStrmFltrBase : public CCritSec, public CBaseFilter {
public:
    static constexpr size_t kQueueBytes = 20480;

    CStrmFltrBase(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CStrmFltrBase() override;

    virtual IFilterGraph* GetGraph() { return m_pGraph; }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }
    HRESULT Pause() override;
    HRESULT Stop() override;

    virtual HRESULT CheckInputType(const CMediaType* mt) = 0;
    virtual HRESULT SetInputType(const CMediaType* mt) = 0;
    virtual HRESULT ReceiveData(IMediaSample* sample, const BYTE* data, long length, REFERENCE_TIME start,
                                REFERENCE_TIME stop, bool discontinuity);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush() = 0;
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
    // Whether the decoding chain is open (not whether the filter runs).
    bool IsActive() const { return _active; }
    bool IsInputConnected();
    bool IsOutputConnected();
    virtual HRESULT PassNotify(Quality q);
    virtual HRESULT StopOutput();
    virtual HRESULT Activate() = 0;
    virtual HRESULT Deactivate();
    virtual HRESULT DrainInput();
    HRESULT PrepareInputQueue();
    virtual HRESULT CloseStream() { return S_OK; }
    HRESULT AppendInput(const BYTE** data, long* length);
    // The next frame of the queue, or false. After a false frame the queue has moved past it.
    bool FindFrame(tlvnDataParser::FrameDescriptor* frame, bool* again);
    virtual HRESULT ProcessFrames(const BYTE* data, long length, REFERENCE_TIME start, bool discontinuity) = 0;
    HRESULT DeliverFrame(const BYTE* data, long length);

    CStrmInputPinBase* InPin() const { return _input; }
    CDynStrmOutputPinBase* OutPin() const { return _output; }
    void SetParser(tlvnDataParser::CParserIfc* parser) { _parser = parser; }
    tlvnDataParser::CParserIfc* Parser() const { return _parser; }
    tlvnDataParser::CCacheDynParser& Queue() { return _queue; }

protected:
    virtual CStrmInputPinBase* NewInputPin(HRESULT* hr) = 0;
    virtual CDynStrmOutputPinBase* NewOutputPin(HRESULT* hr) = 0;
    void ClearTimeRecords() { _time_records.clear(); }

    // Passed to the hook with the next frame; cleared when the hook takes it.
    bool _discontinuity_pending = true;
    bool _active = false;
    uint64_t _bytes_queued = 0;

private:
    struct TimeRecord {
        uint64_t position;
        REFERENCE_TIME start;
        uint32_t length;
    };

    CStrmInputPinBase* _input = nullptr;
    CDynStrmOutputPinBase* _output = nullptr;
    tlvnDataParser::CCacheDynParser _queue;
    tlvnDataParser::CParserIfc* _parser = nullptr;  // not owned
    std::deque<TimeRecord> _time_records;
};

// `Desc` is a plain record, copied and compared by value.
template <class InputPin, class OutputPin, class Desc>
class CStrmFltr : public CStrmFltrBase {
public:
    CStrmFltr(const char* name, IUnknown* outer, REFCLSID clsid) : CStrmFltrBase(name, outer, clsid) {}

    InputPin* Input() const { return static_cast<InputPin*>(InPin()); }
    OutputPin* Output() const { return static_cast<OutputPin*>(OutPin()); }

    HRESULT SetInputType(const CMediaType* mt) override {
        Desc next{};
        if (FAILED(DescribeType(mt, &next))) return VFW_E_TYPE_NOT_ACCEPTED;
        HRESULT hr;
        if (IsActive()) {
            DrainInput();
            CloseStream();
            hr = OpenStream(&next, true);
        } else {
            hr = OpenStream(&next, true);
            CloseStream();
        }
        if (FAILED(hr)) return VFW_E_TYPE_NOT_ACCEPTED;
        return FAILED(ConfigureOutput(next)) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
    }

    HRESULT Activate() override {
        Desc copy = _desc;
        _active = true;
        HRESULT hr = OpenStream(&copy, true);
        if (SUCCEEDED(hr)) {
            hr = ConfigureOutput(copy);
            ClearTimeRecords();
        }
        if (FAILED(hr)) {
            CloseStream();
            _active = false;
            return hr;
        }
        return S_OK;
    }

    HRESULT EndFlush() override {
        if (!IsStopped() && SUCCEEDED(OpenStream(&_desc, false))) _active = true;
        _discontinuity_pending = true;
        return OutPin()->DeliverEndFlush();
    }

    // Opens the decoding chain for `desc`; `may_retry` lets it fall back to a simpler output and
    // change *desc accordingly. The framework prepares the queue.
    virtual HRESULT OpenStream(Desc* desc, bool may_retry) {
        (void)desc;
        (void)may_retry;
        const HRESULT hr = PrepareInputQueue();
        _discontinuity_pending = true;
        return hr;
    }
    // Fills `desc` from a media type; a failure refuses the type.
    virtual HRESULT DescribeType(const CMediaType* mt, Desc* desc) = 0;
    virtual HRESULT ConfigureOutput(const Desc& desc) {
        _desc = desc;
        return S_OK;
    }

    const Desc& CurrentDesc() const { return _desc; }

protected:
    CStrmInputPinBase* NewInputPin(HRESULT* hr) override { return new InputPin(this, hr); }
    CDynStrmOutputPinBase* NewOutputPin(HRESULT* hr) override { return new OutputPin(this, hr); }

    Desc _desc{};
};
