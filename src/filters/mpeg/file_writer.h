#pragma once

// The internal file writer: a push sink that stores finished streams in files, one file, or a
// video file and a separate audio file. The multiplexer and the splice library open it on a name
// and a settings record when they are asked to write to a file.
//
// One producer thread at a time; counted references are interlocked.

#include <memory>
#include <string>

#include "common/interfaces/mpeg_splice.h"

namespace fw::mpeg {

inline constexpr const char* kCreateFileWriterEntry = "CreateInternalFileWriter";

// Opens a writer on `file` for the record's stream mode: 0 and 7 write the video elementary stream
// (7 also the audio: into the second of two names separated by ';', else into the name with its
// extension replaced by WAV, MPA, AC3 or AUD by the audio format), 1 a WAVE file, 6 the audio
// alone, 3 the multiplexed stream as it comes. E_INVALIDARG for a null block; E_NOINTERFACE when
// the files cannot be opened or the mode is another.
HRESULT CreateInternalFileWriter(const char* file, const tlvnSplicer::SpliceParamBlock* block,
                                 tlvnMPEG::IPushStream** writer);

// The audio file name that goes with `video` for an audio format tag.
std::string CompanionAudioName(const std::string& video, uint16_t format_tag);

}  // namespace fw::mpeg
