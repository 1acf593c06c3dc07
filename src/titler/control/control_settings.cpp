/*
 * Reads and writes the titler's registry values through short-lived key handles, and supplies
 * defaults for those that are missing. Rebuild sets the key paths that the other methods share, so
 * it has to run with the host's name before values of that host are read. The named getters and
 * setters are thin layers over the typed readers and writers, which open the key, do their work
 * and close it again, with nothing cached in between. ReadString and ReadDword store the default
 * they fall back on, so a first read can also write. Style lookups and the host language go
 * through read-only helpers that leave the registry as it was.
 */
#include "titler/control/control_settings.h"

#include <optional>

#include "platform/system/user_folders.h"

namespace fw::titler {
namespace {

constexpr const char* kMakerKey = "Software\\Talverne Systems\\";
constexpr const char* kTitlerSection = "TitleKiro";
constexpr const char* kStylesSection = "TitleKiro\\Styles";

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// A key opened for the caller's lifetime of one call: created when possible, else read only.
class OpenKey {
public:
    // With `create`, full access is tried first. When that is refused, as it can be under the
    // local machine for an ordinary user, the key is opened for reading and writable() stays
    // false. Callers must therefore test get() before reading and writable() before storing.
    OpenKey(HKEY root, const std::string& path, bool create) {
        if (create) {
            DWORD disposition = 0;
            if (RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &_key, &disposition) == ERROR_SUCCESS) {
                _writable = true;
                return;
            }
            _key = nullptr;
        }
        if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &_key) != ERROR_SUCCESS)
            _key = nullptr;
    }
    ~OpenKey() {
        if (_key)
            RegCloseKey(_key);
    }
    // A copy would close the same handle a second time.
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return _key; }
    bool writable() const { return _writable; }

private:
    HKEY _key = nullptr;
    bool _writable = false;
};

// A text that names environment variables is stored as one to expand.
void WriteText(HKEY key, const std::string& name, const std::string& text) {
    // One '%' anywhere is enough for the expandable type. The readers here accept both types and
    // return the text unexpanded, so callers see the variable names as stored.
    const DWORD type = text.find('%') != std::string::npos ? REG_EXPAND_SZ : REG_SZ;
    // The size counts the terminating zero, which registry text is expected to carry: "abc" is
    // stored as 4 bytes.
    RegSetValueEx(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
}

// A stored text of any length read without creating anything; none when there is none.
std::optional<std::string> StoredValue(HKEY root, const std::string& path, const std::string& name) {
    OpenKey key(root, path, false);
    DWORD size = 0, type = 0;
    // The first query asks only for type and size, so that the buffer can be made to fit. A value
    // of another type counts as missing.
    if (!key.get() || RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::nullopt;
    std::string text(size, '\0');
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    text.resize(size);
    // The stored size normally includes the terminator, which must not become part of the string.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::string StoredText(HKEY root, const std::string& path, const std::string& name) {
    return StoredValue(root, path, name).value_or(std::string());
}

}  // namespace

void ControlSettings::Rebuild(const std::string& host_key_name) {
    _host_name = host_key_name;
    // The base path ends in a backslash so that a section can be appended directly. Host "Abc"
    // gives "Software\Talverne Systems\Abc\", and an empty name gives "Software\Talverne
    // Systems\". The paths below derive from it, so it is set first.
    _base_path = std::string(kMakerKey) + (host_key_name.empty() ? "" : host_key_name + "\\");
    _install_path = _base_path + "Install\\";
    _preferences_path = _base_path + "Preferences";
    _titler_path = _base_path + "TitleKiro\\";
}

std::string ControlSettings::KeyPath(const std::string& section) const {
    return section == "Install" ? _install_path : _base_path + section;
}

// The order is the value under `root`, then the one under .DEFAULT, then `fallback`. A stored
// empty text counts as a value and is returned as such.
std::string ControlSettings::ReadString(HKEY root, const std::string& section, const std::string& name,
                                        const std::string& fallback) const {
    const std::string path = KeyPath(section);
    // A machine-wide default of the same value, of any length, replaces the built-in one.
    const std::string value = StoredValue(HKEY_USERS, ".DEFAULT\\" + path, name).value_or(fallback);
    OpenKey key(root, path, true);
    if (!key.get())
        return value;
    DWORD size = 0, type = 0;
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        // The default is kept from here on: a later change of `fallback` or of the .DEFAULT value
        // no longer affects this name. A value of a non-text type is overwritten too.
        if (key.writable())
            WriteText(key.get(), name, value);
        return value;
    }
    // Any stored length is read whole.
    std::string stored(size, '\0');
    // If the value grew since its size was asked for, this query fails and the default is
    // returned, with nothing written.
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(stored.data()), &size) !=
        ERROR_SUCCESS)
        return value;
    stored.resize(size);
    if (!stored.empty() && stored.back() == '\0')
        stored.pop_back();
    return stored;
}

