#pragma once

// A twin of the SCSI pass-through library ("wnaspi32.dll") for tests: one host adapter with a disk
// at target 0 and a CD-ROM drive at target 1 that holds a CD image. The drive answers INQUIRY, READ
// TOC, MODE SENSE and MODE SELECT, the lock and speed commands and the read commands of its model;
// a tray that is locked refuses to open, reads past the disc or from a chosen sector on fail, and a
// request completes as pending with its event set. Installed while the object lives.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "support/cd_image.h"

namespace fw::test {

class SimulatedAspi {
public:
    // Which read commands the drive carries out.
    enum class Model {
        kReadCd,         // READ CD (0xBE) with any sector type
        kBlockSizeRead,  // READ(10) of audio once MODE SELECT set 2352-byte blocks; READ CD refused
        kLazyReadCd,     // READ CD answers success and leaves the buffer as it was; READ CD-DA (0xD8) reads
    };
    static constexpr uint16_t kMaxSpeed = 7056;

    explicit SimulatedAspi(const CdImage& image, Model model = Model::kReadCd);
    ~SimulatedAspi();
    SimulatedAspi(const SimulatedAspi&) = delete;
    SimulatedAspi& operator=(const SimulatedAspi&) = delete;

    // Reads of this sector and all after it fail; -1 reads everything.
    void FailReadsFrom(int32_t lba) { _fail_from = lba; }
    // The tray opens unless the drive is locked.
    bool Eject();
    void SetSpeed(uint16_t speed) { _speed = speed; }
    bool Locked() const { return _locked; }
    uint16_t Speed() const { return _speed; }
    uint32_t BlockLength() const { return _block_length; }
    int SectorsRead() const { return _sectors_read; }
    // The operation codes received, in order.
    std::vector<uint8_t> Commands();

    // The library's entry points.
    static unsigned long SupportInfo();
    static unsigned long SendCommand(void* request);

private:
    uint8_t Execute(void* request);
    uint8_t Scsi(const uint8_t* cdb, uint8_t* data, uint32_t length);
    bool ReadAudio(int32_t lba, int count, uint8_t* data, uint32_t length);

    CdImage _image;
    Model _model;
    std::mutex _lock;
    std::vector<uint8_t> _commands;
    std::atomic<int32_t> _fail_from{-1};
    std::atomic<bool> _locked{false};
    std::atomic<bool> _tray_open{false};
    std::atomic<uint16_t> _speed{kMaxSpeed};
    std::atomic<uint32_t> _block_length{2048};
    std::atomic<int> _sectors_read{0};
};

}  // namespace fw::test
