/*
 * Builds, connects, walks and tears down media filter graphs through three wrappers over COM
 * interfaces. An EFilter creates or adopts a filter and puts it into an EGraphBuilder. Its pins
 * are then listed anew for each query and handed out as EPin values, and connection requests from
 * either go back to the graph that owns the filter. EFilter finds that graph by asking the filter
 * itself and keeps the answer until the filter is released, reassigned or taken out, so a filter
 * must be in a graph before it can connect. Wrappers can be empty, and calls on an empty one
 * mostly return false, E_FAIL or another empty wrapper. Failures are traced or thrown according to
 * a flag, while enumeration errors on pins and media types throw.
 */
#include "common/graph/egraph.h"

#include <unistd.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/graph/device_lookup.h"
#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/moniker.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"

namespace fw {
namespace {

// Class table that EFilter::CoCreateInstance consults when its caller passes none of its own; null
// sends creation straight to the system. It is atomic because setting it and creating filters may
// happen on different threads.
std::atomic<const ModuleRecord*> g_default_table{nullptr};

// A failure per the flag: 0 traces, 1 traces and throws, 2 is silent. True on failure.
bool Failed(HRESULT hr, const std::string& text, int flag) {
    if (SUCCEEDED(hr))
        return false;
    // Silent mode has to leave before CheckHResult, which would trace the failure.
    if (flag == 2)
        return true;
    return CheckHResult(hr, text.c_str(), flag == 1);
}

// Null text becomes an empty string, so callers can pass optional names and paths straight
// through.
std::u16string Wide(const char* text) {
    return fw::Utf8ToUtf16(text ? text : "");
}

// Reads the whole list of types a pin offers, in the pin's own order. Failures throw, so an empty
// result means that the pin lists nothing, not that the question failed.
std::vector<CMediaType> PreferredTypes(IPin* pin) {
    std::vector<CMediaType> types;
    ComPtr<IEnumMediaTypes> enumerator;
    CheckHResult(pin->EnumMediaTypes(&enumerator), "EnumMediaTypes", true);
    if (!enumerator)
        return types;
    for (;;) {
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(1, &mt, &fetched);
        // The end of the list arrives as S_FALSE, which is a success code: it passes this check
        // and ends the loop below.
        CheckHResult(hr, "EnumMediaTypes->Next()", true);
        if (hr != S_OK || fetched == 0)
            break;
        types.emplace_back(*mt);
        // The vector has its own copy by now, and the enumerator's structure belongs to the
        // caller, so without this each round would leak one.
        DeleteMediaType(mt);
    }
    return types;
}

}  // namespace

// EFilter ----------------------------------------------------------------------------------------

EFilter::EFilter() = default;
// Copies share the same underlying filter. The cached graph is not taken over; Graph() looks it up
// again on the copy when it is needed.
EFilter::EFilter(const EFilter& other) : _filter(other._filter), _name(other._name), _mode(other._mode) {}
EFilter::EFilter(IBaseFilter* filter) : _filter(filter) {}

// The result of the creation is dropped here. Unless `throw_flag` is 1, a caller learns of a
// failed creation by testing whether the wrapper is valid, as ConnectWithConverter does.
EFilter::EFilter(EGraphBuilder& graph, REFCLSID clsid, const char* name, int throw_flag) {
    CoCreateInstance(graph, clsid, name, throw_flag);
}

// Takes the first device in the category whose friendly name begins with `friendly_name`. When no
// device matches or it can't be bound, the wrapper stays empty and the graph is untouched.
EFilter::EFilter(REFCLSID category, const char* friendly_name, EGraphBuilder& graph) {
    DeviceLookup lookup(category);
    if (!lookup.FindByNamePrefix(friendly_name ? friendly_name : ""))
        return;
    Release();
    ComPtr<IBaseFilter> filter;
    if (!lookup.BindFilter(&filter))
        return;
    _filter = filter;
    _name = friendly_name ? friendly_name : "";
    AddTo(graph, _name);
}

EFilter::~EFilter() = default;

// The cached graph belongs to the filter held before, so it is dropped rather than copied. `_mode`
// keeps its value on assignment, unlike in the copy constructor.
EFilter& EFilter::operator=(const EFilter& other) {
    if (this != &other) {
        _filter = other._filter;
        _name = other._name;
        _graph = nullptr;
    }
    return *this;
}

// Only the pointer is stored, so the table must stay alive for as long as filters may be created
// from it.
void EFilter::SetDefaultClassTable(const ModuleRecord* table) {
    g_default_table = table;
}

// The order of preference is the caller's name, then the type's own name, then the name already
// stored. An empty string counts as no name.
std::string EFilter::NameToUse(const char* name) const {
    if (name && *name)
        return name;
    if (const char* type = GetTypeName())
        return type;
    return GetName();
}

// The result is true whenever the call returns: AddFilter reports its failures, a missing graph
// among them, by throwing.
bool EFilter::AddTo(EGraphBuilder& graph, const std::string& name) {
    graph.AddFilter(*this, name.c_str());
    return true;
}

// The old filter is let go before the new one is taken, so the caller needs its own hold on
// `filter`. With null the wrapper ends up empty and the result is false. The chosen name goes to
// the graph only; `_name` is not changed.
bool EFilter::Attach(IBaseFilter* filter, EGraphBuilder& graph, const char* name) {
    Release();
    _mode = 1;
    if (!filter)
        return false;
    _filter = filter;
    return AddTo(graph, NameToUse(name));
}

void EFilter::Reset() {
    Release();
    _mode = 1;
}

int EFilter::LoadClips(ClipList*) {
    return 1;
}
void EFilter::LoadVolume(PanList*, PanList*, PanList*, int, int, bool) {}
// There is no control to give here, and the null keeps a caller from using an uninitialised
// pointer.
void EFilter::GetVolumeControl(IUnknown** control, int) {
    if (control)
        *control = nullptr;
}
void EFilter::SetPreviewMode(int) {}

// Creates the filter in two stages: first from a class table, `own_table` before the default one,
// then from the system. A table that lacks the class, or whose factory fails, is no error and
// merely leads to the second stage. Only a failure there is traced, or thrown when `throw_flag` is
// 1.
bool EFilter::CoCreateInstance(EGraphBuilder& graph, REFCLSID clsid, const char* name, int throw_flag,
                               const ModuleRecord* own_table) {
    _mode = 1;
    const ModuleRecord* table = own_table ? own_table : g_default_table.load();
    bool made = false;
    if (table) {
        ComPtr<IClassFactory> factory;
        if (SUCCEEDED(fw::GetModuleClassObject(*table, clsid, IClassFactory::kIid,
                                               factory.ReleaseAndGetVoidAddress())) &&
            factory) {
            Release();
            made = SUCCEEDED(
                factory->CreateInstance(nullptr, IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress()));
        }
    }
    // Reached without a table as well as after a failed attempt with one. The release clears the
    // old filter and its cached graph, which the first stage does only once it has a factory.
    if (!made) {
        Release();
        const HRESULT hr = ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                              _filter.ReleaseAndGetVoidAddress());
        if (CheckHResult(hr, ("EFilter::CoCreateInstance( " + std::string(name ? name : "") + " )").c_str(),
                         throw_flag == 1)) {
            _filter = nullptr;
            return false;
        }
    }
    // The name is settled before the filter joins the graph, so the graph and `_name` agree on
    // what was asked for.
    _name = NameToUse(name);
    return AddTo(graph, _name);
}

