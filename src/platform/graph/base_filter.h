#pragma once

// The filter and pin base classes. A filter derives from CBaseFilter and lists its pins; a pin derives
// from CBaseInputPin or CBaseOutputPin and says which types it takes. Negotiation, state changes,
// allocator agreement, flushing and quality messages are done here.
//
// Locks: the filter lock (m_pLock) guards state and connections; streaming threads never take it while
// they deliver. A pin's AddRef and Release go to its filter, so a pin lives as long as its filter.

#include <string>

#include "platform/graph/allocator.h"
#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"
#include "platform/graph/sync.h"

class CBasePin;
class CBaseFilter;

// A stream time with a few helpers.
class CRefTime {
public:
    REFERENCE_TIME m_time = 0;
    CRefTime() = default;
    CRefTime(LONG ms) : m_time(REFERENCE_TIME(ms) * MILLISECONDS) {}
    CRefTime(REFERENCE_TIME time) : m_time(time) {}
    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME time) {
        m_time = time;
        return *this;
    }
    CRefTime& operator+=(const CRefTime& other) {
        m_time += other.m_time;
        return *this;
    }
    CRefTime& operator-=(const CRefTime& other) {
        m_time -= other.m_time;
        return *this;
    }
    LONG Millisecs() const { return LONG(m_time / MILLISECONDS); }
    REFERENCE_TIME GetUnits() const { return m_time; }
};

// Copies at most `size` - 1 characters and a terminator.
void CopyWide(WCHAR* target, size_t size, const WCHAR* source);
// A copy of `text` in task memory.
HRESULT AMGetWideString(LPCWSTR text, LPWSTR* copy);

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMFilterMiscFlags {
public:
    CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT* hr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The pins, by index from 0; the count may change while stopped (bump the pin version then).
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override;
    HRESULT SetSyncSource(IReferenceClock* clock) override;
    HRESULT GetSyncSource(IReferenceClock** clock) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT QueryVendorInfo(LPWSTR* info) override;
    // Renderers answer AM_FILTER_MISC_FLAGS_IS_RENDERER.
    ULONG GetMiscFlags() override { return 0; }

    // Sends an event to the graph's event sink; E_NOTIMPL without one. EC_COMPLETE gets this filter as
    // its second parameter.
    virtual HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    // Asks the graph to reconnect `pin` (with `mt`, when given).
    HRESULT ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* mt);
    // The stream time now: clock time less the run's start; VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(CRefTime& time);

    BOOL IsActive();
    BOOL IsStopped();
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { ++m_PinVersion; }
    CCritSec* GetLock() { return m_pLock; }

protected:
    std::atomic<FILTER_STATE> m_State{State_Stopped};  // read by streaming threads
    IReferenceClock* m_pClock = nullptr;               // counted
    CRefTime m_tStart;
    CLSID m_clsid;
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;            // the name in the graph
    IFilterGraph* m_pGraph = nullptr;    // not counted: the graph holds the filter
    IMediaEventSink* m_pSink = nullptr;  // not counted
    std::atomic<LONG> m_PinVersion{1};
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR pin_name,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    // The filter's count: a pin lives as long as its filter.
    ULONG NonDelegatingAddRef() override;
    ULONG NonDelegatingRelease() override;

    HRESULT Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* mt) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryId(LPWSTR* id) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override = 0;
    HRESULT EndFlush() override = 0;
    // Keeps the segment for CurrentStartTime and friends.
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;
    HRESULT SetSink(IQualityControl* sink) override;

    // Negotiation steps that derived pins override.
    virtual HRESULT CheckMediaType(const CMediaType* mt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* mt);
    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* receive_pin);
    // The types offered, in order: S_OK, VFW_S_NO_MORE_ITEMS past the last, E_INVALIDARG below 0.
    virtual HRESULT GetMediaType(int position, CMediaType* mt);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    void IncrementTypeVersion() { ++m_TypeVersion; }

    // State changes, called by the filter with its lock held.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() {
        m_bRunTimeError = FALSE;
        return S_OK;
    }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected != nullptr; }
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    IPin* GetConnected() const { return m_Connected; }
    CMediaType& CurrentMediaType() { return m_mt; }
    const WCHAR* Name() const { return m_pName.c_str(); }
    PIN_DIRECTION Direction() const { return m_dir; }
    CBaseFilter* Filter() const { return m_pFilter; }

    BOOL CanReconnectWhenActive() const { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(bool can) { m_bCanReconnectWhenActive = can; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    double CurrentRate() const { return m_dRate; }

    HRESULT DisconnectInternal();

protected:
    HRESULT AttemptConnection(IPin* receive_pin, const CMediaType* mt);
    HRESULT TryMediaTypes(IPin* receive_pin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AgreeMediaType(IPin* receive_pin, const CMediaType* partial);

    std::u16string m_pName;
    IPin* m_Connected = nullptr;  // counted
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    std::atomic<BOOL> m_bRunTimeError{FALSE};
    BOOL m_bCanReconnectWhenActive = FALSE;
    BOOL m_bTryMyTypesFirst = FALSE;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;  // not counted
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    CRefTime m_tStart;
    CRefTime m_tStop{MAX_TIME};
    double m_dRate = 1.0;
};

class CEnumPins : public fw::ComObject<IEnumPins> {
public:
    CEnumPins(CBaseFilter* filter, CEnumPins* copy_of);
    ~CEnumPins() override;

    HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumPins** copy) override;

private:
    bool AreWeOutOfSync() { return _filter->GetPinVersion() != _version; }
    CBaseFilter* _filter;  // referenced through its IBaseFilter
    int _position = 0;
    LONG _version;
};

class CEnumMediaTypes : public fw::ComObject<IEnumMediaTypes> {
public:
    CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copy_of);
    ~CEnumMediaTypes() override;

    HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumMediaTypes** copy) override;

