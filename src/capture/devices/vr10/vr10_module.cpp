// The VR10 card library's module record, class table, registration and factory.

#include <new>
#include <string>

#include "capture/devices/vr10/vr10_library.h"
#include "capture/framework/hardware_search.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/stock_filters.h"

namespace fw::capture {
namespace {

constexpr GUID kAppId = MakeGuid("{A61C5E37-9B28-4D04-8F7A-E3D29B6C0145}");
constexpr GUID kTypeLibrary = MakeGuid("{791FA5C2-2F81-4473-8CF5-1C61F425D14E}");

// The factory carries no state of its own here, so the shared plain creator serves it; the
// capturer below has a creation function that spells out its reference handling.
HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryVR10>(outer, iid, object);
}

template <class Capturer>
HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The capturer is made standalone: a non-null outer object is refused before anything is
    // allocated, and the caller's pointer is already null by then.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) Capturer();
    if (!made)
        return E_OUTOFMEMORY;
    // This reference holds the new object through QueryInterface. Release gives it back
    // afterwards, so on success the caller's reference remains, and on a refused interface no
    // reference taken here is left over.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const CaptureClassRegistration kCapturers[] = {{CLSID_CapturerVR10, "CapturerVR10",
                                                "Talverne Capturer Class for VR10 WDM",
                                                "Talverne Capturer Class for VR10 WDM devices"}};

const CaptureLibraryRegistration kRegistration{
    "IngestVr10",
    "IngestVr10.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryVR10, "CapturerFactoryVR10", "Talverne Capturer Factory for VR10 WDM devices",
     "Talverne Capturer Factory for VR10 WDM based devices"},
    "Talverne VRxx MJPEG Capture Filter",
    0x90003,
    kCapturers};

// The card's own preview renderer: the runtime's window renderer.
HRESULT CreateCardRenderer(IUnknown* outer, REFIID iid, void** object) {
    return graph::CreateVideoRenderer(outer, iid, object);
}

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryVR10, "Talverne Capturer Factory for VR10 devices", &CreateFactory},
    {CLSID_CapturerVR10, "Talverne Capturer Class for VR10", &CreateCapturer<CCapturerVR10>},
    {CLSID_Vr10VideoRenderer, "Video Renderer", &CreateCardRenderer},
};
// The casts drop the functions' real type, so whoever looks an entry up by name must cast it back
// to a function without arguments that returns HRESULT before calling it.
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
// Objects in one source file are initialised in the order they are written, so the class and entry
// tables must stay above the record, and the record above its registration.
const ModuleRecord kModule{"IngestVr10.dll", kClasses, kEntries};
const ModuleRegistration kModuleRegistration{kModule};

}  // namespace


HRESULT CCapturerFactoryVR10::GetDeviceId(IMoniker*, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = GUID_NULL;
    // The card with the maker's own subsystem, else the bare chip; one that no driver took is as
    // good as none.
    std::string own = "VEN_11DE&DEV_6057&SUBSYS_7EFE";
    // The finished search text ends in SUBSYS_7EFEF00D.
    own += kVr10CardVendor;
    std::optional<PresentHardware> card = FindPresentHardware("PCI", own);
    // The bare chip is looked for only when the first search finds nothing. If the maker's card is
    // found with a problem flag, the next test fails the call and the second identifier is not
    // tried.
    if (!card)
        card = FindPresentHardware("PCI", "VEN_11DE&DEV_6057&SUBSYS_00000000");
    if (!card || (card->node_status & kDeviceNodeHasProblem))
        return E_FAIL;
    *device_id = CLSID_CapturerVR10;
    return S_OK;
}

const ModuleRecord& Vr10CaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& Vr10LibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
