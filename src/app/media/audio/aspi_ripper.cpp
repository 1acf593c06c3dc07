/*
 * Turns requests for stretches of an audio CD into SCSI command blocks and writes the sectors they
 * return to a WAV file. A scan fills the list of drive handles and finds out which read command
 * works on each. A copy takes its own handle for the chosen drive, opens a temporary file and
 * starts two threads: the reader passes sectors through the ring buffer and the writer drains it
 * into the file. The threads share the stop flag, and the writer ends only once that is set and
 * the ring is empty. The calling thread then renames the file into place or drops it.
 */
#include "app/media/audio/aspi_ripper.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "app/media/audio/cd_device.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"

namespace fw {

namespace {

constexpr DWORD kInquiryMs = 2000, kTocMs = 6000, kCommandMs = 4000;
constexpr BYTE kReadFlags = aspi::kDataIn | aspi::kEventNotify;
// The test read covers sectors 75 to 84, which starts one second into the disc's audio addresses
// at 75 sectors a second.
constexpr int kDetectSectors = 10, kDetectStart = 75, kDetectAttempts = 2;
// A read that leaves more than this many words of the fill pattern untouched read nothing.
constexpr int kUntouchedWords = 294;
// DetectReadMethod looks for this byte repeated four times, as the word 0x11111111, so the two
// must change together.
constexpr BYTE kFill = 0x11;
// One block is 10 * 2352 = 23520 bytes, the size of a full reader chunk; the ring of 235200 bytes
// holds ten of them.
constexpr size_t kWriteBytes = size_t(AspiRipper::kChunkSectors) * CdRipTrackBuffer::kSectorBytes;
// Counts puts in a row that store nothing. Each may wait 4000 ms, so the reader gives up on a full
// ring after about 40 seconds.
constexpr int kPutAttempts = 10;
constexpr DWORD kPutWaitMs = 4000;
constexpr int kRateLetters = 26;

// SCSI command blocks carry numbers with the high byte first: sector 75 becomes 00 00 4B.
void PutBigEndian24(BYTE* at, int32_t value) {
    at[0] = BYTE(value >> 16);
    at[1] = BYTE(value >> 8);
    at[2] = BYTE(value);
}

// WAV fields have the low byte first: 44100 (0xAC44) in four bytes becomes 44 AC 00 00.
void PutLe(BYTE* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = BYTE(value >> (8 * i));
}

// The block descriptor of 2352-byte audio blocks after a header that announces it.
constexpr BYTE kAudioBlocks[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x09, 0x30};

}  // namespace

// ---- CdHandle ------------------------------------------------------------------------------------------

CdHandle::CdHandle(AspiRipper* owner, BYTE adapter, BYTE target, BYTE lun, const std::string& letter)
    : _adapter(adapter), _target(target), _lun(lun), _letter(letter), _owner(owner) {}

// Both steps send commands through the owner, so a handle must be destroyed before its ripper
// frees the library.
CdHandle::~CdHandle() {
    if (_held)
        ReleaseAfterRip();
    RunRestore();
}

// Success is read from the block's status alone. It starts as pending (0), so a request still
// unfinished when the wait times out counts as failed, just like one the library refused.
bool CdHandle::Command(const BYTE* cdb, BYTE cdb_length, BYTE flags, BYTE* data, DWORD length,
                       DWORD timeout_ms) {
    if (!_owner)
        return false;
    aspi::ExecuteScsi request;
    request.header.command = aspi::kExecuteScsi;
    request.header.adapter = _adapter;
    request.header.flags = flags;
    request.target = _target;
    request.lun = _lun;
    request.buffer = data;
    request.buffer_length = length;
    request.sense_length = aspi::kSenseLength;
    request.cdb_length = cdb_length;
    std::memcpy(request.cdb, cdb, cdb_length);
    // The event has to be in the block before the send. Once set it stays set, so a request that
    // completes before Wait begins is not missed.
    Event done(Event::Reset::kManual);
    request.post = &done;
    done.ResetEvent();
    // Only a pending request is waited for; one that finished or was refused within the call has
    // its final status already.
    if (_owner->SendCommand(&request) == aspi::kPending)
        done.Wait(timeout_ms);
    return request.header.status == aspi::kComplete;
}

void CdHandle::RunRestore() {
    // The action is cleared before the command goes out, so it is tried once at most, even if the
    // drive refuses it.
    const Restore action = std::exchange(_restore, Restore::kNone);
    if (action != Restore::kDataBlockMode)
        return;
    // The 8 in the fourth byte announces an eight-byte block descriptor, whose last two bytes,
    // 0x0800, set blocks of 2048 bytes.
    BYTE list[12] = {0, 0, 0, 8, 0x53, 0, 0, 0, 0, 0, 0x08, 0x00};
    const BYTE cdb[6] = {aspi::kModeSelect6, 0, 0, 0, sizeof list, 0};
    if (Command(cdb, 6, aspi::kDataOut | aspi::kEventNotify, list, sizeof list, kCommandMs))
        _audio_block_mode = false;
}

// A restore still owed from an earlier switch is sent first. Modes 'A' and 'B' then record a new
// one, while any other mode returns before that point and leaves none.
bool CdHandle::SetBlockMode(char mode) {
    RunRestore();
    const BYTE flags = aspi::kEventNotify;
    if (mode == 'A') {
        BYTE list[12];
        // The table ends in 0x0930 = 2352, the block length that matches kSectorBytes. It is
        // copied because Command takes a pointer to writable data.
        std::memcpy(list, kAudioBlocks, 12);
        const BYTE cdb[6] = {aspi::kModeSelect6, 0, 0, 0, 12, 0};
        if (!Command(cdb, 6, flags, list, 12, kCommandMs))
            return false;
    } else if (mode == 'B') {
        // Mode 'B' sends the same descriptor twice, each time followed by a different eight-byte
        // page: 12 + 8 = 20 bytes, the length given in the command.
        BYTE first[20], second[20];
        std::memcpy(first, kAudioBlocks, 12);
        std::memcpy(second, kAudioBlocks, 12);
        const BYTE page_23[8] = {0x23, 0x06, 0, 0, 0, 0, 0, 0x80};
        const BYTE page_06[8] = {0x06, 0x20, 0x07, 0, 0, 0, 0, 0};
        std::memcpy(first + 12, page_23, 8);
        std::memcpy(second + 12, page_06, 8);
        const BYTE cdb[6] = {aspi::kModeSelect6, 0x10, 0, 0, 20, 0};
        if (!Command(cdb, 6, flags, first, 20, kCommandMs) || !Command(cdb, 6, flags, second, 20, kCommandMs))
            return false;
    } else {
        // Eight zero bytes of a twelve-byte list whose last two hold the audio block length.
        BYTE list[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
        const BYTE cdb[6] = {aspi::kModeSelect6, 0x10, 0, 0, 8, 0};
        if (!Command(cdb, 6, flags, list, 8, kCommandMs))
            return false;
        _audio_block_mode = true;
        return true;
    }
    // Reached only after the drive accepted the switch, so a refused mode leaves no restore to
    // run.
    _restore = Restore::kDataBlockMode;
    _audio_block_mode = true;
    return true;
}

int CdHandle::ReadSectors(CdRipTrackBuffer& buffer, int method) {
    // Cleared before any check, so that every early return leaves Data() empty instead of showing
    // the previous read.
    buffer.valid = false;
    // The count travels in the single byte cdb[8], hence the limit of 255.
    const int32_t count = std::min<int32_t>(buffer.sector_count, 255);
    if (count <= 0 || size_t(count) * CdRipTrackBuffer::kSectorBytes > buffer.Size())
        return kReadFailed;
    BYTE cdb[12] = {};
    BYTE length = 10;
    // Methods 0 and 1 differ only in byte 9 of one command. Methods 2 and 3 use the ordinary block
    // read and so need the drive in audio blocks first; 4 to 6 use the two audio read codes 0xD8
    // and 0xD4.
    switch (method) {
        case 0:
        case 1:
            cdb[0] = aspi::kReadCd;
            cdb[9] = method == 0 ? 0xF0 : 0x10;
            length = 12;
            break;
        case 2:
        case 3:
            if (!_audio_block_mode && !SetBlockMode(method == 2 ? 'A' : 'B'))
                return kReadFailed;
            cdb[0] = aspi::kRead10;
            // The unit number goes in the top three bits of byte 1: unit 3 gives 0x60.
            cdb[1] = BYTE(_lun * 32);
            break;
        case 4:
            cdb[0] = aspi::kReadCdDa12;
            length = 12;
            break;
        case 5:
            cdb[0] = aspi::kReadCdDa10;
            break;
        case 6:
            // Unlike methods 2 and 3, a refused switch does not end the attempt here; the read
            // that follows decides.
            if (!_audio_block_mode)
                SetBlockMode('C');
            cdb[0] = aspi::kReadCdDa10;
            break;
        default:
            return kReadFailed;
    }
    // For ten sectors from 75, bytes 3 to 5 become 00 00 4B and byte 8 becomes 0A. Byte 2 stays
    // zero, since 24 bits hold far more sectors than a CD has.
    PutBigEndian24(cdb + 3, buffer.start_sector);
    cdb[8] = BYTE(count);
    if (!Command(cdb, length, kReadFlags, buffer.Storage() + buffer.data_offset,
                 DWORD(count) * CdRipTrackBuffer::kSectorBytes, kCommandMs))
        return kReadFailed;
    buffer.valid = true;
    return 1;
}

int CdHandle::Read(CdRipTrackBuffer& buffer) {
    // kUndetermined is 7, so a drive for which no method was found fails here without a command
    // being sent.
    if (_read_method < 0 || _read_method > 6)
        return kReadFailed;
    return ReadSectors(buffer, _read_method);
}

// Tries the methods in order and keeps the first that passes. If none does, for instance with no
// disc in the drive, the method stays undetermined and a later call tries again.
void CdHandle::DetectReadMethod() {
    if (_read_method != kUndetermined)
        return;
    CdRipTrackBuffer buffer(kDetectSectors);
    buffer.start_sector = kDetectStart;
    buffer.sector_count = kDetectSectors;
    for (int method = 0; method <= 6; ++method) {
        bool good = false;
        // Both attempts run even when the first succeeds, and the last one decides: a failure
        // followed by a good read passes, a good read followed by a failure does not.
        for (int attempt = 0; attempt < kDetectAttempts; ++attempt) {
            // Refilled for each attempt, so that audio left by an earlier read can't pass for the
            // result of this one.
            std::memset(buffer.Storage(), kFill, buffer.Size());
            good = ReadSectors(buffer, method) == 1;
            if (!good)
                continue;
            // A drive may answer success and leave the buffer as it was.
            int run = 0;
            const size_t words = buffer.Size() / 4;
            // The buffer has 23520 / 4 = 5880 words. The scan stops at a run of 295 untouched
            // words, just over half a sector; any other word sets the run back to 0.
            for (size_t i = 0; i < words && run <= kUntouchedWords; ++i) {
                uint32_t word;
                std::memcpy(&word, buffer.Storage() + 4 * i, 4);
                run = word == 0x11111111u ? run + 1 : 0;
            }
            if (run > kUntouchedWords) {
                // An untouched buffer rules the method out at once, without the second attempt.
                good = false;
                break;
            }
        }
        if (good) {
            _read_method = method;
            return;
        }
    }
}

// Adds up the start addresses of the tracks, asked for as minutes, seconds and frames (the 0x02 in
// the command). Tracks at 0:02:00 and 3:10:05 give 0x00000200 + 0x00030A05 = 0x00030C05. The sum
// may wrap, and 0 stands for a failed read.
uint32_t CdHandle::GetDiscFingerprint() {
    BYTE toc[804] = {};
    const BYTE cdb[10] = {aspi::kReadToc,          0x02, 0, 0, 0, 0, 0, BYTE(sizeof toc >> 8),
                          BYTE(sizeof toc & 0xFF), 0};
    if (!Command(cdb, 10, kReadFlags, toc, sizeof toc, kTocMs))
        return 0;
    const int first = toc[2], last = toc[3];
    uint32_t sum = 0;
    // The table has room for a four-byte header and 100 entries of eight bytes. The second
    // condition keeps the loop inside it whatever last track number the drive reports.
    for (int track = first, i = 0; track <= last && 4 + 8 * (i + 1) <= int(sizeof toc); ++track, ++i) {
        const BYTE* d = toc + 4 + 8 * i;
        sum += uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
    }
    return sum;
}

// The drive's state must be read before the lock and speed commands, or the ripper's own settings
// would be recorded as the ones to give back.
void CdHandle::HoldForRip() {
    BYTE sense[8 + 32] = {};
    const BYTE cdb[10] = {aspi::kModeSense10, 0, aspi::kCapabilitiesPage, 0, 0, 0, 0, 0, sizeof sense, 0};
    // These values stand if the drive doesn't answer: the release then unlocks the tray and asks
    // for speed 0xFFFF.
    _was_locked = false;
    _speed_before = 0xFFFF;
    if (Command(cdb, 10, kReadFlags, sense, sizeof sense, kCommandMs)) {
        // The page is taken to follow the eight-byte header of the reply. A speed of 706 would
        // show as 02 C2 in its bytes 14 and 15.
        const BYTE* page = sense + 8;
        _was_locked = (page[aspi::kPageLockByte] & aspi::kPageLockBit) != 0;
        _speed_before = WORD(page[aspi::kPageSpeedByte] << 8 | page[aspi::kPageSpeedByte + 1]);
    }
    const BYTE lock[6] = {aspi::kPreventAllowRemoval, 0, 0, 0, 1, 0};
    // The results of the lock and speed commands are not looked at: a drive that refuses either is
    // still copied from.
    Command(lock, 6, aspi::kEventNotify, nullptr, 0, kCommandMs);
    const BYTE speed[12] = {
        aspi::kSetCdSpeed, 0, BYTE(aspi::kRipSpeed >> 8), BYTE(aspi::kRipSpeed & 0xFF), 0xFF, 0xFF};
    Command(speed, 12, aspi::kEventNotify, nullptr, 0, kCommandMs);
    _held = true;
}

void CdHandle::ReleaseAfterRip() {
    // Cleared first, so that the destructor doesn't release the drive a second time after an
    // explicit call.
    _held = false;
    const BYTE speed[12] = {aspi::kSetCdSpeed,          0,    BYTE(_speed_before >> 8),
                            BYTE(_speed_before & 0xFF), 0xFF, 0xFF};
    Command(speed, 12, aspi::kEventNotify, nullptr, 0, kCommandMs);
    // A tray that was already locked before the copy stays locked.
    if (!_was_locked) {
        const BYTE allow[6] = {aspi::kPreventAllowRemoval, 0, 0, 0, 0, 0};
        Command(allow, 6, aspi::kEventNotify, nullptr, 0, kCommandMs);
    }
}

// ---- Buffers -------------------------------------------------------------------------------------------

CdRipTrackBuffer::CdRipTrackBuffer(int sectors) : _bytes(size_t(std::max(0, sectors)) * kSectorBytes) {}

// A failed read yields length 0, so a caller that loops while bytes remain does nothing. Ten good
// sectors yield 23520.
const BYTE* CdRipTrackBuffer::Data(size_t* length) const {
    if (!valid) {
        *length = 0;
        return nullptr;
    }
    *length = size_t(sector_count) * kSectorBytes;
    return _bytes.data() + data_offset;
}

// Also discards whatever an earlier copy left behind. With a capacity of 0, Put and Take return
// -1.
void RipRingBuffer::SetUp(size_t capacity) {
    std::lock_guard lock(_lock);
    _storage.assign(capacity, 0);
    _held = _read = _write = 0;
}

int RipRingBuffer::Put(const BYTE* data, size_t length) {
    std::unique_lock lock(_lock);
    if (_storage.empty() || !data)
        return -1;
    // The condition looks only at the room, so Wake does not cut this wait short; a stopped reader
    // may stay here for the full time.
    _changed.wait_for(lock, std::chrono::milliseconds(kPutWaitMs),
                      [&] { return _storage.size() - _held >= length; });
    // After a timeout part of the data may go in: with 220000 of 235200 bytes held, a put of 23520
    // stores 15200, and the caller must offer the other 8320 again.
    const size_t count = std::min(length, _storage.size() - _held);
    for (size_t i = 0; i < count; ++i) {
        _storage[_write] = data[i];
        _write = (_write + 1) % _storage.size();
    }
    _held += count;
    _changed.notify_all();
    return int(count);
}

int RipRingBuffer::Take(BYTE* out, size_t length) {
    std::lock_guard lock(_lock);
    if (_storage.empty() || !out)
        return -1;
    if (_held == 0)
        return 0;
    const size_t count = std::min(length, _held);
    for (size_t i = 0; i < count; ++i) {
        out[i] = _storage[_read];
        _read = (_read + 1) % _storage.size();
    }
    _held -= count;
    if (_held == 0)
        _read = _write = 0;
    // Readers and writers of the ring wait on the same condition variable, so a take must wake a
    // Put that is waiting for room.
    _changed.notify_all();
    return int(count);
}

size_t RipRingBuffer::Held() {
    std::lock_guard lock(_lock);
    return _held;
}

void RipRingBuffer::WaitForData(DWORD timeout_ms) {
    std::unique_lock lock(_lock);
    // Wake alone doesn't end this wait while the ring is empty, so the writer notices a stop
    // through its short timeout.
    _changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return _held > 0; });
}

