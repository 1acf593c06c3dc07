#pragma once

// The modules the encoders need beside the codec module: the video engine and the layer-2 library.

#include "../graph_fixtures.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg::test {

void RegisterEncoderModules();
// A new filter of `clsid` with every module registered.
ComPtr<IBaseFilter> NewEncoder(REFCLSID clsid);
// Planar 4:2:0 pictures of `width` x `height` at 25 a second, their size left for the filter to work out.
CMediaType I420Type(int width, int height);

}  // namespace fw::mpeg::test
