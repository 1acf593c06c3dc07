#pragma once

#include <optional>
#include <string>

// The movie document has not arrived yet. Until it does these answer "none" or "failed".
namespace fw::pending {

// Whether the open movie is 16:9; nothing while no movie is open.
std::optional<bool> IsCurrentMovieWide();

// Whether `path` names the default project (the default name with or without a project extension).
bool IsDefaultProjectName(const std::string& path, const std::string& default_name);

// Puts `path` at the top of the recent-file list; false when there is no list to take it.
bool AddToRecentFileList(const std::string& path);

}  // namespace fw::pending