void RipRingBuffer::Wake() {
    _changed.notify_all();
}

// ---- AspiRipper -------------------------------------------------------------------------------------------

AspiRipper::AspiRipper() {
    ScanDevices();
}

// The order matters: the threads use the current handle, and handles may send restore commands as
// they go, so the library is freed last.
AspiRipper::~AspiRipper() {
    StopThreads();
    _current.reset();
    _devices.clear();
    if (_library)
        FreeLibrary(_library);
}

// Loads on first use and tries again on later calls if the library was not found. The version
// entry is optional: only the other two decide the result.
bool AspiRipper::LoadAspi() {
    if (!_library) {
        _library = LoadLibraryA(aspi::kLibrary);
        if (!_library)
            return false;
        _support_info =
            reinterpret_cast<aspi::SupportInfoFunction>(GetProcAddress(_library, aspi::kSupportInfoEntry));
        _send_command =
            reinterpret_cast<aspi::SendCommandFunction>(GetProcAddress(_library, aspi::kSendCommandEntry));
        _version = reinterpret_cast<aspi::VersionFunction>(GetProcAddress(_library, aspi::kVersionEntry));
    }
    return _support_info && _send_command;
}

DWORD AspiRipper::SupportInfo() {
    // The code is placed in the status byte, giving 0xE400: an adapter count of 0 and a status
    // other than complete, which ends the scan.
    return LoadAspi() ? _support_info() : DWORD(aspi::kNoLibrary) << 8;
}