// Creates the filter from a given module through its DllGetClassObject entry, without looking the
// class up in the system. A module without that entry gives a silent false.
bool EFilter::CreateInstance(EGraphBuilder& graph, HMODULE module, REFCLSID clsid, const char* name,
                             int throw_flag) {
    if (!module)
        return false;
    auto entry = reinterpret_cast<DllGetClassObjectFunction>(fw::FindEntry(*module, "DllGetClassObject"));
    if (!entry)
        return false;
    const std::string label = name ? name : "";
    ComPtr<IClassFactory> factory;
    if (CheckHResult(entry(clsid, IClassFactory::kIid, factory.ReleaseAndGetVoidAddress()),
                     ("EFilter::FilterGetClassObject( " + label + " )").c_str(), throw_flag == 1))
        return false;
    // The previous filter is given up only now, so a missing entry or a failed factory request
    // leaves the wrapper as it was.
    Release();
    if (CheckHResult(factory->CreateInstance(nullptr, IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress()),
                     ("EFilter::CreateInstance( " + label + " )").c_str(), throw_flag == 1))
        return false;
    _name = NameToUse(name);
    return AddTo(graph, _name);
}

// Hosts a DMO in the graph by way of the system's wrapper filter. The object held afterwards is
// that wrapper filter, not the DMO.
bool EFilter::CreateDMO(EGraphBuilder& graph, CLSID category, REFCLSID dmo, const char* name,
                        int throw_flag) {
    const std::string label = name ? name : "";
    Release();
    const HRESULT hr = ::CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_INPROC_SERVER,
                                          IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress());
    if (CheckHResult(hr, ("EFilter::CoCreateDMO( " + label + " )").c_str(), throw_flag == 1))
        return false;
    ComPtr<IDMOWrapperFilter> wrapper;
    if (FAILED(_filter.As(&wrapper)))
        return false;
    // The wrapper filter takes its pins from the DMO it hosts, so Init has to come before the
    // filter joins the graph and is connected.
    if (CheckHResult(wrapper->Init(dmo, category), ("EFilter::CreateDMO( " + label + " )").c_str(),
                     throw_flag == 1))
        return false;
    _name = NameToUse(name);
    return AddTo(graph, _name);
}

void EFilter::Release() {
    _filter = nullptr;
    _graph = nullptr;
}

// A failed query is traced, or thrown with `throw_flag` 1, only when `name` is given. Without a
// name it is a quiet probe for an optional interface. On success the reference in `object` is the
// caller's to release.
bool EFilter::QueryInterface(REFIID iid, void** object, const char* name, int throw_flag) const {
    if (!_filter)
        return false;
    const HRESULT hr = _filter->QueryInterface(iid, object);
    if (SUCCEEDED(hr))
        return true;
    if (name)
        CheckHResult(hr, ("QI " + std::string(name)).c_str(), throw_flag == 1);
    return false;
}

HRESULT EFilter::RawQueryInterface(REFIID iid, void** object) const {
    if (!_filter)
        return E_FAIL;
    return _filter->QueryInterface(iid, object);
}

std::string EFilter::QueryName() const {
    if (!_filter)
        return {};
    FILTER_INFO info{};
    CheckHResult(_filter->QueryFilterInfo(&info), "EFilter::QueryName", true);
    // QueryFilterInfo adds a reference to the graph it reports. Only the name is wanted here, and
    // keeping the reference would hold the graph alive.
    if (info.pGraph)
        info.pGraph->Release();
    return fw::Utf16ToUtf8(info.achName);
}

CLSID EFilter::GetClassID() const {
    CLSID clsid = GUID_NULL;
    if (!_filter || FAILED(_filter->GetClassID(&clsid)))
        return GUID_NULL;
    return clsid;
}

// Asks the filter which graph it is in and caches the answer. A filter outside any graph gives an
// empty builder and nothing is cached, so the next call asks again once the filter has been added.
EGraphBuilder EFilter::Graph() {
    if (!_filter)
        return EGraphBuilder();
    if (!_graph) {
        FILTER_INFO info{};
        CheckHResult(_filter->QueryFilterInfo(&info), "EFilter::Graph", true);
        if (!info.pGraph)
            return EGraphBuilder();
        ComPtr<IFilterGraph> graph;
        // Takes over the reference that QueryFilterInfo added, so it is released here even if the
        // query below throws.
        graph.Attach(info.pGraph);
        CheckHResult(graph->QueryInterface(IGraphBuilder::kIid, _graph.ReleaseAndGetVoidAddress()),
                     "QI IGraphBuilder", true);
    }
    return EGraphBuilder(_graph.Get());
}

// Collects all pins, inputs and outputs mixed, in the filter's order. The list is cleared first,
// so callers that ignore the E_FAIL of an empty wrapper simply see no pins.
HRESULT EFilter::Enumerate(std::vector<ComPtr<IPin>>& pins) const {
    pins.clear();
    if (!_filter)
        return E_FAIL;
    ComPtr<IEnumPins> enumerator;
    CheckHResult(_filter->EnumPins(&enumerator), "EnumPins", true);
    for (;;) {
        IPin* pin = nullptr;
        ULONG fetched = 0;
        const HRESULT hr = enumerator->Next(1, &pin, &fetched);
        CheckHResult(hr, "EnumPins->Next()", true);
        if (hr != S_OK || fetched == 0)
            break;
        pins.emplace_back();
        // Attach takes over the reference that Next returned; a plain assignment would add a
        // second one and leak the pin.
        pins.back().Attach(pin);
    }
    return S_OK;
}

int EFilter::CountPins(PIN_DIRECTION direction) const {
    std::vector<ComPtr<IPin>> pins;
    Enumerate(pins);
    int count = 0;
    for (auto& pin : pins)
        if (EPin(pin.Get()).Direction() == direction)
            ++count;
    return count;
}

