/*
 * Serves the content library as an in-process COM module. A class request goes through the table
 * kClasses to a creator function, which makes a new root object or hands out the one settings
 * object. Two objects are shared by the whole process: the project list, made by the first
 * GetProjects and destroyed when a root object goes, and the settings, made on first use and kept.
 * DllCanUnloadNow looks at that list, and the two registration entries write or remove the
 * registry keys of the first rows of the table.
 */
#include "disc/content/content_module.h"

#include <filesystem>
#include <span>
#include <string>

#include "disc/content/disc_project.h"
#include "disc/content/image_track.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"

namespace fw::disc::content {

namespace {

constexpr char kServerName[] = "DiscContentKit";
constexpr char kModuleFile[] = "DiscContentKit.dll";

// The process-wide list, kept alive by its own reference until a root object goes.
TDiscProjects*& ProjectList() {
    // Returned by reference so that callers can both test the pointer and replace it. Null means
    // that there is no list at present.
    static TDiscProjects* list = nullptr;
    return list;
}

void DestroyProjectList() {
    TDiscProjects*& list = ProjectList();
    if (list == nullptr) return;
    TDiscProjects* going = list;
    // Cleared before Destroy runs, so code that is reached while projects and tracks go down finds
    // no list rather than one that is half destroyed. It also makes a second call return at once.
    list = nullptr;
    going->Destroy();
}

HRESULT CreateRoot(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TDiscContentAPI>(outer, iid, object);
}

// The settings class is internal: it hands out the process's one object.
HRESULT CreateSettings(IUnknown* outer, REFIID iid, void** object) {
    // Checked before the next line writes through the pointer.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregated object belongs to one outer object, which a single object shared by the whole
    // process cannot do.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return ContentSettings().QueryInterface(iid, object);
}

// The order counts: registration takes rows from the front. A new class that belongs in the
// registry has to stand before the settings row, with kRegisteredClasses raised to match.
const ClassEntry kClasses[] = {
    {CLSID_DiscContentAPI, "DiscContentAPI", CreateRoot},
    {CLSID_APIRoot, "APIRoot", CreateRoot},
    {CLSID_RuvolaSettings, "Ruvola Settings", CreateSettings},
};
// Only the root's two classes are entered in the registry.
constexpr size_t kRegisteredClasses = 2;

// Declared ahead because the table of entries takes its address before the definition comes.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);

// The casts drop the signatures, so whoever looks up an entry by name has to cast it back to its
// exact type before calling it.
const NamedEntry kEntries[] = {
    {"DllGetClassObject", reinterpret_cast<FARPROC>(&GetClassObject)},
    {"DllCanUnloadNow", reinterpret_cast<FARPROC>(&DllCanUnloadNow)},
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&DllRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&DllUnregisterServer)},
};

const ModuleRecord kModule{kModuleFile, kClasses, kEntries};

