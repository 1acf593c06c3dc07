/*
 * Keeps typed settings fields in step with registry values through property tables. A derived
 * class describes its fields in `Properties()`; `Load` and `Save` walk that table while
 * `BeginAccess` and `EndAccess` hold the key open, and `LoadProperty` and `SaveProperty` convert
 * each value by its kind. A missing value leaves the field as it was, whereas a failed write
 * throws. `TGlobalSettings::Instance` loads the shared group once and fills up its folder list;
 * `GetDeviceSettings` makes a fresh group for one recorder on each call.
 */
#include "disc/access/app_settings.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace fw::disc {
namespace {

// Indexed by the field's number, 0 for "False" and 1 for "True", so the order must stay.
const std::vector<const char*> kBoolean = {"False", "True"};

// Text made only of spaces and tabs comes back empty, which the set parser takes as the end of its
// list.
std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Asks twice, first for type and size, then for the bytes. A value that is not REG_SZ counts as
// absent, which callers can tell from text that is present but empty.
std::optional<std::string> QueryString(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::string value(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The stored size normally counts the terminator, so the text is cut at its first null: "True"
    // stored as 5 bytes gets length 4. The bounded scan also copes with a value stored without
    // one.
    value.resize(strnlen(value.data(), value.size()));
    return value;
}

// Turns a registry error code into an exception with the matching HRESULT, so the first failed
// write ends a `Save` and the properties after it are not written.
void CheckWrite(LONG result, const char* name) {
    if (result != ERROR_SUCCESS)
        throw EOleException(Format("Failed to set data for '%s'", name), HRESULT_FROM_WIN32(static_cast<DWORD>(result)));
}

void SetString(HKEY key, const char* name, const std::string& value) {
    CheckWrite(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
               name);
}

std::string ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

}  // namespace

TAppSettings::TAppSettings(std::string key_path, HKEY root) : _key_path(std::move(key_path)), _root(root) {}

TAppSettings::~TAppSettings() {
    // Undoes each `BeginAccess` left without its `EndAccess`, so the key is closed with the
    // object.
    while (_open_count > 0)
        EndAccess();
}

// A handle already held is closed before it is replaced. If the key can be neither opened nor
// created, `_key` stays null: `LoadProperty` then does nothing, while `SaveProperty` throws.
void TAppSettings::OpenKey(HKEY root) {
    _root = root;
    if (_key)
        RegCloseKey(_key);
    _key = nullptr;
    if (RegCreateKeyEx(_root, _key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &_key, nullptr) !=
        ERROR_SUCCESS)
        _key = nullptr;
}

void TAppSettings::BeginAccess() {
    // Calls may nest: only the first opens the key and only the last `EndAccess` closes it. After
    // begin, begin, end the count is 1 and the key is still open.
    if (_open_count++ == 0)
        OpenKey(_root);
}

void TAppSettings::EndAccess() {
    if (_open_count == 0)
        return;
    if (--_open_count == 0 && _key) {
        RegCloseKey(_key);
        _key = nullptr;
    }
}

void TAppSettings::Load() {
    BeginAccess();
    try {
        for (const auto& property : Properties())
            LoadProperty(property);
    } catch (...) {
        // The count has to drop on failure too, or the key would stay open until the destructor.
        EndAccess();
        throw;
    }
    EndAccess();
    // Reached only when no property threw, and after this call has given up its hold on the key.
    Loaded();
}

void TAppSettings::Save() {
    BeginAccess();
    try {
        for (const auto& property : Properties())
            SaveProperty(property);
    } catch (...) {
        EndAccess();
        throw;
    }
    EndAccess();
}

void TAppSettings::SaveProperty(const Property& property) {
    if (!_key)
        throw EOleException("Failed to open the settings key " + _key_path, E_FAIL);
    const char* name = property.name;
    switch (property.kind) {
    case Kind::kInteger:
    case Kind::kEnumeration:
    case Kind::kSet: {
        const LONG value = *static_cast<LONG*>(property.field);
        if (property.declared_default && value == *property.declared_default) {
            RegDeleteValue(_key, name);
            return;
        }
        if (property.kind == Kind::kInteger) {
            const DWORD dword = static_cast<DWORD>(value);
            CheckWrite(RegSetValueEx(_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), 4), name);
        } else if (property.kind == Kind::kEnumeration) {
            // A negative number becomes a huge index here, so it fails the range test like one
            // that is too large: with five members, 2 is written as the third name, 7 as "7" and
            // -1 as "-1".
            const size_t index = static_cast<size_t>(value);
            SetString(_key, name, index < property.members.size() ? property.members[index] : std::to_string(value));
        } else {
            std::string text;
            // Bit n stands for member n: with members a, b and c the value 5 is written as "a,c".
            // Bits beyond the member list are dropped, and a value of 0 gives empty text.
            for (size_t bit = 0; bit < property.members.size() && bit < 32; ++bit) {
                if (value & (1 << bit)) {
                    if (!text.empty())
                        text += ',';
                    text += property.members[bit];
                }
            }
            SetString(_key, name, text);
        }
        return;
    }
    case Kind::kFloat: {
        const double value = *static_cast<double*>(property.field);
        if (value == 0)
            return;
        CheckWrite(RegSetValueEx(_key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value),
                   name);
        return;
    }
    case Kind::kString:
        SetString(_key, name, *static_cast<std::string*>(property.field));
        return;
    case Kind::kStringList: {
        const auto& items = *static_cast<std::vector<std::string>*>(property.field);
        // The old subkey must go first, or a shorter list would keep its former tail: after saving
        // three items and then one, Item1 and Item2 would still be read back.
        RegDeleteTree(_key, name);
        HKEY sub = nullptr;
        CheckWrite(RegCreateKeyEx(_key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), name);
        try {
            for (size_t i = 0; i < items.size(); ++i)
                SetString(sub, Format("Item%d", static_cast<int>(i)).c_str(), items[i]);
        } catch (...) {
            // `EndAccess` closes only the main key, so the subkey's handle is closed here before
            // the error travels on.
            RegCloseKey(sub);
            throw;
        }
        RegCloseKey(sub);
        return;
    }
    }
}

