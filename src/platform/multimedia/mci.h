#pragma once

// Media control commands: devices are opened, played, sought, stopped and asked for their status by
// command messages with a parameter block. The devices here are the MIDI sequencer, which plays a
// Standard MIDI File (plain or in a RIFF "RMID" file) through the software synthesiser, and the
// CD-audio device, which plays a CD drive's disc (or a cue/bin image) digitally to the sound output. Commands are answered with 0 or an error
// code whose text mciGetErrorStringA gives. A command sent with MCI_NOTIFY posts MM_MCINOTIFY to the
// window in the block's callback field when it ends (wParam how, lParam the device id).

#include <string>

#include "platform/object/types.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

// Commands.
inline constexpr UINT MCI_OPEN = 0x0803;
inline constexpr UINT MCI_CLOSE = 0x0804;
inline constexpr UINT MCI_PLAY = 0x0806;
inline constexpr UINT MCI_SEEK = 0x0807;
inline constexpr UINT MCI_STOP = 0x0808;
inline constexpr UINT MCI_PAUSE = 0x0809;
inline constexpr UINT MCI_INFO = 0x080A;
inline constexpr UINT MCI_SET = 0x080D;
inline constexpr UINT MCI_STATUS = 0x0814;

// Flags of every command.
inline constexpr DWORD MCI_NOTIFY = 0x1;
inline constexpr DWORD MCI_WAIT = 0x2;
inline constexpr DWORD MCI_FROM = 0x4;
inline constexpr DWORD MCI_TO = 0x8;
inline constexpr DWORD MCI_TRACK = 0x10;
// Open.
inline constexpr DWORD MCI_OPEN_SHAREABLE = 0x100;
inline constexpr DWORD MCI_OPEN_ELEMENT = 0x200;
inline constexpr DWORD MCI_OPEN_TYPE_ID = 0x1000;
inline constexpr DWORD MCI_OPEN_TYPE = 0x2000;
// Seek.
inline constexpr DWORD MCI_SEEK_TO_START = 0x100;
inline constexpr DWORD MCI_SEEK_TO_END = 0x200;
// Status and set.
inline constexpr DWORD MCI_STATUS_ITEM = 0x100;
inline constexpr DWORD MCI_SET_TIME_FORMAT = 0x400;
inline constexpr DWORD MCI_SET_DOOR_OPEN = 0x100;
inline constexpr DWORD MCI_SET_DOOR_CLOSED = 0x200;
// Info.
inline constexpr DWORD MCI_INFO_PRODUCT = 0x100;
inline constexpr DWORD MCI_INFO_FILE = 0x200;
inline constexpr DWORD MCI_INFO_MEDIA_IDENTITY = 0x800;

// Status items.
inline constexpr DWORD MCI_STATUS_LENGTH = 1;
inline constexpr DWORD MCI_STATUS_POSITION = 2;
inline constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
inline constexpr DWORD MCI_STATUS_MODE = 4;
inline constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 5;
inline constexpr DWORD MCI_STATUS_TIME_FORMAT = 6;
inline constexpr DWORD MCI_STATUS_READY = 7;
inline constexpr DWORD MCI_STATUS_CURRENT_TRACK = 8;
// The kind of a CD track (with MCI_TRACK): audio or other.
inline constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x4001;
inline constexpr DWORD MCI_CDA_TRACK_AUDIO = 1088;
inline constexpr DWORD MCI_CDA_TRACK_OTHER = 1089;
// Modes.
inline constexpr DWORD MCI_MODE_STOP = 525;
inline constexpr DWORD MCI_MODE_PLAY = 526;
inline constexpr DWORD MCI_MODE_PAUSE = 529;
inline constexpr DWORD MCI_MODE_OPEN = 530;
// Time formats.
inline constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
inline constexpr DWORD MCI_FORMAT_TMSF = 10;

// Device types.
inline constexpr UINT MCI_DEVTYPE_CD_AUDIO = 516;
inline constexpr UINT MCI_DEVTYPE_SEQUENCER = 523;
// Every open device of the process (close only).
inline constexpr MCIDEVICEID MCI_ALL_DEVICE_ID = 0xFFFFFFFF;

// Notification.
inline constexpr UINT MM_MCINOTIFY = 0x03B9;
inline constexpr WPARAM MCI_NOTIFY_SUCCESSFUL = 1;
inline constexpr WPARAM MCI_NOTIFY_SUPERSEDED = 2;
inline constexpr WPARAM MCI_NOTIFY_ABORTED = 4;
inline constexpr WPARAM MCI_NOTIFY_FAILURE = 8;

// Errors.
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
inline constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
inline constexpr MCIERROR MCIERR_HARDWARE = 262;
inline constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
inline constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
inline constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
inline constexpr MCIERROR MCIERR_FILE_NOT_FOUND = 275;
inline constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
inline constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = 284;
inline constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
inline constexpr MCIERROR MCIERR_INVALID_FILE = 296;
inline constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;
// The device's driver was reset since the device was opened: close it and open it again.
inline constexpr MCIERROR MCIERR_DEVICE_RESET = 303;
inline constexpr MCIERROR MCIERR_SEQ_PORT_INUSE = 337;
inline constexpr MCIERROR MCIERR_SEQ_NO_SOUND_FONT = 343;

struct MCI_GENERIC_PARMS {
    DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMSA {
    DWORD_PTR dwCallback;
    MCIDEVICEID wDeviceID;
    LPCSTR lpstrDeviceType;  // with MCI_OPEN_TYPE_ID, the type id itself
    LPCSTR lpstrElementName;
    LPCSTR lpstrAlias;
};
struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};
struct MCI_SEEK_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTo;
};
struct MCI_STATUS_PARMS {
    DWORD_PTR dwCallback;
    DWORD_PTR dwReturn;
    DWORD dwItem;
    DWORD dwTrack;
};
struct MCI_SET_PARMS {
    DWORD_PTR dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
struct MCI_INFO_PARMSA {
    DWORD_PTR dwCallback;
    LPSTR lpstrReturn;
    DWORD dwRetSize;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR parameters);
// The error's text into `text` (at most `size` characters with the terminating zero); FALSE for a
// code that is no error of these devices.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size);

namespace fw {

// How notifications reach a window: the window layer installs a poster of messages; without one,
// notifications are dropped.
using MciNotifyPoster = void (*)(DWORD_PTR window, UINT message, WPARAM wparam, LPARAM lparam);
void SetMciNotifyPoster(MciNotifyPoster poster);

}  // namespace fw
