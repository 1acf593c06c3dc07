/*
 * Loads the drive speed library at run time and calls its exports by name. The library keeps a
 * selected drive between calls, so a test first walks the selection to the drive that holds its
 * folder, then runs the measurement, then asks for the speeds. The results are compared with what
 * the library stored in the registry, and the disk is checked for the probe file or for a file
 * that was there before.
 */
#include "components/spindra2/disk_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/object/module.h"
#include "platform/system/registry.h"
#include "platform/system/volume.h"
#include "support/test_home.h"

namespace fw::spindra2 {
namespace {

// Function pointers obtained through Get are valid only while this object lives, because its
// destructor unloads the module.
struct Library {
    HMODULE module = LoadLibraryA(kModuleName);
    template <typename F>
    F Get(const char* name) const {
        // The cast is unchecked, so F must match the export. In names such as _DrivePath@8 the
        // number is the size of the arguments in bytes: two of four bytes.
        return reinterpret_cast<F>(GetProcAddress(module, name));
    }
    ~Library() {
        if (module)
            FreeLibrary(module);
    }
};

// Answers 0 when the key or the value is missing. A caller must therefore know that the expected
// speed is above 0 before equality proves that something was stored.
DWORD StoredSpeed(const std::string& subkey, const std::string& drive) {
    HKEY key = nullptr;
    const std::string path = std::string(kSpeedKey) + subkey;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG result =
        RegQueryValueEx(key, drive.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? value : 0;
}

// Walks the library's drive list to `drive`; false when it is not there.
bool Select(const Library& library, const std::string& drive) {
    // Returning from inside the loop leaves the matching drive selected, and the later calls
    // depend on that. After a failed walk no particular drive may be assumed.
    auto first = library.Get<BoolFunction>("_SelectFirstDrive@0");
    auto next = library.Get<BoolFunction>("_SelectNextDrive@0");
    auto path = library.Get<DrivePathFunction>("_DrivePath@8");
    for (bool more = first(); more; more = next()) {
        char buffer[4096] = {};
        path(buffer, sizeof buffer);
        if (drive == buffer)
            return true;
    }
    return false;
}

TEST(DiskTest, MeasuresTheSelectedDriveAndRecordsBothSpeedsUnderItsMountPoint) {
    Library library;
    ASSERT_TRUE(library.module);
    const std::filesystem::path folder = test::ProcessHome().MakeFolder("speed");
    const std::string drive = MountPointOf(folder.string());
    ASSERT_TRUE(Select(library, drive)) << drive;
    EXPECT_GT(library.Get<IntFunction>("_FreekBytes@0")(), 0);

    const std::string file = (folder / "probe-file").string();
    library.Get<TestDriveFunction>("_TestDrive@16")(file.c_str(), 2048, 0, 0);
    const int read = library.Get<IntFunction>("_ReadSpeed@0")();
    const int write = library.Get<IntFunction>("_WriteSpeed@0")();
    // Both speeds are checked to be positive first; otherwise a 0 from the library would match the
    // 0 that StoredSpeed gives for a missing value.
    EXPECT_GT(read, 0);
    EXPECT_GT(write, 0);
    EXPECT_EQ(StoredSpeed("ReadSpeed", drive), static_cast<DWORD>(read));
    EXPECT_EQ(StoredSpeed("WriteSpeed", drive), static_cast<DWORD>(write));
    EXPECT_FALSE(std::filesystem::exists(file)) << "the test file is removed";

    // A short buffer takes as much of the path as fits, always ended.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the closing zero: a mount point /home comes back as
    // /ho, and a plain / is unchanged.
    library.Get<DrivePathFunction>("_DrivePath@8")(small, sizeof small);
    EXPECT_EQ(std::string(small), drive.substr(0, 3));
}

TEST(DiskTest, NeverReplacesAFileOfTheTestFilesNameAndThenReportsNoSpeed) {
    Library library;
    const std::filesystem::path folder = test::ProcessHome().MakeFolder("taken");
    ASSERT_TRUE(Select(library, MountPointOf(folder.string())));
    const std::string file = (folder / "Testfile").string();
    // The temporary stream is destroyed at the end of the statement, so the text is on disk before
    // the library looks for the name.
    std::ofstream(file) << "the user's own notes";
    library.Get<TestDriveFunction>("_TestDrive@16")(file.c_str(), 0, 0, 0);
    EXPECT_EQ(library.Get<IntFunction>("_ReadSpeed@0")(), 0);
    EXPECT_EQ(library.Get<IntFunction>("_WriteSpeed@0")(), 0);
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "the user's own notes");
}

}  // namespace
}  // namespace fw::spindra2
