#pragma once

// Creation functions of the runtime's own objects, for its class table.

#include "platform/graph/graph.h"

namespace fw::graph {

HRESULT CreateFilterGraph(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateFilterMapper(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateDeviceEnumerator(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateCaptureGraphBuilder(IUnknown* outer, REFIID iid, void** object);

// The class id of the source filter for a file, chosen by its extension.
CLSID SourceFilterForFile(const std::u16string& path);

}  // namespace fw::graph
