#pragma once

// The capture contract: the interfaces through which the program, the capture engine and every
// capture library talk, with the codes that cross them (status, operations, events, source types,
// capability flags) and the identifiers of the capture parameters.
//
// Method order is fixed: callers in other modules call these faces by position. `LONG` is 32 bits in
// every method; a resolution travels as one value, width in the upper 16 bits and height in the lower
// 16. Out parameters are written only on success. Arrays handed out (valid values, changed parameter
// ids) are task memory that the caller frees with CoTaskMemFree; BSTR results are the caller's too.
// Capturers and the engine are called on one thread and hold no locks.

#include "platform/graph/types.h"
#include "platform/object/moniker.h"
#include "platform/object/stream.h"
#include "platform/object/variant.h"

struct IPin;

// Class ids and categories.
inline constexpr CLSID CLSID_CaptureManager = fw::MakeGuid("{78BCD4F0-F511-468D-B600-30D53859A205}");
// The category that every capture library's factory implements; the engine enumerates it.
inline constexpr GUID CATID_CaptureFactories = fw::MakeGuid("{16A9C050-6D88-4236-9FF6-798FDFE0CF69}");
// The category that every capturer class implements.
inline constexpr GUID CATID_Capturers = fw::MakeGuid("{DD7B67E4-F882-4D9A-A18A-EEE2FC38F653}");
// The generic library's factory, which gets every device that no library claims.
inline constexpr CLSID CLSID_CapturerFactoryGeneric = fw::MakeGuid("{3A64CF78-D1DF-4858-9DF9-E81D24F933E8}");
inline constexpr CLSID CLSID_CapturerGeneric = fw::MakeGuid("{D3D9F7D4-38D8-467A-8B57-CFA2454A1D28}");

struct ITlvnCaptureControl2;

// Capturer status, as ITlvnCaptureControl2::get_Status reports it.
enum CapturerStatus : ULONG {
    kCapturerCreated = 0,
    kCapturerPrepared = 1,
    kCapturerStopped = 2,
    kCapturerPaused = 3,
    kCapturerRunning = 4,
    kCapturerDeviceAbsent = 6,
};

// Prepare operations.
enum CaptureOperation : ULONG {
    kCapturePreview = 0,
    kCaptureRecord = 1,
};

// Results of PRMID_RecordingResult that are the capture's own.
inline constexpr HRESULT CAPTURE_E_DEVICE_STOPPED = MAKE_HRESULT(1, FACILITY_ITF, 0x0A01);
inline constexpr HRESULT CAPTURE_E_NOTHING_RECORDED = MAKE_HRESULT(1, FACILITY_ITF, 0x0A02);
// The device sends video of a kind that the capture cannot take (DV of 50 or 100 Mbit/s): the low
// byte is the kind's `DvVideoKind`. What was captured before such a frame is kept.
inline constexpr HRESULT CAPTURE_E_VIDEO_KIND = MAKE_HRESULT(1, FACILITY_ITF, 0x0B00);
constexpr HRESULT CaptureVideoKindRefusal(int kind) { return HRESULT(CAPTURE_E_VIDEO_KIND + (kind & 0xFF)); }
constexpr bool IsCaptureVideoKindRefusal(HRESULT result) { return (result & ~0xFF) == CAPTURE_E_VIDEO_KIND; }
constexpr int VideoKindOfCaptureRefusal(HRESULT result) { return int(result & 0xFF); }

// Notification events: 0 is the capturer's last; 1 and 2 tell of the stream's aspect ratio; 3 and 4
// that the capture graph stopped on its own, because the device stopped sending (unplugged, say)
// or because the medium refused the capture file's data (a full disk).
enum CaptureEvent : ULONG {
    kCaptureEventReleased = 0,
    kCaptureEventAspectChanged = 1,
    kCaptureEventAspectReported = 2,
    kCaptureEventStreamStopped = 3,
    kCaptureEventWriteRefused = 4,
};

