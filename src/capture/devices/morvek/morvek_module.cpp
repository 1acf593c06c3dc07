// The box library's module record, class table, registration and profiles.

#include "capture/devices/morvek/morvek_library.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{8F0B2C61-3D7E-4A95-B1C4-2E6D9A70F513}");
constexpr GUID kTypeLibrary = MakeGuid("{5A8C5FAF-CBD9-4899-801E-225A306A8140}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryMorvek>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerMorvek, "CapturerMorvek", "Talverne Capturer Class for Talverne Clipcase USB (Morvek)",
     "Talverne Capturer Class for Talverne Clipcase USB (Morvek)"}};

// Holds a reference to the capturer table above, and its mask repeats the one set in
// CCapturerMorvek's constructor.
const CaptureLibraryRegistration kRegistration{
    "IngestMorvek",
    "IngestMorvek.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryMorvek, "CapturerFactoryMorvek",
     "Talverne Capturer Factory for Talverne Clipcase USB (Morvek)",
     "Talverne Capturer Factory for Talverne Clipcase USB (Morvek)"},
    "Clipcase USB Device",
    0x50003,
    kCapturers};

// The factory's GetDeviceId answers with the second entry's class id, so both classes must be
// creatable from this module.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryMorvek, "Talverne Capturer Factory for Clipcase USB Devices (Morvek)",
     &CreateFactory},
    {CLSID_CapturerMorvek, "Talverne Capturer Class for Clipcase USB Devices (Morvek)",
     &CreatePlain<CCapturerMorvek>},
};
// kRegistration is a template argument here, which requires an object with static storage such as
// this one.
const ModuleRecord kModule{"IngestMorvek.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Objects in one source file are initialised in the order they are defined, so this comes last,
// after the record and tables it refers to.
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

HRESULT CCapturerFactoryMorvek::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerMorvek;
    return S_OK;
}

const ProfileResources& MorvekProfiles() {
    // Both statics are built on the first call, the documents before the table made from them, and
    // last until the program ends. ProfileLibrary can therefore hand out the table's address.
    static const std::vector<ProfileDocument> documents = StandardMpegProfilesFrom(153);
    static const ProfileTable table(documents);
    return table;
}

const ModuleRecord& MorvekCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& MorvekLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
