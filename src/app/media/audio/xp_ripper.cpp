/*
 * Copies a stretch of CD audio into a wave file and answers questions about the disc, such as its
 * tracks, their lengths and an id. OpenDrive reads the table of contents into _toc, which the
 * queries use and Rip checks its start against; Rip then passes blocks from ReadBlock to a
 * CdWaveWriter. _lock guards the state and is taken again when methods call each other, so it has
 * to be recursive. Rip takes it block by block during the copy, while _ripping keeps other calls
 * from closing the drive and _copying holds back a second copy.
 */
#include "app/media/audio/xp_ripper.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "app/media/files/wave_file.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"

namespace fw {
namespace {

// A printf-formatted line of a reason.
std::string Said(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Said(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The reason a file could not be written: the file's own, which names it, or a line that does.
std::string CannotWrite(const std::string& path, const std::string& why) {
    if (why.empty())
        return "cannot write " + path;
    return why.find(path) != std::string::npos ? why : "cannot write " + path + ": " + why;
}

// A drive name is a letter alone, a device path, or a cue sheet standing for a drive.
bool IsDriveName(const std::string& drive) { return drive.size() == 1 || (!drive.empty() && drive[0] == '/'); }

XpRipper::TocTrack EntryOf(const CdTocEntry& entry) {
    XpRipper::TocTrack track;
    // Bit 0x04 marks a data track; Rip tests it before copying.
    track.control = entry.audio ? 0x10 : 0x14;
    track.track = BYTE(entry.track);
    // Table addresses count from before sector 0, so the pregap is added first. The sum is split
    // into minutes, seconds and frames: at 75 frames a second, 10000 frames become 2 minutes, 13
    // seconds and 25 frames.
    const int32_t frames = entry.lba + kCdPregapSectors;
    track.address[1] = BYTE(frames / (60 * kCdSectorsPerSecond));
    track.address[2] = BYTE(frames / kCdSectorsPerSecond % 60);
    track.address[3] = BYTE(frames % kCdSectorsPerSecond);
    return track;
}

// Closes the drive when the operation opened it.
class OpenedHere {
public:
    OpenedHere(XpRipper* ripper, bool was_open) : _ripper(ripper), _was_open(was_open) {}
    ~OpenedHere() {
        if (!_was_open)
            _ripper->CloseDrive();
    }

private:
    XpRipper* _ripper;
    bool _was_open;
};

}  // namespace

XpRipper::~XpRipper() { CloseDrive(); }

DWORD XpRipper::AddressMs(const TocTrack& entry) {
    // 2 minutes, 13 seconds and 25 frames give 120000 + 13000 + 333 = 133333 ms; the division
    // drops the fraction.
    return DWORD(entry.address[1]) * 60000 + DWORD(entry.address[2]) * 1000 + DWORD(entry.address[3]) * 1000 / 75;
}

bool XpRipper::SelectDrive(const std::string& drive) {
    return Init(drive) && IsDriveName(drive) && !CdDrivePath(drive).empty();
}

bool XpRipper::Cancel() {
    // Takes no lock, so it need not wait for a block being read; Rip looks at the flag before the
    // next block.
    _cancel = true;
    return true;
}

bool XpRipper::IsOpen() const {
    std::lock_guard lock(_lock);
    return _open;
}

int64_t XpRipper::GetReadOffset() const {
    std::lock_guard lock(_lock);
    return _read_offset;
}

std::string XpRipper::LastError() const {
    std::lock_guard lock(_lock);
    return _error;
}

XpRipper::Toc XpRipper::GetToc() const {
    std::lock_guard lock(_lock);
    return _toc;
}

bool XpRipper::OpenDrive(const std::string& drive) {
    std::lock_guard lock(_lock);
    _drive_letter = drive;
    if (!IsDriveName(drive))
        return false;
    // An open drive is reused with the table of contents read when it was opened.
    if (_open)
        return true;
    _drive = OpenCdDrive(drive);
    _open = _drive != nullptr;
    _error.clear();
    if (!_open) {
        const std::string problem = drive.size() > 4 && drive.compare(drive.size() - 4, 4, ".cue") == 0
                                        ? CdImageProblem(drive)
                                        : std::string();
        _error = problem.empty() ? "cannot open the drive " + drive : problem;
    }
    // A failed table read still leaves the drive open, so Eject, Load and HasDisc work without a
    // readable disc; _toc is then empty, and its users have to check for that.
    if (_open && ReadToc()) {
        _track_lengths.clear();
        // The last entry serves as the end of the track before it, so n entries give n - 1
        // lengths.
        for (size_t i = 0; i + 1 < _toc.tracks.size(); ++i)
            _track_lengths.push_back(AddressMs(_toc.tracks[i + 1]) - AddressMs(_toc.tracks[i]));
    }
    return _open;
}

bool XpRipper::ReadToc() {
    _toc = {};
    CdTableOfContents toc;
    if (!_drive->ReadToc(&toc))
        return false;
    _toc.first_track = BYTE(toc.first_track);
    _toc.last_track = BYTE(toc.last_track);
    for (const CdTocEntry& entry : toc.entries)
        _toc.tracks.push_back(EntryOf(entry));
    return true;
}

bool XpRipper::CloseDrive() {
    std::lock_guard lock(_lock);
    // Reports success but leaves the drive alone while Rip uses it; Rip clears _ripping before its
    // own closing call.
    if (_ripping)
        return true;
    _drive.reset();
    _open = false;
    return true;
}

int XpRipper::GetTrackCount(const std::string& drive) {
    std::lock_guard lock(_lock);
    const bool opened = OpenDrive(drive);
    const int count = opened && !_toc.tracks.empty() ? _toc.last_track - _toc.first_track + 1 : 0;
    CloseDrive();
    return count;
}

DWORD XpRipper::GetTrackStart(const std::string& drive, int index) {
    std::lock_guard lock(_lock);
    DWORD start = 0;
    if (OpenDrive(drive) && index >= 0 && size_t(index) < _toc.tracks.size())
        start = AddressMs(_toc.tracks[size_t(index)]);
    CloseDrive();
    return start;
}

void XpRipper::GetTrackLengths(const std::string& drive, std::vector<DWORD>* lengths) {
    std::lock_guard lock(_lock);
    lengths->clear();
    if (OpenDrive(drive)) {
        *lengths = _track_lengths;
        for (size_t i = 0; i < lengths->size(); ++i)
            TracePrintf("_track_len[%d] = %d\n", int(i), int((*lengths)[i]));
    }
    CloseDrive();
}

std::string XpRipper::GetDiscId(const std::string& drive) {
    std::lock_guard lock(_lock);
    const bool was_open = _open;
    if (!OpenDrive(drive))
        return {};
    // Declared after the lock, so it closes the drive while the lock is still held, and after the
    // returned value has been worked out.
    OpenedHere close(this, was_open);
    const int count = _toc.tracks.empty() ? 0 : _toc.last_track - _toc.first_track + 1;
    char text[8];
    std::snprintf(text, sizeof(text), "XP%x", unsigned(count));
    std::string id = text;
    for (int i = 0; i < count; ++i) {
        const BYTE* a = _toc.tracks[size_t(i)].address;
        // Address bytes 0, 2, 13 and 25 sum to 40 and add "28" in hex; the modulo keeps each track
        // to two digits. Another formula would give known discs new ids.
        std::snprintf(text, sizeof(text), "%02x", unsigned((a[0] + a[1] + a[2] + a[3]) % 256));
        id += text;
    }
    return id;
}

bool XpRipper::Eject(const std::string& drive) {
    std::lock_guard lock(_lock);
    const bool was_open = _open;
    if (!OpenDrive(drive))
        return false;
    OpenedHere close(this, was_open);
    return _drive->Eject();
}

bool XpRipper::Load(const std::string& drive) {
    std::lock_guard lock(_lock);
    const bool was_open = _open;
    if (!OpenDrive(drive))
        return false;
    OpenedHere close(this, was_open);
    return _drive->Load();
}

bool XpRipper::HasDisc(const std::string& drive) {
    std::lock_guard lock(_lock);
    const bool was_open = _open;
    if (!OpenDrive(drive))
        return false;
    OpenedHere close(this, was_open);
    return _drive->HasDisc();
}

bool XpRipper::LockMedia() {
    std::lock_guard lock(_lock);
    return _open && _drive->LockMedia(true);
}

bool XpRipper::UnlockMedia() {
    std::lock_guard lock(_lock);
    return _open && _drive->LockMedia(false);
}

void XpRipper::SetStartMs(DWORD ms) {
    std::lock_guard lock(_lock);
    // Rounds down to a whole sector: 1500 ms is 112.5 sectors and becomes 112. The 64-bit product
    // keeps long times from overflowing.
    _read_offset = int64_t(uint64_t(ms) * 75 / 1000) * kBytesPerSector;
}

size_t XpRipper::ReadRaw(int64_t offset, BYTE* buffer, size_t size) {
    std::lock_guard lock(_lock);
    if (!_open || offset < 0 || size < size_t(kBlockBytes))
        return 0;
    const int64_t sector = offset / kBytesPerSector;
    // ReadAudio takes a 32-bit sector, so the range is tested before the cast, with room left for
    // the whole block.
    if (sector > INT32_MAX - kBlockSectors)
        return 0;
    return _drive->ReadAudio(int32_t(sector), kBlockSectors, buffer) ? size_t(kBlockBytes) : 0;
}

size_t XpRipper::ReadBlock(std::vector<BYTE>* block) {
    std::lock_guard lock(_lock);
    block->resize(kBlockBytes);
    const size_t read = ReadRaw(_read_offset, block->data(), block->size());
    // Moves on even when the read failed, so a caller that carries on gets the next block; Rip
    // stops instead.
    _read_offset += int64_t(kBlockSectors) * kBytesPerSector;
    block->resize(read);
    return read;
}

bool XpRipper::Rip(const std::string& drive, const std::string& path, unsigned start_ms, unsigned length_ms,
                   RipProgress* progress) {
    // Taken before _lock and held to the end, so a second copy waits here, before it could clear
    // the _cancel or _error of the first.
    std::lock_guard one_copy(_copying);
    _cancel = false;
    {
        std::lock_guard lock(_lock);
        _error.clear();
    }
    if (progress) {
        progress->SetRange(0, 100);
        progress->SetStep(1);
        progress->SetPosition(0);
    }
    {
        std::lock_guard lock(_lock);
        if (!OpenDrive(drive)) {
            TracePrintf("XpRipper::Rip - can't open drive %s\n", drive.c_str());
            return false;
        }
        // Sound comes only from an audio track, and a copy of nothing is no copy.
        const DWORD disc_start = _toc.tracks.empty() ? 0 : AddressMs(_toc.tracks.front());
        for (size_t i = 0; i + 1 < _toc.tracks.size(); ++i) {
            // start_ms counts from the first track, while table addresses include the stretch
            // before it: with starts at 2000 and 133333 ms, the first track covers 0 up to, but
            // not including, 131333.
            const DWORD from = AddressMs(_toc.tracks[i]) - disc_start, to = AddressMs(_toc.tracks[i + 1]) - disc_start;
            if (start_ms < from || start_ms >= to)
                continue;
            if (_toc.tracks[i].control & 0x04)
                _error = Said("track %d of %s is a data track, which holds no sound", int(_toc.tracks[i].track),
                                drive.c_str());
            break;
        }
        // A copy into the disc image it reads from would replace that image with one track.
        for (const std::string& file : _drive ? _drive->Files() : std::vector<std::string>{})
            if (_error.empty() && IsSameFile(file, path))
                _error = Said("cannot write %s: the disc is read from it", path.c_str());
        // Three blocks make a second: 333 ms gives 0 blocks and is refused, 334 ms gives 1.
        if (_error.empty() && int64_t(length_ms) * 3 / 1000 == 0)
            _error = Said("the copy from %s at %u ms holds no sound: its length is %u ms", drive.c_str(), start_ms,
                            length_ms);
        if (!_error.empty()) {
            CloseDrive();
            return false;
        }
        // Set before the lock is released, or another call could close the drive between two
        // blocks.
        _ripping = true;
        LockMedia();
    }
    bool copied = false;
    std::string error;
    {
        CdWaveWriter writer;
        if (writer.Open(path)) {
            SetStartMs(start_ms);
            const int64_t blocks = int64_t(length_ms) * 3 / 1000;
            copied = true;
            std::vector<BYTE> block;
            for (int64_t i = 0; i < blocks; ++i) {
                // A copy that stops short must not pass for the whole range.
                const bool read = !_cancel && ReadBlock(&block) != 0;
                if (!read || !writer.Append(block)) {
                    if (!_cancel)
                        TracePrintf("XpRipper::Rip - read failed at block %lld of %lld\n", (long long)i,
                                    (long long)blocks);
                    // Cancellation is tested first, since it also makes read false. The time of a
                    // failed read counts in thirds of a second: block 2 lies 666 ms after
                    // start_ms.
                    error = _cancel ? "the copy into " + path + " was cancelled"
                            : read  ? CannotWrite(path, writer.LastError())
                                    : Said("cannot read %s at %lld ms", drive.c_str(), (long long)(start_ms + i * 1000 / 3));
                    writer.Discard();
                    copied = false;
                    break;
                }
                // i stays below blocks, so the position stays under 100: the last of 30 blocks
                // shows 96.
                if (progress)
                    progress->SetPosition(int(i * 100 / blocks));
            }
            if (copied && !writer.Finish()) {
                TracePrintf("XpRipper::Rip - can't finish %s\n", path.c_str());
                copied = false;
            }
        } else {
            TracePrintf("XpRipper::Rip - can't write %s\n", path.c_str());
            error = CannotWrite(path, writer.LastError());
        }
    }
    std::lock_guard lock(_lock);
    // The order matters: UnlockMedia needs the drive open, and CloseDrive does nothing while
    // _ripping is set.
    UnlockMedia();
    _ripping = false;
    CloseDrive();
    // The reason is gathered in a local during the copy and stored here, under the lock that
    // LastError takes.
    _error = error;
    return copied;
}

}  // namespace fw
