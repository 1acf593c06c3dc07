#pragma once

// The disc access layer's type library: the interfaces through which clients see discs, tracks,
// their CD-Text, sector modes, status displays, image files, copiers, buffered discs and drives.
// Methods stand in slot order. Every method returns an HRESULT; a failure carries the layer's
// error information (disc_object.h), so that a client built on the layer gets the very exception
// back. Text travels as BSTR (the callee allocates what it hands out, the caller frees it); lists
// of numbers (index positions, speeds) travel as vectors, event parameters as variant lists.

#include <vector>

#include "platform/object/stream.h"
#include "platform/object/variant.h"

namespace fw::disc {

using VariantList = std::vector<COleVariant>;

enum TDiscAccessMode : LONG { damClosed = 0, damRead = 1, damWriteSequential = 2, damWriteRandom = 3 };

enum TDiscTrackStatus : LONG {
    dtsCreated = 0,
    dtsOnDisc = 1,
    dtsReserved = 2,
    dtsPartiallyWritten = 3,
    dtsDamaged = 4,
};

enum TDiscMediumType : LONG {
    dmtCDROM = 0,
    dmtCDR = 1,
    dmtCDRW = 2,
    dmtMRW = 3,
    dmtDVDROM = 4,
    dmtDVDRAM = 5,
    dmtDVDRW = 6,
    dmtDVDR = 7,
    dmtDVDPRW = 8,
    dmtDVDPR = 9,
    dmtDDCDROM = 10,
    dmtDDCDR = 11,
    dmtDDCDRW = 12,
    dmtDVDRW_DL = 13,
    dmtDVDR_DL = 14,
    dmtDVDPRW_DL = 15,
    dmtDVDPR_DL = 16,
};

// DVD media: types 4 to 9 and 13 to 16.
constexpr bool IsDvdMedium(LONG type) {
    return (type >= dmtDVDROM && type <= dmtDVDPR) || (type >= dmtDVDRW_DL && type <= dmtDVDPR_DL);
}

enum TSectorMode : LONG {
    smMode1_ISO = 0,
    smMode1_ISO_h,
    smMode1_ISO_ec,
    smMode1_ISO_h_ec,
    smMode2_XA1,
    smMode2_XA1_sh,
    smMode2_XA1_h_sh,
    smMode2_XA1_sh_ec,
    smMode2_XA1_h_sh_ec,
    smMode2_XA2,
    smMode2_XA2_sp,
    smMode2_XA2_sh_sp,
    smMode2_XA2_h_sh_sp,
    smMode2_XA12_sh,
    smMode2_ISO,
    smMode2_ISO_h,
    smMode1_RAW,
    smCDDA_RAW,
    smCDDA_PQ,
    smCDDA_RAW_PW,
    smCDDA_PW,
    smMode2_RAW,
    smMode1_PQ,
    smMode1_RAW_PW,
    smMode2_PQ,
    smMode2_RAW_PW,
    smMode1_PW,
    smMode2_PW,
    smAutomatic = 28,
};
inline constexpr int kSectorModeCount = 29;

enum TDiscImageFormat : LONG { difTalverne = 0, difISO = 1, difSplitISO = 2, difCUE_BIN = 3 };

enum TWriteMethod : LONG { dwmAutomatic = 0, dwmTAO = 1, dwmDAO = 2, dwmRAW = 3, dwmRestrictedOVR = 4 };

enum TDiscReadPrecision : LONG { drpAutomatic = 0, drpStandard = 1, drpRaw = 2, drpRaw96 = 3, drpRaw16 = 4 };

enum TDiscReadErrorHandling : LONG { drehStop = 0, drehIgnore = 1, drehCopy = 2 };

enum TDiscStatus : LONG { ddsBlankDisc = 0, ddsRecordable = 1, ddsUnrecordable = 2 };

enum TDiscEraseType : LONG {
    detNone = 0,
    detEraseFileSystem = 1,
    detMinimallyErase = 2,
    detFullErase = 3,
    detMinimallyFormat = 4,
    detFullFormat = 5,
    detAutomatic = 6,
    detAutoFast = 7,
    detAutoFull = 8,
};

enum TDiscDeviceStatus : LONG {
    ddsReady = 0,
    ddsUnknown = 1,
    ddsNoMedium = 2,
    ddsBecomingReady = 3,
    ddsBusy = 4,
    ddsErasing = 5,
    ddsReading = 6,
    ddsWriting = 7,
};

enum TDiscInterfaceType : LONG { ditNone = 0, ditAny = 1, ditASPI = 2, ditULPEX = 3, ditMiniPort = 4 };

enum TDiscLoadMechanism : LONG { dlmCaddy = 0, dlmTray = 1, dlmPopUp = 2, dlmChanger = 3 };

struct ICDTextInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{953B2174-B21D-4FC9-AFF6-CFE69990C47F}");
    virtual HRESULT get_Arranger(BSTR* value) = 0;
    virtual HRESULT get_Composer(BSTR* value) = 0;
    virtual HRESULT get_Performer(BSTR* value) = 0;
    virtual HRESULT get_Songwriter(BSTR* value) = 0;
    virtual HRESULT get_Title(BSTR* value) = 0;
    virtual HRESULT get__Message(BSTR* value) = 0;
    virtual HRESULT put_Arranger(const OLECHAR* value) = 0;
    virtual HRESULT put_Composer(const OLECHAR* value) = 0;
    virtual HRESULT put_Performer(const OLECHAR* value) = 0;
    virtual HRESULT put_Songwriter(const OLECHAR* value) = 0;
    virtual HRESULT put_Title(const OLECHAR* value) = 0;
    virtual HRESULT put__Message(const OLECHAR* value) = 0;
};

