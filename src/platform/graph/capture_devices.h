#pragma once

// The faces of capture devices as the device enumerator lists them: the device categories, the
// stream capabilities a capture pin reports, and the interfaces of the capture filter and its
// companions (crossbar, TV tuner, analog decoder, processing amplifier, dropped-frame counter).
//
// A device is real code behind these interfaces, registered with the device enumerator
// (RegisterDevice in graph.h); tests plug in simulated twins the same way.
// The external device, transport, time-code reader, stream configuration and property-set interfaces
// live in interfaces.h with the rest of the runtime.

#include <string>
#include <vector>

#include "platform/graph/interfaces.h"
#include "platform/graph/types.h"
#include "platform/object/gdi_types.h"

// Device categories of the device enumerator: video input, audio input, WDM audio, kernel-streaming
// capture, crossbar, TV tuner and TV audio. The first, second and fourth are in uuids.h.
inline constexpr GUID CLSID_WdmAudioDeviceCategory = fw::MakeGuid("{FBF6F530-07B9-11D2-A71E-0000F8004788}");
inline constexpr GUID AM_KSCATEGORY_TVTUNER = fw::MakeGuid("{A799A800-A46D-11D0-A18C-00A02401DCD4}");
inline constexpr GUID AM_KSCATEGORY_CROSSBAR = fw::MakeGuid("{A799A801-A46D-11D0-A18C-00A02401DCD4}");
inline constexpr GUID AM_KSCATEGORY_TVAUDIO = fw::MakeGuid("{A799A802-A46D-11D0-A18C-00A02401DCD4}");

// The filter of a V4L2 capture device, bound from its moniker ("DevicePath").
inline constexpr CLSID CLSID_V4l2Capture = fw::MakeGuid("{5D2B7F40-8E13-4C6A-B0F9-3A71C4E2D856}");
// A V4L2 card's crossbar over its inputs and its TV tuner, bound the same way.
inline constexpr CLSID CLSID_V4l2Crossbar = fw::MakeGuid("{7A4C1E93-2B58-4F06-9D3E-81C5F2A07B14}");
inline constexpr CLSID CLSID_V4l2Tuner = fw::MakeGuid("{E2F83B61-5C94-4D7A-A018-4B6D93C2E5F7}");

// The capture graphs' tee: one input, outputs "Capture" and "Preview".
inline constexpr CLSID CLSID_SmartTee = fw::MakeGuid("{CC58E280-8AA1-11D1-B3F1-00AA003761C5}");

inline constexpr GUID PIN_CATEGORY_VIDEOPORT = fw::MakeGuid("{FB6C4285-0353-11D1-905F-0000C0CC16BA}");
inline constexpr GUID MEDIATYPE_AnalogVideo = fw::MakeGuid("{0482DDE1-7817-11CF-8A03-00AA006ECB65}");
inline constexpr GUID MEDIATYPE_AnalogAudio = fw::MakeGuid("{0482DEE1-7817-11CF-8A03-00AA006ECB65}");

// What a video capture pin can deliver for one of its media types (IAMStreamConfig::GetStreamCaps).
struct VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;  // the format type
    ULONG VideoStandard;  // AnalogVideoStandard bits
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    int CropGranularityX;
    int CropGranularityY;
    int CropAlignX;
    int CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    int OutputGranularityX;
    int OutputGranularityY;
    int StretchTapsX;
    int StretchTapsY;
    int ShrinkTapsX;
    int ShrinkTapsY;
    LONGLONG MinFrameInterval;  // 100 ns units
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128);

// The same for an audio capture pin.
struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG MinimumChannels;
    ULONG MaximumChannels;
    ULONG ChannelsGranularity;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG BitsPerSampleGranularity;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
    ULONG SampleFrequencyGranularity;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

