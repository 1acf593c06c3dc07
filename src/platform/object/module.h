#pragma once

// Module records: each deliverable library publishes its file name, its class table and its named
// entry points. The program registers every record once at start (app/modules.cpp lists them);
// loading a library by name finds its record there and nowhere else.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/class_factory.h"
#include "platform/object/unknown.h"

// A named entry point, cast by its caller to the function type it documents.
using FARPROC = void (*)();

namespace fw {

struct NamedEntry {
    std::string_view name;
    FARPROC address;
};

struct ModuleRecord {
    std::string_view file_name;  // e.g. "mpgdec.ax"; compared without case and without any folder
    std::span<const ClassEntry> classes;
    std::span<const NamedEntry> entries;
};

// Adds a record to the process's module list; a record of a file name already listed is ignored
// (and false returned). Records must outlive every lookup: declare them as static objects.
bool RegisterModule(const ModuleRecord& module);
// Registers a module from a static initialiser: `static fw::ModuleRegistration reg{kRecord};`.
struct ModuleRegistration {
    explicit ModuleRegistration(const ModuleRecord& module) { RegisterModule(module); }
};
// Removes a record (tests only).
void UnregisterModule(const ModuleRecord& module);

// The registered modules, in registration order.
std::vector<const ModuleRecord*> RegisteredModules();
// The record for a file name or path ("C:\\x\\MPGDEC.AX" and "mpgdec.ax" both find "mpgdec.ax");
// null when there is none.
const ModuleRecord* FindModule(std::string_view file_name);
// The named entry point of a module, or null.
FARPROC FindEntry(const ModuleRecord& module, std::string_view name);
// The first module whose class table serves `clsid`.
const ModuleRecord* FindModuleForClass(REFCLSID clsid);

// The module's class object for `clsid`: its "DllGetClassObject" entry when it has one, else a
// factory over its class table. CLASS_E_CLASSNOTAVAILABLE when the module does not serve it.
HRESULT GetModuleClassObject(const ModuleRecord& module, REFCLSID clsid, REFIID iid, void** object);

// Creates an object of `clsid`: `own`'s class table first (when given), then every registered
// module in order. REGDB_E_CLASSNOTREG when nobody serves the class.
HRESULT CreateInstance(const ModuleRecord* own, REFCLSID clsid, IUnknown* outer, REFIID iid, void** object);

// The signature of a module's "DllGetClassObject" entry.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);

}  // namespace fw

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

// Creation across all registered modules. Only in-process contexts are served; any other context
// alone gives REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid, void** object);
// Initialisation is kept for callers that pair it; the object model needs none.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// Loading a library by file name looks only in the registered modules: null (and
// ERROR_MOD_NOT_FOUND from the caller's point of view) when the name is not listed.
HMODULE LoadLibraryA(const char* file_name);
HMODULE LoadLibraryW(const char16_t* file_name);
HMODULE GetModuleHandleA(const char* file_name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, const char* name);
