// The generic library's module record, class table and registration.

#include <array>
#include <string>

#include "capture/devices/generic/generic_capturer.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{6D6B6D3B-F878-46B9-A613-CA5208A7FC89}");
constexpr GUID kTypeLibrary = MakeGuid("{7E79499F-54F0-4794-958A-D7DA97CAD8CC}");

// Devices that have libraries of their own, whatever the engine matched.
constexpr const char* kDeclined[] = {"Cirrus Logic USB-DVR2 Source", "Talverne VR10plus, Motion-JPEG VideoIO Board",
                                     "Creative WebCam NX Pro (VFW)"};

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryGeneric>(outer, iid, object);
}

// The caller's pointer is nulled before anything can fail, so a refused aggregation or a failed
// allocation leaves it null and not stale.
HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The nothrow form turns a failed allocation into a null pointer and so into an error code the
    // COM caller can read.
    auto* made = new (std::nothrow) CCapturerGeneric();
    if (!made)
        return E_OUTOFMEMORY;
    // This reference holds the object while QueryInterface runs. The Release below gives it back,
    // so a caller who got the interface is left with just the reference QueryInterface took.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerGeneric, "CapturerGeneric", "Talverne Capturer Class for Generic Capturers",
     "Talverne Capturer Class for Generic Capturers"}};

const CaptureLibraryRegistration kRegistration{
    "IngestYuv",
    "IngestYuv.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryGeneric, "CapturerFactoryGeneric", "Talverne Capturer Factory for Generic devices",
     "Talverne Capturer Factory for Generic based devices"},
    "Generic",
    kCapabilityInitial,
    kCapturers};

// Both entry points pass the same record, so what is unregistered is what was registered.
HRESULT RegisterServer() { return RegisterCaptureLibrary(kRegistration); }
HRESULT UnregisterServer() { return UnregisterCaptureLibrary(kRegistration); }

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryGeneric, "Talverne Capturer Factory for Generic devices", &CreateFactory},
    {CLSID_CapturerGeneric, "Talverne Capturer Class for Generic", &CreateCapturer},
};
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
// The order matters: objects of one file are initialised from top to bottom, so the tables come
// before the module record and the record before its registration.
const ModuleRecord kModule{"IngestYuv.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace

// The match is a case-sensitive search anywhere in the friendly name. "Creative WebCam NX Pro
// (VFW) 2" gives GUID_NULL, while "Creative WebCam NX Pro" lacks the suffix and gets the generic
// capturer, as does an empty name.
HRESULT CCapturerFactoryGeneric::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    const std::string name = MonikerText(moniker, u"FriendlyName");
    *device_id = CLSID_CapturerGeneric;
    for (const char* declined : kDeclined)
        if (name.find(declined) != std::string::npos)
            *device_id = GUID_NULL;
    return S_OK;
}

const ModuleRecord& GenericCaptureModule() { return kModule; }
const CaptureLibraryRegistration& GenericLibraryRegistration() { return kRegistration; }

}  // namespace fw::capture
