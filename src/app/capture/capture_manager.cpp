/*
 * Keeps the process's list of capture devices and decides which one is current. The first
 * GetCaptureManager call probes the hardware, then UpdateCapturers fills the list and hands its
 * choice to SetCurrentCapturer, which moves the settings, the capture window and the open tool
 * over to it. The list alone owns the capturers; the current and selected ones are bare pointers
 * that must be cleared or replaced before their entry goes. The probe results and the manager
 * pointer are shared by the free functions here.
 */
#include "app/capture/capture_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/capturer_vr_vfw.h"
#include "app/capture/capture_link.h"
#include "app/capture/capture_machine.h"
#include "app/capture/capture_window_link.h"
#include "app/capture/capturer_tlvncap.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/model/movie_format.h"
#include "app/tools/toolbox.h"
#include "platform/graph/capture_devices.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

std::atomic<bool> g_probed{false};
bool g_vr10_present = false;
bool g_corvo_present = false;

std::string Upper(std::string text) {
    // The parameter is unsigned char because std::toupper is undefined for negative values, which
    // a plain char above 127 can give.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The voice-over recording tool's id in the toolbox.
constexpr int kVoiceoverToolId = 6;

bool IsVoiceoverToolOpen() {
    Toolbox* toolbox = GetToolbox(false);
    return toolbox && toolbox->GetCurrentToolId() == kVoiceoverToolId;
}

// Null until GetCaptureManager makes the manager, and again once it is destroyed.
CaptureManager* g_manager = nullptr;

}  // namespace

const CaptureHardwareIds& GetCaptureHardwareIds() {
    static const CaptureHardwareIds ids;
    return ids;
}

