#pragma once

#include <string>

namespace fw {
class ClipList;
}  // namespace fw

// The movie document has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Puts `path` at the top of the recent-file list; false when there is no list to take it.
bool AddToRecentFileList(const std::string& path);

// The open movie's main clip list, and its render preserve list `index` (0 to 9); none while no
// movie is open.
ClipList* CurrentClipList();
ClipList* PreserveList(int index);
// Autosaves the open movie now, even before its interval has passed; false without a movie.
bool AutoSaveMovie();

}  // namespace fw::pending
