/*
 * Carries a device from open to close through the system's command interface. Commands pass
 * through SendCommand, except those of GetInfo, Reopen and the destructor, which call the system
 * directly under the same lock. _device_id is the state that the rest hangs on: Open sets it,
 * Close and Reopen clear it, and while it is 0 nothing but an open is sent. Seek remembers its
 * target so that a play repeated after a reopen starts from the same place. A process-wide count
 * of devices playing for a recording tells other code when closing all devices would do harm.
 */
#include "app/media/audio/mci_device.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/window_kit.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

namespace {

// The longest time MeasureStartLatency polls for the position to move.
constexpr DWORD kStartWaitMs = 6000;
constexpr UINT kErrorTextSize = 80;
constexpr DWORD kInfoSize = 256;

// Every command of the process, a reopen and the close of a device being destroyed go through it;
// it is re-entrant, as a reopen sends commands of its own.
std::recursive_mutex& MciLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Devices of the process that play for a recording now.
std::atomic<int> g_playing_for_recording{0};

void PostNotification(DWORD_PTR window, UINT message, WPARAM wparam, LPARAM lparam) {
    PostWindowMessage(reinterpret_cast<HWND>(window), message, wparam, lparam);
}

// The sequencer plays with the sound font the options name, or the system's.
void UseSoundFontSetting() {
    // Without settings the synthesizer's sound font is left as it is.
    if (Settings* settings = GetSettings())
        midi::SetSoundFont(settings->GetSoundFont());
}

}  // namespace

MciDevice::MciDevice(const std::string& file_name) : _file_name(file_name) {}

MciDevice::MciDevice(DWORD device_type_id) : _device_type_id(device_type_id) {}

MciDevice::~MciDevice() {
    // Takes this device out of the process-wide count; otherwise the count would stay raised after
    // the object is gone.
    SetPlayingForRecording(false);
    if (!_device_id)
        return;
    std::lock_guard lock(MciLock());
    MCI_GENERIC_PARMS block{};
    MCIERROR code = mciSendCommandA(_device_id, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&block));
    // In a destructor the virtual Open inside Reopen resolves to MciDevice's own version. Reopen
    // gives the device a new id, so the second close reads _device_id again.
    if (code == MCIERR_DEVICE_RESET && Reopen() == 0)
        code = mciSendCommandA(_device_id, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&block));
    if (code != 0)
        TraceFailure("Close", code);
    _device_id = 0;
}

// A device is opened either by type or by file, never by both: with both set, or neither, the
// answer is false and no command is sent.
bool MciDevice::Open() {
    if (_device_id)
        return true;
    MCI_OPEN_PARMSA block{};
    DWORD flags = 0;
    char label[300];
    if (_file_name.empty()) {
        if (_device_type_id == 0) {
            TracePrintf("MciDevice:: need file name or device id!\n");
            return false;
        }
        // With MCI_OPEN_TYPE_ID the field holds the number itself in place of a pointer to a name.
        block.lpstrDeviceType = reinterpret_cast<LPCSTR>(uintptr_t(_device_type_id));
        flags = MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_SHAREABLE;
        std::snprintf(label, sizeof(label), "Open %d", int(_device_type_id));
    } else {
        if (_device_type_id != 0)
            return false;
        // Applied ahead of the open, so that the option is in force when the file's device starts.
        UseSoundFontSetting();
        block.lpstrElementName = _file_name.c_str();
        flags = MCI_OPEN_ELEMENT;
        std::snprintf(label, sizeof(label), "Open %s", _file_name.c_str());
    }
    if (!SendCommand(label, MCI_OPEN, flags, &block))
        return false;
    _device_id = block.wDeviceID;
    return true;
}

bool MciDevice::Close() {
    if (!_device_id)
        return true;
    MCI_GENERIC_PARMS block{};
    const bool result = SendCommand("Close", MCI_CLOSE, 0, &block);
    // Cleared after a failed close too, so that a later Open sends a real command instead of
    // returning at once.
    _device_id = 0;
    return result;
}

void MciDevice::SetPlayingForRecording(bool on) {
    // Repeating the same value changes nothing, so a device adds at most one to the count: two
    // calls with true need just one with false.
    if (on == _playing_for_recording)
        return;
    _playing_for_recording = on;
    g_playing_for_recording += on ? 1 : -1;
}

bool MciDevice::AnyPlayingForRecording() {
    return g_playing_for_recording.load() > 0;
}

void MciDevice::SetNotifyWindow(HWND window) {
    static std::once_flag installed;
    // The poster is one for the whole process and is installed once; the window is kept for each
    // device and travels as the callback value of its commands.
    std::call_once(installed, [] { SetMciNotifyPoster(&PostNotification); });
    _notify_window = reinterpret_cast<DWORD_PTR>(window);
}

// Runs a command under the process lock and, on a device reset, reopens and sends it once more.
// The second answer is final, so a device that keeps resetting cannot loop here.
bool MciDevice::SendCommand(const std::string& name, UINT command, DWORD flags, void* block) {
    std::lock_guard lock(MciLock());
    // An open is the one command that makes sense without a device id.
    if (command != MCI_OPEN && !_device_id)
        return false;
    // The multimedia parameter blocks begin with dwCallback, so the generic block reaches that
    // field in any of them.
    if ((flags & MCI_NOTIFY) && block)
        static_cast<MCI_GENERIC_PARMS*>(block)->dwCallback = _notify_window;
    const MCIDEVICEID device = command == MCI_OPEN ? 0 : _device_id;
    MCIERROR code = mciSendCommandA(device, command, flags, reinterpret_cast<DWORD_PTR>(block));
    if (code == MCIERR_DEVICE_RESET && Reopen() == 0) {
        // A device just opened has lost its position, so the last target is sought again before
        // the play is repeated. The target is taken as milliseconds.
        if (command == MCI_PLAY)
            Seek(MCI_TO, _last_seek_target, int(MCI_FORMAT_MILLISECONDS));
        // _device_id is read anew, because Reopen has replaced the id that `device` holds.
        code = mciSendCommandA(command == MCI_OPEN ? 0 : _device_id, command, flags,
                               reinterpret_cast<DWORD_PTR>(block));
    }
    if (code == 0)
        return true;
    TraceFailure(name, code);
    return false;
}

void MciDevice::TraceFailure(const std::string& name, MCIERROR code) {
    TracePrintf("MciDevice::%s failure %d\n", name.c_str(), int(code));
    const std::string text = GetErrorText(code);
    if (!text.empty())
        TracePrintf("%s\n", text.c_str());
}

MCIERROR MciDevice::Reopen() {
    std::lock_guard lock(MciLock());
    MCI_GENERIC_PARMS block{};
    // This closes the devices of other objects as well, which is why the disc checks ask
    // AnyPlayingForRecording before they call Reopen.
    const MCIERROR code = mciSendCommandA(MCI_ALL_DEVICE_ID, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&block));
    if (code != 0)
        return code;
    // Cleared first, as Open returns at once while an id is set. The 0 returned below speaks for
    // the close; whether the device came back shows in _device_id.
    _device_id = 0;
    Open();
    return 0;
}

DWORD MciDevice::GetStatus(DWORD item, int track, DWORD flags) {
    // A status value of 0 cannot be told from a failure by the caller.
    MCI_STATUS_PARMS block{};
    block.dwItem = item;
    flags |= MCI_STATUS_ITEM | MCI_WAIT;
    // The track field counts only with MCI_TRACK set; without it the question is about the whole
    // medium.
    if (track != -1) {
        flags |= MCI_TRACK;
        block.dwTrack = DWORD(track);
    }
    if (!SendCommand("Status", MCI_STATUS, flags, &block))
        return 0;
    return DWORD(block.dwReturn);
}

bool MciDevice::SetTimeFormat(DWORD format) {
    MCI_SET_PARMS block{};
    block.dwTimeFormat = format;
    return SendCommand("SetTimeFormat", MCI_SET, MCI_SET_TIME_FORMAT, &block);
}

DWORD MciDevice::GetPosition() {
    // Status values come in the device's current time format, so the format is set before asking.
    // This call therefore also leaves the device in milliseconds.
    SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    return GetStatus(MCI_STATUS_POSITION, -1, 0);
}

double MciDevice::GetLengthSeconds() {
    SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    return GetStatus(MCI_STATUS_LENGTH, -1, 0) * 0.001;
}

bool MciDevice::Seek(DWORD flags, DWORD position, int format) {
    // Stored before anything is sent, so that SendCommand finds it when it has to restore the
    // position.
    _last_seek_target = position;
    if (format != -1)
        SetTimeFormat(DWORD(format));
    bool result = false;
    // Some drives take a seek only on the second or third asking.
    for (int i = 0; i < 3; ++i) {
        MCI_SEEK_PARMS block{};
        block.dwTo = position;
        result = SendCommand("Seek", MCI_SEEK, flags, &block);
        GetPosition();
    }
    return result;
}

bool MciDevice::Play(DWORD flags, DWORD from, DWORD to) {
    // `from` and `to` take effect only with MCI_FROM and MCI_TO in the flags; with the default
    // flags play goes on from the current position.
    MCI_PLAY_PARMS block{};
    block.dwFrom = from;
    block.dwTo = to;
    return SendCommand("Play", MCI_PLAY, flags, &block);
}

bool MciDevice::Pause(DWORD flags) {
    MCI_GENERIC_PARMS block{};
    return SendCommand("Pause", MCI_PAUSE, flags, &block);
}

bool MciDevice::Stop(DWORD flags) {
    MCI_GENERIC_PARMS block{};
    return SendCommand("Stop", MCI_STOP, flags, &block);
}

std::string MciDevice::GetInfo(DWORD flags) {
    std::lock_guard lock(MciLock());
    if (!_device_id)
        return {};
    char text[kInfoSize] = {};
    MCI_INFO_PARMSA block{};
    block.lpstrReturn = text;
    block.dwRetSize = kInfoSize;
    if (flags & MCI_NOTIFY)
        block.dwCallback = _notify_window;
    MCIERROR code = mciSendCommandA(_device_id, MCI_INFO, flags, reinterpret_cast<DWORD_PTR>(&block));
    // The block can be sent again unchanged, since it names the buffer and not the device; only
    // the id is new.
    if (code == MCIERR_DEVICE_RESET && Reopen() == 0)
        code = mciSendCommandA(_device_id, MCI_INFO, flags, reinterpret_cast<DWORD_PTR>(&block));
    if (code == 0)
        return text;
    TraceFailure("GetInfo", code);
    return {};
}

std::string MciDevice::GetErrorText(MCIERROR code) {
    char text[kErrorTextSize] = {};
    // The system call fails for a code it does not know, and the text is then empty.
    if (!mciGetErrorStringA(code, text, kErrorTextSize))
        return {};
    return text;
}

DWORD MciDevice::MakeTMSF(int track, Timecode position) {
    // At 30 frames a second, position 2745 on track 3 is 91 seconds and 15 frames, so 1 minute 31:
    // the result is 0x0F1F0103. The minutes are taken modulo 60, so whole hours are traced but not
    // packed.
    const int32_t rate = Timecode::GetFramesPerSecond();
    const int32_t seconds = position.GetValue() / rate;
    const int32_t frames = position.GetValue() % rate;
    if (seconds / 3600 > 0)
        TracePrintf("MciDevice::MakeTMSF hours: %d\n", int(seconds / 3600));
    return DWORD(track & 0xFF) | DWORD((seconds / 60) % 60 & 0xFF) << 8 | DWORD(seconds % 60 & 0xFF) << 16 |
           DWORD(frames & 0xFF) << 24;
}

int MciDevice::MeasureStartLatency(DWORD position, int format) {
    if (!_device_id)
        return -1;
    // The device has to stand paused at the target before the clock starts, so that the time of
    // the seek is not measured.
    if (!Seek(MCI_TO | MCI_WAIT, position, format) || !Pause())
        return -1;
    const DWORD p0 = GetPosition();
    const DWORD t0 = timeGetTime();
    _last_notify_time = 0;
    if (!Play())
        return -1;
    DWORD elapsed = 0;
    bool timed_out = false;
    for (;;) {
        const DWORD p = GetPosition();
        // Unsigned subtraction stays right when the millisecond clock wraps past its largest
        // value.
        elapsed = timeGetTime() - t0;
        if (p != p0)
            break;
        if (elapsed > kStartWaitMs) {
            timed_out = true;
            break;
        }
        Clock::SleepMs(1);
    }
    // Reached after a timeout too, so the device is paused before -2 is answered.
    if (!Pause())
        return -1;
    return timed_out ? -2 : int(elapsed);
}

bool MciDevice::IsInUse() {
    if (!_device_id)
        Open();
    return false;
}

LRESULT MciDevice::OnMciNotify(WPARAM, LPARAM device_id) {
    // The time is stored whichever device the message names; a different id is only traced.
    _last_notify_time = timeGetTime();
    if (MCIDEVICEID(device_id) != _device_id)
        TracePrintf("MciDevice::OnMciNotify wrong device_id\n");
    return 0;
}

}  // namespace fw