// Video source types; the type index counts the inputs of one type from 0.
enum VideoSourceType : LONG {
    kVideoSourceComposite = 0,
    kVideoSourceSVideo = 1,
    kVideoSourceTuner = 2,
    kVideoSource1394 = 3,
    kVideoSourceOther = 4,
};

// Capability flags: the bits of a factory's "CapabilityMask" and of the capturer's CapabilityFlags.
namespace fw::capture {
inline constexpr ULONG kCapabilityBase = 0x1;
inline constexpr ULONG kCapabilityAnalog = 0x2;
inline constexpr ULONG kCapabilityFramework = 0x10000;
inline constexpr ULONG kCapabilityDv = 0x20000;
inline constexpr ULONG kCapabilityMpegStream = 0x40000;
inline constexpr ULONG kCapabilityVr10 = 0x80000;
inline constexpr ULONG kCapabilityTransport = 0x100000;
inline constexpr ULONG kCapabilityMicroMv = 0x200000;
inline constexpr ULONG kCapabilityTvTuner = 0x400000;
// What the framework starts every capturer with.
inline constexpr ULONG kCapabilityInitial = kCapabilityBase | kCapabilityAnalog | kCapabilityFramework;

// The resolution value of (width, height), and back.
constexpr LONG PackResolution(LONG width, LONG height) {
    return static_cast<LONG>((static_cast<ULONG>(width) << 16) | (static_cast<ULONG>(height) & 0xFFFF));
}
constexpr LONG ResolutionWidth(LONG value) { return static_cast<LONG>((static_cast<ULONG>(value) >> 16) & 0xFFFF); }
constexpr LONG ResolutionHeight(LONG value) { return static_cast<LONG>(static_cast<ULONG>(value) & 0xFFFF); }
}  // namespace fw::capture

// Parameters that the capturer core answers itself.
inline constexpr GUID PRMID_FramesDropped = fw::MakeGuid("{13F94688-0BEF-4DA9-A938-52F21913C8B1}");
inline constexpr GUID PRMID_FramesCaptured = fw::MakeGuid("{FDC3B6CC-B2DC-403B-8246-4C7D8B7C263F}");
inline constexpr GUID PRMID_CapabilityFlags = fw::MakeGuid("{B07862EB-F079-4520-BB68-C980DEC41C58}");
// How the last recording ended, as an HRESULT, read once it stopped: S_OK; the medium's refusal of
// the capture file's data (a full disk: HRESULT_FROM_WIN32(ERROR_DISK_FULL), a file too large);
// CAPTURE_E_DEVICE_STOPPED when the device stopped sending; CAPTURE_E_NOTHING_RECORDED when no byte
// reached the capture file; a CAPTURE_E_VIDEO_KIND refusal when the device's video is of a kind the
// capture cannot take. While the recording runs it tells whether it was ended already.
inline constexpr GUID PRMID_RecordingResult = fw::MakeGuid("{5C3E0A52-8E0B-4C5D-9E57-2F4D8C1B7A63}");
inline constexpr GUID PRMID_MinimumCpuMpeg2Level3 = fw::MakeGuid("{E8B39742-854E-4DC2-B2AD-F19F48C2A622}");
inline constexpr GUID PRMID_MinimumCpuMpeg2Level2 = fw::MakeGuid("{0785462F-8F00-4C91-B297-368484ABBBA1}");
inline constexpr GUID PRMID_MinimumCpuDv = fw::MakeGuid("{286BC796-FE1E-49A3-93B9-A1AAF01787DC}");
inline constexpr GUID PRMID_CpuSufficientMpeg2Level3 = fw::MakeGuid("{DA0418C1-1576-454B-8F8B-7186A8A8D544}");
inline constexpr GUID PRMID_CpuSufficientMpeg2Level2 = fw::MakeGuid("{01318291-D0FD-4081-8F48-CB66CFEC5392}");
inline constexpr GUID PRMID_CpuSufficientDv = fw::MakeGuid("{F209A1C9-8086-4BA0-B4EC-8C17ADE49736}");
inline constexpr GUID PRMID_AudioSourceKind = fw::MakeGuid("{8F118732-8943-494E-B58F-5B1304A07F65}");
inline constexpr GUID PRMID_IntraFrameFormat = fw::MakeGuid("{8D088A1A-17C4-46AC-9F07-982FB5D5AA3B}");
inline constexpr GUID PRMID_DeviceValue = fw::MakeGuid("{4E56BF5C-8872-4D56-B645-08155EC0710A}");
inline constexpr GUID PRMID_DeviceMode = fw::MakeGuid("{56218FD3-68CE-4B37-AF84-625122FFA795}");
inline constexpr GUID PRMID_HostFlag = fw::MakeGuid("{18601C5A-8B43-4AAD-AF2D-8FA26ED72FB1}");
inline constexpr GUID PRMID_HostLevel = fw::MakeGuid("{676BE1E3-E3D0-44A1-915F-A6369932438C}");

