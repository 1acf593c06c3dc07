/*
 * Maps each folder kind to a path built from environment variables, the user-dirs.dirs file and
 * fixed default names. Media and desktop folders go through NamedFolder, the shared ones hang
 * below the public folder, and the program's own folders sit under the XDG base folders. Nothing
 * is cached, so each lookup reads its sources again. Only GetUserFolder touches the disk to create
 * anything, and it applies an ownership check to the runtime folder.
 */
#include "platform/system/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fw {
namespace {

// Treats a variable that is set but empty like one that is unset, so callers test for emptiness
// alone.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

// HOME wins over the account database, so a process can be pointed at another home; "/" is the
// last resort and keeps the result from being empty.
std::string Home() {
    if (auto home = Environment("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the default under the home.
std::string BaseFolder(const char* variable, const char* fallback) {
    std::string value = Environment(variable);
    if (value.empty() || value[0] != '/') {
        value = Home() + "/" + fallback;
    }
    return value;
}

// A folder named in user-dirs.dirs: XDG_VIDEOS_DIR="$HOME/Videos". Only "$HOME/" and absolute
// paths are allowed there.
std::string UserDirsEntry(const char* key) {
    std::ifstream in(BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
        // The prefix includes "=", so a key that merely begins with the same text does not match.
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        std::string value = line.substr(prefix.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Runs after the quotes are gone: "$HOME/Videos" loses its first five characters and, with
        // a home of /home/user, becomes /home/user/Videos.
        if (value.compare(0, 5, "$HOME") == 0) {
            value = Home() + value.substr(5);
        }
        // A value that is still not absolute is passed over and the search goes on, so the first
        // usable line for the key wins.
        if (!value.empty() && value[0] == '/') {
            // Stops at one character so that a plain "/" survives.
            while (value.size() > 1 && value.back() == '/') {
                value.pop_back();
            }
            return value;
        }
    }
    return {};
}

std::string NamedFolder(const char* key, const char* fallback) {
    if (auto named = UserDirsEntry(key); !named.empty()) {
        return named;
    }
    return Home() + "/" + fallback;
}

std::string Shared(const char* sub_folder) {
    return NamedFolder("XDG_PUBLICSHARE_DIR", "Public") + "/" + sub_folder;
}

std::string RuntimeFolder() {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/') {
        return runtime + "/framewell";
    }
    // The temporary folder is usually shared between users, so the user id in the name keeps their
    // folders apart: id 1000 gives /tmp/framewell-1000 when TMPDIR is unset.
    const char* temporary = std::getenv("TMPDIR");
    return std::string(temporary && *temporary ? temporary : "/tmp") + "/framewell-" +
           std::to_string(getuid());
}

}  // namespace

std::string GetUserFolder(UserFolder folder, bool create) {
    std::string path;
    bool is_private = false;
    switch (folder) {
        case UserFolder::kHome:
            path = Home();
            break;
        case UserFolder::kVideos:
            path = NamedFolder("XDG_VIDEOS_DIR", "Videos");
            break;
        case UserFolder::kMusic:
            path = NamedFolder("XDG_MUSIC_DIR", "Music");
            break;
        case UserFolder::kPictures:
            path = NamedFolder("XDG_PICTURES_DIR", "Pictures");
            break;
        case UserFolder::kDocuments:
            path = NamedFolder("XDG_DOCUMENTS_DIR", "Documents");
            break;
        case UserFolder::kDesktop:
            path = NamedFolder("XDG_DESKTOP_DIR", "Desktop");
            break;
        case UserFolder::kSharedVideos:
            path = Shared("Videos");
            break;
        case UserFolder::kSharedMusic:
            path = Shared("Music");
            break;
        case UserFolder::kSharedPictures:
            path = Shared("Pictures");
            break;
        case UserFolder::kSharedDocuments:
            path = Shared("Documents");
            break;
        case UserFolder::kCommonData:
            path = BaseFolder("XDG_DATA_HOME", ".local/share") + "/framewell";
            break;
        case UserFolder::kConfig:
            path = BaseFolder("XDG_CONFIG_HOME", ".config") + "/framewell";
            break;
        case UserFolder::kState:
            path = BaseFolder("XDG_STATE_HOME", ".local/state") + "/framewell";
            break;
        case UserFolder::kCache:
            path = BaseFolder("XDG_CACHE_HOME", ".cache") + "/framewell";
            break;
        case UserFolder::kRuntime:
            path = RuntimeFolder();
            is_private = true;
            break;
    }
    if (create) {
        // A failed creation is not reported here: for folders other than the runtime one the path
        // is returned all the same, and the caller notices when using it.
        std::error_code ignored;
        std::filesystem::create_directories(path, ignored);
        if (is_private) {
            // Lock files of this user only: refuse a folder that someone else made or can write.
            struct stat info {};
            // lstat does not follow a symbolic link, so a link in the folder's place fails the
            // directory test even when it leads to a directory. The empty result tells the caller
            // that there is no usable runtime folder.
            if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
                return {};
            }
            ::chmod(path.c_str(), 0700);
        }
    }
    return path;
}

}  // namespace fw