EPin EFilter::GetPin(PIN_DIRECTION direction, int index) const {
    std::vector<ComPtr<IPin>> pins;
    Enumerate(pins);
    // `index` counts only pins of the wanted direction, since the && skips the decrement for the
    // others. For pins in, out, in and input index 1, the first pin lowers it to 0, the output
    // leaves it alone and the third pin is returned. A negative index finds nothing.
    for (auto& pin : pins)
        if (EPin(pin.Get()).Direction() == direction && index-- == 0)
            return EPin(pin.Get());
    return EPin();
}

EPin EFilter::GetInputPin(int index) const {
    return GetPin(PINDIR_INPUT, index);
}
EPin EFilter::GetOutputPin(int index) const {
    return GetPin(PINDIR_OUTPUT, index);
}

// The first pin with the name wins, whatever its direction. A null name is compared as an empty
// one.
EPin EFilter::GetPin(const char* name) const {
    std::vector<ComPtr<IPin>> pins;
    Enumerate(pins);
    for (auto& pin : pins)
        if (EPin(pin.Get()).Name() == (name ? name : ""))
            return EPin(pin.Get());
    return EPin();
}

// Here the index runs over all pins regardless of direction, which is the numbering that
// GetPinIndex returns. It can't be mixed with the per-direction index of GetInputPin and
// GetOutputPin.
EPin EFilter::GetPin(int overall_index) const {
    std::vector<ComPtr<IPin>> pins;
    Enumerate(pins);
    if (overall_index < 0 || overall_index >= int(pins.size()))
        return EPin();
    return EPin(pins[size_t(overall_index)].Get());
}

// The result is the position among all pins, although only pins of `direction` are considered.
// With pins in, out, the first output gives 1, not 0.
int EFilter::GetPinIndex(PIN_DIRECTION direction, const char* name) const {
    std::vector<ComPtr<IPin>> pins;
    Enumerate(pins);
    for (size_t i = 0; i < pins.size(); ++i) {
        EPin pin(pins[i].Get());
        if (pin.Direction() == direction && pin.Name() == (name ? name : ""))
            return int(i);
    }
    return -1;
}

// Serves inputs as well as outputs, despite its name. The result counts within `direction`, so it
// fits GetInputPin or GetOutputPin; -1 means that no such pin lists the major type.
int EFilter::FindOutputOffering(const GUID& major, PIN_DIRECTION direction) const {
    const int count = CountPins(direction);
    for (int i = 0; i < count; ++i)
        if (GetPin(direction, i).OffersMajorType(major))
            return i;
    return -1;
}

int EFilter::FindVideoOutput() const {
    return FindOutputOffering(MEDIATYPE_Video, PINDIR_OUTPUT);
}
int EFilter::FindAudioOutput() const {
    return FindOutputOffering(MEDIATYPE_Audio, PINDIR_OUTPUT);
}
int EFilter::FindAudioInput() const {
    return FindOutputOffering(MEDIATYPE_Audio, PINDIR_INPUT);
}

// The result 0 stands for the first input and also for a pin that isn't among the inputs, so it
// can't be used as a membership test. OutputPinIndex answers in the same way.
int EFilter::InputPinIndex(IPin* pin) const {
    const int count = CountInputPins();
    for (int i = 0; i < count; ++i)
        if (GetInputPin(i).Get() == pin)
            return i;
    return 0;
}

int EFilter::OutputPinIndex(IPin* pin) const {
    const int count = CountOutputPins();
    for (int i = 0; i < count; ++i)
        if (GetOutputPin(i).Get() == pin)
            return i;
    return 0;
}

// This filter is the upstream side, and its graph makes the connection. Before it has been added
// to one, the builder is empty and the result is false.
bool EFilter::ConnectTo(EFilter& other, int output, int input, const AM_MEDIA_TYPE* mt, int flag) {
    EGraphBuilder graph = Graph();
    return graph.ConnectFilters(*this, other, output, input, mt, flag);
}

// Unlike ConnectTo, this lets the graph put other filters between the two. The media type has no
// effect on the connection.
bool EFilter::ConnectToIntelligent(EFilter& other, int output, int input, const AM_MEDIA_TYPE* ignored,
                                   int flag) {
    EGraphBuilder graph = Graph();
    return graph.ConnectFiltersIntelligent(*this, other, output, input, ignored, flag);
}

bool EFilter::Render(int output, int flag) {
    EGraphBuilder graph = Graph();
    return graph.Render(GetOutputPin(output), flag);
}

bool EFilter::DisconnectPins(int input, int output) {
    if (!_filter)
        return false;
    EGraphBuilder graph = Graph();
    const EPin in = GetInputPin(input);
    // A pin that doesn't exist or isn't connected is passed over without an error. A disconnect
    // that really fails throws, because of the flag 1.
    if (in.IsValid())
        graph.DisconnectPin(in, 1);
    const EPin out = GetOutputPin(output);
    if (out.IsValid())
        graph.DisconnectPin(out, 1);
    return true;
}

bool EFilter::DisconnectOutput(int output) {
    if (!_filter)
        return false;
    EGraphBuilder graph = Graph();
    const EPin out = GetOutputPin(output);
    if (out.IsValid())
        graph.DisconnectPin(out, 1);
    return true;
}

// Takes the filter out of its graph and gives up the wrapper's hold on it. RemoveFromGraph instead
// keeps the filter, so that it can be added again.
void EFilter::Remove() {
    if (_filter) {
        EGraphBuilder graph = Graph();
        graph.RemoveFilter(*this);
    }
    Release();
}

void EFilter::RemoveFromGraph() {
    if (!_filter)
        return;
    EGraphBuilder graph = Graph();
    if (graph.IsValid())
        graph.RemoveFilter(*this);
    _graph = nullptr;
}

// Takes every filter fed by this one out of the graph, farthest first, and leaves this one in
// place. For A to B to C, a call on A recurses into B, which removes C, and then A removes B.
void EFilter::RemoveDownstream() {
    if (!_filter)
        return;
    EGraphBuilder graph = Graph();
    std::vector<ComPtr<IPin>> pins;
    // The loop works on a list of held pins, so disconnecting and removing filters can't upset an
    // enumeration in progress.
    Enumerate(pins);
    for (auto& pin : pins) {
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(&peer)) || !peer)
            continue;
        PIN_INFO info{};
        if (FAILED(peer->QueryPinInfo(&info)))
            return;
        ComPtr<IBaseFilter> owner;
        owner.Attach(info.pFilter);
        // A peer that is an output feeds this filter from above. Skipping it keeps the recursion
        // from climbing back upstream.
        if (info.dir != PINDIR_INPUT)
            continue;
        EFilter below(owner.Get());
        below.RemoveDownstream();
        if (IFilterGraph* g = graph.GetFilterGraph()) {
            g->Disconnect(peer.Get());
            g->Disconnect(pin.Get());
            // The peer pin counts on its filter: it goes before the last hold on the filter.
            peer.Reset();
            g->RemoveFilter(owner.Get());
        }
    }
}

