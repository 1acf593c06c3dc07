/*
 * Checks the registry wrapper from two sides: values go in or come out through RegistryKey, and
 * Peek reads the same place with plain registry calls to show what was really stored. The calls in
 * one test build on each other, since a getter asked to write back stores its default and later
 * lines read that value. Four tests also share one key under the current user. Copying and
 * enumeration use separate keys, so their exact listings are not disturbed by values from
 * elsewhere.
 */
#include "app/foundation/registry_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw {
namespace {

// No code here clears this key between tests, so every test that uses it picks value names of its
// own. A reused name could turn a "missing" value into a stored one.
constexpr char kKey[] = "Software\\Tests\\RegistryKey";

// The stored type and bytes of a value, read past the wrapper.
struct Stored {
    // Stays false when either the key or the value is missing; Peek does not tell the two apart.
    bool exists = false;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Looks below the current user only, and opens for reading, so a check can never create the key it
// asks about.
Stored Peek(const std::string& key, const std::string& name) {
    Stored stored;
    HKEY handle = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != 0) return stored;
    DWORD size = 0;
    // A null data pointer asks for type and size alone. The size counts bytes, including the
    // terminator of a text.
    if (RegQueryValueEx(handle, name.c_str(), nullptr, &stored.type, nullptr, &size) == 0) {
        stored.data.resize(size);
        // A value of no bytes gives an empty vector here and must still count as existing; the
        // copy test relies on that for "Empty".
        stored.exists = RegQueryValueEx(handle, name.c_str(), nullptr, &stored.type, stored.data.data(), &size) == 0;
    }
    RegCloseKey(handle);
    return stored;
}

TEST(RegistryKey, NumbersFallBackToTheirDefault) {
    // True as the last argument creates a missing key and allows writes. With false, a missing key
    // stays missing and an existing one can only be read.
    RegistryKey key(HKEY_CURRENT_USER, kKey, true);
    ASSERT_NE(key.GetHandle(), nullptr);
    EXPECT_EQ(key.GetDword("Quiet", 7, false), 7u);
    EXPECT_FALSE(Peek(kKey, "Quiet").exists) << "no write-back, no change";

    // The last argument asks for write-back: the default 2 is returned and also stored.
    EXPECT_EQ(key.GetDword("Mode", 2, true), 2u);
    const Stored mode = Peek(kKey, "Mode");
    EXPECT_EQ(mode.type, REG_DWORD);
    // The number 2 is stored as four bytes, lowest byte first.
    EXPECT_EQ(mode.data, (std::vector<BYTE>{2, 0, 0, 0}));
    // The different default shows where the answer comes from: 2 is the number stored by the
    // earlier call, 9 would be the default.
    EXPECT_EQ(key.GetDword("Mode", 9, true), 2u);

    // A number stored as text is not a number: the default replaces it.
    ASSERT_TRUE(key.SetString("Count", "12"));
    EXPECT_EQ(key.GetDword("Count", 5, true), 5u);
    EXPECT_EQ(Peek(kKey, "Count").type, REG_DWORD);
}

TEST(RegistryKey, TextsKeepTheirTypeAndLength) {
    RegistryKey key(HKEY_CURRENT_USER, kKey, true);
    // The stored type follows from the text: a per cent sign selects REG_EXPAND_SZ, otherwise it
    // is REG_SZ. This path has 20 characters, so 21 bytes are stored with the terminator.
    ASSERT_TRUE(key.SetString("Plain", "/home/someone/Videos"));
    ASSERT_TRUE(key.SetString("Expandable", "%HOME%/Videos"));
    EXPECT_EQ(Peek(kKey, "Plain").type, REG_SZ);
    EXPECT_EQ(Peek(kKey, "Expandable").type, REG_EXPAND_SZ);
    EXPECT_EQ(Peek(kKey, "Plain").data.size(), 21u) << "the terminator is stored";
    EXPECT_EQ(key.GetString("Plain", "x", false), "/home/someone/Videos");
    EXPECT_EQ(key.GetString("Expandable", "x", false), "%HOME%/Videos") << "returned unexpanded";

    EXPECT_EQ(key.GetString("Missing", "fallback", true), "fallback");
    EXPECT_EQ(Peek(kKey, "Missing").type, REG_SZ);

    // A long stored text is read whole and never overwritten by the default.
    for (const size_t length : {259u, 260u, 261u, 5000u}) {
        SCOPED_TRACE(length);
        // With the terminator, 259 characters fill 260 bytes, the value of MAX_PATH, and the next
        // two lengths go just past it. 5000 is far beyond such a buffer.
        const std::string long_text(length, 'L');
        ASSERT_TRUE(key.SetString("Long", long_text));
        // Write-back is on, so a read that failed on length would store "default" over the text,
        // and the size check below would find 8 bytes.
        EXPECT_EQ(key.GetString("Long", "default", true), long_text);
        EXPECT_EQ(Peek(kKey, "Long").data.size(), length + 1);
    }
}

TEST(RegistryKey, BinaryBlocksKeepTheCallersDefault) {
    RegistryKey key(HKEY_CURRENT_USER, kKey, true);
    BYTE block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    DWORD size = sizeof block;
    // The buffer holds the default as well as receiving the result. Without write-back a missing
    // value gives false; with it, the eight bytes are stored and count as the answer. The size is
    // not set again in between, so the failed call must leave it at 8.
    EXPECT_FALSE(key.GetBinary("Block", block, &size, false));
    EXPECT_TRUE(key.GetBinary("Block", block, &size, true));
    EXPECT_EQ(Peek(kKey, "Block").type, REG_BINARY);
    EXPECT_EQ(Peek(kKey, "Block").data.size(), 8u);

    const BYTE stored[3] = {9, 9, 9};
    ASSERT_TRUE(key.SetBinary("Block", stored, 3));
    // The size is capacity on the way in and length on the way out: 8 goes in, 3 comes back.
    size = sizeof block;
    EXPECT_TRUE(key.GetBinary("Block", block, &size, false));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(block[2], 9);

    // Too big for the buffer: the caller's bytes stay as they are.
    const BYTE big[16] = {};
    ASSERT_TRUE(key.SetBinary("Big", big, sizeof big));
    BYTE small[4] = {4, 4, 4, 4};
    size = sizeof small;
    EXPECT_FALSE(key.GetBinary("Big", small, &size, false));
    EXPECT_EQ(small[0], 4);
    // The second deletion finds nothing left, and that is reported as false rather than success.
    EXPECT_TRUE(key.DeleteValue("Big"));
    EXPECT_FALSE(key.DeleteValue("Big"));
}

TEST(RegistryKey, AKeyThatDidNotOpenDoesNothing) {
    RegistryKey key;
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "Software\\Tests\\Nowhere", false));
    EXPECT_EQ(key.GetHandle(), nullptr);
    // Without an open key the getters still answer their default, and the requested write-back has
    // nowhere to go.
    EXPECT_EQ(key.GetString("Name", "default", true), "default");
    EXPECT_EQ(key.GetDword("Name", 3, true), 3u);
    EXPECT_FALSE(key.SetDword("Name", 1));
    std::string name = "stale";
    // A failed enumeration empties the name, so a caller cannot mistake the previous name for a
    // result.
    EXPECT_FALSE(key.EnumKey(0, name));
    EXPECT_EQ(name, "");
    // Asks the registry directly that neither the failed open nor the write-backs created the key.
    HKEY probe = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Tests\\Nowhere", 0, KEY_READ, &probe), 0);

    // Opened for reading only: writes fail.
    RegistryKey(HKEY_CURRENT_USER, kKey, true).SetDword("Present", 1);
    RegistryKey reader(HKEY_CURRENT_USER, kKey, false);
    ASSERT_NE(reader.GetHandle(), nullptr);
    EXPECT_EQ(reader.GetDword("Present", 0, false), 1u);
    EXPECT_FALSE(reader.SetDword("Present", 2));
}

