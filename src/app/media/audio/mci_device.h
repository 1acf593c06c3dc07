#pragma once

// One device of the media control interface: a CD player or the MIDI sequencer playing a file. It
// sends the device's commands, one process-wide lock around all of them, and recovers once from a
// device that must be opened again (error 303): every device of the process is closed, this one is
// opened again and the command sent a second time. Failures are traced with the command's label, the
// code and the system's text, and answered with false, 0, -1 or an empty string.

#include <atomic>
#include <string>

#include "app/foundation/timecode.h"
#include "app/foundation/window_kit.h"
#include "platform/multimedia/mci.h"

namespace fw {

class MciDevice {
public:
    // A device that plays a file (type id 0).
    explicit MciDevice(const std::string& file_name);
    // A device opened by its type (an empty file name).
    explicit MciDevice(DWORD device_type_id);
    virtual ~MciDevice();
    MciDevice(const MciDevice&) = delete;
    MciDevice& operator=(const MciDevice&) = delete;

    // True at once when open.
    virtual bool Open();
    // True at once when not open; the device id is 0 afterwards whatever the answer.
    virtual bool Close();
    bool IsOpen() const { return _device_id != 0; }
    void SetNotifyWindow(HWND window);
    // `name` labels the command in traces.
    bool SendCommand(const std::string& name, UINT command, DWORD flags, void* block);
    // 0 on failure; `track` -1 for none.
    DWORD GetStatus(DWORD item, int track, DWORD flags);
    bool SetTimeFormat(DWORD format);
    // Milliseconds; 0 on failure.
    DWORD GetPosition();
    // 0 on failure.
    double GetLengthSeconds();
    // `format` -1 keeps the time format.
    bool Seek(DWORD flags, DWORD position, int format);
    bool Play(DWORD flags = 0, DWORD from = 0, DWORD to = 0);
    bool Pause(DWORD flags = 0);
    bool Stop(DWORD flags = 0);
    std::string GetInfo(DWORD flags);
    static std::string GetErrorText(MCIERROR code);
    // A track and a position in time-code frames, packed track, minutes, seconds and frames from the
    // low byte up.
    static DWORD MakeTMSF(int track, Timecode position);
    // Milliseconds from play until the position moves; -2 when it has not moved after 6 s, -1 on
    // failure. The device is paused afterwards.
    int MeasureStartLatency(DWORD position, int format);
    // Opens the device when closed; the device records no use by others, so the answer is false.
    bool IsInUse();

    // Set while the device plays a source that the sound card records (the wave renderer's CD
    // track or MIDI file). While any device of the process is so marked, the CD drive's disc checks
    // leave the devices open instead of closing them all to read the disc anew.
    void SetPlayingForRecording(bool on);
    static bool AnyPlayingForRecording();

    // What the notify window does with the system's notification for this device.
    LRESULT OnMciNotify(WPARAM flags, LPARAM device_id);

    MCIDEVICEID GetDeviceId() const { return _device_id; }
    const std::string& GetFileName() const { return _file_name; }
    DWORD GetLastNotifyTime() const { return _last_notify_time; }
    DWORD GetLastSeekTarget() const { return _last_seek_target; }

protected:
    // Closes every device of the process and opens this one again; 0, or the close's error.
    MCIERROR Reopen();
    void TraceFailure(const std::string& name, MCIERROR code);

    std::string _file_name;
    DWORD _device_type_id = 0;
    MCIDEVICEID _device_id = 0;
    DWORD_PTR _notify_window = 0;
    std::atomic<DWORD> _last_notify_time{0};
    DWORD _last_seek_target = 0;
    bool _playing_for_recording = false;
};

}  // namespace fw
