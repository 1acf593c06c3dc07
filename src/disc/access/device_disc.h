/*
 * Declares the objects behind one optical drive: a helper for the drive itself, the disc opened on
 * it, that disc's tracks and the stream that moves their sectors. Control runs downwards: the
 * helper holds the drive interfaces and hands out a disc, the disc creates tracks, and a stream
 * works for one track and one disc. Most links back up are raw pointers or references, so the
 * upper object has to outlive the lower one. Options exist at two levels, on the drive and on the
 * opened disc, in separate objects. A helper can also be linked to an entry in the shared status
 * block, and it has a thread member for waiting in the background.
 */
#pragma once

// Drives and the discs in them. A `TDeviceHelper` is one drive as the client sees it: identity,
// settings, status (shared with other processes through the status block), erase, tray, and the
// medium opened as a `TDeviceDisc`. The device disc turns the client's disc calls into the device
// manager's commands (table of contents, erase before writing, write method and speed, session
// layout and lead-in, closing); its tracks (`TDeviceTrack`) read and write sectors through a
// `TDeviceStream` in device blocks of 16 sectors on DVD media and 13 on others.
//
// The machine is kept awake by the platform while a disc is written; the layer sends no power
// answers of its own.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "disc/access/app_settings.h"
#include "disc/access/device_manager.h"
#include "disc/access/disc_base.h"
#include "disc/access/status_display.h"
#include "platform/system/keep_awake.h"

namespace fw::disc {

// One drive's entry in the status block shared by every process that uses the layer.
struct TStatusEntry {
    char drive_letter;
    // With the drive letter this fills 32 bytes, so the 32-bit fields that follow start aligned at
    // offset 32 and the compiler adds no padding.
    char identity[31];
    int32_t status;
    int32_t owner;
    // A 32-bit millisecond tick, such as MachineTickMs returns, wraps after about 49.7 days. Take
    // an age by unsigned subtraction, which stays right across the wrap: 0x10 - 0xFFFFFFF0 = 0x20,
    // or 32 ms.
    uint32_t status_tick;
    uint32_t heartbeat;
    // Room for new fields without moving the old ones. A new 4-byte field placed before this array
    // has to shrink it to 1020 bytes to keep the entry's size.
    BYTE reserved[1024];
};
// The size is an agreement between processes, since they step through the same block: 1 + 31 + 4 *
// 4 + 1024 = 1072. The check catches a changed size but not two swapped fields of equal size.
static_assert(sizeof(TStatusEntry) == 1072);

// Milliseconds of the machine's monotonic clock, the same in every process.
uint32_t MachineTickMs();
// Whether a process of that id runs.
bool ProcessAlive(int32_t pid);

// Only the names are known up to the full definitions below, so the settings classes can hold a
// pointer to the disc, but their inline bodies cannot use its members.
class TDeviceDisc;
class TDeviceHelper;

// Write options of one opened disc. Accessors built on Get, Put, GetBool and PutBool only copy a
// field and return S_OK, so those setters store a value without checking its range or whether the
// medium supports it.
class TDiscWriteSettings : public TDiscApiObject, public IDiscWriteSettings3 {
public:
    TDiscWriteSettings(TDeviceDisc* disc, IUnknown* outer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT get_Speed(LONG* value) override { return Get(Speed, value); }
    HRESULT put_Speed(LONG value) override { return Put(Speed, value); }
    HRESULT get_Method(TWriteMethod* value) override;
    HRESULT put_Method(TWriteMethod value) override;
    HRESULT get_ONP(VARIANT_BOOL* value) override { return GetBool(ONP, value); }
    HRESULT get_Simulation(VARIANT_BOOL* value) override { return GetBool(Simulation, value); }
    HRESULT put_ONP(VARIANT_BOOL value) override { return PutBool(ONP, value); }
    // This setter does not go through PutBool although its getter is a plain GetBool. Overwrite
    // and EjectAfterWrite are split the same way, so do not treat these three as simple stores.
    HRESULT put_Simulation(VARIANT_BOOL value) override;
    HRESULT get_BufferUnderrunProtection(VARIANT_BOOL* value) override { return GetBool(BufferUnderrunProtection, value); }
    HRESULT put_BufferUnderrunProtection(VARIANT_BOOL value) override { return PutBool(BufferUnderrunProtection, value); }
    HRESULT get_Overwrite(VARIANT_BOOL* value) override { return GetBool(Overwrite, value); }
    HRESULT put_Overwrite(VARIANT_BOOL value) override;
    HRESULT get_Eraseable(VARIANT_BOOL* value) override;
    HRESULT get_SimulationSupport(VARIANT_BOOL* value) override;
    // The std::vector in the signature ties caller and layer to the same C++ library and
    // allocator, unlike the plain COM types in the neighbouring calls.
    HRESULT GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed, std::vector<LONG>* speeds,
                      VARIANT_BOOL* value) override;
    HRESULT get_Status(TDiscStatus* value) override;
    HRESULT get_RequiredEraseType(TDiscEraseType* value) override;
    HRESULT get_EjectAfterWrite(VARIANT_BOOL* value) override { return GetBool(EjectAfterWrite, value); }
    HRESULT put_EjectAfterWrite(VARIANT_BOOL value) override;
    HRESULT get_HandlePowerManagement(VARIANT_BOOL* value) override { return GetBool(HandlePowerManagement, value); }
    HRESULT put_HandlePowerManagement(VARIANT_BOOL value) override { return PutBool(HandlePowerManagement, value); }
    HRESULT put_ClientValue(LONG value) override { return Put(ClientValue, value); }
    HRESULT get_ClientValue(LONG* value) override { return Get(ClientValue, value); }
    HRESULT GetMethodValue8(LONG* value) override;
    HRESULT GetMethodValue10(LONG* value) override;
    HRESULT GetWriteSupportInfo(TWriteMethod method, IWriteSupportInfo** value) override;
    HRESULT get_SkipCloseSession(VARIANT_BOOL* value) override { return GetBool(SkipCloseSession, value); }
    HRESULT put_SkipCloseSession(VARIANT_BOOL value) override { return PutBool(SkipCloseSession, value); }