DWORD AspiRipper::SendCommand(void* request) {
    if (!LoadAspi()) {
        // Command judges by the block's status and not by this return value, so the code has to be
        // stored there too.
        static_cast<aspi::RequestHeader*>(request)->status = aspi::kNoLibrary;
        return aspi::kNoLibrary;
    }
    return _send_command(request);
}

// The caller's record must have 52 bytes; it is left alone if the drive doesn't answer. Zeroing it
// first ends each copied field with a null: they start at 0, 9, 26 and 31, one byte further apart
// than their lengths.
bool AspiRipper::Inquiry(BYTE adapter, BYTE target, BYTE lun, char* record) {
    CdHandle probe(this, adapter, target, lun, {});
    BYTE data[255] = {};
    const BYTE cdb[6] = {aspi::kInquiry, 0, 0, 0, sizeof data, 0};
    if (!probe.Command(cdb, 6, kReadFlags, data, sizeof data, kInquiryMs))
        return false;
    std::memset(record, 0, 52);
    std::memcpy(record, data + 8, 8);
    std::memcpy(record + 9, data + 16, 16);
    std::memcpy(record + 26, data + 32, 4);
    std::memcpy(record + 31, data + 36, 20);
    return true;
}

void AspiRipper::ScanDevices() {
    _devices.clear();
    const DWORD info = SupportInfo();
    const int adapters = int(info & 0xFF);
    // The low byte is the adapter count and the next one the status: 0x0102 means two adapters,
    // ready.
    if (((info >> 8) & 0xFF) != aspi::kComplete || adapters == 0)
        return;
    int letter_counter = 0;
    for (int a = 0; a < adapters; ++a) {
        aspi::HostAdapterInquiry inquiry;
        inquiry.header.command = aspi::kHostAdapterInquiry;
        inquiry.header.adapter = BYTE(a);
        SendCommand(&inquiry);
        if (inquiry.header.status != aspi::kComplete)
            continue;
        const int targets = inquiry.unique[3] ? inquiry.unique[3] : 8;
        for (int t = 0; t < targets; ++t)
            for (int l = 0; l < 8; ++l) {
                aspi::DeviceTypeRequest type;
                type.header.command = aspi::kGetDeviceType;
                type.header.adapter = BYTE(a);
                type.target = BYTE(t);
                type.lun = BYTE(l);
                SendCommand(&type);
                if (type.header.status != aspi::kComplete || type.device_type != aspi::kCdRomDevice)
                    continue;
                std::string letter;
                // Letters are handed out in the order the drives are found. After the first empty
                // answer the counter stays at -1, and the remaining drives get no letter and can't
                // be chosen by one.
                if (letter_counter >= 0) {
                    letter = GetCdDriveLetter(letter_counter);
                    letter_counter = letter.empty() ? -1 : letter_counter + 1;
                }
                CdHandle handle(this, BYTE(a), BYTE(t), BYTE(l), letter);
                Inquiry(BYTE(a), BYTE(t), BYTE(l), handle.IdentificationRecord());
                handle.DetectReadMethod();
                // The list gets a copy, and the local handle ends here. If detection switched the
                // drive to audio blocks, that sends it back to data blocks while the copy still
                // says audio, which is why StartRip calls ForgetBlockMode.
                _devices.push_back(std::make_unique<CdHandle>(handle));
            }
    }
}

