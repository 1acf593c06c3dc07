// The hardware-encoder library's module record, class table, registration and profiles.

#include "capture/devices/ferrox/ferrox_library.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{C4D27E18-6B39-4F05-9A2E-71B08D3C5E64}");
constexpr GUID kTypeLibrary = MakeGuid("{1B2776EA-E0A2-45E7-BA74-695377D298CB}");

// This has the same signature as the CreatePlain instances in kClasses, so the factory's row can
// point at it just as the capturers' rows point at theirs.
HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryFerrox>(outer, iid, object);
}

// A further device needs a row here, one in kClasses under the same CLSID, and a name in kDevices;
// without the last, GetDeviceId cannot pick it.
const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerOndo20, "CapturerOndo20", "Talverne Capturer Class for Ondo20",
     "Talverne Capturer Class for Ondo20"},
    {CLSID_CapturerHarrow, "CapturerHarrow", "Talverne Capturer Class for Harrow",
     "Talverne Capturer Class for Harrow"},
    {CLSID_CapturerHARWINVantry, "CapturerHARWINVantry", "Talverne Capturer Class for HARWIN Vantry",
     "Talverne Capturer Class for HARWIN Vantry"}};

// CaptureLibraryEntries takes this object itself as a template argument, so it has to stay a
// namespace-scope object and cannot become a local or a temporary.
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

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryFerrox, "Talverne Capturer Factory for Ferrox devices", &CreateFactory},
    {CLSID_CapturerOndo20, "Talverne Capturer Class for Ondo20", &CreatePlain<CCapturerOndo20>},
    {CLSID_CapturerHarrow, "Talverne Capturer Class for Harrow", &CreatePlain<CCapturerHarrow>},
    {CLSID_CapturerHARWINVantry, "Talverne Capturer Class for HARWIN Vantry",
     &CreatePlain<CCapturerHARWINVantry>},
};
const ModuleRecord kModule{"IngestFerrox.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Objects in one source file are initialised from top to bottom, so this has to stay below
// kModule, which it is built from.
const ModuleRegistration kModuleRegistration{kModule};

// The devices by a substring of their friendly names, in this order.
constexpr NamedCapturer kDevices[] = {{"Talverne Ondo20", CLSID_CapturerOndo20},
                                      {"Talverne Lumo Deluxe USB", CLSID_CapturerHarrow},
                                      {"HARWIN TAMSA AV-IN USB", CLSID_CapturerHARWINVantry}};

}  // namespace

// The result is written before it is judged, so a device that matches no name leaves GUID_NULL in
// the caller's variable along with E_FAIL.
HRESULT CCapturerFactoryFerrox::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CapturerForFriendlyName(moniker, kDevices);
    return *device_id == GUID_NULL ? E_FAIL : S_OK;
}

// Support means that GetDeviceId finds a match; the identifier itself is dropped.
HRESULT CCapturerFactoryFerrox::CanSupportDevice(IMoniker* moniker) {
    GUID id = GUID_NULL;
    return GetDeviceId(moniker, &id);
}

// Both statics are built on the first call and kept until the program ends, so the returned
// reference stays valid. The documents come first because the table is constructed from them.
const ProfileResources& FerroxProfiles() {
    static const std::vector<ProfileDocument> documents = StandardMpegProfilesFrom(104);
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