    TWriteMethod Method = dwmAutomatic;
    LONG Speed = 0;
    bool Simulation = false;
    bool ONP = false;
    bool BufferUnderrunProtection = true;
    // Adds no reference. The disc also points at its settings with a raw pointer, so neither
    // object keeps the other alive through these members.
    TDeviceDisc* Disc;
    bool Overwrite = true;
    bool EjectAfterWrite = false;
    bool HandlePowerManagement = true;
    LONG ClientValue = 0;
    bool SkipCloseSession = false;

private:
    // The field comes in as a copy because it is only read; value must point to storage for the
    // result.
    static HRESULT Get(LONG field, LONG* value) {
        *value = field;
        return S_OK;
    }
    // Takes the field by reference so that the assignment reaches the member itself.
    static HRESULT Put(LONG& field, LONG value) {
        field = value;
        return S_OK;
    }
    static HRESULT GetBool(bool field, VARIANT_BOOL* value) {
        *value = ToVariantBool(field);
        return S_OK;
    }
    // Anything but VARIANT_FALSE (0) counts as true, so a client that passes 1 gets the same
    // result as one that passes VARIANT_TRUE, which is -1.
    static HRESULT PutBool(bool& field, VARIANT_BOOL value) {
        field = value != VARIANT_FALSE;
        return S_OK;
    }
};

// Read options of one opened disc, tied to it by the same kind of uncounted back pointer as the
// write options.
class TDiscReadSettings : public TDiscApiObject, public IDiscReadSettings {
public:
    TDiscReadSettings(TDeviceDisc* disc, IUnknown* outer);
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT get_ReadPrecision(TDiscReadPrecision* value) override;
    HRESULT get_Speed(LONG* value) override;
    HRESULT put_ReadPrecision(TDiscReadPrecision value) override;
    HRESULT put_Speed(LONG value) override;
    HRESULT get_HardwareReadRetries(LONG* value) override;
    HRESULT get_SoftwareReadRetries(LONG* value) override;
    HRESULT put_HardwareReadRetries(LONG value) override;
    HRESULT put_SoftwareReadRetries(LONG value) override;
    HRESULT GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed, std::vector<LONG>* speeds,
                      VARIANT_BOOL* value) override;
    HRESULT get_Manufacturer(BSTR* value) override;
    HRESULT get_ErrorHandling(TDiscReadErrorHandling* value) override;
    HRESULT put_ErrorHandling(TDiscReadErrorHandling value) override;
    HRESULT get_LeadInStart(LONG* value) override;
    HRESULT get_HandlePowerManagement(VARIANT_BOOL* value) override;
    HRESULT put_HandlePowerManagement(VARIANT_BOOL value) override;
    HRESULT get_ReadUPC(VARIANT_BOOL* value) override;
    HRESULT put_ReadUPC(VARIANT_BOOL value) override;
    HRESULT get_ReadISRC(VARIANT_BOOL* value) override;
    HRESULT put_ReadISRC(VARIANT_BOOL value) override;
    HRESULT get_RepairSubChannelData(VARIANT_BOOL* value) override;
    HRESULT put_RepairSubChannelData(VARIANT_BOOL value) override;

