/*
 * Gathers the outputters for the devices at hand and keeps track of which one is current.
 * GetOutputManager makes the single manager on first use and has BuildList fill it by matching the
 * capture manager's engine capturers against a table and the board outputters, then adding the
 * screen and the settings-driven devices. GetOutputter settles the choice lazily and passes it to
 * SetCurrent, which records the type in the settings, calls the installed handler and refreshes
 * the volume display. The manager and the handler are file-level state without locking.
 */
#include "app/capture/output_manager.h"

#include <memory>

#include "app/capture/boards/board_outputters.h"
#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/capturer_vr_vfw.h"
#include "app/capture/boards/outputter_hal.h"
#include "app/capture/boards/outputter_vr.h"
#include "app/capture/capture_link.h"
#include "app/capture/capture_manager.h"
#include "app/capture/capturer_tlvncap.h"
#include "app/capture/outputter_corvo.h"
#include "app/capture/outputter_dv.h"
#include "app/capture/outputter_kiv.h"
#include "app/capture/outputter_vga.h"
#include "app/export/conformer.h"
#include "app/export/movie_maker_wnd.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "common/graph/device_lookup.h"
#include "platform/graph/capture_devices.h"

namespace fw {
namespace {

std::unique_ptr<OutputManager> g_manager;
// Kept apart from the manager, so a handler may be installed before the manager exists and stays
// installed after DestroyOutputManager.
CurrentOutputterHandler g_handler = nullptr;

// The outputter that plays out to the device an engine capturer of this class captures from, when
// such a device is there to take it (the engine offers its capturer classes with or without one).
struct DeviceOutputter {
    // Compared with the capturer's GetDeviceTypeId in BuildList; a row counts only when this id
    // matches and its present function finds the device.
    GUID capturer;
    Outputter* (*create)(const GUID& capturer);
    bool (*present)();
};

// The unused parameter gives every instance the signature of DeviceOutputter::create. The new
// object is handed over raw, and BuildList puts it straight into a RefPtr.
template <class T>
Outputter* Make(const GUID&) {
    return new T;
}

// Looks by device class first and by the friendly name second, the same two tests in the same
// order as OutputterDv1394::AddDeviceFilter. Keep the two alike, or a device could be listed that
// the graph then cannot find.
bool DvDevicePresent() {
    DeviceLookup camcorders(CLSID_VideoInputDeviceCategory);
    if (camcorders.FindDvDevice(CLSID_CapturerDV))
        return true;
    DeviceLookup named(CLSID_VideoInputDeviceCategory);
    return named.FindByName("DVcam Capture");
}

bool EastmerePresent() {
    DeviceLookup boxes(CLSID_VideoInputDeviceCategory);
    return boxes.FindDvDevice(kEastmereDeviceKind);
}

bool MicroMvPresent() {
    DeviceLookup camcorders(CLSID_VideoInputDeviceCategory);
    return camcorders.FindTapeOrTransportDevice();
}

const DeviceOutputter kDeviceOutputters[] = {
    {CLSID_CapturerDV, &Make<OutputterDv1394>, &DvDevicePresent},
    {CLSID_CapturerEastmere, &Make<OutputterEastmere>, &EastmerePresent},
    {CLSID_CapturerMicroMV, &Make<OutputterKiv1394>, &MicroMvPresent},
};

}  // namespace

void OutputManager::BuildList() {
    // _current points into the list without a reference of its own, so it is cleared together with
    // the list.
    _outputters.clear();
    _current = nullptr;

    // One outputter for each engine capturer whose device also takes a movie, in the capturers' order.
    CaptureManager* capture = GetCaptureManager();
    if (capture) {
        capture->UpdateCapturers();
        for (int index = 0; index < capture->GetCapturerCount(); ++index) {
            // A capturer of another class, or a null entry, gives null from the cast and is passed
            // over.
            auto* engine = dynamic_cast<CapturerTlvnCap*>(capture->GetCapturerAt(index));
            if (!engine)
                continue;
            const GUID& id = engine->GetDeviceTypeId();
            // The id is compared first, so the device enumeration behind present runs just for a
            // matching row.
            for (const DeviceOutputter& entry : kDeviceOutputters)
                if (entry.capturer == id && entry.present())
                    if (Outputter* outputter = entry.create(id))
                        _outputters.emplace_back(outputter);
            // The boxes and cards that play a movie out through their own filters.
            if (Outputter* outputter = CreateBoardOutputter(id))
                _outputters.emplace_back(outputter);
        }
    }
    // The screen needs no hardware and is always there.
    _outputters.emplace_back(new OutputterVGA);

    Settings* settings = GetSettings();
    // With the setting at a non-zero value the three outputters below are listed whatever hardware
    // is found; it defaults to 0.
    const bool all_devices =
        settings &&
        settings->GetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(), "All devices", 0, false);
    if (all_devices || IsCorvoAnalogOutPresent())
        _outputters.emplace_back(new OutputterCorvo);
    if (all_devices || (capture && capture->FindCapturerByClass(RUNTIME_CLASS(CapturerVrVfw))))
        _outputters.emplace_back(new OutputterVrVfw);
    if (all_devices || (capture && capture->FindCapturerByClass(RUNTIME_CLASS(CapturerHAL))))
        _outputters.emplace_back(new OutputterHAL);
}

