// The Tessel device library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/tessel/tessel_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{C4A7E2B9-6D13-4F58-8B0E-2F9A5D7C1E36}");
constexpr GUID kTypeLibrary = MakeGuid("{F904A536-D3F6-4FEC-B720-AE109674B39A}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryTessel>(outer, iid, object);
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
    {CLSID_CapturerTessel, "CapturerTessel", "Talverne Capturer Class for Talverne Pelko-90",
     "Talverne Capturer Class for Talverne Pelko-90"},
    {CLSID_CapturerGarvel, "CapturerGarvel", "Talverne Capturer Class for Talverne Lumo USB2",
     "Talverne Capturer Class for Talverne Lumo USB2"}};

// No name expression: the engine asks the factory about each device.
const CaptureLibraryRegistration kRegistration{"IngestTessel",
                                               "IngestTessel.dll",
                                               kAppId,
                                               kTypeLibrary,
                                               {CLSID_CapturerFactoryTessel, "CapturerFactoryTessel",
                                                "Talverne Capturer Class for Talverne Pelko-90 (Tessel)",
                                                "Talverne Capturer Class for Talverne Pelko-90 (Tessel)"},
                                               "",
                                               0x10003,
                                               kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryTessel, "Talverne Capturer Factory for Talverne Pelko-90 (Tessel)", &CreateFactory},
    {CLSID_CapturerTessel, "Talverne Capturer Class for Talverne Pelko-90 (Tessel)",
     &CreateCapturer<CCapturerTessel>},
    {CLSID_CapturerGarvel, "Talverne Capturer Class for Talverne Lumo USB2 (Garvel)",
     &CreateCapturer<CCapturerGarvel>},
};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestTessel.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

HRESULT CCapturerFactoryTessel::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    const std::string name = MonikerText(moniker, u"FriendlyName");
    if (name.find("Brisca Pelko90") != std::string::npos)
        *device_id = CLSID_CapturerTessel;
    else if (name.find("Lumo USB2") != std::string::npos)
        *device_id = CLSID_CapturerGarvel;
    return S_OK;
}

HRESULT CCapturerFactoryTessel::CanSupportDevice(IMoniker* moniker) {
    const std::string name = MonikerText(moniker, u"FriendlyName");
    return name.find("Brisca Pelko90") != std::string::npos || name.find("Lumo USB2") != std::string::npos
               ? S_OK
               : E_FAIL;
}

const ModuleRecord& TesselCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& TesselLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
