/*
 * Feeds one output pin from a private filter graph, which also answers the pin's questions about
 * type, connection and allocator. Loading builds the graph up to an unconnected sample sink; type
 * negotiation then walks a chain of pins that starts at the data pin, and each walk moves
 * _source_pin, the state the later steps depend on. Connecting the output joins _source_pin to the
 * sink, and only then can an allocator be agreed. The order is therefore load, choose a type,
 * connect, run. The stream class at the end forwards the pin's calls to the source and tracks
 * whether the connection is complete.
 */
#include "filters/sources/framework/graph_provider.h"

#include <cstring>
#include <vector>

#include "common/graph/check_hresult.h"
#include "platform/object/utf.h"

namespace fw::sources {
namespace {

// Compares only the three GUIDs and the format block, so types that differ just in sample size or
// in the fixed-size and compression flags count as the same. Lengths are compared before bytes, so
// memcmp never reads past the shorter block, and empty blocks, whose pointers may be null, skip
// it.
bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b) {
    return a.majortype == b.majortype && a.subtype == b.subtype && a.formattype == b.formattype &&
           a.cbFormat == b.cbFormat && (a.cbFormat == 0 || std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0);
}

// Turns CheckHResult's answer round: that one is true for a failed result, this one for a usable
// result.
bool Check(HRESULT hr, const char* text) {
    return !modules::CheckHResult(hr, text);
}

}  // namespace

XBaseGraphProviderSource::XBaseGraphProviderSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid)
    : XBaseProviderSource(outer, hr, clsid) {
    TraceEx(701, 5, "XBaseGraphProviderSource%d Created", _instance);
}

XBaseGraphProviderSource::~XBaseGraphProviderSource() {
    // A virtual call in a destructor stops at this class, so a concrete source's override of
    // ReleaseGraph does not run here.
    ReleaseGraph();
    TraceEx(701, 5, "XBaseGraphProviderSource%d Destroyed", _instance);
}

HRESULT XBaseGraphProviderSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (object && iid == ISourceMediaType::kIid)
        return GetInterface(static_cast<ISourceMediaType*>(this), object);
    return XBaseProviderSource::NonDelegatingQueryInterface(iid, object);
}

XBaseStream* XBaseGraphProviderSource::OutputStream() {
    return Stream(GetStreamIndex());
}

bool XBaseGraphProviderSource::OutputLinked() {
    // The cast holds only if the concrete source creates its stream at this index as an
    // XBaseGraphProviderStream.
    auto* stream = static_cast<XBaseGraphProviderStream*>(OutputStream());
    return stream && stream->IsConnected() && stream->Linked();
}

HRESULT XBaseGraphProviderSource::Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    const HRESULT hr = XBaseSource::Load(file, mt);
    if (FAILED(hr))
        return hr;
    return BuildGraph(file, mt);
}

