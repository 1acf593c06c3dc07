/*
 * Carries out MCI commands for MIDI sequences and CD audio, answering with an MCI error code and,
 * when asked, a message posted to a window. A command enters at mciSendCommandA, which takes
 * g_lock, finds the device by its id in one of two maps and hands the command to Command for a
 * sequence or to the CD device's own handler. Opening a sequence parses the whole file and fills a
 * Sequencer, whose player does the playing. A play's notification waits in a PendingNotify until
 * the play ends or something cuts it short, while other commands are answered as they finish.
 */
#include "platform/multimedia/mci.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <strings.h>

#include "platform/multimedia/mci_cd_audio.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/system/files.h"

namespace fw {
namespace {

// Null until SetMciNotifyPoster is called; notifications due before then are dropped. Atomic
// because it is read and set without g_lock.
std::atomic<MciNotifyPoster> g_poster{nullptr};

void Post(DWORD_PTR window, WPARAM how, MCIDEVICEID device) {
    if (MciNotifyPoster poster = g_poster.load(); poster && window)
        poster(window, MM_MCINOTIFY, how, LPARAM(device));
}

// The window waiting for a play's end; taken once, by the end or by whatever cuts the play short.
struct PendingNotify {
    // Zero means that nobody waits, so a play without MCI_NOTIFY ends silently.
    std::atomic<DWORD_PTR> window{0};
    // The exchange reads and clears the window in one step. When the end of a play and a stop
    // race, one of them gets the window and posts, and the other sees zero and does nothing.
    void Finish(WPARAM how, MCIDEVICEID device) {
        if (const DWORD_PTR w = window.exchange(0))
            Post(w, how, device);
    }
};

// An open MIDI device. Its entry in g_devices owns it, and commands reach it with g_lock held.
struct Sequencer {
    MCIDEVICEID id = 0;
    std::string file;
    std::shared_ptr<const midi::Sequence> sequence;
    std::unique_ptr<midi::Player> player;
    DWORD time_format = MCI_FORMAT_MILLISECONDS;
    // The synthesiser's generation when the device was opened; Command refuses the device once the
    // current one differs.
    uint64_t generation = 0;
    // Shared with the player's end callback, which holds its own reference and so does not depend
    // on the Sequencer still existing.
    std::shared_ptr<PendingNotify> notify = std::make_shared<PendingNotify>();
};

// Guards both maps and g_next_id. It is not recursive: the functions in this namespace that touch
// them expect mciSendCommandA to hold it already and must not lock it again.
std::mutex g_lock;
std::map<MCIDEVICEID, std::unique_ptr<Sequencer>> g_devices;
// Ids for both maps come from the one counter in NextId, which lets a command be routed by id
// alone.
std::map<MCIDEVICEID, std::unique_ptr<CdAudioDevice>> g_cd_devices;
MCIDEVICEID g_next_id = 1;

// Skips the two reserved values when the counter wraps: 0, and MCI_ALL_DEVICE_ID, which would make
// a close of one device close them all.
MCIDEVICEID NextId() {
    const MCIDEVICEID id = g_next_id++;
    if (g_next_id == MCI_ALL_DEVICE_ID || g_next_id == 0)
        g_next_id = 1;
    return id;
}

// The extensions are given with their dot and compared without regard to case, so "SONG.MID"
// matches ".mid". A dot that belongs to a directory does not count: in "a.b/song" a slash follows
// the last dot, and the answer is false.
bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    for (const char* e : extensions)
        if (strcasecmp(path.c_str() + dot, e) == 0)
            return true;
    return false;
}

MCIERROR OpenCdAudio(DWORD flags, MCI_OPEN_PARMSA* open) {
    // Taken before the device exists because the notification callback captures it. A failed open
    // therefore uses up an id.
    const MCIDEVICEID id = NextId();
    MCIERROR error = 0;
    auto device = CdAudioDevice::Open(
        (flags & MCI_OPEN_ELEMENT) ? open->lpstrElementName : nullptr,
        [id](DWORD_PTR window, WPARAM how) { Post(window, how, id); }, &error);
    if (!device)
        return error;
    open->wDeviceID = id;
    g_cd_devices[id] = std::move(device);
    return 0;
}

MCIERROR OpenDevice(DWORD flags, MCI_OPEN_PARMSA* open) {
    if (!open)
        return MCIERR_NULL_PARAMETER_BLOCK;
    bool sequencer = false;
    if (flags & MCI_OPEN_TYPE) {
        UINT type = 0;
        if (flags & MCI_OPEN_TYPE_ID) {
            // With MCI_OPEN_TYPE_ID the pointer field is no string but a number, with the device
            // type in its low word; it must not be dereferenced.
            type = UINT(reinterpret_cast<uintptr_t>(open->lpstrDeviceType) & 0xFFFF);
        } else if (open->lpstrDeviceType) {
            if (strcasecmp(open->lpstrDeviceType, "sequencer") == 0)
                type = MCI_DEVTYPE_SEQUENCER;
            else if (strcasecmp(open->lpstrDeviceType, "cdaudio") == 0)
                type = MCI_DEVTYPE_CD_AUDIO;
        }
        if (type == MCI_DEVTYPE_CD_AUDIO)
            return OpenCdAudio(flags, open);
        // Also catches a null or unknown type name, which leaves the type at 0.
        if (type != MCI_DEVTYPE_SEQUENCER)
            return MCIERR_INVALID_DEVICE_NAME;
        sequencer = true;
    }
    if (!(flags & MCI_OPEN_ELEMENT) || !open->lpstrElementName || !*open->lpstrElementName)
        return MCIERR_MISSING_PARAMETER;
    const std::string file = open->lpstrElementName;
    // Without a device type the extension alone picks the sequencer. A caller that names the
    // sequencer may open a file with any extension.
    if (!sequencer && !HasExtension(file, {".mid", ".midi", ".rmi", ".kar"}))
        return MCIERR_INVALID_DEVICE_NAME;

    std::vector<BYTE> bytes;
    if (FILE* f = fw::OpenFileStreamForReading(file)) {
        BYTE buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        // fread returns 0 both at the end of the file and on an error, so the loop's end does not
        // tell them apart; ferror has to be asked before the stream is closed.
        const bool failed = std::ferror(f) != 0;
        std::fclose(f);
        if (failed)
            return MCIERR_INVALID_FILE;
    } else {
        return MCIERR_FILE_NOT_FOUND;
    }
    auto sequence = std::make_shared<midi::Sequence>();
    if (!midi::ParseSequence(bytes, sequence.get(), nullptr))
        return MCIERR_INVALID_FILE;
    // The synthesiser is loaded before the generation is read below, so that the device records
    // the one it will play on.
    if (!midi::LoadSynth(nullptr))
        return MCIERR_SEQ_NO_SOUND_FONT;

    // Nothing is registered and no id is taken until every check has passed, so a failed open
    // leaves no trace in g_devices.
    auto device = std::make_unique<Sequencer>();
    device->id = NextId();
    device->file = file;
    device->sequence = sequence;
    device->player = std::make_unique<midi::Player>(sequence);
    device->generation = midi::SynthGeneration();
    open->wDeviceID = device->id;
    g_devices[device->id] = std::move(device);
    return 0;
}

// Silences the player and tells a waiting window that its play was aborted. Removing the device
// from the map is left to the caller.
void CloseDevice(Sequencer& device) {
    device.player->Pause();
    device.notify->Finish(MCI_NOTIFY_ABORTED, device.id);
}

// Milliseconds of a position given in the device's time format.
MCIERROR ToMs(const Sequencer& device, DWORD value, double* ms) {
    // MCI_SET accepts no format but milliseconds, so positions need no conversion.
    if (device.time_format != MCI_FORMAT_MILLISECONDS)
        return MCIERR_BAD_TIME_FORMAT;
    *ms = value;
    return 0;
}

// Rounds to the nearest millisecond, so the reported length can lie above or below the real one:
// 1000.4 gives 1000 and 1000.6 gives 1001. The half millisecond that Play adds covers the first
// case, where its default end of 1000.4 must pass against 1000.5.
DWORD LengthMs(const Sequencer& device) { return DWORD(std::lround(device.sequence->length_ms)); }

// Plays from the current position to the sequence's end unless MCI_FROM or MCI_TO say otherwise,
// so a play after a pause resumes where it stopped.
MCIERROR Play(Sequencer& device, DWORD flags, MCI_PLAY_PARMS* play) {
    if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) && !play)
        return MCIERR_NULL_PARAMETER_BLOCK;
    double from = device.player->Position();
    double to = device.sequence->length_ms;
    if (flags & MCI_FROM)
        if (const MCIERROR e = ToMs(device, play->dwFrom, &from))
            return e;
    if (flags & MCI_TO)
        if (const MCIERROR e = ToMs(device, play->dwTo, &to))
            return e;
    // Values are whole milliseconds; the sequence's own end may lie a fraction past its length.
    const double end = LengthMs(device) + 0.5;
    if (from > end || to > end || to < from)
        return MCIERR_OUTOFRANGE;
    // Done only after the range checks, so a play rejected for its parameters leaves the earlier
    // play's notification waiting. It must also come before the new window is stored, or the new
    // caller would get the superseded message.
    device.notify->Finish(MCI_NOTIFY_SUPERSEDED, device.id);
    if (!device.player->Play(from, to))
        return MCIERR_SEQ_PORT_INUSE;
    if (flags & MCI_NOTIFY) {
        std::shared_ptr<PendingNotify> notify = device.notify;
        // The window is stored before the callback is set, so that the callback finds it whenever
        // it runs. If the callback and the check below both see the end, Finish still posts only
        // once.
        notify->window = play->dwCallback;
        const MCIDEVICEID id = device.id;
        device.player->SetOnEnd([notify, id] { notify->Finish(MCI_NOTIFY_SUCCESSFUL, id); });
        // A play too short to outlast the command has ended already.
        if (!device.player->IsPlaying())
            notify->Finish(MCI_NOTIFY_SUCCESSFUL, id);
    }
    if (flags & MCI_WAIT)
        device.player->WaitUntilStopped();
    return 0;
}

