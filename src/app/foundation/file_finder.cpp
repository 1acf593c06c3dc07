#include "app/foundation/file_finder.h"

#include <filesystem>
#include <system_error>

#include "platform/system/file_search.h"

namespace fw {

namespace fs = std::filesystem;

bool FileFinder::Find(const std::string& pattern, const std::string& start_folder) {
    std::error_code error;
    const std::string folder = start_folder.empty() ? fs::current_path(error).string() : start_folder;
    // Matching entries of each folder, files and folders alike, come before those of its sub-folders,
    // which are searched depth first; links are never entered.
    SearchOptions options;
    options.recursive = true;
    options.include_folders = true;
    for (FoundFile& found : FindFiles(fs::absolute(folder, error).lexically_normal().string(), pattern, options)) {
        _paths.push_back(std::move(found.path));
    }
    _next = 0;
    return !_paths.empty();
}

bool FileFinder::FindNext() {
    if (_next >= static_cast<int32_t>(_paths.size())) return false;
    _path = _paths[_next++];
    return true;
}

}  // namespace fw