HRESULT XBaseGraphProviderSource::BuildGraph(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    // A second load has to start from an empty graph, or filters of the earlier file would mix
    // with the new ones.
    HRESULT hr = ReleaseGraph();
    if (FAILED(hr))
        return hr;
    if (!_graph.CoCreateInstance(0))
        return E_FAIL;
    // Must come before GetDataPin, which looks at _data_filter. The AddSource in this class sets
    // only _source_filter, so the data pin is valid only if an override fills _data_filter.
    hr = AddSource(file, mt);
    if (FAILED(hr))
        return hr;
    EPin data;
    GetDataPin(data);
    // Seeking through the data pin is preferred. A failure is not fatal: _seeking stays null and
    // the graph's own interface is taken further down.
    if (data.IsValid())
        modules::CheckHResult(data.RawQueryInterface(IMediaSeeking::kIid, _seeking.ReleaseAndGetVoidAddress()),
                              "Source Pin QI::IMediaSeeking failed");
    if (!_sink.CoCreateInstance(_graph, CLSID_SampleSink, "sample sink", 0))
        return E_FAIL;
    ComPtr<ISampleSink> sink;
    hr = _sink.RawQueryInterface(ISampleSink::kIid, sink.ReleaseAndGetVoidAddress());
    if (!Check(hr, "QI::ISampleSink failed"))
        return hr;
    ComPtr<ISampleSinkCB> callback;
    // The non-delegating call asks this object itself; if it is aggregated, the ordinary one would
    // go to the outer object. A failure here or in SetCallback does not end the build.
    hr = NonDelegatingQueryInterface(ISampleSinkCB::kIid, callback.ReleaseAndGetVoidAddress());
    if (Check(hr, "QI::ISampleSinkCB failed"))
        Check(sink->SetCallback(callback.Get()), "ISampleSink::SetCallback failed");
    // The sink keeps a plain pointer, so no reference cycle forms.
    callback.Reset();
    Check(_graph.RawQueryInterface(IMediaEvent::kIid, _events.ReleaseAndGetVoidAddress()), "QI::IMediaEvent failed");
    if (!_seeking) {
        hr = _graph.RawQueryInterface(IMediaSeeking::kIid, _seeking.ReleaseAndGetVoidAddress());
        if (!Check(hr, "QI::IMediaSeeking failed"))
            return hr;
    }
    ComPtr<IMediaFilter> media_filter;
    hr = _graph.RawQueryInterface(IMediaFilter::kIid, media_filter.ReleaseAndGetVoidAddress());
    if (!Check(hr, "IMediaFilter::SetSyncSource failed"))
        return hr;
    // Without a clock the private graph runs as fast as downstream takes the samples.
    hr = media_filter->SetSyncSource(nullptr);
    Check(hr, "IMediaFilter::SetSyncSource failed");
    return hr;
}

// The order matters: the graph stops before its filters are removed, and _source_pin is dropped
// first because it may belong to a decoder. The decoders have no member of their own, so
// RemoveDownstream takes them out. The validity checks let this run on a graph that was never
// built or only partly built.
HRESULT XBaseGraphProviderSource::ReleaseGraph() {
    _events.Reset();
    _seeking.Reset();
    if (_graph.IsValid())
        _graph.Stop();
    _source_pin = EPin();
    if (_source_filter.IsValid()) {
        _source_filter.RemoveDownstream();
        _source_filter.Remove();
    }
    if (_data_filter.IsValid())
        _data_filter.Remove();
    if (_sink.IsValid())
        _sink.Remove();
    _source_filter.Release();
    _data_filter.Release();
    _sink.Release();
    _graph.Clear();
    return S_OK;
}

HRESULT XBaseGraphProviderSource::AddSource(LPCOLESTR file, const AM_MEDIA_TYPE*) {
    if (!_graph.IsValid())
        return E_FAIL;
    _source_filter = _graph.AddSourceFilter(Utf16ToUtf8(file).c_str(), 0);
    return _source_filter.IsValid() ? S_OK : E_FAIL;
}

// Connects _source_pin, as the last walk left it, straight to the sink with no filter put in
// between. A null type leaves the choice to the two pins.
HRESULT XBaseGraphProviderSource::ConnectSink(const AM_MEDIA_TYPE* mt) {
    EPin source;
    GetSourcePin(source);
    const EPin sink_input = _sink.IsValid() ? _sink.GetInputPin(0) : EPin();
    if (!source.IsValid() || !sink_input.IsValid())
        return E_FAIL;
    return source.ConnectDirect(sink_input, mt, 0) ? S_OK : E_FAIL;
}

EPin& XBaseGraphProviderSource::GetDataPin(EPin& out) {
    out = EPin();
    if (_data_filter.IsValid()) {
        // A negative index means the filter has no output of the wanted kind. The pin then stays
        // invalid and a walk ends before its first visit.
        const int index = IsAudioSource() ? _data_filter.FindAudioOutput() : _data_filter.FindVideoOutput();
        if (index >= 0)
            out = _data_filter.GetOutputPin(index);
    }
    return out;
}

