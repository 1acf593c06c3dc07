#pragma once

#include <string>

namespace fw {

// The user's folders, from $XDG_CONFIG_HOME/user-dirs.dirs where it names them, else the usual
// names under $HOME. The shared folders are those every user of the machine can reach: the public
// folder's sub-folders; the common data folder is the program's own data folder.
enum class UserFolder {
    kHome,
    kVideos,
    kMusic,
    kPictures,
    kDocuments,
    kDesktop,
    kSharedVideos,
    kSharedMusic,
    kSharedPictures,
    kSharedDocuments,
    kCommonData,  // $XDG_DATA_HOME/framewell
    kConfig,      // $XDG_CONFIG_HOME/framewell: the registry
    kState,       // $XDG_STATE_HOME/framewell: logs and what would lie beside the program
    kCache,       // $XDG_CACHE_HOME/framewell
    kRuntime,     // $XDG_RUNTIME_DIR/framewell, else a private folder in the temporary folder
};

// The folder's path, without a trailing "/". With `create` the folder is made when missing.
// Read from the environment at every call, so a changed HOME takes effect at once.
std::string GetUserFolder(UserFolder folder, bool create = false);

}  // namespace fw