// A value of 0 matches the first drive without reading any disc. Otherwise each drive's table of
// contents is read until one fits, and -1 means none did.
int AspiRipper::FindDeviceByFingerprint(uint32_t value) {
    if (value == 0)
        return _devices.empty() ? -1 : 0;
    for (size_t i = 0; i < _devices.size(); ++i)
        if (_devices[i]->GetDiscFingerprint() == value)
            return int(i);
    return -1;
}

bool AspiRipper::SelectDrive(const std::string& drive) {
    if (drive.empty())
        return false;
    for (auto& device : _devices)
        if (!device->Letter().empty() && device->Letter()[0] == drive[0]) {
            // A drive that gave no audio during the scan gets another chance, as a disc may be in
            // it now. True says that the letter is known, not that a read method was found.
            if (device->ReadMethod() == CdHandle::kUndetermined)
                device->DetectReadMethod();
            return true;
        }
    return false;
}

// Called with 0 to reserve the first 44 bytes and leave the file position where the audio starts,
// then again with the real length. For one chunk of 23520 bytes the RIFF size is 23556, as it also
// counts the 36 header bytes after that field.
void AspiRipper::WriteHeader(uint32_t data_length) {
    BYTE header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe(header + 4, data_length + 36, 4);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);
    PutLe(header + 22, 2, 2);
    PutLe(header + 24, 44100, 4);
    PutLe(header + 28, 176400, 4);
    PutLe(header + 32, 4, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    PutLe(header + 40, data_length, 4);
    std::fseek(_file, 0, SEEK_SET);
    if (std::fwrite(header, 1, sizeof header, _file) != sizeof header)
        _write_failed = true;
}

