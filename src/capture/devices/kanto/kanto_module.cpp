// The Kanto card library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/kanto/kanto_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{5B0E8C21-4E7A-4D7B-9A35-0C6F2E8D1A47}");
constexpr GUID kTypeLibrary = MakeGuid("{AD6DD534-4C4A-4A23-AA61-8B68C4B73A49}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryKanto>(outer, iid, object);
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
    {CLSID_CapturerTollard, "CapturerTollard", "Talverne Capturer Class for Talverne Kanto capture device",
     "Talverne Capturer Class for Talverne Kanto capture device"},
    {CLSID_CapturerOstrakin, "CapturerOstrakin", "Talverne Capturer Class for Talverne Sorrel capture device",
     "Talverne Capturer Class for Talverne Sorrel capture device"},
    {CLSID_CapturerVR10PlusB, "CapturerVR10PlusB",
     "Talverne Capturer Class for Talverne VR10PlusB capture device",
     "Talverne Capturer Class for Talverne VR10PlusB capture device"}};

const CaptureLibraryRegistration kRegistration{"IngestKanto",
                                               "IngestKanto.dll",
                                               kAppId,
                                               kTypeLibrary,
                                               {CLSID_CapturerFactoryKanto, "CapturerFactoryKanto",
                                                "Talverne Capturer Factory for Talverne Kanto Devices",
                                                "Talverne Capturer Factory for Talverne Kanto Devices"},
                                               "Talverne (Kanto)|(Sorrel)|(VR10PLUS-B)",
                                               0x10003,
                                               kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryKanto, "Talverne Capturer Factory for Talverne Kanto capture device",
     &CreateFactory},
    {CLSID_CapturerTollard, "Talverne Capturer Class for Talverne Kanto capture device",
     &CreateCapturer<CCapturerTollard>},
    {CLSID_CapturerOstrakin, "Talverne Capturer Class for Talverne Sorrel capture device",
     &CreateCapturer<CCapturerOstrakin>},
    {CLSID_CapturerVR10PlusB, "Talverne Capturer Class for Talverne VR10PlusB capture device",
     &CreateCapturer<CCapturerVR10PlusB>},
};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestKanto.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

HRESULT CCapturerFactoryKanto::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    const std::string name = MonikerText(moniker, u"FriendlyName");
    if (name.find("Talverne Sorrel Capture") != std::string::npos)
        *device_id = CLSID_CapturerOstrakin;
    else if (name.find("Talverne VR10plus-B") != std::string::npos)
        *device_id = CLSID_CapturerVR10PlusB;
    else
        *device_id = CLSID_CapturerTollard;
    return S_OK;
}

const ModuleRecord& KantoCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& KantoLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