struct IDiscTrack;

struct IDisc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D8084681-CB2E-4C8D-B951-DBF9ABE70C46}");
    virtual HRESULT Open(TDiscAccessMode mode) = 0;
    virtual HRESULT Close(VARIANT_BOOL do_cancel) = 0;
    virtual HRESULT AddTrack(IDiscTrack** value) = 0;
    virtual HRESULT get_Track(LONG index, IDiscTrack** value) = 0;
    virtual HRESULT get_TrackCount(LONG* value) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT get_Capacity(LONG* value) = 0;
    virtual HRESULT get_MediumType(TDiscMediumType* value) = 0;
    virtual HRESULT get_UsedCapacity(LONG* value) = 0;
    virtual HRESULT get_HasCDText(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_HasCDText(VARIANT_BOOL value) = 0;
    virtual HRESULT GetUPC(BYTE upc[16], VARIANT_BOOL* valid) = 0;
    virtual HRESULT SetUPC(const BYTE upc[16]) = 0;
};

struct IDiscTrack : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A8B5AC0C-BF78-4D37-BE43-3F2C295E36DB}");
    virtual HRESULT Open() = 0;
    virtual HRESULT Assign(IDiscTrack* track) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT get_Length(LONG* value) = 0;
    virtual HRESULT get_PostGapLength(LONG* value) = 0;
    virtual HRESULT get_PreGapLength(LONG* value) = 0;
    virtual HRESULT get_SectorMode(TSectorMode* value) = 0;
    virtual HRESULT get_SectorSize(LONG* value) = 0;
    virtual HRESULT get_Status(TDiscTrackStatus* value) = 0;
    virtual HRESULT put_Length(LONG value) = 0;
    virtual HRESULT put_PostGapLength(LONG value) = 0;
    virtual HRESULT put_PreGapLength(LONG value) = 0;
    virtual HRESULT put_SectorMode(TSectorMode value) = 0;
    virtual HRESULT get_Session(LONG* value) = 0;
    virtual HRESULT put_Session(LONG value) = 0;
    virtual HRESULT get_ControlBits(BYTE* value) = 0;
    virtual HRESULT put_ControlBits(BYTE value) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT get_Position(LONG* value) = 0;
    virtual HRESULT put_Status(TDiscTrackStatus value) = 0;
    virtual HRESULT get_ForcedPostGapLength(LONG* value) = 0;
    virtual HRESULT get_Index(LONG* value) = 0;
    virtual HRESULT GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) = 0;
    virtual HRESULT SetISRC(const BYTE isrc[16]) = 0;
    virtual HRESULT get_Indexes(std::vector<LONG>* value) = 0;
    virtual HRESULT put_Indexes(const std::vector<LONG>& value) = 0;
};

