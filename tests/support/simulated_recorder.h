#pragma once

// A simulated recorder behind the device manager's interfaces: a drive with a tray and insertable
// media (CD-R, CD-RW, DVD-R, DVD+RW, DVD-RW, DVD-R DL; blank, used or closed), sessions and tracks,
// erase, speeds and CD-Text. It keeps the written user data of each track, back to back, in one
// file, and it behaves like a drive: commands out of order are refused with a sequence error,
// writes must land on the next writable address, the tray will not open while the drive is
// locked. Any command can be made to fail, and every call is logged.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "disc/access/device_manager.h"

namespace fw::test {

enum class MediumKind { kCDR, kCDRW, kDVDR, kDVDPRW, kDVDRW, kDVDRDL };
enum class MediumState { kBlank, kUsed, kClosed };

struct SimulatedMedium {
    MediumKind kind = MediumKind::kDVDR;
    MediumState state = MediumState::kBlank;
    LONG capacity = 0;          // sectors the drive reports; 0 takes the kind's usual size
    LONG writable = 0;          // sectors a write can truly reach (more than reported on some CD-R); 0 takes `capacity`
    LONG lead_in_start = -1;    // the ATIP lead-in start address; -1 takes 97:26:66 on CD, 0 on DVD
    bool never_blanks = false;  // an erase runs but leaves the medium as it was
    LONG blocking_factor = -1;  // sectors per write unit; -1 takes the kind's (16 on DVD, none on CD)
};

// One written track as the drive keeps it.
struct SimulatedTrack {
    LONG session = 1;
    LONG start = 0;  // first data sector
    LONG length = 0;
    LONG pre_gap = 0, post_gap = 0;
    LONG sector_mode = 0;
    LONG sector_size = 2048;
    int64_t file_offset = 0;
};

class SimulatedDrive : public fw::ComObject<fw::disc::ICDRomDevice, fw::disc::ICDRDevice> {
public:
    SimulatedDrive(std::string path, std::string data_file, std::string vendor = "SIMULATE", std::string product = "DISC RECORDER");
    ~SimulatedDrive() override;

    void Insert(const SimulatedMedium& medium);
    void Remove();
    // The `nth` call (from 1) of `command` returns `result`; command names are those of the log.
    void FailAt(const std::string& command, int nth, LONG result);

    std::vector<std::string> Log();
    bool Locked();
    bool TrayOpen();
    const std::string& DataFile() const { return _data_file; }
    std::vector<SimulatedTrack> Tracks();
    std::vector<BYTE> CDText();
    fw::disc::TMediumInfo Medium();
    // The byte counts that WriteData received, in order.
    std::vector<LONG> WriteSizes();
    // Runs `hook` on the writer's thread as each WriteData arrives, before the drive takes it, with
    // the number of writes it took already: a stop can land between two writes, as on a drive
    // that takes a while to write each one.
    void OnWrite(std::function<void(size_t written)> hook);

    // ICDRomDevice.
    LONG GetDeviceInfo(fw::disc::TDeviceInfo* info) override;
    LONG SetDriveLock(DWORD flags) override;
    LONG PreventRemoval(bool prevent) override;
    LONG LoadEject(bool open) override;
    LONG ExecuteCommand(fw::disc::TReadCommand* command) override;
    LONG ReadSectors(void* buffer, LONG address, LONG count) override;
    LONG GetMediumInfo(fw::disc::TMediumInfo* info, bool refresh) override;
    LONG GetTrackInfo(LONG track_number, fw::disc::TTrackInfo* info, LONG mode) override;
    LONG ReadCDText(BYTE* buffer, LONG size) override;
    LONG TranslateError(fw::disc::TErrorData* data) override;
    LONG GetReadSpeeds(fw::disc::TSpeedRecord* speeds) override;
    LONG ApplyReadRetries(LONG* retries) override;
    BYTE TestUnitReady() override;
    LONG QueryDevice(fw::disc::TDeviceQueryRecord* record) override;
    LONG DeviceControl(LONG value) override;
    // ICDRDevice.
    LONG QueryErase(fw::disc::TEraseRecord* erase) override;
    LONG StartErase(fw::disc::TEraseRecord* erase) override;
    LONG PollErase(fw::disc::TEraseRecord* erase) override;
    LONG GetWriteSpeeds(fw::disc::TSpeedRecord* speeds) override;
    LONG ExecuteCommand(fw::disc::TWriteCommand* command) override;
    LONG PrepareData(const void* buffer, LONG address, LONG sector_mode, LONG byte_count, LONG reserved,
                     LONG last_block) override;
    LONG WriteData(const void* buffer, LONG address, LONG sector_mode, LONG byte_count, LONG reserved,
                   LONG last_block) override;

private:
    enum class State { kIdle, kStarted, kSession, kPreGap, kTrack, kSessionClosed, kRandom, kRandomTrack, kErasing };
    // Logs the call and answers an injected failure, or 0.
    LONG Enter(const std::string& command);
    LONG Refuse(LONG result, const std::string& why);
    bool IsDvd() const;
    bool Rewritable() const;
    LONG Capacity() const;
    LONG NextWritable() const;
    void Blank();

    std::mutex _lock;
    std::string _path, _data_file, _vendor, _product;
    bool _has_medium = false;
    SimulatedMedium _medium;
    bool _tray_open = false, _locked = false, _prevent_removal = false;
    State _state = State::kIdle;
    std::vector<SimulatedTrack> _tracks;
    std::vector<fw::disc::TSessionTrackEntry> _planned;
    size_t _planned_next = 0;
    LONG _session = 0;
    LONG _next_address = 0;
    bool _simulation = false;
    bool _prepared = false;
    LONG _prepared_address = 0, _prepared_bytes = 0;
    std::vector<BYTE> _cd_text;
    int _erase_polls = 0;
    LONG _last_error = 0;
    std::vector<std::string> _log;
    std::map<std::string, int> _calls;
    std::map<std::string, std::pair<int, LONG>> _failures;
    std::vector<LONG> _write_sizes;
    std::function<void(size_t)> _on_write;
    int _fd = -1;
};

class SimulatedDeviceManager : public fw::ComObject<fw::disc::IDiscMgr> {
public:
    // Takes over the reference that the caller hands in (a drive's `Detach()`).
    void Add(SimulatedDrive* drive) { _drives.emplace_back().Attach(drive); }
    HRESULT InitializeManager(fw::disc::TDiscInterfaceType) override { return S_OK; }
    HRESULT GetDevice(LONG index, fw::disc::ICDRomDevice** device) override;
    HRESULT GetDeviceCount(LONG* count) override;

private:
    std::vector<ComPtr<SimulatedDrive>> _drives;
};

// The medium kind named as fw-probe names it ("cd-r", "cd-rw", "dvd-r", "dvd+rw", "dvd-rw",
// "dvd-r-dl"), optionally followed by ":used" or ":closed".
bool ParseMedium(const std::string& name, SimulatedMedium* medium);

}  // namespace fw::test
