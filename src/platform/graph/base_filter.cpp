/*
 * Runs the filter side of a media graph: a filter moves its pins between stopped, paused and
 * running, and two pins connect by agreeing on a media type and then on a memory allocator.
 * Connect on one pin walks candidate types, calls ReceiveConnection on its peer for a type it
 * accepts itself, and finishes with CompleteConnect, where an output pin settles the allocator.
 * Samples then go from GetDeliveryBuffer through Deliver into the peer's Receive, while end of
 * stream, flush and segment calls go through the peer's IPin. The filter's state, read without a
 * lock, decides whether pins may connect or stream.
 */
#include "platform/graph/base_filter.h"

#include <cstring>

// Text helpers -----------------------------------------------------------------------------------

void CopyWide(WCHAR* target, size_t size, const WCHAR* source) {
    // With no room at all, even the terminator must not be written, so the target stays untouched.
    if (size == 0)
        return;
    size_t i = 0;
    // A null source gives an empty string. The bound i + 1 < size keeps one place for the
    // terminator: with size 4 and "abcde", i stops at 3 and the target holds "abc" and a zero.
    if (source)
        for (; i + 1 < size && source[i]; ++i)
            target[i] = source[i];
    target[i] = 0;
}

// The result comes from the COM task allocator, so the caller frees it with CoTaskMemFree. A null
// text is treated like an empty one and still yields a valid, terminated string.
HRESULT AMGetWideString(LPCWSTR text, LPWSTR* copy) {
    if (!copy)
        return E_POINTER;
    size_t length = 0;
    while (text && text[length])
        ++length;
    *copy = static_cast<LPWSTR>(CoTaskMemAlloc((length + 1) * sizeof(WCHAR)));
    if (!*copy)
        return E_OUTOFMEMORY;
    // A null text has length 0, so this test also keeps a null pointer out of memcpy.
    if (length)
        std::memcpy(*copy, text, length * sizeof(WCHAR));
    (*copy)[length] = 0;
    return S_OK;
}

// CBaseFilter ------------------------------------------------------------------------------------

CBaseFilter::CBaseFilter(const char* name, IUnknown* outer, CCritSec* lock, REFCLSID clsid, HRESULT*)
    : CUnknown(name, outer), m_clsid(clsid), m_pLock(lock) {}

// The name is the private copy made in JoinFilterGraph and the clock is a counted reference; graph
// and sink are not counted, so they are left alone here.
CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    if (m_pClock)
        m_pClock->Release();
}

// Each cast picks the base subobject that matches the requested interface, since their addresses
// within one filter can differ. Identifiers not listed here are passed on to CUnknown.
HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IBaseFilter::kIid)
        return GetInterface(static_cast<IBaseFilter*>(this), object);
    if (iid == IMediaFilter::kIid)
        return GetInterface(static_cast<IMediaFilter*>(this), object);
    if (iid == IPersist::kIid)
        return GetInterface(static_cast<IPersist*>(this), object);
    if (iid == IAMFilterMiscFlags::kIid)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