MCIERROR Seek(Sequencer& device, DWORD flags, MCI_SEEK_PARMS* seek) {
    const DWORD where = flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
    // Exactly one target must be given: none is a missing parameter, and two or more exclude each
    // other.
    if (where != MCI_TO && where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END)
        return where ? MCIERR_FLAGS_NOT_COMPATIBLE : MCIERR_MISSING_PARAMETER;
    double to = 0;
    if (where == MCI_TO) {
        if (!seek)
            return MCIERR_NULL_PARAMETER_BLOCK;
        if (const MCIERROR e = ToMs(device, seek->dwTo, &to))
            return e;
        if (to > LengthMs(device))
            return MCIERR_OUTOFRANGE;
    } else if (where == MCI_SEEK_TO_END) {
        to = device.sequence->length_ms;
    }
    // A valid seek ends a waiting play as aborted; one refused above leaves it waiting.
    device.notify->Finish(MCI_NOTIFY_ABORTED, device.id);
    device.player->Seek(to);
    return 0;
}

MCIERROR Status(Sequencer& device, DWORD flags, MCI_STATUS_PARMS* status) {
    if (!status)
        return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM))
        return MCIERR_MISSING_PARAMETER;
    switch (status->dwItem) {
        case MCI_STATUS_LENGTH:
            if (device.time_format != MCI_FORMAT_MILLISECONDS)
                return MCIERR_BAD_TIME_FORMAT;
            status->dwReturn = LengthMs(device);
            return 0;
        case MCI_STATUS_POSITION:
            if (device.time_format != MCI_FORMAT_MILLISECONDS)
                return MCIERR_BAD_TIME_FORMAT;
            // Rounded the same way as the length, so that a position at the very end reads equal
            // to it.
            status->dwReturn = DWORD(std::lround(device.player->Position()));
            return 0;
        case MCI_STATUS_NUMBER_OF_TRACKS:
            status->dwReturn = DWORD(device.sequence->tracks);
            return 0;
        case MCI_STATUS_MODE:
            status->dwReturn = device.player->IsPlaying() ? MCI_MODE_PLAY : MCI_MODE_STOP;
            return 0;
        case MCI_STATUS_TIME_FORMAT:
            status->dwReturn = device.time_format;
            return 0;
        case MCI_STATUS_READY:
            status->dwReturn = TRUE;
            return 0;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
    }
}