// Analog video standards, as bits.
enum AnalogVideoStandard : LONG {
    AnalogVideo_None = 0,
    AnalogVideo_NTSC_M = 0x1,
    AnalogVideo_NTSC_M_J = 0x2,
    AnalogVideo_NTSC_433 = 0x4,
    AnalogVideo_PAL_B = 0x10,
    AnalogVideo_PAL_D = 0x20,
    AnalogVideo_PAL_H = 0x80,
    AnalogVideo_PAL_I = 0x100,
    AnalogVideo_PAL_M = 0x200,
    AnalogVideo_PAL_N = 0x400,
    AnalogVideo_PAL_60 = 0x800,
    AnalogVideo_SECAM_B = 0x1000,
    AnalogVideo_SECAM_D = 0x2000,
    AnalogVideo_SECAM_G = 0x4000,
    AnalogVideo_SECAM_H = 0x8000,
    AnalogVideo_SECAM_K = 0x10000,
    AnalogVideo_SECAM_K1 = 0x20000,
    AnalogVideo_SECAM_L = 0x40000,
    AnalogVideo_SECAM_L1 = 0x80000,
    AnalogVideo_PAL_N_COMBO = 0x100000,
};

// The physical kinds of a crossbar's pins.
enum PhysicalConnectorType : LONG {
    PhysConn_Video_Tuner = 1,
    PhysConn_Video_Composite = 2,
    PhysConn_Video_SVideo = 3,
    PhysConn_Video_RGB = 4,
    PhysConn_Video_YRYBY = 5,
    PhysConn_Video_SerialDigital = 6,
    PhysConn_Video_ParallelDigital = 7,
    PhysConn_Video_SCSI = 8,
    PhysConn_Video_AUX = 9,
    PhysConn_Video_1394 = 10,
    PhysConn_Video_USB = 11,
    PhysConn_Video_VideoDecoder = 12,
    PhysConn_Video_VideoEncoder = 13,
    PhysConn_Video_SCART = 14,
    PhysConn_Video_Black = 15,
    PhysConn_Audio_Tuner = 0x1000,
    PhysConn_Audio_Line = 0x1001,
    PhysConn_Audio_Mic = 0x1002,
    PhysConn_Audio_AESDigital = 0x1003,
    PhysConn_Audio_SPDIFDigital = 0x1004,
    PhysConn_Audio_SCSI = 0x1005,
    PhysConn_Audio_AUX = 0x1006,
    PhysConn_Audio_1394 = 0x1007,
    PhysConn_Audio_USB = 0x1008,
    PhysConn_Audio_AudioDecoder = 0x1009,
};

// Routes the inputs of a device (tuner, composite, S-Video, audio lines) to its outputs.
struct IAMCrossbar : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13380-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT get_PinCounts(LONG* outputs, LONG* inputs) = 0;
    // S_OK when the output can take the input, S_FALSE when it cannot.
    virtual HRESULT CanRoute(LONG output, LONG input) = 0;
    virtual HRESULT Route(LONG output, LONG input) = 0;
    // -1 when nothing is routed to the output.
    virtual HRESULT get_IsRoutedTo(LONG output, LONG* input) = 0;
    // The pin's companion (the audio pin of a video input, and back) and its PhysicalConnectorType.
    virtual HRESULT get_CrossbarPinInfo(BOOL is_input, LONG index, LONG* related, LONG* physical_type) = 0;
};

// The analog decoder of a capture filter: the standard it decodes and its locking.
struct IAMAnalogVideoDecoder : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13350-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT get_AvailableTVFormats(LONG* standards) = 0;
    virtual HRESULT put_TVFormat(LONG standard) = 0;
    virtual HRESULT get_TVFormat(LONG* standard) = 0;
    virtual HRESULT get_HorizontalLocked(LONG* locked) = 0;
    virtual HRESULT put_VCRHorizontalLocking(LONG vcr) = 0;
    virtual HRESULT get_VCRHorizontalLocking(LONG* vcr) = 0;
    virtual HRESULT get_NumberOfLines(LONG* lines) = 0;
    virtual HRESULT put_OutputEnable(LONG enable) = 0;
    virtual HRESULT get_OutputEnable(LONG* enable) = 0;
};