// Parameters of the capturer's parameter set.
inline constexpr GUID PRMID_VideoStandard = fw::MakeGuid("{A52A0EB7-5590-465D-B195-EA9E5584C372}");
inline constexpr GUID PRMID_MuxFormat = fw::MakeGuid("{2DF11A33-5D91-421A-801C-B116BB19012C}");
inline constexpr GUID PRMID_FormatConstraint = fw::MakeGuid("{45EB65AC-007D-4DD1-B80B-DCEFE747BF49}");
inline constexpr GUID PRMID_VideoEncodingFormat = fw::MakeGuid("{1BA314D8-6874-4883-B1C3-7D6474B2474F}");
inline constexpr GUID PRMID_Framerate = fw::MakeGuid("{ED09E0E5-F755-4185-BD15-8104AE32F25B}");
inline constexpr GUID PRMID_RateControlMode = fw::MakeGuid("{D641357F-A8FF-4611-8E27-66D63ACCB0AD}");
inline constexpr GUID PRMID_ColorFormat = fw::MakeGuid("{5BF26BEF-D234-413C-98BA-722E25748947}");
inline constexpr GUID PRMID_FrameFormat = fw::MakeGuid("{DA84855C-5B81-4A25-A247-E7BDC1E90EAD}");
inline constexpr GUID PRMID_AspectRatio = fw::MakeGuid("{2807DD44-7A8A-4CFA-B18E-49BB6FF34DC4}");
inline constexpr GUID PRMID_CloseGop = fw::MakeGuid("{93A17F21-DE95-4DEC-A7F4-374D4AF23302}");
inline constexpr GUID PRMID_AudioEncodingFormat = fw::MakeGuid("{45CC2D40-D163-498E-8269-FA4D2FA6FB69}");
inline constexpr GUID PRMID_AudioCodingMode = fw::MakeGuid("{CDFA2DE3-7F88-45E8-8FFF-86F6DEBA4D54}");
inline constexpr GUID PRMID_SceneDetectMethod = fw::MakeGuid("{9D6351F0-275F-4C26-AA8A-B7943ACAEC35}");
inline constexpr GUID PRMID_OutputType = fw::MakeGuid("{12163139-B4C2-421C-9651-6AA4B52AF49D}");
inline constexpr GUID PRMID_MuxBitrate = fw::MakeGuid("{528BAB4D-5135-473F-B9E7-B51365F7EB3B}");
inline constexpr GUID PRMID_VideoEncodingQuality = fw::MakeGuid("{2A662F21-B3B9-4FCD-ADAE-D8BCC9165F25}");
inline constexpr GUID PRMID_CaptureSize = fw::MakeGuid("{DD1160FA-3CEB-4F5E-B0C4-6A83CC8BB35D}");
inline constexpr GUID PRMID_PeakVideoBitrate = fw::MakeGuid("{95FC373C-7E6E-4BAB-AC61-775AC539E3CF}");
inline constexpr GUID PRMID_VideoBitrate = fw::MakeGuid("{AE7E0DFA-BB83-4358-A0A8-A812834EB35A}");
inline constexpr GUID PRMID_GopIPDistance = fw::MakeGuid("{ED368AF3-E0F9-4470-B8C4-25725016D988}");
inline constexpr GUID PRMID_GopLength = fw::MakeGuid("{90B45C13-58A2-4F56-BD31-19D520029C6C}");
inline constexpr GUID PRMID_AudioChannel = fw::MakeGuid("{D1996963-0B7D-48D6-8213-8DA4421EE1B3}");
inline constexpr GUID PRMID_AudioSampleSize = fw::MakeGuid("{A91E4D82-2F5B-4325-A5D2-10FB68F0557E}");
inline constexpr GUID PRMID_AudioSampleRate = fw::MakeGuid("{414DD4FD-852D-46E1-B973-D81484B8D08C}");
inline constexpr GUID PRMID_AudioBitrate = fw::MakeGuid("{4B5C72BA-50CF-4DCA-9D7E-D4CBD49E06A9}");
inline constexpr GUID PRMID_TVTunerModeType = fw::MakeGuid("{D852E8EE-AB75-4D4A-84AB-F8F13BFEE697}");
inline constexpr GUID PRMID_VcrInput = fw::MakeGuid("{F9FF63CE-27E1-4C31-8A8A-73E9120CE483}");