MCIERROR Info(Sequencer& device, DWORD flags, MCI_INFO_PARMSA* info) {
    if (!info || !info->lpstrReturn || info->dwRetSize == 0)
        return MCIERR_NULL_PARAMETER_BLOCK;
    std::string text;
    // Exactly one of the two flags must be set; both together fail just as neither does.
    if ((flags & (MCI_INFO_PRODUCT | MCI_INFO_FILE)) == MCI_INFO_PRODUCT)
        text = "Software synthesiser sequencer";
    else if ((flags & (MCI_INFO_PRODUCT | MCI_INFO_FILE)) == MCI_INFO_FILE)
        text = device.file;
    else
        return MCIERR_MISSING_PARAMETER;
    // The text is never cut short: it must fit with its terminating zero. The product name has 30
    // characters and so needs a buffer of 31.
    if (text.size() + 1 > info->dwRetSize)
        return MCIERR_OUTOFRANGE;
    std::memcpy(info->lpstrReturn, text.c_str(), text.size() + 1);
    return 0;
}

// Runs every command on an open sequence but MCI_CLOSE, which the caller handles itself so that a
// device can still be closed after a reset.
MCIERROR Command(Sequencer& device, UINT command, DWORD flags, DWORD_PTR parameters) {
    // A reset synthesiser lost the sequence's state: the device answers nothing until reopened.
    if (device.generation != midi::SynthGeneration())
        return MCIERR_DEVICE_RESET;
    switch (command) {
        case MCI_PLAY:
            return Play(device, flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
        case MCI_SEEK:
            return Seek(device, flags, reinterpret_cast<MCI_SEEK_PARMS*>(parameters));
        case MCI_STOP:
        case MCI_PAUSE:
            // Stop and pause are the same here, as both keep the position. The notification is
            // taken first, so that an end reached meanwhile cannot report success for a play being
            // stopped.
            device.notify->Finish(MCI_NOTIFY_ABORTED, device.id);
            device.player->Pause();
            return 0;
        case MCI_STATUS:
            return Status(device, flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
        case MCI_SET: {
            auto* set = reinterpret_cast<MCI_SET_PARMS*>(parameters);
            if (!(flags & MCI_SET_TIME_FORMAT))
                return MCIERR_MISSING_PARAMETER;
            if (!set)
                return MCIERR_NULL_PARAMETER_BLOCK;
            if (set->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
                return MCIERR_BAD_TIME_FORMAT;
            device.time_format = set->dwTimeFormat;
            return 0;
        }
        case MCI_INFO:
            return Info(device, flags, reinterpret_cast<MCI_INFO_PARMSA*>(parameters));
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

}  // namespace

// The poster can be called while g_lock is held, as when a seek aborts a play, so it must queue
// the message and not send another MCI command from within the call.
void SetMciNotifyPoster(MciNotifyPoster poster) { g_poster = poster; }

}  // namespace fw

using fw::Sequencer;

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, DWORD_PTR flags, DWORD_PTR parameters) {
    const DWORD f = DWORD(flags);
    // Every MCI parameter block starts with dwCallback, so the window can be read through the
    // generic block whatever the command.
    auto* generic = reinterpret_cast<MCI_GENERIC_PARMS*>(parameters);
    if ((f & MCI_NOTIFY) && !parameters)
        return MCIERR_NULL_PARAMETER_BLOCK;
    // Declared outside the locked block so that a closed sequence, and its player with it, is
    // destroyed only after g_lock is released.
    std::unique_ptr<Sequencer> closed;
    MCIERROR result = 0;
    MCIDEVICEID notify_id = device;
    {
        std::lock_guard guard(fw::g_lock);
        if (command == MCI_OPEN) {
            auto* open = reinterpret_cast<MCI_OPEN_PARMSA*>(parameters);
            result = fw::OpenDevice(f, open);
            // The caller has no id to pass when opening, so the notification carries the new one.
            if (result == 0)
                notify_id = open->wDeviceID;
        } else if (command == MCI_CLOSE && device == MCI_ALL_DEVICE_ID) {
            for (auto& [id, open] : fw::g_devices)
                fw::CloseDevice(*open);
            fw::g_devices.clear();
            for (auto& [id, open] : fw::g_cd_devices)
                open->Close();
            fw::g_cd_devices.clear();
        } else if (auto cd = fw::g_cd_devices.find(device); cd != fw::g_cd_devices.end()) {
            if (command == MCI_CLOSE) {
                cd->second->Close();
                fw::g_cd_devices.erase(cd);
            } else {
                result = cd->second->Command(command, f, parameters);
            }
        } else {
            auto it = fw::g_devices.find(device);
            if (it == fw::g_devices.end())
                return MCIERR_INVALID_DEVICE_ID;
            if (command == MCI_CLOSE) {
                fw::CloseDevice(*it->second);
                closed = std::move(it->second);
                fw::g_devices.erase(it);
            } else {
                result = fw::Command(*it->second, command, f, parameters);
            }
        }
    }
    // A play with notify is answered when it ends; every other command when it is done.
    if (result == 0 && (f & MCI_NOTIFY) && command != MCI_PLAY)
        fw::Post(generic->dwCallback, MCI_NOTIFY_SUCCESSFUL, notify_id);
    else if (result != 0 && (f & MCI_NOTIFY))
        fw::Post(generic->dwCallback, MCI_NOTIFY_FAILURE, notify_id);
    return result;
}

// Writes the message for an error code, cut to fit and always terminated: a size of 4 gives "The".
// An unknown code, a null buffer or a zero size returns FALSE and writes nothing.
BOOL mciGetErrorStringA(MCIERROR error, LPSTR text, UINT size) {
    const char* message = nullptr;
    switch (error) {
        case 0: message = "The command was carried out."; break;
        case MCIERR_INVALID_DEVICE_ID: message = "No device of this id is open."; break;
        case MCIERR_UNRECOGNIZED_COMMAND: message = "The device does not know this command."; break;
        case MCIERR_HARDWARE: message = "The device failed."; break;
        case MCIERR_INVALID_DEVICE_NAME: message = "No device of this kind is on this computer."; break;
        case MCIERR_MISSING_PARAMETER: message = "The command lacks a value it needs."; break;
        case MCIERR_UNSUPPORTED_FUNCTION: message = "The device cannot do this."; break;
        case MCIERR_FILE_NOT_FOUND: message = "The file was not found."; break;
        case MCIERR_OUTOFRANGE: message = "The value is out of the device's range."; break;
        case MCIERR_FLAGS_NOT_COMPATIBLE: message = "The command's options exclude each other."; break;
        case MCIERR_BAD_TIME_FORMAT: message = "The device does not count in this time format."; break;
        case MCIERR_INVALID_FILE: message = "The file is not one this device plays."; break;
        case MCIERR_NULL_PARAMETER_BLOCK: message = "The command's parameter block is missing."; break;
        case MCIERR_DEVICE_RESET: message = "The device was reset; close it and open it again."; break;
        case MCIERR_SEQ_PORT_INUSE: message = "The synthesiser is playing another sequence."; break;
        case MCIERR_SEQ_NO_SOUND_FONT:
            message = "No General MIDI sound font was found; see the \"Sound font\" preference.";
            break;
        default: break;
    }
    if (!message || !text || size == 0)
        return FALSE;
    std::snprintf(text, size, "%s", message);
    return TRUE;
}
