// The MPEG-encoder card library's module record, class table, registration and profiles.

#include "capture/devices/tivrel/tivrel_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{E1A47C35-2B98-4D60-8F13-5C7D29B04A86}");
constexpr GUID kTypeLibrary = MakeGuid("{C685B78B-0DAF-43AC-A179-74ED88512203}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryTivrel>(outer, iid, object);
}

template <const CLSID& kClass>
HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    CCapturerTivrel* made = NewTivrelCapturer(kClass);
    if (!made)
        return E_OUTOFMEMORY;
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerPelko, "CapturerPelko", "Talverne Capturer Class for Tivrel Pelko",
     "Talverne Capturer Class for Tivrel Pelko"},
    {CLSID_CapturerPelko100, "CapturerPelko100", "Talverne Capturer Class for Tivrel Pelko100",
     "Talverne Capturer Class for Tivrel Pelko100"},
    {CLSID_CapturerRavel200, "CapturerRavel200", "Talverne Capturer Class for Tivrel Ravel200",
     "Talverne Capturer Class for Tivrel Ravel200"}};

const CaptureLibraryRegistration kRegistration{
    "IngestTivrel",
    "IngestTivrel.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryTivrel, "CapturerFactoryTivrel",
     "Talverne Capturer Factory for Tivrel Family(Pelko,Pelko100 and Ravel200)",
     "Talverne Capturer Factory for Tivrel Family(Pelko,Pelko100 and Ravel200)"},
    "",
    0x50001,
    kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryTivrel, "Talverne Capturer Factory for Tivrel Family", &CreateFactory},
    {CLSID_CapturerPelko, "Talverne Capturer Class for Tivrel Pelko", &CreateCapturer<CLSID_CapturerPelko>},
    {CLSID_CapturerPelko100, "Talverne Capturer Class for Tivrel Pelko100",
     &CreateCapturer<CLSID_CapturerPelko100>},
    {CLSID_CapturerRavel200, "Talverne Capturer Class for Tivrel Ravel200",
     &CreateCapturer<CLSID_CapturerRavel200>},
};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestTivrel.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

struct Device {
    const char* name;
    CLSID clsid;
};
constexpr Device kDevices[] = {{"Brisca Pelko", CLSID_CapturerPelko},
                               {"Pelko 100", CLSID_CapturerPelko100},
                               {"Ravel 200", CLSID_CapturerRavel200}};

std::vector<ProfileDocument> TivrelDocuments() {
    std::vector<ProfileDocument> documents;
    for (ProfileDocument document : StandardProfileDocuments()) {
        if (document.resource < 105 || document.resource > 110)
            continue;
        ++document.resource;
        documents.push_back(std::move(document));
    }
    return documents;
}

}  // namespace

HRESULT CCapturerFactoryTivrel::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    const std::string name = MonikerText(moniker, u"FriendlyName");
    *device_id = GUID_NULL;
    for (const Device& device : kDevices)
        if (name.find(device.name) != std::string::npos) {
            *device_id = device.clsid;
            break;
        }
    return S_OK;
}

HRESULT CCapturerFactoryTivrel::CanSupportDevice(IMoniker* moniker) {
    GUID id = GUID_NULL;
    GetDeviceId(moniker, &id);
    return id == GUID_NULL ? E_FAIL : S_OK;
}

const ProfileResources& TivrelProfiles() {
    static const std::vector<ProfileDocument> documents = TivrelDocuments();
    static const ProfileTable table(documents);
    return table;
}

const ModuleRecord& TivrelCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& TivrelLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
