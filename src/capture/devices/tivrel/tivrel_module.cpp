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

// A further capturer needs an entry here, in kClasses and in kDevices, with the same CLSID in all
// three: this table registers it, kClasses creates it and kDevices finds it for a device.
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

// Unlike kCapturers, this table also holds the factory, since it lists whatever can be created by
// CLSID.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryTivrel, "Talverne Capturer Factory for Tivrel Family", &CreateFactory},
    {CLSID_CapturerPelko, "Talverne Capturer Class for Tivrel Pelko", &CreatePlain<CCapturerPelko>},
    {CLSID_CapturerPelko100, "Talverne Capturer Class for Tivrel Pelko100", &CreatePlain<CCapturerPelko100>},
    {CLSID_CapturerRavel200, "Talverne Capturer Class for Tivrel Ravel200", &CreatePlain<CCapturerRavel200>},
};
// Refers to kClasses and kRegistration, so it stays below both.
const ModuleRecord kModule{"IngestTivrel.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Objects in one source file are initialised in the order of their definition, so this
// registration must follow kModule, which it receives.
const ModuleRegistration kModuleRegistration{kModule};

constexpr NamedCapturer kDevices[] = {{"Brisca Pelko", CLSID_CapturerPelko},
                                      {"Pelko 100", CLSID_CapturerPelko100},
                                      {"Ravel 200", CLSID_CapturerRavel200}};

}  // namespace

HRESULT CCapturerFactoryTivrel::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    // Never fails: an unknown device gets GUID_NULL.
    *device_id = CapturerForFriendlyName(moniker, kDevices);
    return S_OK;
}

HRESULT CCapturerFactoryTivrel::CanSupportDevice(IMoniker* moniker) {
    // Uses GUID_NULL as the mark for no match, so no capturer in kDevices may have that id.
    return CapturerForFriendlyName(moniker, kDevices) == GUID_NULL ? E_FAIL : S_OK;
}

// Both statics are built on the first call and live until the program ends, so callers may keep
// the reference. The documents come first because the table is built from them, and they are
// static themselves so that they last as long as the table.
const ProfileResources& TivrelProfiles() {
    static const std::vector<ProfileDocument> documents = StandardMpegProfilesFrom(106);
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
