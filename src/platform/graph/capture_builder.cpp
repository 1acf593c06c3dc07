/*
 * Implements the capture graph builder over one filter graph, which the caller hands in or which
 * GetFiltergraph creates on first need. Building a recording runs through SetOutputFileName for
 * the writing end and RenderStream for each stream, and both pick their pins with FindPin.
 * FindInterface instead walks existing connections with Search, after PullCompanions has extended
 * the graph upstream with the analog devices a card needs. The helpers at the top wrap pin and
 * moniker queries so that references and media types are released on each path. A caller's own
 * graph has to be set before a call that would create one.
 */
#include <filesystem>
#include <fstream>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph_objects.h"
#include "platform/object/moniker.h"
#include "platform/object/utf.h"

namespace fw::graph {
namespace {

constexpr DWORD kPinCategoryProperty = 0;  // AMPROPERTY_PIN_CATEGORY

// Takes a snapshot of the filter's pins, so callers can connect pins inside their loops without
// disturbing an enumerator. A null filter or a failed enumeration gives an empty list, which
// callers treat as no match.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (!filter || FAILED(filter->EnumPins(&enumerator)) || !enumerator)
        return pins;
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &pin, &fetched) != S_OK || fetched == 0)
            break;
        pins.emplace_back();
        // Next hands over a reference with the pin; Attach takes it without adding another, so the
        // pin is released exactly once.
        pins.back().Attach(pin);
    }
    return pins;
}

// A null category matches any pin. With a category given, a pin that has no property set or cannot
// answer the query does not match.
bool PinHasCategory(IPin* pin, const GUID* category) {
    if (!category)
        return true;
    ComPtr<IKsPropertySet> properties;
    if (FAILED(pin->QueryInterface(IKsPropertySet::kIid, properties.ReleaseAndGetVoidAddress())))
        return false;
    GUID value = GUID_NULL;
    DWORD returned = 0;
    if (FAILED(properties->Get(AMPROPSETID_Pin, kPinCategoryProperty, nullptr, 0, &value, sizeof value,
                               &returned)))
        return false;
    return value == *category;
}

// Compares the major type alone; subtype and format play no part. A null type matches any pin, and
// a pin that lists no types matches no given one.
bool PinOffersType(IPin* pin, const GUID* major) {
    if (!major)
        return true;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(pin->EnumMediaTypes(&types)) || !types)
        return false;
    // The bound ends the loop even if an enumerator never runs out: at most 256 types are looked
    // at.
    for (int guard = 0; guard < 256; ++guard) {
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG fetched = 0;
        if (types->Next(1, &mt, &fetched) != S_OK || fetched == 0)
            break;
        // The comparison has to come before the type is freed, and the freeing before the return,
        // so that a match leaks nothing.
        const bool match = mt->majortype == *major;
        DeleteMediaType(mt);
        if (match)
            return true;
    }
    return false;
}

PIN_DIRECTION Direction(IPin* pin) {
    // The preset value stands if the query fails without writing, so such a pin counts as an
    // input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

// QueryPinInfo returns the filter with a reference, which Attach takes over. The result is null
// when the query fails or the pin names no filter.
ComPtr<IBaseFilter> Owner(IPin* pin) {
    PIN_INFO info{};
    ComPtr<IBaseFilter> owner;
    if (SUCCEEDED(pin->QueryPinInfo(&info)))
        owner.Attach(info.pFilter);
    return owner;
}

// Two mediums are the same only if set, identifier and flags all agree. One common entry is
// enough, and an empty list shares nothing. PinMediums leaves out the standard medium, which would
// otherwise pair unrelated devices.
bool ShareMedium(const std::vector<KSPIN_MEDIUM>& a, const std::vector<KSPIN_MEDIUM>& b) {
    for (const KSPIN_MEDIUM& x : a)
        for (const KSPIN_MEDIUM& y : b)
            if (x.Set == y.Set && x.Id == y.Id && x.Flags == y.Flags)
                return true;
    return false;
}

// Returns an empty string whenever the name cannot be read, which FindCompanion replaces with a
// fixed one.
std::u16string FriendlyName(IMoniker* moniker) {
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::kIid, bag.ReleaseAndGetVoidAddress())) || !bag)
        return {};
    COleVariant name;
    // The type set beforehand asks the property bag for a string; it is checked again after the
    // read, before the pointer is used.
    name.vt = VT_BSTR;
    if (FAILED(bag->Read(u"FriendlyName", &name, nullptr)) || name.vt != VT_BSTR || !name.bstrVal)
        return {};
    return std::u16string(name.bstrVal);
}