Outputter* OutputManager::GetOutputter() {
    if (_outputters.empty())
        BuildList();
    if (!_current) {
        Settings* settings = GetSettings();
        // A stored type whose device is not in the list gives null. With 8 (kEastmere) stored and
        // no such outputter listed, the current capturer's preferred type is tried next, then the
        // screen.
        Outputter* chosen = settings ? FindByType(settings->GetMakeVideoDevice()) : nullptr;
        if (!chosen)
            if (Capturer* capturer = GetCurrentCapturer(false))
                chosen = FindByType(capturer->GetPreferredOutputType());
        if (!chosen)
            chosen = FindByType(Outputter::kScreen);
        // Going through SetCurrent means that a fallback is written to the settings too, in place
        // of the stored type.
        SetCurrent(chosen);
    }
    return _current;
}

void OutputManager::SetCurrent(Outputter* outputter) {
    // Choosing the current outputter again does nothing: no settings write, no handler call.
    if (outputter == _current)
        return;
    _current = outputter;
    // Null has no type to store, so the settings keep the last one, while the handler below is
    // still called with null.
    if (outputter)
        if (Settings* settings = GetSettings())
            settings->SetMakeVideoDevice(outputter->GetType());
    if (g_handler)
        g_handler(outputter);
    // Comes last, when _current and the settings already hold the new choice.
    if (Conformer* conformer = GetCurrentConformer(false))
        conformer->UpdateVolumeDisplay();
}

Outputter* OutputManager::GetAt(int index) const {
    // The negative test must precede the cast below, where -1 would turn into a huge index.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return _outputters[static_cast<size_t>(index)].Get();
}

// The first match in list order wins when two outputters share a type.
Outputter* OutputManager::FindByType(int type) const {
    for (const auto& outputter : _outputters)
        if (outputter->GetType() == type)
            return outputter.Get();
    return nullptr;
}

Outputter* OutputManager::FindByName(const std::string& name) const {
    for (const auto& outputter : _outputters)
        if (outputter->GetName() == name)
            return outputter.Get();
    return nullptr;
}

// Asking for the type can build the list and settle the current device, because it goes through
// GetOutputter. The 0 returned without an outputter is also the value of kDv1394.
int OutputManager::GetCurrentType() {
    Outputter* outputter = GetOutputter();
    return outputter ? outputter->GetType() : 0;
}

OutputManager* GetOutputManager() {
    if (!g_manager) {
        InstallCaptureLink();
        // The pointer is set before BuildList runs, so a call to GetOutputManager from within the
        // building gets this manager instead of making a second.
        g_manager = std::make_unique<OutputManager>();
        g_manager->BuildList();
    }
    return g_manager.get();
}

void SetCurrentOutputterHandler(CurrentOutputterHandler handler) {
    g_handler = handler;
}

OutputManager* FindOutputManager() {
    return g_manager.get();
}

void DestroyOutputManager() {
    g_manager.reset();
}

}  // namespace fw
