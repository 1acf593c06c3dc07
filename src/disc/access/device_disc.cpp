/*
 * Operates a disc drive: waits for a medium, describes it, and reads, writes or erases it through
 * the device's command interfaces. A TDeviceHelper holds the drive and its settings and makes a
 * TDeviceDisc, whose tracks open a TDeviceStream that moves the sectors. A write goes in a fixed
 * order: open the disc, commit the tracks, commit the disc, open, fill and close each track, close
 * the disc. A failure handed to CheckDiscCommand makes the drive recover before the exception is
 * thrown. The drive's current activity is also kept in a status entry shared with other processes.
 */
#include "disc/access/device_disc.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system/clock.h"

namespace fw::disc {
namespace {

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// Method index of the medium information for a write method setting.
int MethodIndex(TWriteMethod method) {
    // dwmAutomatic falls into the default and gives 0, the entry that GetIsTrackAtOnce reports, so
    // the callers resolve dwmAutomatic themselves before coming here.
    switch (method) {
    case dwmDAO:
        return 1;
    case dwmRAW:
        return 2;
    case dwmRestrictedOVR:
        return 3;
    default:
        return 0;
    }
}

// Answers for one write method from a copy of its table entry, so the answers do not change when
// the medium information is read again. Bit 0 of the flags is support and bit 1 simulation. Entry
// 1 is available when it is supported, while the others count as available whatever their flags
// say.
class TWriteSupportInfo : public TDiscApiObject, public IWriteSupportInfo {
public:
    TWriteSupportInfo(const TWriteMethodEntry& entry, int index)
        : TDiscApiObject("TWriteSupportInfo"), _entry(entry), _index(index) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IWriteSupportInfo::kIid)
            return GetInterface(static_cast<IWriteSupportInfo*>(this), object);
        return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT GetSupported(VARIANT_BOOL* value) override { return Answer(Bit(0), value); }
    HRESULT GetSimulationSupported(VARIANT_BOOL* value) override { return Answer(Bit(1), value); }
    HRESULT GetAvailable(VARIANT_BOOL* value) override { return Answer(_index == 1 ? Bit(0) : true, value); }
    HRESULT GetSequentialAvailable(VARIANT_BOOL* value) override {
        return Answer(_index == 1 ? Bit(0) : _index != 3, value);
    }
    HRESULT GetIsTrackAtOnce(VARIANT_BOOL* value) override { return Answer(_index == 0, value); }

private:
    bool Bit(int bit) const { return (_entry.flags >> bit) & 1; }
    static HRESULT Answer(bool answer, VARIANT_BOOL* value) {
        *value = ToVariantBool(answer);
        return S_OK;
    }
    TWriteMethodEntry _entry;
    int _index;
};

void LogSpeeds(const char* header, const TSpeedRecord& record, int lines) {
    DebugLog(header);
    DebugLogFmt("  Valid: %.4x", record.valid);
    DebugLogFmt("  Count: %d", record.count);
    DebugLogFmt("  Single Speed: %d", static_cast<int>(record.single_speed));
    DebugLogFmt("  Current Speed: %d", static_cast<int>(record.current_speed));
    DebugLogFmt("  Max Speed: %d", static_cast<int>(record.max_speed));
    for (int i = 0; i < lines && i < 64; ++i)
        DebugLogFmt("  [%.2d] => %d", i, static_cast<int>(record.speeds[static_cast<size_t>(i)]));
}

// Leaves the speed outputs alone when the record is not valid, so both GetSpeeds methods zero them
// first. The count comes from the device and is capped at 64 before it marks the end of the table.
void FillSpeeds(const TSpeedRecord& record, LONG* single_speed, LONG* current_speed, LONG* max_speed,
                std::vector<LONG>* speeds, VARIANT_BOOL* value) {
    *value = ToVariantBool(record.valid != 0);
    if (!record.valid)
        return;
    *single_speed = record.single_speed;
    *current_speed = record.current_speed;
    *max_speed = record.max_speed;
    speeds->assign(record.speeds.begin(), record.speeds.begin() + std::min<int>(record.count, 64));
}

}  // namespace

// Milliseconds of the monotonic clock cut to 32 bits, so the value wraps after about 49.7 days.
// Differences must be taken as uint32_t, as CurrentStatus does: they stay right across the wrap,
// since 5 - 0xFFFFFFFB is 10. Setting the wall clock does not affect it, and processes on one
// machine can compare their values.
uint32_t MachineTickMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

// Signal 0 sends nothing and just tests the target. EPERM means that the process exists but may
// not be signalled from here. Zero and negative values are refused first, because kill would
// address process groups with them.
bool ProcessAlive(int32_t pid) {
    if (pid <= 0)
        return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Write settings.

TDiscWriteSettings::TDiscWriteSettings(TDeviceDisc* disc, IUnknown* outer)
    : TDiscApiObject("TDiscWriteSettings", outer), Disc(disc) {}

HRESULT TDiscWriteSettings::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (fw::IsInterfaceOrParent<IDiscWriteSettings3>(iid))
        return GetInterface(static_cast<IDiscWriteSettings3*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDiscWriteSettings::get_Method(TWriteMethod* value) {
    *value = Method;
    return S_OK;
}

HRESULT TDiscWriteSettings::put_Method(TWriteMethod value) {
    if (value < dwmAutomatic || value > dwmRestrictedOVR)
        return E_INVALIDARG;
    Method = value;
    return S_OK;
}

HRESULT TDiscWriteSettings::put_Simulation(VARIANT_BOOL value) {
    DebugLogFmt("-> SetSimulation(Value: %s)", TrueFalse(value != VARIANT_FALSE));
    Simulation = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TDiscWriteSettings::put_Overwrite(VARIANT_BOOL value) {
    DebugLogFmt("-> SetOverwrite(Value: %s)", TrueFalse(value != VARIANT_FALSE));
    Overwrite = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TDiscWriteSettings::put_EjectAfterWrite(VARIANT_BOOL value) {
    DebugLogFmt("-> EjectAfterWrite(Value: %s)", TrueFalse(value != VARIANT_FALSE));
    EjectAfterWrite = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TDiscWriteSettings::get_Eraseable(VARIANT_BOOL* value) {
    *value = ToVariantBool(Disc->MediumInfo.erasable);
    return S_OK;
}

// GetCurrentWriteMethod throws when the medium supports no fitting method, so the lookup sits
// inside SafeCall. The getters below that index the method table do the same.
HRESULT TDiscWriteSettings::get_SimulationSupport(VARIANT_BOOL* value) {
    return SafeCall([&] {
        const auto& entry = Disc->MediumInfo.methods[static_cast<size_t>(Disc->GetCurrentWriteMethod())];
        *value = ToVariantBool(entry.flags & 2);
    });
}

// Without a recorder the answer is zeros, an empty list and VARIANT_FALSE. The outputs are reset
// before the device is asked, so a failing command does not leave old values in them.
HRESULT TDiscWriteSettings::GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed,
                                      std::vector<LONG>* speeds, VARIANT_BOOL* value) {
    return SafeCall([&] {
        *single_speed = *current_speed = *max_speed = 0;
        speeds->clear();
        *value = VARIANT_FALSE;
        ICDRDevice* recorder = Disc->Recorder();
        if (!recorder)
            return;
        TSpeedRecord record;
        Disc->CheckDiscCommand(recorder->GetWriteSpeeds(&record), 0x130E);
        LogSpeeds("Get Write Speeds", record, 64);
        FillSpeeds(record, single_speed, current_speed, max_speed, speeds, value);
    });
}

HRESULT TDiscWriteSettings::get_Status(TDiscStatus* value) {
    *value = static_cast<TDiscStatus>(Disc->MediumInfo.disc_status);
    return S_OK;
}

HRESULT TDiscWriteSettings::get_RequiredEraseType(TDiscEraseType* value) {
    return SafeCall([&] {
        // The erase type is a raw byte of the method table. Codes above 5 are answered as detNone,
        // which EraseBeforeWriting takes as nothing to erase.
        const BYTE code = Disc->MediumInfo.methods[static_cast<size_t>(Disc->GetCurrentWriteMethod())].erase_type;
        *value = code <= 5 ? static_cast<TDiscEraseType>(code) : detNone;
    });
}

HRESULT TDiscWriteSettings::GetMethodValue8(LONG* value) {
    return SafeCall([&] {
        *value = Disc->MediumInfo.methods[static_cast<size_t>(Disc->GetCurrentWriteMethod())].blocking_factor;
    });
}

HRESULT TDiscWriteSettings::GetMethodValue10(LONG* value) {
    return SafeCall([&] {
        *value = Disc->MediumInfo.methods[static_cast<size_t>(Disc->GetCurrentWriteMethod())].link_length;
    });
}

// For dwmAutomatic this describes the method a write would pick now, and fails when there is none;
// a named method is described even when the medium lacks it. The AddRef gives the caller a
// reference of its own, as the local ComPtr drops its one on return.
HRESULT TDiscWriteSettings::GetWriteSupportInfo(TWriteMethod method, IWriteSupportInfo** value) {
    return SafeCall([&] {
        const int index = method == dwmAutomatic ? Disc->GetCurrentWriteMethod() : MethodIndex(method);
        ComPtr<TWriteSupportInfo> info(new TWriteSupportInfo(Disc->MediumInfo.methods[static_cast<size_t>(index)], index));
        *value = info.Get();
        (*value)->AddRef();
    });
}

// Read settings.

TDiscReadSettings::TDiscReadSettings(TDeviceDisc* disc, IUnknown* outer)
    : TDiscApiObject("TDiscReadSettings", outer), Disc(disc) {}

HRESULT TDiscReadSettings::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDiscReadSettings::kIid)
        return GetInterface(static_cast<IDiscReadSettings*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDiscReadSettings::get_ReadPrecision(TDiscReadPrecision* value) {
    *value = ReadPrecision;
    return S_OK;
}
HRESULT TDiscReadSettings::get_Speed(LONG* value) {
    *value = Speed;
    return S_OK;
}
HRESULT TDiscReadSettings::put_ReadPrecision(TDiscReadPrecision value) {
    ReadPrecision = value;
    return S_OK;
}
HRESULT TDiscReadSettings::put_Speed(LONG value) {
    Speed = value;
    return S_OK;
}
HRESULT TDiscReadSettings::get_HardwareReadRetries(LONG* value) {
    *value = HardwareReadRetries;
    return S_OK;
}
HRESULT TDiscReadSettings::get_SoftwareReadRetries(LONG* value) {
    *value = SoftwareReadRetries;
    return S_OK;
}
HRESULT TDiscReadSettings::put_HardwareReadRetries(LONG value) {
    HardwareReadRetries = value;
    return S_OK;
}
HRESULT TDiscReadSettings::put_SoftwareReadRetries(LONG value) {
    SoftwareReadRetries = value;
    return S_OK;
}
HRESULT TDiscReadSettings::GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed,
                                     std::vector<LONG>* speeds, VARIANT_BOOL* value) {
    return SafeCall([&] {
        *single_speed = *current_speed = *max_speed = 0;
        speeds->clear();
        TSpeedRecord record;
        Disc->CheckDiscCommand(Disc->Reader()->GetReadSpeeds(&record), 0x130D);
        LogSpeeds("Get Read Speeds", record, record.count);
        FillSpeeds(record, single_speed, current_speed, max_speed, speeds, value);
    });
}
HRESULT TDiscReadSettings::get_Manufacturer(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(Disc->MediumInfo.manufacturer.substr(0, 40)));
    return S_OK;
}
HRESULT TDiscReadSettings::get_ErrorHandling(TDiscReadErrorHandling* value) {
    *value = ErrorHandling;
    return S_OK;
}
HRESULT TDiscReadSettings::put_ErrorHandling(TDiscReadErrorHandling value) {
    ErrorHandling = value;
    return S_OK;
}
HRESULT TDiscReadSettings::get_LeadInStart(LONG* value) {
    *value = Disc->MediumInfo.lead_in_start;
    return S_OK;
}
HRESULT TDiscReadSettings::get_HandlePowerManagement(VARIANT_BOOL* value) {
    *value = ToVariantBool(HandlePowerManagement);
    return S_OK;
}
HRESULT TDiscReadSettings::put_HandlePowerManagement(VARIANT_BOOL value) {
    HandlePowerManagement = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT TDiscReadSettings::get_ReadUPC(VARIANT_BOOL* value) {
    *value = ToVariantBool(ReadUPC);
    return S_OK;
}
HRESULT TDiscReadSettings::put_ReadUPC(VARIANT_BOOL value) {
    ReadUPC = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT TDiscReadSettings::get_ReadISRC(VARIANT_BOOL* value) {
    *value = ToVariantBool(ReadISRC);
    return S_OK;
}
HRESULT TDiscReadSettings::put_ReadISRC(VARIANT_BOOL value) {
    ReadISRC = value != VARIANT_FALSE;
    return S_OK;
}
HRESULT TDiscReadSettings::get_RepairSubChannelData(VARIANT_BOOL* value) {
    *value = ToVariantBool(RepairSubChannelData);
    return S_OK;
}
HRESULT TDiscReadSettings::put_RepairSubChannelData(VARIANT_BOOL value) {
    RepairSubChannelData = value != VARIANT_FALSE;
    return S_OK;
}

// The sector stream.

TDeviceStream::TDeviceStream(TDeviceTrack& track, TDeviceDisc& disc)
    : _track(track), _disc(disc), _block_sectors(disc.IsDvd() ? 16 : 13), _sector_size(track.SectorSize()),
      _offset(track.PreGapLength), _access_mode(disc.AccessMode) {
    // The stream divides byte counts by the sector size throughout, so a mode without a fixed size
    // is refused here.
    if (_sector_size <= 0)
        throw EOleException("A track of automatic sector mode cannot be opened", E_INVALIDARG);
    if (_access_mode == damRead) {
        _reader = disc.Reader();
        // With drehStop a failed read throws, except near the end of the track. Other settings let
        // Read put zeros in place of bad sectors.
        _ignore_errors = disc.ReadSettings->ErrorHandling != drehStop;
    } else {
        _recorder = disc.Recorder();
        if (!_recorder)
            throw EOleException("The drive cannot write", E_FAIL);
        _write_buffer.assign(static_cast<size_t>(_block_sectors) * 2448, 0);
    }
    // Room for the sectors of one block still pending and the padding that closing may add.
    _pending_buffer.assign(static_cast<size_t>(_block_sectors + std::max<LONG>(disc.BlockingFactor, 0)) * 2448, 0);
}

// Normally TDeviceTrack::DoClose has called Finish already, and its errors reached the caller
// there. This is the fallback for a stream destroyed without closing. A destructor must not throw,
// so a failure is logged and goes no further.
TDeviceStream::~TDeviceStream() {
    try {
        Finish();
    } catch (const std::exception& error) {
        DebugLogFmt("TDeviceStream: %s", error.what());
    }
}

int64_t TDeviceStream::Size() {
    return static_cast<int64_t>(_track.Length) * _sector_size;
}

// Writes at `_offset`, which counts sectors from the track's Position with the pre-gap included,
// and leaves the advance to the caller. Each block takes two commands, prepare and then write,
// with the same arguments but different error codes.
void TDeviceStream::WriteBlock(const BYTE* data, LONG bytes, LONG last) {
    const LONG address = _track.Position + _offset;
    DebugLogFmt("Write Data   %10d %10d", static_cast<int>(address), static_cast<int>(bytes));
    _disc.CheckDiscCommand(_recorder->PrepareData(data, address, _track.SectorMode, bytes, 0, last), 0x1301);
    _disc.CheckDiscCommand(_recorder->WriteData(data, address, _track.SectorMode, bytes, 0, last), 0x1302);
}

// Sends whole blocks of 13 or 16 sectors to the drive. With nothing pending, full blocks go
// straight from the caller's memory, and a remainder waits in the pending buffer. On a DVD with
// 2048-byte sectors a block is 32768 bytes: a write of 40000 bytes sends one block and keeps 7232,
// and a further 30000 bytes complete the next block with 25536 and keep 4464.
int64_t TDeviceStream::Write(const void* buffer, int64_t count) {
    if (_access_mode == damRead)
        throw EOleException("The track is open for reading", STG_E_ACCESSDENIED);
    const LONG block_bytes = _block_sectors * _sector_size;
    const auto* data = static_cast<const BYTE*>(buffer);
    int64_t left = count;
    while (left > 0) {
        const BYTE* block = nullptr;
        if (_pending_bytes > 0 || left < block_bytes) {
            const LONG take = static_cast<LONG>(std::min<int64_t>(left, block_bytes - _pending_bytes));
            std::memcpy(_pending_buffer.data() + _pending_bytes, data, static_cast<size_t>(take));
            data += take;
            left -= take;
            if (_pending_bytes + take < block_bytes) {
                _pending_bytes += take;
                break;
            }
            std::memcpy(_write_buffer.data(), _pending_buffer.data(), static_cast<size_t>(block_bytes));
            block = _write_buffer.data();
            const LONG last = _track.Length > 0 && _track.Length - 1 == _offset + _block_sectors ? -1 : 0;
            WriteBlock(block, block_bytes, last);
            _pending_bytes = 0;
        } else {
            const LONG last = _track.Length > 0 && _track.Length - 1 == _offset + _block_sectors ? -1 : 0;
            WriteBlock(data, block_bytes, last);
            data += block_bytes;
            left -= block_bytes;
        }
        _offset += _block_sectors;
    }
    return count;
}

void TDeviceStream::Flush() {
    if (_pending_bytes <= 0 || !_recorder)
        return;
    const LONG address = _track.Position + _offset;
    DebugLogFmt("Flush: Prepare Data %10d %10d", static_cast<int>(address), static_cast<int>(_pending_bytes));
    _disc.CheckDiscCommand(
        _recorder->PrepareData(_pending_buffer.data(), address, _track.SectorMode, _pending_bytes, 0, 0), 0x1301);
    DebugLogFmt("Flush: Write Data   %10d %10d", static_cast<int>(address), static_cast<int>(_pending_bytes));
    _disc.CheckDiscCommand(
        _recorder->WriteData(_pending_buffer.data(), address, _track.SectorMode, _pending_bytes, 0, 0), 0x1302);
    _pending_bytes = 0;
}

// Sends what is still pending, padded with zeros to the blocking factor, and settles the length of
// a track opened without one. DoClose and then the destructor both call it, so `_finished` is set
// before the writing: a last write that failed is not tried a second time.
void TDeviceStream::Finish() {
    if (_finished || _access_mode == damRead)
        return;
    _finished = true;
    const bool open_length = _track.Length == 0;
    const LONG blocking = _disc.BlockingFactor;
    if (open_length && blocking > 0) {
        const LONG end = _track.Position + _offset + _pending_bytes / _sector_size;
        // The second modulo keeps the remainder positive for addresses below 0. An end at 100 with
        // a factor of 16 leaves 4, so 12 sectors of padding follow; an end at -150 leaves 10, so 6
        // follow.
        const LONG r = ((end % blocking) + blocking) % blocking;
        if (r > 0)
            _track.PaddingLength = blocking - r;
    }
    // For a track whose length was set beforehand, the padding comes from TDeviceTrack::DoCommit.
    // It may exceed the room reserved by the constructor, hence the resize.
    if (_track.PaddingLength > 0) {
        const size_t padding = static_cast<size_t>(_track.PaddingLength) * static_cast<size_t>(_sector_size);
        if (static_cast<size_t>(_pending_bytes) + padding > _pending_buffer.size())
            _pending_buffer.resize(static_cast<size_t>(_pending_bytes) + padding);
        std::memset(_pending_buffer.data() + _pending_bytes, 0, padding);
        _pending_bytes += static_cast<LONG>(padding);
    }
    if (_pending_bytes > 0) {
        WriteBlock(_pending_buffer.data(), _pending_bytes, -1);
        _offset += _pending_bytes / _sector_size;
        _pending_bytes = 0;
    }
    // `_offset` now counts pre-gap, data and padding, so taking off the other two leaves the data
    // sectors.
    if (open_length)
        _track.Length = _offset - _track.PaddingLength - _track.PreGapLength;
}

int64_t TDeviceStream::Seek(int64_t offset, int origin) {
    // Asking for the position, with soCurrent and 0, must not force a partial block out to the
    // disc. The pending bytes are part of the answer instead.
    if (!(origin == soCurrent && offset == 0))
        Flush();
    switch (origin) {
    case soBeginning:
        _offset = static_cast<LONG>(offset / _sector_size);
        break;
    case soCurrent:
        _offset += static_cast<LONG>(offset / _sector_size);
        break;
    case soEnd:
        _offset = _track.Length + static_cast<LONG>(offset / _sector_size);
        break;
    default:
        break;
    }
    return static_cast<int64_t>(_offset) * _sector_size + _pending_bytes;
}

// Reads whole sectors: a count that is no multiple of the sector size is rounded down, and a read
// that starts at or past the track's length gives 0. The drive is asked for at most 32768 bytes at
// a time, so for 13 sectors of 2352 bytes or 16 of 2048.
int64_t TDeviceStream::Read(void* buffer, int64_t count) {
    if (_access_mode != damRead)
        throw EOleException("The track is open for writing", STG_E_ACCESSDENIED);
    LONG n = static_cast<LONG>(count / _sector_size);
    const LONG done_before = _offset - _track.PreGapLength;
    // The last 150 sectors of a track are treated more leniently, judged by where this call starts
    // and not chunk by chunk.
    _near_end = done_before >= _track.Length - 150;
    if (done_before + n > _track.Length && done_before < _track.Length)
        n = _track.Length - done_before;
    if (done_before >= _track.Length)
        n = 0;
    auto* out = static_cast<BYTE*>(buffer);
    const LONG chunk_sectors = std::max<LONG>(1, 32768 / _sector_size);
    LONG left = n;
    while (left > 0) {
        const LONG chunk = _single_sector ? 1 : std::min(left, chunk_sectors);
        const LONG address = _track.Position + _offset;
        LONG result = 0;
        // SoftwareReadRetries counts the repeats after the first try, so 2 means up to three
        // reads.
        for (LONG attempt = 0; attempt <= _disc.ReadSettings->SoftwareReadRetries; ++attempt) {
            result = _reader->ReadSectors(out, address, chunk);
            if (result == 0)
                break;
        }
        if (result != 0) {
            // The first failure in a call that starts near the end switches the stream to single
            // sectors and to ignoring errors, then tries the same address again. Both settings
            // stay for the rest of the stream, so the sectors before an unreadable end are still
            // delivered.
            if (_near_end && !_end_reached) {
                _end_reached = true;
                _ignore_errors = true;
                _single_sector = true;
                continue;
            }
            if (!_ignore_errors)
                _disc.CheckDiscCommand(result, 0x1300, {TParam{address, TParam::kInteger, {}}, TParam{chunk, TParam::kInteger, {}}});
            // A failed chunk is read again sector by sector, so that a bad sector costs itself
            // alone and not its whole chunk. Such a sector is zeroed below and counted as read,
            // which keeps the data after it in place.
            if (chunk > 1) {
                _single_sector = true;
                continue;
            }
            std::memset(out, 0, static_cast<size_t>(_sector_size));
        }
        _offset += chunk;
        out += static_cast<size_t>(chunk) * static_cast<size_t>(_sector_size);
        left -= chunk;
    }
    return static_cast<int64_t>(n) * _sector_size;
}

// The track.

TDeviceTrack::TDeviceTrack(TDeviceDisc* disc) : TDiscTrack(disc, "TDeviceTrack") {}

TDeviceDisc& TDeviceTrack::DeviceDisc() const {
    return *static_cast<TDeviceDisc*>(Disc);
}

// Prepares the drive for this track by access mode and then creates the stream. When writing, the
// disc has to be committed first, since that starts the write and sets the blocking factor. The
// stream works from Position, PreGapLength and SectorMode, so values the drive reports back are
// stored before SetStream.
void TDeviceTrack::DoOpen() {
    TDeviceDisc& disc = DeviceDisc();
    DebugLogStepFmt(true, "TDeviceTrack.Open (Track.Position = %d)", static_cast<int>(Position));
    const PParams index_param{TParam{IndexInDisc(), TParam::kInteger, {}}};
    switch (disc.AccessMode) {
    case damRead: {
        {
            LogStep step("Set Read Speed");
            const TSpeedRecord& speeds = disc.ReadSpeedRecord();
            const LONG speed = speeds.valid ? speeds.max_speed : 0;
            if (speed != 0) {
                TReadCommand command;
                command.code = kCmdSetReadSpeed;
                command.speed_or_mode = speed;
                disc.Reader()->ExecuteCommand(&command);
            }
        }
        LogStep step("Start Track");
        TReadCommand command;
        command.code = kCmdStartReadTrack;
        command.speed_or_mode = SectorMode;
        command.retries = static_cast<BYTE>(disc.ReadSettings->HardwareReadRetries);
        command.flags = disc.ReadSettings->RepairSubChannelData ? 1 : 0;
        disc.Reader()->ExecuteCommand(&command);
        break;
    }
    case damWriteSequential: {
        // The disc's DoCommit has already started session 1, so this starts a later session when
        // its first track is opened.
        if (Session > disc.SessionNumber)
            disc.StartSession();
        {
            LogStep step("Cmd: swmPreGap");
            TWriteCommand command;
            command.code = kCmdPreGap;
            disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x1304, index_param);
        }
        DebugLogStepFmt(true, "Cmd: swmTrackStart Pos: %d Length: %d", static_cast<int>(Position), static_cast<int>(Length));
        TWriteCommand command;
        command.code = kCmdTrackStart;
        // Both values go out as -1, meaning not given, and the drive may fill in the real ones. It
        // reports where the data begins, while the stream adds the pre-gap to Position, so the
        // pre-gap is taken off: a start of 0 with a pre-gap of 150 gives Position -150.
        command.track_start = -1;
        command.length = -1;
        disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x1304, index_param);
        if (command.track_start > -1)
            Position = command.track_start - PreGapLength;
        if (command.length > -1)
            Length = command.length;
        DebugLogStepFmt(false, "Cmd: swmTrackStart Pos: %d Length: %d", static_cast<int>(Position), static_cast<int>(Length));
        break;
    }
    case damWriteRandom: {
        if (Session > disc.SessionNumber) {
            // Session 1 has no earlier session to close. For a later one the session before it is
            // closed first, with the flag set that StartSession and the disc's DoClose leave off.
            if (Session > 1)
                disc.CloseCurrentSession(true);
            disc.SessionNumber = Session;
        }
        TWriteCommand command;
        command.code = kCmdRandomTrackOpen;
        command.track_number = static_cast<WORD>(IndexInDisc() + 1);
        command.sector_mode = static_cast<BYTE>(SectorMode);
        command.pre_gap_length = static_cast<WORD>(PreGapLength);
        command.position = -1;
        disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x1304, index_param);
        if (command.position >= 0)
            Position = command.position;
        break;
    }
    default:
        DebugLogStep("TDeviceTrack.Open", false);
        throw EOleException("The disc is not open", E_FAIL);
    }
    SetStream(std::make_unique<TDeviceStream>(*this, disc));
    DebugLogStep("TDeviceTrack.Open", false);
}

// Finish runs before the base class closes the track, so that a failed last write throws from
// here; the stream's destructor would just log it. The closing command is sent when the track had
// a stream, so closing a track that is not open sends nothing to the drive.
void TDeviceTrack::DoClose() {
    TDeviceDisc& disc = DeviceDisc();
    if (auto* stream = dynamic_cast<TDeviceStream*>(Stream()))
        stream->Finish();
    const bool was_open = Stream() != nullptr;
    TDiscTrack::DoClose();
    if (!was_open)
        return;
    const PParams index_param{TParam{IndexInDisc(), TParam::kInteger, {}}};
    if (disc.AccessMode == damRead) {
        TReadCommand command;
        command.code = kCmdEndReadTrack;
        disc.CheckDiscCommand(disc.Reader()->ExecuteCommand(&command), 0x130A, index_param);
    } else if (disc.AccessMode == damWriteSequential) {
        LogStep step("Write PostGap");
        TWriteCommand command;
        command.code = kCmdPostGap;
        disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x130A, index_param);
    } else if (disc.AccessMode == damWriteRandom) {
        TWriteCommand command;
        command.code = kCmdRandomTrackClose;
        disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x130A, index_param);
    }
}

void TDeviceTrack::DoCommit() {
    TDeviceDisc& disc = DeviceDisc();
    LogStep step("TDeviceTrack.Commit");
    // On a CD the first track begins 150 sectors before address 0, so Position -150 with a pre-gap
    // of 150 puts its data at sector 0. Whatever the caller set for these two fields is
    // overwritten.
    if (IndexInDisc() == 0) {
        DebugLogFmt("First track Forcing Positions (Random, MediaType: 0x%x):", disc.MediumInfo.medium_type);
        if (disc.IsDvd()) {
            DebugLog("-> DVD Pos: 0 Pre: 0");
            Position = 0;
            PreGapLength = 0;
        } else {
            DebugLog("-> CD Pos: -150 Pre: 150");
            Position = -150;
            PreGapLength = 150;
        }
    }
    PostGapLength = 0;
    // Rounds the track up to the blocking factor: 100 sectors at a factor of 16 leave 4 over, so
    // 12 are added. A length of 0 means that it is not known yet, and the stream's Finish works
    // the padding out instead.
    if (Length > 0 && disc.BlockingFactor > 0 && Length % disc.BlockingFactor != 0)
        PaddingLength = disc.BlockingFactor - Length % disc.BlockingFactor;
    if (Status == dtsReserved) {
        DebugLogFmt("Reserved Track %d", static_cast<int>(Length + PaddingLength));
        TWriteCommand command;
        command.code = kCmdReserveTrack;
        command.length = Length + PaddingLength;
        command.track_number = static_cast<WORD>(IndexInDisc() + 1);
        command.sector_mode = static_cast<BYTE>(SectorMode);
        command.pre_gap_length = static_cast<WORD>(PreGapLength);
        command.position = Position;
        disc.CheckDiscCommand(disc.Recorder()->ExecuteCommand(&command), 0x1305,
                              {TParam{Position, TParam::kInteger, {}}, TParam{Length, TParam::kInteger, {}}});
    }
    LinkLength = disc.LinkLength;
}

// The disc.

TDeviceDisc::TDeviceDisc(IUnknown* outer) : TDisc("TDeviceDisc", outer) {
    // The three parts get this object's owner as their outer object, so a client that asks one of
    // them for another interface reaches the disc again. The disc holds them by their own,
    // non-delegating count; a delegating reference would count on the owner and keep it alive for
    // good.
    _display = new TStatusDisplay(GetOwner());
    _display->NonDelegatingAddRef();
    ReadSettings = new TDiscReadSettings(this, GetOwner());
    ReadSettings->NonDelegatingAddRef();
    WriteSettings = new TDiscWriteSettings(this, GetOwner());
    WriteSettings->NonDelegatingAddRef();
}

TDeviceDisc::~TDeviceDisc() {
    ReleaseTracks();
    WriteSettings->NonDelegatingRelease();
    ReadSettings->NonDelegatingRelease();
    _display->NonDelegatingRelease();
}

HRESULT TDeviceDisc::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IStatusDisplay::kIid)
        return _display->NonDelegatingQueryInterface(iid, object);
    if (fw::IsInterfaceOrParent<IDiscWriteSettings3>(iid))
        return WriteSettings->NonDelegatingQueryInterface(iid, object);
    if (iid == IDiscReadSettings::kIid)
        return ReadSettings->NonDelegatingQueryInterface(iid, object);
    return TDisc::NonDelegatingQueryInterface(iid, object);
}

ICDRomDevice* TDeviceDisc::Reader() const {
    return Device->DeviceObject();
}

ICDRDevice* TDeviceDisc::Recorder() const {
    return Device->Recorder();
}

ComPtr<TDiscTrack> TDeviceDisc::CreateTrack() {
    return ComPtr<TDiscTrack>(new TDeviceTrack(this));
}

// The medium is read at once, so MediumInfo is filled before the first Open. Calling this again
// with the same helper, as DetermineCapacity does, refreshes it.
void TDeviceDisc::AttachDevice(TDeviceHelper* device) {
    Device = device;
    MediumInfo = device->ReadMediumInfo(true, ReadSettings->ReadUPC);
}

// Caches the drive's answer. A failed query is cached too, as an empty record, so the drive is not
// asked again until RefreshMediumInfo clears the flag.
TSpeedRecord& TDeviceDisc::ReadSpeedRecord() {
    if (!ReadSpeedsValid) {
        ReadSpeeds = TSpeedRecord{};
        if (Reader()->GetReadSpeeds(&ReadSpeeds) != 0)
            ReadSpeeds = TSpeedRecord{};
        ReadSpeedsValid = true;
    }
    return ReadSpeeds;
}

// Goes back to the drive when the code is wanted and not known yet. RefreshMediumInfo stores it
// through SetUPC, and the base class then answers from the stored value.
void TDeviceDisc::DoGetUPC(BYTE upc[16], bool* valid) {
    if (!UPCValid && ReadSettings->ReadUPC)
        RefreshMediumInfo(true);
    TDisc::DoGetUPC(upc, valid);
}

// Returns on 0; other results end in an exception. Codes from 17 to 511 carry their detail in the
// number itself, copied low byte first, so 0x0123 puts 0x23 and 0x01 into bytes 2 and 3. For the
// rest the device fills in the record.
void TDeviceDisc::CheckDiscCommand(LONG result, LONG code, const PParams& params) {
    if (result == 0)
        return;
    DebugLogFmt("Failed on CheckDALCmd(%.8x)", static_cast<unsigned>(result));
    TErrorData data{};
    if (result <= 16 || result >= 512) {
        data[0] = 44;
        DebugLog("Translating error");
        Reader()->TranslateError(&data);
    } else {
        for (int i = 0; i < 4; ++i)
            data[static_cast<size_t>(2 + i)] = static_cast<BYTE>(static_cast<DWORD>(result) >> (8 * i));
    }
    // The device's words for the failure are taken before the recovery commands can replace them.
    const std::string reason = Reader()->TakeErrorText();
    DebugLog("Calling Handle Error");
    HandleError();
    DebugLog("Raising Exception ->");
    try {
        RaiseDALError(result, code, params, &data);
    } catch (VornException& error) {
        error.Reason = reason;
        throw;
    }
}

// Picks the recovery command by the access mode. The results are not checked, because
// CheckDiscCommand calls this method and a check here would call it again.
void TDeviceDisc::HandleError() {
    LogStep step("TDeviceDisc.HandleError");
    if (AccessMode != damRead && Recorder()) {
        TWriteCommand command;
        command.code = AccessMode == damWriteRandom ? kCmdRandomRecover : kCmdWriteRecover;
        Recorder()->ExecuteCommand(&command);
    } else {
        TReadCommand command;
        command.code = kCmdReadRecover;
        Reader()->ExecuteCommand(&command);
    }
}

// Chooses the entry of MediumInfo.methods for a write. dwmAutomatic takes the first supported
// entry of 3, 1, 2 and 0, so dwmRestrictedOVR comes before dwmDAO and dwmRAW. When none is
// supported `method` stays 0 and the test below throws, as it does for a named method that the
// medium lacks. The answer can change once the medium is erased, so callers ask again instead of
// storing it.
int TDeviceDisc::GetCurrentWriteMethod() {
    LogStep step("TDeviceDisc.GetCurrentWriteMethod");
    const auto supported = [&](int method) {
        const bool yes = MediumInfo.methods[static_cast<size_t>(method)].flags & 1;
        DebugLogFmt("Testing WriteMethod: %d Supported: %d", method, yes ? 1 : 0);
        return yes;
    };
    int method = 0;
    if (WriteSettings->Method == dwmAutomatic) {
        for (int candidate : {3, 1, 2, 0}) {
            if (supported(candidate)) {
                method = candidate;
                break;
            }
        }
    } else {
        method = MethodIndex(WriteSettings->Method);
    }
    if (!supported(method)) {
        VornException error(kLayerFailureBase + kErrNoWriteMethod);
        // A closed disc offers no way of writing: that is the reason to tell.
        if (MediumInfo.disc_status == ddsUnrecordable)
            error.Reason = MediumInfo.erasable ? "the disc is closed, and must be erased before it is written again"
                                               : "the disc is closed, and nothing more can be written on it";
        throw error;
    }
    return method;
}

// Settings 0 and -100 mean the maximum speed, -10 the first table entry and -50 the middle one;
// others are passed on as they are. With 8 speeds the middle is index 3, with 4 it is index 1, and
// a table of fewer than two entries gives the maximum.
LONG TDeviceDisc::GetWriteSpeed() {
    TSpeedRecord record;
    CheckDALCmd(Recorder()->GetWriteSpeeds(&record));
    const LONG setting = WriteSettings->Speed;
    if (setting == -100 || setting == 0)
        return record.max_speed;
    if (setting == -10)
        return record.speeds[0];
    if (setting == -50)
        return record.count < 2 ? record.max_speed : record.speeds[static_cast<size_t>(record.count / 2 - 1)];
    return setting;
}

// Bit 0x100 marks the first session, and 0x202 tells that more sessions follow the current one.
// The ONP bit 2 is part of 0x202, so a disc with further sessions gets it whatever ONP says.
// SessionNumber must be up to date, so StartSession raises it before asking.
WORD TDeviceDisc::GetWriteFlags() {
    WORD flags = 0;
    if (WriteSettings->Simulation)
        flags |= 1;
    if (WriteSettings->ONP)
        flags |= 2;
    if (WriteSettings->BufferUnderrunProtection)
        flags |= 4;
    if (SessionNumber == 1)
        flags |= 0x100;
    if (SessionCount() > 1 && SessionCount() > SessionNumber)
        flags |= 0x202;
    return flags;
}

// Replaces MediumInfo as a whole and drops the cached read speeds, which may not hold for the
// medium as it is now. A reference kept into MediumInfo.methods shows the new values after this
// call.
void TDeviceDisc::RefreshMediumInfo(bool refresh) {
    DebugLog("-> DeviceDisc.RefreshMediumInfo");
    MediumInfo = Device->ReadMediumInfo(refresh, ReadSettings->ReadUPC);
    if (ReadSettings->ReadUPC && (MediumInfo.flags & 0x02))
        SetUPC(MediumInfo.upc.data());
    ReadSpeedsValid = false;
}

// Acts when Overwrite is set and the chosen method asks for an erase. It tries twice with the
// required type and then once with detAutoFull, reading the medium after each pass, and stops as
// soon as it reads back as blank. A medium still not blank after the third pass raises
// kErrEraseFailed.
void TDeviceDisc::EraseBeforeWriting() {
    TDiscEraseType erase_type = detNone;
    OleCheck(WriteSettings->get_RequiredEraseType(&erase_type));
    if (!WriteSettings->Overwrite || erase_type == detNone)
        return;
    LONG cookie = -1;
    ComPtr<IStatusEvents> sink;
    _display->NonDelegatingQueryInterface(IStatusEvents::kIid, static_cast<void**>(&sink));
    OleCheck(Device->Display().Advise(sink.Get(), nullptr, &cookie));
    // The drive's display holds the disc's sink only while erasing.
    const auto unadvise = [&] {
        // A cookie below 0 means that no sink is registered, so a repeated call does nothing.
        if (cookie >= 0)
            Device->Display().UnAdvise(cookie);
        cookie = -1;
    };
    try {
        const LONG codes[3] = {kEventEraseFirst, kEventEraseSecond, kEventEraseThird};
        for (int attempt = 0; attempt < 3; ++attempt) {
            _display->SendEvent(6, codes[attempt]);
            Device->EraseMedium(attempt < 2 ? erase_type : detAutoFull);
            RefreshMediumInfo(true);
            _display->SendEvent(10, codes[attempt]);
            if (MediumInfo.disc_status == ddsBlankDisc)
                break;
            if (attempt == 2)
                RaiseLayerError(kErrEraseFailed);
        }
    } catch (...) {
        unadvise();
        throw;
    }
    unadvise();
}

// Adds one track object per track on the medium, in order, filled with the drive's data.
// StartSession relies on the Status set here: tracks marked dtsOnDisc are left out of a new
// session.
void TDeviceDisc::ReadTableOfContents() {
    _display->SetOvSize(MediumInfo.track_count);
    _display->SetStepSize(MediumInfo.track_count);
    // Rows are the data format and columns the read precision from 0 to 4. Format 16 with
    // precision 3 gives smCDDA_RAW_PW. The precision is clamped to the columns, and a format
    // without a row becomes smMode1_ISO without a lookup.
    static const TSectorMode kModes[3][5] = {
        {smMode1_ISO, smMode1_ISO, smMode1_RAW, smMode1_RAW_PW, smMode1_PQ},
        {smMode2_XA12_sh, smMode2_XA12_sh, smMode2_RAW, smMode2_RAW_PW, smMode2_PQ},
        {smCDDA_RAW, smCDDA_RAW, smCDDA_RAW, smCDDA_RAW_PW, smCDDA_PQ},
    };
    for (LONG n = 1; n <= MediumInfo.track_count; ++n) {
        TTrackInfo info;
        {
            LogStep step(fw::disc::Format("GetTrackInfo %d", static_cast<int>(n)));
            const LONG result = Reader()->GetTrackInfo(n, &info, ReadSettings->ReadISRC ? 6 : 4);
            RaiseDALError(result, 0x130F, {TParam{n + 1, TParam::kInteger, {}}}, nullptr);
            DebugLogFmt("TrackNr = %d", info.track_number);
            DebugLogFmt("SessionNr = %d", info.session_number);
            DebugLogFmt("ControlBits = 0x%.2x", info.control_bits);
            DebugLogFmt("Format = %d", info.format);
            DebugLogFmt("Status = %d", info.state);
            DebugLogFmt("Flags = 0x%.2x", info.flags);
            DebugLogFmt("Position = %d", static_cast<int>(info.position));
            DebugLogFmt("Length = %d", static_cast<int>(info.length));
            DebugLogFmt("PreGapLength = %d", static_cast<int>(info.pre_gap_length));
            DebugLogFmt("PostGapLength = %d", static_cast<int>(info.post_gap_length));
            DebugLogFmt("SectorModeSupport = 0x%.8x", static_cast<unsigned>(info.sector_modes));
        }
        TDiscTrack& track = InternalAddTrack();
        track.Status = info.state == 0x10   ? dtsReserved
                       : info.state == 0x20 ? static_cast<TDiscTrackStatus>(5)
                       : info.state == 0x30 ? dtsPartiallyWritten
                                            : dtsOnDisc;
        track.PostGapLength = info.post_gap_length;
        track.PreGapLength = info.pre_gap_length;
        track.Length = info.length;
        track.Session = info.session_number;
        track.Position = info.position;
        track.ControlBits = info.control_bits;
        const int row = info.format == 1 ? 0 : info.format == 2 ? 1 : info.format == 16 ? 2 : -1;
        const int precision = std::clamp<int>(ReadSettings->ReadPrecision, 0, 4);
        track.SectorMode = row < 0 ? smMode1_ISO : kModes[row][precision];
        if (ReadSettings->ReadISRC && (info.flags & 1))
            track.SetISRC(info.isrc.data());
        _display->AddProgress(1);
    }
    HasCDText = false;
    if (MediumInfo.cd_text_size > 2)
        LoadCDText();
}