// The capture graph builder: finds pins by category and type, renders capture streams through an
// optional compressor, and sets up a multiplexer with a file writer.
class CaptureGraphBuilder final : public fw::ComObject<ICaptureGraphBuilder2, ICaptureGraphBuilder> {
public:
    // The graph can be set once. A second call fails, and so does a first call made after
    // GetFiltergraph, RenderStream or SetOutputFileName has already created a graph.
    HRESULT SetFiltergraph(IGraphBuilder* graph) override {
        if (!graph)
            return E_POINTER;
        if (_graph)
            return E_UNEXPECTED;
        _graph = graph;
        return S_OK;
    }

    HRESULT GetFiltergraph(IGraphBuilder** graph) override {
        if (!graph)
            return E_POINTER;
        // Created on first use and kept, so later calls work on the same graph. The caller
        // receives a reference of its own.
        if (!_graph) {
            const HRESULT hr =
                CreateFilterGraph(nullptr, IGraphBuilder::kIid, _graph.ReleaseAndGetVoidAddress());
            if (FAILED(hr))
                return hr;
        }
        return _graph.CopyTo(graph);
    }

    HRESULT SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                              IFileSinkFilter** sink) override {
        if (!type || !file || !mux)
            return E_POINTER;
        *mux = nullptr;
        if (sink)
            *sink = nullptr;
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = GetFiltergraph(&graph);
        if (FAILED(hr))
            return hr;
        // A type other than the two known subtypes is taken as the class identifier of the
        // multiplexer itself.
        const CLSID mux_class = *type == MEDIASUBTYPE_Avi   ? CLSID_AviDest
                                : *type == MEDIASUBTYPE_Asf ? CLSID_WMAsfWriter
                                                            : *type;
        ComPtr<IBaseFilter> multiplexer;
        hr = CoCreateInstance(mux_class, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                              multiplexer.ReleaseAndGetVoidAddress());
        if (FAILED(hr))
            return hr;
        hr = graph->AddFilter(multiplexer.Get(), u"Mux");
        if (FAILED(hr))
            return hr;
        ComPtr<IFileSinkFilter> file_sink;
        // Asking for the file sink interface decides the layout: a filter that has it gets the
        // file name directly and needs no writer behind it.
        if (FAILED(multiplexer.As(&file_sink))) {
            // A multiplexer that writes no file itself feeds a file writer.
            ComPtr<IBaseFilter> writer;
            hr = CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                  writer.ReleaseAndGetVoidAddress());
            if (SUCCEEDED(hr))
                hr = graph->AddFilter(writer.Get(), u"File Writer");
            if (SUCCEEDED(hr))
                hr = writer.As(&file_sink);
            if (SUCCEEDED(hr))
                hr = file_sink->SetFileName(file, nullptr);
            ComPtr<IPin> out, in;
            if (SUCCEEDED(hr))
                hr = FindPin(multiplexer.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &out);
            if (SUCCEEDED(hr))
                hr = FindPin(writer.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
            // ConnectDirect puts no filter in between, so the multiplexer's output has to fit the
            // writer as it is.
            if (SUCCEEDED(hr))
                hr = graph->ConnectDirect(out.Get(), in.Get(), nullptr);
            // The steps above run as a chain in which the first failure skips the rest. Both
            // filters are then taken out of the graph again; the writer is null if its creation
            // was what failed.
            if (FAILED(hr)) {
                if (writer)
                    graph->RemoveFilter(writer.Get());
                graph->RemoveFilter(multiplexer.Get());
                return hr;
            }
        } else {
            hr = file_sink->SetFileName(file, nullptr);
            if (FAILED(hr)) {
                graph->RemoveFilter(multiplexer.Get());
                return hr;
            }
        }
        *mux = multiplexer.Detach();
        // Detach passes the reference to the caller, who has to release it. Without a sink
        // argument the local pointer drops its own.
        if (sink)
            *sink = file_sink.Detach();
        return S_OK;
    }

    // Asks the filter, then those of its pins that fit category and type, then the filters
    // downstream, then those upstream. The two LOOK_ values are directions rather than pin
    // categories: they skip the filter itself and limit the walk to one side. Category and type do
    // not restrict the walk.
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                          void** object) override {
        if (!filter || !object)
            return E_POINTER;
        *object = nullptr;
        const bool upstream_only = category && *category == LOOK_UPSTREAM_ONLY;
        const bool downstream_only = category && *category == LOOK_DOWNSTREAM_ONLY;
        const GUID* pin_category = (upstream_only || downstream_only) ? nullptr : category;
        if (!upstream_only && !downstream_only) {
            if (SUCCEEDED(filter->QueryInterface(iid, object)))
                return S_OK;
            for (auto& pin : Pins(filter)) {
                if (!PinHasCategory(pin.Get(), pin_category) || !PinOffersType(pin.Get(), type))
                    continue;
                if (SUCCEEDED(pin->QueryInterface(iid, object)))
                    return S_OK;
            }
        }
        // This has to precede the upstream search, which follows existing connections only. It
        // means that a lookup can add filters to the graph and connect them.
        if (!downstream_only)
            PullCompanions(filter, 0);
        // Both searches share this list. It starts with the filter itself, so a path that leads
        // back to it stops there.
        std::vector<IBaseFilter*> seen{filter};
        if (!upstream_only && Search(filter, PINDIR_OUTPUT, iid, object, seen))
            return S_OK;
        if (!downstream_only && Search(filter, PINDIR_INPUT, iid, object, seen))
            return S_OK;
        return E_NOINTERFACE;
    }

    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* compressor,
                         IBaseFilter* renderer) override {
        if (!source)
            return E_POINTER;
        ComPtr<IGraphBuilder> graph;
        HRESULT hr = GetFiltergraph(&graph);
        if (FAILED(hr))
            return hr;
        ComPtr<IPin> out;
        // The source may be a pin or a filter. A pin is used as given, and category and type are
        // then not looked at; a filter has its first free matching output chosen.
        if (FAILED(source->QueryInterface(IPin::kIid, out.ReleaseAndGetVoidAddress()))) {
            ComPtr<IBaseFilter> filter;
            if (FAILED(source->QueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress())))
                return E_INVALIDARG;
            hr = FindPin(filter.Get(), PINDIR_OUTPUT, category, type, TRUE, 0, &out);
            if (FAILED(hr))
                return hr;
        }
        if (compressor) {
            ComPtr<IPin> in, next;
            hr = FindPin(compressor, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
            if (SUCCEEDED(hr))
                hr = graph->Connect(out.Get(), in.Get());
            if (SUCCEEDED(hr))
                hr = FindPin(compressor, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &next);
            if (FAILED(hr))
                return hr;
            // From here on the compressor's output stands in for the source pin, so the last step
            // is the same with and without a compressor.
            out = next;
        }
        // Without a renderer the graph chooses the filters that finish the stream. With one,
        // Connect may still insert filters between the two pins.
        if (!renderer)
            return graph->Render(out.Get());
        ComPtr<IPin> in;
        hr = FindPin(renderer, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &in);
        if (FAILED(hr))
            return hr;
        return graph->Connect(out.Get(), in.Get());
    }

    HRESULT ControlStream(const GUID*, const GUID*, IBaseFilter*, REFERENCE_TIME*, REFERENCE_TIME*, WORD,
                          WORD) override {
        // No filter of this runtime takes stream-control commands.
        return E_NOTIMPL;
    }

    // Makes sure the file exists and has at least the given size. It only grows: a file of 10 MB
    // stays at 10 MB when 4 MB are asked for.
    HRESULT AllocCapFile(LPCOLESTR file, ULONGLONG size) override {
        if (!file)
            return E_POINTER;
        std::error_code error;
        const std::filesystem::path path(fw::Utf16ToUtf8(file));
        // resize_file needs an existing file, so an empty one is created first; the temporary
        // stream closes it at the end of the statement.
        if (!std::filesystem::exists(path, error))
            std::ofstream(path, std::ios::binary).flush();
        // On failure file_size returns the largest value, so the comparison is false, no resize is
        // tried and the error is kept for the return below. Any failure here is reported as a full
        // disk.
        if (std::filesystem::file_size(path, error) < size)
            std::filesystem::resize_file(path, size, error);
        return error ? HRESULT_FROM_WIN32(ERROR_DISK_FULL) : S_OK;
    }

    // Replaces an existing target. The callback is called once, after the copy is complete, and
    // its answer is not read, so it cannot stop the copy.
    HRESULT CopyCaptureFile(LPOLESTR old_file, LPOLESTR new_file, int,
                            IAMCopyCaptureFileProgress* progress) override {
        if (!old_file || !new_file)
            return E_POINTER;
        std::error_code error;
        std::filesystem::copy_file(fw::Utf16ToUtf8(old_file), fw::Utf16ToUtf8(new_file),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        if (progress)
            progress->Progress(100);
        return S_OK;
    }

    // Returns the pin at position `index`, counted from zero, among those that pass all the tests.
    // A source that is not a filter gives E_INVALIDARG, and too few matches give E_FAIL.
    HRESULT FindPin(IUnknown* source, PIN_DIRECTION direction, const GUID* category, const GUID* type,
                    BOOL unconnected, int index, IPin** pin) override {
        if (!source || !pin)
            return E_POINTER;
        *pin = nullptr;
        ComPtr<IBaseFilter> filter;
        if (FAILED(source->QueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress())))
            return E_INVALIDARG;
        for (auto& candidate : Pins(filter.Get())) {
            if (Direction(candidate.Get()) != direction)
                continue;
            ComPtr<IPin> peer;
            // With `unconnected` false, connected pins are accepted as well as free ones.
            if (unconnected && SUCCEEDED(candidate->ConnectedTo(&peer)) && peer)
                continue;
            if (!PinHasCategory(candidate.Get(), category) || !PinOffersType(candidate.Get(), type))
                continue;
            // Only pins that passed the tests count down. With index 1 the first match lowers it
            // to 0 and the second is returned.
            if (index-- == 0)
                return candidate.CopyTo(pin);
        }
        return E_FAIL;
    }

    // ICaptureGraphBuilder: the same without types.
    HRESULT FindInterface(const GUID* category, IBaseFilter* filter, REFIID iid, void** object) override {
        return FindInterface(category, nullptr, filter, iid, object);
    }
    HRESULT RenderStream(const GUID* category, IUnknown* source, IBaseFilter* compressor,
                         IBaseFilter* renderer) override {
        return RenderStream(category, nullptr, source, compressor, renderer);
    }