bool AspiRipper::StartRip(int32_t start_sector, int32_t end_sector, const std::string& path,
                          const std::string& drive, RipProgress* progress) {
    std::lock_guard lock(_rip_lock);
    StopThreads();
    _current.reset();
    // StopThreads has just set both flags, so _cancel and _stop must be cleared after it, or the
    // new copy would end at once.
    _cancel = false;
    // Written aside and put in place when whole, so that a copy that fails or is killed leaves an
    // old file of that name as it was.
    std::string error;
    _writing = MakeTemporaryBeside(path, &error);
    _file = _writing.empty() ? nullptr : std::fopen(_writing.c_str(), "w+b");
    if (!_file) {
        TracePrintf("AspiRipper: %s\n", error.empty() ? ("can't write " + path).c_str() : error.c_str());
        if (!_writing.empty())
            DropTemporary(_writing);
        return false;
    }
    _path = path;
    _progress = progress;
    _sector = _start_sector = start_sector;
    _end_sector = end_sector;
    _stop = false;
    _read_failed = false;
    _write_failed = false;
    _data_length = 0;
    _chunk_sizes.clear();
    _ring.SetUp(kRingBytes);
    CdHandle* found = nullptr;
    for (auto& device : _devices)
        if (!drive.empty() && !device->Letter().empty() &&
            std::toupper(static_cast<unsigned char>(device->Letter()[0])) ==
                std::toupper(static_cast<unsigned char>(drive[0]))) {
            found = device.get();
            break;
        }
    // The drive is looked up after the file was opened, so an unknown letter has to close and drop
    // the temporary file.
    if (!found) {
        std::fclose(_file);
        _file = nullptr;
        DropTemporary(_writing);
        return false;
    }
    // The copy works on a handle of its own, so that resetting it ends the hold on the drive while
    // the listed device stays.
    _current = std::make_unique<CdHandle>(*found);
    _current->ForgetBlockMode();
    WriteHeader(0);
    _current->HoldForRip();
    // Started last, because both threads use the file, the ring and the current handle set up
    // above.
    _writer.Start("AspiRipper Encoder", [this](Thread& self) {
        WriterBody(self);
        return DWORD(0);
    });
    _reader.Start("AspiRipper", [this](Thread& self) {
        ReaderBody(self);
        return DWORD(0);
    });
    return true;
}

