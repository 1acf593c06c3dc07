/*
 * Gives the settings tests an empty registry per test and a second way into it that bypasses the
 * settings code. Tests usually plant raw values first, then call Loaded, then compare what the
 * getters answer with what ReadRaw finds. The fixture closes the registry around each test while
 * its temporary home exists, so stored values do not pass from one test to the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/settings.h"
#include "platform/system/registry.h"
#include "support/test_home.h"

namespace fw::test {

// Ends in a backslash, so Key can append a section directly and Key("") is the base path, ready
// for more.
inline constexpr char kBase[] = "Software\\Talverne Systems\\Framewell 9\\";

// The key of a section below the base key.
inline std::string Key(const std::string& section) {
    std::string key = kBase;
    key += section;
    return key;
}

// One stored value as the registry itself answers it, read past the settings code.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;

    // Gives nothing for another type or length, so a number stored as text does not pass for one.
    // Bytes 2, 0, 0, 0 give 2 and four bytes of 255 give -1; the top byte is shifted unsigned to
    // keep it out of the sign bit of an int.
    std::optional<int32_t> Number() const {
        if (type != REG_DWORD || bytes.size() != 4)
            return std::nullopt;
        return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                    static_cast<uint32_t>(bytes[3]) << 24);
    }
    std::optional<std::string> Text() const {
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return std::nullopt;
        std::string text(bytes.begin(), bytes.end());
        // The stored size includes the terminator, which would otherwise make the text differ from
        // a plain literal.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
};

inline std::optional<RawValue> ReadRaw(HKEY root, const std::string& key_path, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, key_path.c_str(), 0, KEY_READ, &key) != 0)
        return std::nullopt;
    RawValue value;
    DWORD size = 0;
    LONG result = RegQueryValueEx(key, name.c_str(), nullptr, &value.type, nullptr, &size);
    if (result == 0) {
        value.bytes.resize(size);
        result = RegQueryValueEx(key, name.c_str(), nullptr, &value.type, value.bytes.data(), &size);
        // Trims the bytes to the count the second query reported.
        value.bytes.resize(size);
    }
    // Closed before the result is tested, so the handle is released on both ways out.
    RegCloseKey(key);
    if (result != 0)
        return std::nullopt;
    return value;
}

inline bool KeyExists(HKEY root, const std::string& key_path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, key_path.c_str(), 0, KEY_READ, &key) != 0)
        return false;
    RegCloseKey(key);
    return true;
}

// Creates the key if needed. A failed ASSERT leaves only this helper and marks the test as failed;
// the calling test runs on.
inline void WriteRaw(HKEY root, const std::string& key_path, const std::string& name, DWORD type,
                     const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(root, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(RegSetValueEx(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), 0);
    RegCloseKey(key);
}

inline void WriteRawNumber(HKEY root, const std::string& key_path, const std::string& name, int32_t number) {
    WriteRaw(root, key_path, name, REG_DWORD, &number, 4);
}

inline void WriteRawText(HKEY root, const std::string& key_path, const std::string& name,
                         const std::string& text, DWORD type = REG_SZ) {
    // One more than the length, so the terminator is stored too.
    WriteRaw(root, key_path, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Every test starts from an empty home with a registry of its own.
class SettingsTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the registry is next opened with the new home in place.
    SettingsTest() { CloseRegistry(); }
    // The body runs before the members are destroyed, so the registry closes while its home still
    // exists.
    ~SettingsTest() override { CloseRegistry(); }

    // A settings object loaded as the application loads it.
    Settings& Loaded() {
        _settings.Load();
        return _settings;
    }

    // Empty for a missing key, a missing value and a value of another type alike.
    std::optional<int32_t> UserNumber(const std::string& section, const std::string& name) {
        const auto value = ReadRaw(HKEY_CURRENT_USER, Key(section), name);
        return value ? value->Number() : std::nullopt;
    }
    std::optional<std::string> UserText(const std::string& section, const std::string& name) {
        const auto value = ReadRaw(HKEY_CURRENT_USER, Key(section), name);
        return value ? value->Text() : std::nullopt;
    }

    // Must stay before the settings: members are built in this order and destroyed in reverse.
    TestHome _home;
    Settings _settings;
};

}  // namespace fw::test
