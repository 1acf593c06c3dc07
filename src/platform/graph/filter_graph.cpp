/*
 * Holds a set of filters, connects them into chains and drives them as one: state, clock, seeking
 * and events. Rendering and connecting try the filters already present, then registered ones by
 * merit, and undo each attempt that leads nowhere. State changes visit downstream filters before
 * those that feed them, and seeking goes to the renderers, whose answers are combined. The filter
 * list and the state are guarded by a re-entrant lock, the event queue by a separate mutex, so
 * that filters can report events while the graph is busy with them.
 */
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "platform/graph/graph_objects.h"
#include "platform/object/utf.h"

namespace fw::graph {
namespace {

// Shared by the graphs of the process. While it is null, SetNotifyWindow refuses a window, because
// nothing could deliver the message.
std::atomic<WindowPoster> g_poster{nullptr};

// How far ahead of the clock a run starts, so that every filter is running before its first sample is due.
constexpr REFERENCE_TIME kRunLead = 10 * MILLISECONDS;
// Depth of filter chains that intelligent connection builds between two pins.
constexpr int kMaxChain = 4;

// One queued event. The parameters are passed through as plain numbers, and FreeEventParams has
// nothing to release for them.
struct GraphEvent {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Walks a copy of the filter list made when the enumerator was created. The copy holds references,
// so the filters outlive their removal from the graph, and later additions do not show up here.
class EnumFilters : public fw::ComObject<IEnumFilters> {
public:
    explicit EnumFilters(std::vector<ComPtr<IBaseFilter>> filters, size_t position = 0)
        : _filters(std::move(filters)), _position(position) {}

    HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
        if (!filters)
            return E_POINTER;
        ULONG got = 0;
        // Each filter handed out carries a reference for the caller. Asking for 5 when 3 are left
        // fills three slots, sets fetched to 3 and returns S_FALSE.
        while (got < count && _position < _filters.size()) {
            filters[got] = _filters[_position++].Get();
            filters[got++]->AddRef();
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        // The position is held at the end of the list, which keeps the index valid for Next.
        _position = std::min(_filters.size(), _position + count);
        return _position < _filters.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        _position = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumFilters** copy) override {
        if (!copy)
            return E_POINTER;
        // The copy starts at the same place in the same list and then moves on its own.
        auto* made = new EnumFilters(_filters, _position);
        made->AddRef();
        *copy = made;
        return S_OK;
    }

private:
    std::vector<ComPtr<IBaseFilter>> _filters;
    size_t _position;
};

// Collects the pins into a list first, so that callers can connect and disconnect while they walk
// it. A filter that cannot enumerate its pins counts as one without pins.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (FAILED(filter->EnumPins(&enumerator)) || !enumerator)
        return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched == 0)
            break;
        pins.emplace_back();
        // Next has already added a reference for the caller; Attach takes it over without adding
        // another.
        pins.back().Attach(pin);
    }
    return pins;
}

PIN_DIRECTION DirectionOf(IPin* pin) {
    // A pin that does not answer is treated as an input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

bool IsConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info{};
    ComPtr<IBaseFilter> owner;
    if (SUCCEEDED(pin->QueryPinInfo(&info)))
        owner.Attach(info.pFilter);
    return owner;
}

// The filters of `filter` that its connected output pins feed.
std::vector<ComPtr<IBaseFilter>> DownstreamOf(IBaseFilter* filter) {
    std::vector<ComPtr<IBaseFilter>> result;
    for (auto& pin : PinsOf(filter)) {
        if (DirectionOf(pin.Get()) != PINDIR_OUTPUT)
            continue;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            // A filter fed through two pins is listed twice, which does no harm to StateOrder, the
            // one user of this list.
            if (auto owner = OwnerOf(peer.Get()))
                result.push_back(owner);
        }
    }
    return result;
}

bool IsRendererFilter(IBaseFilter* filter) {
    // The flag that a filter reports about itself settles the matter when set. Otherwise the pins
    // decide: one output pin, connected or not, rules a renderer out, and without outputs at least
    // one input must be connected.
    ComPtr<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IAMFilterMiscFlags::kIid, flags.ReleaseAndGetVoidAddress())) &&
        (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER))
        return true;
    // A filter that takes data and gives none renders it.
    bool connected_input = false;
    for (auto& pin : PinsOf(filter)) {
        if (DirectionOf(pin.Get()) == PINDIR_OUTPUT)
            return false;
        connected_input = connected_input || IsConnected(pin.Get());
    }
    return connected_input;
}

bool HasConnectedInput(IBaseFilter* filter) {
    for (auto& pin : PinsOf(filter))
        if (DirectionOf(pin.Get()) == PINDIR_INPUT && IsConnected(pin.Get()))
            return true;
    return false;
}