TEST(RegistryKey, CopiesValuesAndTrees) {
    const std::string source = "Software\\Tests\\Old";
    {
        RegistryKey key(HKEY_CURRENT_USER, source, true);
        key.SetDword("Four", 4);
        // The terminator brings this to 100 bytes. With the 4, 8 and 0 bytes of the other values,
        // the copy meets several sizes and types, including an empty block.
        key.SetString("Hundred", std::string(99, 'h'));
        const BYTE eight[8] = {8, 7, 6, 5, 4, 3, 2, 1};
        key.SetBinary("Eight", eight, 8);
        key.SetBinary("Empty", nullptr, 0);
        RegistryKey(HKEY_CURRENT_USER, source + "\\Child", true).SetString("Name", "child");
        RegistryKey(HKEY_CURRENT_USER, source + "\\Child\\Grandchild", true).SetDword("Deep", 3);
    }
    RegistryKey key(HKEY_CURRENT_USER, source, false);
    // False copies only the values of the key itself; true takes the subkeys along at every depth.
    EXPECT_TRUE(key.CopyTreeTo(HKEY_LOCAL_MACHINE, "Software\\Tests\\Flat", false));
    EXPECT_TRUE(key.CopyTreeTo(HKEY_CURRENT_USER, "Software\\Tests\\New", true));

    RegistryKey flat(HKEY_LOCAL_MACHINE, "Software\\Tests\\Flat", false);
    EXPECT_EQ(flat.GetDword("Four", 0, false), 4u);
    std::string child;
    EXPECT_FALSE(flat.EnumKey(0, child)) << "not recursive";

    for (const char* name : {"Four", "Hundred", "Eight", "Empty"}) {
        SCOPED_TRACE(name);
        const Stored before = Peek(source, name);
        const Stored after = Peek("Software\\Tests\\New", name);
        ASSERT_TRUE(after.exists);
        EXPECT_EQ(after.type, before.type);
        EXPECT_EQ(after.data, before.data);
    }
    // Two levels down, so copying the direct children alone would not be enough.
    RegistryKey deep(HKEY_CURRENT_USER, "Software\\Tests\\New\\Child\\Grandchild", false);
    EXPECT_EQ(deep.GetDword("Deep", 0, false), 3u);
    RegistryKey copied_child(HKEY_CURRENT_USER, "Software\\Tests\\New\\Child", false);
    EXPECT_EQ(copied_child.GetString("Name", "", false), "child");

    // The target key does not exist before this call; copying a value creates it.
    EXPECT_TRUE(key.CopyValueTo(HKEY_CURRENT_USER, "Software\\Tests\\One", "Eight"));
    EXPECT_EQ(Peek("Software\\Tests\\One", "Eight").data, Peek(source, "Eight").data);
    EXPECT_FALSE(key.CopyValueTo(HKEY_CURRENT_USER, "Software\\Tests\\One", "Missing"));
    EXPECT_FALSE(RegistryKey().CopyTreeTo(HKEY_CURRENT_USER, "Software\\Tests\\Never", true));
}

TEST(RegistryKey, Enumerates) {
    RegistryKey key(HKEY_CURRENT_USER, "Software\\Tests\\Listed", true);
    RegistryKey(HKEY_CURRENT_USER, "Software\\Tests\\Listed\\B", true);
    RegistryKey(HKEY_CURRENT_USER, "Software\\Tests\\Listed\\A", true);
    key.SetDword("First", 1);
    key.SetString("Second", "two");
    std::vector<std::string> keys;
    std::string name;
    for (DWORD i = 0; key.EnumKey(i, name); ++i) keys.push_back(name);
    // B was created before A, so the listing follows names and not the order of creation.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(key.EnumKey(2, name));
    EXPECT_EQ(name, "");

    BYTE data[16];
    DWORD type = 0, size = sizeof data;
    // Indexes start at 0, so 1 is the second value. Its size is 4: three characters and the
    // terminator.
    ASSERT_TRUE(key.EnumValue(1, name, data, &type, &size));
    EXPECT_EQ(name, "Second");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 4u);
    // The previous call left 4 in the size, so the full capacity must be set again before the next
    // one.
    size = sizeof data;
    EXPECT_FALSE(key.EnumValue(2, name, data, &type, &size));
}

}  // namespace
}  // namespace fw
