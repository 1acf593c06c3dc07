#pragma once

// The SCSI pass-through library that the ASPI ripper drives ("wnaspi32.dll", found among the
// registered modules at run time): its entry points, request blocks and codes, and the SCSI and MMC
// commands the ripper sends. A request block is handed to SendASPI32Command; a command that is
// still pending when the call returns sets the block's post-processing event when it completes.

#include <cstdint>

#include "platform/object/types.h"
#include "platform/system/sync.h"

namespace fw::aspi {

inline constexpr const char* kLibrary = "wnaspi32.dll";
inline constexpr const char* kSupportInfoEntry = "GetASPI32SupportInfo";
inline constexpr const char* kSendCommandEntry = "SendASPI32Command";
inline constexpr const char* kVersionEntry = "GetASPI32DLLVersion";

using SupportInfoFunction = DWORD (*)();
using SendCommandFunction = DWORD (*)(void* request);
using VersionFunction = DWORD (*)();

// Request commands.
inline constexpr BYTE kHostAdapterInquiry = 0, kGetDeviceType = 1, kExecuteScsi = 2;
// Request status.
inline constexpr BYTE kPending = 0, kComplete = 1, kAborted = 2, kError = 4, kInvalidCommand = 0x80,
                      kInvalidAdapter = 0x81, kNoDevice = 0x82, kNoLibrary = 0xE4;
// Request flags.
inline constexpr BYTE kDataIn = 0x08, kDataOut = 0x04, kEventNotify = 0x40;
inline constexpr BYTE kSenseLength = 14;
// SCSI device type of a CD-ROM drive.
inline constexpr BYTE kCdRomDevice = 5;

// SCSI and MMC operation codes.
inline constexpr BYTE kInquiry = 0x12, kModeSelect6 = 0x15, kPreventAllowRemoval = 0x1E, kRead10 = 0x28,
                      kReadToc = 0x43, kModeSense10 = 0x5A, kSetCdSpeed = 0xBB, kReadCd = 0xBE,
                      kReadCdDa10 = 0xD4, kReadCdDa12 = 0xD8;
// The capabilities page of MODE SENSE: byte 6 bit 1 the lock state, bytes 14-15 the current read
// speed in kilobytes a second (big-endian), counted from the page's start.
inline constexpr BYTE kCapabilitiesPage = 0x2A;
inline constexpr int kPageLockByte = 6, kPageLockBit = 0x02, kPageSpeedByte = 14;
// The read speed the ripper asks for, 4x (176.4 kilobytes a second each).
inline constexpr WORD kRipSpeed = 706;

struct RequestHeader {
    BYTE command = 0;
    BYTE status = 0;
    BYTE adapter = 0;
    BYTE flags = 0;
    DWORD reserved = 0;
};
static_assert(sizeof(RequestHeader) == 8);

struct HostAdapterInquiry {
    RequestHeader header;
    BYTE adapter_count = 0;
    BYTE scsi_id = 0;
    char manager[16] = {};
    char identifier[16] = {};
    BYTE unique[16] = {};  // byte 3: the number of targets, 0 for 8
    WORD reserved = 0;
};
static_assert(offsetof(HostAdapterInquiry, unique) + 3 == 45);

struct DeviceTypeRequest {
    RequestHeader header;
    BYTE target = 0;
    BYTE lun = 0;
    BYTE device_type = 0;
    BYTE reserved = 0;
};

struct ExecuteScsi {
    RequestHeader header;
    BYTE target = 0;
    BYTE lun = 0;
    WORD reserved1 = 0;
    DWORD buffer_length = 0;
    BYTE* buffer = nullptr;
    BYTE sense_length = 0;
    BYTE cdb_length = 0;
    BYTE adapter_status = 0;
    BYTE target_status = 0;
    Event* post = nullptr;  // set when a pending request completes
    BYTE reserved2[20] = {};
    BYTE cdb[16] = {};
    BYTE sense[16 + 2] = {};
};

}  // namespace fw::aspi
