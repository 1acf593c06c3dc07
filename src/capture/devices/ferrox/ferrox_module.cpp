// The hardware-encoder library's module record, class table, registration and profiles.

#include "capture/devices/ferrox/ferrox_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{C4D27E18-6B39-4F05-9A2E-71B08D3C5E64}");
constexpr GUID kTypeLibrary = MakeGuid("{1B2776EA-E0A2-45E7-BA74-695377D298CB}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryFerrox>(outer, iid, object);
}

template <class Capturer>
HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) Capturer();
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerOndo20, "CapturerOndo20", "Talverne Capturer Class for Ondo20",
     "Talverne Capturer Class for Ondo20"},
    {CLSID_CapturerHarrow, "CapturerHarrow", "Talverne Capturer Class for Harrow",
     "Talverne Capturer Class for Harrow"},
    {CLSID_CapturerHARWINVantry, "CapturerHARWINVantry", "Talverne Capturer Class for HARWIN Vantry",
     "Talverne Capturer Class for HARWIN Vantry"}};

const CaptureLibraryRegistration kRegistration{
    "IngestFerrox",
    "IngestFerrox.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryFerrox, "CapturerFactoryOndo20", "Talverne Capturer Factory for Ondo20 devices",
     "Talverne Capturer Factory for Ondo20 based devices"},
    "",
    0x50003,
    kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryFerrox, "Talverne Capturer Factory for Ferrox devices", &CreateFactory},
    {CLSID_CapturerOndo20, "Talverne Capturer Class for Ondo20", &CreateCapturer<CCapturerOndo20>},
    {CLSID_CapturerHarrow, "Talverne Capturer Class for Harrow", &CreateCapturer<CCapturerHarrow>},
    {CLSID_CapturerHARWINVantry, "Talverne Capturer Class for HARWIN Vantry",
     &CreateCapturer<CCapturerHARWINVantry>},
};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestFerrox.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

// The devices by a substring of their friendly names, in this order.
struct Device {
    const char* name;
    CLSID clsid;
};
constexpr Device kDevices[] = {{"Talverne Ondo20", CLSID_CapturerOndo20},
                               {"Talverne Lumo Deluxe USB", CLSID_CapturerHarrow},
                               {"HARWIN TAMSA AV-IN USB", CLSID_CapturerHARWINVantry}};

std::vector<ProfileDocument> FerroxDocuments() {
    std::vector<ProfileDocument> documents;
    for (ProfileDocument document : StandardProfileDocuments()) {
        if (document.resource < 105 || document.resource > 110)
            continue;
        --document.resource;
        documents.push_back(std::move(document));
    }
    return documents;
}

}  // namespace

HRESULT CCapturerFactoryFerrox::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    const std::string name = MonikerText(moniker, u"FriendlyName");
    for (const Device& device : kDevices)
        if (name.find(device.name) != std::string::npos) {
            *device_id = device.clsid;
            return S_OK;
        }
    *device_id = GUID_NULL;
    return E_FAIL;
}

HRESULT CCapturerFactoryFerrox::CanSupportDevice(IMoniker* moniker) {
    GUID id = GUID_NULL;
    return GetDeviceId(moniker, &id);
}

const ProfileResources& FerroxProfiles() {
    static const std::vector<ProfileDocument> documents = FerroxDocuments();
    static const ProfileTable table(documents);
    return table;
}

const ModuleRecord& FerroxCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& FerroxLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
