#pragma once

// What the HAL capturer, its audio mixer and the HAL outputter share over the hardware-abstraction
// server: the list of the server's devices of one class, the process-wide shared HAL object that
// keeps the board alive while nobody holds it, and the wait for a system state.

#include <memory>
#include <string>
#include <vector>

#include "common/interfaces/hal_server.h"
#include "platform/object/com_ptr.h"

namespace fw {

// One device of the server: its name, class, instance and index; valid once all were read.
class CHALSetupDevice {
public:
    // Reads the entry's ids, makes the device object through the root and reads its name.
    void Fill(IKALRoot* root, IKALDevice* entry);
    std::string GetName() const { return _name; }
    bool IsValid() const { return _valid; }
    const GUID& GetClassId() const { return _class_id; }
    const GUID& GetInstanceId() const { return _instance_id; }
    unsigned GetIndex() const { return _index; }

private:
    std::string _name;
    GUID _class_id{};
    GUID _instance_id{};
    unsigned _index = 0;
    bool _valid = false;
};

// The server's devices of one class whose name carries "DV" or, failing that, "Veltro".
class CHALSetupDeviceSelector {
public:
    CHALSetupDeviceSelector(IKALRoot* root, const GUID& device_class);
    int GetCount() const { return static_cast<int>(_devices.size()); }
    // E_FAIL, with the outputs untouched, when there is no i-th device.
    HRESULT GetDeviceIds(GUID& class_id, GUID& instance_id, unsigned& index, int i) const;
    const CHALSetupDevice* GetDevice(int i) const;

private:
    std::vector<std::unique_ptr<CHALSetupDevice>> _devices;
};

// Modes of the shared HAL object.
inline constexpr int kHalActive = 0, kHalReleased = 1, kHalSuspended = 2, kHalResumed = 3;

// Switches the shared HAL object: 0 active (from 1 and 2), 3 resumed (from 2 only), 1 released and
// 2 suspended (from 0 and 3). False when the change is refused or the object cannot be made.
bool SetSharedHalMode(int mode);
int GetSharedHalMode();

// Waits until `system` reports `state`, at most `timeout` clock units (100 ns) by `clock`; -1 waits
// for ever. 0 on success, kTimeout, kNoObject without a system (or without a clock for a finite
// wait), else the system's own failure.
HRESULT WaitForKalState(IKALObject* system, IKALClock* clock, int state, int64_t timeout);

// The board's overlay preview mode from the preferences' "Preview Mode": 0, 1, or 2 for any other.
int HalPreviewMode();

// The balance of a left and right level in percent, -100 (left only) to 100 (right only).
double HalBalance(unsigned left, unsigned right);

// The system's left and right sound peaks in percent of their range (0 to 100 when the range cannot
// be read), truncated.
void ReadHalPeaks(IKALObject* system, int& left, int& right);

// Makes the server's root; null when the server is not installed.
ComPtr<IKALRoot> CreateKalRoot();

// Forgets what the presence test and the shared object learnt (tests; the program asks once).
void ResetHalGlobals();

}  // namespace fw
