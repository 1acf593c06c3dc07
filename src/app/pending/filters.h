#pragma once

#include "common/bitmap/dib.h"
#include "platform/graph/formats.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"

namespace fw {
class DIOMediaFile;
}  // namespace fw

// The program's own filters have not arrived yet: without the frame-grabbing graph over the
// disk-I/O source no frame can be grabbed, and these answer "none".
namespace fw::pending {

// The picture of `frame` of a disk-I/O file through the frame-grabbing graph, in the wanted size
// when one is given; `out` stays empty.
void GrabFrame(RefPtr<Dib>& out, DIOMediaFile* file, unsigned frame, const BITMAPINFOHEADER* wanted, void* bits);
// The undecoded sample of a frame through the same graph; `out` stays empty.
void GrabCompressedFrame(RefPtr<Dib>& out, DIOMediaFile* file, int index);

}  // namespace fw::pending

// The program's own filters that the graph wrappers make directly have not all arrived yet; until
// one does, making it answers none.
namespace fw::pending {

enum class OwnFilter { kScaler, kTimeResampler, kQueue, kDibSource, kVideoProcess, kAudioProcess, kWaveVolume };

// A new filter of that kind for track `track` (the effect and volume filters), or none.
ComPtr<IBaseFilter> MakeOwnFilter(OwnFilter kind, int track);

}  // namespace fw::pending