// Block 0 holds the disc's texts and block n + 1 those of Tracks[n], so this has to run after the
// tracks have been added. HasCDText lets StartSession write the texts again, and it is set last,
// after the packs have been read without error.
void TDeviceDisc::LoadCDText() {
    LogStep step(fw::disc::Format("TDeviceDisc.LoadCDText (%d Bytes)", MediumInfo.cd_text_size));
    std::vector<BYTE> buffer(MediumInfo.cd_text_size);
    CheckDALCmd(Reader()->ReadCDText(buffer.data(), static_cast<LONG>(buffer.size())));
    TCDTextProperties text;
    text.CreateFromPacks(buffer.data(), static_cast<int>(buffer.size()));
    const auto apply = [&](TCDTextInfo& info, int block) {
        const CDTextStrings strings = text.GetBlock(block);
        info.Arranger = strings.values[0];
        info.Composer = strings.values[1];
        info.Performer = strings.values[2];
        info.Songwriter = strings.values[3];
        info.Title = strings.values[4];
        info.Message = strings.values[5];
    };
    apply(CDTextObject(), 0);
    for (size_t n = 0; n < Tracks.size(); ++n)
        apply(Tracks[n]->CDTextObject(), static_cast<int>(n + 1));
    HasCDText = true;
}

// The order matters: the medium is erased before its table of contents is read, or the tracks of
// the erased disc would be listed. Tracks of an earlier opening are released first. SessionNumber
// starts at 0, and the first StartSession makes it 1.
void TDeviceDisc::DoOpen(TDiscAccessMode mode) {
    DebugLogFmt("-> DeviceDisc.Open(%d)", static_cast<int>(mode));
    if (!Device)
        throw EOleException("The disc has no drive", E_FAIL);
    ReleaseTracks();
    TDisc::DoOpen(mode);
    auto& options = TVORNSettings::Instance();
    if (options.PreventMediumRemoval)
        Reader()->PreventRemoval(true);
    const bool writing = mode == damWriteSequential || mode == damWriteRandom;
    if (writing) {
        if (!Recorder())
            throw EOleException("The drive cannot write", E_FAIL);
        if (MediumInfo.flags & 0x20) {
            bool handled = false;
            VariantList answers;
            // Answer 7 refuses the write and ends the opening with EUserBreak, before anything is
            // erased.
            if (_display->QueryUserResponse(0, kQueryWriteMedium, 6, &handled, &answers) == 7)
                throw EUserBreak();
        }
        EraseBeforeWriting();
        // Method 3 is written with the random-access commands, so a sequential request for it
        // becomes damWriteRandom. From here on AccessMode, and not `mode`, tells how the disc is
        // written.
        if (mode == damWriteSequential && GetCurrentWriteMethod() == 3)
            AccessMode = damWriteRandom;
    }
    SessionNumber = 0;
    StartAddress = IsDvd() ? 0 : -150;
    if (!(AccessMode == damWriteRandom && IsDvd()))
        ReadTableOfContents();
    if (mode == damRead) {
        // ApplyReadRetries gets a pointer and may change the value, and the result replaces the
        // setting; 0 stands for a drive that refuses. The command that starts a track for reading
        // sends this value later.
        LONG retries = ReadSettings->HardwareReadRetries;
        if (Reader()->ApplyReadRetries(&retries) != 0)
            retries = 0;
        ReadSettings->HardwareReadRetries = retries;
        Device->SetActionStatus(ddsReading);
        if (ReadSettings->HandlePowerManagement)
            StartPowerManagement();
    } else {
        if (options.LockDrive)
            Reader()->SetDriveLock(kLockDrive);
        Device->SetActionStatus(ddsWriting);
        if (WriteSettings->HandlePowerManagement)
            StartPowerManagement();
    }
}

// The machine is kept from suspending or idling into sleep while the drive works: the login
// manager is asked for an inhibitor lock, which lasts until the disc is closed.
void TDeviceDisc::StartPowerManagement() {
    LogStep step("TDeviceDisc.PMStart");
    // A lock already held is kept, so a second call takes no further one. StopPowerManagement
    // gives it up by destroying the object.
    if (!PowerWindow)
        PowerWindow = std::make_unique<KeepAwake>("A disc is being read or written");
    DebugLog(PowerWindow->Status());
}

void TDeviceDisc::StopPowerManagement() {
    LogStep step("TDeviceDisc.PMStop");
    PowerWindow.reset();
}

// Tells the drive to begin writing, then fills in BlockingFactor and LinkLength, which the streams
// need, so the disc is committed before its tracks are opened. If a step fails, the drive's status
// goes back to ddsUnknown; otherwise it would go on being reported as writing.
void TDeviceDisc::DoCommit() {
    try {
        if (AccessMode == damWriteSequential) {
            TWriteCommand command;
            command.code = kCmdStartWrite;
            command.method = GetCurrentWriteMethod();
            command.speed = GetWriteSpeed();
            CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x1306);
            StartSession();
        } else if (AccessMode == damWriteRandom) {
            if (!Tracks.empty()) {
                DebugLogFmt("First track Forcing Positions (Random, MediaType: 0x%x):", MediumInfo.medium_type);
                TDiscTrack& first = *Tracks.front();
                if (IsDvd()) {
                    DebugLog("-> DVD Pos: 0 Pre: 0");
                    first.Position = 0;
                    first.PreGapLength = 0;
                } else {
                    DebugLog("-> CD Pos: -150 Pre: 150");
                    first.Position = -150;
                    first.PreGapLength = 150;
                }
            }
            TWriteCommand command;
            command.code = kCmdStartRandom;
            command.method = GetCurrentWriteMethod();
            command.flags = GetWriteFlags();
            command.speed = GetWriteSpeed();
            // A limit below 1 means that the client set none, and the first track's length takes
            // its place.
            command.capacity_limit = WriteSettings->ClientValue;
            if (command.capacity_limit < 1 && !Tracks.empty())
                command.capacity_limit = Tracks.front()->Length;
            DebugLogFmt("MaxDiscCapacity: %d", static_cast<int>(command.capacity_limit));
            CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x1306);
            TWriteCommand commit;
            commit.code = kCmdRandomCommit;
            CheckDiscCommand(Recorder()->ExecuteCommand(&commit), 0x1306);
        }
        if (AccessMode == damWriteSequential || AccessMode == damWriteRandom) {
            const auto& method = MediumInfo.methods[static_cast<size_t>(GetCurrentWriteMethod())];
            BlockingFactor = method.blocking_factor;
            LinkLength = method.link_length;
        }
    } catch (...) {
        Device->SetActionStatus(ddsUnknown);
        throw;
    }
}

// Closes the running session if there is one, then describes the next one to the drive in a layout
// and sends the lead-in. The layout borrows pointers to the tracks' indexes and ISRCs, the UPC and
// the CD-Text packs, so these must stay in place until the command returns.
void TDeviceDisc::StartSession() {
    if (SessionNumber > 0)
        CloseCurrentSession(false);
    ++SessionNumber;
    const std::string dashes(37, '-');
    DebugLogFmt("Session %d:", static_cast<int>(SessionNumber));
    DebugLog(dashes);
    TSessionLayout layout;
    std::vector<TDiscTrack*> entered;
    for (size_t i = 0; i < Tracks.size(); ++i) {
        TDiscTrack& track = *Tracks[i];
        // Tracks already on the disc and those of other sessions are passed over. `entered` thus
        // counts the session's tracks from 0, while track_number keeps the place on the whole
        // disc: after two tracks already on the disc, the first new one has slot 0 and number 3.
        if (track.Status == dtsOnDisc || track.Session != SessionNumber)
            continue;
        if (entered.size() >= layout.tracks.size())
            throw EOleException("A session holds at most 100 tracks", E_INVALIDARG);
        if (i == 0) {
            DebugLog("First track Forcing Positions (Sequential):");
            if (IsDvd()) {
                DebugLog("-> DVD Pos: 0 Pre: 0");
                track.Position = 0;
                track.PreGapLength = 0;
            } else {
                DebugLog("-> CD Pos: -150 Pre: 150");
                track.Position = -150;
                track.PreGapLength = 150;
            }
        }
        auto& entry = layout.tracks[entered.size()];
        entry.track_number = static_cast<WORD>(i + 1);
        entry.sector_mode = static_cast<BYTE>(track.SectorMode);
        entry.index_count = track.Indexes.empty() ? 1 : static_cast<BYTE>(std::min<size_t>(track.Indexes.size(), 100));
        entry.pre_gap_length = static_cast<WORD>(track.PreGapLength);
        entry.post_gap_length = static_cast<WORD>(track.PostGapLength);
        entry.position = track.Position;
        entry.length = track.Length;
        entry.indexes = track.Indexes.empty() ? nullptr : &track.Indexes;
        if (track.ISRCValid && Device->WriteSettings().WriteISRC)
            entry.isrc = track.ISRC.data();
        // One Mode 2 track is enough to set the format for the whole session.
        if (IsMode2(track.SectorMode))
            layout.session_format = 0x20;
        DebugLogFmt("Track %d:", static_cast<int>(i + 1));
        const auto field = [](const char* name, LONG value) {
            DebugLogFmt("  %s(0x%.8x) %10d", name, static_cast<unsigned>(value), static_cast<int>(value));
        };
        field("SectorMode:    ", track.SectorMode);
        field("PreGapLength:  ", track.PreGapLength);
        field("PostGapLength: ", track.PostGapLength);
        field("TrackStart:    ", track.Position);
        field("TrackLength:   ", track.Length);
        DebugLogFmt("  IndexCount:              %2d", entry.index_count);
        entered.push_back(&track);
    }
    layout.track_count = static_cast<WORD>(entered.size());
    // Declared outside the block below because layout.cd_text points into it until the lead-in
    // command has run.
    std::vector<BYTE> packs;
    if (HasCDText && Device->WriteSettings().WriteCDText) {
        LogStep step("BuildCDText");
        packs.assign(kCDTextBufferSize + 4, 0);
        TCDTextProperties text;
        // Text blocks are numbered within the session and not over the whole disc, so the count
        // and the loop below follow `entered`.
        text.SetTrackCount(static_cast<int>(entered.size()));
        {
            LogStep block("SetCDText (0)");
            text.SetBlock(0, ReadCDText(&CDTextObject()));
        }
        for (size_t k = 0; k < entered.size(); ++k) {
            DebugLogFmt("Track %d", static_cast<int>(k));
            LogStep block(fw::disc::Format("SetCDText (%d)", static_cast<int>(k + 1)));
            text.SetBlock(static_cast<int>(k + 1), ReadCDText(&entered[k]->CDTextObject()));
        }
        if (TGlobalSettings::Instance().Developer)
            text.DumpFile = JoinPath(std::string(getenv("HOME") ? getenv("HOME") : "/tmp"), "CDTEXT.BIN");
        if (text.BuildPacks(packs.data(), kCDTextBufferSize)) {
            // The text starts after the four header bytes, and its length is read from the first
            // two, high byte first, as BuildPacks stored it.
            layout.cd_text = packs.data() + 4;
            layout.cd_text_length = static_cast<WORD>(packs[0] << 8 | packs[1]);
            DebugLogFmt("After Build CD Text pack %d", layout.cd_text_length);
        }
    } else {
        DebugLog("No CDText");
    }
    layout.write_flags = GetWriteFlags();
    if (UPCValid)
        layout.upc = UPC.data();
    DebugLog("------");
    DebugLogFmt("WriteFlags: 0x%.8x", layout.write_flags);
    DebugLog(dashes);
    LogStep step("LeadIn");
    TWriteCommand command;
    command.code = kCmdLeadIn;
    command.layout = &layout;
    CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x1306);
}

