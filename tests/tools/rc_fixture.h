#pragma once

// Runs the resource compiler on sources written into the test's own folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw::test {

struct RcRun {
    int status;
    std::string output;
};

class RcFixture : public testing::Test {
protected:
    void SetUp() override {
        _dir = ProcessHome().MakeFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::string Source(const std::string& name, const std::string& text) {
        const auto path = _dir / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // The compiler's exit status and what it wrote to its error stream.
    RcRun Run(const std::vector<std::string>& sources) {
        std::string command = FW_RC_PROGRAM;
        command += " --out ";
        command += (_dir / "out").string();
        command += " --header-dir ";
        command += (_dir / "include").string();
        for (const auto& source : sources) command += " " + source;
        command += " 2>" + (_dir / "errors.txt").string();
        const int status = std::system(command.c_str());
        return {status, Read(_dir / "errors.txt")};
    }

    static std::string Read(const std::filesystem::path& path) { return ReadFileBytes(path); }

    std::filesystem::path _dir;
};

}  // namespace fw::test