    TDiscReadPrecision ReadPrecision = drpAutomatic;
    TDeviceDisc* Disc;
    // The drive's TDeviceReadSettings has retry counts with the same names. They are separate
    // fields, so changing one object does not by itself change the other.
    LONG HardwareReadRetries = 0;
    LONG SoftwareReadRetries = 0;
    LONG Speed = 0;
    TDiscReadErrorHandling ErrorHandling = drehStop;
    bool HandlePowerManagement = true;
    bool ReadUPC = false;
    bool ReadISRC = false;
    bool RepairSubChannelData = true;
};

class TDeviceTrack;

// Adapts byte-wise reads and writes to whole device blocks of _block_sectors * _sector_size bytes.
// With 16 sectors of 2048 bytes a block is 32768 bytes, and a shorter remainder has to wait as
// pending data until more arrives or Finish pads it.
class TDeviceStream : public TStream {
public:
    TDeviceStream(TDeviceTrack& track, TDeviceDisc& disc);
    // A destructor is noexcept by default, so no exception can leave it. Call Finish first
    // wherever a failure of the last write has to reach the caller.
    ~TDeviceStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override;
    void Flush();
    // Pads and writes what is pending; the destructor does it unless it was done.
    void Finish();

    LONG BlockSectors() const { return _block_sectors; }

private:
    void WriteBlock(const BYTE* data, LONG bytes, LONG last);

    // References, so the stream must be destroyed before its track and disc are.
    TDeviceTrack& _track;
    TDeviceDisc& _disc;
    LONG _pending_bytes = 0;
    // This and the other members without an initializer have to be set by the constructor. Members
    // are initialised in the order declared here, so _block_sectors is ready before _sector_size
    // and the buffers, whatever order the initializer list uses.
    LONG _block_sectors;
    LONG _sector_size;
    // Counted references, unlike the track and disc above: the drive interfaces stay alive as long
    // as the stream holds them.
    ComPtr<ICDRDevice> _recorder;
    ComPtr<ICDRomDevice> _reader;
    LONG _offset;
    std::vector<BYTE> _write_buffer;
    std::vector<BYTE> _pending_buffer;
    TDiscAccessMode _access_mode;
    bool _near_end = false, _end_reached = false, _ignore_errors = false, _single_sector = false;
    // Keeps the destructor from padding and writing the tail a second time after an explicit
    // Finish.
    bool _finished = false;
};

class TDeviceTrack : public TDiscTrack {
public:
    explicit TDeviceTrack(TDeviceDisc* disc);
    void DoOpen() override;
    void DoClose() override;
    void DoCommit() override;
    // The gap is the sum of both lengths and is 0 until one of them is set; a link of 7 and a
    // padding of 5 give 12.
    LONG GetForcedPostGapLength() override { return LinkLength + PaddingLength; }
    TDeviceDisc& DeviceDisc() const;

