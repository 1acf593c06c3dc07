// The Kanto card library's module record, class table, registration and factory.

#include "capture/devices/kanto/kanto_library.h"

namespace fw::capture {
namespace {

// Publishes the Kanto library to the module framework as constant tables and picks the capturer
// class for a given device. The registration table describes the library and its capturers, the
// class table pairs each CLSID with a creation function, and the module record joins both under
// one DLL name. GetDeviceId resolves a device by its friendly name to a CLSID that the class table
// can create. The accessors at the end return references to the same static objects.
constexpr GUID kAppId = MakeGuid("{5B0E8C21-4E7A-4D7B-9A35-0C6F2E8D1A47}");
constexpr GUID kTypeLibrary = MakeGuid("{AD6DD534-4C4A-4A23-AA61-8B68C4B73A49}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryKanto>(outer, iid, object);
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

// Each CLSID named in kRegistration has a row here as well, so a registered class can also be
// created. A new capturer needs an entry in both tables.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryKanto, "Talverne Capturer Factory for Talverne Kanto capture device",
     &CreateFactory},
    {CLSID_CapturerTollard, "Talverne Capturer Class for Talverne Kanto capture device",
     &CreatePlain<CCapturerTollard>},
    {CLSID_CapturerOstrakin, "Talverne Capturer Class for Talverne Sorrel capture device",
     &CreatePlain<CCapturerOstrakin>},
    {CLSID_CapturerVR10PlusB, "Talverne Capturer Class for Talverne VR10PlusB capture device",
     &CreatePlain<CCapturerVR10PlusB>},
};
const ModuleRecord kModule{"IngestKanto.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Takes kModule, so it has to stay below it: statics in one source file are initialized in order
// of definition.
const ModuleRegistration kModuleRegistration{kModule};

// Any other device of the library is a Kanto card.
const NamedCapturer kDevices[] = {{"Talverne Sorrel Capture", CLSID_CapturerOstrakin},
                                  {"Talverne VR10plus-B", CLSID_CapturerVR10PlusB}};

}  // namespace

HRESULT CCapturerFactoryKanto::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    // GUID_NULL means that no row of kDevices matched, and it is replaced by a real CLSID, so an
    // unlisted name still succeeds. "Talverne Sorrel Capture" gives CLSID_CapturerOstrakin, an
    // unlisted name CLSID_CapturerTollard.
    const GUID named = CapturerForFriendlyName(moniker, kDevices);
    *device_id = named == GUID_NULL ? CLSID_CapturerTollard : named;
    return S_OK;
}

const ModuleRecord& KantoCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& KantoLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