struct ISectorModeInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D38BAC69-384C-4574-8449-BF9370CB00A5}");
    virtual HRESULT GetName(TSectorMode mode, BSTR* value) = 0;
    virtual HRESULT GetCueSheetName(TSectorMode mode, BSTR* value) = 0;
    virtual HRESULT GetSectorSize(TSectorMode mode, LONG* value) = 0;
};

struct IStatusEvents : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B143DDBB-6C8E-4D74-BA73-B68EB3EA1839}");
    virtual HRESULT OvSize(LONG value) = 0;
    virtual HRESULT Progress(LONG value) = 0;
    virtual HRESULT StepProgress(LONG value) = 0;
    virtual HRESULT StepSize(LONG value) = 0;
    // Answers with the message-box value (1 OK, 6 Yes, 7 No) in `*value`.
    virtual HRESULT QueryTranslatedUserResponse(LONG options, const OLECHAR* text, VariantList* responses,
                                                VARIANT_BOOL* handled, LONG default_response, LONG* value) = 0;
    virtual HRESULT QueryUserResponse(LONG options, LONG code, const VariantList& params, VariantList* responses,
                                      VARIANT_BOOL* handled, LONG default_response, LONG* value) = 0;
    virtual HRESULT SendEvent(LONG options, LONG code, const VariantList& params) = 0;
    virtual HRESULT SendTranslatedEvent(LONG options, const OLECHAR* text) = 0;
    virtual HRESULT CanCancel(VARIANT_BOOL value) = 0;
};

struct IStatusEventTranslator : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6C1E0A42-3B1D-4F0B-9A6E-2F7D8C5B4A31}");
    // An empty text means: not translated.
    virtual HRESULT TranslateEvent(LONG code, const VariantList& params, BSTR* text) = 0;
    virtual HRESULT TranslateRequest(LONG code, const VariantList& params, BSTR* text) = 0;
};

struct IStatusDisplay : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{29C8C5FA-E37E-4B69-BE2D-2DF897423566}");
    virtual HRESULT Advise(IStatusEvents* events, IStatusEventTranslator* translator, LONG* cookie) = 0;
    virtual HRESULT UnAdvise(LONG cookie) = 0;
    virtual HRESULT Cancel() = 0;
    virtual HRESULT get_Canceled(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_UpdateDelay(LONG* value) = 0;
    virtual HRESULT put_UpdateDelay(LONG value) = 0;
    virtual HRESULT get_OptionValue(LONG* value) = 0;
    virtual HRESULT put_OptionValue(LONG value) = 0;
};

struct IImageDisc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{CEA924F0-23EC-41C4-932F-DC5B01591B11}");
    virtual HRESULT get_Format(TDiscImageFormat* value) = 0;
    virtual HRESULT put_Format(TDiscImageFormat value) = 0;
    virtual HRESULT get_FileName(BSTR* value) = 0;
};

struct IImageTrack : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{AB7DAE53-779D-4A3E-B401-574F574E9EC2}");
    virtual HRESULT get_FileName(BSTR* value) = 0;
    virtual HRESULT get_Offset(LONGLONG* value) = 0;
    virtual HRESULT get_Size(LONGLONG* value) = 0;
};

