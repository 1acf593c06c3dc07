#pragma once

// Reads audio CDs digitally through the CD drive layer: the disc's table of contents, its identity,
// the tray, and copies of its audio into WAV files. A drive is named by its letter (the form that
// older settings store) or by its device path; a cue sheet stands for a drive holding that disc.
// Operations other than Rip open the drive when it is closed and, as each says, close it again.
// Any thread may ask: the CD tool asks about the disc on the window thread while a copy runs on a
// worker. A question waits for at most the block being read, answers from the copy's open drive and
// never closes it; a second copy waits for the first to end.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/media/audio/cd_ripper.h"
#include "platform/multimedia/cd_drive.h"
#include "platform/object/types.h"

namespace fw {

class XpRipper : public CdRipper {
public:
    // 25 audio sectors, one third of a second.
    static constexpr int kBlockSectors = 25;
    static constexpr int kBlockBytes = kBlockSectors * kCdAudioSectorBytes;
    // The unit of read offsets, as for a data sector.
    static constexpr int kBytesPerSector = 2048;

    // The address of a table entry, as the drive reports it: 0, minutes, seconds, frames.
    struct TocTrack {
        BYTE control = 0;
        BYTE track = 0;
        BYTE address[4] = {};
    };
    struct Toc {
        BYTE first_track = 0;
        BYTE last_track = 0;
        std::vector<TocTrack> tracks;  // first to last, then the lead-out
    };

    XpRipper() = default;
    ~XpRipper() override;

    bool Init(const std::string&) { return true; }
    bool SelectDrive(const std::string& drive) override;
    bool Rip(const std::string& drive, const std::string& path, unsigned start_ms, unsigned length_ms,
             RipProgress* progress) override;
    bool Stop() override { return Cancel(); }
    bool Cancel();

    bool OpenDrive(const std::string& drive);
    bool CloseDrive();
    bool IsOpen() const;
    int GetTrackCount(const std::string& drive);
    // Milliseconds on the disc's time line where table entry `index` starts.
    DWORD GetTrackStart(const std::string& drive, int index);
    void GetTrackLengths(const std::string& drive, std::vector<DWORD>* lengths);
    // "XP", the track count in hexadecimal, then two hexadecimal digits for each track; empty when
    // the drive does not open.
    std::string GetDiscId(const std::string& drive);
    bool Eject(const std::string& drive);
    bool Load(const std::string& drive);
    bool HasDisc(const std::string& drive);
    bool LockMedia();
    bool UnlockMedia();
    void SetStartMs(DWORD ms);
    int64_t GetReadOffset() const;
    // Bytes read; 0 on failure.
    size_t ReadRaw(int64_t offset, BYTE* buffer, size_t size);
    size_t ReadBlock(std::vector<BYTE>* block);

    Toc GetToc() const;
    static DWORD AddressMs(const TocTrack& entry);
    // Why the last opening of a drive or the last copy failed, in one line naming the drive, image,
    // track or file at fault; empty after a success.
    std::string LastError() const;

private:
    bool ReadToc();

    // One copy at a time: the read offset is the copy's.
    std::mutex _copying;
    // Over the drive and what was read from it. Recursive, as the operations call each other.
    mutable std::recursive_mutex _lock;
    // A copy holds the drive open: closing it is the copy's alone.
    bool _ripping = false;
    std::unique_ptr<CdDrive> _drive;
    Toc _toc;
    std::string _drive_letter;
    bool _open = false;
    int64_t _read_offset = 0;
    std::atomic<bool> _cancel{false};
    std::vector<DWORD> _track_lengths;
    std::string _error;
};

}  // namespace fw
