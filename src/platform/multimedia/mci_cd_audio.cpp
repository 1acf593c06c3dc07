/*
 * Plays the audio of a disc digitally: Open finds a drive and wraps it in a Device, whose Command
 * passes each media control command to a handler. Handlers that need the disc read its table of
 * contents afresh, turn the caller's milliseconds or packed track times into sectors and answer in
 * the same format. Play starts one thread that copies sectors from the drive to the sound output;
 * Halt stops and joins it, and has to come before a new play or a new resting place. The thread
 * and the commands share the atomic position, playing flag and notify window.
 */
#include "platform/multimedia/mci_cd_audio.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graph/formats.h"
#include "platform/multimedia/cd_drive.h"
#include "platform/multimedia/sound_output.h"

namespace fw {
namespace {

// Sectors read and written at a time, a third of a second at 75 a second. A stop is noticed
// between blocks, so a larger block would make Halt wait longer.
constexpr int kPlaySectors = 25;
constexpr int kFramesPerSector = kCdAudioSectorBytes / 4;

// Milliseconds of the disc's time line for a sector (the first track's start is 2000).
DWORD SectorMs(int32_t lba) { return DWORD((int64_t(lba) + kCdPregapSectors) * 1000 / kCdSectorsPerSecond); }
int32_t MsSector(DWORD ms) { return int32_t(int64_t(ms) * kCdSectorsPerSecond / 1000) - kCdPregapSectors; }

// Track, minutes, seconds and frames from the low byte up.
DWORD PackTmsf(int track, int32_t sectors) {
    // For track 3 and 4525 sectors this gives 60 seconds and 25 sectors left over, so 1 minute, 0
    // seconds and 25 frames, packed as 0x19000103.
    const int32_t seconds = sectors / kCdSectorsPerSecond;
    return DWORD(track & 0xFF) | DWORD(seconds / 60 & 0xFF) << 8 | DWORD(seconds % 60) << 16 |
           DWORD(sectors % kCdSectorsPerSecond) << 24;
}

class Device final : public CdAudioDevice {
public:
    Device(std::unique_ptr<CdDrive> drive, Notify notify) : _drive(std::move(drive)), _notify(std::move(notify)) {}
    ~Device() override { Close(); }