    LONG LinkLength = 0;
    LONG PaddingLength = 0;
};

// Supplies the Do... steps that TDisc leaves to its subclasses, and carries them out on the drive
// reached through Device.
class TDeviceDisc : public TDisc {
public:
    explicit TDeviceDisc(IUnknown* outer = nullptr);
    ~TDeviceDisc() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    void DoOpen(TDiscAccessMode mode) override;
    void DoClose(bool do_cancel) override;
    void DoGetUPC(BYTE upc[16], bool* valid) override;
    ComPtr<TDiscTrack> CreateTrack() override;
    void DoCommit() override;
    // This and the two getters below answer from MediumInfo without asking the drive, so they are
    // only as fresh as that copy.
    LONG GetCapacity() override { return MediumInfo.capacity; }
    LONG GetMediumType() override { return MediumInfo.medium_type; }
    LONG GetUsedCapacity() override { return MediumInfo.used_capacity; }

    // The constructor takes no drive, so this has to be called before anything that needs Device.
    void AttachDevice(TDeviceHelper* device);
    void CheckDiscCommand(LONG result, LONG code, const PParams& params = {});
    void HandleError();
    void CloseCurrentSession(bool flag);
    void StartSession();
    void RefreshMediumInfo(bool refresh);
    // The method index 0..3 for the medium; raises 0x85102034 when none is supported.
    int GetCurrentWriteMethod();
    LONG GetWriteSpeed();
    WORD GetWriteFlags();
    // Judged from the cached medium type, so the answer means something only once MediumInfo has
    // been filled.
    bool IsDvd() const { return IsDvdMedium(MediumInfo.medium_type); }
    ICDRomDevice* Reader() const;
    ICDRDevice* Recorder() const;
    TSpeedRecord& ReadSpeedRecord();
    TStatusDisplay& Display() { return *_display; }

    // Null at first and uncounted: the pointer does not keep the helper alive.
    TDeviceHelper* Device = nullptr;
    LONG BlockingFactor = 0;
    LONG LinkLength = 0;
    TDiscReadSettings* ReadSettings;
    TDiscWriteSettings* WriteSettings;
    // The disc's own copy. The helper's ReadMediumInfo returns its result by value, so a later
    // read there leaves this one unchanged until it is assigned again.
    TMediumInfo MediumInfo;
    LONG SessionNumber = 0;
    // The login manager's inhibitor lock that keeps the machine from sleeping while the disc is
    // read or written, or none.
    std::unique_ptr<KeepAwake> PowerWindow;
    // Starts false so that the default-built ReadSpeeds is not mistaken for values read from the
    // drive.
    bool ReadSpeedsValid = false;
    TSpeedRecord ReadSpeeds;

private:
    // Has to be balanced by StopPowerManagement, on failure paths too; otherwise the lock in
    // PowerWindow lasts until the disc object is destroyed.
    void StartPowerManagement();
    void StopPowerManagement();
    void EraseBeforeWriting();
    void ReadTableOfContents();
    void LoadCDText();

    TStatusDisplay* _display;
};