EPin& XBaseGraphProviderSource::GetSourcePin(EPin& out) {
    out = _source_pin;
    return out;
}

void XBaseGraphProviderSource::SetSourcePin(const EPin& pin) {
    _source_pin = pin;
}

// Brings the chain back to its start. A connected data pin means that an earlier walk or sink
// connection left something behind it, which is removed; an unconnected one only has to become the
// source pin again.
HRESULT XBaseGraphProviderSource::ResetDataPin() {
    EPin data;
    GetDataPin(data);
    if (data.IsConnected()) {
        TraceEx(701, 3, "%s::ResetDataPin tear downstream graph from splitter", TraceName().c_str());
        // A decoder's pin may not keep its filter alive: let go of it before the decoder goes.
        _source_pin = EPin();
        // The sink stays in the graph for the next chain; only its connection goes.
        if (_sink.IsValid())
            _sink.GetInputPin(0).Disconnect();
        _data_filter.RemoveDownstream();
    }
    _source_pin = data;
    return S_OK;
}

// The end of the chain for a source without decoders: the invalid pin stops WalkChain after the
// data pin. An override must also return an invalid pin once it has no further decoder, or the
// walk would not end.
EPin& XBaseGraphProviderSource::AdvanceSourcePin(EPin& out) {
    _source_pin = EPin();
    out = EPin();
    return out;
}

// More than a query: the reset drops the decoders of the previous walk, so callers must not come
// here while a linked output depends on them. When a visit accepts, the chain up to that pin is
// left standing for ConnectSink.
template <class Visit>
bool XBaseGraphProviderSource::WalkChain(Visit visit) {
    ResetDataPin();
    EPin pin;
    GetSourcePin(pin);
    while (pin.IsValid()) {
        if (visit(pin))
            return true;
        AdvanceSourcePin(pin);
    }
    return false;
}

HRESULT XBaseGraphProviderSource::GetMediaType(int position, AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    XBaseStream* output = OutputStream();
    // A connected output offers one type, that of its connection. Walking now would pull apart the
    // chain that feeds it.
    if (output && output->IsConnected()) {
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        return output->ConnectionMediaType(mt);
    }
    if (position < 0)
        return E_INVALIDARG;
    // Counts the types still to be seen, the requested one included. Position 3 gives 4; if the
    // data pin lists 3 types, 1 is left, and the next pin's first type is the answer. It never
    // falls below 1, because only a smaller count is subtracted.
    ULONG wanted = ULONG(position) + 1;
    const bool found = WalkChain([&](EPin& pin) {
        ComPtr<IEnumMediaTypes> types;
        if (modules::CheckHResult(pin.Get()->EnumMediaTypes(&types), "IPin EnumMediaTypes failed") || !types)
            return false;
        std::vector<AM_MEDIA_TYPE*> fetched(wanted, nullptr);
        ULONG count = 0;
        // Next may deliver fewer types than asked for; count tells how many, so its result is not
        // needed.
        types->Next(wanted, fetched.data(), &count);
        bool answer = false;
        if (count == wanted) {
            // Frees the format block mt already holds, so callers must pass an initialised type; a
            // stray pbFormat would be freed too.
            FreeMediaType(*mt);
            answer = SUCCEEDED(CopyMediaType(mt, fetched[count - 1]));
        } else {
            wanted -= count;
        }
        // The fetched types belong to the caller of Next, and the answer is a copy, so they are
        // all deleted whether or not one matched.
        for (ULONG i = 0; i < count; ++i)
            DeleteMediaType(fetched[i]);
        return answer;
    });
    return found ? S_OK : VFW_S_NO_MORE_ITEMS;
}

