/*
 * Finds the board through the hardware-abstraction server and looks after the one shared HAL
 * object of the process. The presence test lists the capture devices, remembers the count and
 * display name, and switches the shared object to active when it found a board. From then on
 * SetSharedHalMode moves that object between its modes, with the current mode, root and object
 * held in the globals below. The remaining functions are helpers for levels, peaks and waiting
 * that depend only on their arguments or the settings.
 */
#include "app/capture/boards/hal_shared.h"

#include "app/capture/boards/capturer_hal.h"
#include "app/capture/boards/hal_ids.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// The shared HAL object and the root that made it.
int g_mode = kHalReleased;
ComPtr<IKALRoot> g_shared_root;
ComPtr<IKALObject> g_shared_object;

// What the presence test learnt: -1 until the server answered once.
int g_device_count = -1;
std::string g_display_name = "Framewell Kanto";

bool ContainsText(const std::string& name, const char* text) {
    return name.find(text) != std::string::npos;
}

}  // namespace

int HalPreviewMode() {
    Settings* settings = GetSettings();
    const int mode = settings ? settings->GetInt(HKEY_CURRENT_USER, Settings::GetPreferencesSection(),
                                                 "Preview Mode", 1, false)
                              : 1;
    return mode == 0 ? 0 : mode == 1 ? 1 : 2;
}

// The louder side is the reference: left 30 and right 50 give 100 - 60 = 40, and swapped they give
// -40. This undoes the sum in the HALAudioMixer constructor. Equal levels return first, which also
// covers 0 and 0, so the divisor is the larger level and can't be zero.
double HalBalance(unsigned left, unsigned right) {
    if (left == right)
        return 0;
    if (right > left)
        return 100.0 - double(left) * 100.0 / double(right);
    return double(right) * 100.0 / double(left) - 100.0;
}

void ReadHalPeaks(IKALObject* system, int& left, int& right) {
    left = right = 0;
    if (!system)
        return;
    double minimum = 0, maximum = 100;
    ComPtr<IKALParameterInfo> info;
    if (SUCCEEDED(system->GetParameterInfo(&info)) && info)
        if (FAILED(info->GetRange(hal_id::kLeftPeak, 0, 0, &minimum, &maximum, 0))) {
            minimum = 0;
            maximum = 100;
        }
    // Starting at the minimum makes a peak that the system doesn't write come out as 0 percent.
    double l = minimum, r = minimum;
    system->GetParameter(hal_id::kLeftPeak, &l);
    system->GetParameter(hal_id::kRightPeak, &r);
    // An empty or reversed range becomes 1 to avoid dividing by zero. With a range of 0 to 200, a
    // peak of 50 gives 25.
    const double range = maximum > minimum ? maximum - minimum : 1;
    left = static_cast<int>((l - minimum) / range * 100);
    right = static_cast<int>((r - minimum) / range * 100);
}

ComPtr<IKALRoot> CreateKalRoot() {
    ComPtr<IKALRoot> root;
    if (FAILED(CoCreateInstance(hal::kClsidRoot, nullptr, CLSCTX_INPROC_SERVER, IKALRoot::kIid, &root)))
        return nullptr;
    return root;
}

// The entry counts as valid only after the last step, reading the name. An earlier failure leaves
// it invalid, though the ids may already be filled in.
void CHALSetupDevice::Fill(IKALRoot* root, IKALDevice* entry) {
    _valid = false;
    if (!root || !entry || FAILED(entry->GetIds(&_class_id, &_instance_id, &_index)))
        return;
    ComPtr<IUnknown> created;
    if (FAILED(root->CreateObject(_class_id, &created, static_cast<int>(_index))) || !created)
        return;
    ComPtr<IKALObject> device;
    if (FAILED(created.As(&device)) || !device)
        return;
    char16_t buffer[1024] = {};
    ULONG size = 1024;
    if (SUCCEEDED(device->GetStringParameter(hal_id::kDeviceName, buffer, &size))) {
        // Ends the text even if the name took up the whole buffer, since the conversion reads up
        // to the first zero.
        buffer[1023] = 0;
        _name = Utf16ToUtf8(std::u16string_view(buffer));
        _valid = true;
    }
}

CHALSetupDeviceSelector::CHALSetupDeviceSelector(IKALRoot* root, const GUID& device_class) {
    ComPtr<IKALDeviceEnum> devices;
    if (!root || FAILED(root->EnumDevices(&devices)) || !devices)
        return;
    // The walk goes on while IsDone answers S_OK and ends at any other answer.
    for (devices->Reset(); devices->IsDone() == S_OK; devices->Next()) {
        ComPtr<IKALDevice> entry;
        if (FAILED(devices->Current(&entry)) || !entry)
            continue;
        GUID class_id{}, instance{};
        unsigned index = 0;
        if (FAILED(entry->GetIds(&class_id, &instance, &index)) || class_id != device_class)
            continue;
        auto device = std::make_unique<CHALSetupDevice>();
        device->Fill(root, entry.Get());
        const std::string name = device->GetName();
        // Either text is enough, and case matters. Since other devices are left out, a position in
        // this list is not the server's index; that one is kept in the device.
        if (device->IsValid() && (ContainsText(name, "DV") || ContainsText(name, "Veltro"))) {
            TracePrintf("CHALSetupDeviceSelector::CHALSetupDeviceSelector - Found: %s\n", name.c_str());
            _devices.push_back(std::move(device));
        }
    }
}

