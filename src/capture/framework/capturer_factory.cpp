/*
 * Makes the capturer for a device and keeps the registry entries by which COM finds a capture
 * library's classes. Creation goes from the device's moniker to a class id, then to a COM object
 * that is initialised before the caller receives it. Registration writes the library's, the
 * factory's and each capturer's keys through one writer that remembers the first error, and joins
 * the component categories only once every write has succeeded. Removal deletes the class, ProgID
 * and type library trees and does not look at the outcome of the deletions.
 */
#include "capture/framework/capturer_factory.h"

#include <string>

#include "capture/framework/cpu_probe.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "platform/system/component_categories.h"
#include "platform/system/registry.h"

namespace fw::capture {

// The class to create comes from the moniker through GetDeviceId; capturer_id does not choose it
// and is only handed on to Init. The output is nulled first and filled last, so after any failure
// the caller holds null, and the ComPtr releases a half-initialised object.
HRESULT CCapturerFactory::CreateCapturer(GUID capturer_id, IMoniker* moniker, LONG first_init,
                                         ITlvnCaptureControl2** capturer) {
    if (!capturer)
        return E_POINTER;
    *capturer = nullptr;
    GUID device_id = GUID_NULL;
    HRESULT hr = GetDeviceId(moniker, &device_id);
    if (FAILED(hr))
        return hr;
    ComPtr<ITlvnCaptureControl2> made;
    hr = CoCreateInstance(device_id, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureControl2::kIid,
                          made.ReleaseAndGetVoidAddress());
    if (CheckHResult(hr, "CCapturerFactory::CreateCapturer - failed to create capturer - ", false))
        return hr;
    ComPtr<ITlvnCaptureInit> init;
    hr = made->QueryInterface(ITlvnCaptureInit::kIid, init.ReleaseAndGetVoidAddress());
    if (CheckHResult(hr, "CCapturerFactory::CreateCapturer - failed to get ITlvnCaptureInit - ", false))
        return hr;
    hr = init->Init(capturer_id, moniker);
    if (FAILED(hr))
        return hr;
    // FirstInit's result is dropped: the value returned at the end is still Init's, including a
    // success code other than S_OK.
    if (first_init)
        init->FirstInit();
    CapturerCpuProbe::Measure();
    *capturer = made.Detach();
    return hr;
}

// Matches by case-sensitive substring, and the first hit in list order wins. With "Cam" listed
// before "Cam Pro", a device called "Cam Pro 2" gets the class of "Cam", so longer names must come
// first. No match gives GUID_NULL.
GUID CapturerForFriendlyName(IMoniker* moniker, std::span<const NamedCapturer> capturers) {
    const std::string name = MonikerText(moniker, u"FriendlyName");
    for (const NamedCapturer& capturer : capturers)
        if (name.find(capturer.name) != std::string::npos)
            return capturer.clsid;
    return GUID_NULL;
}

namespace {

// Opens the key, or creates it with its missing parents, and sets one string value; a null name
// sets the key's default value.
LONG WriteText(const std::string& path, const char* name, std::string_view text) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    // The copy supplies the terminating null that a string_view need not have. REG_SZ data counts
    // it, so "abc" is stored as 4 bytes.
    const std::string value(text);
    result = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return result;
}

LONG WriteNumber(const std::string& path, const char* name, DWORD number) {
    HKEY key = nullptr;
    LONG result = RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    result = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    return result;
}

// Lets a long run of writes go unchecked: after the first error the later ones do nothing. Keys
// already written stay in place.
class Writer {
public:
    void Text(const std::string& path, const char* name, std::string_view text) {
        if (_result == ERROR_SUCCESS)
            _result = WriteText(path, name, text);
    }
    void Number(const std::string& path, const char* name, DWORD number) {
        if (_result == ERROR_SUCCESS)
            _result = WriteNumber(path, name, number);
    }
    // Every registry error becomes E_FAIL; the original code is not passed on.
    HRESULT Result() const { return _result == ERROR_SUCCESS ? S_OK : E_FAIL; }

private:
    LONG _result = ERROR_SUCCESS;
};

std::string ProgId(const CaptureClassRegistration& item) { return "TlvnCapture." + std::string(item.prog_word); }

// Links names and class both ways. For prog_word "X", "TlvnCapture.X.2" and "TlvnCapture.X" each
// lead to the CLSID, CurVer leads from the plain name to the versioned one, and the class key
// names both.
void WriteClass(Writer& writer, const CaptureLibraryRegistration& library, const CaptureClassRegistration& item) {
    const std::string prog_id = ProgId(item);
    const std::string versioned = prog_id + ".2";
    const std::string clsid = GuidToString(item.clsid);
    const std::string key = "CLSID\\" + clsid;
    writer.Text(versioned, nullptr, item.prog_description);
    writer.Text(versioned + "\\CLSID", nullptr, clsid);
    writer.Text(prog_id, nullptr, item.prog_description);
    writer.Text(prog_id + "\\CLSID", nullptr, clsid);
    writer.Text(prog_id + "\\CurVer", nullptr, versioned);
    writer.Text(key, nullptr, item.class_description);
    writer.Text(key, "AppID", GuidToString(library.app_id));
    writer.Text(key + "\\ProgID", nullptr, versioned);
    writer.Text(key + "\\VersionIndependentProgID", nullptr, prog_id);
    writer.Text(key + "\\InprocServer32", nullptr, library.module_file);
    // Capturers take no locks, so COM must keep each object on a single-threaded apartment's
    // thread; this value makes it do so.
    writer.Text(key + "\\InprocServer32", "ThreadingModel", "Apartment");
    writer.Text(key + "\\TypeLib", nullptr, GuidToString(library.type_library));
}

HRESULT JoinCategory(REFCLSID clsid, const GUID& category, bool join) {
    RegisterModule(ComponentCategoriesModule());
    ComPtr<ICatRegister> registrar;
    const HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                        ICatRegister::kIid, registrar.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    return join ? registrar->RegisterClassImplCategories(clsid, 1, &category)
                : registrar->UnRegisterClassImplCategories(clsid, 1, &category);
}

}  // namespace

