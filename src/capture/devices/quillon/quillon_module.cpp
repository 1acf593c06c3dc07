// The Clipcase Deluxe library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/quillon/quillon_library.h"

namespace fw::capture {
namespace {

// Describes the library to the framework in static tables. The class table pairs each class id
// with the function that creates it, the registration data names the library and its capturer, and
// the module record joins both for the registration object. The factory then answers device
// queries with the capturer's id, which leads back to the class table.
constexpr GUID kAppId = MakeGuid("{8E3A1D54-2B6C-4F97-A0D8-5C71E9B4F263}");
constexpr GUID kTypeLibrary = MakeGuid("{0D88D97B-895C-4210-A070-205EA1D1AF8D}");

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryQuillon>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {{CLSID_CapturerQuillon, "CapturerQuillon",
                                                "Talverne Capturer Class for Talverne Clipcase Deluxe",
                                                "Talverne Capturer Class for Talverne Clipcase Deluxe"}};

const CaptureLibraryRegistration kRegistration{
    "IngestQuillon",
    "IngestQuillon.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryQuillon, "CapturerFactoryQuillon",
     "Talverne Capturer Factory Class for Talverne Clipcase Deluxe",
     "Talverne Capturer Factory Class for Talverne Clipcase Deluxe"},
    "Clipcase Deluxe",
    0x10003,
    kCapturers};

// Both ids must also stand in the registration data above, which names the same factory and
// capturer.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryQuillon, "Talverne Capturer Factory for Talverne Clipcase Deluxe(Quillon)",
     &CreateFactory},
    {CLSID_CapturerQuillon, "Talverne Capturer Class for Talverne Clipcase Deluxe(Quillon)",
     &CreatePlain<CCapturerQuillon>},
};
const ModuleRecord kModule{"IngestQuillon.dll", kClasses, CaptureLibraryEntries<kRegistration>::kEntries};
// Must follow kModule, since objects in one file are initialised in the order of their definition.
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

// Every device the engine hands this library is the box.
HRESULT CCapturerFactoryQuillon::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerQuillon;
    return S_OK;
}

const ModuleRecord& QuillonCaptureModule() {
    // The record has static storage, so the reference stays good while the module is loaded.
    return kModule;
}
const CaptureLibraryRegistration& QuillonLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
