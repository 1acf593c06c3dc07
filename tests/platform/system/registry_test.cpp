/*
 * Checks a registry with the Windows calls that is kept in a database file under the user's
 * configuration folder. Each test gets a home of its own, and the registry is closed before the
 * home changes, so that the next call opens the database there. The first tests cover types, error
 * codes, roots, access rights, listing and deleting. The later ones cover what the storage must
 * stand: a killed process, several writers at once, a growing log, a damaged file and a folder
 * that takes no file. Short helpers wrap the long calls, and a small holder closes each handle at
 * the end of its scope.
 */
#include "platform/system/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/system_log.h"
#include "support/test_home.h"

namespace {

// A key held for the length of a test.
struct Key {
    // Stays null until an open or create succeeds; the destructor then has nothing to close.
    HKEY handle = nullptr;
    ~Key() {
        if (handle)
            RegCloseKey(handle);
    }
};

// Makes the key, or opens it if it exists, and puts the handle into `key`. Pass an empty Key: a
// handle already in it would be overwritten and never closed.
LONG Create(HKEY root, const char* path, Key& key, REGSAM access = KEY_ALL_ACCESS) {
    return RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key.handle,
                          nullptr);
}

// Opens an existing key, by default for reading only, so a test that means to write must ask for
// more or use Create.
LONG Open(HKEY root, const char* path, Key& key, REGSAM access = KEY_READ) {
    return RegOpenKeyEx(root, path, 0, access, &key.handle);
}

// Stores the text with its closing zero, as the registry counts it: "twelve chars" takes 13 bytes.
LONG SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    return RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
}

