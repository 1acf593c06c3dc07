// Every fuzz target runs with its home, its XDG folders and its temporary folder inside its scratch
// folder: what the code under test keeps for the user (settings, logs, caches, locks) is made there
// and removed with it, and the user's own home is never written.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "scratch.h"

namespace {

// Before any other initialisation of the process, so that nothing reads the real home first.
[[gnu::constructor(101)]] void PointHomeAtScratch() {
    const std::filesystem::path home = fw::fuzzing::ScratchFolder() / "home";
    const std::pair<const char*, std::filesystem::path> folders[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home / ".config"},
        {"XDG_DATA_HOME", home / ".local/share"},
        {"XDG_STATE_HOME", home / ".local/state"},
        {"XDG_CACHE_HOME", home / ".cache"},
        {"XDG_RUNTIME_DIR", home / ".run"},
        {"TMPDIR", home / "tmp"},
    };
    for (const auto& [variable, folder] : folders) {
        std::error_code failed;
        std::filesystem::create_directories(folder, failed);
        if (failed || ::setenv(variable, folder.c_str(), 1) != 0) std::abort();
    }
    std::filesystem::permissions(home / ".run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

}  // namespace