HRESULT CBaseFilter::Stop() {
    // Holding the filter lock across the loop keeps other state changes made through these
    // methods, and connections made under the same lock, from running in between.
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            // Unconnected pins are skipped. This matters for the result as well: an output or
            // input pin without an allocator answers Inactive with VFW_E_NO_ALLOCATOR.
            if (pin && pin->IsConnected()) {
                const HRESULT pin_hr = pin->Inactive();
                // A failing pin doesn't end the loop, so the remaining pins still get their
                // Inactive call. The first failure is the one reported: if pins 0 and 2 fail, the
                // caller sees the code from pin 0.
                if (FAILED(pin_hr) && SUCCEEDED(hr))
                    hr = pin_hr;
            }
        }
    }
    // The state becomes stopped even when a pin failed, so a failed result from Stop doesn't mean
    // that the filter is still active.
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated just on the way up from stopped. Going from running to paused changes the
    // state alone, because the pins are active already.
    if (m_State == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                // For an output pin this commits its allocator. A failure ends the method before
                // the state changes, so the filter still reports stopped.
                const HRESULT hr = pin->Active();
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(m_pLock);
    // Stored before any pin starts, so that StreamTime already uses the new start when a pin's Run
    // asks for it. A call on a running filter updates this value too, but doesn't call the pins
    // again.
    m_tStart = start;
    if (m_State == State_Stopped) {
        // A stopped filter passes through the paused state first, so pins see Active before Run.
        // Pause takes the same lock again on this thread, so the lock must allow nested entry.
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_State != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (pin && pin->IsConnected()) {
                const HRESULT hr = pin->Run(start);
                if (FAILED(hr))
                    return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Reports the state at once and ignores the timeout. A filter that completes a state change later
// has to override this to wait or to report an intermediate result.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
    if (!state)
        return E_POINTER;
    *state = m_State;
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(m_pLock);
    // The new clock is counted before the old one is released, so passing the clock that is
    // already set can't drop its last reference. A null clock is allowed and leaves the filter
    // without one.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *clock = m_pClock;
    // The caller receives its own reference and must release it. Without a clock the result is a
    // null pointer together with S_OK.
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (!pins)
        return E_POINTER;
    auto* made = new CEnumPins(this, nullptr);
    // This reference belongs to the caller. The enumerator in turn holds a reference on the
    // filter, so the filter outlives it.
    made->AddRef();
    *pins = made;
    return S_OK;
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
    if (!pin || !id)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* candidate = GetPin(i);
        // The id is the pin's name, the same text that QueryId hands out, compared in full and
        // with case. With two pins of the same name, the lower index wins.
        if (candidate && std::u16string_view(candidate->Name()) == std::u16string_view(id)) {
            *pin = candidate;
            candidate->AddRef();
            return S_OK;
        }
    }
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (!info)
        return E_POINTER;
    // The name is null until the filter joins a graph under one; CopyWide turns that into an empty
    // string and cuts a long name to fit the fixed array.
    CopyWide(info->achName, MAX_FILTER_NAME, m_pName);
    info->pGraph = m_pGraph;
    // The pointer in the structure is counted although the filter's own is not, so the caller must
    // release pGraph when it isn't null.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

// Called with a graph on joining and with null on leaving. Either way the old sink and name are
// dropped first, so nothing from an earlier graph remains in use.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
    CAutoLock lock(m_pLock);
    m_pGraph = graph;
    m_pSink = nullptr;
    if (graph) {
        // The graph holds the filter, so the filter keeps its sink without a reference.
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IMediaEventSink::kIid, reinterpret_cast<void**>(&sink)))) {
            m_pSink = sink;
            // QueryInterface added a reference; giving it back avoids a cycle in which graph and
            // filter would keep each other alive.
            sink->Release();
        }
    }
    delete[] m_pName;
    m_pName = nullptr;
    if (name) {
        const size_t length = std::char_traits<char16_t>::length(name);
        m_pName = new WCHAR[length + 1];
        // Copies length + 1 characters, so the terminator comes along with the name.
        std::memcpy(m_pName, name, (length + 1) * sizeof(WCHAR));
    }
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    // The cast to IBaseFilter matters: the filter has several bases, and the receiver of the event
    // needs the address of that interface rather than of the whole object.
    if (code == EC_COMPLETE)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pin, const AM_MEDIA_TYPE* mt) {
    if (!m_pGraph)
        return E_NOINTERFACE;
    // A graph with IFilterGraph2 can be told which type to use. The plain Reconnect below has no
    // such parameter, so there mt is dropped and the pins negotiate afresh.
    ComPtr<IFilterGraph2> graph2;
    if (SUCCEEDED(m_pGraph->QueryInterface(IFilterGraph2::kIid, graph2.ReleaseAndGetVoidAddress())))
        return graph2->ReconnectEx(pin, mt);
    return m_pGraph->Reconnect(pin);
}

HRESULT CBaseFilter::StreamTime(CRefTime& time) {
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    const HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // With a start of 50,000,000 and a clock at 80,000,000, the stream time is 30,000,000 units of
    // 100 ns, or 3 seconds. It is negative while the clock is still before the start.
    time = now - m_tStart.m_time;
    return S_OK;
}

