/*
 * Stands in for an ASPI library by registering a module whose entry points lead to the living
 * SimulatedAspi object. A request passes from SendCommand to Execute, which answers adapter
 * queries itself and hands SCSI commands to Scsi; audio reads end in ReadAudio, which copies
 * sectors out of the CD image. The model and the state left by earlier commands decide which reads
 * succeed. One lock guards the active object, another the command log, and the remaining changing
 * state is atomic.
 */
#include "support/simulated_aspi.h"

#include <cstring>
#include <fstream>

#include "app/media/audio/aspi.h"
#include "platform/object/module.h"

namespace fw::test {
namespace {

constexpr int kSectorBytes = 2352;
constexpr uint8_t kCdTarget = 1, kDiskTarget = 0;

// One object at a time: a newer one replaces this pointer, and any destructor clears it.
SimulatedAspi* g_active = nullptr;
std::mutex g_active_lock;

unsigned long SupportEntry() {
    return SimulatedAspi::SupportInfo();
}
unsigned long SendEntry(void* request) {
    return SimulatedAspi::SendCommand(request);
}
unsigned long VersionEntry() {
    return 0x0004000A;
}

const NamedEntry kEntries[] = {{aspi::kSupportInfoEntry, reinterpret_cast<FARPROC>(&SupportEntry)},
                               {aspi::kSendCommandEntry, reinterpret_cast<FARPROC>(&SendEntry)},
                               {aspi::kVersionEntry, reinterpret_cast<FARPROC>(&VersionEntry)}};
const ModuleRecord kModule{aspi::kLibrary, {}, kEntries};

// Writes a sector address as minute, second and frame, 75 frames a second, after the disc's
// two-second offset of 150 frames. Sector 0 gives 0:02:00, sector 10000 gives 2:15:25.
void PutMsf(uint8_t* at, int32_t lba) {
    const int32_t frames = lba + 150;
    at[0] = 0;
    at[1] = uint8_t(frames / 75 / 60);
    at[2] = uint8_t(frames / 75 % 60);
    at[3] = uint8_t(frames % 75);
}

// Takes the low 24 bits of the address from bytes 3 to 5, so the result is never negative.
int32_t Lba24(const uint8_t* cdb) {
    return int32_t(cdb[3]) << 16 | int32_t(cdb[4]) << 8 | cdb[5];
}

}  // namespace

SimulatedAspi::SimulatedAspi(const CdImage& image, Model model) : _image(image), _model(model) {
    std::lock_guard lock(g_active_lock);
    g_active = this;
    RegisterModule(kModule);
}

SimulatedAspi::~SimulatedAspi() {
    std::lock_guard lock(g_active_lock);
    UnregisterModule(kModule);
    g_active = nullptr;
}

// Once the tray is open, the table of contents and audio reads fail; nothing in this class closes
// it again.
bool SimulatedAspi::Eject() {
    if (_locked)
        return false;
    _tray_open = true;
    return true;
}

// Returns a copy made under the lock, so a test may look while another thread sends commands.
std::vector<uint8_t> SimulatedAspi::Commands() {
    std::lock_guard lock(_lock);
    return _commands;
}

unsigned long SimulatedAspi::SupportInfo() {
    std::lock_guard lock(g_active_lock);
    // The status sits in the second byte, the number of adapters in the lowest.
    return g_active ? (unsigned long)(aspi::kComplete) << 8 | 1 : (unsigned long)(aspi::kNoDevice) << 8;
}

unsigned long SimulatedAspi::SendCommand(void* request) {
    SimulatedAspi* active;
    {
        // The lock covers only the copy of the pointer, not the command itself, so the object must
        // outlive any request in progress.
        std::lock_guard lock(g_active_lock);
        active = g_active;
    }
    auto* header = static_cast<aspi::RequestHeader*>(request);
    if (!active) {
        header->status = aspi::kInvalidAdapter;
        return header->status;
    }
    const uint8_t status = active->Execute(request);
    // The status is stored before the event is set, so a woken caller finds the final result. SCSI
    // commands return pending even when they failed; the outcome is in the header.
    header->status = status;
    if (header->command == aspi::kExecuteScsi) {
        // Like the hardware, a SCSI command completes later: the caller waits for its event.
        if (Event* post = static_cast<aspi::ExecuteScsi*>(request)->post)
            post->Set();
        return aspi::kPending;
    }
    return status;
}

uint8_t SimulatedAspi::Execute(void* request) {
    auto* header = static_cast<aspi::RequestHeader*>(request);
    if (header->adapter != 0)
        return aspi::kInvalidAdapter;
    switch (header->command) {
        case aspi::kHostAdapterInquiry: {
            auto* inquiry = static_cast<aspi::HostAdapterInquiry*>(request);
            inquiry->adapter_count = 1;
            inquiry->scsi_id = 7;
            std::memcpy(inquiry->manager, "SIMULATED ASPI  ", 16);
            std::memcpy(inquiry->identifier, "TEST ADAPTER    ", 16);
            inquiry->unique[3] = 2;
            return aspi::kComplete;
        }
        case aspi::kGetDeviceType: {
            auto* type = static_cast<aspi::DeviceTypeRequest*>(request);
            // Target 0 is the disk and reports type 0; targets above 1 do not exist.
            if (type->lun != 0 || type->target > kCdTarget)
                return aspi::kNoDevice;
            type->device_type = type->target == kCdTarget ? aspi::kCdRomDevice : 0;
            return aspi::kComplete;
        }
        case aspi::kExecuteScsi: {
            auto* scsi = static_cast<aspi::ExecuteScsi*>(request);
            if (scsi->target != kCdTarget || scsi->lun != 0)
                return scsi->target == kDiskTarget ? aspi::kError : aspi::kNoDevice;
            {
                // Logged before it is carried out, so commands the drive refuses appear too. Those
                // for other targets do not.
                std::lock_guard lock(_lock);
                _commands.push_back(scsi->cdb[0]);
            }
            return Scsi(scsi->cdb, scsi->buffer, scsi->buffer_length);
        }
        default:
            return aspi::kInvalidCommand;
    }
}

bool SimulatedAspi::ReadAudio(int32_t lba, int count, uint8_t* data, uint32_t length) {
    // All or nothing: a request that runs past the disc copies no sectors at all.
    if (_tray_open || count <= 0 || !data || length < uint32_t(count) * kSectorBytes || lba < 0 ||
        lba + count > _image.sectors)
        return false;
    // Read once, so both tests see the same value. With 100 set, ten sectors from 90 succeed and
    // eleven fail.
    const int32_t fail_from = _fail_from;
    if (fail_from >= 0 && lba + count > fail_from)
        return false;
    const std::vector<uint8_t> bytes = CdImageBytes(_image, lba, count);
    std::memcpy(data, bytes.data(), bytes.size());
    _sectors_read += count;
    return true;
}

uint8_t SimulatedAspi::Scsi(const uint8_t* cdb, uint8_t* data, uint32_t length) {
    switch (cdb[0]) {
        case aspi::kInquiry: {
            if (!data || length < 56)
                return aspi::kError;
            std::memset(data, 0, length);
            data[0] = aspi::kCdRomDevice;
            // Counts the bytes after this one: 5 + 51 makes the 56 required above.
            data[4] = 51;
            std::memcpy(data + 8, "TALVERNE", 8);
            std::memcpy(data + 16, "SIM CD-ROM DRIVE", 16);
            std::memcpy(data + 32, "1.00", 4);
            std::memcpy(data + 36, "TWIN OF AN AUDIO CD ", 20);
            return aspi::kComplete;
        }
        case aspi::kReadToc: {
            const int tracks = int(_image.track_lbas.size());
            // A four-byte header and eight bytes a track, plus one entry for the lead-out. Three
            // tracks need 36 bytes, and the length field says 34 because it leaves out its own two
            // bytes.
            const uint32_t needed = uint32_t(4 + 8 * (tracks + 1));
            if (_tray_open || !data || length < needed)
                return aspi::kError;
            std::memset(data, 0, length);
            data[0] = uint8_t((needed - 2) >> 8);
            data[1] = uint8_t(needed - 2);
            data[2] = 1;
            data[3] = uint8_t(tracks);
            for (int i = 0; i <= tracks; ++i) {
                uint8_t* d = data + 4 + 8 * i;
                d[1] = 0x10;
                // The entry after the last track is the lead-out, numbered 0xAA, at the image's
                // sector count.
                d[2] = i < tracks ? uint8_t(i + 1) : 0xAA;
                PutMsf(d + 4, i < tracks ? _image.track_lbas[size_t(i)] : _image.sectors);
            }
            return aspi::kComplete;
        }
        case aspi::kModeSelect6: {
            if (!data || cdb[4] < 4)
                return aspi::kError;
            // A block descriptor sets the block length; a list without one leaves it.
            if (data[3] == 8 && cdb[4] >= 12) {
                // The descriptor follows the four-byte header, and its last three bytes hold the
                // length: 00 09 30 is 2352.
                const uint32_t block = uint32_t(data[9]) << 16 | uint32_t(data[10]) << 8 | data[11];
                if (block != 2048 && block != 2352)
                    return aspi::kError;
                _block_length = block;
            }
            return aspi::kComplete;
        }
        case aspi::kModeSense10: {
            // Room for the eight-byte header and a 16-byte page: two bytes of its own header and
            // the 14 it announces.
            if (cdb[2] != aspi::kCapabilitiesPage || !data || length < 8 + 16)
                return aspi::kError;
            std::memset(data, 0, length);
            uint8_t* page = data + 8;
            page[0] = aspi::kCapabilitiesPage;
            page[1] = 14;
            page[aspi::kPageLockByte] = _locked ? aspi::kPageLockBit : 0;
            page[aspi::kPageSpeedByte] = uint8_t(_speed >> 8);
            page[aspi::kPageSpeedByte + 1] = uint8_t(_speed);
            return aspi::kComplete;
        }
        case aspi::kPreventAllowRemoval:
            _locked = (cdb[4] & 1) != 0;
            return aspi::kComplete;
        case aspi::kSetCdSpeed: {
            const uint16_t speed = uint16_t(cdb[2] << 8 | cdb[3]);
            // 0xFFFF asks for the top speed, and anything above the maximum is cut to it; 1411
            // stays 1411.
            _speed = speed == 0xFFFF || speed > kMaxSpeed ? kMaxSpeed : speed;
            return aspi::kComplete;
        }
        case aspi::kReadCd:
            if (_model == Model::kBlockSizeRead)
                return aspi::kError;
            // Success without touching the buffer or the sector count, so a caller has to look at
            // the data to notice.
            if (_model == Model::kLazyReadCd)
                return aspi::kComplete;
            return ReadAudio(Lba24(cdb), cdb[8], data, length) ? aspi::kComplete : aspi::kError;
        case aspi::kRead10:
            // The block length starts at 2048, so this read fails until a MODE SELECT has set
            // 2352.
            if (_model != Model::kBlockSizeRead || _block_length != 2352)
                return aspi::kError;
            return ReadAudio(Lba24(cdb), cdb[8], data, length) ? aspi::kComplete : aspi::kError;
        case aspi::kReadCdDa12:
            if (_model != Model::kLazyReadCd)
                return aspi::kError;
            return ReadAudio(Lba24(cdb), cdb[8], data, length) ? aspi::kComplete : aspi::kError;
        default:
            return aspi::kError;
    }
}

}  // namespace fw::test
