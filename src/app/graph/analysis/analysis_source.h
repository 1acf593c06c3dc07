#pragma once

// The source end that the analysis graphs share: the media manager's source filter for a video file,
// with the media types it will deliver, and the run control of a graph that plays as fast as its
// filters allow.

#include <string>

#include "common/graph/egraph.h"
#include "platform/graph/media_type.h"

struct IDiskIOSource2;

namespace fw {

class MediaFile;

struct AnalysisSource {
    EFilter filter;
    ComPtr<IDiskIOSource2> disk_io;
    // The stream's own type and the type the source delivers.
    CMediaType own_type, delivered_type;
    bool has_types = false;
    bool managed = false;  // the media manager serves the file
    bool disk_io_file = false;
    bool mjpeg = false;
    bool dv = false;
    bool disk_io_mpeg = false;  // a disk-I/O MPEG-1 or MPEG-2 video file
};

// Makes "Source - Video" for `path` in `graph` and learns its types; E_FAIL when the path is empty,
// the source cannot be made or a served file's types cannot be had.
HRESULT MakeAnalysisSource(EGraphBuilder& graph, const std::string& path, AnalysisSource& source);

// Links `out` to `in` directly (with `mt` when given); false on any missing pin or refusal.
bool LinkPins(EPin out, const EPin& in, const AM_MEDIA_TYPE* mt = nullptr);

// Run control of a graph with no clock: cancels the default completion handling, clears the clock.
void RunFreely(EGraphBuilder& graph);
// Whether the graph still runs: not stopped and no completion within `timeout` ms.
bool GraphIsRunning(EGraphBuilder& graph, DWORD timeout);
// Runs or stops the whole graph through its media control; E_FAIL when it has none.
HRESULT RunAnalysisGraph(EGraphBuilder& graph);
HRESULT StopAnalysisGraph(EGraphBuilder& graph);

}  // namespace fw