HRESULT RegisterCaptureLibrary(const CaptureLibraryRegistration& library) {
    Writer writer;
    const std::string app_id = GuidToString(library.app_id);
    writer.Text("AppID\\" + app_id, nullptr, library.library_name);
    writer.Text("AppID\\" + std::string(library.module_file), "AppID", app_id);
    WriteClass(writer, library, library.factory);
    const std::string factory_key = "CLSID\\" + GuidToString(library.factory.clsid);
    if (!library.device_name_expression.empty())
        writer.Text(factory_key, "DeviceNameExpr", library.device_name_expression);
    // Goes into the factory's class key, which WriteClass has already filled; the capturers' keys
    // get no such value.
    writer.Number(factory_key, "CapabilityMask", library.capability_mask);
    for (const CaptureClassRegistration& capturer : library.capturers)
        WriteClass(writer, library, capturer);
    // The library's type library, version 2.0, in the library's own module.
    const std::string type_library = "TypeLib\\" + GuidToString(library.type_library) + "\\2.0";
    writer.Text(type_library, nullptr, std::string(library.library_name) + " 2.0 Type Library");
    // In COM's type library layout, "0" is the neutral locale and win32 holds the path of the
    // module to load from.
    writer.Text(type_library + "\\0\\win32", nullptr, library.module_file);
    writer.Text(type_library + "\\FLAGS", nullptr, "0");
    HRESULT hr = writer.Result();
    if (SUCCEEDED(hr))
        hr = JoinCategory(library.factory.clsid, CATID_CaptureFactories, true);
    // The first failed join stops the remaining ones and is the result returned; registry entries
    // and earlier joins are not rolled back.
    for (const CaptureClassRegistration& capturer : library.capturers)
        if (SUCCEEDED(hr))
            hr = JoinCategory(capturer.clsid, CATID_Capturers, true);
    return hr;
}

// RegDeleteTree takes each key with its subkeys, so the nested CLSID, InprocServer32 and version
// keys need no calls of their own. A key that is already gone does not change the result, S_OK.
HRESULT UnregisterCaptureLibrary(const CaptureLibraryRegistration& library) {
    const auto remove = [](const CaptureClassRegistration& item) {
        RegDeleteTree(HKEY_CLASSES_ROOT, (ProgId(item) + ".2").c_str());
        RegDeleteTree(HKEY_CLASSES_ROOT, ProgId(item).c_str());
        RegDeleteTree(HKEY_CLASSES_ROOT, ("CLSID\\" + GuidToString(item.clsid)).c_str());
    };
    remove(library.factory);
    for (const CaptureClassRegistration& capturer : library.capturers)
        remove(capturer);
    RegDeleteTree(HKEY_CLASSES_ROOT, ("TypeLib\\" + GuidToString(library.type_library)).c_str());
    return S_OK;
}

}  // namespace fw::capture
