// The Tessel device library's module record, class table, registration and factory.

#include "capture/devices/tessel/tessel_library.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{C4A7E2B9-6D13-4F58-8B0E-2F9A5D7C1E36}");
constexpr GUID kTypeLibrary = MakeGuid("{F904A536-D3F6-4FEC-B720-AE109674B39A}");

// Gives the class table a plain function for the factory; the outer object and the requested
// interface go straight on to CreatePlain.
HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryTessel>(outer, iid, object);
}

// These ids have to agree with kClasses and kDevices: one registers the class, the next creates it
// and the last picks it for a device.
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

// An id that GetDeviceId hands out needs its row here, or this module has no function to create
// the object.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryTessel, "Talverne Capturer Factory for Talverne Pelko-90 (Tessel)", &CreateFactory},
    {CLSID_CapturerTessel, "Talverne Capturer Class for Talverne Pelko-90 (Tessel)",
     &CreatePlain<CCapturerTessel>},
    {CLSID_CapturerGarvel, "Talverne Capturer Class for Talverne Lumo USB2 (Garvel)",
     &CreatePlain<CCapturerGarvel>},
};
// Refers to kClasses and therefore stands after it, while the registration object below in turn
// refers to this record.
const ModuleRecord kModule{"IngestTessel.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
const ModuleRegistration kModuleRegistration{kModule};

// The names repeat the friendly names in the capturers' own device records; a change to one has to
// be made in both places.
const NamedCapturer kDevices[] = {{"Brisca Pelko90", CLSID_CapturerTessel},
                                  {"Lumo USB2", CLSID_CapturerGarvel}};

}  // namespace

HRESULT CCapturerFactoryTessel::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    // An unknown device leaves the id as it was.
    const GUID named = CapturerForFriendlyName(moniker, kDevices);
    // Success is returned for a stranger too, so a caller that needs to tell the difference has to
    // preset the id or ask CanSupportDevice.
    if (named != GUID_NULL)
        *device_id = named;
    return S_OK;
}

// Uses the same lookup as GetDeviceId, so the two cannot disagree about a device, but here an
// unknown name is a failure.
HRESULT CCapturerFactoryTessel::CanSupportDevice(IMoniker* moniker) {
    return CapturerForFriendlyName(moniker, kDevices) == GUID_NULL ? E_FAIL : S_OK;
}

const ModuleRecord& TesselCaptureModule() {
    return kModule;
}
// Returns a reference to a constant of this module, so the caller neither copies nor frees it.
const CaptureLibraryRegistration& TesselLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
