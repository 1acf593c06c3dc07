// The DV library's module record, class table and registration, its factory and its device lookup.

#include <cstring>

#include "capture/devices/dv/dv_capturer.h"
#include "common/graph/device_lookup.h"

namespace fw::capture {
namespace {

// Finds DV devices among the system's video inputs and serves the COM classes that capture from
// them. FindDvDevice walks the device category, filters by friendly name, then reads each
// candidate's device id to tell a Clipcase box from another DV device. The factory's GetDeviceId
// makes the same distinction for one moniker and answers with the class to create. The tables tie
// those class ids to their creators and to the registration data, so a class id has to agree in
// all of these places.
constexpr GUID kAppId = MakeGuid("{2E7B4D90-5C1A-4F63-9B28-7D0E3A6C1F45}");
constexpr GUID kTypeLibrary = MakeGuid("{86433D5D-EAD2-431C-A4B3-06002B87CA6D}");

// The names of the system's DV drivers: the one the library was made for, and this system's own.
constexpr const char* kDriverWords[] = {"Microsoft", "FireWire"};

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// A name must hold a driver word and a DV mark, with case respected: "Microsoft DV Camera" passes
// through " DV", while "Microsoft Camera" has no mark and fails. "Adaptec" rules a name out even
// when both are present.
bool IsDvDeviceName(const std::string& name) {
    bool driver = false;
    for (const char* word : kDriverWords)
        driver = driver || Contains(name, word);
    if (!driver || Contains(name, "Adaptec"))
        return false;
    return Contains(name, " DV") || Contains(name, "(DV") || Contains(name, "-DV") || Contains(name, "DV-");
}

template <class Capturer>
HRESULT CreateCapturer(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Aggregation is refused after *object has been cleared, so a caller that ignores the result
    // still finds null there.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* made = new (std::nothrow) Capturer();
    if (!made)
        return E_OUTOFMEMORY;
    // This temporary reference keeps the object alive while QueryInterface runs. The Release below
    // then leaves the caller holding the sole reference, or destroys the object when the interface
    // was refused.
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

HRESULT CreateFactory(IUnknown* outer, REFIID iid, void** object) {
    return CreatePlain<CCapturerFactoryBaseDV>(outer, iid, object);
}

const CaptureClassRegistration kCapturers[] = {
    {CLSID_CapturerDV, "CapturerDV", "Talverne Capturer Class for DV", "Talverne Capturer Class for DV"},
    {CLSID_CapturerEastmere, "CapturerEastmere", "Talverne Capturer Class for Clipcase DV",
     "Talverne Capturer Class for Clipcase DV"}};

// The name pattern in this record is separate from the tests in IsDvDeviceName; changing one does
// not change the other.
const CaptureLibraryRegistration kRegistration{
    "IngestDv",
    "IngestDv.dll",
    kAppId,
    kTypeLibrary,
    {CLSID_CapturerFactoryBaseDV, "CapturerFactoryBaseDV", "Talverne Capturer Factory for DV devices",
     "Talverne Capturer Factory for DV based devices"},
    "(Microsoft.*DV)|(DV.*Microsoft)|(Canon USB Video)|(FireWire.*DV)",
    kCapabilitiesDv,
    kCapturers};

HRESULT RegisterServer() {
    return RegisterCaptureLibrary(kRegistration);
}
HRESULT UnregisterServer() {
    return UnregisterCaptureLibrary(kRegistration);
}

// These class ids match the factory and capturers in kRegistration. A new capturer needs a row
// here to be created and one in kCapturers to be registered.
const ClassEntry kClasses[] = {
    {CLSID_CapturerFactoryBaseDV, "Talverne Capturer Factory for DV devices", &CreateFactory},
    {CLSID_CapturerDV, "Talverne Capturer Class for DV", &CreateCapturer<CCapturerDV>},
    {CLSID_CapturerEastmere, "Talverne Capturer Class for Clipcase DV", &CreateCapturer<CCapturerEastmere>},
};
// The cast drops the functions' type, so whoever looks an entry up must cast it back to a function
// without arguments that returns HRESULT before calling it.
const NamedEntry kEntries[] = {{"DllRegisterServer", reinterpret_cast<FARPROC>(&RegisterServer)},
                               {"DllUnregisterServer", reinterpret_cast<FARPROC>(&UnregisterServer)}};
const ModuleRecord kModule{"IngestDv.dll", kClasses, kEntries};
// Objects in one file are initialized in order of declaration, so this stays below the tables and
// the record that it refers to.
const ModuleRegistration kModuleRegistration{kModule};

// The unique identifier of the device a moniker names; false when it cannot be read.
bool ReadDeviceId(IMoniker* moniker, std::array<BYTE, 8>* id) {
    ComPtr<IAMExtDevice> device;
    if (!moniker ||
        FAILED(
            moniker->BindToObject(nullptr, nullptr, IAMExtDevice::kIid, device.ReleaseAndGetVoidAddress())) ||
        !device)
        return false;
    LPOLESTR text = nullptr;
    if (FAILED(device->get_ExternalDeviceID(&text)) || !text)
        return false;
    // The returned pointer is used as raw bytes, not as text: eight bytes are copied as they lie
    // in memory. The device allocated the block, so it is freed here with CoTaskMemFree.
    std::memcpy(id->data(), text, id->size());
    CoTaskMemFree(text);
    return true;
}

}  // namespace

// The company id must match and the byte at index 3 must be 0x08. Null counts as no match; other
// callers must pass at least as many bytes as are compared.
bool IsClipcaseId(const BYTE* id) {
    return id && std::memcmp(id, kClipcaseCompanyId.data(), kClipcaseCompanyId.size()) == 0 && id[3] == 0x08;
}

// With suitable devices at 1 and 3, a `preferred` that names the one at 3 gives 3, and one that
// matches neither gives 1. If nothing suits among four devices the result is 4, the first position
// MoveTo refused, so callers must test the index before using it.
int FindDvDevice(bool box_wanted, const std::string& preferred) {
    DeviceLookup devices(CLSID_VideoInputDeviceCategory);
    int first = -1;
    int index = 0;
    for (; devices.MoveTo(index); ++index) {
        if (!IsDvDeviceName(devices.GetFriendlyName()))
            continue;
        ComPtr<IMoniker> moniker;
        std::array<BYTE, 8> id{};
        // A device whose id cannot be read is skipped whichever kind is wanted, since it cannot be
        // told which kind it is.
        if (!devices.GetMoniker(&moniker) || !ReadDeviceId(moniker.Get(), &id) ||
            IsClipcaseId(id.data()) != box_wanted)
            continue;
        if (!preferred.empty() && MonikerDisplayName(moniker.Get()) == preferred)
            return index;
        if (first < 0)
            first = index;
    }
    return first >= 0 ? first : index;
}

HRESULT CCapturerFactoryBaseDV::GetDeviceId(IMoniker* moniker, GUID* device_id) {
    if (!device_id)
        return E_POINTER;
    *device_id = CLSID_CapturerDV;
    std::array<BYTE, 8> id{};
    // A null moniker or an unreadable id is no error here: the general DV class set above stands
    // and the call still returns S_OK.
    if (ReadDeviceId(moniker, &id) && IsClipcaseId(id.data()))
        *device_id = CLSID_CapturerEastmere;
    return S_OK;
}

const ModuleRecord& DvCaptureModule() {
    return kModule;
}
const CaptureLibraryRegistration& DvLibraryRegistration() {
    return kRegistration;
}

}  // namespace fw::capture
