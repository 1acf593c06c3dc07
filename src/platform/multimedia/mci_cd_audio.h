#pragma once

// The CD-audio device of the media control commands (used by mci.cpp alone): a drive opened by its
// letter ("D:"), device path or cue sheet, its table of contents answered in milliseconds of the
// disc's time line or packed track, minutes, seconds and frames, and play that reads the disc's
// audio digitally and sends it to the sound output.

#include <functional>
#include <memory>
#include <string>

#include "platform/multimedia/mci.h"

namespace fw {

class CdAudioDevice {
public:
    // Told once when a play sent with notify ends (how: MCI_NOTIFY_SUCCESSFUL, _ABORTED ...).
    using Notify = std::function<void(DWORD_PTR window, WPARAM how)>;

    virtual ~CdAudioDevice() = default;
    // A command other than open and close; 0 or the error.
    virtual MCIERROR Command(UINT command, DWORD flags, DWORD_PTR parameters) = 0;
    // Stops a play, telling its notify window it was aborted.
    virtual void Close() = 0;

    // The drive named by the element ("D:", "D", a device path or a cue sheet), or the first drive
    // when there is none. Null with `error` set when no drive opens.
    static std::unique_ptr<CdAudioDevice> Open(const char* element, Notify notify, MCIERROR* error);
};

}  // namespace fw