void TAppSettings::LoadProperty(const Property& property) {
    if (!_key)
        return;
    const char* name = property.name;
    // Uses the property's setter where the table gives one, so its limits hold for stored numbers
    // too: a stored `WriteBuffers` of 5 is loaded as 20.
    const auto assign = [&](LONG value) {
        if (property.setter)
            property.setter(value);
        else
            *static_cast<LONG*>(property.field) = value;
    };
    switch (property.kind) {
    case Kind::kInteger: {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegQueryValueEx(_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            type == REG_DWORD)
            assign(static_cast<LONG>(value));
        return;
    }
    case Kind::kEnumeration: {
        const auto text = QueryString(_key, name);
        if (!text)
            return;
        // Names match without regard to case, and text that names no member leaves the field
        // alone.
        for (size_t i = 0; i < property.members.size(); ++i)
            if (strcasecmp(text->c_str(), property.members[i]) == 0)
                assign(static_cast<LONG>(i));
        return;
    }
    case Kind::kSet: {
        const auto text = QueryString(_key, name);
        if (!text)
            return;
        LONG value = 0;
        size_t from = 0;
        // With members a, b and c, "a, C" sets bits 0 and 2 and so gives 5. Unknown names are
        // skipped, but an empty part ends the walk, so empty text assigns 0. The test allows
        // `from` to equal the size, as it does after a trailing comma.
        while (from <= text->size()) {
            const size_t comma = text->find(',', from);
            const std::string part = Trim(text->substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (part.empty())
                break;
            for (size_t bit = 0; bit < property.members.size() && bit < 32; ++bit)
                if (strcasecmp(part.c_str(), property.members[bit]) == 0)
                    value |= 1 << bit;
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        assign(value);
        return;
    }
    case Kind::kFloat: {
        DWORD type = 0, size = sizeof(double);
        double value = 0;
        // The size goes in as the room available and comes back as the bytes stored, so a value of
        // another length than 8 is passed over.
        if (RegQueryValueEx(_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
            size == sizeof value)
            *static_cast<double*>(property.field) = value;
        return;
    }
    case Kind::kString:
        if (auto text = QueryString(_key, name))
            *static_cast<std::string*>(property.field) = *text;
        return;
    case Kind::kStringList: {
        HKEY sub = nullptr;
        if (RegOpenKeyEx(_key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            return;
        auto& items = *static_cast<std::vector<std::string>*>(property.field);
        // Cleared only once the subkey is open: without a subkey the list keeps what it had, while
        // a subkey without items empties it.
        items.clear();
        // The first missing number ends the list, so items must be numbered from 0 without gaps.
        for (int i = 0;; ++i) {
            auto item = QueryString(sub, Format("Item%d", i).c_str());
            if (!item)
                break;
            items.push_back(*item);
        }
        RegCloseKey(sub);
        return;
    }
    }
}

TGlobalSettings::TGlobalSettings() : TAppSettings(kKeyPath) {
    CompleteDataPath();
}

TGlobalSettings& TGlobalSettings::Instance() {
    // The initializer runs once, even if several threads arrive together. The object is never
    // deleted, so the reference stays valid until the process ends.
    static TGlobalSettings* settings = [] {
        auto* made = new TGlobalSettings();
        // While the layer runs, audio CDs get no default verb.
        HKEY shell = nullptr;
        if (RegCreateKeyEx(HKEY_CLASSES_ROOT, "AudioCD\\shell", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &shell,
                           nullptr) == ERROR_SUCCESS) {
            RegSetValueEx(shell, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(shell);
        }
        // A failed load is logged and goes no further: the caller still gets an object, with the
        // values read before the failure and defaults in the other fields.
        try {
            made->Load();
        } catch (const std::exception& error) {
            DebugLogFmt("Global settings: %s", error.what());
        }
        // Loading may have replaced the constructor's five folders with a shorter stored list, so
        // it is filled up again.
        made->CompleteDataPath();
        return made;
    }();
    return *settings;
}

void TGlobalSettings::CompleteDataPath() {
    std::string program_folder;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kez\\Mollet", 0, KEY_READ, &key) == ERROR_SUCCESS) {
        if (auto program = QueryString(key, "ProgPath")) {
            std::string path = *program;
            // The path type splits only at "/" on this platform, so backslashes are turned before
            // the file name and folder are taken.
            std::replace(path.begin(), path.end(), '\\', '/');
            const std::filesystem::path named(path);
            std::error_code error;
            const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
            // When the recorded path ends in the running program's own file name, the folder it
            // really runs from wins over the recorded one.
            if (!error && named.filename() == self.filename())
                program_folder = self.parent_path().string();
            else
                program_folder = named.parent_path().string();
        }
        RegCloseKey(key);
    }
    if (program_folder.empty())
        program_folder = ProgramFolder();
    // Only a missing first entry becomes the temporary folder; the others get the program folder.
    // An empty list ends up with one temporary and four program folders, a list of three gains two
    // program folders, and a list of five or more is left alone.
    while (DataPath.size() < 5) {
        std::string folder;
        if (DataPath.empty()) {
            std::error_code error;
            folder = std::filesystem::temp_directory_path(error).string();
            if (error || folder.empty())
                folder = "/tmp";
        } else {
            folder = program_folder;
        }
        DataPath.push_back(ExcludeTrailingBackslash(folder));
    }
}

std::unique_ptr<TDevSettings> TGlobalSettings::GetDeviceSettings(const std::string& id_string) const {
    auto settings = std::make_unique<TDevSettings>(id_string);
    settings->Load();
    return settings;
}

std::vector<TAppSettings::Property> TGlobalSettings::Properties() {
    using K = Kind;
    // The names are the registry value names, so a renamed entry no longer finds its stored value.
    // A declared default must equal the field's initial value: on a match the stored value is
    // deleted, and the next load then leaves the field as it was initialized.
    return {
        {"DataPath", K::kStringList, &DataPath},
        {"AfterSimulation", K::kEnumeration, &AfterSimulation, {"asQuery", "asDirect"}, 0},
        {"TempFiles", K::kStringList, &TempFiles},
        {"DisableScreenSaver", K::kEnumeration, &DisableScreenSaver, kBoolean, 1},
        {"WriteBuffers", K::kInteger, &WriteBuffers, {}, {}, [this](LONG v) { SetWriteBuffers(v); }},
        {"PlayDevice", K::kInteger, &PlayDevice},
        {"RecordDevice", K::kInteger, &RecordDevice},
        {"RezeroDevices", K::kEnumeration, &RezeroDevices, kBoolean},
        {"EjectAfterWrite", K::kEnumeration, &EjectAfterWrite, kBoolean},
        {"ShutDownAfterWrite", K::kEnumeration, &ShutDownAfterWrite, kBoolean},
        {"RezeroBeforeVerify", K::kEnumeration, &RezeroBeforeVerify, kBoolean},
        {"WriteSectorCount", K::kInteger, &WriteSectorCount},
        {"AutoQueryCDDB", K::kEnumeration, &AutoQueryCDDB, kBoolean},
        {"InterfaceType", K::kEnumeration, &InterfaceType, {"ditNone", "ditAny", "ditASPI", "ditULPEX", "ditMiniPort"}},
        {"Developer", K::kEnumeration, &Developer, kBoolean, 0},
        {"ODSLog", K::kEnumeration, &ODSLog, kBoolean, 0},
        {"ShowTaskPane", K::kEnumeration, &ShowTaskPane, kBoolean},
        {"UseExpertMode", K::kEnumeration, &UseExpertMode, kBoolean},
        {"WMADefault", K::kInteger, &WMADefault},
        {"MP3Default", K::kInteger, &MP3Default},
        {"UseStdWavEditor", K::kEnumeration, &UseStdWavEditor, kBoolean},
        {"WaveEditEnh", K::kEnumeration, &WaveEditEnh, kBoolean},
        {"WaveEditPath", K::kString, &WaveEditPath},
        {"AutoStartExp", K::kEnumeration, &AutoStartExp, kBoolean},
        {"ShowAtAppStart", K::kEnumeration, &ShowAtAppStart, kBoolean},
    };
}

namespace {

// Puts each recorder below the global key, so identity "X" lives in "Devices\X". A backslash
// inside the identity would add a further level.
std::string DeviceKeyPath(const std::string& id_string) {
    std::string path(TGlobalSettings::kKeyPath);
    path.append("\\Devices\\");
    path.append(id_string);
    return path;
}

}  // namespace

TDevSettings::TDevSettings(const std::string& id_string) : TAppSettings(DeviceKeyPath(id_string)) {}

std::vector<TAppSettings::Property> TDevSettings::Properties() {
    using K = Kind;
    // No entry here declares a default, so a save writes each field, even one that was never
    // changed.
    return {
        {"WriteSpeed", K::kInteger, &WriteSpeed},
        {"ReadAudioSpeed", K::kInteger, &ReadAudioSpeed},
        {"ReadDataSpeed", K::kInteger, &ReadDataSpeed},
        {"ReadDataSave", K::kEnumeration, &ReadDataSave, kBoolean},
        {"UseDirectWrite", K::kEnumeration, &UseDirectWrite, kBoolean},
        {"SetHardwareReadRetries", K::kEnumeration, &SetHardwareReadRetries, kBoolean},
        {"HardwareReadRetries", K::kInteger, &HardwareReadRetries},
        {"SoftwareReadRetries", K::kInteger, &SoftwareReadRetries},
        {"WriteCDText", K::kEnumeration, &WriteCDText, kBoolean},
        {"WriteUPC", K::kEnumeration, &WriteUPC, kBoolean},
        {"WriteISRC", K::kEnumeration, &WriteISRC, kBoolean},
        {"UseBurnProof", K::kEnumeration, &UseBurnProof, kBoolean},
        {"UseEAW", K::kEnumeration, &UseEAW, kBoolean},
        {"EjectAfterErase", K::kEnumeration, &EjectAfterErase, kBoolean},
        {"UseEAR", K::kEnumeration, &UseEAR, kBoolean},
    };
}

// Ensures one separator at the joint: "a/" and "/b" give "a/b". Only one leading slash is dropped
// from the name, and an empty folder counts as the root, giving "/b".
std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string tail = name;
    if (!tail.empty() && tail.front() == '/')
        tail.erase(0, 1);
    return IncludeTrailingBackslash(folder) + tail;
}

std::string ExcludeTrailingBackslash(const std::string& path) {
    // The length test keeps the root "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string IncludeTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '/')
        return path;
    return path + "/";
}

// `ext` includes its dot and is compared without regard to case, against the last extension only:
// "a.tar.gz" has ".gz". A dot in a folder name does not count, so "/x.d/file" has no extension and
// matches only an empty `ext`.
bool HasExt(const std::string& file_name, const std::string& ext) {
    const auto slash = file_name.find_last_of('/');
    const auto dot = file_name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ext.empty();
    return strcasecmp(file_name.c_str() + dot, ext.c_str()) == 0;
}

}  // namespace fw::disc
