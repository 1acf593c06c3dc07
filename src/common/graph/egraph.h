#pragma once

// The graph wrappers: EFilter (one filter), EPin (one pin) and EGraphBuilder (one graph). They hold
// counted references and report every failed call through CheckHResult.
//
// Throw flags: 0 traces a failure and returns a failure result, 1 traces and throws ComException
// (a pointer; the catcher deletes it), and for connections 2 neither traces nor throws. Adding a filter
// to a graph always throws on failure. No wrapper locks: a graph is built by one thread.

#include <string>

#include "common/graph/check_hresult.h"
#include "common/graph/media_type_util.h"
#include "platform/graph/errors.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/types.h"
#include "platform/graph/uuids.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"

namespace fw {

class ClipList;
class PanList;
class EGraphBuilder;
class EPin;

class EFilter {
public:
    EFilter();
    EFilter(const EFilter& other);
    explicit EFilter(IBaseFilter* filter);
    // Creates the filter by class id (see CoCreateInstance) and adds it to `graph`.
    EFilter(EGraphBuilder& graph, REFCLSID clsid, const char* name, int throw_flag);
    // The first device of `category` whose friendly name starts with `friendly_name`, bound and added
    // to `graph` under that name; empty when there is none.
    EFilter(REFCLSID category, const char* friendly_name, EGraphBuilder& graph);
    virtual ~EFilter();

    virtual EFilter& operator=(const EFilter& other);
    // Wraps an existing filter and adds it to `graph` (an empty name: GetTypeName). False for none.
    virtual bool Attach(IBaseFilter* filter, EGraphBuilder& graph, const char* name);
    // The name under which the wrapper created or added its filter.
    virtual std::string GetName() const { return _name; }
    // The fixed word that derived wrappers name their filters with; none here.
    virtual const char* GetTypeName() const { return nullptr; }
    // Lets the filter go and sets the playback mode back to 1.
    virtual void Reset();
    // Hooks of the program's track wrappers, which do nothing here.
    virtual int LoadClips(ClipList* clips);
    virtual void LoadVolume(PanList* volume, PanList* left_right, PanList* front_rear, int track, int gain,
                            bool mute);
    virtual void GetVolumeControl(IUnknown** control, int track);
    virtual void InitialSeek() {}
    virtual void SetPreviewMode(int mode);

    // Creation. The own class table is asked first (no trace when it serves the class), then the
    // registered modules; a failure is reported as "EFilter::CoCreateInstance( NAME )".
    bool CoCreateInstance(EGraphBuilder& graph, REFCLSID clsid, const char* name, int throw_flag,
                          const ModuleRecord* own_table = nullptr);
    bool CreateInstance(EGraphBuilder& graph, HMODULE module, REFCLSID clsid, const char* name,
                        int throw_flag);
    bool CreateDMO(EGraphBuilder& graph, CLSID category, REFCLSID dmo, const char* name, int throw_flag);
    // The class table that CoCreateInstance asks first when the caller names none.
    static void SetDefaultClassTable(const ModuleRecord* table);

    void Release();
    bool IsValid() const { return bool(_filter); }
    IBaseFilter* Get() const { return _filter.Get(); }
    void SetMode(int mode) { _mode = mode; }
    int Mode() const { return _mode; }

    bool QueryInterface(REFIID iid, void** object, const char* name = nullptr, int throw_flag = 0) const;
    HRESULT RawQueryInterface(REFIID iid, void** object) const;
    std::string QueryName() const;
    CLSID GetClassID() const;
    EGraphBuilder Graph();

