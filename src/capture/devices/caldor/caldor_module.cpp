// The TV receiver library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/caldor/caldor_library.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{FEDCF907-8ACD-4549-90B8-2438DD2DBB60}");
constexpr GUID kTypeLibrary = MakeGuid("{70537A41-17C2-42D8-AA9D-D485D25AF2EB}");

// Gives the factory a plain function whose address can stand in the class table below.
HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryCaldor>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerCaldor, "CapturerCaldor", "Talverne Capturer Class for Talverne Lumo Stereo BDA Analog",
     "Talverne Capturer Class for Talverne Lumo Stereo BDA Analog"}};

// This object is also a template argument of CaptureLibraryEntries further down, so it must stay a
// named object with static storage.
const CaptureLibraryRegistration kRegistration{
    "IngestCaldor",
    "IngestCaldor.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryCaldor, "CapturerFactoryCaldor",
     "Talverne Capturer Factory Class for Talverne Lumo Stereo BDA Analog",
     "Talverne Capturer Factory Class for Talverne Lumo Stereo BDA Analog"},
    "Talverne Lumo Stereo BDA Analog",
    0x410003,
    kCapturers};

// A class needs a row here to be creatable through the module. The ids repeat those in the
// registration above, so a new capturer has to be entered in both tables.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryCaldor, "Talverne Capturer Factory Class for Talverne Lumo Stereo BDA Analog",
     &CreateFactory},
    {CLSID_CapturerCaldor, "Talverne Capturer Class for Talverne Lumo Stereo BDA Analog",
     &CreatePlain<CCapturerCaldor>},
};
// Objects in one source file are initialized from top to bottom, so the record comes after the
// tables it uses and before the registration that takes it.
const ModuleRecord kModule{"IngestCaldor.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

// The moniker is not looked at: every device gets the same id, and only a null device_id is
// refused.
HRESULT CCapturerFactoryCaldor::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerCaldor;
    return S_OK;
}

const ModuleRecord& CaldorCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& CaldorLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
