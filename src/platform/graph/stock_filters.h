#pragma once

// The stock filters of the runtime, for its class table.

#include "platform/graph/graph.h"

namespace fw::graph {

HRESULT CreateNullRenderer(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSampleGrabber(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAsyncFileSource(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateFileWriter(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateVideoRenderer(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateDmoWrapper(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateSmartTee(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateInfTee(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateV4l2Capture(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateV4l2Crossbar(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateV4l2Tuner(IUnknown* outer, REFIID iid, void** object);

// The mapper records of the stock filters.
std::vector<FilterRecord> StockFilterRecords();

}  // namespace fw::graph
