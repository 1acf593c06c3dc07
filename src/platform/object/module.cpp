#include "platform/object/module.h"

#include <algorithm>
#include <mutex>

#include "platform/object/variant.h"

namespace fw {
namespace {

std::mutex& ModulesMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<const ModuleRecord*>& ModuleList() {
    static std::vector<const ModuleRecord*> modules;
    return modules;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

// The last component of a path written with either separator.
std::string_view BaseName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const ClassEntry* FindClass(const ModuleRecord& module, REFCLSID clsid) {
    for (const auto& entry : module.classes)
        if (entry.clsid == clsid)
            return &entry;
    return nullptr;
}

// The factory that a class table row gives out.
class TableFactory final : public ComObject<IClassFactory> {
public:
    explicit TableFactory(const ClassEntry& entry) : _entry(entry) {}

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer && iid != IUnknown::kIid)
            return CLASS_E_NOAGGREGATION;
        return _entry.create(outer, iid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    const ClassEntry& _entry;
};

HRESULT CreateFromModule(const ModuleRecord& module, REFCLSID clsid, IUnknown* outer, REFIID iid,
                         void** object) {
    IClassFactory* factory = nullptr;
    HRESULT hr = GetModuleClassObject(module, clsid, IClassFactory::kIid, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    hr = factory->CreateInstance(outer, iid, object);
    factory->Release();
    return hr;
}

bool ServesClass(const ModuleRecord& module, REFCLSID clsid) {
    return FindClass(module, clsid) != nullptr || FindEntry(module, "DllGetClassObject") != nullptr;
}

}  // namespace

HRESULT CreateClassFactory(const ClassEntry& entry, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!entry.create)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new (std::nothrow) TableFactory(entry);
    if (!factory)
        return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

bool RegisterModule(const ModuleRecord& module) {
    std::lock_guard lock(ModulesMutex());
    auto& modules = ModuleList();
    for (const auto* known : modules)
        if (known == &module || SameNameIgnoringCase(known->file_name, module.file_name))
            return false;
    modules.push_back(&module);
    return true;
}

void UnregisterModule(const ModuleRecord& module) {
    std::lock_guard lock(ModulesMutex());
    auto& modules = ModuleList();
    modules.erase(std::remove(modules.begin(), modules.end(), &module), modules.end());
}

std::vector<const ModuleRecord*> RegisteredModules() {
    std::lock_guard lock(ModulesMutex());
    return ModuleList();
}

const ModuleRecord* FindModule(std::string_view file_name) {
    const std::string_view name = BaseName(file_name);
    if (name.empty())
        return nullptr;
    std::lock_guard lock(ModulesMutex());
    for (const auto* module : ModuleList())
        if (SameNameIgnoringCase(module->file_name, name))
            return module;
    return nullptr;
}

FARPROC FindEntry(const ModuleRecord& module, std::string_view name) {
    for (const auto& entry : module.entries)
        if (entry.name == name)
            return entry.address;
    return nullptr;
}

const ModuleRecord* FindModuleForClass(REFCLSID clsid) {
    for (const auto* module : RegisteredModules())
        if (FindClass(*module, clsid))
            return module;
    return nullptr;
}

HRESULT GetModuleClassObject(const ModuleRecord& module, REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (FARPROC entry = FindEntry(module, "DllGetClassObject"))
        return reinterpret_cast<DllGetClassObjectFunction>(entry)(clsid, iid, object);
    const ClassEntry* row = FindClass(module, clsid);
    if (!row)
        return CLASS_E_CLASSNOTAVAILABLE;
    return CreateClassFactory(*row, iid, object);
}

HRESULT CreateInstance(const ModuleRecord* own, REFCLSID clsid, IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    if (own && ServesClass(*own, clsid)) {
        const HRESULT hr = CreateFromModule(*own, clsid, outer, iid, object);
        if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return hr;
    }
    for (const auto* module : RegisteredModules()) {
        if (module == own || !ServesClass(*module, clsid))
            continue;
        const HRESULT hr = CreateFromModule(*module, clsid, outer, iid, object);
        if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return hr;
    }
    return REGDB_E_CLASSNOTREG;
}

}  // namespace fw

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    return fw::CreateInstance(nullptr, clsid, outer, iid, object);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!(context & CLSCTX_INPROC))
        return REGDB_E_CLASSNOTREG;
    for (const auto* module : fw::RegisteredModules()) {
        const HRESULT hr = fw::GetModuleClassObject(*module, clsid, iid, object);
        if (hr != CLASS_E_CLASSNOTAVAILABLE)
            return hr;
    }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoInitialize(void*) {
    return S_OK;
}
HRESULT CoInitializeEx(void*, DWORD) {
    return S_OK;
}
void CoUninitialize() {}

HMODULE LoadLibraryA(const char* file_name) {
    return file_name ? fw::FindModule(file_name) : nullptr;
}

HMODULE LoadLibraryW(const char16_t* file_name) {
    if (!file_name)
        return nullptr;
    return fw::FindModule(fw::Utf16ToUtf8(file_name));
}

HMODULE GetModuleHandleA(const char* file_name) {
    return LoadLibraryA(file_name);
}

BOOL FreeLibrary(HMODULE module) {
    return module ? TRUE : FALSE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name)
        return nullptr;
    return fw::FindEntry(*module, name);
}
