#pragma once

#include <optional>
#include <string>

namespace fw {
class ClipList;
}  // namespace fw

// The movie document has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Whether the open movie is 16:9; nothing while no movie is open.
std::optional<bool> IsCurrentMovieWide();

// Whether `path` names the default project (the default name with or without a project extension).
bool IsDefaultProjectName(const std::string& path, const std::string& default_name);

// Puts `path` at the top of the recent-file list; false when there is no list to take it.
bool AddToRecentFileList(const std::string& path);

// The open movie's main clip list, and its render preserve list `index` (0 to 9); none while no
// movie is open.
ClipList* CurrentClipList();
ClipList* PreserveList(int index);
// Autosaves the open movie now, even before its interval has passed; false without a movie.
bool AutoSaveMovie();

}  // namespace fw::pending