// Write options of the drive, as opposed to those of one opened disc in TDiscWriteSettings.
class TDeviceWriteSettings : public TDiscApiObject, public IDeviceWriteSettings {
public:
    explicit TDeviceWriteSettings(IUnknown* outer) : TDiscApiObject("TDeviceWriteSettings", outer) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
// Generates a getter and setter pair over a field with the property's own name: EAWQuality yields
// get_EAWQuality and put_EAWQuality. Values are stored exactly as given, without a range check.
#define FW_DEVICE_SETTING(name, type)                       \
    HRESULT get_##name(type* value) override {              \
        *value = name;                                       \
        return S_OK;                                         \
    }                                                        \
    HRESULT put_##name(type value) override {               \
        name = value;                                        \
        return S_OK;                                         \
    }
    // The fields are declared further down. That works because member function bodies are compiled
    // as if the class were already complete.
    FW_DEVICE_SETTING(EAWQuality, LONG)
    FW_DEVICE_SETTING(UseBufferUnderrunProtection, VARIANT_BOOL)
    FW_DEVICE_SETTING(UseDirectWrite, VARIANT_BOOL)
    FW_DEVICE_SETTING(UseEAW, VARIANT_BOOL)
    FW_DEVICE_SETTING(WriteCDText, VARIANT_BOOL)
    FW_DEVICE_SETTING(WriteISRC, VARIANT_BOOL)
    FW_DEVICE_SETTING(WriteUPC, VARIANT_BOOL)
    LONG EAWQuality = 0;
    // Kept as the raw VARIANT_BOOL, not normalised as PutBool does. A client that puts 1 reads
    // back 1, so test these fields against VARIANT_FALSE; a comparison with VARIANT_TRUE (-1)
    // would miss it.
    VARIANT_BOOL UseBufferUnderrunProtection = VARIANT_TRUE;
    VARIANT_BOOL UseDirectWrite = VARIANT_FALSE;
    VARIANT_BOOL UseEAW = VARIANT_FALSE;
    VARIANT_BOOL WriteCDText = VARIANT_TRUE;
    VARIANT_BOOL WriteISRC = VARIANT_FALSE;
    VARIANT_BOOL WriteUPC = VARIANT_FALSE;
};

// Read options of the drive, built with the same accessor macro. The macro is undefined after the
// last property, so a new one has to be added above that point.
class TDeviceReadSettings : public TDiscApiObject, public IDeviceReadSettings {
public:
    explicit TDeviceReadSettings(IUnknown* outer) : TDiscApiObject("TDeviceReadSettings", outer) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
    FW_DEVICE_SETTING(AudioReadSpeed, LONG)
    FW_DEVICE_SETTING(DataReadSpeed, LONG)
    FW_DEVICE_SETTING(HardwareReadRetries, LONG)
    FW_DEVICE_SETTING(SoftwareReadRetries, LONG)
    FW_DEVICE_SETTING(UseHardwareReadRetries, VARIANT_BOOL)
#undef FW_DEVICE_SETTING
    LONG AudioReadSpeed = 0;
    LONG DataReadSpeed = 0;
    LONG HardwareReadRetries = 0;
    LONG SoftwareReadRetries = 0;
    VARIANT_BOOL UseHardwareReadRetries = VARIANT_FALSE;
};

class TDeviceHelper : public TDiscApiObject, public IDeviceHelper {
public:
    explicit TDeviceHelper(IUnknown* outer = nullptr);
    ~TDeviceHelper() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT OpenDisc(VARIANT_BOOL wait_for_disc, IDisc** value) override;
    HRESULT get_DisplayName(BSTR* value) override;
    HRESULT get_Path(BSTR* value) override;
    HRESULT get_ReadOnly(VARIANT_BOOL* value) override;
    HRESULT DetermineCapacity() override;
    HRESULT EraseDisc(TDiscEraseType erase_type) override;
    HRESULT get_Status(TDiscDeviceStatus* value) override;
    HRESULT get_BackgroundOperations(VARIANT_BOOL* value) override;
    HRESULT put_BackgroundOperations(VARIANT_BOOL value) override;
    HRESULT get_LoadMechanism(TDiscLoadMechanism* value) override;
    HRESULT get_MonitorStatus(VARIANT_BOOL* value) override;
    HRESULT get_ReadMediumTypes(LONG* value) override;
    HRESULT get_WriteMediumTypes(LONG* value) override;
    HRESULT put_MonitorStatus(VARIANT_BOOL value) override;
    HRESULT get_IDString(BSTR* value) override;
    HRESULT get_SCSIAddress(LONG* value) override;
    HRESULT MoveTray(VARIANT_BOOL do_close) override;
    HRESULT QueryDeviceRecord(BYTE* record, VARIANT_BOOL* value) override;
    HRESULT ControlDevice(LONG value, VARIANT_BOOL* result) override;

