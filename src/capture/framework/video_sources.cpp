/*
 * Brings a card's crossbar filter into a capture graph and translates between its input numbers
 * and the source names and types that a capturer reports. CrossbarVideoSources holds the filter:
 * Bind has to attach one before Current or Select can reach it, and without one they answer the
 * layout's no_crossbar. The Table functions do the same translation from a table that the caller
 * passes in, and hold nothing. Names go out as newly allocated BSTRs, which the receiver frees.
 */
#include "capture/framework/video_sources.h"

#include "common/graph/device_lookup.h"
#include "platform/object/utf.h"

namespace fw::capture {
namespace {

BSTR NewBstr(const char* text) {
    const std::u16string wide = Utf8ToUtf16(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

void Report(LONG type, BSTR* name, LONG* out_type, LONG* type_index) {
    *name = NewBstr(type == kVideoSourceComposite ? "Video Composite" : "Video SVideo");
    *out_type = type;
    *type_index = 0;
}

}  // namespace

HRESULT CrossbarVideoSources::Info(ULONG index, BSTR* name, LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    if (index >= kCount)
        return E_FAIL;
    Report(index == 0 ? kVideoSourceComposite : kVideoSourceSVideo, name, type, type_index);
    return S_OK;
}

HRESULT CrossbarVideoSources::Bind(EGraphBuilder& graph, const std::string& name, const EFilter& capture,
                                   const Binding& binding) {
    // This test comes before the one for the name, so with a crossbar already held even an empty
    // name answers S_OK.
    if (_crossbar.IsValid() && !binding.every_time)
        return S_OK;
    if (name.empty())
        return E_FAIL;
    // Only an every_time binding gets here with a crossbar held. The filter leaves the graph
    // before the slot lets go of it, because RemoveFilter needs the slot's filter.
    if (_crossbar.IsValid()) {
        graph.RemoveFilter(_crossbar);
        _crossbar.Release();
    }
    if (binding.replace_same_name) {
        ComPtr<IBaseFilter> present;
        if (SUCCEEDED(graph.FindFilterByName(name.c_str(), present.GetAddressOf())) && present) {
            EFilter old(present.Get());
            graph.RemoveFilter(old);
        }
    }
    DeviceLookup devices(AM_KSCATEGORY_CROSSBAR);
    ComPtr<IBaseFilter> filter;
    // Without must_find a missing device still answers S_OK, with the slot empty. S_OK is
    // therefore no proof that a crossbar is there; Held tells.
    if (!devices.FindByFriendlyName(name) || !devices.BindFilter(filter.GetAddressOf()))
        return binding.must_find ? E_FAIL : S_OK;
    try {
        if (!_crossbar.Attach(filter.Get(), graph, name.c_str()))
            return E_FAIL;
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    if (binding.connect) {
        const EPin output = _crossbar.GetOutputPin(0);
        const EPin input = capture.GetInputPin(0);
        // An output that is already connected is accepted as it stands, and no second connection
        // is tried.
        if (!output.IsValid() || !input.IsValid() ||
            (!output.IsConnected() && !graph.Connect(output, input, 0)))
            return E_FAIL;
    }
    return S_OK;
}

HRESULT CrossbarVideoSources::Current(BSTR* name, LONG* type, LONG* type_index) const {
    if (!name || !type || !type_index)
        return E_POINTER;
    ComPtr<IAMCrossbar> crossbar;
    if (!_crossbar.IsValid() ||
        FAILED(_crossbar.RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress())) ||
        !crossbar)
        return _layout.no_crossbar;
    LONG input = -1;
    const HRESULT hr = crossbar->get_IsRoutedTo(0, &input);
    if (FAILED(hr))
        return hr;
    if (input == _layout.composite_input)
        Report(kVideoSourceComposite, name, type, type_index);
    else if (input == _layout.svideo_input)
        Report(kVideoSourceSVideo, name, type, type_index);
    else
        return E_FAIL;
    return S_OK;
}

HRESULT CrossbarVideoSources::Select(LONG type, HRESULT unrouted) const {
    // The type is tested before the crossbar, so an unknown type answers `unrouted` even when no
    // crossbar is held.
    if (type != kVideoSourceComposite && type != kVideoSourceSVideo)
        return unrouted;
    ComPtr<IAMCrossbar> crossbar;
    if (!_crossbar.IsValid() ||
        FAILED(_crossbar.RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress())) ||
        !crossbar)
        return _layout.no_crossbar;
    // With the default layout, composite routes input 0 to output 0 and S-Video routes input 1.
    return crossbar->Route(0, type == kVideoSourceComposite ? _layout.composite_input : _layout.svideo_input);
}

void CrossbarVideoSources::Release() {
    _crossbar.Release();
}

HRESULT TableSourceInfo(std::span<const CrossbarSource> sources, ULONG index, BSTR* name, LONG* type,
                        LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    if (index >= sources.size())
        return E_FAIL;
    *name = NewBstr(sources[index].name);
    *type = sources[index].type;
    *type_index = sources[index].type_index;
    return S_OK;
}

HRESULT TableRoutedSource(std::span<const CrossbarSource> sources, const EFilter& crossbar, BSTR* name,
                          LONG* type, LONG* type_index) {
    if (!name || !type || !type_index)
        return E_POINTER;
    const ComPtr<IAMCrossbar> control = CrossbarControl(crossbar);
    if (!control)
        return E_POINTER;
    // Starts at -1, so that a query which writes nothing matches no entry whose input is 0 or
    // more, and the search ends in E_FAIL.
    LONG input = -1;
    control->get_IsRoutedTo(0, &input);
    for (ULONG index = 0; index < sources.size(); ++index)
        if (sources[index].video_input == input)
            return TableSourceInfo(sources, index, name, type, type_index);
    return E_FAIL;
}

const CrossbarSource* TableSourceOfType(std::span<const CrossbarSource> sources, LONG type, LONG type_index) {
    for (const CrossbarSource& source : sources)
        if (source.type == type && source.type_index == type_index)
            return &source;
    return nullptr;
}

ComPtr<IAMCrossbar> CrossbarControl(const EFilter& crossbar) {
    ComPtr<IAMCrossbar> control;
    if (!crossbar.IsValid() ||
        FAILED(crossbar.RawQueryInterface(IAMCrossbar::kIid, control.ReleaseAndGetVoidAddress())))
        return nullptr;
    return control;
}

bool AttachNamedDevice(REFCLSID category, const std::string& name, EGraphBuilder& graph, EFilter& slot) {
    DeviceLookup devices(category);
    ComPtr<IBaseFilter> filter;
    // The lookup comes before anything touches the graph, so a device that is not found leaves
    // both `graph` and `slot` as they were.
    if (!devices.FindByFriendlyName(name) || !devices.BindFilter(filter.GetAddressOf()))
        return false;
    try {
        return slot.Attach(filter.Get(), graph, name.c_str());
    } catch (ComException* error) {
        delete error;
        return false;
    }
}

}  // namespace fw::capture