void TDeviceDisc::CloseCurrentSession(bool flag) {
    LogStep step("TDeviceDisc.CloseCurrentSession");
    TWriteCommand command;
    if (AccessMode == damWriteRandom) {
        command.code = kCmdRandomCloseSession;
        command.flags = flag ? 1 : 0;
    } else {
        command.code = kCmdCloseSession;
    }
    CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x130B);
}

// Finishes or cancels the writing and then frees the drive, even when a closing command fails. The
// failure is held in `error` and thrown at the end, so that the unlocking is not skipped.
// AccessMode becomes damClosed last, since CloseCurrentSession and HandleError choose their
// commands by it.
void TDeviceDisc::DoClose(bool do_cancel) {
    LogStep step("TDeviceDisc.Close");
    const TDiscAccessMode mode = AccessMode;
    // Close what a failed copy left open, so its data is finished or dropped before the disc.
    for (auto& track : Tracks)
        if (track->Stream())
            track->Close();
    TDisc::DoClose(do_cancel);
    DebugLog("DeviceHelper -> Action");
    if (!Device) {
        StopPowerManagement();
        return;
    }
    Device->SetActionStatus(ddsUnknown);
    std::exception_ptr error;
    try {
        if (mode == damWriteSequential) {
            // A cancelled write is not closed in the regular way; the drive gets the recovery
            // command instead, whose result is not checked.
            if (do_cancel) {
                HandleError();
            } else {
                if (!WriteSettings->SkipCloseSession)
                    CloseCurrentSession(false);
                LogStep end("EndDisc");
                TWriteCommand command;
                command.code = kCmdEndDisc;
                CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x130B);
            }
        } else if (mode == damWriteRandom) {
            if (do_cancel) {
                DebugLog("damWriteRandom: DoCancel -> HandleError");
                HandleError();
            } else {
                DebugLog("damWriteRandom: !DoCancel -> LeadOut");
                if (!WriteSettings->SkipCloseSession)
                    CloseCurrentSession(false);
                TWriteCommand command;
                command.code = kCmdLeadOut;
                CheckDiscCommand(Recorder()->ExecuteCommand(&command), 0x130B);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    // The drive is released whatever the close did.
    auto& options = TVORNSettings::Instance();
    if (options.PreventMediumRemoval)
        Reader()->PreventRemoval(false);
    if (options.LockDrive && (mode == damWriteSequential || mode == damWriteRandom)) {
        // Simulation outranks EjectAfterWrite, so a trial run gets its own unlock value even when
        // ejecting is set.
        const DWORD value = WriteSettings->Simulation        ? kUnlockSimulation
                            : WriteSettings->EjectAfterWrite ? kUnlockEject
                                                             : kUnlockDrive;
        DebugLogStepFmt(true, "TDeviceDisc.Close Unlock: %.8x", value);
        Reader()->SetDriveLock(value);
        DebugLogStep("TDeviceDisc.Close Unlock", false);
    }
    StopPowerManagement();
    AccessMode = damClosed;
    if (error)
        std::rethrow_exception(error);
}

// The drive.

TDeviceHelper::TDeviceHelper(IUnknown* outer) : TDiscApiObject("TDeviceHelper", outer) {
    _display = new TStatusDisplay(GetOwner());
    _display->NonDelegatingAddRef();
    _read_settings = new TDeviceReadSettings(GetOwner());
    _read_settings->NonDelegatingAddRef();
    _write_settings = new TDeviceWriteSettings(GetOwner());
    _write_settings->NonDelegatingAddRef();
}

TDeviceHelper::~TDeviceHelper() {
    // The waiting thread uses this object, so it is cancelled and joined before anything is
    // released. WaitLoop looks at the cancel flag between pauses of one second, so the join can
    // take about that long.
    _display->SetCanceled(true);
    if (_wait_thread.joinable())
        _wait_thread.join();
    // Settings changed through the two settings interfaces go back to the stored record, provided
    // a device was attached. A failing save is logged, as an exception must not leave a
    // destructor.
    if (_device_settings) {
        _device_settings->UseBurnProof = _write_settings->UseBufferUnderrunProtection != VARIANT_FALSE;
        _device_settings->UseDirectWrite = _write_settings->UseDirectWrite != VARIANT_FALSE;
        _device_settings->UseEAW = _write_settings->UseEAW != VARIANT_FALSE;
        _device_settings->WriteCDText = _write_settings->WriteCDText != VARIANT_FALSE;
        _device_settings->WriteISRC = _write_settings->WriteISRC != VARIANT_FALSE;
        _device_settings->WriteUPC = _write_settings->WriteUPC != VARIANT_FALSE;
        _device_settings->HardwareReadRetries = _read_settings->HardwareReadRetries;
        _device_settings->SoftwareReadRetries = _read_settings->SoftwareReadRetries;
        _device_settings->SetHardwareReadRetries = _read_settings->UseHardwareReadRetries != VARIANT_FALSE;
        _device_settings->ReadAudioSpeed = _read_settings->AudioReadSpeed;
        _device_settings->ReadDataSpeed = _read_settings->DataReadSpeed;
        try {
            _device_settings->Save();
        } catch (const std::exception& error) {
            DebugLogFmt("TDeviceHelper: %s", error.what());
        }
    }
    _write_settings->NonDelegatingRelease();
    _read_settings->NonDelegatingRelease();
    _display->NonDelegatingRelease();
}

HRESULT TDeviceHelper::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDeviceHelper::kIid)
        return GetInterface(static_cast<IDeviceHelper*>(this), object);
    if (iid == IStatusDisplay::kIid)
        return _display->NonDelegatingQueryInterface(iid, object);
    if (iid == IDeviceWriteSettings::kIid)
        return _write_settings->NonDelegatingQueryInterface(iid, object);
    if (iid == IDeviceReadSettings::kIid)
        return _read_settings->NonDelegatingQueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDeviceWriteSettings::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDeviceWriteSettings::kIid)
        return GetInterface(static_cast<IDeviceWriteSettings*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TDeviceReadSettings::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDeviceReadSettings::kIid)
        return GetInterface(static_cast<IDeviceReadSettings*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

namespace {

std::string Trimmed(std::string_view text) {
    // Strips spaces and zero bytes from both ends. The explicit length 2 is needed, because a
    // plain string argument would end at the zero and search for spaces alone.
    const auto first = text.find_first_not_of(" \0", 0, 2);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \0", std::string_view::npos, 2);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// Finds out whether the device can write, builds its display name and loads the settings stored
// for it. A drive without ICDRDevice leaves _recorder null, which get_ReadOnly and EraseMedium
// test.
void TDeviceHelper::AttachDeviceObject(ICDRomDevice* device) {
    _device = device;
    _recorder = nullptr;
    fw::Query<ICDRDevice>(device, &_recorder);
    TDeviceInfo info;
    CheckDALCmd(device->GetDeviceInfo(&info));
    std::string vendor = Trimmed(std::string_view(info.identity, 8));
    // A vendor name longer than three characters is put in mixed case, so ABCDE becomes Abcde
    // while ABC stays as it is.
    if (vendor.size() > 3) {
        for (size_t i = 0; i < vendor.size(); ++i)
            vendor[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(vendor[i]))
                                                 : std::tolower(static_cast<unsigned char>(vendor[i])));
    }
    const std::string product = Trimmed(std::string_view(info.identity + 8, 16));
    _path = info.path;
    DisplayName = vendor + " " + product;
    if (!_path.empty())
        DisplayName += " (" + _path + ")";
    _id_string.assign(info.identity, 28);
    _read_medium_types = info.read_medium_types;
    _write_medium_types = info.write_medium_types;
    DeviceValue = info.device_value;
    // Packs the address into one number: adapter 1, target 2 and unit 0 give 65536 + 512 = 66048.
    _scsi_address = info.host_adapter * 65536 + info.target * 256 + info.logical_unit;
    // The trimmed identity is the key of the settings record, so drives with the same 28
    // characters share one.
    _device_settings = TGlobalSettings::Instance().GetDeviceSettings(Trimmed(_id_string));
    _write_settings->UseBufferUnderrunProtection = ToVariantBool(_device_settings->UseBurnProof);
    _write_settings->UseDirectWrite = ToVariantBool(_device_settings->UseDirectWrite);
    _write_settings->UseEAW = ToVariantBool(_device_settings->UseEAW);
    _write_settings->WriteCDText = ToVariantBool(_device_settings->WriteCDText);
    _write_settings->WriteISRC = ToVariantBool(_device_settings->WriteISRC);
    _write_settings->WriteUPC = ToVariantBool(_device_settings->WriteUPC);
    _read_settings->HardwareReadRetries = _device_settings->HardwareReadRetries;
    _read_settings->SoftwareReadRetries = _device_settings->SoftwareReadRetries;
    _read_settings->UseHardwareReadRetries = ToVariantBool(_device_settings->SetHardwareReadRetries);
    _read_settings->AudioReadSpeed = _device_settings->ReadAudioSpeed;
    _read_settings->DataReadSpeed = _device_settings->ReadDataSpeed;
}

TMediumInfo TDeviceHelper::ReadMediumInfo(bool refresh, bool with_upc) {
    LogStep step("TDeviceHelper.GetMediumInfo");
    (void)refresh;
    _medium_info = TMediumInfo{};
    CheckDALCmd(_device->GetMediumInfo(&_medium_info, with_upc));
    TMediaDataBase::Record record;
    // With direct write on, a length measured earlier by DetermineCapacity replaces the capacity
    // that the drive reports. Callers of this method then work with the measured value.
    if (_write_settings->UseDirectWrite && TMediaDataBase::Load(_medium_info, &record))
        _medium_info.capacity = record.determined_length;
    return _medium_info;
}

// Publishes a change of activity to other processes through the shared entry, if there is one. The
// stores are atomic with release order and pair with the acquire loads in CurrentStatus, as no
// lock is taken on either side.
void TDeviceHelper::SetActionStatus(TDiscDeviceStatus status) {
    if (status == _action_status)
        return;
    _action_status = status;
    if (_status_entry) {
        const uint32_t now = MachineTickMs();
        __atomic_store_n(&_status_entry->status, static_cast<int32_t>(status), __ATOMIC_RELEASE);
        __atomic_store_n(&_status_entry->owner, static_cast<int32_t>(::getpid()), __ATOMIC_RELEASE);
        __atomic_store_n(&_status_entry->status_tick, now, __ATOMIC_RELEASE);
        __atomic_store_n(&_status_entry->heartbeat, now, __ATOMIC_RELEASE);
    }
}

// This object's own activity wins, then what another process has put into the shared entry, and
// the drive itself is asked last. That order keeps the test command away from a drive known to be
// reading, writing or erasing.
TDiscDeviceStatus TDeviceHelper::CurrentStatus() {
    if (_action_status != ddsUnknown)
        return _action_status;
    if (_status_entry) {
        const int32_t owner = __atomic_load_n(&_status_entry->owner, __ATOMIC_ACQUIRE);
        const int32_t status = __atomic_load_n(&_status_entry->status, __ATOMIC_ACQUIRE);
        if (owner != ::getpid() && (status == ddsErasing || status == ddsReading || status == ddsWriting)) {
            const uint32_t heartbeat = __atomic_load_n(&_status_entry->heartbeat, __ATOMIC_ACQUIRE);
            // An entry counts while its process lives and its heartbeat is at most 30 seconds old.
            // Both are tested, since a live process can hang, and a process number can be given to
            // a new process after the old one has ended.
            if (ProcessAlive(owner) && MachineTickMs() - heartbeat <= 30000)
                return static_cast<TDiscDeviceStatus>(status);
            // A stale entry: its owner is gone or has stopped watching.
            const uint32_t now = MachineTickMs();
            __atomic_store_n(&_status_entry->status, static_cast<int32_t>(ddsUnknown), __ATOMIC_RELEASE);
            __atomic_store_n(&_status_entry->owner, static_cast<int32_t>(::getpid()), __ATOMIC_RELEASE);
            __atomic_store_n(&_status_entry->status_tick, now, __ATOMIC_RELEASE);
            __atomic_store_n(&_status_entry->heartbeat, now, __ATOMIC_RELEASE);
        }
    }
    switch (_device->TestUnitReady()) {
    case kUnitReady:
        return ddsReady;
    case kUnitNoMedium:
        return ddsNoMedium;
    case kUnitBecomingReady:
        return ddsBecomingReady;
    case kUnitBusy:
        return ddsBusy;
    default:
        return ddsUnknown;
    }
}

// Polls once a second until the drive is ready or the display is cancelled, and leaves the final
// status in _wait_status for WaitForMedium. An event goes out when the status changes, not at each
// poll. The comparison starts from ddsUnknown, so an unknown first status sends none.
void TDeviceHelper::WaitLoop() {
    _display->SetCanCancel(true);
    _display->SendEvent(5, kEventWaitLoop);
    TDiscDeviceStatus previous = ddsUnknown;
    while (true) {
        _wait_status = CurrentStatus();
        if (_wait_status != previous)
            _display->SendEvent(2, StatusEventCode(_wait_status));
        previous = _wait_status;
        if (_wait_status == ddsReady || _display->Canceled())
            break;
        Clock::SleepMs(1000);
    }
    _display->SendEvent(9, kEventWaitLoop);
}

// Returns true when no medium is ready. In background mode that is the answer each time, as the
// thread has just been started; OpenDisc then hands back no disc, and the outcome shows in the
// display's events.
bool TDeviceHelper::WaitForMedium() {
    _display->SendEvent(5, kEventWaitForMedium);
    bool not_ready;
    if (_background_operations) {
        // An earlier wait has to end first: assigning to a std::thread that is still joinable
        // terminates the program.
        if (_wait_thread.joinable())
            _wait_thread.join();
        _wait_thread = std::thread([this] { WaitLoop(); });
        not_ready = true;
    } else {
        WaitLoop();
        not_ready = _wait_status != ddsReady;
    }
    _display->SendEvent(9, kEventWaitForMedium);
    return not_ready;
}

ComPtr<TDeviceDisc> TDeviceHelper::OpenDeviceDisc() {
    ComPtr<TDeviceDisc> disc(new TDeviceDisc);
    disc->AttachDevice(this);
    return disc;
}

// Starts the erase and polls it once a second until the drive reports the end. Progress is passed
// on as the difference to the last value, since it is added to what the display already has. The
// status is ddsErasing meanwhile, and success and failure both set it back and fill the progress.
void TDeviceHelper::EraseMedium(TDiscEraseType erase_type) {
    if (!_recorder)
        throw EOleException("The drive cannot erase", E_FAIL);
    const TMediumInfo info = ReadMediumInfo(true, false);
    WORD kind = 0;
    // Picks the first of the preferred kinds whose bit the medium offers. With erase_kinds 0x14,
    // bits 2 and 4, a fast erase tries 1, 4, 2 and takes 4, while a full erase finds neither 5 nor
    // 3 and gets 0.
    const auto first_of = [&](std::initializer_list<WORD> kinds) {
        for (WORD candidate : kinds)
            if (info.erase_kinds & (1u << candidate))
                return candidate;
        return WORD{0};
    };
    switch (erase_type) {
    case detAutomatic:
    case detAutoFast:
        kind = first_of({1, 4, 2});
        break;
    case detAutoFull:
        kind = first_of({5, 3});
        break;
    default:
        kind = static_cast<WORD>(erase_type >= detNone && erase_type <= detFullFormat ? erase_type : 0);
    }
    TEraseRecord erase;
    erase.kind = kind;
    CheckDALCmd(_recorder->QueryErase(&erase));
    const LONG total = erase.total;
    _display->SetOvSize(total);
    _display->SetStepSize(total);
    _display->SetProgress(0);
    _display->SetStepProgress(0);
    SetActionStatus(ddsErasing);
    try {
        CheckDALCmd(_recorder->StartErase(&erase));
        LONG last = 0;
        while (true) {
            CheckDALCmd(_recorder->PollErase(&erase));
            // Bit 1 says that the progress value is usable, bit 0 that the erase is still running.
            // Progress is taken before the end test, so the last step is counted too.
            if (erase.flags & 2) {
                _display->AddProgress(erase.progress - last);
                last = erase.progress;
            }
            if (!(erase.flags & 1))
                break;
            Clock::SleepMs(1000);
        }
    } catch (...) {
        _display->SetStepProgress(total);
        _display->SetProgress(total);
        SetActionStatus(ddsUnknown);
        throw;
    }
    _display->SetStepProgress(total);
    _display->SetProgress(total);
    SetActionStatus(ddsUnknown);
}

HRESULT TDeviceHelper::OpenDisc(VARIANT_BOOL wait_for_disc, IDisc** value) {
    return SafeCall([&] {
        *value = nullptr;
        // The caller gets a null disc here when the medium is not ready or the wait goes on in the
        // background.
        if (wait_for_disc != VARIANT_FALSE && WaitForMedium())
            return;
        ComPtr<TDeviceDisc> disc = OpenDeviceDisc();
        *value = static_cast<IDisc*>(disc.Get());
        (*value)->AddRef();
    });
}

HRESULT TDeviceHelper::get_DisplayName(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(DisplayName));
    return S_OK;
}

HRESULT TDeviceHelper::get_Path(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(_path));
    return S_OK;
}