void AspiRipper::ReaderBody(Thread&) {
    const int32_t total = _end_sector - _start_sector;
    const double one_percent = total * 0.01;
    if (_progress) {
        _progress->SetRange(0, 100);
        _progress->SetStep(1);
    }
    CdRipTrackBuffer buffer(kChunkSectors);
    int32_t done = 0;
    for (;;) {
        if (_stop)
            break;
        if (_sector >= _end_sector) {
            // The whole range is in the ring by now. Setting the flag lets the writer finish once
            // it has drained the rest.
            _stop = true;
            break;
        }
        // The last chunk may be short: 25 sectors are read as 10, 10 and 5.
        const int32_t chunk = std::min<int32_t>(kChunkSectors, _end_sector - _sector);
        buffer.start_sector = _sector;
        buffer.sector_count = chunk;
        if (_current->Read(buffer) != 1) {
            TracePrintf("AspiRipper: sectors %d to %d were not read\n", int(_sector), int(_sector + chunk));
            _read_failed = true;
            _stop = true;
            break;
        }
        _chunk_sizes.push_back(chunk);
        size_t length = 0;
        const BYTE* data = buffer.Data(&length);
        int failures = kPutAttempts;
        while (length > 0) {
            const int put = _ring.Put(data, length);
            if (put <= 0) {
                if (--failures == 0) {
                    _read_failed = true;
                    _stop = true;
                    break;
                }
            } else {
                // Any progress restores the full number of attempts, so only a writer that has
                // stalled altogether ends the copy.
                failures = kPutAttempts;
                data += put;
                length -= size_t(put);
            }
            if (_stop && length > 0)
                break;
        }
        if (_stop && length > 0)
            break;
        _sector += chunk;
        done += chunk;
        // The check avoids dividing by zero for an empty range. With 750 sectors one percent is
        // 7.5, so 30 sectors done show as 4.
        if (_progress && one_percent > 0)
            _progress->SetPosition(int(done / one_percent));
    }
    _ring.Wake();
}

