#pragma once

// The MPEG-4 video decoder media objects (CLSID_CMpeg4DecMediaObject for "MPG4" and "MP42",
// CLSID_CMpeg43DecMediaObject for "MP43"), run in graphs through the DMO wrapper filter.

#include "platform/graph/graph.h"

namespace fw {

HRESULT CreateMpeg4DecoderObject(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMpeg43DecoderObject(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw
