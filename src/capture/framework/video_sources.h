#pragma once

// The video inputs of a card whose crossbar feeds the capture device from two connectors, composite
// and S-Video, on its video output 0. The capturer reports the two inputs, asks the crossbar which one
// is routed and routes the one chosen; each card says on which crossbar input each connector sits and
// how its crossbar comes into the graph.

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

}  // namespace fw::capture
