#pragma once

// Windows Media files and recordings through libavformat. The WM ASF reader (CLSID_WMAsfReader) gives
// each audio and video stream of an ASF, WMV or WMA file decoded, as RGB or YUY2 pictures and 16-bit
// PCM; the recording source (CLSID_StreamBufferSource) gives the MPEG video and the MPEG audio or
// AC-3 of a DVR-MS recording as stored, with their times. Both load a file through IFileSourceFilter
// and seek on each pin.

#include "platform/graph/graph.h"

namespace fw {

HRESULT CreateAsfReader(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateRecordingSource(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw
