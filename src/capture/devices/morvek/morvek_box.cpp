// The box's watchdog thread and its two channel levels.

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "capture/devices/morvek/morvek_library.h"
#include "platform/system/clock.h"
#include "platform/ui/messages.h"

namespace fw::capture {
namespace {

constexpr auto kWatchdogCycle = std::chrono::milliseconds(1000);
constexpr auto kRestartWait = std::chrono::milliseconds(1000);
// The comparison is "greater than", so the fifth empty cycle triggers recovery, after about five
// seconds at one cycle per second.
constexpr LONG kNoDataLimit = 4;
// An error level of 8 is still tolerated; from 9 on the cycle counts as bad.
constexpr LONG kErrorLevelLimit = 8;
constexpr LONG kErrorCountLimit = 8;

// Copying the bytes avoids any alignment demand on the offset. Nothing is checked here: the caller
// must ensure that four bytes lie at the offset.
LONG Get32(const std::vector<BYTE>& record, size_t offset) {
    LONG value = 0;
    std::memcpy(&value, record.data() + offset, 4);
    return value;
}
void Put32(std::vector<BYTE>& record, size_t offset, LONG value) {
    std::memcpy(record.data() + offset, &value, 4);
}

}  // namespace

// ---- levels

void MorvekLevels::ChannelLevels(LONG balance, LONG level, LONG* left, LONG* right) const {
    *left = *right = level;
    if (balance == 0)
        return;
    // The balance lowers one channel and never raises the other. A full balance equals 60 steps:
    // with level 0, step 256 and balance -50, 50 * 60 / 100 is 30 steps, so the right channel gets
    // -7680.
    const LONG magnitude = std::abs(balance);
    LONG attenuated = level - ((magnitude * 60) / 100) * step;
    // A balance of 100 either way silences the channel down to the minimum, however many steps
    // that takes.
    if (magnitude == 100 || attenuated < minimum)
        attenuated = minimum;
    if (balance < 0)
        *right = attenuated;
    else
        *left = attenuated;
}

// The reverse of ChannelLevels: the louder channel is the level and the gap gives the balance.
// Left 0 and right -7680 with step 256 are -30 steps, and -30 * 100 / 60 is -50. Integer division
// loses small values: a balance of 1 makes 0 steps and reads back as 0.
void MorvekLevels::BalanceAndLevel(LONG left, LONG right, LONG* balance, LONG* level) const {
    *balance = 0;
    *level = left;
    if (left == right)
        return;
    *level = std::max(left, right);
    // A channel at the minimum may have been cut off there, so the gap no longer tells the balance
    // and a full one is reported.
    if (std::min(left, right) > minimum)
        *balance = step != 0 ? ((right - left) / step) * 100 / 60 : 0;
    else
        *balance = left < right ? 100 : -100;
}

// Maps device levels to 0..100 with the nominal level at 50. The halves use different scales: a
// fiftieth of the room above nominal per point, one device step per point below.
HRESULT MorvekLevels::Volume(LONG level, LONG* volume) const {
    if (level == nominal) {
        *volume = 50;
        return S_OK;
    }
    if (level > nominal) {
        // The division rounds down, so the top can overshoot: with nominal 0 and maximum 99 the
        // unit is 1 and level 99 would give 149, hence the cap at 100.
        const LONG unit = (maximum - nominal) / 50;
        if (unit == 0)
            return E_FAIL;  // the record leaves no room above the nominal level
        *volume = std::min<LONG>(50 + (level - nominal) / unit, 100);
        return S_OK;
    }
    if (step == 0)
        return E_FAIL;
    *volume = std::max<LONG>(50 - (nominal - level) / step, 0);
    return S_OK;
}

HRESULT MorvekLevels::LevelForVolume(LONG volume, LONG* level) const {
    if (volume < 0 || volume > 100)
        return E_INVALIDARG;
    if (volume == 50) {
        *level = nominal;
    } else if (volume == 0) {
        *level = minimum;
    } else if (volume > 50) {
        // The result is put on a multiple of the step, and a quarter step added first lets near
        // misses round up. With nominal 0, maximum 3072 and step 256 the unit is 61; volume 54
        // gives 244, plus 64 is 308, so the level is 256 and not 0.
        const LONG unit = (maximum - nominal) / 50;
        if (unit == 0 || step == 0)
            return E_FAIL;
        *level = step * ((nominal + (volume - 50) * unit + step / 4) / step);
    } else {
        if (step == 0)
            return E_FAIL;
        *level = nominal - (50 - volume) * step;
    }
    return S_OK;
}

HRESULT CCapturerMorvek::ReadLevelRecord() {
    if (!_device_filter.IsValid())
        return E_FAIL;
    // Read into a local buffer, so a failed read leaves the held record and limits as they were.
    std::vector<BYTE> record(kMorvekLevelRecordBytes);
    const HRESULT hr = ReadItem(kMorvekLevelRecord, record);
    if (FAILED(hr))
        return hr;
    _level_record = std::move(record);
    _levels.minimum = Get32(_level_record, 8);
    _levels.maximum = Get32(_level_record, 12);
    _levels.step = Get32(_level_record, 16);
    _levels.nominal = Get32(_level_record, 20);
    return S_OK;
}

HRESULT CCapturerMorvek::HeldLevels(LONG* left, LONG* right) const {
    if (_level_record.size() != kMorvekLevelRecordBytes)
        return E_FAIL;
    *left = Get32(_level_record, 24);
    *right = Get32(_level_record, 28);
    return S_OK;
}

// Reads the record afresh and changes only the two channel fields, so the other fields go back as
// the device gave them. The first field must equal the record's size, or nothing is written.
HRESULT CCapturerMorvek::WriteLevels(LONG left, LONG right) {
    if (!_device_filter.IsValid())
        return E_FAIL;
    std::vector<BYTE> record(kMorvekLevelRecordBytes);
    if (FAILED(ReadItem(kMorvekLevelRecord, record)) ||
        Get32(record, 0) != static_cast<LONG>(kMorvekLevelRecordBytes))
        return E_NOINTERFACE;
    Put32(record, 24, left);
    Put32(record, 28, right);
    ComPtr<IKsPropertySet> properties;
    const HRESULT hr = PropertySet(properties.GetAddressOf());
    if (FAILED(hr) || !properties)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    const auto size = static_cast<DWORD>(record.size());
    // The same buffer serves as instance data and as property data.
    return properties->Set(kMorvekBoxProperties, kMorvekLevelRecord, record.data(), size, record.data(),
                           size);
}

HRESULT CCapturerMorvek::GetAudioControlParameter(GUID id, LONG* value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan && id != PRMID_AudioMono)
        return CCapturer::GetAudioControlParameter(id, value);
    if (!value)
        return E_POINTER;
    *value = 0;
    // Mono always reads as 0, without building the graph or asking the device.
    if (id == PRMID_AudioMono)
        return S_OK;
    // The graph comes first because ReadLevelRecord fails without a valid device filter.
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = ReadLevelRecord();
    if (FAILED(hr))
        return hr;
    LONG left = 0, right = 0, balance = 0, level = 0;
    HeldLevels(&left, &right);
    _levels.BalanceAndLevel(left, right, &balance, &level);
    if (id == PRMID_AudioPan) {
        *value = balance;
        return S_OK;
    }
    return _levels.Volume(level, value);
}

