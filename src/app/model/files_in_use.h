#pragma once

// Whether a file that is about to be written is one that the movie or the albums read: an output
// must never be one of its own inputs, whatever name it is given.

#include <string>

namespace fw {

class ClipList;

// True when `path` names, by file identity (so through a link or another name too), a file that
// `clips` reads (a clip's file on any track, the parts of a rendered stretch, a scene's recording)
// or, with `albums`, one that the albums show.
bool ReadsFile(ClipList* clips, const std::string& path, bool albums = true);
// ReadsFile with the albums, and when it is true the user is told that the file is in use.
bool RefuseWritingOverInput(ClipList* clips, const std::string& path);

}  // namespace fw