void AspiRipper::WriterBody(Thread&) {
    std::vector<BYTE> block(kWriteBytes);
    for (;;) {
        // The flag is tested before the ring. In a copy that runs to its end the reader sets it
        // after its last put, so an empty ring then means that nothing more will come.
        if (_stop && _ring.Held() == 0)
            break;
        if (_ring.Held() == 0) {
            _ring.WaitForData(50);
            continue;
        }
        for (int taken; (taken = _ring.Take(block.data(), block.size())) > 0;) {
            // A failed write is only noted and the ring is still drained, so the reader isn't held
            // up; Rip discards the file afterwards.
            if (std::fwrite(block.data(), 1, size_t(taken), _file) != size_t(taken))
                _write_failed = true;
            _data_length += uint32_t(taken);
        }
    }
    WriteHeader(_data_length);
    // Closing flushes buffered bytes and can fail on a full disk, so its result counts as a write
    // too.
    if (std::fclose(_file) != 0)
        _write_failed = true;
    _file = nullptr;
}

bool AspiRipper::Rip(const std::string& drive, const std::string& path, unsigned start_ms, unsigned length_ms,
                     RipProgress* progress) {
    // There are 75 sectors in a second, and parts of a sector are dropped: 90500 ms gives 6787.
    // The product is 64 bits wide, as it would overflow 32 bits beyond about 16 hours.
    const int32_t start = int32_t(uint64_t(start_ms) * 75 / 1000);
    const int32_t count = int32_t(uint64_t(length_ms) * 75 / 1000);
    if (!StartRip(start, start + count, path, drive, progress))
        return false;
    // Waiting in steps of a second lets a cancel from another thread be noticed without an event
    // of its own.
    while (!_cancel && WaitFor(_writer, 1000) != WAIT_OBJECT_0) {
    }
    // After a cancel the canceller joins the threads; the file is theirs until they end.
    WaitFor(_reader, kStopWaitMs);
    WaitFor(_writer, kStopWaitMs);
    // The drive gets its speed and lock back.
    _current.reset();
    // A copy that stopped short is no copy of the range: nothing is left to pass for one.
    bool whole = !_cancel && !_read_failed && !_write_failed;
    // The target name is touched only here, after the writer has put the final length in the
    // header and closed the file.
    if (whole) {
        std::string error;
        whole = CommitTemporary(_writing, path, &error);
        if (!whole)
            TracePrintf("AspiRipper: %s\n", error.c_str());
    }
    if (!whole) {
        if (_file) {
            std::fclose(_file);
            _file = nullptr;
        }
        DropTemporary(_writing);
    }
    return whole;
}

void AspiRipper::StopThreads() {
    // Set along with _stop so that Rip can tell a stopped copy from one that reached its end,
    // which sets only _stop.
    _cancel = true;
    _stop = true;
    _ring.Wake();
    if (!_reader.Join(kStopWaitMs))
        TracePrintf("AspiRipper: the reader did not end in time\n");
    if (!_writer.Join(kStopWaitMs))
        TracePrintf("AspiRipper: the writer did not end in time\n");
}

// The result is true even if a thread did not end in time; that is only traced.
bool AspiRipper::Stop() {
    StopThreads();
    return true;
}

}  // namespace fw
