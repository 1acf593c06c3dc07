/*
 * Takes paths apart and joins them as plain text, and asks the file system only where a path must
 * be checked, resolved or created. The text helpers build on each other, so their rules on slashes
 * and dots carry over to the resolving of stored paths, which walks a path component by component
 * and corrects its case against the real folder entries. Functions that return a string report
 * failure as an empty one, except the resolver, which hands back its input with forward slashes.
 */
#include "platform/system/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/object/utf.h"

namespace fw {
namespace {

// Folds ASCII letters only, whatever the locale; the bytes of accented UTF-8 letters compare
// exactly.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

// The one entry of `folder` whose name equals `name` ignoring case; "" when none or several do.
std::string FindIgnoringCase(const std::string& folder, std::string_view name) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return {};
    }
    std::string found;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
        // A name in another encoding was stored as its bytes and read back as Windows-1252 text.
        if (EqualsIgnoringCase(entry->d_name, name) ||
            (!IsValidUtf8(entry->d_name) && EqualsIgnoringCase(StoredTextToUtf8(entry->d_name), name))) {
            found = entry->d_name;
            ++matches;
        }
    }
    ::closedir(dir);
    // With both "Clip.avi" and "CLIP.avi" in the folder, "clip.avi" matches twice and is left
    // unresolved rather than picked by directory order.
    return matches == 1 ? found : std::string();
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The result points into the caller's text and lives no longer than it; a path ending in a slash
// gives an empty name.
std::string_view FileNameOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "/a/b/" gives "/a", "/a" gives "/", and a bare "a" gives an empty string, which stands for the
// current folder.
std::string ParentOf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

std::string_view ExtensionOf(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension: ".profile" has none.
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot);
}

// Unlike ExtensionOf, a name that starts with its only dot counts whole: ".Profile" gives
// ".profile".
std::string LowerExtension(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    std::string extension(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (char& c : extension) {
        c = Lower(c);
    }
    return extension;
}

// The wanted extension may come with or without its dot; an empty one matches names that have
// none.
bool HasExtension(std::string_view path, std::string_view extension) {
    if (!extension.empty() && extension[0] == '.') {
        extension.remove_prefix(1);
    }
    const std::string_view own = ExtensionOf(path);
    if (own.empty()) {
        return extension.empty();
    }
    return EqualsIgnoringCase(own.substr(1), extension);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    // Leading slashes of the name go, so an absolute name still lands inside the folder.
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    if (folder.empty()) {
        return std::string(name);
    }
    std::string joined(folder);
    while (joined.size() > 1 && joined.back() == '/') {
        joined.pop_back();
    }
    if (joined != "/") {
        joined += '/';
    }
    joined += name;
    return joined;
}

// "Media\Clip.AVI" becomes "media/clip.avi" when those are the entries on disk. A path that exists
// with its slashes turned is returned at once, so an exact match wins over one by case.
std::string ResolveStoredPath(std::string_view stored) {
    std::string path(stored);
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (path.empty() || Exists(path)) {
        return path;
    }
    // Walk from the root (or the current folder for a relative path), fixing each component's case.
    std::string resolved = path[0] == '/' ? "/" : "";
    size_t at = path[0] == '/' ? 1 : 0;
    // After the last component `at` is one past the size, which ends the loop.
    while (at <= path.size()) {
        auto slash = path.find('/', at);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string_view part(path.data() + at, slash - at);
        at = slash + 1;
        if (part.empty()) {
            continue;
        }
        std::string candidate = JoinPath(resolved, part);
        if (!Exists(candidate)) {
            const std::string fixed = FindIgnoringCase(resolved, part);
            if (fixed.empty()) {
                // One component without a unique match gives up the whole walk; no half-corrected
                // path is returned.
                return path;
            }
            candidate = JoinPath(resolved, fixed);
        }
        resolved = candidate;
    }
    return resolved;
}

std::string ModulePath() {
    std::vector<char> buffer(4096);
    while (true) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer may be truncated and is retried at double the size.
        if (static_cast<size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ModuleFolder() {
    return ParentOf(ModulePath());
}

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The empty file stays on disk to hold the name, and the caller has to remove it.
std::string MakeTemporaryFile(std::string_view prefix, std::string_view suffix, std::string_view folder) {
    std::string pattern =
        JoinPath(folder.empty() ? TemporaryFolder() : std::string(folder), std::string(prefix) + "XXXXXX");
    pattern += suffix;
    // mkostemps needs the six X's right before the suffix, hence its length, and writes the chosen
    // characters into `pattern` itself.
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return pattern;
}

}  // namespace fw
