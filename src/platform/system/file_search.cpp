/*
 * Lists a folder's entries that match a wildcard and, building on that, searches whole folder
 * trees. A FileSearch reads its folder once, in the constructor, and keeps the sorted result; Next
 * only walks that list, so later changes on disk do not show. FindFiles hands one result vector
 * down through Collect, which calls itself for each sub-folder it enters.
 */
#include "platform/system/file_search.h"

#include <dirent.h>

#include <algorithm>

#include "platform/system/paths.h"

namespace fw {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Match(std::string_view pattern, std::string_view name) {
    // Iterative matching with one back-track point, linear in practice.
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // The last "*" swallows one more character and the rest is tried again. "*.avi" on
            // "a.b.avi" fails at "b" after the first dot, so the star grows until it covers "a.b".
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars, which may match nothing, can be left: "a*" matches "a",
    // "a?" does not.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Match alone would demand a dot for "*.*".
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    if (Match(pattern, name)) {
        return true;
    }
    // "name.*" also finds "name" with no extension at all.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return Match(pattern.substr(0, pattern.size() - 2), name);
    }
    return false;
}

namespace {

// GetFileInfo describes a link as a link, so one that leads to a folder needs the second test.
bool IsFolderPath(const std::string& path) {
    const auto info = GetFileInfo(path);
    return info && (info->is_folder || (info->is_link && FolderExists(path)));
}

}  // namespace

FileSearch::FileSearch(const std::string& pattern_path) {
    if (IsFolderPath(pattern_path)) {
        Load(pattern_path, "*");
        return;
    }
    const std::string folder = ParentOf(pattern_path);
    const std::string_view pattern = FileNameOf(pattern_path);
    Load(folder.empty() ? "." : folder, pattern);
}

FileSearch::FileSearch(const std::string& folder, const std::string& pattern) {
    Load(folder, pattern);
}

// When the folder cannot be opened, Folder() still names it, IsValid() stays false and Next finds
// nothing.
void FileSearch::Load(const std::string& folder, std::string_view pattern) {
    _folder = folder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    _valid = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || !WildcardMatch(pattern, name)) {
            continue;
        }
        // An entry that vanished since readdir named it has no info and is left out.
        if (auto info = GetFileInfo(JoinPath(folder, name))) {
            _entries.push_back(std::move(*info));
        }
    }
    ::closedir(dir);
    // readdir promises no order. Names compare by bytes, so "B" comes before "a".
    std::sort(_entries.begin(), _entries.end(),
              [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
}

bool FileSearch::Next(FileInfo& found) {
    if (_next >= _entries.size()) {
        return false;
    }
    found = _entries[_next++];
    return true;
}

namespace {

void Collect(const std::string& folder, const std::string& pattern, const SearchOptions& options,
             std::vector<FoundFile>& found) {
    FileSearch matches(folder, pattern);
    FileInfo info;
    while (matches.Next(info)) {
        if ((info.is_folder && !options.include_folders) || (info.is_hidden && !options.include_hidden)) {
            continue;
        }
        found.push_back({JoinPath(folder, info.name), info});
    }
    if (!options.recursive) {
        return;
    }
    // A second listing, because the pattern need not match the folders on the way: "*.avi" would
    // miss "trips", which may hold matches.
    FileSearch everything(folder, "*");
    while (everything.Next(info)) {
        // A folder's info describes a link as a link, so links are never entered.
        if (info.is_folder && (options.include_hidden || !info.is_hidden)) {
            Collect(JoinPath(folder, info.name), pattern, options, found);
        }
    }
}

}  // namespace

std::vector<FoundFile> FindFiles(const std::string& folder, const std::string& pattern,
                                 const SearchOptions& options) {
    std::vector<FoundFile> found;
    Collect(folder, pattern, options, found);
    return found;
}

}  // namespace fw