void ControlSettings::WriteString(HKEY root, const std::string& section, const std::string& name,
                                  const std::string& text) const {
    OpenKey key(root, KeyPath(section), true);
    // Without write access the text is dropped silently; callers get no sign of it.
    if (key.writable())
        WriteText(key.get(), name, text);
}

std::int32_t ControlSettings::ReadDword(HKEY root, const std::string& section, const std::string& name,
                                        std::int32_t fallback) const {
    OpenKey key(root, _base_path + section, true);
    if (!key.get())
        return fallback;
    DWORD value = 0, size = sizeof value, type = 0;
    // A value of another type or a longer one fails this test and is replaced by the fallback when
    // the key is writable. Negative numbers survive the trip through DWORD: -1 is stored as
    // 0xFFFFFFFF and reads back as -1.
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value)
        return std::int32_t(value);
    if (key.writable())
        WriteDword(root, section, name, fallback);
    return fallback;
}

void ControlSettings::WriteDword(HKEY root, const std::string& section, const std::string& name,
                                 std::int32_t value) const {
    OpenKey key(root, _base_path + section, true);
    const DWORD stored = DWORD(value);
    if (key.writable())
        RegSetValueEx(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof stored);
}

bool ControlSettings::ReadBinary(HKEY root, const std::string& section, const std::string& name, void* buffer,
                                 std::size_t size) const {
    OpenKey key(root, _base_path + section, true);
    if (!key.get())
        return false;
    DWORD stored = 0, type = 0;
    // Unlike the text and number readers, a miss stores nothing, as there is no default to store.
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, nullptr, &stored) != ERROR_SUCCESS ||
        type != REG_BINARY || stored != size)
        return false;
    // The bytes go through a temporary, so that a failed or shortened second read leaves the
    // caller's buffer untouched.
    std::vector<BYTE> bytes(size);
    if (RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, bytes.data(), &stored) != ERROR_SUCCESS ||
        stored != size)
        return false;
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(buffer));
    return true;
}

void ControlSettings::WriteBinary(HKEY root, const std::string& section, const std::string& name, const void* data,
                                  std::size_t size) const {
    OpenKey key(root, _base_path + section, true);
    if (key.writable())
        RegSetValueEx(key.get(), name.c_str(), 0, REG_BINARY, static_cast<const BYTE*>(data), DWORD(size));
}

void ControlSettings::DeleteValue(HKEY root, const std::string& section, const std::string& name) const {
    // Opened with `create` because the other mode asks for read access only, which does not allow
    // a deletion.
    OpenKey key(root, _base_path + section, true);
    if (key.writable())
        RegDeleteValue(key.get(), name.c_str());
}

std::string ControlSettings::GetMainPath() const {
    return WithSeparator(ReadString(HKEY_LOCAL_MACHINE, "Install", "Main Path", ""));
}

std::string ControlSettings::GetBackgroundsFolder() const { return GetMainPath() + "Backgrounds/*.*"; }

std::string ControlSettings::GetBackgroundPath() const {
    // Without a host the installed folder is answered directly, so no "Background Path" is read
    // from or stored under the hostless base path.
    if (_host_name.empty())
        return GetBackgroundsFolder();
    return ReadString(HKEY_CURRENT_USER, kTitlerSection, "Background Path", GetBackgroundsFolder());
}

void ControlSettings::SetBackgroundPath(const std::string& path) const {
    WriteString(HKEY_CURRENT_USER, kTitlerSection, "Background Path", path);
}

std::string ControlSettings::GetPicturePath() const {
    std::string path = ReadString(HKEY_CURRENT_USER, kTitlerSection, "Picture Path", "");
    if (!path.empty())
        return path;
    std::string folder = GetUserFolder(UserFolder::kPictures, true);
    if (folder.empty())
        folder = GetUserFolder(UserFolder::kDocuments, true);
    path = WithSeparator(folder) + "*.*";
    SetPicturePath(path);
    return path;
}

void ControlSettings::SetPicturePath(const std::string& path) const {
    WriteString(HKEY_CURRENT_USER, kTitlerSection, "Picture Path", path);
}