// The device tree as the device enumerator lists it: every present device's hardware identifiers,
// each filed under its bus ("PCI\...", "1394\..."). The class narrows nothing here: a bus names the
// kind of device well enough for these probes.
bool CaptureManager::FindHardware(const GUID* /*class_guid*/, const std::string& enumerator,
                                  const std::string& fragment, int property) {
    // Only property 1 can be searched; any other value is traced and answered as not present.
    if (property != 1) {
        TracePrintf("CaptureManager: Error in GetDeviceRegistryProperty\n");
        return false;
    }
    // An enumerator "pci" becomes the prefix "PCI\", so an identifier starting "1394\" is passed
    // over. An empty enumerator leaves the prefix empty and every bus is searched.
    const std::string prefix = enumerator.empty() ? std::string() : Upper(enumerator) + "\\";
    for (const std::string& id : graph::PresentHardwareIds()) {
        const std::string upper = Upper(id);
        if (!prefix.empty() && upper.rfind(prefix, 0) != 0)
            continue;
        // Only the identifier was upper-cased, so a fragment holding lower-case letters never
        // matches.
        if (upper.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

// The flag is set before the search, so the probes run once per process, even if a second manager
// is made later. A device plugged in afterwards does not change the two results.
void RunCapturePresenceProbes() {
    if (g_probed.exchange(true))
        return;
    const CaptureHardwareIds& ids = GetCaptureHardwareIds();
    // Either subsystem value after the same vendor and device pair counts as the card.
    g_vr10_present =
        CaptureManager::FindHardware(nullptr, "PCI", "VEN_11DE&DEV_6057&SUBSYS_" + ids.vr10_subsystem, 1) ||
        CaptureManager::FindHardware(nullptr, "PCI", "VEN_11DE&DEV_6057&SUBSYS_00000000", 1);
    g_corvo_present =
        CaptureManager::FindHardware(nullptr, "1394", "TALVERNE_SYSTEMS&FRAMEWELL_CORVO_ANALOG_OUT", 1) ||
        CaptureManager::FindHardware(nullptr, "1394", ids.vendor_1394, 1);
}

bool IsVr10CardPresent() {
    return g_vr10_present;
}
bool IsCorvoAnalogOutPresent() {
    return g_corvo_present;
}

bool HasOwn1394Adapter() {
    const CaptureHardwareIds& ids = GetCaptureHardwareIds();
    for (const std::string& vendor : {ids.pci_vendor_first, ids.pci_vendor_second}) {
        for (const std::string& id : graph::PresentHardwareIds()) {
            // Only adapters of the 1394 class: the tree files them under the PCI bus with the
            // class's own device mark.
            const std::string upper = Upper(id);
            // All three marks must stand in the same identifier string; a match spread over two
            // strings of one device does not count.
            if (upper.rfind("PCI\\", 0) == 0 && upper.find("VEN_" + vendor) != std::string::npos &&
                upper.find("CC_0C00") != std::string::npos)
                return true;
        }
    }
    return false;
}

CaptureManager::CaptureManager() {
    RunCapturePresenceProbes();
}

// The bare pointers are cleared before the list lets its capturers go, so code that asks for the
// current capturer during their release gets null instead of a dying object.
CaptureManager::~CaptureManager() {
    CapturerTlvnCap::ReleaseTlvnCapture();
    _current = nullptr;
    _selected = nullptr;
    _capturers.clear();
    if (g_manager == this)
        g_manager = nullptr;
}

// The pointer is borrowed from the list: UpdateCapturers drops every entry but the current one, so
// callers should not keep it across a rebuild without a reference of their own.
Capturer* CaptureManager::GetCapturerAt(int index) const {
    if (index < 0 || index >= GetCapturerCount())
        return nullptr;
    return _capturers[static_cast<size_t>(index)].Get();
}

Capturer* CaptureManager::FindCapturer(const std::string& name, const GUID& device_type) const {
    const bool any_type = IsEqualGUID(device_type, GUID{});
    // List order settles duplicates. After a rebuild the kept current capturer stands first, so it
    // wins over a newly found one of the same name and type.
    for (const auto& capturer : _capturers)
        if (capturer->GetName() == name &&
            (any_type || IsEqualGUID(capturer->GetDeviceTypeId(), device_type)))
            return capturer.Get();
    return nullptr;
}

Capturer* CaptureManager::FindCapturerByClass(const CRuntimeClass* run_time_class) const {
    for (const auto& capturer : _capturers)
        if (capturer->IsKindOf(run_time_class))
            return capturer.Get();
    return nullptr;
}

Capturer* CaptureManager::FindCapturerById(const GUID& device_type) const {
    for (const auto& capturer : _capturers)
        if (IsEqualGUID(capturer->GetDeviceTypeId(), device_type))
            return capturer.Get();
    return nullptr;
}

// The order of the list decides, not the order of the tests. UpdateCapturers appends engine
// capturers before boards and cards, so on a fresh list a hardware engine capturer is preferred.
Capturer* CaptureManager::FindPreferredCapturer() const {
    for (const auto& capturer : _capturers)
        if ((capturer->IsKindOf(RUNTIME_CLASS(CapturerTlvnCap)) && capturer->IsHardwareCapturer()) ||
            capturer->IsKindOf(RUNTIME_CLASS(CapturerHAL)) ||
            capturer->IsKindOf(RUNTIME_CLASS(CapturerVrVfw)))
            return capturer.Get();
    return nullptr;
}

void CaptureManager::AddEngineCapturers() {
    ITlvnCaptureManager2* engine = CapturerTlvnCap::GetTlvnCapture();
    if (!engine)
        return;
    ComPtr<ITlvnCaptureEnumerator> enumerator;
    if (FAILED(engine->QueryInterface(ITlvnCaptureEnumerator::kIid,
                                      reinterpret_cast<void**>(enumerator.GetAddressOf()))) ||
        !enumerator)
        return;
    enumerator->Reset();
    auto* current = DynamicDowncast<CapturerTlvnCap>(_current);
    for (;;) {
        ComPtr<ITlvnCaptureControl2> control;
        // FAILED does not catch S_FALSE, the usual COM answer at the end of an enumeration, so the
        // null test is needed to end the loop as well.
        if (FAILED(enumerator->Next(control.GetAddressOf())) || !control)
            break;
        // The current capturer survived the rebuild and already stands for its device, so that
        // device is skipped by its identifier. If the identifier cannot be read, the device is
        // added.
        if (current) {
            GUID id{};
            if (SUCCEEDED(control->get_Id(&id)) && IsEqualGUID(id, current->GetCapturerId()))
                continue;
        }
        _capturers.emplace_back(new CapturerTlvnCap(control.Get()));
    }
}

// Works in three steps: drop every entry except the current one, append what is found now, then
// settle the current capturer and its audio input. Keeping the current object lets a rebuild leave
// the device in use undisturbed.
void CaptureManager::UpdateCapturers() {
    const RefPtr<Capturer> keep(_current);
    for (auto it = _capturers.begin(); it != _capturers.end();) {
        if (it->Get() == _current) {
            ++it;
            continue;
        }
        // Must come before the erase, which may destroy the object that the selected pointer
        // refers to.
        if (_selected == it->Get())
            _selected = nullptr;
        (*it)->ReleaseInterfaces();
        it = _capturers.erase(it);
    }
    AddEngineCapturers();
    // The boards of the hardware-abstraction server, and the VR10 card when its old capture server
    // is installed beside it.
    if (CapturerHAL::IsHardwarePresent(nullptr) && !FindCapturerByClass(RUNTIME_CLASS(CapturerHAL)))
        _capturers.emplace_back(new CapturerHAL);
    if (IsVr10CardPresent() && !FindCapturerByClass(RUNTIME_CLASS(CapturerVrVfw))) {
        RefPtr<CapturerVrVfw> card = new CapturerVrVfw;
        // If the server was not created, the new object is released at the end of this block and
        // never joins the list.
        if (card->GetServer().IsCreated())
            _capturers.emplace_back(card.Get());
    }
    // With neither of these two types found, a DV capturer is added that has no engine control
    // behind it. It is left out when the card is listed both through its old server and through
    // the engine and no analog output was found.
    if (!FindCapturerById(CLSID_CapturerDV) && !FindCapturerById(CLSID_CapturerMicroMV)) {
        const bool two_vr10 = FindCapturerByClass(RUNTIME_CLASS(CapturerVrVfw)) &&
                              FindCapturerById(CLSID_CapturerVR10) && !IsCorvoAnalogOutPresent();
        if (!two_vr10)
            _capturers.emplace_back(new CapturerTlvnCap(CLSID_CapturerDV, 0));
    }

    Settings* settings = GetSettings();
    // The choice falls in this order: the capturer already current, the device saved in the
    // settings, the preferred one, the first in the list.
    Capturer* chosen = _current;
    std::string audio_device, audio_input;
    if (!chosen) {
        if (settings)
            chosen = FindCapturer(settings->GetVideoDevice(), settings->GetVideoDeviceType());
        if (chosen && settings) {
            // The saved audio device is taken only along with the saved video device; for any
            // other choice both strings stay empty and are filled from the capturer below.
            audio_device = settings->GetAudioDevice();
            audio_input = settings->GetAudioInput();
        } else {
            chosen = FindPreferredCapturer();
            if (!chosen && !_capturers.empty())
                chosen = _capturers.front().Get();
        }
    }
    // With an empty list there is no current capturer, and the settings keep the saved device for
    // a later run.
    if (!chosen)
        return;
    SetCurrentCapturer(chosen, false);

    Capturer* current = _current;
    // An empty name falls back to the capturer's own device, and if that is empty too, to its
    // default input. For example, nothing saved and a capturer reporting "Line" ends in
    // SetAudioDevice with "Line".
    if (audio_device.empty()) {
        audio_device = current->GetAudioDevice();
        audio_input = current->GetAudioInput();
    }
    if (audio_device.empty()) {
        current->SelectDefaultAudioInput();
        audio_device = current->GetAudioDevice();
        audio_input = current->GetAudioInput();
    } else {
        current->SetAudioDevice(audio_device, audio_input);
    }
    // Read back from the capturer, so the settings hold what it reports after the change and not
    // what was asked for.
    if (settings) {
        settings->SetAudioDevice(current->GetAudioDevice());
        settings->SetAudioInput(current->GetAudioInput());
    }
}

void CaptureManager::SetCurrentCapturer(Capturer* capturer, bool reactivate) {
    if (!capturer)
        return;
    Settings* settings = GetSettings();
    // Without settings the capturer's own standard is used, so the comparisons below find no
    // change.
    const int settings_standard = settings ? settings->GetVideoStandard() : capturer->GetVideoStandard();
    // The selection follows even when the early return below leaves the current capturer as it is.
    _selected = capturer;
    if (capturer == _current && capturer->GetVideoStandard() == settings_standard)
        return;

    // During start-up neither the capture window nor the toolbox is touched, whatever the mode.
    const std::optional<AppMode> mode = ApplicationMode();
    const bool initialising = CaptureMachine::IsApplicationInitializing();
    const bool capture_mode = !initialising && mode == AppMode::kCapture;
    const bool voiceover_open = !initialising && mode == AppMode::kEdit && IsVoiceoverToolOpen();
    const bool reactivate_window = capture_mode && reactivate;

    // On the first choice this makes a current capturer available to whatever the calls below ask,
    // such as the default answers of the capture link.
    if (!_current)
        _current = capturer;
    if (capture_mode)
        if (CaptureWindowLink* window = GetCaptureWindowLink(true))
            window->Deactivate(false);

    // Has to be worked out before the next lines store the new standard; afterwards the two would
    // always agree.
    const bool standard_changed = settings_standard != capturer->GetVideoStandard();
    if (settings) {
        settings->SetVideoStandard(capturer->GetVideoStandard());
        capturer->SetWideScreen(settings->IsCaptureWideScreen());
    }
    _current = capturer;
    capturer->OnSelected();

    if (settings) {
        // Defaults are written only when the name, type or standard differs from the settings.
        // Choosing the saved device again at start-up thus keeps the user's picture values and
        // format.
        const bool changed = capturer->GetName() != settings->GetVideoDevice() ||
                             !IsEqualGUID(capturer->GetDeviceTypeId(), settings->GetVideoDeviceType()) ||
                             standard_changed;
        if (changed) {
            settings->SetVideoDevice(capturer->GetName());
            settings->SetVideoDeviceType(capturer->GetDeviceTypeId());
            settings->SetVideoBrightness(capturer->GetBrightnessDefault());
            settings->SetVideoContrast(capturer->GetContrastDefault());
            settings->SetVideoSharpness(capturer->GetSharpnessDefault());
            settings->SetVideoHue(capturer->GetHueDefault());
            settings->SetVideoSaturation(capturer->GetSaturationDefault());
            const int index = capturer->GetDefaultFormatIndex();
            settings->SetCaptureFormatIndex(index);
            settings->SetPreviewIndex(capturer->GetDefaultPreviewIndex());
            MovieFormat format;
            capturer->GetFormatPreset(format, index);
            settings->SaveCaptureFormat(format);
        }
    }

    // Switching to DV puts the other device, if listed, on input 7; making that device itself
    // current puts it back on input 0.
    if (IsEqualGUID(capturer->GetDeviceTypeId(), CLSID_CapturerDV)) {
        if (Capturer* box = FindCapturerById(CLSID_CapturerEastmere))
            box->SelectVideoInput(7);
    } else if (IsEqualGUID(capturer->GetDeviceTypeId(), CLSID_CapturerEastmere)) {
        capturer->SelectVideoInput(0);
    }

    // Comes last, so the window starts on the new capturer with its settings in place. With
    // `reactivate` false, a window taken down above stays down on return.
    if (reactivate_window)
        if (CaptureWindowLink* window = GetCaptureWindowLink(true))
            window->Activate(true);
    if (voiceover_open)
        if (Toolbox* toolbox = GetToolbox(false))
            toolbox->RefreshCurrentTool();
}

CaptureManager* GetCaptureManager() {
    if (!g_manager) {
        InstallCaptureLink();
        // The pointer is set before the list is filled, because code reached from UpdateCapturers
        // may ask for the current capturer; otherwise it would find no manager, or start making a
        // second one.
        g_manager = new CaptureManager;
        g_manager->UpdateCapturers();
    }
    return g_manager;
}

void DestroyCaptureManager() {
    delete g_manager;
    g_manager = nullptr;
}

// With `create` true the first call runs the whole device search; pass false where a mere question
// must not set that off. The result can be null either way, as the list may be empty.
Capturer* GetCurrentCapturer(bool create) {
    CaptureManager* manager = create ? GetCaptureManager() : g_manager;
    return manager ? manager->GetCurrentCapturer() : nullptr;
}

}  // namespace fw
