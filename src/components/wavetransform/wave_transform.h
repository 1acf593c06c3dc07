#pragma once

// Turns a PCM stream into the bytes of a RIFF WAVE file for the file writer: a header at byte 0,
// then the samples, each output sample carrying its byte position as its media time. The header's
// sizes are written again when the stream ends. The filter's IMediaSeeking takes a stop position
// (media time of the written sound, from 0): at the stop the sound is cut and the stream ends; the
// current position is the time of the sound written so far.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::wavetransform {

inline constexpr CLSID CLSID_WaveTransform = MakeGuid("{49F70113-F8B1-4B54-9C04-6DE722505FD9}");
inline constexpr const char* kFilterName = "Wave Transform";

// Bytes of the header before the samples: RIFF, WAVE, a 16-byte format chunk and the data chunk's head.
inline constexpr uint32_t kHeaderBytes = 44;

HRESULT CreateWaveTransform(IUnknown* outer, REFIID iid, void** object);

// "WaveTransform.ax".
const ModuleRecord& WaveTransformModule();

}  // namespace fw::wavetransform