// Puts this filter between `target` and whatever feeds it. This filter must already be in the same
// graph, and `mt` applies to both new links.
bool EFilter::InsertBefore(EFilter& target, int target_input, const AM_MEDIA_TYPE* mt) {
    EGraphBuilder graph = Graph();
    const EPin in = target.GetInputPin(target_input);
    if (!in.IsConnected())
        return false;
    const EPin upstream = in.ConnectedPin();
    // A connected pin accepts no second connection, so the old link goes first. It is not restored
    // when one of the two connections below fails.
    if (!graph.Disconnect(in, upstream, 0))
        return false;
    if (!graph.ConnectDirect(upstream, GetInputPin(0), mt, 0))
        return false;
    return graph.ConnectDirect(GetOutputPin(0), in, mt, 0);
}

bool EFilter::InsertAfter(EFilter& source, int source_output) {
    EGraphBuilder graph = Graph();
    const EPin out = source.GetOutputPin(source_output);
    // The peer has to be read while the link still exists; after the disconnect the output could
    // no longer tell where it led.
    const EPin peer = out.ConnectedPin();
    if (!graph.Disconnect(out, peer, 0))
        return false;
    if (!graph.ConnectDirect(out, GetInputPin(0), nullptr, 0))
        return false;
    return graph.ConnectDirect(GetOutputPin(0), peer, nullptr, 0);
}

// Follows the first input only, so a filter fed through another input counts as having nothing
// upstream.
EFilter EFilter::Upstream() const {
    const EPin in = GetInputPin(0);
    if (!in.IsConnected())
        return EFilter();
    return in.ConnectedPin().Filter();
}

// Follows output 0 of each filter until one has no outputs or its first output is open. Other
// branches are not looked at, and a filter with nothing below it returns itself.
EFilter EFilter::LastDownstream() const {
    EFilter current(*this);
    while (current.CountOutputPins() > 0) {
        const EPin out = current.GetOutputPin(0);
        if (!out.IsConnected())
            break;
        current = out.ConnectedPin().Filter();
    }
    return current;
}

// Traces the chain this filter sits in, from its source end to its last filter, and marks this
// filter with asterisks. At this filter it goes on through `output`, and below that through output
// 0.
void EFilter::DumpChain(int output) {
    // Up to the head, remembering which output of each filter leads back here.
    std::vector<int> path;
    EFilter head(*this);
    for (;;) {
        EPin connected_input;
        const int inputs = head.CountInputPins();
        // With several connected inputs, only the first is followed upwards.
        for (int i = 0; i < inputs; ++i) {
            EPin in = head.GetInputPin(i);
            if (in.IsConnected()) {
                connected_input = in;
                break;
            }
        }
        if (!connected_input.IsValid())
            break;
        const EPin peer = connected_input.ConnectedPin();
        EFilter up = peer.Filter();
        int found = -1;
        const int outputs = up.CountOutputPins();
        for (int i = 0; i < outputs; ++i)
            if (up.GetOutputPin(i).Get() == peer.Get())
                found = i;
        if (found < 0) {
            TracePrintf("Chain: oops\n");
            return;
        }
        // Entries are added from here up to the head, so the head's own output is last and the
        // walk down takes them from the back. If output 1 of A feeds B and output 0 of B feeds
        // this filter, the path is 0, 1: A uses 1, then B uses 0.
        path.push_back(found);
        head = up;
    }
    TracePrintf("Chain: \n");
    EFilter current = head;
    for (;;) {
        const bool asked = current.Get() == _filter.Get();
        int follow = 0;
        if (!path.empty()) {
            follow = path.back();
            path.pop_back();
        } else if (asked) {
            follow = output;
        }
        const int outputs = current.CountOutputPins();
        std::string description;
        EPin out;
        if (outputs > 0) {
            out = current.GetOutputPin(follow);
            AM_MEDIA_TYPE mt{};
            if (out.ConnectionMediaType(&mt)) {
                description = MediaTypeUtil::DescribeBase(mt);
                // The connection's type comes with a format block that the caller owns, so it is
                // freed once the description has been made.
                FreeMediaType(mt);
            }
        }
        const char* marker = asked ? " ** " : "    ";
        TracePrintf("%s%s%s I:%d, O:%d %s\n", marker, current.QueryName().c_str(), marker,
                    current.CountInputPins(), outputs, description.c_str());
        if (outputs == 0 || !out.IsConnected())
            break;
        current = out.ConnectedPin().Filter();
    }
}

// Starts at this filter and never looks upstream. `output` applies to this filter only; each later
// one is followed through output 0.
void EFilter::DumpChainFromOutput(int output) {
    TracePrintf("Chain from output %d:\n", output);
    EFilter current(*this);
    int follow = output;
    for (;;) {
        TracePrintf("%s ", current.QueryName().c_str());
        const EPin out = current.GetOutputPin(follow);
        if (!out.IsConnected())
            break;
        AM_MEDIA_TYPE mt{};
        std::string description;
        if (out.ConnectionMediaType(&mt)) {
            description = MediaTypeUtil::DescribeBase(mt);
            FreeMediaType(mt);
        }
        TracePrintf("%s\n", description.c_str());
        current = out.ConnectedPin().Filter();
        follow = 0;
    }
}

// EPin -------------------------------------------------------------------------------------------

PIN_DIRECTION EPin::Direction() const {
    // An empty pin therefore reports itself as an input. DisconnectDownstream and
    // DumpDownstreamNames rely on a direction test first, so they turn an empty pin away with
    // E_FAIL.
    PIN_DIRECTION direction = PINDIR_INPUT;
    if (_pin)
        CheckHResult(_pin->QueryDirection(&direction), "QueryDirection", true);
    return direction;
}

EFilter EPin::Filter() const {
    if (!_pin)
        return EFilter();
    PIN_INFO info{};
    CheckHResult(_pin->QueryPinInfo(&info), "QueryPinInfo", true);
    ComPtr<IBaseFilter> owner;
    // QueryPinInfo returns the owning filter with a reference added. It is taken over here, and
    // the returned wrapper holds its own.
    owner.Attach(info.pFilter);
    return EFilter(owner.Get());
}

