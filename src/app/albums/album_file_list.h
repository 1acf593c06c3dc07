#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/albums/album_item.h"
#include "platform/object/ref_ptr.h"

namespace fw {

using AlbumItemList = std::vector<RefPtr<AlbumItem>>;

// Sort orders of a folder listing; any other value sorts by name.
enum AlbumSortMode : int { kSortByName = 0, kSortByExtension = 1, kSortBySize = 2, kSortByTime = 3 };

// "/" is the only root; every other folder has a parent.
bool IsRootFolder(const std::string& path);
// The folder above `folder`, ending in "/"; empty for the root and for an empty path.
std::string ParentFolder(const std::string& folder);

// Lists what the mask of directory kinds asks for, in the order named folders, subfolders, files:
// the current, previous, default and system folders and the parent (each once), the subfolders of
// the current folder and of its parent, and the files of the current folder that `accept` takes.
// Hidden entries (a leading dot) are never listed. `items` is emptied first.
void CreateFileList(AlbumItemList& items, int32_t kinds, int sort_mode, std::string current, std::string previous,
                    std::string default_folder, std::string system_folder,
                    const std::function<bool(const std::string&)>& accept);

}  // namespace fw