HRESULT XBaseGraphProviderSource::CheckMediaType(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    XBaseStream* output = OutputStream();
    if (output && output->IsConnected())
        return SameType(*mt, output->CurrentMediaType()) ? S_OK : S_FALSE;
    // Returned as it is when there is no valid data pin. Otherwise the result is the answer of the
    // last pin visited; one pin's refusal only sends the walk on to the next.
    HRESULT last = E_FAIL;
    WalkChain([&](EPin& pin) {
        last = pin.Get()->QueryAccept(mt);
        if (FAILED(last))
            modules::CheckHResult(last, "IPin QueryAccept failed");
        return last == S_OK;
    });
    return last;
}

HRESULT XBaseGraphProviderSource::SetMediaType(const AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    XBaseStream* output = OutputStream();
    if (output && output->IsConnected() && SameType(*mt, output->CurrentMediaType()))
        return mt->majortype != GUID_NULL ? S_OK : E_FAIL;
    // Linked turns true only after CompleteConnect has succeeded, so a type can still be chosen
    // while the connection is being made.
    if (OutputLinked())
        return VFW_E_ALREADY_CONNECTED;
    HRESULT last = E_FAIL;
    const bool chosen = WalkChain([&](EPin& pin) {
        last = pin.Get()->QueryAccept(mt);
        if (FAILED(last))
            modules::CheckHResult(last, "IPin QueryAccept failed");
        if (last != S_OK)
            return false;
        // ConnectSink later joins this pin to the sink.
        SetSourcePin(pin);
        return true;
    });
    return chosen ? S_OK : last;
}

HRESULT XBaseGraphProviderSource::CompleteConnect(IPin* receive_pin) {
    CMediaType type;
    // The sink should receive the type downstream agreed to. If that cannot be read, ConnectSink
    // gets null instead.
    const bool known = receive_pin && !modules::CheckHResult(receive_pin->ConnectionMediaType(&type),
                                                            "IPin ConnectionMediaType failed");
    const HRESULT hr = ConnectSink(known ? &type : nullptr);
    TraceEx(701, 2, "%s::CompleteConnect connect sink filter %s", TraceName().c_str(),
            FAILED(hr) ? "FAILED" : "SUCCEEDED");
    return hr;
}

HRESULT XBaseGraphProviderSource::BreakConnect() {
    if (!_sink.IsValid())
        return E_FAIL;
    // Only the sink is cut off; decoders stay in the graph until the next walk or ReleaseGraph.
    if (!_sink.GetInputPin(0).Disconnect())
        return E_FAIL;
    TraceEx(701, 2, "%s::BreakConnect disconnect sink filter %s", TraceName().c_str(), "SUCCEEDED");
    return S_OK;
}

HRESULT XBaseGraphProviderSource::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    if (!allocator)
        return E_POINTER;
    *allocator = nullptr;
    if (!pin)
        return E_INVALIDARG;
    const EPin sink_input = _sink.IsValid() ? _sink.GetInputPin(0) : EPin();
    // CompleteConnect must have connected the sink before an allocator can be asked for.
    if (!sink_input.IsValid() || !sink_input.IsConnected())
        return E_FAIL;
    ComPtr<IMemInputPin> sink_memory;
    HRESULT hr = sink_input.RawQueryInterface(IMemInputPin::kIid, sink_memory.ReleaseAndGetVoidAddress());
    if (!Check(hr, "QI::IMemInputPin failed"))
        return hr;
    hr = sink_memory->GetAllocator(allocator);
    if (FAILED(hr))
        return hr;
    // Downstream gets the very allocator the private graph delivers into: no sample is copied.
    hr = pin->NotifyAllocator(*allocator, FALSE);
    // The reference from GetAllocator passes to the caller only on success. After a refusal it is
    // given back and the pointer cleared, so the caller has nothing to release.
    if (FAILED(hr)) {
        (*allocator)->Release();
        *allocator = nullptr;
    }
    return hr;
}