// Video control parameters, each bound to one property of the device's processing amplifier.
inline constexpr GUID PRMID_VideoBrightness = fw::MakeGuid("{D88D6875-FFCC-4648-84C4-3A53E62CC5BB}");
inline constexpr GUID PRMID_VideoContrast = fw::MakeGuid("{B117620C-0C0D-4FB4-B025-CD8C30AE45C2}");
inline constexpr GUID PRMID_VideoHue = fw::MakeGuid("{44963688-FAFF-4A39-A546-0B41D08C6866}");
inline constexpr GUID PRMID_VideoSaturation = fw::MakeGuid("{B859EF43-F0CF-4FEC-A499-F1509D84DF7A}");
inline constexpr GUID PRMID_VideoSharpness = fw::MakeGuid("{B02AF47B-3AAD-499C-BEE5-CDFC0443CEBD}");
inline constexpr GUID PRMID_VideoGamma = fw::MakeGuid("{E61D6BEE-6452-46BF-88E1-DDEB2D51BA7C}");
inline constexpr GUID PRMID_VideoColorEnable = fw::MakeGuid("{02966EF4-A40F-4508-91CA-E7F968948B5B}");
inline constexpr GUID PRMID_VideoWhiteBalance = fw::MakeGuid("{439BB5CF-052F-4160-8106-670E51FFEE27}");
inline constexpr GUID PRMID_VideoBacklightCompensation = fw::MakeGuid("{1CE65233-A5B3-4A91-B86C-AE0811D55AEC}");
inline constexpr GUID PRMID_VideoGain = fw::MakeGuid("{52F7E9A1-1EBA-41D3-8992-83A4BE3A7A7B}");

// Audio control parameters; mixer values travel in hundredths of the mixer's own unit.
inline constexpr GUID PRMID_AudioMeterValue1 = fw::MakeGuid("{3867AA41-4FF4-404E-A189-65F8DD7AAC8A}");
inline constexpr GUID PRMID_AudioMeterValue2 = fw::MakeGuid("{52D8A431-42E8-43AD-B5A8-3B1FC0046BAE}");
inline constexpr GUID PRMID_AudioMono = fw::MakeGuid("{B09376AF-AD2A-4ECB-B631-A1A985DD991C}");
inline constexpr GUID PRMID_AudioMixLevel = fw::MakeGuid("{0FAD68D5-26B4-49A4-B9F6-C5282B0FFC81}");
inline constexpr GUID PRMID_AudioPan = fw::MakeGuid("{8106CFD7-DC38-476E-AFF2-5A1836FFEE74}");
inline constexpr GUID PRMID_AudioTreble = fw::MakeGuid("{7C42DE94-0633-48A4-99EF-2F2A3E0A2C48}");
inline constexpr GUID PRMID_AudioBass = fw::MakeGuid("{00620F30-682A-4489-A1D9-D14ACF71878D}");

