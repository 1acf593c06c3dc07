#pragma once

#include <string>
#include <vector>

#include "app/capture/capturer.h"
#include "platform/archive/object.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The capturer class identifiers that the capture manager knows by name (those of the capture
// libraries, as an engine capturer reports its device type).
inline constexpr GUID CLSID_CapturerDV = MakeGuid("{0CF4DBB2-DA36-4BB0-80D5-2BFD61A8CEEB}");
inline constexpr GUID CLSID_CapturerEastmere = MakeGuid("{34AABAFD-57C0-4F36-998B-D8B78701C903}");
inline constexpr GUID CLSID_CapturerMicroMV = MakeGuid("{57414B1F-40C5-4985-BC63-C4634A9CB4AE}");
inline constexpr GUID CLSID_CapturerVR10 = MakeGuid("{E68DB32F-6589-4A8B-83AE-21F9A1A71A8A}");

// The list of capture devices that the program can drive, the current one among them and the one
// the capture options pages are configuring. The device choice survives restarts in the settings
// ("Video device", "Video device type"). One per process, made by the application on first use;
// every window reaches the capture device only through it.
//
// The list holds the capturers' references; the current and selected capturers are plain pointers
// into it. UI thread only.
class CaptureManager : public CObject {
public:
    CaptureManager();
    ~CaptureManager() override;
    CaptureManager(const CaptureManager&) = delete;
    CaptureManager& operator=(const CaptureManager&) = delete;

    Capturer* GetCurrentCapturer() const { return _current; }
    Capturer* GetSelectedCapturer() const { return _selected; }
    void SetSelectedCapturer(Capturer* capturer) { _selected = capturer; }
    int GetCapturerCount() const { return static_cast<int>(_capturers.size()); }
    // Null for an index outside the list.
    Capturer* GetCapturerAt(int index) const;

    // By exact name and, unless `device_type` is the null GUID, device type; first match.
    Capturer* FindCapturer(const std::string& name, const GUID& device_type) const;
    // The first member of `run_time_class` or a class derived from it.
    Capturer* FindCapturerByClass(const CRuntimeClass* run_time_class) const;
    Capturer* FindCapturerById(const GUID& device_type) const;
    // The first hardware engine capturer, board capturer or card capturer.
    Capturer* FindPreferredCapturer() const;

    // Rebuilds the list (keeping the current capturer's object), then settles the current capturer
    // and its audio input.
    void UpdateCapturers();
    // Appends one engine capturer for each device of the capture engine.
    void AddEngineCapturers();
    // Makes `capturer` (a member of the list) current; `reactivate` brings the capture window back
    // up on it when the program is in capture mode.
    void SetCurrentCapturer(Capturer* capturer, bool reactivate);

    // Whether a device whose hardware identifiers hold `fragment` (upper case) is present. The class
    // and the enumerator narrow the search as the device tree files it; `property` names the
    // identifier list searched (1: hardware identifiers).
    static bool FindHardware(const GUID* class_guid, const std::string& enumerator,
                             const std::string& fragment, int property);

private:
    std::vector<RefPtr<Capturer>> _capturers;
    Capturer* _current = nullptr;
    Capturer* _selected = nullptr;
};

// The application's capture manager, made and filled on the first call.
CaptureManager* GetCaptureManager();
// At exit: the manager and every capturer go.
void DestroyCaptureManager();
// The current capturer; with `create` false, null while the manager does not exist yet.
Capturer* GetCurrentCapturer(bool create = true);

// What the hardware probes found when the capture manager was first made.
bool IsVr10CardPresent();
bool IsCorvoAnalogOutPresent();
// Whether one of the maker's own 1394 adapters is in the machine (asked afresh each time).
bool HasOwn1394Adapter();
// Runs the presence probes once (the capture manager's creation does; later calls do nothing).
void RunCapturePresenceProbes();

// The hardware identifiers of the maker's own devices (upper-case hexadecimal text).
struct CaptureHardwareIds {
    std::string vr10_subsystem = "1B3C0010";
    std::string vendor_1394 = "0B3C";
    std::string pci_vendor_first = "11DE";
    std::string pci_vendor_second = "1B3C";
};
const CaptureHardwareIds& GetCaptureHardwareIds();

}  // namespace fw
