#pragma once

// The capture libraries' shared factory: a library derives it once, says which capturer class serves
// a device (GetDeviceId) and whether it serves a device it cannot tell by name (CanSupportDevice), and
// the base creates and initialises the capturer. The registration writes the library's classes, its
// categories and the factory's "DeviceNameExpr" and "CapabilityMask".

#include <span>
#include <string_view>

#include "common/interfaces/capture.h"
#include "platform/object/module.h"
#include "platform/object/unknown.h"

namespace fw::capture {

class CCapturerFactory : public ComObject<ITlvnCaptureFactory> {
public:
    // Creates the class that GetDeviceId names, initialises it with `capturer_id` and the moniker and,
    // when `first_init` is set, runs its first initialisation. No capturer comes back on failure.
    HRESULT CreateCapturer(GUID capturer_id, IMoniker* moniker, LONG first_init,
                           ITlvnCaptureControl2** capturer) override;
};

// One class of a capture library as the registry describes it.
struct CaptureClassRegistration {
    CLSID clsid;
    std::string_view prog_word;         // "CapturerFactoryGeneric": ProgIDs "TlvnCapture.<word>" and ".2"
    std::string_view prog_description;  // the ProgIDs' description
    std::string_view class_description; // the class key's description
};

struct CaptureLibraryRegistration {
    std::string_view library_name;  // "IngestYuv"
    std::string_view module_file;   // "IngestYuv.dll"
    GUID app_id;
    GUID type_library;
    CaptureClassRegistration factory;
    std::string_view device_name_expression;  // empty: none written
    ULONG capability_mask;
    std::span<const CaptureClassRegistration> capturers;
};

// Writes the library's keys and its type library's ("<library name> 2.0 Type Library"); the factory
// joins the capture factory category and each capturer the capturer category. Unregistering removes
// the versioned ProgIDs, the class keys and the type library's key.
HRESULT RegisterCaptureLibrary(const CaptureLibraryRegistration& library);
HRESULT UnregisterCaptureLibrary(const CaptureLibraryRegistration& library);

// ---- what every capture library's module declares the same way

// The library's "DllRegisterServer" and "DllUnregisterServer", over its registration record.
template <const CaptureLibraryRegistration& kLibrary>
struct CaptureLibraryEntries {
    static HRESULT Register() { return RegisterCaptureLibrary(kLibrary); }
    static HRESULT Unregister() { return UnregisterCaptureLibrary(kLibrary); }
    static inline const NamedEntry kEntries[] = {
        {"DllRegisterServer", reinterpret_cast<FARPROC>(&Register)},
        {"DllUnregisterServer", reinterpret_cast<FARPROC>(&Unregister)}};
};

// A device a factory knows by a text of its friendly name.
struct NamedCapturer {
    std::string_view name;
    CLSID clsid;
};
// The class of the first entry whose name the moniker's "FriendlyName" contains (compared exactly, in
// the list's order: a longer name goes before one that it contains); GUID_NULL for none.
GUID CapturerForFriendlyName(IMoniker* moniker, std::span<const NamedCapturer> capturers);

}  // namespace fw::capture