    // Pins: directions 0 input, 1 output.
    int CountPins(PIN_DIRECTION direction) const;
    int CountInputPins() const { return CountPins(PINDIR_INPUT); }
    int CountOutputPins() const { return CountPins(PINDIR_OUTPUT); }
    int InputPinCount() const { return CountInputPins(); }
    int OutputPinCount() const { return CountOutputPins(); }
    EPin GetPin(PIN_DIRECTION direction, int index) const;
    EPin GetInputPin(int index) const;
    EPin GetOutputPin(int index) const;
    EPin GetPin(const char* name) const;
    EPin GetPin(int overall_index) const;
    int GetPinIndex(PIN_DIRECTION direction, const char* name) const;
    int FindVideoOutput() const;
    int FindAudioOutput() const;
    int FindAudioInput() const;
    int InputPinIndex(IPin* pin) const;
    int OutputPinIndex(IPin* pin) const;

    // Connections through the filter's graph.
    bool ConnectTo(EFilter& other, int output, int input, const AM_MEDIA_TYPE* mt, int flag);
    bool ConnectToIntelligent(EFilter& other, int output, int input, const AM_MEDIA_TYPE* ignored, int flag);
    bool Render(int output, int flag);
    bool DisconnectPins(int input, int output);
    bool DisconnectOutput(int output);
    void Remove();
    void RemoveFromGraph();
    void RemoveDownstream();
    bool InsertBefore(EFilter& target, int target_input, const AM_MEDIA_TYPE* mt = nullptr);
    bool InsertAfter(EFilter& source, int source_output);

    EFilter Upstream() const;
    EFilter LastDownstream() const;
    void DumpChain(int output);
    void DumpChainFromOutput(int output);

private:
    HRESULT Enumerate(std::vector<ComPtr<IPin>>& pins) const;
    std::string NameToUse(const char* name) const;
    bool AddTo(EGraphBuilder& graph, const std::string& name);
    int FindOutputOffering(const GUID& major, PIN_DIRECTION direction) const;

    ComPtr<IBaseFilter> _filter;
    ComPtr<IGraphBuilder> _graph;
    std::string _name;
    int _mode = 1;
};

class EPin {
public:
    EPin() = default;
    explicit EPin(IPin* pin) : _pin(pin) {}

    bool IsValid() const { return bool(_pin); }
    IPin* Get() const { return _pin.Get(); }

    PIN_DIRECTION Direction() const;
    PIN_DIRECTION QueryDirection() const { return Direction(); }
    EFilter Filter() const;
    std::string Name() const;
    bool IsConnected() const;
    EPin ConnectedPin() const;
    EPin ConnectedTo() const { return ConnectedPin(); }
    bool ConnectionMediaType(AM_MEDIA_TYPE* mt) const;
    bool Connect(const EPin& other);
    bool ConnectDirect(const EPin& other, const AM_MEDIA_TYPE* mt, int flag);
    bool Disconnect();
    bool OffersMajorType(const GUID& major) const;
    bool IsVideo() const { return OffersMajorType(MEDIATYPE_Video); }
    bool IsAudio() const { return OffersMajorType(MEDIATYPE_Audio); }
    bool FindMediaTypeByMajor(const GUID& major, AM_MEDIA_TYPE* mt) const;
    bool FindAudioType(AM_MEDIA_TYPE* mt) const { return FindMediaTypeByMajor(MEDIATYPE_Audio, mt); }
    bool FindVideoType(AM_MEDIA_TYPE* mt) const { return FindMediaTypeByMajor(MEDIATYPE_Video, mt); }
    bool FindMediaTypeBySubtype(const GUID& subtype, AM_MEDIA_TYPE* mt) const;
    bool FirstMediaType(AM_MEDIA_TYPE* mt) const;
    // The first offered type whose major type, subtype and format type equal the template's (a
    // GUID_NULL in the template matches any); copied into the template.
    bool FindMediaType(AM_MEDIA_TYPE* templ) const;
    bool FindAudioMediaType(AM_MEDIA_TYPE* templ) const;
    bool FindVideoMediaType(AM_MEDIA_TYPE* templ) const;
    void DumpMediaTypes() const;
    HRESULT RawQueryInterface(REFIID iid, void** object) const;

private:
    template <class Match>
    bool FindType(Match match, AM_MEDIA_TYPE* mt) const;

