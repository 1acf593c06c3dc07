#pragma once

// The MPEG audio splitter (CLSID_MPEG1Splitter): pulls an MPEG audio elementary stream (layers I-III,
// with or without ID3 tags) from the asynchronous file source and pushes it out of one pin, a frame to
// a sample, with times from the frame count and seeking on the pin.

#include "platform/graph/graph.h"

namespace fw {

HRESULT CreateMpegAudioSplitter(IUnknown* outer, REFIID iid, void** object);

// The splitter's module record ("mpegsplit.ax"); loading it registers the splitter with the mapper.
const ModuleRecord& MpegAudioSplitterModule();

}  // namespace fw