HRESULT TDeviceHelper::get_ReadOnly(VARIANT_BOOL* value) {
    *value = ToVariantBool(!_recorder);
    return S_OK;
}

// Measures how much a medium takes by writing to it in simulation until the drive refuses. The
// first run asks for 427500 sectors, or 95 minutes at 75 a second; if fewer are accepted than the
// medium claims, a second run asks for 382500, or 85 minutes. The result goes to the media
// database, where ReadMediumInfo finds it.
HRESULT TDeviceHelper::DetermineCapacity() {
    return SafeCall([&] {
        ComPtr<TDeviceDisc> disc = OpenDeviceDisc();
        bool handled = false;
        VariantList answers;
        // A medium that is already in the database leads to a question first, and answer 7 keeps
        // the stored value.
        if (TMediaDataBase::Contains(disc->MediumInfo) &&
            _display->QueryUserResponse(0, kQueryKeepCapacity, 7, &handled, &answers) == 7)
            return;
        const auto test_write = [&](LONG sectors) {
            LONG written = 0;
            disc->WriteSettings->Simulation = true;
            disc->WriteSettings->Method = dwmDAO;
            OleCheck(disc->Open(damWriteSequential));
            TDiscTrack& track = disc->InternalAddTrack();
            track.PreGapLength = 150;
            track.PostGapLength = 150;
            track.SectorMode = smMode1_ISO;
            track.Session = 1;
            track.Length = sectors;
            _display->SetOvSize(sectors / 16);
            bool failed = false;
            try {
                // The tracks are committed before the disc and opened after it, because the disc's
                // commit describes them to the drive and opening needs the write under way.
                OleCheck(track.Commit());
                OleCheck(disc->Commit());
                OleCheck(track.Open());
                std::vector<BYTE> block(32768);
                // Each block is 16 sectors of 2048 bytes. A refused block ends the loop without an
                // exception, because running out of room is the expected outcome; `written` holds
                // the sectors accepted until then.
                for (LONG b = 0; b <= sectors / 16; ++b) {
                    if (_display->Canceled())
                        break;
                    try {
                        track.Stream()->WriteBuffer(block.data(), 32768);
                    } catch (const std::exception&) {
                        failed = true;
                        break;
                    }
                    written += 16;
                    _display->SetProgress(b);
                }
                track.Close();
            } catch (const std::exception&) {
                failed = true;
            }
            disc->Close(ToVariantBool(_display->Canceled() || failed));
            disc->AttachDevice(this);
            return written;
        };
        LONG written = test_write(427500);
        LONG capacity = disc->MediumInfo.capacity;
        if (capacity >= 0 && written < capacity) {
            _display->SetCanceled(false);
            written = test_write(382500);
        }
        if (capacity < 0 || written >= capacity) {
            TMediaDataBase::Record record;
            BSTR manufacturer = nullptr;
            disc->ReadSettings->get_Manufacturer(&manufacturer);
            record.manufacturer = Utf16ToUtf8(TakeBstr(manufacturer));
            record.model = "CD-R";
            // The stored length stays one block of 16 sectors below what was accepted.
            record.determined_length = written - 16;
            VariantList params{COleVariant(std::string_view(record.manufacturer)), COleVariant("CD-R"),
                               COleVariant(record.determined_length)};
            // The names are replaced when the answer is 1 and both texts came back. Otherwise the
            // defaults are stored, so declining the question does not lose the measurement.
            if (_display->QueryUserResponse(0, kQueryMediumName, 1, &handled, &answers, params) == 1 &&
                answers.size() >= 2) {
                record.manufacturer = BstrToUtf8(answers[0].bstrVal);
                record.model = BstrToUtf8(answers[1].bstrVal);
            }
            TMediaDataBase::Store(disc->MediumInfo.lead_in_start, disc->MediumInfo.capacity, record);
        }
    });
}