// Stores the four bytes as they lie in memory, so on a little-endian machine 2 is stored as 2, 0,
// 0, 0.
LONG SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Reads a value of any length in two calls: the first passes no buffer and learns the size, the
// second fetches the data. On a failure of the first call the result is empty and `result` holds
// the code.
std::vector<BYTE> Query(HKEY key, const char* name, DWORD* type, LONG* result) {
    DWORD size = 0;
    *result = RegQueryValueEx(key, name, nullptr, type, nullptr, &size);
    if (*result != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> data(size);
    *result = RegQueryValueEx(key, name, nullptr, type, data.data(), &size);
    // The second call reports the size again, and the buffer is cut to what was really delivered.
    data.resize(size);
    return data;
}

// Each test starts from an empty registry of its own.
class Registry : public testing::Test {
protected:
    // Closes what an earlier test may have left open before the new home is set up; otherwise
    // calls could go on reaching the old database.
    void SetUp() override {
        fw::CloseRegistry();
        _home = std::make_unique<fw::test::TestHome>();
    }
    void TearDown() override {
        // The database is closed while its folder still belongs to this test.
        fw::CloseRegistry();
        _home.reset();
    }
    std::unique_ptr<fw::test::TestHome> _home;
};

TEST_F(Registry, StoresEveryTypeAndFindsNamesIgnoringCase) {
    Key key;
    DWORD disposition = 0;
    // The call is made directly because the helper does not return the disposition, which tells a
    // new key from an existing one.
    ASSERT_EQ(
        RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Talverne Systems\\Framewell 9\\Preferences", 0, nullptr,
                       REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key.handle, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const uint64_t qword = 0x1122334455667788ull;
    // Zeros at both ends and 0xFF show that binary data is kept by its length and not cut at a
    // zero.
    const BYTE binary[] = {0, 1, 2, 0xFF, 0};
    ASSERT_EQ(SetText(key.handle, "Main Path", "/home/user/Videos"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.handle, "Expanded", "%HOME%/Videos", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.handle, "Mode", 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.handle, "Big", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), 8),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.handle, "Blob", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    // A DWORD of two bytes is refused and leaves no value behind, as the count of five further
    // down confirms.
    EXPECT_EQ(RegSetValueEx(key.handle, "Short", 0, REG_DWORD, binary, 2), ERROR_INVALID_PARAMETER);

    Key again;
    // Every part of the path is written in another case than at creation and must still lead to
    // the same key.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "SOFTWARE\\talverne systems\\FRAMEWELL 9\\preferences", again),
              ERROR_SUCCESS);
    struct Expected {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    const std::string path = "/home/user/Videos";
    // The names are again in another case. The text with %HOME% must come back unexpanded, since
    // the type only marks it for the reader to expand, and the QWORD shows its lowest byte first.
    const Expected expected[] = {
        {"main path", REG_SZ, std::vector<BYTE>(path.c_str(), path.c_str() + path.size() + 1)},
        {"EXPANDED", REG_EXPAND_SZ,
         std::vector<BYTE>({'%', 'H', 'O', 'M', 'E', '%', '/', 'V', 'i', 'd', 'e', 'o', 's', 0})},
        {"mode", REG_DWORD, {2, 0, 0, 0}},
        {"BIG", REG_QWORD, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"blob", REG_BINARY, {0, 1, 2, 0xFF, 0}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        DWORD type = 0;
        LONG result = 0;
        EXPECT_EQ(Query(again.handle, e.name, &type, &result), e.data);
        EXPECT_EQ(result, ERROR_SUCCESS);
        EXPECT_EQ(type, e.type);
    }
    // The name keeps the case it was last written with, and one value stays one value.
    ASSERT_EQ(SetDword(key.handle, "MODE", 3), ERROR_SUCCESS);
    char name[32];
    // On the way in this is the room in the buffer; on the way out it is the length of the name.
    DWORD name_size = sizeof name;
    DWORD type = 0;
    // Index 2 is the third value written, after "Main Path" and "Expanded". Writing it again under
    // another case changes its name but not its place.
    ASSERT_EQ(RegEnumValue(key.handle, 2, name, &name_size, nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "MODE");
    DWORD values = 0;
    DWORD longest = 0;
    ASSERT_EQ(RegQueryInfoKey(key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                              nullptr, &longest, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 5u);
    // The longest value is the path: 17 characters and the closing zero make 18 bytes, against 14
    // for the expandable text.
    EXPECT_EQ(longest, path.size() + 1);
}

TEST_F(Registry, SmallBuffersAndMissingThingsGiveTheirCodes) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Test", key), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.handle, "Text", "twelve chars"), ERROR_SUCCESS);
    char small[4];
    DWORD size = sizeof small;
    DWORD type = 0;
    // Four bytes cannot hold the text. The call fails but sets the size needed, 12 characters and
    // a zero, so a caller can try again with enough room.
    EXPECT_EQ(RegQueryValueEx(key.handle, "Text", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(RegQueryValueEx(key.handle, "Absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    Key missing;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Nowhere", missing), ERROR_FILE_NOT_FOUND);
    // A failed open leaves no handle behind, so the holder closes nothing.
    EXPECT_EQ(missing.handle, nullptr);
    EXPECT_EQ(RegDeleteValue(key.handle, "Absent"), ERROR_FILE_NOT_FOUND);
    // A made-up handle must be recognised by its value and answered with a code, not followed as a
    // pointer.
    EXPECT_EQ(RegQueryValueEx(reinterpret_cast<HKEY>(0x1234), "Text", nullptr, &type, nullptr, &size),
              ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeepsTheThreeRootsApart) {
    const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
    for (DWORD i = 0; i < 3; ++i) {
        Key key;
        // Below HKEY_USERS the first part names a user's branch, so the third path begins with
        // .DEFAULT.
        ASSERT_EQ(Create(roots[i], i == 2 ? ".DEFAULT\\Software\\Same" : "Software\\Same", key),
                  ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.handle, "Root", i), ERROR_SUCCESS);
    }
    for (DWORD i = 0; i < 3; ++i) {
        Key key;
        ASSERT_EQ(Open(roots[i], i == 2 ? ".default\\Software\\Same" : "Software\\Same", key), ERROR_SUCCESS);
        // The start value 99 is none of the numbers written, so a call that leaves it alone is
        // noticed.
        DWORD value = 99, size = 4;
        ASSERT_EQ(
            RegQueryValueEx(key.handle, "Root", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
        // The same path under each root holds its own number; a shared store would give the last
        // one, 2, for all.
        EXPECT_EQ(value, i);
    }
    // The default user's branch exists from the start; the class root lies in the machine's.
    Key default_user;
    EXPECT_EQ(Open(HKEY_USERS, ".DEFAULT", default_user), ERROR_SUCCESS);
    Key classes;
    ASSERT_EQ(Create(HKEY_CLASSES_ROOT, "CLSID\\{X}", classes), ERROR_SUCCESS);
    Key through_machine;
    // The key made under the class root is found under the machine root as well, here with a small
    // x.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{x}", through_machine), ERROR_SUCCESS);
}

TEST_F(Registry, ReadOnlyOpensRefuseEveryWrite) {
    {
        // The writing handle is closed with this block, so the refusals below come from the rights
        // of the handle opened next.
        Key writable;
        ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Locked\\Child", writable), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(writable.handle, "Kept", 7), ERROR_SUCCESS);
    }
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Locked", key, KEY_READ), ERROR_SUCCESS);
    Key child;
    EXPECT_EQ(SetDword(key.handle, "New", 1), ERROR_ACCESS_DENIED);
    // "Kept" lies in the child and not in this key, yet the answer is a refusal and not "not
    // found": rights are checked before the name is looked up.
    EXPECT_EQ(RegDeleteValue(key.handle, "Kept"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Create(key.handle, "Another", child), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(key.handle, "Child"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTree(key.handle, nullptr), ERROR_ACCESS_DENIED);
    // Opening an existing sub-key through it is a read and works.
    EXPECT_EQ(Create(key.handle, "Child", child, KEY_READ), ERROR_SUCCESS);
    DWORD size = 0;
    // The child and its value are still there, so the refused deletions above removed nothing.
    EXPECT_EQ(RegQueryValueEx(child.handle, "Kept", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

TEST_F(Registry, EnumeratesSubKeysByNameAndValuesInWriteOrder) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\List", key), ERROR_SUCCESS);
    // The names are created out of order, so that the sorted list below cannot come from the order
    // of creation.
    for (const char* name : {"beta", "Alpha", "gamma"}) {
        Key child;
        ASSERT_EQ(Create(key.handle, name, child), ERROR_SUCCESS);
    }
    for (const char* name : {"z", "a", "m"}) {
        ASSERT_EQ(SetDword(key.handle, name, 0), ERROR_SUCCESS);
    }
    std::vector<std::string> keys, values;
    char name[16];
    for (DWORD i = 0;; ++i) {
        // The size must be set anew in each round, because the call replaces it with the length of
        // the name found.
        DWORD size = sizeof name;
        const LONG result = RegEnumKeyEx(key.handle, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        // Only this code is the normal end; another failure must stop the test and not pass for a
        // short list.
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(result, ERROR_SUCCESS);
        EXPECT_EQ(size, std::strlen(name));
        keys.push_back(name);
    }
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumValue(key.handle, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
    // "Alpha" needs six bytes with its closing zero, so three are too few.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyEx(key.handle, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(Registry, DeletesKeysWithTheirValuesAndSubKeys) {
    Key key;
    // Creating the deepest key also makes the missing ones above it, which the deletions below
    // rely on.
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Tree\\Leaf\\Deeper", key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.handle, "x", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\Leaf"), ERROR_ACCESS_DENIED);  // has a sub-key
    EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
    Key gone;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, "Software\\Tree", gone), ERROR_FILE_NOT_FOUND);
    // The handle still open on a deleted key says so rather than writing into nothing.
    EXPECT_EQ(SetDword(key.handle, "x", 2), ERROR_KEY_DELETED);
    Key recreated;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Tree\\Leaf\\Deeper", recreated), ERROR_SUCCESS);
    DWORD size = 0;
    // The key has the same path but must be empty: deleting the tree removed its values and did
    // not just hide them.
    EXPECT_EQ(RegQueryValueEx(recreated.handle, "x", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, AValueWrittenJustBeforeKillIsThereAtTheNextStart) {
    // Nothing may be open across the fork: the child has to open the database itself, not carry on
    // with a connection copied from the parent.
    fw::CloseRegistry();
    const pid_t child = fork();
    if (child == 0) {
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr) != ERROR_SUCCESS) {
            // _exit ends the child without the exit handlers and stream flushing it inherited from
            // the test program.
            _exit(1);
        }
        for (DWORD i = 0; i < 200; ++i) {
            SetDword(key, std::string("v").append(std::to_string(i)).c_str(), i);
        }
        SetText(key, "Last", "written just before the end");
        // SIGKILL cannot be caught, so no destructor or final flush runs. Whatever the parent
        // finds must have left the process during the calls above.
        raise(SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // A child that failed would have ended with an exit code, so this proves that all its writes
    // had been made.
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Crash", key), ERROR_SUCCESS);
    DWORD type = 0;
    LONG result = 0;
    const auto data = Query(key.handle, "Last", &type, &result);
    ASSERT_EQ(result, ERROR_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(data.data()), "written just before the end");
    DWORD values = 0;
    RegQueryInfoKey(key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                    nullptr, nullptr, nullptr);
    // The 200 numbered values and "Last" make 201.
    EXPECT_EQ(values, 201u);
}

TEST_F(Registry, ProcessesWritingAtOnceLoseNothing) {
    fw::CloseRegistry();
    std::vector<pid_t> writers;
    for (int w = 0; w < 3; ++w) {
        const pid_t child = fork();
        if (child == 0) {
            HKEY key = nullptr;
            // The writers share the parent key, so they may also compete to create it, not just to
            // fill it.
            const std::string path = "Software\\Shared\\Writer " + std::to_string(w);
            if (RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) != ERROR_SUCCESS) {
                _exit(1);
            }
            for (DWORD i = 0; i < 150; ++i) {
                // Each result is checked: a writer that finds the database in use must get its
                // turn and not an error.
                if (SetDword(key, std::string("v").append(std::to_string(i)).c_str(), i) != ERROR_SUCCESS)
                    _exit(2);
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    // All writers must have ended before counting, and waiting for them also leaves no zombies.
    for (const pid_t child : writers) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Key shared;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Shared", shared), ERROR_SUCCESS);
    DWORD sub_keys = 0;
    ASSERT_EQ(RegQueryInfoKey(shared.handle, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(sub_keys, 3u);
    for (int w = 0; w < 3; ++w) {
        Key key;
        ASSERT_EQ(Open(shared.handle, ("Writer " + std::to_string(w)).c_str(), key), ERROR_SUCCESS);
        DWORD values = 0;
        RegQueryInfoKey(key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                        nullptr, nullptr, nullptr);
        // The key belongs to one writer alone, so a smaller count means that a write reported as
        // done was lost.
        EXPECT_EQ(values, 150u);
    }
}

TEST_F(Registry, AKeyIsStampedWhenItsValuesChange) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Stamped", key), ERROR_SUCCESS);
    auto stamp = [&] {
        FILETIME time{};
        RegQueryInfoKey(key.handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &time);
        // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32
        // would be undefined.
        return (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    };
    // 100-nanosecond units since 1601: the moment of writing, as the clock says.
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    // The constant is the distance from 1601 to 1970 in these units, and a microsecond holds ten
    // of them.
    const uint64_t now =
        116444736000000000ull +
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since_1970).count()) * 10;
    const uint64_t created = stamp();
    // A double rounds numbers of this size to steps of 16 units, far finer than the tolerance.
    EXPECT_NEAR(static_cast<double>(created), static_cast<double>(now), 5e7);  // within five seconds
    // The pause lets the clock move on, since the new stamp must be strictly later.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(SetDword(key.handle, "x", 1), ERROR_SUCCESS);
    EXPECT_GT(stamp(), created);
}

TEST_F(Registry, ManyWritesOnAFirstRunStayCheap) {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Many", key), ERROR_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    for (DWORD i = 0; i < 500; ++i) {
        ASSERT_EQ(SetDword(key.handle, ("Value " + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    // Not a timing test: a synced write each would take seconds on any disk; this guards against that.
    EXPECT_LT(spent, std::chrono::seconds(5));
}

TEST_F(Registry, ManyWritesKeepTheLogSmall) {
    // Its default lets the log grow to megabytes: on a nearly full disk the writes at shut-down
    // would then fail.
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Logged", key), ERROR_SUCCESS);
    // The write-ahead log lies beside the database, under its name with this ending.
    const std::string log = fw::RegistryPath() + "-wal";
    off_t largest = 0;
    for (DWORD i = 0; i < 400; ++i) {
        // Forty names are rewritten ten times each, so the stored data stays small while the log
        // takes 400 writes.
        ASSERT_EQ(SetText(key.handle, ("Value " + std::to_string(i % 40)).c_str(), std::string(200, char('a' + i % 26))),
                  ERROR_SUCCESS);
        struct stat st {};
        // The size is taken after each write and the peak kept, since the log may be shorter again
        // at the end. A log that is not there is passed over.
        if (::stat(log.c_str(), &st) == 0) largest = std::max(largest, st.st_size);
    }
    // Without this check the limit below would also hold if the log had another name and was never
    // seen.
    EXPECT_GT(largest, 0);
    EXPECT_LT(largest, 256 * 1024);
    Key read;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Logged", read), ERROR_SUCCESS);
    DWORD type = 0;
    LONG result = 0;
    const std::vector<BYTE> last = Query(read.handle, "Value 39", &type, &result);
    ASSERT_EQ(result, ERROR_SUCCESS);
    // The last round, 399, writes "Value 39", since 399 % 40 is 39, and fills it with j, since 399
    // % 26 is 9.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(last.data())), std::string(200, char('a' + 399 % 26)));
}

TEST_F(Registry, ADamagedDatabaseIsReportedOnceAndLeftAsItWas) {
    // The damaged file has to be in place before the registry is first opened.
    fw::CloseRegistry();
    const std::string damaged = "this is not a database, but it may be the user's only copy";
    std::filesystem::create_directories(_home->ConfigDir() / "framewell");
    std::ofstream(fw::RegistryPath(), std::ios::binary) << damaged;
    std::vector<std::string> lines;
    // The sink refers to a local list, so it is taken off again below before that list goes.
    fw::SetSystemLogSink([&](std::string_view line) { lines.emplace_back(line); });
    for (int i = 0; i < 3; ++i) {
        Key key;
        // Each of the three attempts fails with the same code, but only the first may write to the
        // log.
        EXPECT_EQ(Create(HKEY_CURRENT_USER, "Software\\X", key), ERROR_CANTOPEN);
        EXPECT_EQ(key.handle, nullptr);
    }
    fw::SetSystemLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(fw::RegistryPath()), std::string::npos);
    std::ifstream in(fw::RegistryPath(), std::ios::binary);
    // The file must hold the same bytes as before: the registry neither repairs it nor puts a new
    // one in its place.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

// Where the folder of the settings takes no file, what the run writes is kept in memory and read
// back for as long as the program runs, settings kept there before are still read, and nothing is
// made or changed on the disk; a new start holds only what the folder holds.
TEST_F(Registry, AFolderThatTakesNoFileKeepsTheRunsSettingsInMemory) {
    const auto folder = _home->ConfigDir() / "framewell";
    struct Case {
        const char* what;
        bool earlier;  // settings written before the folder stopped taking files
        // Makes the folder or the database unusable; it runs while the registry is closed, so that
        // the next open meets the obstacle.
        std::function<void()> block;
    };
    const Case cases[] = {
        {"a file where the folder would be", false,
         [&] {
             std::filesystem::create_directories(_home->ConfigDir());
             std::ofstream(folder) << "not a folder";
         }},
        // The database is there, but its shared-memory file cannot be made beside it.
        {"a database whose lock file cannot be made", true,
         [&] { std::filesystem::create_directories(fw::RegistryPath() + "-shm"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fw::CloseRegistry();
        // Clears what the case before left, such as the plain file in place of the folder, which
        // would keep the earlier settings from being stored.
        std::filesystem::remove_all(_home->ConfigDir());
        if (c.earlier) {
            Key key;
            ASSERT_EQ(Create(HKEY_CURRENT_USER, "Software\\Kept", key), ERROR_SUCCESS);
            ASSERT_EQ(SetText(key.handle, "Name", "before"), ERROR_SUCCESS);
        }
        // Closes the database that the earlier settings were written to, so that it is opened
        // afresh after the block.
        fw::CloseRegistry();
        c.block();
        std::vector<std::string> told;
        fw::SetSystemLogSink([&](std::string_view line) { told.emplace_back(line); });
        {
            Key key;
            ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}\\Instance\\A", key), ERROR_SUCCESS);
            // The write succeeds although nothing can go to the disk, so callers need no special
            // handling.
            EXPECT_EQ(SetDword(key.handle, "Merit", 0x600000), ERROR_SUCCESS);
        }
        EXPECT_TRUE(fw::RegistryInMemory());
        {
            Key key;
            // Written under the machine root and read under the class root: the link between the
            // two must hold in memory as well.
            ASSERT_EQ(Open(HKEY_CLASSES_ROOT, "CLSID\\{1}\\Instance\\A", key), ERROR_SUCCESS);
            DWORD type = 0;
            LONG result = 0;
            const auto merit = Query(key.handle, "Merit", &type, &result);
            EXPECT_EQ(result, ERROR_SUCCESS);
            // The length is checked before the bytes are read as a DWORD.
            ASSERT_EQ(merit.size(), 4u);
            EXPECT_EQ(*reinterpret_cast<const DWORD*>(merit.data()), 0x600000u);
        }
        {
            Key key;
            const LONG opened = Open(HKEY_CURRENT_USER, "Software\\Kept", key);
            // The earlier key is there only in the case that stored it; in the other there is
            // nothing on the disk to read.
            EXPECT_EQ(opened, c.earlier ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
            if (opened == ERROR_SUCCESS) {
                DWORD type = 0;
                LONG result = 0;
                const auto name = Query(key.handle, "Name", &type, &result);
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data())), "before");
            }
        }
        fw::SetSystemLogSink(nullptr);
        // One line tells of it, however many calls follow.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("kept in memory"), std::string::npos) << told[0];
        // The next start finds what the folder held, no more.
        fw::CloseRegistry();
        Key key;
        // The obstacle is still there, but closing has dropped what was in memory, so the key is
        // gone.
        EXPECT_EQ(Open(HKEY_CLASSES_ROOT, "CLSID\\{1}\\Instance\\A", key), ERROR_FILE_NOT_FOUND);
    }
}

TEST(ExpandEnvironment, ReplacesKnownNamesOnly) {
    setenv("FW_TEST_FOLDER", "/data", 1);
    EXPECT_EQ(ExpandEnvironmentStrings("%FW_TEST_FOLDER%/clips"), "/data/clips");
    // A percent sign that encloses no known name stays as it is, and so does an unset variable
    // with its signs.
    EXPECT_EQ(ExpandEnvironmentStrings("100% sure %FW_TEST_UNSET%"), "100% sure %FW_TEST_UNSET%");
    // The two signs in a row enclose no name. The first stays as text and the second opens the
    // variable's name, which gives "50%" and then "/data".
    EXPECT_EQ(ExpandEnvironmentStrings("50%%FW_TEST_FOLDER%"), "50%/data");
}

}  // namespace
