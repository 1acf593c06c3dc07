/*
 * Turns a file name into a loaded module by trying a fixed series of folders and stopping at the
 * first load that succeeds. The folders come from string values under the machine's registry root,
 * read afresh on each call, so nothing is cached here. A value that is missing or empty just drops
 * its step.
 */
#include "common/codec/module_loader.h"

#include <string_view>

#include "common/codec/services.h"
#include "platform/system/paths.h"

namespace fw {

namespace {

constexpr const char* kSuiteKey = "Software\\Talverne Systems";
constexpr const char* kSettingsKey = "Software\\Talverne Systems\\SelkaVIDEO Settings";
constexpr DWORD kMaxPath = 260;

// The buffer has one byte more than the size passed and starts zeroed, so a value of the full 260
// bytes still ends in a null.
std::string ReadFolder(const std::string& key, const char* value) {
    char buffer[kMaxPath + 1] = {};
    DWORD size = kMaxPath;
    if (!RegRead(HKEY_LOCAL_MACHINE, key.c_str(), value, buffer, REG_SZ, &size)) return {};
    return ResolveStoredPath(buffer);
}

}  // namespace

HMODULE LoadCodecModule(const char* file_name, const char* key_name, const LoadAttempt& attempt) {
    if (file_name == nullptr || *file_name == '\0') return nullptr;
    const LoadAttempt load = attempt ? attempt : [](const std::string& path) { return LoadLibraryA(path.c_str()); };
    const std::string name = file_name;
    // A name with a folder or drive gets this one attempt, and its failure is final.
    if (name.find_first_of("/\\:") != std::string::npos) return load(name);
    if (key_name != nullptr) {
        std::string key = kSuiteKey;
        key.append(1, '\\').append(key_name);
        const std::string folder = ReadFolder(key, "Main Path");
        if (!folder.empty()) {
            if (HMODULE module = load(JoinPath(folder, name))) return module;
        }
    }
    const std::string shared = ReadFolder(kSettingsKey, "SharedFiles");
    if (!shared.empty()) {
        if (HMODULE module = load(JoinPath(shared, name))) return module;
        if (HMODULE module = load(JoinPath(JoinPath(shared, "Filter"), name))) return module;
    }
    return load(name);
}

void EnterModuleFolder(char* save_buffer, const char*) {
    if (save_buffer != nullptr) save_buffer[0] = '\0';
}

void LeaveModuleFolder(char*) {}

}  // namespace fw
