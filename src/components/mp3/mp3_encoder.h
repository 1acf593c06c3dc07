#pragma once

// The MP3 encoder of the capture graphs (CLSID_Mp3Encoder): 16-bit PCM, mono or stereo, in; MPEG layer-3
// audio out, at the bit rate set through IWaveToMP3 (224 kbit/s when none is set), constant rate.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::mp3 {

HRESULT CreateMp3Encoder(IUnknown* outer, REFIID iid, void** object);

// "TlvnMP3Encoder.ax".
const ModuleRecord& Mp3EncoderModule();

}  // namespace fw::mp3