HRESULT CCapturerMorvek::PutAudioControlParameter(GUID id, LONG value) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturer::PutAudioControlParameter(id, value);
    HRESULT hr = CreateGraph();
    if (SUCCEEDED(hr))
        hr = ReadLevelRecord();
    if (FAILED(hr))
        return hr;
    LONG left = 0, right = 0, balance = 0, level = 0;
    HeldLevels(&left, &right);
    // The device knows only left and right, so mix level and pan are recovered together, one is
    // replaced, and both channels are written. Changing the pan thus keeps the level.
    _levels.BalanceAndLevel(left, right, &balance, &level);
    if (id == PRMID_AudioMixLevel) {
        hr = _levels.LevelForVolume(value, &level);
        if (FAILED(hr))
            return hr;
    } else {
        if (value < -100 || value > 100)
            return E_INVALIDARG;
        balance = value;
    }
    _levels.ChannelLevels(balance, level, &left, &right);
    return WriteLevels(left, right);
}

HRESULT CCapturerMorvek::GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) {
    if (id != PRMID_AudioMixLevel && id != PRMID_AudioPan)
        return CCapturer::GetAudioControlParameterRange(id, minimum, maximum);
    if (!minimum || !maximum)
        return E_POINTER;
    *minimum = id == PRMID_AudioPan ? -100 : 0;
    *maximum = 100;
    return S_OK;
}

// ---- watchdog