// Lock order matters here: _event_mutex may be taken while _lock is held, as ResetCompletion does,
// but code that holds _event_mutex must not go on to take _lock. Methods that change the filters,
// connections or state take _lock, which may be entered again by the same thread.
class FilterGraph final : public CUnknown,
                          public IFilterGraph2,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IMediaSeeking,
                          public IMediaPosition,
                          public IMediaFilter,
                          public IVideoWindow,
                          public IBasicVideo,
                          public IBasicAudio {
public:
    FilterGraph(IUnknown* outer, HRESULT*) : CUnknown("filter graph", outer) {}
    ~FilterGraph() override { ClearAll(); }

    DECLARE_IUNKNOWN

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The three interfaces form one chain of inheritance, so a single pointer to the most
        // derived one serves them all.
        if (iid == IFilterGraph::kIid || iid == IGraphBuilder::kIid || iid == IFilterGraph2::kIid)
            return GetInterface(static_cast<IFilterGraph2*>(this), object);
        if (iid == IMediaControl::kIid)
            return GetInterface(static_cast<IMediaControl*>(this), object);
        if (iid == IMediaEvent::kIid || iid == IMediaEventEx::kIid)
            return GetInterface(static_cast<IMediaEventEx*>(this), object);
        if (iid == IMediaEventSink::kIid)
            return GetInterface(static_cast<IMediaEventSink*>(this), object);
        if (iid == IMediaSeeking::kIid)
            return GetInterface(static_cast<IMediaSeeking*>(this), object);
        if (iid == IMediaPosition::kIid)
            return GetInterface(static_cast<IMediaPosition*>(this), object);
        if (iid == IMediaFilter::kIid || iid == IPersist::kIid)
            return GetInterface(static_cast<IMediaFilter*>(this), object);
        if (iid == IVideoWindow::kIid)
            return GetInterface(static_cast<IVideoWindow*>(this), object);
        if (iid == IBasicVideo::kIid)
            return GetInterface(static_cast<IBasicVideo*>(this), object);
        if (iid == IBasicAudio::kIid)
            return GetInterface(static_cast<IBasicAudio*>(this), object);
        // The mapper is created on the first request and then kept, so later requests reach the
        // same object.
        if (iid == IFilterMapper2::kIid || iid == IFilterMapper::kIid) {
            if (!_mapper &&
                FAILED(CreateFilterMapper(nullptr, IUnknown::kIid, _mapper.ReleaseAndGetVoidAddress())))
                return E_NOINTERFACE;
            return _mapper->QueryInterface(iid, object);
        }
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    // IFilterGraph ---------------------------------------------------------------------------

    HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        if (!filter)
            return E_POINTER;
        CAutoLock lock(&_lock);
        // The same filter object cannot be added twice; a name that is taken, by contrast, is made
        // unique below.
        if (Find(filter) >= 0)
            return VFW_E_DUPLICATE_NAME;
        std::u16string wanted = name ? std::u16string(name) : std::u16string();
        if (wanted.empty())
            wanted = u"Filter";
        std::u16string unique = wanted;
        HRESULT result = S_OK;
        // Tries numbered names until one is free: with "Decoder" and "Decoder 0001" present, a
        // third "Decoder" becomes "Decoder 0002". The search starts from the wanted name each
        // time, so the suffixes do not pile up.
        for (int n = 1; NameTaken(unique); ++n) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, " %04d", n);
            unique = wanted + fw::Utf8ToUtf16(suffix);
            result = VFW_S_DUPLICATE_NAME;
        }
        // Without a name from the caller there was no wish to depart from, so the numbering is not
        // reported.
        if (!name && result == VFW_S_DUPLICATE_NAME)
            result = S_OK;
        // The entry goes in before JoinFilterGraph, so that a filter that calls back from there
        // already finds itself in the graph.
        _filters.push_back({ComPtr<IBaseFilter>(filter), unique});
        // The filter may add filters of its own from here: the lock is re-entrant.
        const HRESULT join_hr = filter->JoinFilterGraph(static_cast<IFilterGraph2*>(this), unique.c_str());
        if (FAILED(join_hr)) {
            // The filter may have added or removed others while joining, so its place is looked up
            // again and not assumed to be the last.
            const int at = Find(filter);
            if (at >= 0)
                _filters.erase(_filters.begin() + at);
            return join_hr;
        }
        // A filter that arrives after the clock was set would otherwise run without it.
        if (_clock)
            filter->SetSyncSource(_clock.Get());
        ++_version;
        return result;
    }

    HRESULT RemoveFilter(IBaseFilter* filter) override {
        if (!filter)
            return E_POINTER;
        CAutoLock lock(&_lock);
        const int at = Find(filter);
        if (at < 0)
            return VFW_E_NOT_FOUND;
        // The list may hold the last reference; this one keeps the filter alive for the calls that
        // follow the erase.
        ComPtr<IBaseFilter> keep(filter);
        if (_state != State_Stopped)
            filter->Stop();
        for (auto& pin : PinsOf(filter)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                // Both ends have to be told, since disconnecting one pin does not disconnect its
                // peer.
                peer->Disconnect();
                pin->Disconnect();
            }
        }
        // The index from above may be stale after the calls to the pins, hence a second lookup.
        _filters.erase(_filters.begin() + Find(filter));
        filter->SetSyncSource(nullptr);
        filter->JoinFilterGraph(nullptr, nullptr);
        if (_clock_filter == filter)
            _clock_filter = nullptr;
        ++_version;
        return S_OK;
    }

    HRESULT EnumFilters(IEnumFilters** filters) override {
        if (!filters)
            return E_POINTER;
        // The word class is needed because this method has the same name as the type and hides it
        // here.
        auto* made = new class EnumFilters(Snapshot());
        made->AddRef();
        *filters = made;
        return S_OK;
    }

    HRESULT FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
        if (!name || !filter)
            return E_POINTER;
        CAutoLock lock(&_lock);
        *filter = nullptr;
        for (auto& entry : _filters) {
            if (entry.name == name) {
                *filter = entry.filter.Get();
                (*filter)->AddRef();
                return S_OK;
            }
        }
        return VFW_E_NOT_FOUND;
    }

    HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
        if (!out || !in)
            return E_POINTER;
        CAutoLock lock(&_lock);
        const HRESULT hr = CheckPins(out, in);
        if (FAILED(hr))
            return hr;
        // Only these two pins are tried, with the caller's type if there is one; no filter is put
        // between them.
        return out->Connect(in, mt);
    }

    HRESULT Reconnect(IPin* pin) override { return ReconnectEx(pin, nullptr); }

    HRESULT Disconnect(IPin* pin) override {
        if (!pin)
            return E_POINTER;
        CAutoLock lock(&_lock);
        return pin->Disconnect();
    }

    HRESULT SetDefaultSyncSource() override {
        CAutoLock lock(&_lock);
        // Withdraws the caller's earlier choice, including the choice of no clock, and picks a
        // clock again at once.
        _clock_chosen = false;
        return ChooseClock();
    }

    // IGraphBuilder --------------------------------------------------------------------------

    HRESULT Connect(IPin* out, IPin* in) override {
        if (!out || !in)
            return E_POINTER;
        CAutoLock lock(&_lock);
        HRESULT hr = CheckPins(out, in);
        if (FAILED(hr))
            return hr;
        // The caller may name the pins in either order; from here on `out` is the output.
        if (DirectionOf(out) == PINDIR_INPUT)
            std::swap(out, in);
        // A direct connection is tried first, so filters are inserted only when the pins cannot
        // agree by themselves.
        if (SUCCEEDED(out->Connect(in, nullptr)))
            return S_OK;
        return ConnectThrough(out, in, kMaxChain) ? S_OK : VFW_E_CANNOT_CONNECT;
    }

    HRESULT Render(IPin* out) override {
        if (!out)
            return E_POINTER;
        CAutoLock lock(&_lock);
        if (DirectionOf(out) != PINDIR_OUTPUT)
            return VFW_E_INVALID_DIRECTION;
        if (IsConnected(out))
            return VFW_E_ALREADY_CONNECTED;
        // Counts outputs further down the chain that found no renderer. If a splitter's video is
        // rendered but its sound is not, the count is 1 and the result is VFW_S_PARTIAL_RENDER.
        int partial = 0;
        if (!RenderPin(out, kMaxChain, false, partial))
            return VFW_E_CANNOT_RENDER;
        return partial ? VFW_S_PARTIAL_RENDER : S_OK;
    }

    HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&_lock);
        ComPtr<IBaseFilter> source;
        // The file path also serves as the wanted name of the source filter.
        HRESULT hr = AddSourceFilter(file, file, &source);
        if (FAILED(hr))
            return hr;
        int rendered = 0, failed = 0, partial = 0;
        for (auto& pin : PinsOf(source.Get())) {
            if (DirectionOf(pin.Get()) != PINDIR_OUTPUT || IsConnected(pin.Get()))
                continue;
            if (RenderPin(pin.Get(), kMaxChain, false, partial))
                ++rendered;
            else
                ++failed;
        }
        // A source of which no pin could be rendered is taken out again, so that a failed call
        // leaves no filter behind.
        if (rendered == 0) {
            RemoveFilter(source.Get());
            return VFW_E_CANNOT_RENDER;
        }
        // Both kinds of loss count as partial: a pin of the source that failed and an output lost
        // further down.
        return (failed || partial) ? VFW_S_PARTIAL_RENDER : S_OK;
    }

    HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR filter_name, IBaseFilter** filter) override {
        if (!file || !filter)
            return E_POINTER;
        *filter = nullptr;
        const CLSID clsid = SourceFilterForFile(file);
        ComPtr<IBaseFilter> source;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                      source.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
        ComPtr<IFileSourceFilter> loader;
        if (FAILED(source.As(&loader)))
            return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
        // The file is loaded before the filter joins the graph, so a file that cannot be opened
        // never enters the list.
        hr = loader->Load(file, nullptr);
        if (FAILED(hr))
            return hr;
        hr = AddFilter(source.Get(), filter_name ? filter_name : file);
        if (FAILED(hr))
            return hr;
        *filter = source.Detach();
        return S_OK;
    }

    HRESULT SetLogFile(DWORD_PTR) override { return S_OK; }
    // Takes no lock on purpose: a build on another thread holds _lock the whole time, and the
    // atomic flag is what reaches it between two candidates.
    HRESULT Abort() override {
        _abort = true;
        return S_OK;
    }
    HRESULT ShouldOperationContinue() override { return _abort ? S_FALSE : S_OK; }

    // IFilterGraph2 --------------------------------------------------------------------------

    HRESULT AddSourceFilterForMoniker(IMoniker* moniker, IBindCtx* context, LPCWSTR name,
                                      IBaseFilter** filter) override {
        if (!moniker || !filter)
            return E_POINTER;
        ComPtr<IBaseFilter> source;
        HRESULT hr =
            moniker->BindToObject(context, nullptr, IBaseFilter::kIid, source.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        hr = AddFilter(source.Get(), name);
        if (FAILED(hr))
            return hr;
        *filter = source.Detach();
        return S_OK;
    }

    HRESULT ReconnectEx(IPin* pin, const AM_MEDIA_TYPE* mt) override {
        if (!pin)
            return E_POINTER;
        CAutoLock lock(&_lock);
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            return VFW_E_NOT_CONNECTED;
        ComPtr<IPin> out(pin), in(peer);
        // Reconnection always starts from the output pin, whichever end the caller has named.
        if (DirectionOf(pin) == PINDIR_INPUT)
            std::swap(out, in);
        // A pin that asks again, from inside its own reconnection, to be reconnected would ask
        // without end once the new type is refused: the nested request fails instead.
        if (!_reconnecting.insert(out.Get()).second)
            return VFW_E_CANNOT_CONNECT;
        // The type has to be saved before Disconnect, after which the pin no longer has it to
        // give.
        CMediaType old_type;
        out->ConnectionMediaType(&old_type);
        HRESULT hr = out->Disconnect();
        if (SUCCEEDED(hr)) {
            in->Disconnect();
            hr = out->Connect(in.Get(), mt);
            if (FAILED(hr)) {
                // Put the old connection back rather than leave the graph broken.
                if (FAILED(out->Connect(in.Get(), &old_type)))
                    out->Connect(in.Get(), nullptr);
            }
        }
        // The mark must go on success and on failure alike, or this pin could never be reconnected
        // again.
        _reconnecting.erase(out.Get());
        // When the new type was refused this is still that failure, even if the old connection is
        // back in place.
        return hr;
    }

    HRESULT RenderEx(IPin* out, DWORD flags, DWORD*) override {
        if (!out)
            return E_POINTER;
        // Without the flag this is an ordinary Render. With it, RenderPin creates no new filters.
        if (!(flags & AM_RENDEREX_RENDERTOEXISTINGRENDERERS))
            return Render(out);
        CAutoLock lock(&_lock);
        int partial = 0;
        return RenderPin(out, kMaxChain, true, partial) ? S_OK : VFW_E_CANNOT_RENDER;
    }

    // IMediaFilter ---------------------------------------------------------------------------

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid)
            return E_POINTER;
        *clsid = CLSID_FilterGraph;
        return S_OK;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        CAutoLock lock(&_lock);
        // The caller's start time is used as it stands, unlike in Run without arguments, which
        // works it out from the clock.
        return RunAt(start);
    }

    HRESULT GetState(DWORD timeout_ms, FILTER_STATE* state) override {
        if (!state)
            return E_POINTER;
        OAFilterState value = 0;
        // INFINITE becomes -1 as a LONG, which the other overload treats as no time limit.
        const HRESULT hr = GetState(LONG(timeout_ms), &value);
        *state = FILTER_STATE(value);
        return hr;
    }

    HRESULT SetSyncSource(IReferenceClock* clock) override {
        CAutoLock lock(&_lock);
        // The clock cannot change under a run, because the start time given to the filters was
        // read from the old one.
        if (_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        _clock = clock;
        // Remembered even for a null clock: a caller that asks for no clock gets none, since Run
        // picks one only when nothing was chosen.
        _clock_chosen = true;
        _clock_filter = nullptr;
        for (auto& entry : _filters)
            entry.filter->SetSyncSource(clock);
        Notify(EC_CLOCK_CHANGED, 0, 0);
        return S_OK;
    }

    HRESULT GetSyncSource(IReferenceClock** clock) override {
        if (!clock)
            return E_POINTER;
        CAutoLock lock(&_lock);
        *clock = _clock.Get();
        if (*clock)
            (*clock)->AddRef();
        return S_OK;
    }

    // IMediaControl --------------------------------------------------------------------------

    HRESULT Run() override {
        CAutoLock lock(&_lock);
        if (_state == State_Running)
            return S_OK;
        if (!_clock_chosen && !_clock)
            ChooseClock();
        // In units of 100 ns: with the clock at 500,000,000 and a pause at 20,000,000 (2 s), start
        // is 500,000,000 + 100,000 - 20,000,000 = 480,100,000. Stream time, which is clock time
        // less start, then reaches 2 s after the lead of 10 ms. Without a clock the start is 0.
        REFERENCE_TIME start = 0;
        if (_clock) {
            REFERENCE_TIME now = 0;
            _clock->GetTime(&now);
            // Stream time goes on from where a pause left it.
            start = now + kRunLead - _paused_at;
        }
        return RunAt(start);
    }

    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        return PauseLocked();
    }

    HRESULT Stop() override {
        CAutoLock lock(&_lock);
        HRESULT result = S_OK;
        // One filter that fails does not keep the others from stopping. The first failure is
        // returned, and the graph counts as stopped either way.
        for (auto& filter : StateOrder()) {
            const HRESULT hr = filter->Stop();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        _state = State_Stopped;
        // The next run begins at stream time zero.
        _paused_at = 0;
        // An empty list switches completion counting off, so a late EC_COMPLETE from a renderer is
        // ignored.
        ResetCompletion({});
        return result;
    }

    HRESULT GetState(LONG timeout_ms, OAFilterState* state) override {
        if (!state)
            return E_POINTER;
        // The references in this list keep the filters alive during the wait, even if one is
        // removed meanwhile.
        std::vector<ComPtr<IBaseFilter>> filters;
        {
            CAutoLock lock(&_lock);
            *state = _state;
            filters = Snapshot();
        }
        // Each filter gets what is left of the time-out; none is waited for under the graph lock.
        const uint64_t deadline = fw::Clock::TickMs64() + uint64_t(std::max<LONG>(0, timeout_ms));
        HRESULT result = S_OK;
        for (auto& filter : filters) {
            // With a time-out of 1000 ms and a first filter that took 300, the second may take
            // 700. Once the deadline has passed, the rest are asked with 0, which only polls them.
            const uint64_t now = fw::Clock::TickMs64();
            const DWORD left = timeout_ms < 0 ? INFINITE : DWORD(now < deadline ? deadline - now : 0);
            FILTER_STATE filter_state;
            const HRESULT hr = filter->GetState(left, &filter_state);
            // A filter still on its way settles the answer for the whole graph. VFW_S_CANT_CUE is
            // only noted, because a later filter may still be on its way or may have failed.
            if (hr == VFW_S_STATE_INTERMEDIATE)
                return hr;
            if (hr == VFW_S_CANT_CUE)
                result = hr;
            if (FAILED(hr))
                return hr;
        }
        return result;
    }

    // The automation form has no playlist argument and goes to the two-argument method above.
    HRESULT RenderFile(BSTR file) override { return RenderFile(file, nullptr); }
    HRESULT AddSourceFilter(BSTR, IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    HRESULT get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }

    HRESULT StopWhenReady() override {
        CAutoLock lock(&_lock);
        const HRESULT hr = PauseLocked();
        if (FAILED(hr))
            return hr;
        // Pausing lets the renderers take their first data, and the wait has no time limit. Its
        // outcome is not looked at, because the graph is stopped in either case.
        OAFilterState state;
        GetState(LONG(INFINITE), &state);
        return Stop();
    }

    // IMediaEventSink ------------------------------------------------------------------------

    HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        // Only the event mutex is taken. A filter's streaming thread may report something while
        // Stop holds _lock and waits for that very thread, and taking _lock here would block both.
        std::lock_guard lock(_event_mutex);
        // A renderer that flushes will play again, so its earlier completion no longer counts and
        // it has to report a new one.
        if (code == EC_RENDERER_FLUSHED) {
            _completed.erase(reinterpret_cast<IBaseFilter*>(param2));
            return S_OK;
        }
        // When a program has cancelled the default handling, this block is skipped and each
        // renderer's own EC_COMPLETE is queued as it came.
        if (code == EC_COMPLETE && !_cancelled.count(EC_COMPLETE)) {
            // One completion for the graph, once every renderer has finished.
            if (!_running_events)
                return S_OK;
            // The pointer serves only as a key. It has to be the same IBaseFilter pointer that the
            // graph stores, or the completion is not counted.
            auto* filter = reinterpret_cast<IBaseFilter*>(param2);
            if (!_expected.count(filter))
                return S_OK;
            _completed.insert(filter);
            // With two renderers the first completion makes 1 of 2 and returns here; the second
            // makes 2 of 2 and queues the one event. A repeat from the same renderer does not
            // raise the count, since the set holds it once.
            if (_completion_sent || _completed.size() < _expected.size())
                return S_OK;
            _completion_sent = true;
            QueueLocked({EC_COMPLETE, S_OK, 0});
            return S_OK;
        }
        // Events that the graph is expected to deal with itself stay out of the queue unless the
        // program has asked for them.
        if (IsDefaultHandled(code) && !_cancelled.count(code))
            return S_OK;
        QueueLocked({code, param1, param2});
        return S_OK;
    }

    // IMediaEvent ----------------------------------------------------------------------------

    HRESULT GetEventHandle(OAEVENT* handle) override {
        if (!handle)
            return E_POINTER;
        *handle = OAEVENT(_event_handle.Handle());
        return S_OK;
    }

    HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeout_ms) override {
        if (!code || !param1 || !param2)
            return E_POINTER;
        std::unique_lock lock(_event_mutex);
        auto ready = [this] { return !_events.empty(); };
        if (timeout_ms < 0) {
            // A time-out of 0 polls the queue. On E_ABORT the outputs are cleared, so the caller
            // does not see values from an earlier event.
            _event_changed.wait(lock, ready);
        } else if (!_event_changed.wait_until(lock, fw::Clock::RealDeadline(DWORD(timeout_ms)), ready)) {
            *code = 0;
            *param1 = *param2 = 0;
            return E_ABORT;
        }
        const GraphEvent event = _events.front();
        _events.pop_front();
        // The handle stays signalled while events wait, so a program woken by it should call
        // GetEvent until the queue is empty.
        if (_events.empty())
            _event_handle.Reset();
        *code = event.code;
        *param1 = event.param1;
        *param2 = event.param2;
        return S_OK;
    }

    HRESULT WaitForCompletion(LONG timeout_ms, LONG* code) override {
        if (!code)
            return E_POINTER;
        *code = 0;
        // Only a running graph can complete. In any other state the wait might have no end.
        if (_state != State_Running)
            return VFW_E_WRONG_STATE;
        std::unique_lock lock(_event_mutex);
        // Three events end a run: completion, an error and the user's abort. Other events stay in
        // the queue and do not end the wait.
        auto terminal = [this] {
            return std::any_of(_events.begin(), _events.end(), [](const GraphEvent& e) {
                return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
            });
        };
        if (timeout_ms < 0) {
            _event_changed.wait(lock, terminal);
        } else if (!_event_changed.wait_until(lock, fw::Clock::RealDeadline(DWORD(timeout_ms)), terminal)) {
            return E_ABORT;
        }
        // The search cannot come up empty: the condition has just held, and the mutex has not been
        // released since.
        auto at = std::find_if(_events.begin(), _events.end(), [](const GraphEvent& e) {
            return e.code == EC_COMPLETE || e.code == EC_ERRORABORT || e.code == EC_USERABORT;
        });
        *code = at->code;
        // Only the event that ended the wait is taken out; those before and after it stay for
        // GetEvent, in their order.
        _events.erase(at);
        if (_events.empty())
            _event_handle.Reset();
        return S_OK;
    }

    HRESULT CancelDefaultHandling(LONG code) override {
        std::lock_guard lock(_event_mutex);
        // S_FALSE tells the caller that the graph does nothing special with this code, so there
        // was nothing to cancel.
        if (code != EC_COMPLETE && !IsDefaultHandled(code))
            return S_FALSE;
        _cancelled.insert(code);
        return S_OK;
    }

    HRESULT RestoreDefaultHandling(LONG code) override {
        std::lock_guard lock(_event_mutex);
        return _cancelled.erase(code) ? S_OK : S_FALSE;
    }

    HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

    HRESULT SetNotifyWindow(OAHWND window, LONG message, LONG_PTR instance_data) override {
        // Notification needs a poster, but a null window, which switches it off, is accepted
        // without one.
        if (window && !g_poster.load())
            return E_NOTIMPL;
        std::lock_guard lock(_event_mutex);
        _notify_window = window;
        _notify_message = message;
        _notify_data = instance_data;
        return S_OK;
    }

    HRESULT SetNotifyFlags(LONG flags) override {
        std::lock_guard lock(_event_mutex);
        _notify_flags = flags;
        // Switching notification off also drops what already waits and resets the handle, so no
        // one wakes for an event that is gone. QueueLocked then discards new ones.
        if (flags & AM_MEDIAEVENT_NONOTIFY) {
            _events.clear();
            _event_handle.Reset();
        }
        return S_OK;
    }

    HRESULT GetNotifyFlags(LONG* flags) override {
        if (!flags)
            return E_POINTER;
        std::lock_guard lock(_event_mutex);
        *flags = _notify_flags;
        return S_OK;
    }

    // IMediaSeeking --------------------------------------------------------------------------

    HRESULT GetCapabilities(DWORD* capabilities) override {
        if (!capabilities)
            return E_POINTER;
        auto seekers = Seekers();
        if (seekers.empty())
            return E_NOTIMPL;
        // Starts with all bits set and keeps those that each answering renderer has: one that
        // reports 0x7 and one that reports 0x5 give 0x5. A renderer whose query fails does not
        // narrow the result.
        DWORD all = ~DWORD(0);
        for (auto& seeking : seekers) {
            DWORD caps = 0;
            if (SUCCEEDED(seeking->GetCapabilities(&caps)))
                all &= caps;
        }
        *capabilities = all;
        return S_OK;
    }

    HRESULT CheckCapabilities(DWORD* capabilities) override {
        if (!capabilities)
            return E_POINTER;
        DWORD have = 0;
        const HRESULT hr = GetCapabilities(&have);
        if (FAILED(hr))
            return hr;
        // The request is saved because the argument is overwritten with what is available. If
        // forwards and backwards are asked for and only forwards is there, the answer is S_FALSE;
        // with neither, E_FAIL.
        const DWORD asked = *capabilities;
        *capabilities &= have;
        if (*capabilities == asked)
            return S_OK;
        return *capabilities ? S_FALSE : E_FAIL;
    }

    HRESULT IsFormatSupported(const GUID* format) override {
        if (!format)
            return E_POINTER;
        for (auto& seeking : Seekers())
            if (seeking->IsFormatSupported(format) == S_OK)
                return S_OK;
        // Media time counts as supported even when the graph has no renderer yet.
        return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }

    HRESULT QueryPreferredFormat(GUID* format) override {
        if (!format)
            return E_POINTER;
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }

    HRESULT GetTimeFormat(GUID* format) override {
        if (!format)
            return E_POINTER;
        CAutoLock lock(&_lock);
        *format = _time_format;
        return S_OK;
    }

    HRESULT IsUsingTimeFormat(const GUID* format) override {
        if (!format)
            return E_POINTER;
        CAutoLock lock(&_lock);
        return *format == _time_format ? S_OK : S_FALSE;
    }

    HRESULT SetTimeFormat(const GUID* format) override {
        if (!format)
            return E_POINTER;
        CAutoLock lock(&_lock);
        // Asking for the format in use changes nothing, so it needs no stopped graph.
        if (*format == _time_format)
            return S_OK;
        // A new format is taken only by a stopped graph, since positions already in use would
        // change their meaning.
        if (_state != State_Stopped)
            return VFW_E_NOT_STOPPED;
        auto seekers = Seekers();
        if (seekers.empty())
            return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_NOTIMPL;
        for (auto& seeking : seekers) {
            const HRESULT hr = seeking->SetTimeFormat(format);
            if (FAILED(hr)) {
                // The renderers must agree on one format. When one refuses, all of them are set
                // back to the old format, those not yet reached included.
                for (auto& other : seekers)
                    other->SetTimeFormat(&_time_format);
                return hr;
            }
        }
        _time_format = *format;
        return S_OK;
    }

    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration)
            return E_POINTER;
        auto seekers = Seekers();
        if (seekers.empty())
            return E_NOTIMPL;
        HRESULT result = E_NOTIMPL;
        *duration = 0;
        // The longest stream counts: sound of 60 s and a picture of 58 s give 60 s. One renderer
        // that knows its duration is enough for success.
        for (auto& seeking : seekers) {
            LONGLONG value = 0;
            if (SUCCEEDED(seeking->GetDuration(&value))) {
                *duration = std::max(*duration, value);
                result = S_OK;
            }
        }
        return result;
    }

    HRESULT GetStopPosition(LONGLONG* stop) override {
        if (!stop)
            return E_POINTER;
        // The first renderer that answers speaks for the graph; the others are not compared with
        // it.
        for (auto& seeking : Seekers())
            if (SUCCEEDED(seeking->GetStopPosition(stop)))
                return S_OK;
        return E_NOTIMPL;
    }

    HRESULT GetCurrentPosition(LONGLONG* current) override {
        if (!current)
            return E_POINTER;
        // The graph stands where the picture on the screen stands: a renderer that shows pictures
        // answers before one that plays sound, whose buffers run ahead of what is seen.
        auto seekers = Seekers();
        std::stable_partition(seekers.begin(), seekers.end(), [](const ComPtr<IMediaSeeking>& seeking) {
            ComPtr<IVideoWindow> window;
            return SUCCEEDED(seeking.As(&window));
        });
        for (auto& seeking : seekers)
            if (SUCCEEDED(seeking->GetCurrentPosition(current)))
                return S_OK;
        return E_NOTIMPL;
    }

    HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* target_format, LONGLONG source,
                              const GUID* source_format) override {
        if (!target)
            return E_POINTER;
        // A null format stands for the one the graph uses now. Equal formats need no renderer, so
        // that case works even in an empty graph.
        const GUID& from = source_format ? *source_format : _time_format;
        const GUID& to = target_format ? *target_format : _time_format;
        if (from == to) {
            *target = source;
            return S_OK;
        }
        for (auto& seeking : Seekers())
            if (SUCCEEDED(seeking->ConvertTimeFormat(target, &to, source, &from)))
                return S_OK;
        return E_NOTIMPL;
    }

    HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
        CAutoLock lock(&_lock);
        auto seekers = Seekers();
        if (seekers.empty())
            return E_NOTIMPL;
        // Moving only the stop position neither pauses the graph nor restarts the count of
        // completed renderers.
        const bool moves_start = (current_flags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
        const FILTER_STATE was = _state;
        // A running graph pauses for the seek and runs again from the new place.
        if (was == State_Running && moves_start)
            PauseLocked();
        // Renderers that had finished will play again from the new place, so the graph's
        // completion has to be counted afresh.
        if (moves_start)
            ResetCompletion(Renderers());
        HRESULT result = E_NOTIMPL;
        for (auto& seeking : seekers) {
            // Each renderer gets its own copies, because it may write into them. Passing the
            // caller's variables on would hand the second renderer what the first one had made of
            // them.
            LONGLONG start_copy = current ? *current : 0;
            LONGLONG stop_copy = stop ? *stop : 0;
            const HRESULT hr = seeking->SetPositions(current ? &start_copy : nullptr, current_flags,
                                                     stop ? &stop_copy : nullptr, stop_flags);
            if (SUCCEEDED(hr)) {
                // True only until the first success, so the times returned to the caller are those
                // of the first renderer that took the seek.
                if (FAILED(result)) {
                    if (current && (current_flags & AM_SEEKING_ReturnTime))
                        *current = start_copy;
                    if (stop && (stop_flags & AM_SEEKING_ReturnTime))
                        *stop = stop_copy;
                }
                result = S_OK;
            } else if (result == E_NOTIMPL) {
                result = hr;
            }
        }
        // Stream time begins again at zero after a seek, so the next Run must not subtract the old
        // pause.
        if (moves_start)
            _paused_at = 0;
        if (was == State_Running && moves_start)
            Run();
        return result;
    }

    HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override {
        HRESULT hr = S_OK;
        // Either pointer may be null; the stop position is asked for only if the current one did
        // not fail.
        if (current)
            hr = GetCurrentPosition(current);
        if (SUCCEEDED(hr) && stop)
            hr = GetStopPosition(stop);
        return hr;
    }

    HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        for (auto& seeking : Seekers())
            if (SUCCEEDED(seeking->GetAvailable(earliest, latest)))
                return S_OK;
        return E_NOTIMPL;
    }

    HRESULT SetRate(double rate) override {
        // A rate of zero would be a standstill, which is what Pause is for.
        if (rate == 0.0)
            return E_INVALIDARG;
        HRESULT result = E_NOTIMPL;
        for (auto& seeking : Seekers()) {
            // The graph records the new rate only after every renderer has taken it; the first
            // refusal ends the call with _rate unchanged.
            const HRESULT hr = seeking->SetRate(rate);
            if (FAILED(hr))
                return hr;
            result = S_OK;
        }
        if (SUCCEEDED(result))
            _rate = rate;
        return result;
    }

    HRESULT GetRate(double* rate) override {
        if (!rate)
            return E_POINTER;
        *rate = _rate;
        return S_OK;
    }

    HRESULT GetPreroll(LONGLONG* preroll) override {
        if (!preroll)
            return E_POINTER;
        // A graph in which no renderer knows a preroll simply has none, so the call does not fail.
        for (auto& seeking : Seekers())
            if (SUCCEEDED(seeking->GetPreroll(preroll)))
                return S_OK;
        *preroll = 0;
        return S_OK;
    }

    // IMediaPosition: the same in seconds ----------------------------------------------------

    HRESULT get_Duration(REFTIME* length) override {
        if (!length)
            return E_POINTER;
        LONGLONG duration = 0;
        const HRESULT hr = GetDuration(&duration);
        if (SUCCEEDED(hr))
            *length = ToSeconds(duration);
        return hr;
    }
    HRESULT put_CurrentPosition(REFTIME time) override {
        // An absolute move of the start; the stop position is left where it is. put_StopTime below
        // does the reverse.
        LONGLONG position = FromSeconds(time);
        return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    HRESULT get_CurrentPosition(REFTIME* time) override {
        if (!time)
            return E_POINTER;
        LONGLONG position = 0;
        const HRESULT hr = GetCurrentPosition(&position);
        if (SUCCEEDED(hr))
            *time = ToSeconds(position);
        return hr;
    }
    HRESULT get_StopTime(REFTIME* time) override {
        if (!time)
            return E_POINTER;
        LONGLONG stop = 0;
        const HRESULT hr = GetStopPosition(&stop);
        if (SUCCEEDED(hr))
            *time = ToSeconds(stop);
        return hr;
    }
    HRESULT put_StopTime(REFTIME time) override {
        LONGLONG stop = FromSeconds(time);
        return SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
    }
    HRESULT get_PrerollTime(REFTIME* time) override {
        if (!time)
            return E_POINTER;
        LONGLONG preroll = 0;
        GetPreroll(&preroll);
        *time = ToSeconds(preroll);
        return S_OK;
    }
    HRESULT put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
    HRESULT put_Rate(double rate) override { return SetRate(rate); }
    HRESULT get_Rate(double* rate) override { return GetRate(rate); }
    HRESULT CanSeekForward(LONG* can) override {
        if (!can)
            return E_POINTER;
        // Asks for a single capability, so anything but S_OK means no. A graph without renderers
        // also answers OAFALSE, and the call itself succeeds.
        DWORD caps = AM_SEEKING_CanSeekForwards;
        *can = CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
        return S_OK;
    }
    HRESULT CanSeekBackward(LONG* can) override {
        if (!can)
            return E_POINTER;
        DWORD caps = AM_SEEKING_CanSeekBackwards;
        *can = CheckCapabilities(&caps) == S_OK ? OATRUE : OAFALSE;
        return S_OK;
    }

    // IVideoWindow, IBasicVideo and IBasicAudio go to the first filter that has them ----------------------

    template <class I, class Call>
    HRESULT Forward(Call call) {
        // Looks the filter up on each call, so nothing has to be updated when filters come and go.
        // The local reference keeps the target alive during the call, and a graph without such a
        // filter answers E_NOINTERFACE.
        ComPtr<I> target = FirstWith<I>();
        if (!target)
            return E_NOINTERFACE;
        return call(target.Get());
    }

    // clang-format off
    HRESULT put_Caption(BSTR caption) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_Caption(caption); }); }
    HRESULT get_Caption(BSTR* caption) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_Caption(caption); }); }
    HRESULT put_WindowStyle(LONG style) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_WindowStyle(style); }); }
    HRESULT get_WindowStyle(LONG* style) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_WindowStyle(style); }); }
    HRESULT put_AutoShow(LONG value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_AutoShow(value); }); }
    HRESULT get_AutoShow(LONG* value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_AutoShow(value); }); }
    HRESULT put_Visible(LONG value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_Visible(value); }); }
    HRESULT get_Visible(LONG* value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_Visible(value); }); }
    HRESULT put_Owner(OAHWND owner) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_Owner(owner); }); }
    HRESULT get_Owner(OAHWND* owner) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_Owner(owner); }); }
    HRESULT put_MessageDrain(OAHWND drain) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_MessageDrain(drain); }); }
    HRESULT get_MessageDrain(OAHWND* drain) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_MessageDrain(drain); }); }
    HRESULT put_FullScreenMode(LONG value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->put_FullScreenMode(value); }); }
    HRESULT get_FullScreenMode(LONG* value) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->get_FullScreenMode(value); }); }
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->SetWindowPosition(left, top, width, height); }); }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->GetWindowPosition(left, top, width, height); }); }
    HRESULT SetWindowForeground(LONG focus) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->SetWindowForeground(focus); }); }
    HRESULT NotifyOwnerMessage(OAHWND window, LONG message, LONG_PTR wparam, LONG_PTR lparam) override { return Forward<IVideoWindow>([&](IVideoWindow* target) { return target->NotifyOwnerMessage(window, message, wparam, lparam); }); }
    HRESULT get_AvgTimePerFrame(REFTIME* time) override { return Forward<IBasicVideo>([&](IBasicVideo* target) { return target->get_AvgTimePerFrame(time); }); }
    HRESULT get_VideoWidth(LONG* width) override { return Forward<IBasicVideo>([&](IBasicVideo* target) { return target->get_VideoWidth(width); }); }
    HRESULT get_VideoHeight(LONG* height) override { return Forward<IBasicVideo>([&](IBasicVideo* target) { return target->get_VideoHeight(height); }); }
    HRESULT GetCurrentImage(LONG* size, LONG* image) override { return Forward<IBasicVideo>([&](IBasicVideo* target) { return target->GetCurrentImage(size, image); }); }
    HRESULT put_Volume(LONG volume) override { return Forward<IBasicAudio>([&](IBasicAudio* target) { return target->put_Volume(volume); }); }
    HRESULT get_Volume(LONG* volume) override { return Forward<IBasicAudio>([&](IBasicAudio* target) { return target->get_Volume(volume); }); }
    HRESULT put_Balance(LONG balance) override { return Forward<IBasicAudio>([&](IBasicAudio* target) { return target->put_Balance(balance); }); }
    HRESULT get_Balance(LONG* balance) override { return Forward<IBasicAudio>([&](IBasicAudio* target) { return target->get_Balance(balance); }); }
    // clang-format on

