#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fw::test {

// A home folder of its own for one test process: HOME and the XDG folders point into a fresh
// temporary folder, so the registry, logs and the single-instance socket never meet another
// test's or the user's. The test main makes one before any test runs; a test that needs a
// second, empty home in the same process makes another.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& Root() const { return _root; }
    std::filesystem::path ConfigDir() const { return _root / ".config"; }
    std::filesystem::path StateDir() const { return _root / ".local/state"; }
    std::filesystem::path DataDir() const { return _root / ".local/share"; }

    // The folder `name` inside the home for a test's own files, made where it is missing: each call
    // with one name gives the same folder.
    std::filesystem::path MakeFolder(const std::string& name) const;
    // A folder inside the home that no earlier call made: `name`, or where that is taken `name-2`,
    // `name-3` and on, so that a test run again in the same process (--gtest_repeat) starts each
    // round in an empty folder of its own.
    std::filesystem::path NewFolder(const std::string& name) const;

private:
    std::filesystem::path _root;
    std::vector<std::pair<std::string, std::string>> _saved;  // variable, value before
};

// The home the test main made for this process.
const TestHome& ProcessHome();

}  // namespace fw::test