    // The constructor takes no device, so DeviceObject and Recorder have nothing to return until
    // one has been attached.
    void AttachDeviceObject(ICDRomDevice* device);
    TMediumInfo ReadMediumInfo(bool refresh, bool with_upc);
    void EraseMedium(TDiscEraseType erase_type);
    void SetActionStatus(TDiscDeviceStatus status);
    TDiscDeviceStatus CurrentStatus();
    // Waits for a medium; true when the wait went to a background thread or the drive is still
    // not ready.
    bool WaitForMedium();
    ComPtr<TDeviceDisc> OpenDeviceDisc();

    // Lends the pointer without adding a reference, as does Recorder. A caller that keeps it
    // beyond the helper's life needs a reference of its own.
    ICDRomDevice* DeviceObject() const { return _device.Get(); }
    ICDRDevice* Recorder() const { return _recorder.Get(); }
    TStatusDisplay& Display() { return *_display; }
    const std::string& IDString() const { return _id_string; }
    const std::string& Path() const { return _path; }
    bool MonitorStatus() const { return _monitor_status; }
    // Keeps only the address, so the entry has to stay mapped while it is linked. The pointer is
    // not atomic; link it before other threads use the helper.
    void LinkStatusEntry(TStatusEntry* entry) { _status_entry = entry; }
    TStatusEntry* StatusEntry() const { return _status_entry; }
    void SetWakeWatch(std::function<void()> wake) { _wake_watch = std::move(wake); }
    TDeviceWriteSettings& WriteSettings() { return *_write_settings; }
    TDeviceReadSettings& ReadSettings() { return *_read_settings; }

    LONG DeviceValue = 0;
    std::string DisplayName;

private:
    void WaitLoop();
    ComPtr<ICDRomDevice> _device;
    ComPtr<ICDRDevice> _recorder;
    std::string _path;
    TStatusDisplay* _display;
    TDeviceReadSettings* _read_settings;
    TDeviceWriteSettings* _write_settings;
    bool _background_operations = false;
    TDiscDeviceStatus _wait_status = ddsUnknown;
    TMediumInfo _medium_info;
    // Atomic so that one thread can read the flag while another sets it. That covers this value
    // alone and gives no consistent view together with the fields around it.
    std::atomic<bool> _monitor_status{false};
    DWORD _read_medium_types = 0, _write_medium_types = 0;
    std::string _id_string;
    LONG _scsi_address = 0;
    std::atomic<TDiscDeviceStatus> _action_status{ddsUnknown};
    std::unique_ptr<TDevSettings> _device_settings;
    // Null until an entry is linked, so test it before writing a status through it.
    TStatusEntry* _status_entry = nullptr;
    // Empty until SetWakeWatch is called. Calling an empty std::function throws
    // std::bad_function_call, so test it first.
    std::function<void()> _wake_watch;
    // Destroying a std::thread that is still joinable, or assigning a new one over it, ends the
    // process through std::terminate. Join it before starting another wait and before the helper
    // goes away, while the members the thread uses still exist.
    std::thread _wait_thread;
};

// Capacities found by a test write, per kind of blank medium, in the registry.
class TMediaDataBase {
public:
    struct Record {
        std::string manufacturer, model;
        // Zero stands for no length found yet, which is what the positive-length condition of Find
        // filters out.
        LONG determined_length = 0;
    };
    static constexpr const char* kKeyPath = "Software\\Kez\\Ravlin\\Media";

    // The subkey that matches the medium, or empty.
    static std::string Find(LONG lead_in_start, LONG capacity, bool length_must_be_positive = false);
    // Asks for a positive length, so a medium whose record still holds 0 counts as not contained,
    // although Find with its default argument may return its subkey. The lookup uses lead-in start
    // and capacity alone; media that agree in both cannot be told apart by manufacturer.
    static bool Contains(const TMediumInfo& info) { return !Find(info.lead_in_start, info.capacity, true).empty(); }
    // Check the result before using the record; a default-built Record already holds a length of
    // 0.
    static bool Load(const TMediumInfo& info, Record* record);
    static void Store(LONG lead_in_start, LONG capacity, const Record& record);
    // The packed minutes-seconds-frames of an address.
    static LONG PackedMsf(LONG address);
};

}  // namespace fw::disc
