#pragma once

// The sound renderer: plays PCM and float sound and supplies the graph's clock. With no sound card it
// still connects, plays silently at the sound's rate and keeps time.

#include "platform/graph/graph.h"

namespace fw {

HRESULT CreateSoundRenderer(IUnknown* outer, REFIID iid, void** object);

// The multimedia layer's module record ("multimedia.ax"): the sound renderer under both stock ids, the AVI
// splitter and multiplexer, the WAVE parser, the colour space converter, the AVI decompressor, the ACM
// wrapper, the WM ASF reader and the recording source.
const ModuleRecord& MultimediaModule();

}  // namespace fw