std::string EPin::Name() const {
    if (!_pin)
        return {};
    PIN_INFO info{};
    CheckHResult(_pin->QueryPinInfo(&info), "QueryPinInfo", true);
    if (info.pFilter)
        info.pFilter->Release();
    std::string name = fw::Utf16ToUtf8(info.achName);
    // The limit counts UTF-8 bytes, not characters. EFilter::GetPin compares against this
    // shortened text, so a name longer than 63 bytes finds no pin.
    if (name.size() > 63)
        name.resize(63);
    return name;
}

bool EPin::IsConnected() const {
    return ConnectedPin().IsValid();
}

EPin EPin::ConnectedPin() const {
    if (!_pin)
        return EPin();
    ComPtr<IPin> peer;
    // An open pin answers with a failure code, which is a normal state here and so is neither
    // traced nor thrown.
    if (FAILED(_pin->ConnectedTo(&peer)) || !peer)
        return EPin();
    return EPin(peer.Get());
}

// On success the format block in `mt` belongs to the caller, who releases it with FreeMediaType as
// the chain dumps do.
bool EPin::ConnectionMediaType(AM_MEDIA_TYPE* mt) const {
    if (!_pin || !mt)
        return false;
    return SUCCEEDED(_pin->ConnectionMediaType(mt));
}

bool EPin::Connect(const EPin& other) {
    EGraphBuilder graph = Filter().Graph();
    return graph.Connect(*this, other, 0);
}

bool EPin::ConnectDirect(const EPin& other, const AM_MEDIA_TYPE* mt, int flag) {
    EGraphBuilder graph = Filter().Graph();
    return graph.ConnectDirect(*this, other, mt, flag);
}

// A pin that isn't connected already counts as success, so the call may be repeated.
bool EPin::Disconnect() {
    if (!IsConnected())
        return true;
    EGraphBuilder graph = Filter().Graph();
    return graph.DisconnectPin(*this, 0);
}

bool EPin::OffersMajorType(const GUID& major) const {
    if (!_pin)
        return false;
    for (const auto& mt : PreferredTypes(_pin.Get()))
        if (mt.majortype == major)
            return true;
    return false;
}

// Copies the first listed type that satisfies `match` into `mt`. The copy overwrites `mt` without
// freeing a format block it may already hold, and the caller must free the new one. When nothing
// matches, `mt` is left alone.
template <class Match>
bool EPin::FindType(Match match, AM_MEDIA_TYPE* mt) const {
    if (!_pin || !mt)
        return false;
    for (const auto& type : PreferredTypes(_pin.Get())) {
        if (match(type))
            return SUCCEEDED(CopyMediaType(mt, &type));
    }
    return false;
}

bool EPin::FindMediaTypeByMajor(const GUID& major, AM_MEDIA_TYPE* mt) const {
    return FindType([&](const CMediaType& type) { return type.majortype == major; }, mt);
}

bool EPin::FindMediaTypeBySubtype(const GUID& subtype, AM_MEDIA_TYPE* mt) const {
    return FindType([&](const CMediaType& type) { return type.subtype == subtype; }, mt);
}

bool EPin::FirstMediaType(AM_MEDIA_TYPE* mt) const {
    return FindType([](const CMediaType&) { return true; }, mt);
}

// `templ` is both the pattern and the result, and a GUID_NULL field matches anything. With the
// major type video and the other two GUID_NULL, the pin's first video type is copied in. Other
// fields, such as sizes, play no part in the match.
bool EPin::FindMediaType(AM_MEDIA_TYPE* templ) const {
    if (!templ)
        return false;
    const GUID major = templ->majortype, subtype = templ->subtype, format = templ->formattype;
    auto either = [](const GUID& wanted, const GUID& offered) { return wanted == GUID_NULL || wanted == offered; };
    // The match goes into a temporary first, so `templ` keeps its contents and its format block
    // when nothing fits.
    CMediaType found;
    const bool matched = FindType(
        [&](const CMediaType& type) {
            return either(major, type.majortype) && either(subtype, type.subtype) && either(format, type.formattype);
        },
        &found);
    if (!matched)
        return false;
    // The pattern's own format block must go before the copy overwrites the pointer to it.
    FreeMediaType(*templ);
    return SUCCEEDED(CopyMediaType(templ, &found));
}

bool EPin::FindAudioMediaType(AM_MEDIA_TYPE* templ) const {
    if (!templ)
        return false;
    // The major type is overwritten even if no type matches afterwards; FindVideoMediaType does
    // the same.
    templ->majortype = MEDIATYPE_Audio;
    return FindMediaType(templ);
}

bool EPin::FindVideoMediaType(AM_MEDIA_TYPE* templ) const {
    if (!templ)
        return false;
    templ->majortype = MEDIATYPE_Video;
    return FindMediaType(templ);
}

void EPin::DumpMediaTypes() const {
    if (!_pin)
        return;
    int number = 1;
    for (const auto& mt : PreferredTypes(_pin.Get()))
        TracePrintf("EPin::DumpMediaTypes:  Type %d: \"%s\"\n", number++,
                    MediaTypeUtil::DescribeBase(mt).c_str());
}

HRESULT EPin::RawQueryInterface(REFIID iid, void** object) const {
    if (!_pin)
        return E_FAIL;
    return _pin->QueryInterface(iid, object);
}

// EGraphBuilder ----------------------------------------------------------------------------------

EGraphBuilder::EGraphBuilder(IGraphBuilder* graph) : EFilterGraph(graph), _graph_builder(graph) {}

bool EGraphBuilder::CoCreateInstance(int throw_flag) {
    // The runtime's classes are there whenever a wrapper makes a graph.
    fw::RegisterModule(fw::graph::RuntimeModule());
    _graph_builder = nullptr;
    const HRESULT hr = ::CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                          IGraphBuilder::kIid, _graph_builder.ReleaseAndGetVoidAddress());
    if (CheckHResult(hr, "EGraphBuilder::CoCreateInstance", throw_flag == 1))
        return false;
    // The builder keeps two pointers to the same graph, and they must change together, since
    // Filters() goes through the one and the connection calls through the other.
    _filter_graph = _graph_builder;
    return true;
}

void EGraphBuilder::Clear() {
    _graph_builder = nullptr;
    _filter_graph = nullptr;
}

// Failures are traced here, or thrown with `throw_flag` 1, while RawQueryInterface only returns
// the code. Both give E_FAIL without a graph.
HRESULT EGraphBuilder::QueryInterface(REFIID iid, void** object, const char* name, int throw_flag) const {
    if (!_graph_builder)
        return E_FAIL;
    const HRESULT hr = _graph_builder->QueryInterface(iid, object);
    if (FAILED(hr))
        CheckHResult(hr, ("QI " + std::string(name ? name : "")).c_str(), throw_flag == 1);
    return hr;
}

