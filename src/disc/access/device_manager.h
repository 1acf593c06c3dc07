#pragma once

// The device manager: the separate component through which the layer reaches drives. Its three
// interfaces and the records they exchange. The records travel between our own components only and
// are never stored, so they are plain structures with named fields; their `size` fields are set as
// the device manager expects. Every device call returns a device result, 0 for success; the layer
// turns a non-zero result into 0x85002000 + result.

#include <array>
#include <string>
#include <vector>

#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc {

// Device results the back ends give (any non-zero value is a failure).
inline constexpr LONG kDevOk = 0;
inline constexpr LONG kDevNotReady = 0x02;          // no medium, tray open
inline constexpr LONG kDevMediumError = 0x03;       // the medium failed to read or write
inline constexpr LONG kDevHardwareError = 0x04;
inline constexpr LONG kDevIllegalRequest = 0x05;    // a command the drive refuses now or at all
inline constexpr LONG kDevSequenceError = 0x2C;     // a command out of order
inline constexpr LONG kDevWriteProtected = 0x27;
inline constexpr LONG kDevNoSpace = 0x21;           // beyond the medium's capacity

struct TDeviceInfo {
    WORD size = 52;
    BYTE host_adapter = 0, target = 0, logical_unit = 0;
    std::string path;      // the device path: the drive's identity and sort key
    char identity[28]{};   // vendor 8, product 16, revision 4
    DWORD read_medium_types = 0;
    LONG device_value = 0;
    DWORD write_medium_types = 0;
};

struct TWriteMethodEntry {
    BYTE flags = 0;            // bit 0 supported, bit 1 simulation supported
    WORD blocking_factor = 0;  // at offset 8
    WORD link_length = 0;      // at offset 10
    BYTE erase_type = 0;       // at offset 16: the erase a write with this method needs first
};

struct TMediumInfo {
    WORD size = 290;
    LONG capacity = 0;
    LONG used_capacity = 0;
    WORD track_count = 0;
    WORD medium_type = dmtCDROM;
    BYTE disc_status = ddsBlankDisc;
    BYTE flags = 0;  // 0x02 a UPC is present, 0x20 writing needs the user's confirmation
    // The lead-in start of a CD's pre-groove (ATIP), as the address whose minutes, seconds and
    // frames it gives (97:26:66 is 438366, not -11634); 0 when the medium has none.
    LONG lead_in_start = 0;
    std::array<BYTE, 16> upc{};
    WORD cd_text_size = 0;
    DWORD erase_kinds = 0;  // bit k: erase kind k is available
    std::array<TWriteMethodEntry, 4> methods{};
    std::string manufacturer;  // up to 40 characters
    bool erasable = false;     // flags bit 0 of the record
};

struct TTrackInfo {
    WORD size = 46;
    WORD track_number = 0;
    WORD session_number = 0;
    BYTE control_bits = 0;
    BYTE format = 1;  // 1 data mode 1, 2 data mode 2, 16 audio
    BYTE state = 0;   // 0x10 reserved, 0x20 blank, 0x30 partially written, others written
    BYTE flags = 0;   // bit 0 an ISRC is present
    LONG position = 0, length = 0, pre_gap_length = 0, post_gap_length = 0;
    std::array<BYTE, 16> isrc{};
    DWORD sector_modes = 0;
};

struct TSpeedRecord {
    WORD size = 274;
    WORD valid = 0;
    WORD count = 0;
    LONG single_speed = 0, current_speed = 0, max_speed = 0;
    std::array<LONG, 64> speeds{};
};

struct TReadCommand {
    WORD size = 12;
    WORD code = 0;
    LONG speed_or_mode = 0;  // 0x9000: speed; 0x9010: sector mode
    BYTE retries = 0;
    WORD flags = 0;
};

struct TSessionTrackEntry {
    WORD size = 46;
    WORD track_number = 0;
    BYTE sector_mode = 0;
    BYTE index_count = 1;
    WORD pre_gap_length = 0, post_gap_length = 0;
    LONG position = 0, length = 0;
    // The track's index marks: where index 1, 2, ... begin, in sectors from the track's start
    // (the end of its pre-gap), the first of them 0; `index_count` of them are taken.
    const std::vector<LONG>* indexes = nullptr;
    // The track's ISRC, "CCOOOYYSSSSS" in its first 12 of 16 bytes, when it is to be written.
    const BYTE* isrc = nullptr;
};

struct TSessionLayout {
    WORD size = 4622;
    WORD version = 20;
    WORD track_count = 0;
    BYTE session_format = 0;  // 0x20 with a mode-2 track
    WORD cd_text_length = 0;
    WORD write_flags = 0;
    const BYTE* cd_text = nullptr;
    const BYTE* upc = nullptr;
    std::array<TSessionTrackEntry, 100> tracks{};
};

struct TWriteCommand {
    WORD size = 40;
    WORD code = 0;
    LONG method = 0;          // 0x8010, 0x8110
    LONG flags = 0;           // 0x8110: write flags; 0x8150: the boolean
    LONG speed = 0;
    LONG capacity_limit = 0;  // 0x8110
    WORD track_number = 0;    // 0x8160, 0x81A0
    BYTE sector_mode = 0;
    WORD pre_gap_length = 0;
    LONG length = 0;          // 0x81A0 in; 0x8070 out
    LONG position = 0;        // 0x81A0 in; 0x8160 out
    LONG track_start = 0;     // 0x8070 out
    const TSessionLayout* layout = nullptr;  // 0x8040
};

