#pragma once

// The video inputs of a card whose crossbar feeds the capture device from two connectors, composite
// and S-Video, on its video output 0. The capturer reports the two inputs, asks the crossbar which one
// is routed and routes the one chosen; each card says on which crossbar input each connector sits and
// how its crossbar comes into the graph.

#include <span>
#include <string>

#include "common/graph/egraph.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"

namespace fw::capture {

class CrossbarVideoSources {
public:
    struct Layout {
        LONG composite_input = 0;  // the crossbar inputs of the two connectors
        LONG svideo_input = 1;
        HRESULT no_crossbar = E_POINTER;  // what the current-source query answers without a crossbar
    };
    // How the crossbar comes into the graph.
    struct Binding {
        bool connect = true;             // its output 0 goes to the capture filter's input 0
        bool every_time = false;         // taken out and found again before every use
        bool must_find = false;          // a crossbar that is not found is an error (E_FAIL)
        bool replace_same_name = false;  // a filter already in the graph under the name leaves first
    };

    CrossbarVideoSources() = default;
    explicit CrossbarVideoSources(Layout layout) : _layout(layout) {}

    static constexpr ULONG kCount = 2;
    // Index 0 "Video Composite" (type 0), 1 "Video SVideo" (type 1), type index 0; E_FAIL past them.
    static HRESULT Info(ULONG index, BSTR* name, LONG* type, LONG* type_index);

    // Finds the crossbar device whose friendly name begins with `name`, binds it and adds it to `graph`
    // under that name. An empty name is E_FAIL; a crossbar already held is kept unless the binding
    // brings it in every time.
    HRESULT Bind(EGraphBuilder& graph, const std::string& name, const EFilter& capture,
                 const Binding& binding);
    // The source routed to output 0 of the held crossbar.
    HRESULT Current(BSTR* name, LONG* type, LONG* type_index) const;
    // Routes output 0 from the connector of `type`; any other type changes nothing and answers
    // `unrouted`.
    HRESULT Select(LONG type, HRESULT unrouted) const;

    const EFilter& Filter() const { return _crossbar; }
    bool Held() const { return _crossbar.IsValid(); }
    void Release();

private:
    Layout _layout;
    EFilter _crossbar;
};

// ---- cards whose video inputs a table lists

// A video input as the capturer reports it, the crossbar input routed to video output 0 for it and
// the one routed to sound output 1 with it.
struct CrossbarSource {
    const char* name;
    LONG type;
    LONG type_index;
    LONG video_input;
    LONG sound_input;
};

// Entry `index` of `sources`: E_POINTER for a null out-parameter, E_FAIL past the table.
HRESULT TableSourceInfo(std::span<const CrossbarSource> sources, ULONG index, BSTR* name, LONG* type,
                        LONG* type_index);
// The entry whose video input `crossbar` routes to output 0: E_POINTER without a crossbar, E_FAIL for
// an input that no entry has.
HRESULT TableRoutedSource(std::span<const CrossbarSource> sources, const EFilter& crossbar, BSTR* name,
                          LONG* type, LONG* type_index);
// The first entry of `type` and `type_index`, or null.
const CrossbarSource* TableSourceOfType(std::span<const CrossbarSource> sources, LONG type, LONG type_index);
// The crossbar control of `crossbar`, or null when it has none.
ComPtr<IAMCrossbar> CrossbarControl(const EFilter& crossbar);

// Binds the device of `category` whose friendly name begins with `name` and adds it to `graph` under
// that name into `slot`; false when none is found or it cannot be added.
bool AttachNamedDevice(REFCLSID category, const std::string& name, EGraphBuilder& graph, EFilter& slot);

}  // namespace fw::capture