std::string ControlSettings::GetButtonPath() const {
    // The default is built from the main path at each call, but once stored it stays, even if the
    // main path changes later.
    return ReadString(HKEY_CURRENT_USER, kTitlerSection, "Button Path", GetMainPath() + "Buttons/*.*");
}

void ControlSettings::SetButtonPath(const std::string& path) const {
    WriteString(HKEY_CURRENT_USER, kTitlerSection, "Button Path", path);
}

std::int32_t ControlSettings::GetShowButtonHighlights() const {
    return ReadDword(HKEY_CURRENT_USER, kTitlerSection, "Show button highlights", 1);
}

void ControlSettings::SetShowButtonHighlights(std::int32_t value) const {
    WriteDword(HKEY_CURRENT_USER, kTitlerSection, "Show button highlights", value);
}

bool ControlSettings::ReadStandardLooks(std::uint16_t* buffer, int count) const {
    if (count <= 0)
        return false;
    // Three looks need exactly 6 stored bytes; any other length makes the read fail and leaves
    // `buffer` alone.
    std::vector<std::uint8_t> bytes(std::size_t(count) * 2);
    if (!ReadBinary(HKEY_CURRENT_USER, kStylesSection, "StandardLooks", bytes.data(), bytes.size()))
        return false;
    // Stored little-endian, two bytes per look number.
    for (int i = 0; i < count; ++i)
        buffer[i] = std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return true;
}

void ControlSettings::WriteStandardLooks(const std::uint16_t* data, int count) const {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        // Low byte first, matching ReadStandardLooks on any machine: 0x1234 is stored as 0x34,
        // 0x12 and read back as 0x34 | (0x12 << 8).
        bytes.push_back(std::uint8_t(data[i] & 0xFF));
        bytes.push_back(std::uint8_t(data[i] >> 8));
    }
    WriteBinary(HKEY_CURRENT_USER, kStylesSection, "StandardLooks", bytes.data(), bytes.size());
}

std::int32_t ControlSettings::GetDisplayTextFields() const {
    return ReadDword(HKEY_CURRENT_USER, kTitlerSection, "Display Text Fields", 0);
}

std::int32_t ControlSettings::GetUseFileSkins() const {
    return ReadDword(HKEY_CURRENT_USER, "Preferences", "Use file skins", 0);
}

std::string ControlSettings::ReadStyle(const std::string& name) const {
    // ReadString would store an empty text for a missing style, and HasStyle would then report it
    // as present. StoredText only looks.
    return StoredText(HKEY_CURRENT_USER, KeyPath(kStylesSection), name);
}

void ControlSettings::WriteStyle(const std::string& name, const std::string& text) const {
    WriteString(HKEY_CURRENT_USER, kStylesSection, name, text);
}

void ControlSettings::DeleteStyle(const std::string& name) const {
    DeleteValue(HKEY_CURRENT_USER, kStylesSection, name);
}

bool ControlSettings::HasStyle(const std::string& name) const {
    OpenKey key(HKEY_CURRENT_USER, KeyPath(kStylesSection), false);
    DWORD size = 0, type = 0;
    // Asks only whether the name exists, whatever its type or length, which tells a style stored
    // empty from a missing one; ReadStyle answers both with an empty text.
    return key.get() && RegQueryValueEx(key.get(), name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
}

std::string ControlSettings::GetContentPath() const {
    return WithSeparator(ReadString(HKEY_LOCAL_MACHINE, "Install", "Content Path", ""));
}

std::string ControlSettings::GetHostLanguage() const {
    // The paths start from the maker's key and not from _base_path, so the answer does not depend
    // on Rebuild. The host named under the local machine wins over the current user's.
    const std::string maker = kMakerKey;
    std::string control_key = maker, titler_key = maker, install_key = maker;
    control_key.append("KiroControl");
    titler_key.append(kTitlerSection);
    std::string host = StoredText(HKEY_LOCAL_MACHINE, control_key, "Host");
    if (host.empty())
        host = StoredText(HKEY_CURRENT_USER, titler_key, "Host");
    if (host.empty())
        return "US";
    // Host "Abc" leads to "Software\Talverne Systems\Abc\Install". A host without a language there
    // also gives "US".
    install_key.append(host).append("\\Install");
    const std::string language = StoredText(HKEY_LOCAL_MACHINE, install_key, "Language");
    return language.empty() ? "US" : language;
}

ControlSettings& GetControlSettings() {
    // Built on first use with an empty host name. As it is shared, a Rebuild changes the paths for
    // every later caller.
    static ControlSettings settings;
    return settings;
}

}  // namespace fw::titler
