#pragma once

// Reads audio CDs through the SCSI pass-through library (aspi.h): the drives are found once, when
// the ripper is made, each given the next CD drive letter and the first of seven read commands that
// really returns audio. A copy runs on two threads, a reader that reads ten sectors a command into a
// ring buffer and a writer that drains it into the WAV file. While it runs the drive's tray is
// locked and its speed held at 4x; afterwards both are as the drive had them, and a drive switched
// to audio blocks is switched back to data blocks when its handle goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/media/audio/aspi.h"
#include "app/media/audio/cd_ripper.h"
#include "platform/object/module.h"
#include "platform/system/thread.h"

namespace fw {

class AspiRipper;
class CdRipTrackBuffer;

// One CD-ROM device of the pass-through library. Copies carry the restore action and the audio block
// flag; destroying a copy runs its restore action.
class CdHandle {
public:
    static constexpr int kUndetermined = 7;
    static constexpr int kReadFailed = 4;
    enum class Restore { kNone, kDataBlockMode };

    CdHandle() = default;
    CdHandle(AspiRipper* owner, BYTE adapter, BYTE target, BYTE lun, const std::string& letter);
    CdHandle(const CdHandle& other) = default;
    CdHandle& operator=(const CdHandle& other) = default;
    ~CdHandle();

    // 1 and the valid flag set when the read completed, else 4.
    int ReadSectors(CdRipTrackBuffer& buffer, int method);
    int Read(CdRipTrackBuffer& buffer);
    void DetectReadMethod();
    uint32_t GetDiscFingerprint();
    // Locks the tray and holds the speed for a copy, remembering what the drive had.
    void HoldForRip();
    // Gives the drive back the speed and lock it had before HoldForRip.
    void ReleaseAfterRip();
    // Another copy may have switched the drive back to data blocks: the next read that needs audio
    // blocks sets them again (and this copy restores them).
    void ForgetBlockMode() {
        _audio_block_mode = false;
        _restore = Restore::kNone;
    }

    BYTE Adapter() const { return _adapter; }
    BYTE Target() const { return _target; }
    BYTE Lun() const { return _lun; }
    int ReadMethod() const { return _read_method; }
    bool InAudioBlockMode() const { return _audio_block_mode; }
    const std::string& Letter() const { return _letter; }
    // Vendor (8 + 1), product (16 + 1), revision (4 + 1) and vendor text (20 + 1).
    const char* Identification() const { return _identification; }
    char* IdentificationRecord() { return _identification; }

    // A SCSI command to the device; true when it completed.
    bool Command(const BYTE* cdb, BYTE cdb_length, BYTE flags, BYTE* data, DWORD length, DWORD timeout_ms);

private:
    bool SetBlockMode(char mode);
    void RunRestore();

    Restore _restore = Restore::kNone;
    BYTE _adapter = 0, _target = 0, _lun = 0;
    char _identification[52] = {};
    int _read_method = kUndetermined;
    bool _audio_block_mode = false;
    std::string _letter;
    AspiRipper* _owner = nullptr;
    bool _held = false;
    bool _was_locked = false;
    WORD _speed_before = 0xFFFF;
};

// One read request of consecutive sectors and its result.
class CdRipTrackBuffer {
public:
    static constexpr int kSectorBytes = 2352;
    explicit CdRipTrackBuffer(int sectors);

    int32_t start_sector = 0;
    int32_t sector_count = 0;
    int32_t data_offset = 0;
    bool valid = false;

    BYTE* Storage() { return _bytes.data(); }
    size_t Size() const { return _bytes.size(); }
    // The audio read, empty unless the read succeeded.
    const BYTE* Data(size_t* length) const;

private:
    std::vector<BYTE> _bytes;
};

// The byte ring between the reader and the writer.
class RipRingBuffer {
public:
    void SetUp(size_t capacity);
    // Waits up to 4000 ms for room for all of `length`, then stores what fits; -1 without storage.
    int Put(const BYTE* data, size_t length);
    // Takes up to `length` bytes; 0 when empty.
    int Take(BYTE* out, size_t length);
    size_t Held();
    // Waits for bytes to take, at most `timeout_ms`.
    void WaitForData(DWORD timeout_ms);
    void Wake();

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<BYTE> _storage;
    size_t _held = 0, _read = 0, _write = 0;
};

class AspiRipper : public CdRipper {
public:
    static constexpr size_t kRingBytes = 235200;
    static constexpr int kChunkSectors = 10;
    static constexpr DWORD kStopWaitMs = 8000;

    AspiRipper();
    ~AspiRipper() override;

    bool SelectDrive(const std::string& drive) override;
    bool Rip(const std::string& drive, const std::string& path, unsigned start_ms, unsigned length_ms,
             RipProgress* progress) override;
    bool Stop() override;

    bool LoadAspi();
    void ScanDevices();
    bool Inquiry(BYTE adapter, BYTE target, BYTE lun, char* record);
    int FindDeviceByFingerprint(uint32_t value);
    bool StartRip(int32_t start_sector, int32_t end_sector, const std::string& path, const std::string& drive,
                  RipProgress* progress);
    void StopThreads();

    // The wrappers of the library's entry points: 0xE4 when it cannot be loaded.
    DWORD SupportInfo();
    DWORD SendCommand(void* request);

    size_t DeviceCount() const { return _devices.size(); }
    CdHandle& Device(size_t index) { return *_devices[index]; }
    // The reads of the last copy, in sectors, in order.
    const std::vector<int>& ChunkSizes() const { return _chunk_sizes; }

private:
    void ReaderBody(Thread& self);
    void WriterBody(Thread& self);
    void WriteHeader(uint32_t data_length);

    HMODULE _library = nullptr;
    aspi::SupportInfoFunction _support_info = nullptr;
    aspi::SendCommandFunction _send_command = nullptr;
    aspi::VersionFunction _version = nullptr;
    std::vector<std::unique_ptr<CdHandle>> _devices;

    std::unique_ptr<CdHandle> _current;
    RipRingBuffer _ring;
    RipProgress* _progress = nullptr;
    int32_t _sector = 0, _start_sector = 0, _end_sector = 0;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _read_failed{false};
    FILE* _file = nullptr;
    std::string _path;
    std::string _writing;  // where the file is written until the copy is whole
    uint32_t _data_length = 0;
    bool _write_failed = false;
    Thread _reader, _writer;
    std::atomic<bool> _cancel{false};
    std::mutex _rip_lock;
    std::vector<int> _chunk_sizes;
};

}  // namespace fw
