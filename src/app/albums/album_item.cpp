/*
 * Gathers what a listing needs to know about one path, all of it in the constructor. The path is
 * trimmed and a link swapped for its target first, so the name, extension, size, time and
 * directory flag describe the target. Nothing is read again later: an item is a snapshot of the
 * disk, and a path that cannot be examined keeps size 0, time 0 and no directory flag.
 */
#include "app/albums/album_item.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/foundation/astring.h"
#include "platform/system/paths.h"
#include "platform/system/user_folders.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(AlbumItem, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(AlbumItem, "AlbumItem")

AlbumItem::AlbumItem(const std::string& path, int32_t kind) : _path(path), _given_path(path), _kind(kind) {
    // The length test spares the root: "/" stays "/", while "/a/b//" becomes "/a/b". _given_path
    // keeps the slashes.
    while (_path.size() > 1 && _path.back() == '/')
        _path.pop_back();

    std::error_code error;
    if (!_path.empty() && std::filesystem::is_symlink(_path, error)) {
        // A link whose target is missing fails here; the item then keeps the link's own path and
        // no shortcut mark.
        const std::filesystem::path target = std::filesystem::canonical(_path, error);
        if (!error) {
            _path = target.string();
            _is_shortcut = 1;
        }
    }
    _file_name = std::string(FileNameOf(_path));
    _extension = std::string(ExtensionOf(_file_name));
    std::transform(_extension.begin(), _extension.end(), _extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });

    struct stat facts {};
    if (!_path.empty() && ::stat(_path.c_str(), &facts) == 0) {
        _size = static_cast<uint64_t>(facts.st_size);
        _modified = static_cast<int64_t>(facts.st_mtime);
        _is_directory = S_ISDIR(facts.st_mode) ? 1 : 0;
    }
    if (_is_directory) {
        const std::string shared = GetUserFolder(UserFolder::kSharedVideos, true);
        const std::string own = GetUserFolder(UserFolder::kVideos, true);
        _is_shared_videos = _path == shared && _path != own ? 1 : 0;
    }
}

std::string AlbumItem::GetDisplayName() const {
    if (_is_shared_videos) return AString::LoadResourceString(ids::kSharedVideosName);
    if (_path.empty() || _path == "/") return _path;
    AString name(std::string(FileNameOf(_path)));
    name.Translate();
    return name;
}

}  // namespace fw
