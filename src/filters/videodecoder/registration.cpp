// The class's keys under the class root, written and removed with the server.
#include <string>
#include <string_view>

#include "filters/videodecoder/decoder.h"
#include "platform/system/registry.h"

namespace fw::videodecoder {
namespace {

constexpr const char* kProgId = "VideoDecoderLib.Decoder.2";
constexpr const char* kClassName = "Decoder Class";

// Sets `value_name` (null for the default value) of `path` under the class root to `text`.
bool SetText(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The size counts the terminating null, which REG_SZ data includes: "2.0" is stored as 4
    // bytes. The result is kept so that the key is closed on failure too.
    const LONG result = RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// Makes a key that matters by its presence alone and sets no value. A key that already exists is
// opened and counts as success.
bool CreateKey(const std::string& path) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// `parent` and `child` with a key separator between them.
std::string Path(std::string_view parent, std::string_view child) {
    std::string path;
    // The extra one is for the separator, so the appends need no second allocation.
    path.reserve(parent.size() + child.size() + 1);
    path.append(parent);
    path.push_back('\\');
    path.append(child);
    return path;
}

std::string ClassKey() { return Path("CLSID", GuidToString(CLSID_Decoder)); }
std::string TypeLibraryKey() { return Path("TypeLib", GuidToString(LIBID_VIDEODECODERLIBLib)); }
std::string InterfaceKey() { return Path("Interface", GuidToString(IID_IDecoder)); }

}  // namespace

// Writes the program id, class, type library and interface entries. Writing them again replaces
// the values, so a repeated registration takes up a changed module path.
HRESULT DllRegisterServer() {
    const std::string module = std::string(VideoDecoderModule().file_name);
    const std::string clsid = GuidToString(CLSID_Decoder);
    const std::string libid = GuidToString(LIBID_VIDEODECODERLIBLib);
    // The chain stops at the first failure and leaves the keys written before it in place.
    // RegCreateKeyEx makes missing parent keys, so a deep path such as the type library's
    // "2.0\409\win32" needs no separate step for each level.
    const bool ok = SetText(kProgId, nullptr, kClassName) && SetText(Path(kProgId, "CLSID"), nullptr, clsid) &&
                    SetText(Path(kProgId, "CurVer"), nullptr, kProgId) &&
                    SetText(ClassKey(), nullptr, kClassName) && SetText(Path(ClassKey(), "ProgID"), nullptr, kProgId) &&
                    SetText(Path(ClassKey(), "VersionIndependentProgID"), nullptr, kProgId) &&
                    CreateKey(Path(ClassKey(), "Programmable")) &&
                    SetText(Path(ClassKey(), "InprocServer32"), nullptr, module) &&
                    SetText(Path(ClassKey(), "InprocServer32"), "ThreadingModel", "Both") &&
                    SetText(Path(ClassKey(), "TypeLib"), nullptr, libid) &&
                    SetText(Path(TypeLibraryKey(), "2.0"), nullptr, "VideoDecoderLib 2.0 Type Library") &&
                    SetText(Path(TypeLibraryKey(), "2.0\\409\\win32"), nullptr, module) &&
                    SetText(InterfaceKey(), nullptr, "IDecoder") &&
                    SetText(Path(InterfaceKey(), "TypeLib"), nullptr, libid) &&
                    SetText(Path(InterfaceKey(), "TypeLib"), "Version", "2.0");
    return ok ? S_OK : SELFREG_E_CLASS;
}

// Deletes the four top keys with all that is below them, which covers every key that registration
// writes. A new top key in DllRegisterServer needs an entry in this list as well.
HRESULT DllUnregisterServer() {
    for (const std::string& key : {ClassKey(), std::string(kProgId), TypeLibraryKey(), InterfaceKey()}) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
        // A key that is already gone counts as removed, so this also works after a partial
        // registration or a second time. Another error ends the loop, and the remaining keys stay.
        if (result != static_cast<LONG>(ERROR_SUCCESS) && result != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
            return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

}  // namespace fw::videodecoder