// Preview parameters.
inline constexpr GUID PRMID_PreviewDuringCapture = fw::MakeGuid("{458F0C15-8EC4-4F57-83CE-8E1A3DB2563F}");
inline constexpr GUID PRMID_PreviewLeft = fw::MakeGuid("{BCDF6161-901D-4A07-9E8F-9593D86E9239}");
inline constexpr GUID PRMID_PreviewTop = fw::MakeGuid("{D73C3DC8-7F96-4D9A-9493-49CC33059643}");
inline constexpr GUID PRMID_PreviewWidth = fw::MakeGuid("{A381EBB7-780C-4B58-863B-D00460D1E30F}");
inline constexpr GUID PRMID_PreviewHeight = fw::MakeGuid("{6EC0CE89-5CC6-4A09-BE63-308C999B1E2E}");
inline constexpr GUID PRMID_PreviewVisible = fw::MakeGuid("{44692476-9A62-4381-A004-C96776B509E3}");
inline constexpr GUID PRMID_PreviewFullScreen = fw::MakeGuid("{1E6D48DB-1CE5-4176-8F96-FF88875B5F41}");
inline constexpr GUID PRMID_PreviewFlag = fw::MakeGuid("{E63C32DF-4459-49E1-80D4-E7CED6AA61C5}");
inline constexpr GUID PRMID_PreviewWithoutVideoPort = fw::MakeGuid("{711DDDBA-945A-4407-8E36-1F61808CBC7C}");

// The host's sink; also the engine's. The result is ignored.
struct ITlvnCaptureNotification : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{EB015867-B0BF-41A6-A69D-01606F23CAAE}");
    virtual HRESULT OnEvent(GUID capturer_id, ULONG event_id) = 0;
};

struct ITlvnCaptureManager2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6F4BEF72-969D-4E9C-B5C5-C81C17DBE59E}");
    // The manager has no status of its own: it reports 0.
    virtual HRESULT get_Status(ULONG* status) = 0;
    virtual HRESULT get_CapabilityMask(ULONG* mask) = 0;
    virtual HRESULT put_CapabilityMask(ULONG mask) = 0;
    virtual HRESULT get_CapturerCount(ULONG* count) = 0;
    virtual HRESULT IsAvailable(GUID device_id, LONG* available) = 0;
    virtual HRESULT Create(GUID capturer_id, ITlvnCaptureControl2** capturer) = 0;
    virtual HRESULT CreateDevice(GUID device_id, ULONG index, ITlvnCaptureControl2** capturer) = 0;
};

// Asking the engine for this interface runs a new device discovery.
struct ITlvnCaptureEnumerator : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{4502664B-E368-4BE1-9A22-A8AFDEDF1798}");
    virtual HRESULT Next(ITlvnCaptureControl2** capturer) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Skip(ULONG count) = 0;
};

struct ITlvnCaptureFactory : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{CA24E3EE-ECAF-4DEB-95A7-B5BA905B3D5F}");
    // The class id of the capturer that serves the device; GUID_NULL when the library declines it.
    virtual HRESULT GetDeviceId(IMoniker* moniker, GUID* device_id) = 0;
    virtual HRESULT CreateCapturer(GUID capturer_id, IMoniker* moniker, LONG first_init,
                                   ITlvnCaptureControl2** capturer) = 0;
    virtual HRESULT CanSupportDevice(IMoniker* moniker) = 0;
};

