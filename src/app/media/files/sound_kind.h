#pragma once

// Which kinds of sound in a WAVE file the program reads into a movie. The movie reads a WAVE through
// its parser, which hands on linear PCM of any sample size, floating point, mu-law and A-law as 16-bit
// PCM; a WAVE of any other kind (ADPCM, GSM, MP3 frames, ...) cannot serve a clip, and is told as
// what it holds before it goes into the movie or a make reads it. Of the MPEG audio in an MP3 file the
// decoder takes every kind but layers I and II at the MPEG 2.5 rates, which the standards never defined,
// and the splitter every kind but free-format frames, whose headers give no length.

#include <string>

namespace fw {

// The name of the kind of sound that the WAVE file at `path` holds, when it is a kind the program
// cannot read ("GSM", "IMA ADPCM", or the format's number as "0x0162"); empty for a kind it reads
// and for a file that is no WAVE or has no readable format. Reads the file's header only; any thread.
std::string UnreadSoundKind(const std::string& path);

// "It holds sound of the GSM kind, which Framewell cannot read." for such a file; empty otherwise.
std::string UnreadSoundKindReason(const std::string& path);

// Why the MP3 file at `path` cannot give a clip its music, in the user's words: a kind of MPEG audio
// that is not taken ("MPEG-2.5 layer II", "free-format MPEG-1 layer III"), or no MPEG audio at all;
// empty when it can. Reads the file's tags
// and its first frames; any thread.
std::string UnplayableMp3Reason(const std::string& path);

}  // namespace fw