HRESULT EGraphBuilder::RawQueryInterface(REFIID iid, void** object) const {
    if (!_graph_builder)
        return E_FAIL;
    return _graph_builder->QueryInterface(iid, object);
}

// Uses the filter's own name when `name` is empty, and passes null when there is none at all, so
// the graph picks one. A name already in use is changed by the graph and still counts as success,
// so QueryName may differ from the name given. Any failure throws, including a missing graph.
void EGraphBuilder::AddFilter(EFilter& filter, const char* name) {
    const std::string use = name && *name ? std::string(name) : filter.GetName();
    const std::u16string wide = Wide(use.c_str());
    const HRESULT hr = _graph_builder
                           ? _graph_builder->AddFilter(filter.Get(), use.empty() ? nullptr : wide.c_str())
                           : E_FAIL;
    CheckHResult(hr, "EGraphBuilder::AddFilter", true);
}

void EGraphBuilder::RemoveFilter(EFilter& filter) {
    if (!_graph_builder || !filter.IsValid())
        return;
    // A failure is traced but doesn't throw. The wrapper still holds the filter afterwards.
    CheckHResult(_graph_builder->RemoveFilter(filter.Get()), "EGraphBuilder::RemoveFilter", false);
}

EFilter EGraphBuilder::AddSourceFilter(const char* path, int throw_flag) {
    if (!_graph_builder)
        return EFilter();
    const std::u16string wide = Wide(path);
    ComPtr<IBaseFilter> source;
    // The path serves as the file to open and also as the source filter's name in the graph.
    const HRESULT hr = _graph_builder->AddSourceFilter(wide.c_str(), wide.c_str(), &source);
    if (CheckHResult(hr, ("EGraphBuilder::AddSourceFilter " + std::string(path ? path : "")).c_str(),
                     throw_flag == 1))
        return EFilter();
    return EFilter(source.Get());
}

// A filter can be in one graph at a time, so it leaves its present one before it is added here. If
// it is already in this graph, nothing happens and its connections stay. A failed add throws
// rather than returning a code.
HRESULT EGraphBuilder::AdoptFilter(EFilter& filter) {
    if (!filter.IsValid())
        return E_FAIL;
    EGraphBuilder current = filter.Graph();
    if (current.IsSameGraph(*this))
        return 0;
    if (current.IsValid())
        current.RemoveFilter(filter);
    AddFilter(filter, filter.GetName().c_str());
    return 0;
}

HRESULT EGraphBuilder::FindFilterByName(const char* name, IBaseFilter** filter) const {
    if (!_graph_builder)
        return E_FAIL;
    return _graph_builder->FindFilterByName(Wide(name).c_str(), filter);
}

// Returns a list that holds each filter, so callers may disconnect or remove filters while looping
// over it; a live enumerator would go out of step with the graph. An error ends the list early
// without a report.
std::vector<ComPtr<IBaseFilter>> EGraphBuilder::Filters() const {
    std::vector<ComPtr<IBaseFilter>> filters;
    IFilterGraph* graph = GetFilterGraph();
    if (!graph)
        return filters;
    ComPtr<IEnumFilters> enumerator;
    if (FAILED(graph->EnumFilters(&enumerator)) || !enumerator)
        return filters;
    for (;;) {
        IBaseFilter* filter = nullptr;
        ULONG fetched = 0;
        if (enumerator->Next(1, &filter, &fetched) != S_OK || fetched == 0)
            break;
        filters.emplace_back();
        filters.back().Attach(filter);
    }
    return filters;
}

// The first filter in enumeration order that supports the interface wins. The caller owns the
// reference in `object`, which is null when nothing is found.
HRESULT EGraphBuilder::FindFilterByInterface(REFIID iid, void** object) const {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    for (auto& filter : Filters())
        if (SUCCEEDED(filter->QueryInterface(iid, object)))
            return S_OK;
    return E_FAIL;
}

HRESULT EGraphBuilder::FindFilterByClsid(REFCLSID clsid, IBaseFilter** found) const {
    if (!found)
        return E_POINTER;
    *found = nullptr;
    for (auto& filter : Filters()) {
        CLSID id{};
        if (SUCCEEDED(filter->GetClassID(&id)) && id == clsid) {
            *found = filter.Detach();
            // Detach has handed the list's reference to the caller, so the filter isn't released
            // when the list goes away.
            return S_OK;
        }
    }
    return E_FAIL;
}

CLSID EGraphBuilder::FindRegisteredFilter(const char* friendly_name) const {
    if (!_graph_builder)
        return GUID_NULL;
    ComPtr<IFilterMapper> mapper;
    if (FAILED(_graph_builder->QueryInterface(IFilterMapper::kIid, mapper.ReleaseAndGetVoidAddress())))
        return GUID_NULL;
    ComPtr<IEnumRegFilters> filters;
    // With no minimum merit and no type or pin conditions, the mapper lists the registered filters
    // without narrowing them down, and the name alone decides.
    if (FAILED(mapper->EnumMatchingFilters(&filters, 0, FALSE, GUID_NULL, GUID_NULL, FALSE, FALSE, GUID_NULL,
                                           GUID_NULL)))
        return GUID_NULL;
    const std::u16string wanted = Wide(friendly_name);
    CLSID result = GUID_NULL;
    for (;;) {
        REGFILTER* record = nullptr;
        ULONG fetched = 0;
        if (filters->Next(1, &record, &fetched) != S_OK || fetched == 0)
            break;
        // Only the first match is kept: once `result` is set, later filters with the same name are
        // read and freed but not taken. The comparison is exact, including case.
        const bool match = result == GUID_NULL && wanted == record->Name;
        if (match)
            result = record->Clsid;
        CoTaskMemFree(record);
    }
    return result;
}

int EGraphBuilder::FilterCount() const {
    return int(Filters().size());
}

// Joins exactly these two pins, with nothing inserted between them; a null `mt` leaves the type to
// the pins. Without a graph the result is false and nothing is traced, whatever the flag says.
bool EGraphBuilder::ConnectDirect(const EPin& out, const EPin& in, const AM_MEDIA_TYPE* mt, int flag) {
    if (!_graph_builder)
        return false;
    return !Failed(_graph_builder->ConnectDirect(out.Get(), in.Get(), mt), "IGraphBuilder::ConnectDirect",
                   flag);
}

