#pragma once

#include <string>
#include <vector>

namespace fw {

// Collects the full paths of the files and folders that match a pattern in a folder tree, depth
// first, then hands them out one by one. Symbolic links to folders are not followed, and the
// process's current directory is left alone.
//
//     FileFinder finder;
//     if (finder.Find("*.sdi", folder))
//         while (finder.FindNext()) Use(finder.GetFilePath());
class FileFinder {
public:
    // `pattern` takes '*' and '?' and ignores case; an empty start folder means the current
    // directory. Paths of an earlier search stay collected. True when any path is collected.
    bool Find(const std::string& pattern, const std::string& start_folder);
    // Makes the next collected path current; false, changing nothing, when none is left.
    bool FindNext();
    const std::string& GetFilePath() const { return _path; }

private:
    std::vector<std::string> _paths;
    std::string _path;
    int32_t _next = 0;
};

}  // namespace fw
