#pragma once

// Audio CD drives: the table of contents of the disc in a drive, raw reads of its audio sectors, the
// tray and its lock. The real drives are read through the CD library with its paranoid reader, which
// reads again where a drive returns jittered or damaged sectors; a cue sheet with its bin file opens
// as a drive with that disc in it. Drives are found by the driver in force (the program's own, or a
// test's twin) and named by a letter ("D" the first, "E" the next ...), which older settings store,
// or by their device path.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fw {

inline constexpr int kCdAudioSectorBytes = 2352;
inline constexpr int kCdSectorsPerSecond = 75;
// Logical block 0 lies two seconds into the disc's time line (00:02:00).
inline constexpr int kCdPregapSectors = 150;
inline constexpr int kCdLeadOutTrack = 0xAA;

struct CdTocEntry {
    int track = 0;  // 1 to 99, or kCdLeadOutTrack
    bool audio = true;
    int32_t lba = 0;  // first sector
};

struct CdTableOfContents {
    int first_track = 0;
    int last_track = 0;
    // The tracks first to last, then the lead-out.
    std::vector<CdTocEntry> entries;
};

// One drive, opened. Used by one thread at a time.
class CdDrive {
public:
    virtual ~CdDrive() = default;
    // Whether a readable disc is in the drive with the tray closed.
    virtual bool HasDisc() = 0;
    // False without a readable disc.
    virtual bool ReadToc(CdTableOfContents* toc) = 0;
    // Reads `count` audio sectors from `lba` into `out` (count x 2352 bytes); false when the drive
    // fails to read any of them, the range leaves the disc or reaches into a data track.
    virtual bool ReadAudio(int32_t lba, int count, uint8_t* out) = 0;
    virtual bool Eject() = 0;
    virtual bool Load() = 0;
    // Keeps the tray shut (true) or lets it open again.
    virtual bool LockMedia(bool locked) = 0;
    // The files the disc is read from: a disc image's sheet and data files; none for a drive.
    virtual std::vector<std::string> Files() const { return {}; }
};

struct CdDriveInfo {
    std::string letter;  // "D", "E", ... in the order the driver lists the drives
    std::string path;    // device path
    std::string name;    // maker and model, as the drive reports them
};

class CdDriveDriver {
public:
    virtual ~CdDriveDriver() = default;
    // The drives, each with its path and name (the letters are given by ListCdDrives).
    virtual std::vector<CdDriveInfo> Drives() = 0;
    // Null when the path names no drive that can be opened.
    virtual std::unique_ptr<CdDrive> Open(const std::string& path) = 0;
};

// The machine's drives through the CD library.
std::shared_ptr<CdDriveDriver> SystemCdDriveDriver();
// Replaces the driver (a test's twin); null gives the program's own back.
void SetCdDriveDriver(std::shared_ptr<CdDriveDriver> driver);

// The drives with their letters.
std::vector<CdDriveInfo> ListCdDrives();
// The device path that a drive name stands for: a letter of ListCdDrives, or a path as it is; empty
// for a letter that names no drive.
std::string CdDrivePath(const std::string& name);
// A drive by letter or device path, or a cue sheet (".cue") as a drive holding that disc. Null when
// nothing opens.
std::unique_ptr<CdDrive> OpenCdDrive(const std::string& name);
// A cue sheet and its bin file as a drive holding that disc; null when they cannot be read.
std::unique_ptr<CdDrive> OpenCdImage(const std::string& cue_path);
// Why a cue sheet does not open as a disc, in one line naming the file at fault: the sheet or a data
// file it names cannot be read, it names none, or the CD library places no track from it. Empty when
// it opens.
std::string CdImageProblem(const std::string& cue_path);

}  // namespace fw