// Processing amplifier properties, in the order of their numbers.
enum VideoProcAmpProperty : LONG {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9,
};
inline constexpr LONG VideoProcAmp_Flags_Auto = 0x1;
inline constexpr LONG VideoProcAmp_Flags_Manual = 0x2;

struct IAMVideoProcAmp : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13360-30AC-11D0-A18C-00A0C9118956}");
    // E_PROP_ID_UNSUPPORTED for a property the device does not have.
    virtual HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* default_value,
                             LONG* caps_flags) = 0;
    virtual HRESULT Set(LONG property, LONG value, LONG flags) = 0;
    virtual HRESULT Get(LONG property, LONG* value, LONG* flags) = 0;
};

enum AMTunerModeType : LONG {
    AMTUNER_MODE_DEFAULT = 0,
    AMTUNER_MODE_TV = 0x1,
    AMTUNER_MODE_FM_RADIO = 0x2,
    AMTUNER_MODE_AM_RADIO = 0x4,
    AMTUNER_MODE_DSS = 0x8,
};
enum TunerInputType : LONG {
    TunerInputCable = 0,
    TunerInputAntenna = 1,
};
inline constexpr LONG AMTUNER_SUBCHAN_DEFAULT = -1;
inline constexpr LONG AMTUNER_SIGNALPRESENT = 1;
inline constexpr LONG AMTUNER_NOSIGNAL = 0;

struct IAMTunerNotification : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{211A8760-03AC-11D1-8D13-00AA00BD8339}");
    virtual HRESULT OnEvent(LONG event) = 0;
};

struct IAMTuner : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{211A8761-03AC-11D1-8D13-00AA00BD8339}");
    virtual HRESULT put_Channel(LONG channel, LONG video_subchannel, LONG audio_subchannel) = 0;
    virtual HRESULT get_Channel(LONG* channel, LONG* video_subchannel, LONG* audio_subchannel) = 0;
    virtual HRESULT ChannelMinMax(LONG* minimum, LONG* maximum) = 0;
    virtual HRESULT put_CountryCode(LONG code) = 0;
    virtual HRESULT get_CountryCode(LONG* code) = 0;
    virtual HRESULT put_TuningSpace(LONG space) = 0;
    virtual HRESULT get_TuningSpace(LONG* space) = 0;
    virtual HRESULT Logon(HANDLE user) = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT SignalPresent(LONG* strength) = 0;
    virtual HRESULT put_Mode(LONG mode) = 0;
    virtual HRESULT get_Mode(LONG* mode) = 0;
    virtual HRESULT GetAvailableModes(LONG* modes) = 0;
    virtual HRESULT RegisterNotificationCallBack(IAMTunerNotification* sink, LONG events) = 0;
    virtual HRESULT UnRegisterNotificationCallBack(IAMTunerNotification* sink) = 0;
};

struct IAMTVTuner : IAMTuner {
    static constexpr IID kIid = fw::MakeGuid("{211A8766-03AC-11D1-8D13-00AA00BD8339}");
    using Parent = IAMTuner;
    virtual HRESULT get_AvailableTVFormats(LONG* standards) = 0;
    virtual HRESULT get_TVFormat(LONG* standard) = 0;
    virtual HRESULT AutoTune(LONG channel, LONG* found_signal) = 0;
    virtual HRESULT StoreAutoTune() = 0;
    virtual HRESULT get_NumInputConnections(LONG* count) = 0;
    virtual HRESULT put_InputType(LONG index, LONG type) = 0;
    virtual HRESULT get_InputType(LONG index, LONG* type) = 0;
    virtual HRESULT put_ConnectInput(LONG index) = 0;
    virtual HRESULT get_ConnectInput(LONG* index) = 0;
    virtual HRESULT get_VideoFrequency(LONG* hertz) = 0;
    virtual HRESULT get_AudioFrequency(LONG* hertz) = 0;
};

