#pragma once

// The AVI splitter: pulls an AVI file from the asynchronous file source and pushes each stream out of
// a pin of its own, with times from the stream headers, media times in frames or samples, pin-level
// seeking, and a discontinuity on the first sample after each seek.

#include "platform/graph/graph.h"

namespace fw {

HRESULT CreateAviSplitter(IUnknown* outer, REFIID iid, void** object);
// The AVI multiplexer: its inputs interleaved into one AVI file through the file writer.
HRESULT CreateAviMux(IUnknown* outer, REFIID iid, void** object);
// The WAVE parser: the sound of a RIFF WAVE file out of one pin, seekable.
HRESULT CreateWaveParser(IUnknown* outer, REFIID iid, void** object);
// The format in which the WAVE parser delivers sound stored as `stored` (a block that holds its
// extension, as its cbSize says): 16-bit PCM of its rate and at most two channels for every
// uncompressed form, compressed sound as it is stored, for its decoder.
WAVEFORMATEX WaveParserFormat(const WAVEFORMATEX& stored);
// The colour space converter: uncompressed RGB and YUV pictures to the RGB layouts.
HRESULT CreateColourConverter(IUnknown* outer, REFIID iid, void** object);
// The AVI decompressor: video of the installed codecs (MJPEG, HuffYUV, Indeo, Cinepak, MPEG-4) to RGB or
// YUY2.
HRESULT CreateVideoDecompressor(IUnknown* outer, REFIID iid, void** object);
// The ACM wrapper: A-law, mu-law and ADPCM sound to 16-bit PCM.
HRESULT CreateAudioDecompressor(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw
