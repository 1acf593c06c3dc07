#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/files.h"

namespace fw {

// Whether `name` matches the wildcard `pattern`: "*" any run, "?" one character, ASCII case ignored,
// and "*.*" matches every name, with or without a dot, as users expect of it.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The entries of one folder whose names match a pattern, in name order, without "." and "..".
// It never changes the current directory and never descends through a link.
class FileSearch {
public:
    // `pattern_path` is a folder and a pattern ("/videos/*.avi"); a folder alone lists everything.
    explicit FileSearch(const std::string& pattern_path);
    FileSearch(const std::string& folder, const std::string& pattern);

    // The next entry, false when there are no more (or the folder could not be read).
    bool Next(FileInfo& found);
    // The folder searched; a found entry's path is JoinPath(Folder(), found.name).
    const std::string& Folder() const { return _folder; }
    // Whether the folder could be read.
    bool IsValid() const { return _valid; }

private:
    void Load(const std::string& folder, std::string_view pattern);

    std::string _folder;
    std::vector<FileInfo> _entries;
    size_t _next = 0;
    bool _valid = false;
};

struct SearchOptions {
    bool recursive = false;        // descend into sub-folders (never through links)
    bool include_folders = false;  // report matching folders as well as files
    bool include_hidden = true;
};

// Every match under `folder`, as full paths with their info; sub-folders are searched after the
// folder's own matches.
struct FoundFile {
    std::string path;
    FileInfo info;
};
std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern,
                                 const SearchOptions& options = {});

}  // namespace fw