private:
    bool AreWeOutOfSync() { return _pin->GetMediaTypeVersion() != _version; }
    CBasePin* _pin;
    int _position = 0;
    LONG _version;
};

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                   LPCWSTR pin_name);
    ~CBaseOutputPin() override;

    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT CheckConnect(IPin* pin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Chooses the allocator: the input pin's, else a new memory allocator, sized by DecideBufferSize.
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
    virtual HRESULT InitAllocator(IMemAllocator** allocator);
    // A sample from the agreed allocator; the times and flags go to GetBuffer unchanged.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                      DWORD flags);
    virtual HRESULT Deliver(IMediaSample* sample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // An output pin takes no stream control calls.
    HRESULT EndOfStream() override { return E_UNEXPECTED; }
    HRESULT BeginFlush() override { return E_UNEXPECTED; }
    HRESULT EndFlush() override { return E_UNEXPECTED; }

    IMemAllocator* Allocator() const { return m_pAllocator; }
    IMemInputPin* InputPin() const { return m_pInputPin; }

protected:
    IMemAllocator* m_pAllocator = nullptr;  // counted
    IMemInputPin* m_pInputPin = nullptr;    // counted
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                  LPCWSTR pin_name);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL read_only) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
    // Checks streaming and a type that changed with the sample; derived pins do the work after it.
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override;
    HRESULT ReceiveCanBlock() override;

    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT Notify(IBaseFilter* sender, Quality q) override;
    HRESULT BreakConnect() override;
    HRESULT Inactive() override;

    // VFW_E_NOT_CONNECTED, VFW_E_WRONG_STATE when stopped or while a stop waits for the streaming
    // thread, S_FALSE while flushing, VFW_E_RUNTIME_ERROR after an error, else S_OK.
    virtual HRESULT CheckStreaming();
    // Called by the filter's stop before it waits for the streaming thread, from any thread: every
    // check from then on says that streaming has ended, so that a thread waiting inside `Receive`
    // (for room, for a buffer, for a filter further on) leaves it. `EndStop` once the filter is stopped.
    void BeginStop() { m_bStopping = TRUE; }
    void EndStop() { m_bStopping = FALSE; }
    // Passes a quality message upstream, to the sink when one was set.
    HRESULT PassNotify(Quality& q);

    BOOL IsReadOnly() const { return m_bReadOnly; }
    BOOL IsFlushing() const { return m_bFlushing; }
    AM_SAMPLE2_PROPERTIES* SampleProps() { return &m_SampleProps; }

protected:
    IMemAllocator* m_pAllocator = nullptr;  // counted
    BOOL m_bReadOnly = FALSE;
    std::atomic<BOOL> m_bFlushing{FALSE};
    std::atomic<BOOL> m_bStopping{FALSE};
    AM_SAMPLE2_PROPERTIES m_SampleProps{};
};

// Registers nothing: filters of this program are registered through the filter mapper by their modules.
struct CFactoryTemplate {
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    fw::CreateFunction m_lpfnNew;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};
