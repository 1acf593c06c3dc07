/*
 * Builds the album's list of folders and files for a current folder. Folders with a role come
 * first (current, previous, default, system, parent), then child and sibling folders, then the
 * files the caller's filter accepts; `kinds` is a bit mask that says which of these are wanted.
 * Finally everything is sorted by kind and, within a kind, by the sort mode. Folders are compared
 * as plain strings, so the given paths must first be brought to one form with a closing slash.
 */
#include "app/albums/album_file_list.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "platform/system/paths.h"

namespace fw {

namespace {

// Makes "/a/b" and "/a/b/" the same string. An empty path stays empty, which means "not given" to
// the callers.
std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: tolower is undefined for the negative values that a
    // signed char has in non-ASCII text.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// The kind outranks the mode, so folders of different roles never mix. Equal extensions fall back
// to the file name; equal sizes or times count as ties.
int Compare(const AlbumItem& a, const AlbumItem& b, int mode) {
    if (a.GetKind() != b.GetKind()) return a.GetKind() - b.GetKind();
    switch (mode) {
        case kSortByExtension:
            if (const int by_extension = CompareIgnoringCase(a.GetExtension(), b.GetExtension())) return by_extension;
            break;
        case kSortBySize:
            return a.GetSize() < b.GetSize() ? -1 : a.GetSize() > b.GetSize() ? 1 : 0;
        case kSortByTime:
            return a.GetModified() < b.GetModified() ? -1 : a.GetModified() > b.GetModified() ? 1 : 0;
        default:
            break;
    }
    return CompareIgnoringCase(FileNameOf(a.GetPath()), FileNameOf(b.GetPath()));
}

// The visible entries of `folder`, each as its own path.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    // With the error code overloads nothing is thrown here for a folder that cannot be opened: it
    // gives an empty list, and an error on the way ends the list with the entries found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        entries.push_back(it->path().string());
    }
    return entries;
}

}  // namespace

bool IsRootFolder(const std::string& path) {
    return !path.empty() && path.find_first_not_of('/') == std::string::npos;
}

// Empty for an empty path and for the root, which callers take as "no parent". Closing slashes
// come off first, so "/a/b/" reaches ParentOf as "/a/b"; the result gets its slash back for
// comparing.
std::string ParentFolder(const std::string& folder) {
    if (folder.empty() || IsRootFolder(folder)) return {};
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return WithSlash(ParentOf(path));
}

void CreateFileList(AlbumItemList& items, int32_t kinds, int sort_mode, std::string current, std::string previous,
                    std::string default_folder, std::string system_folder,
                    const std::function<bool(const std::string&)>& accept) {
    items.clear();
    current = WithSlash(current);
    previous = WithSlash(previous);
    default_folder = WithSlash(default_folder);
    system_folder = WithSlash(system_folder);
    const std::string parent = ParentFolder(current);

    // A previous folder beside the current one is not listed by itself: "/a/c/" is dropped when
    // the current folder is "/a/b/".
    if ((kinds & PREVIOUS_DIR) && !previous.empty() && ParentFolder(previous) == parent) previous.clear();
    if (current == default_folder || current == system_folder) kinds &= ~SIBLING_DIR;

    std::unordered_set<std::string> listed;
    const std::pair<int32_t, const std::string*> named[] = {{CURRENT_DIR, &current},
                                                             {PREVIOUS_DIR, &previous},
                                                             {DEFAULT_DIR, &default_folder},
                                                             {SYSTEM_DIR, &system_folder},
                                                             {PARENT_DIR, &parent}};
    for (const auto& [kind, path] : named) {
        if (!(kinds & kind) || path->empty()) continue;
        // A folder with several roles is listed once, under the first wanted role in the table's
        // order. Roles missing from `kinds` are never recorded, so they do not hide a later one.
        if (kind != CURRENT_DIR && listed.count(*path)) continue;
        listed.insert(*path);
        items.push_back(new AlbumItem(*path, kind));
    }

    const auto add_folders = [&](const std::string& folder, int32_t kind) {
        for (const std::string& entry : ListFolder(folder)) {
            if (IsFolder(entry)) items.push_back(new AlbumItem(entry, kind));
        }
    };
    if ((kinds & CHILD_DIR) && !current.empty()) add_folders(current, CHILD_DIR);
    if ((kinds & SIBLING_DIR) && !parent.empty()) add_folders(parent, SIBLING_DIR);
    if ((kinds & CUR_FILES) && !current.empty()) {
        for (const std::string& entry : ListFolder(current)) {
            if (IsFolder(entry)) continue;
            std::error_code error;
            std::string resolved = entry;
            // The filter judges the file a link points to, while the item keeps the link's own
            // path. A link that cannot be resolved sets `error` and is left out; without a filter
            // no files are listed.
            if (std::filesystem::is_symlink(entry, error)) resolved = std::filesystem::canonical(entry, error).string();
            if (!error && accept && accept(resolved)) items.push_back(new AlbumItem(entry, CUR_FILES));
        }
    }
    std::sort(items.begin(), items.end(), [sort_mode](const RefPtr<AlbumItem>& a, const RefPtr<AlbumItem>& b) {
        return Compare(*a, *b, sort_mode) < 0;
    });
}

}  // namespace fw
