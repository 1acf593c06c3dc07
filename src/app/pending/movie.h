#pragma once

#include <string>

// The recent-file list of the application has not arrived yet. Until it does it answers "failed".
namespace fw::pending {

// Puts `path` at the top of the recent-file list; false when there is no list to take it.
bool AddToRecentFileList(const std::string& path);

}  // namespace fw::pending
