#include "app/foundation/file_finder.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fw {

namespace fs = std::filesystem;

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0;
    size_t star = std::string::npos, resume = 0;
    const auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], name[n])))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void FileFinder::Search(const std::string& folder, const std::string& pattern) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    for (const auto& entry : entries) {
        if (MatchesWildcard(pattern, entry.path().filename().string())) _paths.push_back(entry.path().string());
    }
    for (const auto& entry : entries) {
        // A link is never followed, so a loop of links cannot trap the search.
        if (entry.is_symlink(error) || !entry.is_directory(error)) continue;
        Search(entry.path().string(), pattern);
    }
}

bool FileFinder::Find(const std::string& pattern, const std::string& start_folder) {
    std::error_code error;
    const std::string folder = start_folder.empty() ? fs::current_path(error).string() : start_folder;
    Search(fs::absolute(folder, error).lexically_normal().string(), pattern);
    _next = 0;
    return !_paths.empty();
}

bool FileFinder::FindNext() {
    if (_next >= static_cast<int32_t>(_paths.size())) return false;
    _path = _paths[_next++];
    return true;
}

}  // namespace fw