private:
    // Brings the devices that feed a capture filter's free analog inputs into the graph: for each such
    // input with a medium, the crossbar, tuner or TV audio device whose output shares it (one already in
    // the graph first), connected, and then the same for that device's own inputs.
    void PullCompanions(IBaseFilter* filter, int depth) {
        // Stops a circle of devices from recursing without end. Depths 0 to 4 do work, so a chain
        // can reach five companions beyond the capture filter.
        if (depth > 4)
            return;
        ComPtr<IFilterGraph> graph = GraphOf(filter);
        if (!graph)
            return;
        for (auto& pin : Pins(filter)) {
            if (Direction(pin.Get()) != PINDIR_INPUT)
                continue;
            ComPtr<IPin> peer;
            // A connected input is left alone, so repeating the lookup does not add its companion
            // again.
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
                continue;
            const std::vector<KSPIN_MEDIUM> mediums = PinMediums(pin.Get());
            if (mediums.empty())
                continue;
            ComPtr<IBaseFilter> companion = FindCompanion(graph.Get(), mediums);
            if (!companion)
                continue;
            for (auto& out : Pins(companion.Get())) {
                ComPtr<IPin> taken;
                if (Direction(out.Get()) != PINDIR_OUTPUT || (SUCCEEDED(out->ConnectedTo(&taken)) && taken) ||
                    !ShareMedium(mediums, PinMediums(out.Get())))
                    continue;
                // The companion's own inputs are followed only once it is connected. One fitting
                // free output is tried for each input, whether or not the connection succeeds.
                if (SUCCEEDED(graph->ConnectDirect(out.Get(), pin.Get(), nullptr)))
                    PullCompanions(companion.Get(), depth + 1);
                break;
            }
        }
    }

    // Prefers the builder's graph and otherwise takes the one the filter is in, along with the
    // reference QueryFilterInfo adds. Unlike GetFiltergraph it creates nothing: for a filter in no
    // graph the result is null and no companions are pulled.
    ComPtr<IFilterGraph> GraphOf(IBaseFilter* filter) {
        if (_graph)
            return ComPtr<IFilterGraph>(_graph.Get());
        FILTER_INFO info{};
        ComPtr<IFilterGraph> graph;
        if (SUCCEEDED(filter->QueryFilterInfo(&info)))
            graph.Attach(info.pGraph);
        return graph;
    }

    // Does not ask whether the output is free; PullCompanions checks that before connecting.
    static bool HasMediumOutput(IBaseFilter* filter, const std::vector<KSPIN_MEDIUM>& mediums) {
        for (auto& out : Pins(filter))
            if (Direction(out.Get()) == PINDIR_OUTPUT && ShareMedium(mediums, PinMediums(out.Get())))
                return true;
        return false;
    }

    // Filters already in the graph come first, so that one device serves several inputs: a
    // crossbar added for the video input is found again for the audio input. Only then are
    // registered devices tried, crossbars before tuners before TV audio.
    ComPtr<IBaseFilter> FindCompanion(IFilterGraph* graph, const std::vector<KSPIN_MEDIUM>& mediums) {
        ComPtr<IEnumFilters> filters;
        if (SUCCEEDED(graph->EnumFilters(&filters)) && filters) {
            for (;;) {
                IBaseFilter* present = nullptr;
                ULONG fetched = 0;
                if (filters->Next(1, &present, &fetched) != S_OK || fetched == 0)
                    break;
                ComPtr<IBaseFilter> held;
                held.Attach(present);
                if (HasMediumOutput(held.Get(), mediums))
                    return held;
            }
        }
        ComPtr<ICreateDevEnum> devices;
        if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                    devices.ReleaseAndGetVoidAddress())))
            return {};
        for (const GUID& category : {AM_KSCATEGORY_CROSSBAR, AM_KSCATEGORY_TVTUNER, AM_KSCATEGORY_TVAUDIO}) {
            ComPtr<IEnumMoniker> monikers;
            // An empty category answers S_FALSE, a success code without an enumerator, so the test
            // is for S_OK exactly.
            if (devices->CreateClassEnumerator(category, &monikers, 0) != S_OK || !monikers)
                continue;
            for (;;) {
                IMoniker* moniker = nullptr;
                ULONG fetched = 0;
                if (monikers->Next(1, &moniker, &fetched) != S_OK || fetched == 0)
                    break;
                ComPtr<IMoniker> held;
                held.Attach(moniker);
                ComPtr<IBaseFilter> device;
                // A device's pins can be seen only after it is bound, so each candidate is created
                // here and released again if it does not fit.
                if (FAILED(held->BindToObject(nullptr, nullptr, IBaseFilter::kIid, device.ReleaseAndGetVoidAddress())) ||
                    !device || !HasMediumOutput(device.Get(), mediums))
                    continue;
                const std::u16string name = FriendlyName(held.Get());
                // Only a fitting device enters the graph. If the graph refuses it, the search ends
                // without trying others.
                if (FAILED(graph->AddFilter(device.Get(), name.empty() ? u"Capture companion" : name.c_str())))
                    return {};
                return device;
            }
        }
        return {};
    }

    // Looks along the connections of `filter` in one direction, filter by filter.
    bool Search(IBaseFilter* filter, PIN_DIRECTION direction, REFIID iid, void** object,
                std::vector<IBaseFilter*>& seen) {
        for (auto& pin : Pins(filter)) {
            if (Direction(pin.Get()) != direction)
                continue;
            ComPtr<IPin> peer;
            if (FAILED(pin->ConnectedTo(&peer)) || !peer)
                continue;
            // The pin at the far end is asked before its filter, and even when that filter was
            // visited already, since another of its pins may have the interface.
            if (SUCCEEDED(peer->QueryInterface(iid, object)))
                return true;
            ComPtr<IBaseFilter> next = Owner(peer.Get());
            // Filters reachable by several paths are entered once, which also ends loops. The
            // stored pointers hold no reference and are only compared, never called through.
            if (!next || std::find(seen.begin(), seen.end(), next.Get()) != seen.end())
                continue;
            seen.push_back(next.Get());
            if (SUCCEEDED(next->QueryInterface(iid, object)))
                return true;
            // Goes depth first and keeps its direction: a downstream search follows outputs only,
            // so it does not reach a second source that feeds the same multiplexer.
            if (Search(next.Get(), direction, iid, object, seen))
                return true;
        }
        return false;
    }

    // Null until set or created, and not replaced afterwards.
    ComPtr<IGraphBuilder> _graph;
};

}  // namespace

// The class is local to this source file, so other code creates it through this function and sees
// only its interfaces.
HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreatePlain<CaptureGraphBuilder>(outer, iid, object);
}

}  // namespace fw::graph