HRESULT XBaseGraphProviderSource::Seek(LONGLONG* start, LONGLONG* stop) {
    if (!start || !stop)
        return E_POINTER;
    if (!_seeking)
        return E_FAIL;
    if (*start < 0)
        return E_FAIL;
    DWORD stop_flags = AM_SEEKING_AbsolutePositioning;
    // A start of 50000000 with a stop of 20000000 moves the start to 5 s and hands back a stop of
    // 0. NoPositioning leaves the stop already set in the graph unchanged.
    if (*start >= *stop) {
        *stop = 0;
        stop_flags = AM_SEEKING_NoPositioning;
    }
    return _seeking->SetPositions(start, AM_SEEKING_AbsolutePositioning, stop, stop_flags);
}

HRESULT XBaseGraphProviderSource::GraphDuration(LONGLONG* duration) {
    if (!duration)
        return E_POINTER;
    if (!_seeking)
        return E_FAIL;
    const HRESULT hr = _seeking->GetDuration(duration);
    modules::CheckHResult(hr, "IMediaSeeking::GetDuration failed");
    return hr;
}

HRESULT XBaseGraphProviderSource::LoadWholeFile(LPCOLESTR file, const AM_MEDIA_TYPE* mt) {
    // The qualified call bypasses overrides, so a concrete source's own Load can call this without
    // recursing.
    const HRESULT hr = XBaseGraphProviderSource::Load(file, mt);
    if (FAILED(hr))
        return hr;
    XBaseStream* stream = Stream(0);
    if (!stream || stream->Position().Stop() != 0 || !_seeking)
        return hr;
    LONGLONG duration = 0;
    if (FAILED(_seeking->GetDuration(&duration)))
        duration = 0;
    // Set before the positions, so that both are read in 100 ns units like the duration.
    stream->Position().SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
    LONGLONG start = 0;
    return stream->Position().SetPositions(&start, AM_SEEKING_AbsolutePositioning, &duration,
                                           AM_SEEKING_AbsolutePositioning);
}

HRESULT XBaseGraphProviderSource::SeekIntoFrame(LONGLONG* start, LONGLONG* stop) {
    if (!start || !stop)
        return E_POINTER;
    // A start of 400000 (40 ms) becomes 500000 (50 ms), in the caller's variable too. The move
    // comes before Seek compares the two, so with a stop of 450000 the start is now past it and
    // the stop is cleared.
    if (!IsAudioSource() && *start != 0)
        *start += kVideoSeekNudge;
    return XBaseGraphProviderSource::Seek(start, stop);
}

HRESULT XBaseGraphProviderSource::Stop() {
    HRESULT hr = XBaseProviderSource::Stop();
    modules::CheckHResult(hr, "XBaseProviderSource::Stop failed");
    // The private graph is touched only after the source itself has changed state; from there on
    // its result replaces the source's. Pause and Run follow the same pattern.
    if (FAILED(hr) || !_graph.IsValid())
        return hr;
    hr = _graph.Stop();
    modules::CheckHResult(hr, "XBaseGraphProviderSource::Stop failed");
    return hr;
}

HRESULT XBaseGraphProviderSource::Pause() {
    HRESULT hr = XBaseProviderSource::Pause();
    modules::CheckHResult(hr, "XBaseProviderSource::Pause failed");
    if (FAILED(hr) || !_graph.IsValid())
        return hr;
    hr = _graph.Pause();
    modules::CheckHResult(hr, "XBaseGraphProviderSource::Pause failed");
    return hr;
}

HRESULT XBaseGraphProviderSource::Run(REFERENCE_TIME start) {
    HRESULT hr = XBaseProviderSource::Run(start);
    modules::CheckHResult(hr, "XBaseProviderSource::Run failed");
    if (FAILED(hr) || !_graph.IsValid())
        return hr;
    // The start time goes to the base class only, since the private graph runs without a clock.
    hr = _graph.Run();
    modules::CheckHResult(hr, "XBaseGraphProviderSource::Run failed");
    return hr;
}

