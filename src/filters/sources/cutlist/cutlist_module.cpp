/*
 * Describes two loadable filter modules held in one translation unit: each gets a class table that
 * maps class IDs to creator functions, an entry table with its register and unregister functions,
 * and a record tying both to a file name. The registration functions use separate name tables with
 * UTF-16 names, so a class added to one table has to be added to the other as well. The accessors
 * at the end hand out the records by reference.
 */
#include "common/interfaces/media_source.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "filters/sources/cutlist/property_pages.h"
#include "filters/sources/framework/registration.h"
#include "platform/object/module.h"

namespace fw::cutlist {
namespace {

using sources::FilterName;

constexpr const char* kCutListReaderFile = "CutListReader.ax";
constexpr const char* kDiskIOSourceFile = "DiskIOSource.ax";

const FilterName kCutlistFilters[] = {{CLSID_CutlistSource, u"Talverne Cutlist Source (P)"}};
const FilterName kCutlistPages[] = {
    {CLSID_CutlistSourcePage, u"Talverne Cutlist Source Property Page"},
    {CLSID_CutlistGraphPage, u"Talverne Cutlist Graph Property Page"},
};
const FilterName kDiskIOFilters[] = {{CLSID_DiskIOSource, u"DiskIO source"}};

// The cut-list source registers in the standard filter category only.
HRESULT RegisterCutListReader() {
    // The property pages are registered only once the filter is, so a failure here leaves them
    // unregistered.
    const HRESULT hr = sources::RegisterFilters(kCutListReaderFile, kCutlistFilters, false);
    return FAILED(hr) ? hr : sources::RegisterClasses(kCutListReaderFile, kCutlistPages);
}
HRESULT UnregisterCutListReader() {
    // Both removals run even if the first fails, so that one error doesn't leave the pages behind;
    // the filter's error takes precedence in the result.
    const HRESULT hr = sources::UnregisterFilters(kCutlistFilters, false);
    const HRESULT pages = sources::UnregisterClasses(kCutlistPages);
    return FAILED(hr) ? hr : pages;
}
HRESULT RegisterDiskIOSource() {
    return sources::RegisterFilters(kDiskIOSourceFile, kDiskIOFilters, false);
}
HRESULT UnregisterDiskIOSource() {
    return sources::UnregisterFilters(kDiskIOFilters, false);
}

const ClassEntry kCutlistClasses[] = {
    {CLSID_CutlistSource, "Talverne Cutlist Source (P)", CreateCutlistSource},
    {CLSID_CutlistSourcePage, "Talverne Cutlist Source Property Page", CreateCutlistSourceProperties},
    {CLSID_CutlistGraphPage, "Talverne Cutlist Graph Property Page", CreateCutlistGraphProperties},
};
const NamedEntry kCutlistEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterCutListReader)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterCutListReader)},
};
const ModuleRecord kCutlistModule{kCutListReaderFile, kCutlistClasses, kCutlistEntries};
// Takes the record above it, so it must stay below: objects in one file are initialised in order
// of definition.
const ModuleRegistration kCutlistRegistration{kCutlistModule};

const ClassEntry kDiskIOClasses[] = {{CLSID_DiskIOSource, "DiskIO source", CreateDiskIOSource}};
const NamedEntry kDiskIOEntries[] = {
    {"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterDiskIOSource)},
    {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterDiskIOSource)},
};
const ModuleRecord kDiskIOModule{kDiskIOSourceFile, kDiskIOClasses, kDiskIOEntries};
const ModuleRegistration kDiskIORegistration{kDiskIOModule};

}  // namespace

const ModuleRecord& CutListReaderModule() {
    return kCutlistModule;
}

const ModuleRecord& DiskIOSourceModule() {
    return kDiskIOModule;
}

}  // namespace fw::cutlist