struct ITlvnCaptureControl2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D743E1FB-DB06-4362-AE09-E3373D45F4C9}");
    virtual HRESULT get_Name(BSTR* name) = 0;
    virtual HRESULT get_FriendlyName(BSTR* name) = 0;
    virtual HRESULT get_Id(GUID* id) = 0;
    virtual HRESULT get_DeviceId(GUID* id) = 0;
    virtual HRESULT get_Status(ULONG* status) = 0;
    virtual HRESULT get_ProfileCount(ULONG* count) = 0;
    virtual HRESULT get_CaptureFileName(BSTR* name) = 0;
    virtual HRESULT put_CaptureFileName(BSTR name) = 0;
    virtual HRESULT Prepare(ULONG operation) = 0;
    virtual HRESULT Start() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetCaptureParameter(GUID id, LONG* value) = 0;
    virtual HRESULT PutCaptureParameter(GUID id, LONG value) = 0;
    virtual HRESULT PutCaptureParameterWithNotify(GUID id, LONG value, GUID** changed, ULONG* count) = 0;
    virtual HRESULT GetCaptureParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) = 0;
    virtual HRESULT GetCaptureParameterValues(GUID id, LONG** values, ULONG* count) = 0;
    virtual HRESULT GetCaptureParameterDefault(GUID id, LONG* value) = 0;
    virtual HRESULT GetCaptureResolutionValues(LONG value, LONG* width, LONG* height) = 0;
    virtual HRESULT GetCaptureResolutionEnumeration(LONG width, LONG height, LONG* value) = 0;
    virtual HRESULT GetCaptureParameterSet(IStream* stream) = 0;
    virtual HRESULT PutCaptureParameterSet(IStream* stream) = 0;
    // The profile's XML text followed by one zero byte.
    virtual HRESULT GetCaptureParameterProfile(GUID profile_id, IStream* stream) = 0;
    virtual HRESULT RegisterNotificationCallback(ITlvnCaptureNotification* sink) = 0;
    virtual HRESULT UnregisterNotificationCallback(ITlvnCaptureNotification* sink) = 0;
    // The next video frame as a 24-bit RGB bitmap: its 40-byte header, then the pixels. `size` is the
    // buffer's size; a buffer that cannot hold the converted frame fails.
    virtual HRESULT GrabFrame(LONG size, unsigned char* buffer) = 0;
    virtual HRESULT FindInterface(const GUID* iid, IUnknown** object) = 0;
    // The streaming graph's output pins, each with a reference for the caller.
    virtual HRESULT GetOutputPins(IPin** video, IPin** audio) = 0;
};

struct ITlvnCaptureControl3 : ITlvnCaptureControl2 {
    static constexpr IID kIid = fw::MakeGuid("{6C187CEE-B998-4837-855A-A691938138A9}");
    using Parent = ITlvnCaptureControl2;
    // Tears the graph down and lets the devices go; the capturer can be prepared again.
    virtual HRESULT ReleaseCaptureResources() = 0;
    virtual HRESULT Restart() = 0;
};

struct ITlvnCaptureVideoControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{2F3933CF-9305-40BE-9D5C-E732C1D74E4C}");
    virtual HRESULT get_VideoSourceCount(ULONG* count) = 0;
    virtual HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) = 0;
    virtual HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) = 0;
    virtual HRESULT SetVideoSource(LONG type, LONG type_index) = 0;
    virtual HRESULT GetVideoControlParameter(GUID id, LONG* value) = 0;
    virtual HRESULT PutVideoControlParameter(GUID id, LONG value) = 0;
    virtual HRESULT GetVideoControlParameterRange(GUID id, LONG* minimum, LONG* maximum, LONG* step) = 0;
    virtual HRESULT GetVideoControlParameterDefault(GUID id, LONG* value) = 0;
};

struct ITlvnCaptureAudioControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{AE7D8D50-2DBE-4EB1-AFDB-7074B6442121}");
    virtual HRESULT get_AudioSourceCount(ULONG* count) = 0;
    virtual HRESULT GetAudioSourceInfo(ULONG index, BSTR* name, ULONG* type) = 0;
    virtual HRESULT SetAudioSource(BSTR name) = 0;
    virtual HRESULT GetAudioControlParameter(GUID id, LONG* value) = 0;
    virtual HRESULT PutAudioControlParameter(GUID id, LONG value) = 0;
    virtual HRESULT GetAudioControlParameterRange(GUID id, LONG* minimum, LONG* maximum) = 0;
    virtual HRESULT GetAudioControlParameterDefault(GUID id, LONG* value) = 0;
};

