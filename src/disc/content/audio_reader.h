#pragma once

// The audio reader that audio tracks use: any audio file as CD audio, 44,100 frames a second of
// 16-bit little-endian stereo. Wave files, MPEG audio (layers I to III) and AC-3 are decoded by
// the program's own readers and decoders; other formats (FLAC, Ogg Vorbis, AIFF, ...) by libsndfile.
// Mono is doubled, more than two channels give their first two, and other rates pass through
// the program's resampler. The length is fixed when the file is opened: the stream gives exactly
// `CdBytes` bytes.

#include "disc/content/content_interfaces.h"
#include "platform/object/module.h"

namespace fw::disc::content {

// "AudioReader.dll": the reader as a component of its own.
const ModuleRecord& AudioReaderModule();

// The reader, through the registered modules or else its own.
HRESULT CreateAudioReader(IAudioReader** reader);

}  // namespace fw::disc::content