    ComPtr<IPin> _pin;
};

class EFilterGraph {
public:
    EFilterGraph() = default;
    explicit EFilterGraph(IFilterGraph* graph) : _filter_graph(graph) {}
    virtual ~EFilterGraph() = default;
    virtual IFilterGraph* GetFilterGraph() const { return _filter_graph.Get(); }

protected:
    ComPtr<IFilterGraph> _filter_graph;
};

class EGraphBuilder : public EFilterGraph {
public:
    EGraphBuilder() = default;
    explicit EGraphBuilder(IGraphBuilder* graph);
    IFilterGraph* GetFilterGraph() const override { return _graph_builder.Get(); }

    // A new graph; failure reported as "EGraphBuilder::CoCreateInstance".
    bool CoCreateInstance(int throw_flag = 0);
    void Clear();
    bool IsValid() const { return bool(_graph_builder); }
    IGraphBuilder* Get() const { return _graph_builder.Get(); }
    bool IsSameGraph(const EGraphBuilder& other) const { return _graph_builder == other._graph_builder; }

    HRESULT QueryInterface(REFIID iid, void** object, const char* name, int throw_flag = 0) const;
    HRESULT RawQueryInterface(REFIID iid, void** object) const;

    // Always throws ComException when the graph refuses the filter.
    void AddFilter(EFilter& filter, const char* name = nullptr);
    void RemoveFilter(EFilter& filter);
    EFilter AddSourceFilter(const char* path, int throw_flag);
    HRESULT AdoptFilter(EFilter& filter);
    HRESULT FindFilterByName(const char* name, IBaseFilter** filter) const;
    HRESULT FindFilterByInterface(REFIID iid, void** object) const;
    HRESULT FindFilterInterface(REFIID iid, void** object) const {
        return FindFilterByInterface(iid, object);
    }
    HRESULT FindFilterByClsid(REFCLSID clsid, IBaseFilter** filter) const;
    CLSID FindRegisteredFilter(const char* friendly_name) const;
    int FilterCount() const;
    bool HasFilters() const { return FilterCount() > 0; }

    bool ConnectDirect(const EPin& out, const EPin& in, const AM_MEDIA_TYPE* mt, int flag);
    bool Connect(const EPin& out, const EPin& in, int flag);
    bool ConnectFilters(EFilter& out, EFilter& in, int output, int input, const AM_MEDIA_TYPE* mt, int flag);
    bool ConnectFiltersIntelligent(EFilter& out, EFilter& in, int output, int input,
                                   const AM_MEDIA_TYPE* ignored, int flag);
    bool Render(const EPin& out, int flag);
    bool RenderFile(const char* path);
    bool Disconnect(const EPin& pin, const EPin& peer, int flag);
    bool DisconnectPin(const EPin& pin, int flag);
    bool ConnectWithConverter(const EPin& out, const EPin& in);

    // State control through the graph's IMediaControl; S_FALSE for a graph without filters.
    // Run waits until the graph runs, at most kRunTimeoutMs, and answers VFW_E_TIMEOUT after that.
    static constexpr DWORD kRunTimeoutMs = 10000;
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();
    HRESULT Restart();
    // 0 stopped, 1 paused, 2 running, or VFW_S_STATE_INTERMEDIATE without media control.
    LONG GetState();

    // The running object table, where a graph viewing tool finds the graphs of this process: each
    // graph is registered under "!FilterGraph <address> pid <process id>".
    static HRESULT AddToRot(IUnknown* graph, DWORD* cookie);
    static void RemoveFromRot(DWORD cookie);
    void RevokeGraphRotEntries();

    HRESULT DisconnectAll();
    HRESULT DisconnectDownstream(const EPin& out);
    HRESULT RemoveDownstream(const EPin& out);
    void DumpStates();
    HRESULT DumpDownstreamNames(const EPin& out);

private:
    std::vector<ComPtr<IBaseFilter>> Filters() const;
    ComPtr<IGraphBuilder> _graph_builder;
};

}  // namespace fw