struct TEraseRecord {
    WORD size = 58;
    WORD code = 0x4010;
    WORD kind = 0;
    WORD flags = 0;  // bit 0 busy, bit 1 progress valid
    LONG progress = 0;
    LONG total = 0;
};

// The 648-byte device query record: a 32-bit kind at offset 0, sizes at 4, 8 and 282.
using TDeviceQueryRecord = std::array<BYTE, 648>;

// Read-side commands.
inline constexpr WORD kCmdSetReadSpeed = 0x9000;
inline constexpr WORD kCmdStartReadTrack = 0x9010;
inline constexpr WORD kCmdEndReadTrack = 0x9020;
inline constexpr WORD kCmdReadRecover = 0x9070;
// Write-side commands.
inline constexpr WORD kCmdStartWrite = 0x8010;
inline constexpr WORD kCmdEndDisc = 0x8020;
inline constexpr WORD kCmdWriteRecover = 0x8030;
inline constexpr WORD kCmdLeadIn = 0x8040;
inline constexpr WORD kCmdCloseSession = 0x8050;
inline constexpr WORD kCmdPreGap = 0x8060;
inline constexpr WORD kCmdTrackStart = 0x8070;
inline constexpr WORD kCmdPostGap = 0x8080;
inline constexpr WORD kCmdStartRandom = 0x8110;
inline constexpr WORD kCmdLeadOut = 0x8120;
inline constexpr WORD kCmdRandomRecover = 0x8130;
inline constexpr WORD kCmdRandomCommit = 0x8140;
inline constexpr WORD kCmdRandomCloseSession = 0x8150;
inline constexpr WORD kCmdRandomTrackOpen = 0x8160;
inline constexpr WORD kCmdRandomTrackClose = 0x8190;
inline constexpr WORD kCmdReserveTrack = 0x81A0;

// Test-unit-ready answers.
inline constexpr BYTE kUnitReady = 0;
inline constexpr BYTE kUnitNoMedium = 0x20;
inline constexpr BYTE kUnitBecomingReady = 0x21;
inline constexpr BYTE kUnitBusy = 0x22;

// Drive-lock values: 0 locks; 3 releases, 11 releases and ejects, 17 releases after simulation.
inline constexpr DWORD kLockDrive = 0;
inline constexpr DWORD kUnlockDrive = 3;
inline constexpr DWORD kUnlockEject = 11;
inline constexpr DWORD kUnlockSimulation = 17;

struct ICDRomDevice : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5BF9C2F7-C1D0-4E03-A23D-503EE3266D52}");
    virtual LONG GetDeviceInfo(TDeviceInfo* info) = 0;
    virtual LONG SetDriveLock(DWORD flags) = 0;
    virtual LONG PreventRemoval(bool prevent) = 0;
    virtual LONG LoadEject(bool open) = 0;
    virtual LONG ExecuteCommand(TReadCommand* command) = 0;
    virtual LONG ReadSectors(void* buffer, LONG address, LONG count) = 0;
    virtual LONG GetMediumInfo(TMediumInfo* info, bool refresh) = 0;
    virtual LONG GetTrackInfo(LONG track_number, TTrackInfo* info, LONG mode) = 0;
    virtual LONG ReadCDText(BYTE* buffer, LONG size) = 0;
    virtual LONG TranslateError(TErrorData* data) = 0;
    virtual LONG GetReadSpeeds(TSpeedRecord* speeds) = 0;
    virtual LONG ApplyReadRetries(LONG* retries) = 0;
    virtual BYTE TestUnitReady() = 0;
    virtual LONG QueryDevice(TDeviceQueryRecord* record) = 0;
    virtual LONG DeviceControl(LONG value) = 0;
    // The device's own words for the failure it last returned, taken once: empty when it has none.
    virtual std::string TakeErrorText() { return {}; }
};

struct ICDRDevice : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5B771E3F-0B36-4F05-8F01-2AFBA03B3D37}");
    virtual LONG QueryErase(TEraseRecord* erase) = 0;
    virtual LONG StartErase(TEraseRecord* erase) = 0;
    virtual LONG PollErase(TEraseRecord* erase) = 0;
    virtual LONG GetWriteSpeeds(TSpeedRecord* speeds) = 0;
    virtual LONG ExecuteCommand(TWriteCommand* command) = 0;
    virtual LONG PrepareData(const void* buffer, LONG address, LONG sector_mode, LONG byte_count, LONG reserved,
                             LONG last_block) = 0;
    virtual LONG WriteData(const void* buffer, LONG address, LONG sector_mode, LONG byte_count, LONG reserved,
                           LONG last_block) = 0;
};

struct IDiscMgr : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{27F97B59-49A7-4083-AB7A-8F850B6F2359}");
    virtual HRESULT InitializeManager(TDiscInterfaceType interface_type) = 0;
    virtual HRESULT GetDevice(LONG index, ICDRomDevice** device) = 0;
    virtual HRESULT GetDeviceCount(LONG* count) = 0;
};

}  // namespace fw::disc