BOOL CBaseFilter::IsActive() {
    CAutoLock lock(m_pLock);
    return m_State != State_Stopped;
}

// Takes no lock, because pins ask this from streaming threads through CheckStreaming; the atomic
// state makes the single read well defined.
BOOL CBaseFilter::IsStopped() {
    return m_State == State_Stopped;
}

// CBasePin ---------------------------------------------------------------------------------------

CBasePin::CBasePin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT*, LPCWSTR pin_name,
                   PIN_DIRECTION direction)
    : CUnknown(object_name, nullptr),
      m_pName(pin_name ? pin_name : u""),
      m_dir(direction),
      m_pLock(lock),
      m_pFilter(filter) {}

CBasePin::~CBasePin() {
    // Releases a peer that is still connected. The pin's own filter is not released, since the pin
    // holds no reference on it.
    if (m_Connected)
        m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IPin::kIid)
        return GetInterface(static_cast<IPin*>(this), object);
    if (iid == IQualityControl::kIid)
        return GetInterface(static_cast<IQualityControl*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// References to a pin are counted on its filter. A client that holds just a pin therefore keeps
// the whole filter alive, and the pin itself must be deleted by its owner, not by its count.
ULONG CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}
ULONG CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

HRESULT CBasePin::Connect(IPin* receive_pin, const AM_MEDIA_TYPE* mt) {
    if (!receive_pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    // Connections are made while stopped, unless the pin was marked with SetReconnectWhenActive.
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    // A null mt means that no type is preferred, which AgreeMediaType must see as a null pointer
    // and not as an empty type.
    const CMediaType partial = mt ? CMediaType(*mt) : CMediaType();
    return AgreeMediaType(receive_pin, mt ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* receive_pin, const CMediaType* partial) {
    // A complete type leaves nothing to search for, so it gets one attempt and its result is
    // final. Null or partial types go on to the two lists.
    if (partial && !partial->IsPartiallySpecified())
        return AttemptConnection(receive_pin, partial);
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < 2; ++i) {
        ComPtr<IEnumMediaTypes> types;
        // The flag picks which list comes first. With FALSE, i = 0 matches and the peer's types
        // are tried before this pin's own; with TRUE, i = 0 doesn't match, so the own types come
        // first and the peer's follow at i = 1.
        const HRESULT enum_hr =
            (i == int(m_bTryMyTypesFirst)) ? receive_pin->EnumMediaTypes(&types) : EnumMediaTypes(&types);
        if (FAILED(enum_hr) || !types)
            continue;
        const HRESULT hr = TryMediaTypes(receive_pin, partial, types.Get());
        if (SUCCEEDED(hr))
            return S_OK;
        // These three codes just say that a type was refused. Other codes tell the caller more, so
        // they replace the general answer.
        if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* receive_pin, const CMediaType* partial, IEnumMediaTypes* types) {
    // Starts from the first type and, with CEnumMediaTypes, also takes up the current version, so
    // the list isn't reported as out of sync.
    if (FAILED(types->Reset()))
        return E_FAIL;
    HRESULT failure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG fetched = 0;
        // The loop ends here when the list runs out or the enumerator fails, for example because
        // the types changed during the walk. It reports the last telling failure, or
        // VFW_E_NO_ACCEPTABLE_TYPES when there was none.
        if (types->Next(1, &mt, &fetched) != S_OK || fetched != 1 || !mt) {
            if (failure == S_OK)
                failure = VFW_E_NO_ACCEPTABLE_TYPES;
            return failure;
        }
        CMediaType candidate(*mt);
        // The enumerator handed over ownership of mt. It can be freed now because candidate has
        // its own copy.
        DeleteMediaType(mt);
        if (!partial || candidate.MatchesPartial(partial)) {
            const HRESULT hr = AttemptConnection(receive_pin, &candidate);
            if (SUCCEEDED(hr))
                return hr;
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED)
                failure = hr;
        }
    }
}