struct IWriteSupportInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{4A9EAC6F-480C-425C-A13C-FCB7690A3E30}");
    virtual HRESULT GetSupported(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetSimulationSupported(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetAvailable(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetSequentialAvailable(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetIsTrackAtOnce(VARIANT_BOOL* value) = 0;
};

struct IDiscWriteSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D63BC744-E102-4CC1-8B44-646F16B5D533}");
    virtual HRESULT get_Speed(LONG* value) = 0;
    virtual HRESULT put_Speed(LONG value) = 0;
    virtual HRESULT get_Method(TWriteMethod* value) = 0;
    virtual HRESULT put_Method(TWriteMethod value) = 0;
    virtual HRESULT get_ONP(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Simulation(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ONP(VARIANT_BOOL value) = 0;
    virtual HRESULT put_Simulation(VARIANT_BOOL value) = 0;
    virtual HRESULT get_BufferUnderrunProtection(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_BufferUnderrunProtection(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Overwrite(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_Overwrite(VARIANT_BOOL value) = 0;
    virtual HRESULT get_Eraseable(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_SimulationSupport(VARIANT_BOOL* value) = 0;
    virtual HRESULT GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed, std::vector<LONG>* speeds,
                              VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Status(TDiscStatus* value) = 0;
    virtual HRESULT get_RequiredEraseType(TDiscEraseType* value) = 0;
    virtual HRESULT get_EjectAfterWrite(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_EjectAfterWrite(VARIANT_BOOL value) = 0;
    virtual HRESULT get_HandlePowerManagement(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_HandlePowerManagement(VARIANT_BOOL value) = 0;
};

struct IDiscWriteSettings2 : IDiscWriteSettings {
    static constexpr IID kIid = fw::MakeGuid("{88A341A2-22B7-481C-ACFB-CE5DF2163245}");
    using Parent = IDiscWriteSettings;
    virtual HRESULT put_ClientValue(LONG value) = 0;
    virtual HRESULT get_ClientValue(LONG* value) = 0;
};

struct IDiscWriteSettings3 : IDiscWriteSettings2 {
    static constexpr IID kIid = fw::MakeGuid("{D5540FCA-74CB-439A-AE5D-AF3BA522A349}");
    using Parent = IDiscWriteSettings2;
    virtual HRESULT GetMethodValue8(LONG* value) = 0;
    virtual HRESULT GetMethodValue10(LONG* value) = 0;
    virtual HRESULT GetWriteSupportInfo(TWriteMethod method, IWriteSupportInfo** value) = 0;
    virtual HRESULT get_SkipCloseSession(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_SkipCloseSession(VARIANT_BOOL value) = 0;
};

struct IDiscReadSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{CAB420FE-827C-43D9-893E-7A9FBDEB607D}");
    virtual HRESULT get_ReadPrecision(TDiscReadPrecision* value) = 0;
    virtual HRESULT get_Speed(LONG* value) = 0;
    virtual HRESULT put_ReadPrecision(TDiscReadPrecision value) = 0;
    virtual HRESULT put_Speed(LONG value) = 0;
    virtual HRESULT get_HardwareReadRetries(LONG* value) = 0;
    virtual HRESULT get_SoftwareReadRetries(LONG* value) = 0;
    virtual HRESULT put_HardwareReadRetries(LONG value) = 0;
    virtual HRESULT put_SoftwareReadRetries(LONG value) = 0;
    virtual HRESULT GetSpeeds(LONG* single_speed, LONG* current_speed, LONG* max_speed, std::vector<LONG>* speeds,
                              VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Manufacturer(BSTR* value) = 0;
    virtual HRESULT get_ErrorHandling(TDiscReadErrorHandling* value) = 0;
    virtual HRESULT put_ErrorHandling(TDiscReadErrorHandling value) = 0;
    virtual HRESULT get_LeadInStart(LONG* value) = 0;
    virtual HRESULT get_HandlePowerManagement(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_HandlePowerManagement(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ReadUPC(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ReadUPC(VARIANT_BOOL value) = 0;
    virtual HRESULT get_ReadISRC(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ReadISRC(VARIANT_BOOL value) = 0;
    virtual HRESULT get_RepairSubChannelData(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_RepairSubChannelData(VARIANT_BOOL value) = 0;
};

struct IDiscCopier : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{096EFE57-1FC5-4438-B6BB-24F122FF6818}");
    virtual HRESULT Prepare() = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT get_DstDisc(IDisc** value) = 0;
    virtual HRESULT get_SrcDisc(IDisc** value) = 0;
    virtual HRESULT put_DstDisc(IDisc* value) = 0;
    virtual HRESULT put_SrcDisc(IDisc* value) = 0;
};

struct IDiscCopier2 : IDiscCopier {
    static constexpr IID kIid = fw::MakeGuid("{8C9DD314-2310-44D7-9649-119960BFC60F}");
    using Parent = IDiscCopier;
    virtual HRESULT RateDestination(LONG* result) = 0;
};

struct IBufferedDisc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D1439947-7E5F-461F-8A8C-6A303C7879AD}");
    virtual HRESULT AddDestination(IDisc* disc, LONG* index) = 0;
    virtual HRESULT RemoveDestination(LONG index) = 0;
    virtual HRESULT get_Destination(LONG index, IDisc** disc) = 0;
    virtual HRESULT get_DestinationCount(LONG* count) = 0;
    virtual HRESULT get_BufferCount(LONG* value) = 0;
    virtual HRESULT put_BufferCount(LONG value) = 0;
};

struct IDeviceHelper : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{975C3DBC-7D92-4EAB-B977-421F91E64084}");
    virtual HRESULT OpenDisc(VARIANT_BOOL wait_for_disc, IDisc** value) = 0;
    virtual HRESULT get_DisplayName(BSTR* value) = 0;
    virtual HRESULT get_Path(BSTR* value) = 0;
    virtual HRESULT get_ReadOnly(VARIANT_BOOL* value) = 0;
    virtual HRESULT DetermineCapacity() = 0;
    virtual HRESULT EraseDisc(TDiscEraseType erase_type) = 0;
    virtual HRESULT get_Status(TDiscDeviceStatus* value) = 0;
    virtual HRESULT get_BackgroundOperations(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_BackgroundOperations(VARIANT_BOOL value) = 0;
    virtual HRESULT get_LoadMechanism(TDiscLoadMechanism* value) = 0;
    virtual HRESULT get_MonitorStatus(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_ReadMediumTypes(LONG* value) = 0;
    virtual HRESULT get_WriteMediumTypes(LONG* value) = 0;
    virtual HRESULT put_MonitorStatus(VARIANT_BOOL value) = 0;
    virtual HRESULT get_IDString(BSTR* value) = 0;
    virtual HRESULT get_SCSIAddress(LONG* value) = 0;
    virtual HRESULT MoveTray(VARIANT_BOOL do_close) = 0;
    virtual HRESULT QueryDeviceRecord(BYTE* record, VARIANT_BOOL* value) = 0;
    virtual HRESULT ControlDevice(LONG value, VARIANT_BOOL* result) = 0;
};

struct IDeviceWriteSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{053D4F5F-3850-4710-804D-A5064206BE9D}");
    virtual HRESULT get_EAWQuality(LONG* value) = 0;
    virtual HRESULT put_EAWQuality(LONG value) = 0;
    virtual HRESULT get_UseBufferUnderrunProtection(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseBufferUnderrunProtection(VARIANT_BOOL value) = 0;
    virtual HRESULT get_UseDirectWrite(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseDirectWrite(VARIANT_BOOL value) = 0;
    virtual HRESULT get_UseEAW(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseEAW(VARIANT_BOOL value) = 0;
    virtual HRESULT get_WriteCDText(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_WriteCDText(VARIANT_BOOL value) = 0;
    virtual HRESULT get_WriteISRC(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_WriteISRC(VARIANT_BOOL value) = 0;
    virtual HRESULT get_WriteUPC(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_WriteUPC(VARIANT_BOOL value) = 0;
};

struct IDeviceReadSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{1C43FE16-02CC-4811-A697-B63AC06FE461}");
    virtual HRESULT get_AudioReadSpeed(LONG* value) = 0;
    virtual HRESULT put_AudioReadSpeed(LONG value) = 0;
    virtual HRESULT get_DataReadSpeed(LONG* value) = 0;
    virtual HRESULT put_DataReadSpeed(LONG value) = 0;
    virtual HRESULT get_HardwareReadRetries(LONG* value) = 0;
    virtual HRESULT put_HardwareReadRetries(LONG value) = 0;
    virtual HRESULT get_SoftwareReadRetries(LONG* value) = 0;
    virtual HRESULT put_SoftwareReadRetries(LONG value) = 0;
    virtual HRESULT get_UseHardwareReadRetries(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_UseHardwareReadRetries(VARIANT_BOOL value) = 0;
};

struct IDiscBuilder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{AC16CA2F-AE2B-41E9-8627-A46F3F7ED20F}");
    virtual HRESULT OpenDisc(const OLECHAR* file_name, IDisc** value) = 0;
    virtual HRESULT get_Device(LONG index, IDeviceHelper** value) = 0;
    virtual HRESULT get_DeviceCount(LONG* value) = 0;
    virtual HRESULT Initialize(TDiscInterfaceType interface_type) = 0;
};

// Served by the disc content library's projects; the copier asks the source for them.
struct IDestinationDisc : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A61170EC-7767-4C34-843F-A6CB141EB636}");
    virtual HRESULT PrepareDestination(IDisc* disc, LONG* reserved, LONG* multi_track, VARIANT_BOOL* ready) = 0;
};

struct IDestinationDiscCheck : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{29AEA7BE-1451-43FF-A062-760F3D9D3187}");
    virtual HRESULT CheckDestination(IDisc* disc, VARIANT_BOOL* ready) = 0;
};

struct IDiscTrackRegion : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{4B2CF1D8-20FD-46B2-AF36-8E0E8AC13368}");
    virtual HRESULT get_Length(LONG* value) = 0;
    virtual HRESULT get_Kind(LONG* value) = 0;
    virtual HRESULT get_Start(LONG* value) = 0;
};

struct IDataTrackRegions : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{928437C8-7F9D-4EEC-9650-A1605071D93C}");
    virtual HRESULT get_Count(LONG* value) = 0;
    // Null for an index outside the list.
    virtual HRESULT get_Item(LONG index, IDiscTrackRegion** value) = 0;
};

// Class identifiers of the layer's classes.
inline constexpr CLSID CLSID_DiscBuilder = fw::MakeGuid("{541A942C-CE11-494B-A577-89265B8AEE2D}");
inline constexpr CLSID CLSID_SectorModeInfo = fw::MakeGuid("{1CE60B82-AB98-4235-A05E-34D677E3CA37}");
inline constexpr CLSID CLSID_DiscCopier = fw::MakeGuid("{217A615D-E1AC-4564-B44E-D3009F910BDB}");
inline constexpr CLSID CLSID_BufferedDisc = fw::MakeGuid("{7244EEEC-C949-4D71-9E91-5DCA7CAFE766}");
inline constexpr CLSID CLSID_BufferedDiscTrack = fw::MakeGuid("{A8B5AC0C-BF78-4D37-BE43-3F2C295E36DB}");
inline constexpr CLSID CLSID_CDTextInfo = fw::MakeGuid("{953B2174-B21D-4FC9-AFF6-CFE69990C47F}");
inline constexpr CLSID CLSID_DiscStreamAdapter = fw::MakeGuid("{0000000C-0000-0000-C000-000000000046}");
inline constexpr CLSID CLSID_ImageDisc = fw::MakeGuid("{D8084681-CB2E-4C8D-B951-DBF9ABE70C46}");
inline constexpr CLSID CLSID_ImageTrack = fw::MakeGuid("{A8B5AC0C-BF78-4D37-BE43-3F2C295E36DB}");
inline constexpr CLSID CLSID_DiscWriteSettings = fw::MakeGuid("{D63BC744-E102-4CC1-8B44-646F16B5D533}");
inline constexpr CLSID CLSID_DiscReadSettings = fw::MakeGuid("{CAB420FE-827C-43D9-893E-7A9FBDEB607D}");
inline constexpr CLSID CLSID_WriteSupportInfo = fw::MakeGuid("{4A9EAC6F-480C-425C-A13C-FCB7690A3E30}");
// The outside components the layer creates.
inline constexpr CLSID CLSID_DeviceManager = fw::MakeGuid("{D1232BBD-55E7-4D36-936C-681137957356}");
inline constexpr CLSID CLSID_CueSheetReader = fw::MakeGuid("{91035B0F-13C4-4754-86FE-68AE4ADDCBCC}");

}  // namespace fw::disc
