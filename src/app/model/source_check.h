#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fw {

class ClipList;

// A file that clips of the movie read and that cannot give them what they need, with the reason in
// the user's words.
struct UnreadableSource {
    std::string path;
    std::string message;  // one sentence or two, naming the file
};

// Looks at every video, picture and sound file that the clips read, once each, in the order of the
// clips: a file that is empty, holds nothing the program reads, is a picture too large to hold in
// memory, or is now shorter than the clips that use it (cut or replaced since they were made).
// `whole` is for a make that is about to read them all: a video, a picture or a sound that is
// missing is named too (when a project opens, the relinking asks for those). A picture is judged by
// its kind, header and size alone, so that the check stays quick however many photos the movie
// holds; one that fails only when it is decoded is told by FindFailedPictures as the make reads it.
// UI thread or any thread that may open media files.
std::vector<UnreadableSource> FindUnreadableSources(const ClipList& clips, bool whole = false);

// The pictures of the clips whose last load failed, once each, with the reason: what a make that is
// reading them names when a picture it could not decode would have become black. Reads no picture
// itself beyond the header of one that failed; any thread.
std::vector<UnreadableSource> FindFailedPictures(const ClipList& clips);

// Why each of the files that a make's graph could not read cannot serve the movie, one message a
// file, as one text: `sources` holds each file with the kind of stream (0 video, 1 audio) it was to
// give; a file that no longer exists is told as missing. Reads the files' headers.
std::string UnconnectedSourcesMessage(const std::vector<std::pair<std::string, int>>& sources);

// The messages of `sources` as one text, or empty for none.
std::string JoinMessages(const std::vector<UnreadableSource>& sources);

// Tells the user, in one message box, of the files of a project just opened that cannot serve its
// clips. The project stays open as it is: its clips keep their files, which may still be put right.
void TellUnreadableSources(const ClipList& clips);

// Tells the user, in a message box, of a sound file among clips about to go into the movie that is
// of a kind no reader takes, and that refuses them; false when there is none. UI thread.
bool TellUnreadSounds(const ClipList& dragged);

}  // namespace fw