private:
    // A filter with the name it was given in this graph, which may differ from the wanted one by
    // its number.
    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::u16string name;
    };

    static REFERENCE_TIME FromSeconds(REFTIME seconds) {
        // Rounds to the nearest unit: 1.5 s gives 15,000,000. Cutting off instead could lose one
        // unit whenever the product falls just below a whole number.
        return REFERENCE_TIME(std::llround(seconds * double(UNITS)));
    }
    static REFTIME ToSeconds(REFERENCE_TIME time) { return double(time) / double(UNITS); }

    static bool IsDefaultHandled(LONG code) {
        // For these codes Notify returns success without queuing anything, unless
        // CancelDefaultHandling was called for them.
        switch (code) {
            case EC_REPAINT:
            case EC_ACTIVATE:
            case EC_CLOCK_CHANGED:
            case EC_DISPLAY_CHANGED:
            case EC_NEED_RESTART:
            case EC_STARVATION:
            case EC_STEP_COMPLETE:
            case EC_SHUTTING_DOWN:
            case EC_STATE_CHANGE:
            case EC_END_OF_SEGMENT:
            case EC_CLOCK_UNSET:
                return true;
            default:
                return false;
        }
    }

    void QueueLocked(const GraphEvent& event) {
        // The caller holds _event_mutex. The window poster is called under it too, so it has to
        // post its message and return: a call from there back into GetEvent would lock a mutex
        // that this thread already holds.
        if (_notify_flags & AM_MEDIAEVENT_NONOTIFY)
            return;
        _events.push_back(event);
        _event_handle.Set();
        _event_changed.notify_all();
        // The window is told that events wait; it takes them with GetEvent.
        if (_notify_window)
            if (WindowPoster poster = g_poster.load())
                poster(_notify_window, _notify_message, 0, _notify_data);
    }

    // Starts a new count of renderers that must complete; nothing completes while the graph stands.
    void ResetCompletion(const std::vector<ComPtr<IBaseFilter>>& renderers) {
        // Called with the renderers when a run or a seek begins and with an empty list on Stop.
        // The sets hold plain addresses that are compared and never followed, so they need no
        // references.
        std::lock_guard lock(_event_mutex);
        _expected.clear();
        for (auto& renderer : renderers)
            _expected.insert(renderer.Get());
        _completed.clear();
        _completion_sent = false;
        // With no renderers there is nothing to wait for, and Notify then ignores EC_COMPLETE
        // instead of comparing it with an empty set.
        _running_events = !renderers.empty();
        // Completions of the run that ended stay out of the new one.
        _events.erase(std::remove_if(_events.begin(), _events.end(),
                                     [](const GraphEvent& e) { return e.code == EC_COMPLETE; }),
                      _events.end());
        if (_events.empty())
            _event_handle.Reset();
    }

    // Compares addresses, so the caller has to pass the same IBaseFilter pointer that was added.
    // The result is -1 when it is absent, and the index holds only until the list changes.
    int Find(IBaseFilter* filter) const {
        for (size_t i = 0; i < _filters.size(); ++i)
            if (_filters[i].filter.Get() == filter)
                return int(i);
        return -1;
    }

    bool NameTaken(const std::u16string& name) const {
        return std::any_of(_filters.begin(), _filters.end(), [&](const Entry& e) { return e.name == name; });
    }

    // The graph's filters, the most recently added first.
    std::vector<ComPtr<IBaseFilter>> Snapshot() {
        CAutoLock lock(&_lock);
        // Callers walk this copy, which lets them add and remove filters in the middle of the
        // loop.
        std::vector<ComPtr<IBaseFilter>> filters;
        for (auto it = _filters.rbegin(); it != _filters.rend(); ++it)
            filters.push_back(it->filter);
        return filters;
    }

    // Renderers first, then each filter after every filter it feeds: samples never meet a stopped filter.
    std::vector<ComPtr<IBaseFilter>> StateOrder() {
        std::vector<ComPtr<IBaseFilter>> pending = Snapshot(), ordered;
        // Goes over the pending filters again and again and places those whose receivers are
        // placed. With source, decoder and renderer pending in that order, the first round places
        // the renderer, the second the decoder and the third the source.
        while (!pending.empty()) {
            bool progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                bool ready = true;
                for (auto& down : DownstreamOf(it->Get())) {
                    const bool placed = std::any_of(ordered.begin(), ordered.end(),
                                                    [&](auto& f) { return f.Get() == down.Get(); });
                    const bool in_graph = std::any_of(pending.begin(), pending.end(),
                                                      [&](auto& f) { return f.Get() == down.Get(); });
                    // A receiver that is in neither list does not belong to this graph and is not
                    // waited for.
                    if (!placed && in_graph)
                        ready = false;
                }
                if (ready) {
                    ordered.push_back(*it);
                    it = pending.erase(it);
                    progress = true;
                } else {
                    ++it;
                }
            }
            // A full round without a placement means that the rest feed each other in a ring. They
            // are appended as they stand, because the loop would otherwise never end.
            if (!progress) {
                ordered.insert(ordered.end(), pending.begin(), pending.end());
                break;
            }
        }
        return ordered;
    }

    std::vector<ComPtr<IBaseFilter>> Renderers() {
        std::vector<ComPtr<IBaseFilter>> result;
        // The second test drops filters that call themselves renderers but receive nothing: such a
        // filter would never report completion, and the graph would wait for it for ever.
        for (auto& filter : Snapshot())
            if (IsRendererFilter(filter.Get()) && HasConnectedInput(filter.Get()))
                result.push_back(filter);
        return result;
    }

    // The seeking interfaces of the renderers, which pass seeking upstream.
    std::vector<ComPtr<IMediaSeeking>> Seekers() {
        std::vector<ComPtr<IMediaSeeking>> result;
        for (auto& renderer : Renderers()) {
            // A renderer without IMediaSeeking is left out; if none has it, the seeking methods
            // find an empty list.
            ComPtr<IMediaSeeking> seeking;
            if (SUCCEEDED(renderer.As(&seeking)))
                result.push_back(seeking);
        }
        return result;
    }

    template <class I>
    ComPtr<I> FirstWith() {
        // The list runs from the newest filter to the oldest, so of two filters with the interface
        // the one added last is used.
        for (auto& filter : Snapshot()) {
            ComPtr<I> found;
            if (SUCCEEDED(filter.As(&found)))
                return found;
        }
        return nullptr;
    }

    HRESULT ChooseClock() {
        // A renderer that keeps time (the sound renderer) is preferred, then any filter, then the program's
        // clock.
        ComPtr<IReferenceClock> clock;
        IBaseFilter* owner = nullptr;
        // The first pass looks at renderers only, the second at every filter, and a clock found
        // ends both loops.
        for (int pass = 0; pass < 2 && !clock; ++pass) {
            for (auto& filter : Snapshot()) {
                if (pass == 0 && !IsRendererFilter(filter.Get()))
                    continue;
                if (SUCCEEDED(filter.As(&clock))) {
                    owner = filter.Get();
                    break;
                }
            }
        }
        if (!clock) {
            // No filter keeps time, so the system clock is used. Only if that fails too does the
            // call return an error, and the present clock then stays.
            const HRESULT hr = CSystemClock::CreateInstance(nullptr, IReferenceClock::kIid,
                                                            clock.ReleaseAndGetVoidAddress());
            if (FAILED(hr))
                return hr;
        }
        _clock = clock;
        _clock_filter = owner;
        // Every filter has to follow the same clock, the one that supplies it included.
        for (auto& entry : _filters)
            entry.filter->SetSyncSource(_clock.Get());
        return S_OK;
    }

    HRESULT PauseLocked() {
        if (_state == State_Paused)
            return S_OK;
        if (_state == State_Stopped) {
            // Leaving the stopped state begins a new run, so the renderers connected now are the
            // ones that have to complete.
            ResetCompletion(Renderers());
        } else if (_clock) {
            REFERENCE_TIME
            now = 0;
            _clock->GetTime(&now);
            // Clock time less start time is the stream time reached: a start of 480,100,000 and a
            // pause at 530,100,000 give 50,000,000, or 5 s. During the lead before the start the
            // difference is negative and is held at zero.
            _paused_at = std::max<REFERENCE_TIME>(0, now - _start_time);
        }
        // The previous state is Stopped or Running here, and both reach Paused by the same call to
        // each filter.
        return MoveFilters(State_Paused, [](IBaseFilter* filter) { return filter->Pause(); });
    }

    HRESULT RunAt(REFERENCE_TIME start) {
        if (_state == State_Running)
            return S_OK;
        // A stopped graph goes through Paused first, which lets the filters get ready and sets up
        // the completion count before any of them runs.
        if (_state == State_Stopped) {
            const HRESULT hr = PauseLocked();
            if (FAILED(hr))
                return hr;
        }
        // Kept for PauseLocked, which needs it to work out how far the stream has come.
        _start_time = start;
        return MoveFilters(State_Running, [start](IBaseFilter* filter) { return filter->Run(start); });
    }

    // Takes every filter, in state order, to `target` through `change`. When one fails, every
    // filter is stopped and so is the graph; S_FALSE when a filter has not got there yet.
    template <typename Change>
    HRESULT MoveFilters(FILTER_STATE target, Change change) {
        HRESULT result = S_OK;
        for (auto& filter : StateOrder()) {
            const HRESULT hr = change(filter.Get());
            // Some filters are already in the new state and some are not, so the whole graph is
            // stopped rather than left mixed. The caller gets the failure of the filter that
            // refused.
            if (FAILED(hr)) {
                for (auto& other : StateOrder())
                    other->Stop();
                _state = State_Stopped;
                return hr;
            }
            // S_FALSE is a success: the filter will arrive later, and GetState can be used to wait
            // for it. The graph still takes the new state.
            if (hr == S_FALSE)
                result = S_FALSE;
        }
        _state = target;
        return result;
    }

    HRESULT CheckPins(IPin* out, IPin* in) {
        auto out_owner = OwnerOf(out);
        auto in_owner = OwnerOf(in);
        // Both pins must belong to filters of this graph; a pin whose owner cannot be found is
        // refused in the same way.
        if (!out_owner || !in_owner || Find(out_owner.Get()) < 0 || Find(in_owner.Get()) < 0)
            return VFW_E_NOT_IN_GRAPH;
        return S_OK;
    }

    std::vector<CMediaType> TypesOf(IPin* pin) {
        std::vector<CMediaType> types;
        ComPtr<IEnumMediaTypes> enumerator;
        if (FAILED(pin->EnumMediaTypes(&enumerator)) || !enumerator)
            return types;
        // The limit ends the loop for a pin that keeps offering types without end; at most 256 are
        // looked at.
        for (int guard = 0; guard < 256; ++guard) {
            AM_MEDIA_TYPE* mt = nullptr;
            ULONG
            fetched = 0;
            if (enumerator->Next(1, &mt, &fetched) != S_OK || fetched == 0)
                break;
            // The list takes its own copy, so the structure that the enumerator allocated can be
            // freed at once.
            types.emplace_back(*mt);
            DeleteMediaType(mt);
        }
        return types;
    }

    // Registered filters whose input takes one of `types`, highest merit first.
    std::vector<CLSID> Candidates(const std::vector<CMediaType>& types, bool renderers_only) {
        std::vector<std::pair<DWORD, CLSID>> found;
        for (const auto& record : FilterRecords(CLSID_LegacyAmFilterCategory)) {
            // Filters at or below this merit are meant to be created by name only and are not
            // picked automatically.
            if (record.merit <= MERIT_DO_NOT_USE)
                continue;
            bool takes = false, has_output = false;
            for (const auto& pin : record.pins) {
                if (pin.output) {
                    has_output = true;
                    continue;
                }
                // A null major type or subtype in the registration matches anything. A pin
                // registered for Stream with a null subtype therefore takes a Stream of kind AVI
                // as well as one of kind WAVE.
                for (const auto& [major, sub] : pin.types)
                    for (const auto& mt : types)
                        if ((major == GUID_NULL || major == mt.majortype) &&
                            (sub == GUID_NULL || sub == mt.subtype))
                            takes = true;
                // An input registered without types has made no promise, so it is worth a try; the
                // connection itself decides.
                if (pin.types.empty())
                    takes = true;
            }
            // A filter without a registered output is taken for a renderer, which is what the
            // first pass of RenderPin asks for.
            if (!takes || (renderers_only && has_output))
                continue;
            // A class that is registered more than once is listed once, with the first record
            // found, so it is not tried again after a failure.
            if (std::any_of(found.begin(), found.end(), [&](auto& f) { return f.second == record.clsid; }))
                continue;
            found.emplace_back(record.merit, record.clsid);
        }
        // The sort is stable, so filters of equal merit keep the order of the records and the
        // choice stays the same from run to run.
        std::stable_sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.first > b.first; });
        std::vector<CLSID> result;
        for (auto& f : found)
            result.push_back(f.second);
        return result;
    }

    ComPtr<IBaseFilter> AddRegistered(REFCLSID clsid) {
        ComPtr<IBaseFilter> filter;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                    filter.ReleaseAndGetVoidAddress())))
            return nullptr;
        // The registered name is looked up for the graph's list; without one, AddFilter gets null
        // and uses its default name.
        std::u16string name;
        for (const auto& record : FilterRecords(CLSID_LegacyAmFilterCategory))
            if (record.clsid == clsid)
                name = record.name;
        // On failure the local pointer releases the new filter, and the caller just sees null and
        // moves on to the next candidate.
        if (FAILED(AddFilter(filter.Get(), name.empty() ? nullptr : name.c_str())))
            return nullptr;
        return filter;
    }

    // Reflects the moment of the call: pins that appear or become connected later are not in the
    // list, so callers ask again after each connection.
    std::vector<ComPtr<IPin>> FreePins(IBaseFilter* filter, PIN_DIRECTION direction) {
        std::vector<ComPtr<IPin>> result;
        for (auto& pin : PinsOf(filter))
            if (DirectionOf(pin.Get()) == direction && !IsConnected(pin.Get()))
                result.push_back(pin);
        return result;
    }

    // Joins `out` to `in` through one filter (and, below `depth`, more): filters of the graph first.
    bool ConnectThrough(IPin* out, IPin* in, int depth) {
        // Each filter inserted uses up one level. Starting from 4, at most four filters can stand
        // between the two pins, which also ends the search when filters could feed each other for
        // ever.
        if (depth <= 0)
            return false;
        auto out_owner = OwnerOf(out);
        auto in_owner = OwnerOf(in);
        auto try_filter = [&](IBaseFilter* middle) {
            for (auto& middle_in : FreePins(middle, PINDIR_INPUT)) {
                if (FAILED(out->Connect(middle_in.Get(), nullptr)))
                    continue;
                // The outputs are asked for only now, because many filters create them when their
                // input is connected. Each is tried directly on the target first, then through a
                // further filter.
                for (auto& middle_out : FreePins(middle, PINDIR_OUTPUT)) {
                    if (SUCCEEDED(middle_out->Connect(in, nullptr)))
                        return true;
                    if (ConnectThrough(middle_out.Get(), in, depth - 1))
                        return true;
                }
                // Frees both ends again, so that the next input or the next filter finds `out`
                // unconnected.
                out->Disconnect();
                middle_in->Disconnect();
            }
            return false;
        };
        for (auto& filter : Snapshot()) {
            if (filter.Get() == out_owner.Get() || filter.Get() == in_owner.Get())
                continue;
            // A filter with no free output before the connection is passed over as a middle piece.
            if (FreePins(filter.Get(), PINDIR_OUTPUT).empty())
                continue;
            if (try_filter(filter.Get()))
                return true;
        }
        // The types that `out` offers select the candidates, and these may have outputs, since
        // something has to feed `in`.
        for (const CLSID& clsid : Candidates(TypesOf(out), false)) {
            if (_abort)
                return false;
            ComPtr<IBaseFilter> middle = AddRegistered(clsid);
            if (!middle)
                continue;
            if (try_filter(middle.Get()))
                return true;
            // A candidate that did not lead to the target is removed, so that failed attempts
            // leave nothing in the graph. The nested calls have already removed theirs.
            RemoveFilter(middle.Get());
        }
        return false;
    }

    // Renders the rest of a chain below `filter`: true when at least one of its outputs was rendered or it
    // has none.
    bool RenderOutputs(IBaseFilter* filter, int depth, bool existing_only, int& partial) {
        // A filter with no free outputs ends the chain, which counts as success: the data has
        // reached a filter that has nothing more to pass on.
        auto outputs = FreePins(filter, PINDIR_OUTPUT);
        if (outputs.empty())
            return true;
        int rendered = 0;
        // One output that finds its way is enough. A splitter with a rendered video pin and a
        // sound pin that found nothing returns true and adds 1 to `partial`; if both fail, the
        // result is false and the caller undoes the connection.
        for (auto& pin : outputs) {
            if (RenderPin(pin.Get(), depth, existing_only, partial))
                ++rendered;
            else
                ++partial;
        }
        return rendered > 0;
    }

    bool RenderPin(IPin* out, int depth, bool existing_only, int& partial) {
        // Each filter added to the chain lowers the depth by one. From 4, the chain has at most
        // four filters, and the fourth can only be one without free outputs.
        if (depth <= 0)
            return false;
        auto owner = OwnerOf(out);
        // Filters already in the graph come first.
        for (auto& filter : Snapshot()) {
            if (filter.Get() == owner.Get())
                continue;
            // When only existing renderers may be used, a filter is worth trying if it is one or
            // if it has a free output that may lead to one.
            if (existing_only && !IsRendererFilter(filter.Get()) &&
                FreePins(filter.Get(), PINDIR_OUTPUT).empty())
                continue;
            for (auto& in : FreePins(filter.Get(), PINDIR_INPUT)) {
                if (FAILED(out->Connect(in.Get(), nullptr)))
                    continue;
                // Losses are counted apart and added only when this attempt succeeds, so a branch
                // that was undone does not make the result partial.
                int below = 0;
                if (RenderOutputs(filter.Get(), depth - 1, existing_only, below)) {
                    partial += below;
                    return true;
                }
                out->Disconnect();
                in->Disconnect();
            }
        }
        // The caller asked for filters that are already there, so no new ones are created.
        if (existing_only)
            return false;
        const auto types = TypesOf(out);
        // The second pass lists all candidates and so includes the renderers again. They have
        // failed once by then, and the filters that convert the type follow by their merit.
        for (int pass = 0; pass < 2; ++pass) {
            // Renderers of the type first, then filters that turn it into something else.
            for (const CLSID& clsid : Candidates(types, pass == 0)) {
                // Checked before each new filter, the slow part of the search, so that Abort takes
                // effect between two candidates.
                if (_abort)
                    return false;
                ComPtr<IBaseFilter> filter = AddRegistered(clsid);
                if (!filter)
                    continue;
                bool joined = false;
                for (auto& in : FreePins(filter.Get(), PINDIR_INPUT)) {
                    if (FAILED(out->Connect(in.Get(), nullptr)))
                        continue;
                    int below = 0;
                    if (RenderOutputs(filter.Get(), depth - 1, false, below)) {
                        partial += below;
                        return true;
                    }
                    out->Disconnect();
                    in->Disconnect();
                    joined = true;
                }
                (void)joined;
                // The candidate either took no connection or led nowhere. It goes before the next
                // one is tried, or it would be found among the existing filters later.
                RemoveFilter(filter.Get());
            }
        }
        return false;
    }

    void ClearAll() {
        // Filters have to be stopped before their pins are disconnected below.
        Stop();
        CAutoLock lock(&_lock);
        // RemoveFilter shortens the list by the entry it is given, so the loop takes the newest
        // filter each time until none is left.
        while (!_filters.empty())
            RemoveFilter(_filters.back().filter.Get());
        _clock = nullptr;
    }

    CCritSec _lock;
    std::vector<Entry> _filters;  // in the order they were added
    int _version = 0;
    // Changed under _lock but atomic, because WaitForCompletion reads it without the lock: a wait
    // that held it would keep other threads from stopping the graph.
    std::atomic<FILTER_STATE> _state{State_Stopped};
    ComPtr<IReferenceClock> _clock;
    IBaseFilter* _clock_filter = nullptr;
    // True once a caller has set the clock, null included; Run then leaves the choice alone.
    bool _clock_chosen = false;
    // The clock time that stands for stream time zero in the current run.
    REFERENCE_TIME _start_time = 0;
    REFERENCE_TIME _paused_at = 0;  // stream time reached when the run was paused
    GUID _time_format = TIME_FORMAT_MEDIA_TIME;
    double _rate = 1.0;
    std::atomic<bool> _abort{false};
    std::set<IPin*> _reconnecting;  // output pins inside ReconnectEx, under _lock
    ComPtr<IUnknown> _mapper;

    std::mutex _event_mutex;  // never held while a filter is called
    std::condition_variable _event_changed;
    std::deque<GraphEvent> _events;
    // A manual-reset event: it stays signalled until the queue is emptied, whichever method takes
    // the last event out.
    CAMEvent _event_handle{TRUE};
    std::set<LONG> _cancelled;
    // The renderers that have to finish in this run. _completed holds those that have, and the
    // graph completes when the two are of equal size.
    std::set<IBaseFilter*> _expected;
    std::set<IBaseFilter*> _completed;
    // Keeps the graph to one EC_COMPLETE per count, even if a renderer flushes and completes
    // again; ResetCompletion clears it.
    bool _completion_sent = false;
    bool _running_events = false;
    OAHWND _notify_window = 0;
    LONG _notify_message = 0;
    LONG_PTR _notify_data = 0;
    LONG _notify_flags = 0;
};

}  // namespace

void SetWindowPoster(WindowPoster poster) {
    // Takes effect for graphs that already exist, since QueueLocked loads the pointer anew for
    // each event.
    g_poster = poster;
}

HRESULT CreateFilterGraph(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<FilterGraph>(outer, iid, object);
}

}  // namespace fw::graph