// Clears the result first, then searches the table from the front. An identifier that is not there
// leaves null and gives CLASS_E_CLASSNOTAVAILABLE.
HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const ClassEntry& entry : kClasses)
        if (entry.clsid == clsid) return CreateClassFactory(entry, iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// Opens the key or creates it if absent, so registering again overwrites the old text. A null
// value_name sets the key's default value. The length includes the closing zero, as REG_SZ
// requires: "Both" is stored as 5 bytes.
bool SetText(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    const LONG result =
        RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    // Closed before the result is looked at, so a failed write does not leave the key open.
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

}  // namespace

// ---------------------------------------------------------------- root

TDiscContentAPI::TDiscContentAPI(IUnknown* outer) : TDiscApiObject("TDiscContentAPI", outer) {}

// The list goes first, so whatever its tracks do on their way out is over before the audio reader
// is released.
TDiscContentAPI::~TDiscContentAPI() {
    DestroyProjectList();
    ReleaseAudioReader();
}

HRESULT TDiscContentAPI::NonDelegatingQueryInterface(REFIID iid, void** object) {
    // The cast picks the base whose method table the client expects. With several bases the plain
    // this pointer could point at the wrong one.
    if (iid == IDiscContentAPI::kIid) return GetInterface(static_cast<IDiscContentAPI*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDiscContentAPI::GetProjects(IDiscProjects** value) {
    return SafeCall([&] {
        *value = nullptr;
        TDiscProjects*& list = ProjectList();
        if (list == nullptr) list = new TDiscProjects;
        // QueryInterface adds the client's reference on top of the list's own, so a client's
        // Release does not by itself end the list.
        OleCheck(list->QueryInterface(IDiscProjects::kIid, reinterpret_cast<void**>(value)));
    });
}

HRESULT TDiscContentAPI::GetSettings(IRuvolaSettings** value) {
    return SafeCall([&] {
        *value = nullptr;
        OleCheck(ContentSettings().QueryInterface(IRuvolaSettings::kIid, reinterpret_cast<void**>(value)));
    });
}

// ---------------------------------------------------------------- settings

TRuvolaSettings::TRuvolaSettings(IUnknown* outer) : TDiscApiObject("TRuvolaSettings", outer) {}

HRESULT TRuvolaSettings::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IRuvolaSettings::kIid) return GetInterface(static_cast<IRuvolaSettings*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

// Uses the form that reports through an error code, so a missing folder leads to the fallback
// instead of an exception. Trailing slashes are stripped before one is added: "/var/tmp//" becomes
// "/var/tmp/".
std::string TRuvolaSettings::TemporaryFolder() {
    std::error_code error;
    std::string path = std::filesystem::temp_directory_path(error).string();
    if (error || path.empty()) return "/tmp/";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + "/";
}

// The result is nulled before the conversion and the allocation, so if one of them fails the
// caller is left with null and not a stray pointer.
HRESULT TRuvolaSettings::GetTempPath(VARIANT_BOOL alternate, BSTR* path) {
    return SafeCall([&] {
        *path = nullptr;
        *path = AllocBstr(alternate != VARIANT_FALSE ? std::u16string() : Utf8ToUtf16(TemporaryFolder()));
    });
}

HRESULT TRuvolaSettings::SetTempPath(VARIANT_BOOL, const OLECHAR*) { return S_OK; }

HRESULT TRuvolaSettings::GetOption(SHORT* value) {
    *value = _option;
    return S_OK;
}

// Takes any SHORT without a check. The value lives in the shared object, so it holds for every
// client and outlasts the root object through which it was set.
HRESULT TRuvolaSettings::SetOption(SHORT value) {
    _option = value;
    return S_OK;
}

TRuvolaSettings& ContentSettings() {
    // Kept by the library whatever clients do with their references.
    static TRuvolaSettings* settings = [] {
        auto* made = new TRuvolaSettings;
        // This extra reference is never given back, so balanced AddRef and Release calls by
        // clients cannot bring the count to zero.
        made->NonDelegatingAddRef();
        return made;
    }();
    return *settings;
}

// ---------------------------------------------------------------- server

const ModuleRecord& ContentModule() { return kModule; }

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) { return GetClassObject(clsid, iid, object); }

// The library counts as in use while a project list exists, that is from the first GetProjects
// until a root object is destroyed.
HRESULT DllCanUnloadNow() { return ProjectList() == nullptr ? S_OK : S_FALSE; }

HRESULT DllRegisterServer() {
    // For the first row the program identifier is "DiscContentKit.DiscContentAPI". The first write
    // that fails ends the whole registration, and keys written up to then stay.
    for (const ClassEntry& entry : std::span(kClasses).first(kRegisteredClasses)) {
        const std::string key = ClassKey(entry.clsid);
        const std::string prog_id = std::string(kServerName) + "." + std::string(entry.name);
        // The two names are linked both ways: the class key holds the program identifier and the
        // program identifier's key holds the class, so a lookup can start from either.
        if (!SetText(key, nullptr, std::string(entry.name)) || !SetText(key + "\\InprocServer32", nullptr, kModuleFile) ||
            !SetText(key + "\\InprocServer32", "ThreadingModel", "Both") || !SetText(key + "\\ProgID", nullptr, prog_id) ||
            !SetText(prog_id, nullptr, std::string(entry.name)) ||
            !SetText(prog_id + "\\CLSID", nullptr, GuidToString(entry.clsid)))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT DllUnregisterServer() {
    for (const ClassEntry& entry : std::span(kClasses).first(kRegisteredClasses)) {
        const std::string prog_id = std::string(kServerName) + "." + std::string(entry.name);
        for (const std::string& key : {ClassKey(entry.clsid), prog_id}) {
            const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, key.c_str());
            // A key that is not there counts as removed, so this can be run twice or after a
            // registration that stopped halfway. RegDeleteTree takes the subkeys along with each
            // key.
            if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND)) return SELFREG_E_CLASS;
        }
    }
    return S_OK;
}

}  // namespace fw::disc::content
