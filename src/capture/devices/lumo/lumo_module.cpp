// The Lumo TV card library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/lumo/lumo_library.h"

namespace fw::capture {
namespace {

// Describes the Lumo library in constant tables for registration and object creation, and names
// the capturer for its devices. kRegistration holds what is registered, kClasses what can be
// created, and kModule joins them for the module framework. With a single capturer class,
// GetDeviceId needs no lookup.
constexpr GUID kAppId = MakeGuid("{3F6D92A8-71B4-4C0E-9E25-B8A04D1C7F59}");
constexpr GUID kTypeLibrary = MakeGuid("{D0C74A1C-FD59-4808-9C2A-A2011513FF04}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryLumo>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {{CLSID_CapturerLumo, "CapturerLumo",
                                                "Talverne Capturer Class for Talverne Lumo",
                                                "Talverne Capturer Class for Talverne Lumo"}};

const CaptureLibraryRegistration kRegistration{
    "IngestLumo",
    "IngestLumo.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryLumo, "CapturerFactoryLumo", "Talverne Capturer Class for Lumo",
     "Talverne Capturer Class for Lumo"},
    "Talverne WDM Lumo",
    0x410003,
    kCapturers};

// Both CLSIDs of kRegistration appear here, and the two tables have to be kept in step.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryLumo, "Talverne Capturer Factory for Lumo", &CreateFactory},
    {CLSID_CapturerLumo, "Talverne Capturer Class for Talverne Lumo", &CreatePlain<CCapturerLumo>},
};
const ModuleRecord kModule{"IngestLumo.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Must follow kModule, which it takes in its constructor.
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

HRESULT CCapturerFactoryLumo::GetDeviceId(IMoniker*, GUID* device_id) {
    // The moniker is not looked at and may be null: every device gets the same CLSID, so this
    // answer is no proof that the device is a Lumo card.
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerLumo;
    return S_OK;
}

const ModuleRecord& LumoCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& LumoLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
