/*
 * Turns failed results into ProbeErrors that carry the system's text, and runs a built graph to
 * its end on the calling thread. RunToTheEnd puts its own steps through Check.
 */
#include "probe/graph_steps.h"

#include <cstdio>

#include "probe/probe_command.h"

namespace fw::probe {

void Check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) {
        char text[256];
        AMGetErrorText(hr, text, sizeof text);
        throw ProbeError(what + " failed: " + text);
    }
}

void RunToTheEnd(IGraphBuilder* graph, LONG timeout_ms, const std::string& doing) {
    ComPtr<IMediaFilter> timing;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    Check(graph->QueryInterface(IMediaFilter::kIid, timing.ReleaseAndGetVoidAddress()), "the graph's clock");
    Check(graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress()), "the graph's control");
    Check(graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()), "the graph's events");
    timing->SetSyncSource(nullptr);
    Check(control->Run(), "running the graph");
    LONG code = 0;
    const HRESULT done = events->WaitForCompletion(timeout_ms, &code);
    // Stopped before the result is checked, so a timeout does not leave the graph running when
    // Check throws.
    control->Stop();
    Check(done, doing);
    // The wait also succeeds when an error or an abort ended the graph.
    if (code != EC_COMPLETE)
        throw ProbeError(doing + " did not complete (event " + std::to_string(code) + ")");
}

}  // namespace fw::probe
