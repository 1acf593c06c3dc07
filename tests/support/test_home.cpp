/*
 * Makes a temporary folder and points the process's home, XDG and temporary-folder variables into
 * it. The constructor saves the old values before overwriting them; the destructor deletes the
 * folder and puts them back. The environment is shared, so homes that overlap must be destroyed in
 * reverse order of their making.
 */
#include "support/test_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace fw::test {
namespace {

std::filesystem::path MakeTemporaryRoot() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/fw-test-XXXXXX";
    // mkdtemp replaces the X's in place, so afterwards the pattern is the path of the folder made.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary home in " + pattern);
    }
    return pattern;
}

// Has to name each variable that PointEnvironmentAt sets, or the destructor would leave one
// pointing into the deleted folder.
constexpr const char* kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME",
                                          "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};

void PointEnvironmentAt(const std::filesystem::path& root) {
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_STATE_HOME", (root / ".local/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root / ".run").c_str(), 1);
    // Temporary files too, so that test processes running side by side never share one.
    std::filesystem::create_directories(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    for (const char* folder : {"Videos", "Music", "Pictures", "Documents"}) {
        std::filesystem::create_directories(root / folder);
    }
    std::filesystem::create_directories(root / ".run");
    std::filesystem::permissions(root / ".run", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

}  // namespace

TestHome::TestHome() : _root(MakeTemporaryRoot()) {
    for (const char* variable : kHomeVariables) {
        const char* value = std::getenv(variable);
        _saved.emplace_back(variable, value ? value : "");
    }
    PointEnvironmentAt(_root);
}

TestHome::~TestHome() {
    // Takes an error code because an exception leaving a destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
    for (const auto& [variable, value] : _saved) {
        // An empty saved value stands for a variable that was not set.
        if (value.empty()) {
            unsetenv(variable.c_str());
        } else {
            setenv(variable.c_str(), value.c_str(), 1);
        }
    }
}

std::filesystem::path TestHome::MakeFolder(const std::string& name) const {
    auto folder = _root / name;
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path TestHome::NewFolder(const std::string& name) const {
    for (int n = 1;; ++n) {
        auto folder = _root / (n == 1 ? name : name + "-" + std::to_string(n));
        // True only when the folder was newly made; a name already taken moves on to the next
        // number.
        if (std::filesystem::create_directories(folder)) return folder;
    }
}

}  // namespace fw::test