HRESULT CHALSetupDeviceSelector::GetDeviceIds(GUID& class_id, GUID& instance_id, unsigned& index,
                                              int i) const {
    const CHALSetupDevice* device = GetDevice(i);
    if (!device)
        return E_FAIL;
    class_id = device->GetClassId();
    instance_id = device->GetInstanceId();
    index = device->GetIndex();
    return S_OK;
}

const CHALSetupDevice* CHALSetupDeviceSelector::GetDevice(int i) const {
    if (i < 0 || i >= GetCount())
        return nullptr;
    return _devices[static_cast<size_t>(i)].get();
}

int GetSharedHalMode() {
    return g_mode;
}

bool SetSharedHalMode(int mode) {
    if (mode == g_mode)
        return true;
    // Modes above 3 are only recorded; the shared object is not touched.
    if (mode > kHalResumed) {
        g_mode = mode;
        return true;
    }
    if (mode == kHalActive || mode == kHalResumed) {
        const bool allowed = mode == kHalActive ? (g_mode == kHalReleased || g_mode == kHalSuspended)
                                                : g_mode == kHalSuspended;
        if (!allowed)
            return false;
        // Root and object are made together on first use and survive a suspend, so resuming finds
        // them here. If the object can't be made, the root goes too, the mode stays as it was and
        // a later call starts afresh.
        if (!g_shared_root) {
            g_shared_root = CreateKalRoot();
            if (!g_shared_root)
                return false;
            ComPtr<IUnknown> created;
            if (FAILED(g_shared_root->CreateObject(hal_id::kSharedObject, &created, 0)) || !created)
                if (FAILED(g_shared_root->CreateObject(hal_id::kSharedObjectFallback, &created, 0)))
                    created.Reset();
            if (created)
                created.As(&g_shared_object);
            if (!g_shared_object) {
                g_shared_root.Reset();
                return false;
            }
        }
        if (g_shared_object) {
            g_shared_object->Prepare();
            // For this parameter 0 means active and 1 inactive, so a failed start marks the object
            // inactive again.
            g_shared_object->SetParameter(hal_id::kEnable, 0);
            if (FAILED(g_shared_object->Start()))
                g_shared_object->SetParameter(hal_id::kEnable, 1);
        }
    } else {
        if (g_mode != kHalActive && g_mode != kHalResumed)
            return false;
        if (g_shared_object) {
            g_shared_object->Stop();
            g_shared_object->Halt();
            g_shared_object->SetParameter(hal_id::kEnable, 1);
        }
        // Suspending keeps the object and root for the next activation; only a release drops them,
        // the object before the root that made it.
        if (mode == kHalReleased) {
            g_shared_object.Reset();
            g_shared_root.Reset();
        }
    }
    g_mode = mode;
    return true;
}

HRESULT WaitForKalState(IKALObject* system, IKALClock* clock, int state, int64_t timeout) {
    if (!system || (timeout != -1 && !clock))
        return hal::kNoObject;
    int64_t now = 0;
    if (clock)
        clock->GetTime(&now);
    // With a timeout of -1 the deadline is never consulted. Otherwise each round passes on only
    // the time left: starting at 1000 with a timeout of 500, a round at 1200 lets GetState wait
    // 300.
    const int64_t deadline = now + timeout;
    for (;;) {
        int current = -1;
        const HRESULT hr =
            system->GetState(&current, timeout == -1 ? -1 : std::max<int64_t>(0, deadline - now));
        // S_OK with a different state is no failure: the loop sleeps a millisecond and asks again
        // until the state or the deadline is reached.
        if (hr == S_OK && current == state)
            return S_OK;
        if (hr == hal::kStatePending)
            return hal::kTimeout;
        if (hr != S_OK)
            return hr;
        Clock::SleepMs(1);
        if (clock) {
            clock->GetTime(&now);
            if (timeout != -1 && now >= deadline)
                return hal::kTimeout;
        }
    }
}

bool CapturerHAL::IsHardwarePresent(std::string* name) {
    // An answer of zero devices is remembered as well. Only when the root can't be made does the
    // count stay -1, so the next call tries again.
    if (g_device_count == -1) {
        if (ComPtr<IKALRoot> root = CreateKalRoot()) {
            {
                CHALSetupDeviceSelector selector(root.Get(), hal_id::kCaptureDeviceClass);
                g_device_count = selector.GetCount();
            }
            if (g_device_count > 0)
                g_display_name = AString::LoadResourceString(ids::kBoardMakerName) + " " +
                                 AString::LoadResourceString(ids::kBoardKantoName);
            // The root used for the test is let go first, because SetSharedHalMode makes and keeps
            // one of its own.
            root.Reset();
            if (g_device_count > 0)
                SetSharedHalMode(kHalActive);
        }
    }
    if (name)
        *name = g_display_name;
    return g_device_count > 0;
}

// Puts the count back to -1, so the next presence test asks the server again and can activate the
// shared object anew.
void ResetHalGlobals() {
    g_shared_object.Reset();
    g_shared_root.Reset();
    g_mode = kHalReleased;
    g_device_count = -1;
    g_display_name = "Framewell Kanto";
}

}  // namespace fw