// The owner window is a window handle.
struct ITlvnCapturePreviewControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{01F88BF4-838A-4EEF-956B-E59BE239C19F}");
    virtual HRESULT get_OwnerWnd(OAHWND* window) = 0;
    virtual HRESULT put_OwnerWnd(OAHWND window) = 0;
    virtual HRESULT GetPreviewParameter(GUID id, LONG* value) = 0;
    virtual HRESULT PutPreviewParameter(GUID id, LONG value) = 0;
    virtual HRESULT Redraw() = 0;
};

// Every method answers E_POINTER for a null out pointer and before a graph exists.
struct ITlvnCaptureTunerControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5B29873C-E25A-4001-96F3-CC1CAC96CA24}");
    virtual HRESULT GetAvailableChannelRange(LONG* minimum, LONG* maximum) = 0;
    virtual HRESULT GetCurrentChannel(LONG* channel) = 0;
    virtual HRESULT SetChannel(LONG channel) = 0;
    virtual HRESULT AutoTune(LONG channel, LONG* found, LONG store) = 0;
    virtual HRESULT GetAvailableTunerModeTypes(LONG* modes) = 0;
    virtual HRESULT GetTunerMode(LONG* mode) = 0;
    virtual HRESULT SetTunerMode(LONG mode) = 0;
    virtual HRESULT GetTuningSpace(LONG* space) = 0;
    virtual HRESULT SetTuningSpace(LONG space) = 0;
    virtual HRESULT GetCountryCode(LONG* code) = 0;
    virtual HRESULT SetCountryCode(LONG code) = 0;
    virtual HRESULT GetInputType(LONG index, LONG* type) = 0;
    virtual HRESULT SetInputType(LONG index, LONG type) = 0;
    virtual HRESULT GetSignalStrength(LONG* strength) = 0;
    virtual HRESULT GetSupportedTVFormats(LONG* formats) = 0;
    virtual HRESULT GetTVFormat(LONG* format) = 0;
    virtual HRESULT GetAudioFrequency(LONG* frequency) = 0;
    virtual HRESULT GetVideoFrequency(LONG* frequency) = 0;
    virtual HRESULT GetConnectInput(LONG* input) = 0;
    virtual HRESULT SetConnectInput(LONG input) = 0;
};

// The tape transport of DV and MicroMV devices; E_NOTIMPL from capturers without one.
struct ITlvnCaptureDeviceControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{707C365D-E07A-4500-912E-D1625F0D6E9F}");
    virtual HRESULT get_Mode(LONG* mode) = 0;
    virtual HRESULT put_Mode(LONG mode) = 0;
    virtual HRESULT get_MediaState(LONG* state) = 0;
    virtual HRESULT put_MediaState(LONG state) = 0;
    virtual HRESULT GetCapability(LONG item, LONG* value) = 0;
    virtual HRESULT GetStatus(LONG item, LONG* value) = 0;
    virtual HRESULT GetTimecode(LONG* frame_count, LONG* drop_frame, LONG* frame_rate) = 0;
    virtual HRESULT GetTransportAudioParameter(LONG param, LONG* value) = 0;
    virtual HRESULT GetTransportVideoParameter(LONG param, LONG* value) = 0;
    virtual HRESULT GetTransportBasicParameter(LONG param, LONG* value) = 0;
    virtual HRESULT SetTransportAudioParameter(LONG param, LONG value) = 0;
    virtual HRESULT SetTransportVideoParameter(LONG param, LONG value) = 0;
    virtual HRESULT SetTransportBasicParameter(LONG param, LONG value) = 0;
};

struct ITlvnCaptureProfileEnumerator : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{A86586E0-F18A-475B-8976-F5EB5D9ACD06}");
    // Every out pointer but the first may be null.
    virtual HRESULT Next(GUID* profile_id, ULONG* video_standard, BSTR* profile_class, BSTR* name,
                         ULONG* rank) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Skip(ULONG count) = 0;
};

// A capturer's initialisation by its factory; answered only until Init has succeeded.
struct ITlvnCaptureInit : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{549E0120-76EA-43AB-93B2-0B704B79D4BD}");
    virtual HRESULT Init(GUID capturer_id, IMoniker* device) = 0;
    virtual HRESULT FirstInit() = 0;
};
