#pragma once

// "DV Mux": DV frames in on "Stream 0" and two-channel 16-bit PCM on "Stream 1", one interleaved DV
// frame a sample out on "Output", each carrying in its audio blocks the sound that belongs to its
// frame time. The counts of samples follow the rate exactly (1920 a PAL frame at 48 kHz, 1602 and 1601
// in turn on NTSC), counted from the first frame after the last seek; a stream that runs short of
// sound fills the rest of its frames with silence. Its position (IMediaSeeking::GetCurrentPosition)
// is the start of the frame last delivered, counted from the last seek, flush or stop.

#include "platform/graph/graph.h"

namespace fw::dvfilter {

HRESULT CreateDvMux(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::dvfilter