// The graph may add filters between the pins to make their types fit, so the filter count can
// grow.
bool EGraphBuilder::Connect(const EPin& out, const EPin& in, int flag) {
    if (!_graph_builder)
        return false;
    return !Failed(_graph_builder->Connect(out.Get(), in.Get()), "IGraphBuilder::Connect", flag);
}

bool EGraphBuilder::ConnectFilters(EFilter& out, EFilter& in, int output, int input, const AM_MEDIA_TYPE* mt,
                                   int flag) {
    return ConnectDirect(out.GetOutputPin(output), in.GetInputPin(input), mt, flag);
}

bool EGraphBuilder::ConnectFiltersIntelligent(EFilter& out, EFilter& in, int output, int input,
                                              const AM_MEDIA_TYPE*, int flag) {
    return Connect(out.GetOutputPin(output), in.GetInputPin(input), flag);
}

bool EGraphBuilder::Render(const EPin& out, int flag) {
    if (!_graph_builder)
        return false;
    return !Failed(_graph_builder->Render(out.Get()), "IGraphBuilder::Render", flag);
}

bool EGraphBuilder::RenderFile(const char* path) {
    if (!_graph_builder)
        return false;
    return !CheckHResult(_graph_builder->RenderFile(Wide(path).c_str(), nullptr),
                         "_graph_builder->RenderFile", false);
}

bool EGraphBuilder::Disconnect(const EPin& pin, const EPin& peer, int flag) {
    if (!_graph_builder)
        return false;
    // The graph disconnects one pin at a time, so a link needs a call for each end. S_FALSE, the
    // answer for a pin that wasn't connected, also gives false, but Failed stays quiet because it
    // is a success code.
    HRESULT hr = _graph_builder->Disconnect(peer.Get());
    if (hr != S_OK) {
        Failed(hr, "IGraphBuilder::Disconnect", flag);
        return false;
    }
    hr = _graph_builder->Disconnect(pin.Get());
    if (hr != S_OK) {
        Failed(hr, "IGraphBuilder::Disconnect", flag);
        return false;
    }
    return true;
}

bool EGraphBuilder::DisconnectPin(const EPin& pin, int flag) {
    if (!pin.IsConnected())
        return true;
    return Disconnect(pin, pin.ConnectedPin(), flag);
}

// Tries the link directly, then through a colour converter, then through an AVI decoder, and last
// through the decoder followed by the converter. Helpers that end up unused are removed from the
// graph, so a false result leaves neither behind.
bool EGraphBuilder::ConnectWithConverter(const EPin& out, const EPin& in) {
    if (ConnectDirect(out, in, nullptr, 0))
        return true;
    EFilter converter(*this, CLSID_Colour, "Colour space converter", 0);
    if (converter.IsValid()) {
        if (ConnectDirect(out, converter.GetInputPin(0), nullptr, 0)) {
            if (ConnectDirect(converter.GetOutputPin(0), in, nullptr, 0))
                return true;
            // The first half of the detour did connect. It has to be undone so that `out` is free
            // for the next attempt.
            DisconnectPin(out, 0);
        }
    }
    EFilter decoder(*this, CLSID_AVIDec, "AVI Decoder", 0);
    if (decoder.IsValid()) {
        if (ConnectDirect(out, decoder.GetInputPin(0), nullptr, 0)) {
            if (ConnectDirect(decoder.GetOutputPin(0), in, nullptr, 0)) {
                // The converter was put into the graph by its constructor above and isn't part of
                // this link.
                RemoveFilter(converter);
                return true;
            }
            DisconnectPin(out, 0);
        }
        if (converter.IsValid() && ConnectDirect(out, decoder.GetInputPin(0), nullptr, 0)) {
            const bool decoded = ConnectDirect(decoder.GetOutputPin(0), converter.GetInputPin(0), nullptr, 0);
            if (decoded && ConnectDirect(converter.GetOutputPin(0), in, nullptr, 0))
                return true;
            // Only links that were really made are undone, starting with the one further down.
            if (decoded)
                DisconnectPin(decoder.GetOutputPin(0), 0);
            DisconnectPin(out, 0);
        }
    }
    RemoveFilter(converter);
    RemoveFilter(decoder);
    return false;
}

// Starts the graph and waits until it reports running, up to kRunTimeoutMs. On success the result
// is the code of the Run call itself, which may be S_FALSE; a graph without filters also gives
// S_FALSE, without being started.
HRESULT EGraphBuilder::Run() {
    if (!HasFilters())
        return S_FALSE;
    ComPtr<IMediaControl> control;
    HRESULT hr = RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    hr = control->Run();
    if (FAILED(hr))
        return hr;
    // A graph that never gets to run must not hold its caller for ever.
    const uint64_t deadline = fw::Clock::TickMs64() + kRunTimeoutMs;
    for (;;) {
        OAFilterState state = 0;
        const HRESULT state_hr = control->GetState(10, &state);
        // A live source answers VFW_S_CANT_CUE: running all the same.
        if (state == State_Running && state_hr != VFW_S_STATE_INTERMEDIATE)
            return hr;
        if (FAILED(state_hr))
            return state_hr;
        if (fw::Clock::TickMs64() >= deadline)
            return VFW_E_TIMEOUT;
        // During a transition GetState has already waited its 10 ms. In other cases it returns at
        // once, and without this sleep the loop would spin.
        if (state_hr != VFW_S_STATE_INTERMEDIATE)
            fw::Clock::SleepMs(10);
    }
}

HRESULT EGraphBuilder::Pause() {
    if (!HasFilters())
        return S_FALSE;
    ComPtr<IMediaControl> control;
    HRESULT hr = RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return FAILED(hr) ? hr : control->Pause();
}

HRESULT EGraphBuilder::Stop() {
    if (!HasFilters())
        return S_FALSE;
    ComPtr<IMediaControl> control;
    HRESULT hr = RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    return FAILED(hr) ? hr : control->Stop();
}

HRESULT EGraphBuilder::Restart() {
    if (!HasFilters())
        return S_FALSE;
    ComPtr<IMediaControl> control;
    HRESULT hr = RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    control->Stop();
    OAFilterState state;
    // Gives the stop up to 300 ms to complete before the graph starts again; the outcome isn't
    // looked at. Unlike Run(), the call then returns without waiting for the running state.
    control->GetState(300, &state);
    return control->Run();
}

// Asks with a zero timeout, so it doesn't wait for a transition. Without a graph the result is
// VFW_S_STATE_INTERMEDIATE, which is not one of the three filter states, so callers must allow for
// it.
LONG EGraphBuilder::GetState() {
    ComPtr<IMediaControl> control;
    if (FAILED(RawQueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress())))
        return VFW_S_STATE_INTERMEDIATE;
    OAFilterState state = 0;
    control->GetState(0, &state);
    return state;
}