// Starts and stops one stream of a capture pin while the graph runs. A pin that stops sends end of
// stream after its last sample, so that the filters below finish what they hold.
struct IAMStreamControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{36B73881-C2C8-11CF-8B46-00805F6CEF60}");
    // A null time: at once. The cookie comes back with the stream's event (none is sent here).
    virtual HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) = 0;
    // `send_extra` asks for one more sample after the stop time.
    virtual HRESULT StopAt(const REFERENCE_TIME* stop, BOOL send_extra, DWORD cookie) = 0;
};

// The capture filter's count of frames dropped and delivered since it started.
struct IAMDroppedFrames : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{C6E13344-30AC-11D0-A18C-00A0C9118956}");
    virtual HRESULT GetNumDropped(LONG* dropped) = 0;
    virtual HRESULT GetNumNotDropped(LONG* delivered) = 0;
    // The numbers of the first `size` dropped frames.
    virtual HRESULT GetDroppedInfo(LONG size, LONG* frames, LONG* copied) = 0;
    virtual HRESULT GetAverageFrameSize(LONG* bytes) = 0;
};

// A physical connection between two device filters (a card's crossbar and its decoder, a tuner and
// the crossbar): pins that share a medium belong together. The standard medium joins anything.
struct KSPIN_MEDIUM {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
struct KSMULTIPLE_ITEM {
    ULONG Size;  // of the whole block, this header included
    ULONG Count;
};
inline constexpr GUID KSMEDIUMSETID_Standard = fw::MakeGuid("{4747B320-62CE-11CF-A5D6-28DB04C10000}");

struct IKsPin : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B61178D1-A2D9-11CF-9E53-00AA00A216A1}");
    // The pin's mediums: a KSMULTIPLE_ITEM followed by its KSPIN_MEDIUMs, from the task allocator.
    virtual HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) = 0;
};

inline constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490);
inline constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492);

namespace fw::graph {

// The hardware identifiers of the devices present on the machine ("USB\VID_xxxx&PID_xxxx",
// "1394\...", "PCI\VEN_xxxx&DEV_xxxx"), upper case, in no fixed order: those that the system reports
// and those that plugged-in devices added. A device that leaves takes its own away again.
std::vector<std::string> PresentHardwareIds();
// One present device: the bus that lists it ("USB", "PCI", "1394"), its hardware identifier (upper
// case), and whether its node reports a problem (no driver has taken it).
struct PresentDevice {
    std::string enumerator;
    std::string hardware_id;
    bool problem = false;
};
std::vector<PresentDevice> PresentDevices();
// Each identifier is one device of the bus its prefix names. Returns a key for RemoveHardwareIds.
int AddHardwareIds(const std::vector<std::string>& ids, bool problem = false);
void RemoveHardwareIds(int key);

// The system's own video capture devices (V4L2) among the video inputs: off until the program turns
// them on, so that a test sees only the devices it plugs in. While on, each listing of the video
// inputs looks again and lists what came and forgets what went.
void EnableSystemVideoDevices(bool enabled);
void ScanSystemVideoDevices();
// Another kind of the system's video devices, listed beside V4L2's: `scan` lists what is present now
// and forgets what went, `clear` forgets all; both run under the listing's lock.
struct SystemVideoScanner {
    void (*scan)();
    void (*clear)();
};
void AddSystemVideoScanner(SystemVideoScanner scanner);

// The mediums of a device's pin other than the standard one; none for a pin without IKsPin.
std::vector<KSPIN_MEDIUM> PinMediums(IPin* pin);
// A medium block as KsQueryMediums answers it, for device pins to hand out.
HRESULT MakeMediumBlock(const std::vector<KSPIN_MEDIUM>& mediums, KSMULTIPLE_ITEM** block);

}  // namespace fw::graph
