#pragma once

// The modules the encoders need beside the codec module: the video engine and the layer-2 library.

#include "../graph_fixtures.h"
#include "platform/object/com_ptr.h"

namespace fw::mpeg::test {

void RegisterEncoderModules();
// A new filter of `clsid` with every module registered.
ComPtr<IBaseFilter> NewEncoder(REFCLSID clsid);

}  // namespace fw::mpeg::test
