#pragma once

// The sound file sink of the make-movie graph: one audio input pin that takes PCM or any
// compressed wave format, and a RIFF WAVE file named through IFileSinkFilter. The file's format
// chunk is the connected stream's wave format, with its extra bytes; the sizes are written when the
// stream ends or the graph stops. Seeking passes upstream, so the file maker reads its progress here.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::wavewriter {

inline constexpr CLSID CLSID_WaveWriter = MakeGuid("{CC01B761-A537-11D0-9C71-00AA0058A735}");
inline constexpr const char* kFilterName = "WaveOut";

HRESULT CreateWaveWriter(IUnknown* outer, REFIID iid, void** object);

// "WaveWriter.ax".
const ModuleRecord& WaveWriterModule();

}  // namespace fw::wavewriter