    MCIERROR Command(UINT command, DWORD flags, DWORD_PTR parameters) override {
        switch (command) {
            case MCI_PLAY:
                return Play(flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
            case MCI_SEEK:
                return Seek(flags, reinterpret_cast<MCI_SEEK_PARMS*>(parameters));
            // Pause is answered as a stop: the place is kept in _stopped_at, and a later play
            // without MCI_FROM goes on from there. The mode then reads as stopped.
            case MCI_STOP:
            case MCI_PAUSE:
                Halt(MCI_NOTIFY_ABORTED);
                return 0;
            case MCI_STATUS:
                return Status(flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
            case MCI_SET:
                return Set(flags, reinterpret_cast<MCI_SET_PARMS*>(parameters));
            case MCI_INFO:
                return Info(flags, reinterpret_cast<MCI_INFO_PARMSA*>(parameters));
            default:
                return MCIERR_UNRECOGNIZED_COMMAND;
        }
    }
    void Close() override { Halt(MCI_NOTIFY_ABORTED); }

private:
    // The disc now in the drive; a changed disc is read again.
    bool ReadToc() {
        // Cleared first, so a failed read leaves no entries of the former disc. A read has to
        // succeed before Sector is used, as that takes the first and last entries for granted.
        _toc = {};
        return _drive->ReadToc(&_toc) && !_toc.entries.empty();
    }
    int TrackCount() const { return _toc.last_track - _toc.first_track + 1; }
    // The table entry of a track number, or null.
    const CdTocEntry* Track(DWORD track) const {
        if (track < DWORD(_toc.first_track) || track > DWORD(_toc.last_track))
            return nullptr;
        // Entries are taken to stand in track order from first_track on, so the number less
        // first_track is the index. One more entry follows the last track and marks the disc's
        // end, which is why the loops over tracks stop one short.
        return &_toc.entries[track - DWORD(_toc.first_track)];
    }
    // A sector as a value of the time format in force.
    DWORD Value(int32_t lba) const {
        if (_time_format == MCI_FORMAT_MILLISECONDS)
            return SectorMs(lba);
        // The last track that starts at or before the sector is the one it lies in; a sector
        // before the first track counts as the first. With tracks 1 and 2 at sectors 0 and 15000,
        // sector 15075 becomes track 2, one second, frame 0.
        int track = _toc.first_track;
        for (size_t i = 0; i + 1 < _toc.entries.size(); ++i)
            if (lba >= _toc.entries[i].lba)
                track = _toc.entries[i].track;
        const CdTocEntry* entry = Track(DWORD(track));
        return PackTmsf(track, lba - (entry ? entry->lba : 0));
    }
    // A value of the time format in force as a sector; false for a place not on the disc.
    bool Sector(DWORD value, int32_t* lba) const {
        if (_time_format == MCI_FORMAT_MILLISECONDS) {
            *lba = MsSector(value);
        } else {
            // The low byte is the track, then come minutes, seconds and frames from that track's
            // start: 0x00050002 is five seconds into track 2, 375 sectors after its start.
            const CdTocEntry* entry = Track(value & 0xFF);
            if (!entry)
                return false;
            *lba = entry->lba + int32_t(((value >> 8 & 0xFF) * 60 + (value >> 16 & 0xFF)) * kCdSectorsPerSecond +
                                        (value >> 24 & 0xFF));
        }
        // The disc's end is allowed too, so it can be the goal of a play or a seek. A time within
        // a track is held to the disc's bounds, not to the track's.
        return *lba >= _toc.entries.front().lba && *lba <= _toc.entries.back().lba;
    }
    int32_t Position() const { return _playing ? _position.load() : _stopped_at.load(); }

    MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* status) {
        if (!status)
            return MCIERR_NULL_PARAMETER_BLOCK;
        if (!(flags & MCI_STATUS_ITEM))
            return MCIERR_MISSING_PARAMETER;
        // The items down to the mode are answered without reading the table, so they work with an
        // empty drive.
        const DWORD item = status->dwItem;
        if (item == MCI_STATUS_MEDIA_PRESENT) {
            status->dwReturn = _drive->HasDisc() ? TRUE : FALSE;
            return 0;
        }
        if (item == MCI_STATUS_TIME_FORMAT) {
            status->dwReturn = _time_format;
            return 0;
        }
        if (item == MCI_STATUS_MODE) {
            status->dwReturn = _playing ? MCI_MODE_PLAY : !_drive->HasDisc() ? MCI_MODE_OPEN : MCI_MODE_STOP;
            return 0;
        }
        const bool ready = ReadToc();
        if (item == MCI_STATUS_READY) {
            status->dwReturn = ready ? TRUE : FALSE;
            return 0;
        }
        if (!ready)
            return MCIERR_HARDWARE;
        const CdTocEntry* track = nullptr;
        if (flags & MCI_TRACK) {
            track = Track(status->dwTrack);
            if (!track)
                return MCIERR_OUTOFRANGE;
        }
        switch (item) {
            case MCI_STATUS_NUMBER_OF_TRACKS:
                status->dwReturn = DWORD(TrackCount());
                return 0;
            case MCI_STATUS_POSITION:
                status->dwReturn = Value(track ? track->lba : Position());
                return 0;
            case MCI_STATUS_LENGTH: {
                const int32_t first = track ? track->lba : _toc.entries.front().lba;
                // The entry after a track is the next track or the disc's end, so track + 1 exists
                // for the last track too.
                const int32_t end = track ? (track + 1)->lba : _toc.entries.back().lba;
                // A length is a span, never a place: milliseconds, or minutes, seconds and frames.
                status->dwReturn = _time_format == MCI_FORMAT_MILLISECONDS
                                       ? DWORD(int64_t(end - first) * 1000 / kCdSectorsPerSecond)
                                       : PackTmsf(0, end - first) >> 8;
                return 0;
            }
            case MCI_STATUS_CURRENT_TRACK: {
                int current = _toc.first_track;
                for (size_t i = 0; i + 1 < _toc.entries.size(); ++i)
                    if (Position() >= _toc.entries[i].lba)
                        current = _toc.entries[i].track;
                status->dwReturn = DWORD(current);
                return 0;
            }
            case MCI_CDA_STATUS_TYPE_TRACK:
                if (!track)
                    return MCIERR_MISSING_PARAMETER;
                status->dwReturn = track->audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER;
                return 0;
            default:
                return MCIERR_UNSUPPORTED_FUNCTION;
        }
    }

    MCIERROR Set(DWORD flags, MCI_SET_PARMS* set) {
        // The door flags win over a time format in the same command and need no parameter block. A
        // play is halted before the tray opens, as its thread reads from the drive.
        if (flags & MCI_SET_DOOR_OPEN) {
            Halt(MCI_NOTIFY_ABORTED);
            return _drive->Eject() ? 0 : MCIERR_HARDWARE;
        }
        if (flags & MCI_SET_DOOR_CLOSED)
            return _drive->Load() ? 0 : MCIERR_HARDWARE;
        if (!(flags & MCI_SET_TIME_FORMAT))
            return MCIERR_MISSING_PARAMETER;
        if (!set)
            return MCIERR_NULL_PARAMETER_BLOCK;
        if (set->dwTimeFormat != MCI_FORMAT_MILLISECONDS && set->dwTimeFormat != MCI_FORMAT_TMSF)
            return MCIERR_BAD_TIME_FORMAT;
        _time_format = set->dwTimeFormat;
        return 0;
    }

    MCIERROR Seek(DWORD flags, MCI_SEEK_PARMS* seek) {
        const DWORD where = flags & (MCI_TO | MCI_SEEK_TO_START | MCI_SEEK_TO_END);
        if (where != MCI_TO && where != MCI_SEEK_TO_START && where != MCI_SEEK_TO_END)
            return where ? MCIERR_FLAGS_NOT_COMPATIBLE : MCIERR_MISSING_PARAMETER;
        if (!ReadToc())
            return MCIERR_HARDWARE;
        int32_t lba = where == MCI_SEEK_TO_START ? _toc.entries.front().lba : _toc.entries.back().lba;
        if (where == MCI_TO) {
            if (!seek)
                return MCIERR_NULL_PARAMETER_BLOCK;
            if (!Sector(seek->dwTo, &lba))
                return MCIERR_OUTOFRANGE;
        }
        // Halt comes after the checks, so a refused seek leaves the play running, and before the
        // store, as it writes _stopped_at itself.
        Halt(MCI_NOTIFY_ABORTED);
        _stopped_at = lba;
        return 0;
    }

    MCIERROR Play(DWORD flags, MCI_PLAY_PARMS* play) {
        if ((flags & (MCI_FROM | MCI_TO | MCI_NOTIFY)) && !play)
            return MCIERR_NULL_PARAMETER_BLOCK;
        if (!ReadToc())
            return MCIERR_HARDWARE;
        // Read before Halt, so a play without MCI_FROM goes on from where the sound is now. Equal
        // ends are allowed.
        int32_t from = Position(), to = _toc.entries.back().lba;
        if ((flags & MCI_FROM) && !Sector(play->dwFrom, &from))
            return MCIERR_OUTOFRANGE;
        if ((flags & MCI_TO) && !Sector(play->dwTo, &to))
            return MCIERR_OUTOFRANGE;
        if (to < from)
            return MCIERR_OUTOFRANGE;
        Halt(MCI_NOTIFY_SUPERSEDED);
        auto output = SoundOutput::Open(PcmWaveFormat(44100, 16, 2));
        if (!output)
            return MCIERR_HARDWARE;
        // Set before the thread starts, so that a status asked right after this command already
        // shows the play, and a very short play finds its window to tell.
        _position = from;
        _playing = true;
        _notify_window = (flags & MCI_NOTIFY) ? play->dwCallback : 0;
        _player = std::jthread([this, from, to, out = std::move(output)](std::stop_token stop) mutable {
            const bool ended = Run(stop, from, to, out.get());
            // The mode is settled before the window hears of the end, so a handler that asks for
            // it no longer finds a play. The notification comes on this thread.
            _playing = false;
            _stopped_at = _position.load();
            if (ended)
                Tell(MCI_NOTIFY_SUCCESSFUL);
        });
        if (flags & MCI_WAIT)
            _player.join();
        return 0;
    }

    // Reads and plays sectors until `to` or a stop; true when it got to `to`.
    bool Run(std::stop_token stop, int32_t from, int32_t to, SoundOutput* out) {
        std::vector<uint8_t> buffer(size_t(kPlaySectors) * kCdAudioSectorBytes);
        const uint64_t start_frames = out->PlayedFrames();
        int32_t read = from;
        while (read < to && !stop.stop_requested()) {
            const int count = std::min(kPlaySectors, to - read);
            if (!_drive->ReadAudio(read, count, buffer.data()) ||
                !out->Write(buffer.data(), size_t(count) * kCdAudioSectorBytes))
                return false;
            read += count;
            // The place follows what was heard, not what was read, which runs ahead by the
            // output's queue: 58800 frames played are 100 sectors past `from`.
            _position = from + int32_t((out->PlayedFrames() - start_frames) / kFramesPerSector);
        }
        // All sectors are handed over by now; this waits until the output has played them, so the
        // end is told when the sound ends.
        while (!stop.stop_requested() && _position < to) {
            _position = std::min(to, from + int32_t((out->PlayedFrames() - start_frames) / kFramesPerSector));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Drops what is still queued, so a stop does not play out the buffered sound.
        if (stop.stop_requested()) {
            out->Flush();
            return false;
        }
        return true;
    }

    // Ends a play; its notify window hears `how`.
    void Halt(WPARAM how) {
        // When the thread is already joined, _stopped_at is left alone, as it may hold a place set
        // by a seek.
        if (_player.joinable()) {
            _player.request_stop();
            _player.join();
            _stopped_at = _position.load();
        }
        Tell(how);
    }
    void Tell(WPARAM how) {
        // The exchange hands the window to one caller only, so a play that has told its end is not
        // told again as aborted by the next Halt.
        const DWORD_PTR window = _notify_window.exchange(0);
        if (window && _notify)
            _notify(window, how);
    }

    MCIERROR Info(DWORD flags, MCI_INFO_PARMSA* info) {
        if (!info || !info->lpstrReturn || info->dwRetSize == 0)
            return MCIERR_NULL_PARAMETER_BLOCK;
        std::string text;
        if (flags & MCI_INFO_PRODUCT) {
            text = "CD audio";
        } else if (flags & MCI_INFO_MEDIA_IDENTITY) {
            if (!ReadToc())
                return MCIERR_HARDWARE;
            // The disc's length in sectors and the start of each track, folded into one number.
            uint64_t identity = uint64_t(_toc.entries.back().lba + kCdPregapSectors);
            // The remainder keeps the number below 2^32 after each track, so the next product with
            // 31 fits in 64 bits.
            for (size_t i = 0; i + 1 < _toc.entries.size(); ++i)
                identity = (identity * 31 + uint64_t(_toc.entries[i].lba + kCdPregapSectors)) % 4294967291u;
            text = std::to_string(identity);
        } else {
            return MCIERR_MISSING_PARAMETER;
        }
        if (text.size() + 1 > info->dwRetSize)
            return MCIERR_OUTOFRANGE;
        std::memcpy(info->lpstrReturn, text.c_str(), text.size() + 1);
        return 0;
    }

    std::unique_ptr<CdDrive> _drive;
    Notify _notify;
    CdTableOfContents _toc;
    DWORD _time_format = MCI_FORMAT_MILLISECONDS;
    std::atomic<int32_t> _position{0};
    std::atomic<int32_t> _stopped_at{0};
    std::atomic<bool> _playing{false};
    std::atomic<DWORD_PTR> _notify_window{0};
    std::jthread _player;
};

}  // namespace

std::unique_ptr<CdAudioDevice> CdAudioDevice::Open(const char* element, Notify notify, MCIERROR* error) {
    std::string name = element ? element : "";
    // Only a two-character name such as "D:" is cut to its letter; a path goes to OpenCdDrive
    // unchanged. `error` is written without a check, so it has to point somewhere, and it is left
    // alone on success.
    if (name.size() == 2 && name[1] == ':')
        name.resize(1);
    if (name.empty()) {
        const std::vector<CdDriveInfo> drives = ListCdDrives();
        if (!drives.empty())
            name = drives.front().path;
    }
    std::unique_ptr<CdDrive> drive = name.empty() ? nullptr : OpenCdDrive(name);
    if (!drive) {
        *error = MCIERR_INVALID_DEVICE_NAME;
        return nullptr;
    }
    return std::make_unique<Device>(std::move(drive), std::move(notify));
}

}  // namespace fw