// Tries one type from start to finish. Success leaves both pins connected; a failure undoes the
// steps taken so far, so that TryMediaTypes can go on with the next type.
HRESULT CBasePin::AttemptConnection(IPin* receive_pin, const CMediaType* mt) {
    HRESULT hr = CheckConnect(receive_pin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(mt);
    // The test is for S_OK exactly, because CheckMediaType may refuse with S_FALSE, which
    // SUCCEEDED would let through.
    if (hr == S_OK) {
        // Set before the type and the peer are dealt with, so that overrides called from here on
        // already see the pin as connected.
        m_Connected = receive_pin;
        m_Connected->AddRef();
        hr = SetMediaType(mt);
        if (SUCCEEDED(hr)) {
            hr = receive_pin->ReceiveConnection(this, mt);
            if (SUCCEEDED(hr)) {
                hr = CompleteConnect(receive_pin);
                if (SUCCEEDED(hr))
                    return hr;
                // The peer has accepted by now and holds this pin as its connection, so it must be
                // told to let go. When ReceiveConnection itself fails, the peer has done its own
                // cleanup.
                receive_pin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        // S_FALSE and the general error codes become one clear refusal; a more specific error from
        // CheckMediaType passes unchanged.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    BreakConnect();
    return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    if (!connector || !mt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const CMediaType type(*mt);
    // A connected pin can change its format here without a disconnect and without the check for a
    // stopped filter. Connection, peer and allocator stay as they are.
    if (m_Connected) {
        // The connected peer offers a new format: accepted when this pin takes it now.
        if (m_Connected != connector)
            return VFW_E_ALREADY_CONNECTED;
        if (CheckMediaType(&type) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return SetMediaType(&type);
    }
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(connector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // From here the steps mirror AttemptConnection, but the connector isn't called back to
    // disconnect: it sees the failure code and undoes its own side.
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    m_Connected = connector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(connector);
        if (SUCCEEDED(hr))
            return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
    return hr;
}

HRESULT CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// Does the work without the lock or the state check of Disconnect, so a caller has to see to both.
HRESULT CBasePin::DisconnectInternal() {
    if (!m_Connected) {
        BreakConnect();
        return S_FALSE;
    }
    // Runs while m_Connected is still set, so overrides can reach the peer. If it fails, as when
    // an allocator can't be decommitted, the connection is kept.
    const HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
    if (!pin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pin = m_Connected;
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Clearing the structure leaves no stray format pointer that a caller might free after the
        // error.
        std::memset(mt, 0, sizeof(*mt));
        return VFW_E_NOT_CONNECTED;
    }
    // The caller gets a copy with its own format block and has to free it.
    return CopyMediaType(mt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
    if (!info)
        return E_POINTER;
    info->pFilter = m_pFilter;
    if (m_pFilter)
        m_pFilter->AddRef();
    CopyWide(info->achName, MAX_PIN_NAME, m_pName.c_str());
    info->dir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
    if (!direction)
        return E_POINTER;
    *direction = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
    return AMGetWideString(m_pName.c_str(), id);
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType type(*mt);
    const HRESULT hr = CheckMediaType(&type);
    // Errors from CheckMediaType are reported as S_FALSE too: the question is just whether the
    // type would be taken.
    return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
    if (!types)
        return E_POINTER;
    auto* made = new CEnumMediaTypes(this, nullptr);
    made->AddRef();
    *types = made;
    return S_OK;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}
HRESULT CBasePin::EndOfStream() {
    return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    m_tStart = start;
    m_tStop = stop;
    m_dRate = rate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

HRESULT CBasePin::SetSink(IQualityControl* sink) {
    CAutoLock lock(m_pLock);
    // The sink isn't counted, so whoever sets it must keep it alive or clear it with null first.
    m_pQSink = sink;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* mt) {
    return m_mt.Set(*mt);
}
HRESULT CBasePin::CheckConnect(IPin* pin) {
    PIN_DIRECTION direction;
    pin->QueryDirection(&direction);
    return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}
HRESULT CBasePin::BreakConnect() {
    return S_OK;
}
HRESULT CBasePin::CompleteConnect(IPin*) {
    return S_OK;
}
// By default a pin offers no types, so negotiation then rests on the types of its peer. A derived
// pin that overrides this must return S_OK for valid positions, as CEnumMediaTypes stops at any
// other code.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
    return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

// Enumerators ------------------------------------------------------------------------------------

CEnumPins::CEnumPins(CBaseFilter* filter, CEnumPins* copy_of)
    : _filter(filter), _version(filter->GetPinVersion()) {
    // A clone takes the version of its source rather than the current one, so it goes out of sync
    // at the same moment as the enumerator it was copied from.
    if (copy_of) {
        _position = copy_of->_position;
        _version = copy_of->_version;
    }
    _filter->AddRef();
}

CEnumPins::~CEnumPins() {
    _filter->Release();
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched) {
    if (!pins)
        return E_POINTER;
    // Without fetched the caller can't learn how many pins came back, so it may ask for one at
    // most.
    if (fetched)
        *fetched = 0;
    else if (count > 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    const int total = _filter->GetPinCount();
    // With 3 pins, position 2 and count 5, one pin is returned, fetched is 1 and the result is
    // S_FALSE. The caller releases the pins it gets.
    while (got < count && _position < total) {
        CBasePin* pin = _filter->GetPin(_position++);
        if (!pin)
            break;
        pin->AddRef();
        pins[got++] = pin;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count) {
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    const int total = _filter->GetPinCount();
    // Landing exactly on the end still counts as success: with 3 pins and position 1, skipping 2
    // gives S_OK, while skipping 3 stops at the end with S_FALSE.
    if (_position + int(count) > total) {
        _position = total;
        return S_FALSE;
    }
    _position += int(count);
    return S_OK;
}

HRESULT CEnumPins::Reset() {
    // Taking the current version makes an enumerator usable again after VFW_E_ENUM_OUT_OF_SYNC.
    _version = _filter->GetPinVersion();
    _position = 0;
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** copy) {
    if (!copy)
        return E_POINTER;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* made = new CEnumPins(_filter, this);
    made->AddRef();
    *copy = made;
    return S_OK;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, CEnumMediaTypes* copy_of)
    : _pin(pin), _version(pin->GetMediaTypeVersion()) {
    if (copy_of) {
        _position = copy_of->_position;
        _version = copy_of->_version;
    }
    // The pin passes this reference on to its filter, which keeps both alive while the enumerator
    // exists.
    _pin->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes() {
    _pin->Release();
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) {
    if (!types)
        return E_POINTER;
    if (fetched)
        *fetched = 0;
    else if (count > 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG got = 0;
    while (got < count) {
        CMediaType mt;
        // The number of types isn't known in advance, so the end is found by asking until the pin
        // answers something other than S_OK.
        if (_pin->GetMediaType(_position, &mt) != S_OK)
            break;
        ++_position;
        AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
        if (!copy)
            break;
        types[got++] = copy;
    }
    if (fetched)
        *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count) {
    if (count == 0)
        return S_OK;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    _position += int(count);
    CMediaType mt;
    // Checks the last type skipped, not the next one. From position 1, skipping 2 moves to 3 and
    // asks for index 2, which exists in a list of three. Returning early for a count of 0 avoids
    // asking for index -1 at the start.
    return _pin->GetMediaType(_position - 1, &mt) == S_OK ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Reset() {
    _position = 0;
    _version = _pin->GetMediaTypeVersion();
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** copy) {
    if (!copy)
        return E_POINTER;
    if (AreWeOutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* made = new CEnumMediaTypes(_pin, this);
    made->AddRef();
    *copy = made;
    return S_OK;
}

// CBaseOutputPin ---------------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                               LPCWSTR pin_name)
    : CBasePin(object_name, filter, lock, hr, pin_name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    // A filter that reconnects while it takes the type makes a connection inside this one, which
    // chose an allocator already: that one is given back before the choice is made again.
    if (m_pAllocator) {
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    // Relies on m_pInputPin, which CheckConnect fetched earlier in the same attempt. If no
    // allocator can be agreed, this failure undoes the whole connection.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    // CheckConnect runs again for each candidate type, so a pointer left from before is released
    // before a new one is fetched.
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = nullptr;
    // The reference gained here is kept for Deliver and is given back in BreakConnect or the
    // destructor. A peer without IMemInputPin can't take samples, so the connection is refused.
    hr = pin->QueryInterface(IMemInputPin::kIid, reinterpret_cast<void**>(&m_pInputPin));
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        // Decommitted while the reference is still held. A failure leaves allocator and input pin
        // in place, and DisconnectInternal then keeps the connection as well.
        const HRESULT hr = m_pAllocator->Decommit();
        if (FAILED(hr))
            return hr;
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    *allocator = nullptr;
    ALLOCATOR_PROPERTIES wanted{};
    // The result is ignored on purpose of the fallback: CBaseInputPin answers E_NOTIMPL, and the
    // zeroed request then stands for no wishes.
    pin->GetAllocatorRequirements(&wanted);
    if (wanted.cbAlign == 0)
        wanted.cbAlign = 1;

    // The first choice is the peer's allocator. It must pass both steps, sizing by
    // DecideBufferSize and acceptance by NotifyAllocator, before it is used.
    HRESULT hr = pin->GetAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &wanted);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    // Whatever the first try left is released before InitAllocator writes to the same pointer, or
    // that reference would be lost.
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    hr = InitAllocator(allocator);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*allocator, &wanted);
        if (SUCCEEDED(hr)) {
            hr = pin->NotifyAllocator(*allocator, FALSE);
            if (SUCCEEDED(hr))
                return S_OK;
        }
    }
    if (*allocator) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    // The code from the second try is returned; the reason why the peer's allocator failed isn't
    // reported.
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
    return CreateMemoryAllocator(allocator);
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                                          DWORD flags) {
    IMemAllocator* allocator = m_pAllocator;
    if (!allocator)
        return VFW_E_NO_ALLOCATOR;
    return allocator->GetBuffer(sample, start, end, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
    IMemInputPin* input = m_pInputPin;
    if (!input)
        return VFW_E_NOT_CONNECTED;
    // Samples go through IMemInputPin, while the stream control calls below use the IPin in
    // m_Connected. Both belong to the same peer.
    return input->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->NewSegment(start, stop, rate);
}

HRESULT CBaseOutputPin::Active() {
    // Pause reaches this for connected pins, so an output pin without an allocator keeps the
    // filter from leaving the stopped state.
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
    // A new run starts without the error left by the last one.
    m_bRunTimeError = FALSE;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

// CBaseInputPin ----------------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char* object_name, CBaseFilter* filter, CCritSec* lock, HRESULT* hr,
                             LPCWSTR pin_name)
    : CBasePin(object_name, filter, lock, hr, pin_name, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator)
        m_pAllocator->Release();
}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IMemInputPin::kIid)
        return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // The allocator is made on the first request and kept, so later calls return the same one
    // until NotifyAllocator replaces it or BreakConnect drops it.
    if (!m_pAllocator) {
        const HRESULT hr = CreateMemoryAllocator(&m_pAllocator);
        if (FAILED(hr))
            return hr;
    }
    *allocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL read_only) {
    if (!allocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counting first matters because the output pin often passes back the allocator it got from
    // GetAllocator; releasing first could destroy it.
    allocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = allocator;
    m_bReadOnly = read_only;
    return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        // Unlike the output pin, a failure to decommit is ignored, so an input pin can always let
        // go of its allocator.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
    if (!sample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    // S_FALSE during a flush also ends here and goes back to the sender, so a derived Receive must
    // go on just for S_OK.
    if (hr != S_OK)
        return hr;

    // IMediaSample2 fills the properties in one call. For other samples the branch below gathers
    // the same fields through the older methods.
    ComPtr<IMediaSample2> sample2;
    if (SUCCEEDED(sample->QueryInterface(IMediaSample2::kIid, sample2.ReleaseAndGetVoidAddress()))) {
        hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        if (FAILED(hr))
            return hr;
    } else {
        m_SampleProps = {};
        m_SampleProps.cbData = sizeof(m_SampleProps);
        if (sample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop) == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        if (sample->GetMediaType(&m_SampleProps.pMediaType) == S_OK) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
            // Kept alive by the sample's own copy below; this one is only for the check.
        }
        if (sample->IsSyncPoint() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (sample->IsPreroll() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        if (sample->IsDiscontinuity() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        m_SampleProps.lActual = sample->GetActualDataLength();
        m_SampleProps.cbBuffer = sample->GetSize();
        sample->GetPointer(&m_SampleProps.pbBuffer);
    }
    // An unchanged type needs no further check, which is the usual case.
    if (!(m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED))
        return S_OK;

    // A new format travels with the sample: the pin must take it, else the stream ends in error.
    const CMediaType type(*m_SampleProps.pMediaType);
    // Without IMediaSample2, GetMediaType returned a copy that this method must free. With it, the
    // pointer still belongs to the sample. The local type stays valid in both cases.
    if (!sample2) {
        DeleteMediaType(m_SampleProps.pMediaType);
        m_SampleProps.pMediaType = nullptr;
    }
    // The new type is checked but not stored: a derived pin that gets S_OK has to look at the
    // type-changed flag and apply the format itself.
    hr = CheckMediaType(&type);
    if (hr == S_OK)
        return S_OK;
    // Set first, so samples that arrive after this are refused with VFW_E_RUNTIME_ERROR until
    // EndFlush or Inactive clears the flag.
    m_bRunTimeError = TRUE;
    EndOfStream();
    m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (!samples || !processed)
        return E_POINTER;
    HRESULT hr = S_OK;
    *processed = 0;
    while (count-- > 0) {
        // The processed count doubles as the index. If the second of three samples returns
        // S_FALSE, processed stays 1 and S_FALSE is returned, so the sender knows where it
        // stopped.
        hr = Receive(samples[*processed]);
        if (hr != S_OK)
            break;
        ++*processed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() {
    // Blocks when a downstream input pin of this filter can, or when the filter has no outputs.
    int outputs = 0;
    const int count = m_pFilter->GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT)
            continue;
        ++outputs;
        IPin* peer = pin->GetConnected();
        if (!peer)
            continue;
        ComPtr<IMemInputPin> input;
        // Errors count as blocking too, since just S_FALSE promises that the peer won't block.
        if (SUCCEEDED(peer->QueryInterface(IMemInputPin::kIid, input.ReleaseAndGetVoidAddress())) &&
            input->ReceiveCanBlock() != S_FALSE)
            return S_OK;
    }
    return outputs == 0 ? S_OK : S_FALSE;
}

HRESULT CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    // From now on CheckStreaming answers S_FALSE, so samples are turned away until EndFlush. A
    // derived pin that holds data or passes flushes downstream must add that itself.
    m_bFlushing = TRUE;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush also ends the error state, so streaming can resume after a refused format without
    // stopping the filter.
    m_bRunTimeError = FALSE;
    return S_OK;
}

HRESULT CBaseInputPin::Notify(IBaseFilter*, Quality) {
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = FALSE;
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    m_bFlushing = FALSE;
    return m_pAllocator->Decommit();
}

HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped() || m_bStopping)
        return VFW_E_WRONG_STATE;
    // Tested before the error flag, so during a flush the sender sees S_FALSE rather than a
    // failure, even after an error.
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::PassNotify(Quality& q) {
    // A sink that was set takes the message alone. Otherwise it goes to the connected output pin,
    // provided that pin offers IQualityControl.
    if (m_pQSink)
        return m_pQSink->Notify(m_pFilter, q);
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_FOUND;
    ComPtr<IQualityControl> upstream;
    if (FAILED(peer->QueryInterface(IQualityControl::kIid, upstream.ReleaseAndGetVoidAddress())))
        return VFW_E_NOT_FOUND;
    return upstream->Notify(m_pFilter, q);
}