void CCapturerMorvek::StartWatchdog() {
    {
        // Clears the request left by an earlier stop; otherwise the new thread would end at its
        // first wait.
        std::lock_guard lock(_stop_mutex);
        _stop_requested = false;
    }
    _watchdog_done = false;
    _watchdog = std::thread([this] { WatchdogThread(); });
    _quality = nullptr;
    ComPtr<IBaseFilter> renderer;
    if (SUCCEEDED(_graph.FindFilterByName("Video Renderer", renderer.GetAddressOf())) && renderer)
        renderer->QueryInterface(IQualProp::kIid, _quality.ReleaseAndGetVoidAddress());
    // Without a renderer that offers IQualProp, the thread just started is stopped again.
    if (!_quality)
        StopWatchdog();
}

// Does nothing when no thread runs, so it may be called repeatedly. The caller must not hold
// _restart_lock, since a cycle waiting for it could never finish, and must not be the watchdog
// itself, which cannot join itself.
void CCapturerMorvek::StopWatchdog() {
    if (!_watchdog.joinable())
        return;
    {
        // Set under the mutex, so the request cannot slip in between the watchdog's check of the
        // flag and its sleep and go unnoticed.
        std::lock_guard lock(_stop_mutex);
        _stop_requested = true;
    }
    _stop_event.notify_all();
    // The watchdog may be moving the graph, whose windows live on this thread: keep them answered.
    while (!_watchdog_done.load()) {
        MSG message;
        while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&message);
        Clock::SleepMs(5);
    }
    _watchdog.join();
}

void CCapturerMorvek::WatchdogThread() {
    _no_data = _errors = 0;
    for (;;) {
        {
            std::unique_lock lock(_stop_mutex);
            // True means a stop was requested; a timeout returns false and leads to the next
            // cycle.
            if (_stop_event.wait_for(lock, kWatchdogCycle, [this] { return _stop_requested; }))
                break;
        }
        // The stop mutex is released by now, so a stop can be requested while a cycle is busy.
        WatchdogCycle();
    }
    // Set last, because StopWatchdog leaves its message loop and joins once it sees this.
    _watchdog_done = true;
}

// Returns true as soon as a stop is requested and false when the whole wait has passed.
bool CCapturerMorvek::WaitOrStop(std::chrono::milliseconds wait) {
    std::unique_lock lock(_stop_mutex);
    return _stop_event.wait_for(lock, wait, [this] { return _stop_requested; });
}

void CCapturerMorvek::Recover(bool twice) {
    // Under the restart lock, and only while the capture still runs.
    if (_status != kCapturerRunning || FAILED(Pause()))
        return;
    Control(devicefilters::kBoxRestart, 1);
    // A stop during the wait ends the recovery here, with the graph still paused.
    if (WaitOrStop(kRestartWait))
        return;
    if (twice)
        Control(devicefilters::kBoxRestart, 1);
    // Nobody else moved the graph meanwhile: it is still the watchdog's pause.
    if (_status == kCapturerPaused && _demux_control && SUCCEEDED(Start()))
        ++_recoveries;
}

void CCapturerMorvek::WatchdogCycle() {
    // Held for the whole cycle, including the one-second wait in Recover, so others taking this
    // lock can be delayed that long.
    std::lock_guard lock(_restart_lock);
    if (!_demux_control || _status != kCapturerRunning)
        return;
    LONG status[2] = {0, 0};
    if (FAILED(Control(devicefilters::kBoxStatus, 0, status)))
        return;
    int jitter = 0;
    if (_quality)
        _quality->get_Jitter(&jitter);
    // A good cycle takes back one bad one instead of clearing the count. Four empty cycles, one
    // good and two empty ones count 4, 3, 5 and trigger recovery.
    if (status[0] != 0) {
        if (_no_data > 0)
            --_no_data;
    } else {
        if (_quality)
            _quality->get_Jitter(&jitter);
        if (++_no_data > kNoDataLimit) {
            // A box that also reports errors is restarted twice. The counts are cleared whether or
            // not recovery succeeded, so the next attempt needs five more empty cycles.
            Recover(status[1] > 0);
            _no_data = _errors = 0;
        }
    }
    if (status[1] > kErrorLevelLimit) {
        // The ninth counted cycle restarts the box once, without the wait that Recover makes.
        if (++_errors > kErrorCountLimit) {
            if (FAILED(Pause()))
                return;
            Control(devicefilters::kBoxRestart, 1);
            _no_data = _errors = 0;
            Control(devicefilters::kBoxStatus, 0, status);
            if (_status == kCapturerPaused && SUCCEEDED(Start()))
                ++_recoveries;
            Control(devicefilters::kBoxStatus, 0, status);
        }
    } else if (_errors > 0) {
        --_errors;
    }
}

}  // namespace fw::capture