HRESULT XBaseGraphProviderSource::GetPreferredType(AM_MEDIA_TYPE* mt) {
    XBaseStream* output = OutputStream();
    if (!output || output->IsConnected())
        return E_FAIL;
    if (!mt)
        return E_POINTER;
    *mt = AM_MEDIA_TYPE{};
    // GetMediaType frees the format block it finds in mt, hence the zeroing first. What the
    // caller's structure held is overwritten, not freed.
    return GetMediaType(0, mt);
}

HRESULT XBaseGraphProviderSource::GetCurrentType(AM_MEDIA_TYPE* mt) {
    XBaseStream* output = OutputStream();
    if (!output || output->IsConnected())
        return E_FAIL;
    if (!mt)
        return E_POINTER;
    *mt = AM_MEDIA_TYPE{};
    // A type already set on the pin wins; until then the first type of the chain is given.
    if (output->CurrentMediaType().majortype != GUID_NULL)
        return CopyMediaType(mt, &output->CurrentMediaType());
    return GetMediaType(0, mt);
}

HRESULT XBaseGraphProviderSource::EnumTypes(IEnumMediaTypes** types) {
    XBaseStream* output = OutputStream();
    if (!output || output->IsConnected())
        return E_FAIL;
    return output->EnumMediaTypes(types);
}

HRESULT XBaseGraphProviderSource::SetDataMediaType(const AM_MEDIA_TYPE* mt) {
    XBaseStream* output = OutputStream();
    if (!output)
        return E_FAIL;
    if (!mt)
        return E_POINTER;
    if (output->CurrentMediaType().majortype != GUID_NULL && !SameType(*mt, output->CurrentMediaType()))
        TraceEx(701, 3, "%s::SetDataMediaType media type reset", TraceName().c_str());
    const CMediaType copy(*mt);
    return output->SetMediaType(&copy);
}

HRESULT XBaseGraphProviderSource::CheckType(const AM_MEDIA_TYPE* mt) {
    XBaseStream* output = OutputStream();
    if (!output || output->IsConnected())
        return E_FAIL;
    if (!mt)
        return E_POINTER;
    const CMediaType copy(*mt);
    // Although only a check, this walks the chain again, so a source pin chosen earlier by
    // SetMediaType is replaced.
    return CheckMediaType(&copy);
}

// The output stream.

HRESULT XBaseGraphProviderStream::CheckMediaType(const CMediaType* mt) {
    return GraphSource()->CheckMediaType(mt);
}

HRESULT XBaseGraphProviderStream::SetMediaType(const CMediaType* mt) {
    // The source decides first; if it fails, the base stream's type is not touched.
    const HRESULT hr = GraphSource()->SetMediaType(mt);
    if (FAILED(hr))
        return hr;
    return XBaseProviderStream::SetMediaType(mt);
}

HRESULT XBaseGraphProviderStream::CompleteConnect(IPin* receive_pin) {
    // The sink is connected before the base class completes, because DecideAllocator fails while
    // the sink is unconnected.
    HRESULT hr = GraphSource()->CompleteConnect(receive_pin);
    if (FAILED(hr))
        return hr;
    hr = XBaseProviderStream::CompleteConnect(receive_pin);
    _linked = SUCCEEDED(hr);
    return hr;
}

HRESULT XBaseGraphProviderStream::BreakConnect() {
    // Cleared before anything can fail, so SetMediaType stops refusing other types even if the
    // sink does not disconnect.
    _linked = false;
    const HRESULT hr = GraphSource()->BreakConnect();
    if (FAILED(hr))
        return hr;
    return XBaseProviderStream::BreakConnect();
}

HRESULT XBaseGraphProviderStream::GetMediaType(int position, CMediaType* mt) {
    return GraphSource()->GetMediaType(position, mt);
}

HRESULT XBaseGraphProviderStream::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
    return GraphSource()->DecideAllocator(pin, allocator);
}

}  // namespace fw::sources
