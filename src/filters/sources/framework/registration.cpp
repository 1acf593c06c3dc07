/*
 * Writes and removes the COM class keys and filter mapper entries through which a module's filters
 * are created and listed. Registration stops at its first failure and leaves the earlier entries
 * in place, while removal, once it has a mapper, carries on past failures and reports afterwards.
 * COM must be initialised on the calling thread, because the mapper is itself a COM object.
 */
#include "filters/sources/framework/registration.h"

#include "common/interfaces/media_source.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "platform/system/registry.h"

namespace fw::sources {
namespace {

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

// Creates the key if it is missing. A null value_name writes the key's default value.
bool SetText(const std::string& path, const char* value_name, const std::string& text) {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return false;
    // The size of a REG_SZ value includes the terminating null, so Both is stored as 5 bytes.
    const LONG result = RegSetValueEx(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                      DWORD(text.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

HRESULT Mapper(ComPtr<IFilterMapper2>& mapper) {
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IFilterMapper2::kIid,
                            mapper.ReleaseAndGetVoidAddress());
}

}  // namespace

HRESULT RegisterClasses(const char* module_file, std::span<const FilterName> classes) {
    for (const FilterName& entry : classes) {
        const std::string key = ClassKey(entry.clsid);
        if (!SetText(key, nullptr, Utf16ToUtf8(entry.name)) || !SetText(key + "\\InprocServer32", nullptr, module_file) ||
            !SetText(key + "\\InprocServer32", "ThreadingModel", "Both"))
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT UnregisterClasses(std::span<const FilterName> classes) {
    HRESULT first = S_OK;
    for (const FilterName& entry : classes) {
        const LONG result = RegDeleteTree(HKEY_CLASSES_ROOT, ClassKey(entry.clsid).c_str());
        // A key that is already gone counts as removed, so unregistering twice is no error.
        if (result != LONG(ERROR_SUCCESS) && result != LONG(ERROR_FILE_NOT_FOUND) && SUCCEEDED(first))
            first = SELFREG_E_CLASS;
    }
    return first;
}

HRESULT RegisterFilters(const char* module_file, std::span<const FilterName> filters, bool suite_category) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = Mapper(mapper);
    if (FAILED(hr))
        return hr;
    const REGFILTER2 setup{1, kMediaSourceMerit, 0, {nullptr}};
    hr = RegisterClasses(module_file, filters);
    if (FAILED(hr))
        return hr;
    for (const FilterName& filter : filters) {
        // Without an instance name the mapper files the entry under the class id.
        // UnregisterFilters passes null as well, and the two must stay alike for the entry to be
        // found.
        hr = mapper->RegisterFilter(filter.clsid, filter.name, nullptr, &CLSID_LegacyAmFilterCategory, nullptr, &setup);
        if (FAILED(hr))
            return hr;
    }
    if (!suite_category)
        return hr;
    // The category is created before the filters that go into it.
    hr = mapper->CreateCategory(CLSID_MediaSourceCategory, kMediaSourceMerit, u"Talverne Auxiliary Filters");
    if (FAILED(hr))
        return hr;
    for (const FilterName& filter : filters) {
        hr = mapper->RegisterFilter(filter.clsid, filter.name, nullptr, &CLSID_MediaSourceCategory, filter.name, &setup);
        if (FAILED(hr))
            return hr;
    }
    return hr;
}

HRESULT UnregisterFilters(std::span<const FilterName> filters, bool suite_category) {
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = Mapper(mapper);
    if (FAILED(hr))
        return hr;
    // Results are not looked at here, so the class keys are removed even if the mapper has no such
    // entry.
    for (const FilterName& filter : filters)
        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, filter.clsid);
    const HRESULT first = UnregisterClasses(filters);
    if (!suite_category)
        return first;
    // The instance name must be the one used at registration. Each result overwrites the one
    // before; with an empty list hr still holds the success of Mapper.
    for (const FilterName& filter : filters)
        hr = mapper->UnregisterFilter(&CLSID_MediaSourceCategory, filter.name, filter.clsid);
    return FAILED(first) ? first : hr;
}

}  // namespace fw::sources