HRESULT EGraphBuilder::AddToRot(IUnknown* graph, DWORD* cookie) {
    ComPtr<IRunningObjectTable> table;
    if (FAILED(GetRunningObjectTable(0, table.ReleaseAndGetAddressOf())))
        return E_FAIL;
    char text[64];
    // The name holds the graph's address and the process id in hex, so graphs alive at the same
    // time get different entries. Process 4660, for example, gives "pid 00001234".
    std::snprintf(text, sizeof text, "FilterGraph %08" PRIXPTR " pid %08x",
                  reinterpret_cast<uintptr_t>(graph), static_cast<unsigned>(::getpid()));
    const std::u16string item = fw::Utf8ToUtf16(text);
    ComPtr<IMoniker> moniker;
    HRESULT hr = CreateItemMoniker(u"!", item.c_str(), moniker.ReleaseAndGetAddressOf());
    // The cookie written here is the only handle RemoveFromRot accepts, so the caller has to keep
    // it.
    if (SUCCEEDED(hr))
        hr = table->Register(0, graph, moniker.Get(), cookie);
    return hr;
}

void EGraphBuilder::RemoveFromRot(DWORD cookie) {
    ComPtr<IRunningObjectTable> table;
    if (SUCCEEDED(GetRunningObjectTable(0, table.ReleaseAndGetAddressOf())))
        table->Revoke(cookie);
}

void EGraphBuilder::RevokeGraphRotEntries() {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> entries;
    if (!_graph_builder || FAILED(GetRunningObjectTable(0, table.ReleaseAndGetAddressOf())) ||
        FAILED(table->EnumRunning(entries.ReleaseAndGetAddressOf())))
        return;
    // The display name of an item moniker begins with its delimiter, so the "!" and the item text
    // from AddToRot together give this prefix.
    static constexpr std::u16string_view kGraphPrefix = u"!FilterGraph";
    ComPtr<IMoniker> moniker;
    while (entries->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IBindCtx> context;
        LPOLESTR name = nullptr;
        if (FAILED(CreateBindCtx(0, context.ReleaseAndGetAddressOf())) ||
            FAILED(moniker->GetDisplayName(context.Get(), nullptr, &name)) || !name)
            return;
        // The view points into `name`, so the comparison must be finished before the string is
        // freed. A name shorter than the prefix simply doesn't match.
        const bool graph_entry = std::u16string_view(name).substr(0, kGraphPrefix.size()) == kGraphPrefix;
        CoTaskMemFree(name);
        if (graph_entry) {
            DWORD cookie = 0;
            if (SUCCEEDED(table->Register(0, _graph_builder.Get(), moniker.Get(), &cookie)))
                table->Revoke(cookie);
        }
    }
}

HRESULT EGraphBuilder::DisconnectAll() {
    for (auto& filter : Filters()) {
        EFilter wrapped(filter.Get());
        // Each disconnect starts the scan of the filter again, with a new pin count, because a
        // filter may add or drop pins when a link changes and an old index could then point to
        // another pin.
        bool again = true;
        while (again) {
            again = false;
            const int pins = wrapped.CountInputPins() + wrapped.CountOutputPins();
            for (int i = 0; i < pins; ++i) {
                const EPin pin = wrapped.GetPin(i);
                if (pin.IsConnected()) {
                    Disconnect(pin, pin.ConnectedPin(), 0);
                    again = true;
                    break;
                }
            }
        }
    }
    return 0;
}

// Cuts the link at `out` and then those below it, branch by branch. The filters themselves stay in
// the graph.
HRESULT EGraphBuilder::DisconnectDownstream(const EPin& out) {
    if (out.Direction() == PINDIR_INPUT)
        return E_FAIL;
    if (!out.IsConnected())
        return 0;
    const EPin peer = out.ConnectedPin();
    // The filter below is reached through the link, so it must be fetched before the link is cut.
    EFilter below = peer.Filter();
    Disconnect(out, peer, 0);
    // Going from the last output to the first, a pin that vanishes when it is disconnected shifts
    // none of the indexes still to come.
    for (int i = below.CountOutputPins() - 1; i >= 0; --i)
        DisconnectDownstream(below.GetOutputPin(i));
    return 0;
}

// Removes only the filter directly below `out`. Those further down are disconnected but stay in
// the graph, unlike with EFilter::RemoveDownstream, which removes them all. The result is 0 for an
// input pin and 1 otherwise, even if nothing was connected.
HRESULT EGraphBuilder::RemoveDownstream(const EPin& out) {
    if (out.Direction() == PINDIR_INPUT)
        return 0;
    if (!out.IsConnected())
        return 1;
    const EPin peer = out.ConnectedPin();
    EFilter below = peer.Filter();
    Disconnect(out, peer, 0);
    const int outputs = below.CountOutputPins();
    for (int i = outputs - 1; i >= 0; --i)
        DisconnectDownstream(below.GetOutputPin(i));
    // A filter without outputs (a renderer) stays in the graph.
    if (outputs > 0)
        RemoveFilter(below);
    return 1;
}

void EGraphBuilder::DumpStates() {
    for (auto& filter : Filters()) {
        FILTER_INFO info{};
        filter->QueryFilterInfo(&info);
        if (info.pGraph)
            info.pGraph->Release();
        FILTER_STATE state = State_Stopped;
        const HRESULT hr = filter->GetState(0, &state);
        // The order follows the FILTER_STATE values 0, 1 and 2, and the remainder below keeps a
        // higher value inside the array.
        const char* names[] = {"Stopped", "Paused", "Running"};
        TracePrintf("Filter %s - state is %s %s\n", fw::Utf16ToUtf8(info.achName).c_str(),
                    names[int(state) % 3], hr == VFW_S_STATE_INTERMEDIATE ? "(Intermediate)" : "");
    }
}

// Traces the names below `out` depth first, starting with the last output of each filter. A filter
// that can be reached along two branches is listed twice.
HRESULT EGraphBuilder::DumpDownstreamNames(const EPin& out) {
    if (out.Direction() == PINDIR_INPUT)
        return E_FAIL;
    if (!out.IsConnected())
        return 0;
    EFilter below = out.ConnectedPin().Filter();
    TracePrintf("Name: <%s>: ", below.QueryName().c_str());
    for (int i = below.CountOutputPins() - 1; i >= 0; --i)
        DumpDownstreamNames(below.GetOutputPin(i));
    return 0;
}

}  // namespace fw