HRESULT TDeviceHelper::EraseDisc(TDiscEraseType erase_type) {
    return SafeCall([&] {
        EraseMedium(erase_type);
        CheckDALCmd(_device->LoadEject(true));
    });
}

HRESULT TDeviceHelper::get_Status(TDiscDeviceStatus* value) {
    return SafeCall([&] { *value = CurrentStatus(); });
}

HRESULT TDeviceHelper::get_BackgroundOperations(VARIANT_BOOL* value) {
    *value = ToVariantBool(_background_operations);
    return S_OK;
}

HRESULT TDeviceHelper::put_BackgroundOperations(VARIANT_BOOL value) {
    _background_operations = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TDeviceHelper::get_LoadMechanism(TDiscLoadMechanism* value) {
    *value = dlmCaddy;
    return S_OK;
}

HRESULT TDeviceHelper::get_MonitorStatus(VARIANT_BOOL* value) {
    *value = ToVariantBool(_monitor_status);
    return S_OK;
}

HRESULT TDeviceHelper::get_ReadMediumTypes(LONG* value) {
    *value = static_cast<LONG>(_read_medium_types);
    return S_OK;
}

HRESULT TDeviceHelper::get_WriteMediumTypes(LONG* value) {
    *value = static_cast<LONG>(_write_medium_types);
    return S_OK;
}

HRESULT TDeviceHelper::put_MonitorStatus(VARIANT_BOOL value) {
    const bool monitor = value != VARIANT_FALSE;
    if (monitor != _monitor_status) {
        _monitor_status = monitor;
        if (_wake_watch)
            _wake_watch();
    }
    return S_OK;
}

HRESULT TDeviceHelper::get_IDString(BSTR* value) {
    *value = AllocBstr(Utf8ToUtf16(_id_string));
    return S_OK;
}

HRESULT TDeviceHelper::get_SCSIAddress(LONG* value) {
    *value = _scsi_address;
    return S_OK;
}

HRESULT TDeviceHelper::MoveTray(VARIANT_BOOL do_close) {
    return SafeCall([&] { CheckDALCmd(_device->LoadEject(do_close == VARIANT_FALSE)); });
}

// Works on a copy of the caller's fixed-size record, whose first four bytes give the kind, low
// byte first. Bytes 4 and 5, and four more for kinds 4 and 6, are set here over what the caller
// put there. The record is copied back even when the device refuses the query, and `value` tells
// the two cases apart.
HRESULT TDeviceHelper::QueryDeviceRecord(BYTE* record, VARIANT_BOOL* value) {
    return SafeCall([&] {
        TDeviceQueryRecord query{};
        std::memcpy(query.data(), record, query.size());
        const auto put16 = [&](size_t at, WORD v) {
            query[at] = static_cast<BYTE>(v);
            query[at + 1] = static_cast<BYTE>(v >> 8);
        };
        put16(4, 648);
        const DWORD kind = static_cast<DWORD>(query[0] | query[1] << 8 | query[2] << 16 | query[3] << 24);
        if (kind == 4 || kind == 6) {
            put16(8, 274);
            put16(282, 274);
        }
        const bool ok = _device->QueryDevice(&query) == 0;
        // For kind 9 the DeviceValue taken at attachment replaces bytes 12 to 15 of the answer,
        // low byte first.
        if (ok && kind == 9)
            for (int i = 0; i < 4; ++i)
                query[static_cast<size_t>(12 + i)] = static_cast<BYTE>(static_cast<DWORD>(DeviceValue) >> (8 * i));
        std::memcpy(record, query.data(), query.size());
        *value = ToVariantBool(ok);
    });
}

HRESULT TDeviceHelper::ControlDevice(LONG value, VARIANT_BOOL* result) {
    *result = ToVariantBool(_device->DeviceControl(value) == 0);
    return S_OK;
}

// The media database.

LONG TMediaDataBase::PackedMsf(LONG address) {
    // Turns a sector address into minutes, seconds and frames, one byte each from high to low, at
    // 75 frames a second. The 150 added is the two seconds before sector 0. Address 0 gives
    // 00:02:00, which is 512; address 437860 gives a = 438010, so 97:20:10, which is 0x61140A.
    const LONG a = address + 150;
    const LONG minutes = (a / 4500) & 0xFF;
    const LONG seconds = a / 75 - minutes * 60;
    const LONG frames = a % 75;
    return minutes * 65536 + seconds * 256 + frames;
}

namespace {

std::optional<LONG> ReadDword(HKEY key, const char* name) {
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return static_cast<LONG>(value);
}

std::string MediaKey(const std::string& name) {
    std::string key(TMediaDataBase::kKeyPath);
    key.append("\\");
    key.append(name);
    return key;
}

std::string ReadText(HKEY key, const char* name) {
    char text[256] = {};
    // One byte less than the buffer is offered, so the text keeps a closing zero. A value that
    // does not fit makes the query fail and reads as empty.
    DWORD type = 0, size = sizeof text - 1;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        return {};
    return std::string(text, strnlen(text, 255));
}

}  // namespace

// Walks the stored media and returns the key name of the first match, or empty text. A lead-in
// start at 96 or 97 minutes is compared with the stored one, and an entry also matches when its
// length equals the capacity. length_must_be_positive shuts out negative lengths, so a negative
// capacity then matches no entry by length; 0 still passes.
std::string TMediaDataBase::Find(LONG lead_in_start, LONG capacity, bool length_must_be_positive) {
    HKEY media = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &media, nullptr) !=
        ERROR_SUCCESS)
        return {};
    const LONG m = PackedMsf(lead_in_start);
    const LONG minutes = m >> 16;
    std::string found;
    for (DWORD i = 0; found.empty(); ++i) {
        char name[512];
        // The size is set anew on each pass, because RegEnumKeyEx overwrites it with the length of
        // the name it returns.
        DWORD size = sizeof name;
        if (RegEnumKeyEx(media, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub = nullptr;
        if (RegOpenKeyEx(media, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        const auto stored_lead_in = ReadDword(sub, "LeadInStart");
        const auto stored_length = ReadDword(sub, "Length");
        if ((minutes == 96 || minutes == 97) && stored_lead_in && *stored_lead_in == m)
            found = name;
        else if (stored_length && *stored_length == capacity && (!length_must_be_positive || *stored_length >= 0))
            found = name;
        RegCloseKey(sub);
    }
    RegCloseKey(media);
    return found;
}

bool TMediaDataBase::Load(const TMediumInfo& info, Record* record) {
    *record = Record{};
    const std::string name = Find(info.lead_in_start, info.capacity, true);
    if (name.empty())
        return false;
    HKEY sub = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, MediaKey(name).c_str(), 0, KEY_READ, &sub) !=
        ERROR_SUCCESS)
        return false;
    record->manufacturer = ReadText(sub, "Manufacturer");
    record->model = ReadText(sub, "Model");
    record->determined_length = ReadDword(sub, "DeterminedLength").value_or(0);
    RegCloseKey(sub);
    return true;
}

// Updates the entry that already matches, or creates one named after maker and model. It stores
// the lead-in start in the packed form and under the 96 and 97 minute test that Find uses, so the
// two must be changed together. If the key cannot be opened, nothing is stored and no error is
// raised.
void TMediaDataBase::Store(LONG lead_in_start, LONG capacity, const Record& record) {
    std::string name = Find(lead_in_start, capacity);
    if (name.empty())
        name = record.manufacturer + "_" + record.model;
    HKEY sub = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, MediaKey(name).c_str(), 0, nullptr, 0,
                       KEY_ALL_ACCESS, nullptr, &sub, nullptr) != ERROR_SUCCESS)
        return;
    const auto put_text = [&](const char* value_name, const std::string& text) {
        RegSetValueEx(sub, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
    };
    const auto put_number = [&](const char* value_name, LONG number) {
        const DWORD value = static_cast<DWORD>(number);
        RegSetValueEx(sub, value_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    };
    put_text("Manufacturer", record.manufacturer);
    put_text("Model", record.model);
    put_number("DeterminedLength", record.determined_length);
    const LONG m = PackedMsf(lead_in_start);
    if ((m >> 16) == 96 || (m >> 16) == 97)
        put_number("LeadInStart", m);
    put_number("Length", capacity);
    RegCloseKey(sub);
}

}  // namespace fw::disc
