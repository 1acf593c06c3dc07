#pragma once

// The output ends of the movie render graphs, as one loadable module: the MPEG file renderer, a
// byte sink that stores the multiplexed stream it is given in the file named through its
// IFileSinkFilter. Registering it offers the suite's DV encoder in the video compressor category.

#include "platform/object/module.h"

namespace fw::writers {

// {7C069D00-777A-11D3-AEE3-00600857EED8}
inline constexpr CLSID CLSID_MpegFileRenderer = MakeGuid("{7C069D00-777A-11D3-AEE3-00600857EED8}");

HRESULT CreateMpegFileRenderer(IUnknown* outer, REFIID iid, void** object);

// "TlvnFileRenderer.ax".
const ModuleRecord& WritersModule();

}  // namespace fw::writers
