#pragma once

// The plain records and constants of the filter-graph layer: times, states, directions, the media type
// record and the structures that pins, allocators and the mapper pass around.

#include <cstdint>

#include "platform/graph/com.h"

// Stream and clock times are REFERENCE_TIME, in units of 100 ns.
using REFTIME = double;  // seconds, as the automation interfaces count
using OAFilterState = LONG;
using OAEVENT = LONG_PTR;
using OAHWND = LONG_PTR;
using HSEMAPHORE = LONG_PTR;
using HEVENT = LONG_PTR;

constexpr REFERENCE_TIME UNITS = 10000000;
constexpr REFERENCE_TIME MILLISECONDS = 10000;
constexpr REFERENCE_TIME MAX_TIME = 0x7FFFFFFFFFFFFFFFLL;

enum FILTER_STATE : LONG { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION : LONG { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

constexpr int MAX_PIN_NAME = 128;
constexpr int MAX_FILTER_NAME = 128;

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;  // allocated with CoTaskMemAlloc, owned by the record
};

// Frees the format block and the unknown of a media type, leaving the record empty.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a media type made by CreateMediaType or handed out by an enumerator.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy: the target gets its own format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
// Allocates a zeroed format block of `size` bytes for `mt`; nullptr when memory is short.
BYTE* AllocFormatBlock(AM_MEDIA_TYPE& mt, ULONG size);

struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

struct IBaseFilter;
struct IFilterGraph;
struct IPin;

struct PIN_INFO {
    IBaseFilter* pFilter;  // counted reference: the caller releases it
    PIN_DIRECTION dir;
    WCHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    WCHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // counted reference or null: the caller releases it
};

enum QualityMessageType { Famine = 0, Flood = 1 };

struct Quality {
    QualityMessageType Type;
    LONG Proportion;  // 1000 = keep the rate, below it = send less
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

// Sample properties of IMediaSample2.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};

constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x01;
constexpr DWORD AM_SAMPLE_PREROLL = 0x02;
constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x04;
constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x08;
constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;
constexpr DWORD AM_STREAM_MEDIA = 0;
constexpr DWORD AM_STREAM_CONTROL = 1;

// Flags of IMemAllocator::GetBuffer.
constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
constexpr DWORD AM_GBF_NOWAIT = 4;
constexpr DWORD AM_GBF_NODDSURFACELOCK = 8;

// Seeking.
enum AM_SEEKING_SEEKING_FLAGS : DWORD {
    AM_SEEKING_NoPositioning = 0,
    AM_SEEKING_AbsolutePositioning = 0x1,
    AM_SEEKING_RelativePositioning = 0x2,
    AM_SEEKING_IncrementalPositioning = 0x3,
    AM_SEEKING_PositioningBitsMask = 0x3,
    AM_SEEKING_SeekToKeyFrame = 0x4,
    AM_SEEKING_ReturnTime = 0x8,
    AM_SEEKING_Segment = 0x10,
    AM_SEEKING_NoFlush = 0x20
};

enum AM_SEEKING_SEEKING_CAPABILITIES : DWORD {
    AM_SEEKING_CanSeekAbsolute = 0x1,
    AM_SEEKING_CanSeekForwards = 0x2,
    AM_SEEKING_CanSeekBackwards = 0x4,
    AM_SEEKING_CanGetCurrentPos = 0x8,
    AM_SEEKING_CanGetStopPos = 0x10,
    AM_SEEKING_CanGetDuration = 0x20,
    AM_SEEKING_CanPlayBackwards = 0x40,
    AM_SEEKING_CanDoSegments = 0x80,
    AM_SEEKING_Source = 0x100
};

// Filter mapper records.
constexpr DWORD MERIT_PREFERRED = 0x800000;
constexpr DWORD MERIT_NORMAL = 0x600000;
constexpr DWORD MERIT_UNLIKELY = 0x400000;
constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

struct REGPINTYPES {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
    CLSID clsMedium;
    DWORD dw1;
    DWORD dw2;
};

constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

struct REGFILTERPINS {
    const WCHAR* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
};

struct REGFILTERPINS2 {
    DWORD dwFlags;
    UINT cInstances;
    UINT nMediaTypes;
    const REGPINTYPES* lpMediaType;
    UINT nMediums;
    const REGPINMEDIUM* lpMedium;
    const CLSID* clsPinCategory;
};

struct REGFILTER2 {
    DWORD dwVersion;  // 1: rgPins, 2: rgPins2
    DWORD dwMerit;
    ULONG cPins;
    union {
        const REGFILTERPINS* rgPins;
        const REGFILTERPINS2* rgPins2;
    };
};

struct REGFILTER {
    CLSID Clsid;
    LPWSTR Name;  // allocated with CoTaskMemAlloc together with the record
};

// Filter setup records that a module publishes for its filters.
struct AMOVIESETUP_MEDIATYPE {
    const CLSID* clsMajorType;
    const CLSID* clsMinorType;
};
struct AMOVIESETUP_PIN {
    const WCHAR* strName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    const CLSID* clsConnectsToFilter;
    const WCHAR* strConnectsToPin;
    UINT nMediaTypes;
    const AMOVIESETUP_MEDIATYPE* lpMediaType;
};
struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};

// Flags of IFilterMapper2::RegisterFilter and the misc-flags interface.
constexpr DWORD AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1;
constexpr DWORD AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2;

// Flags of IFilterGraph2::RenderEx.
constexpr DWORD AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 0x1;

// External device control.
constexpr LONG ED_BASE = 0x1000;
constexpr LONG ED_RAW_EXT_DEV_CMD = 5016;
constexpr LONG ED_MODE_PLAY = ED_BASE + 0xC8;
constexpr LONG ED_MODE_STOP = ED_BASE + 0xC9;
constexpr LONG ED_MODE_FREEZE = ED_BASE + 0xCA;
constexpr LONG ED_MODE_FF = ED_BASE + 0xCC;
constexpr LONG ED_MODE_REW = ED_BASE + 0xCD;
constexpr LONG ED_MODE_RECORD = ED_BASE + 0xCE;
constexpr LONG ED_MODE = ED_BASE + 0xDB;
constexpr LONG ED_MODE_STEP_FWD = ED_BASE + 0xD0;
constexpr LONG ED_MODE_RECORD_FREEZE = 4904;
constexpr LONG ED_MODE_STEP_REV = 4905;
constexpr LONG ED_MODE_PLAY_FASTEST_FWD = 5029;
constexpr LONG ED_MODE_PLAY_SLOWEST_FWD = 5030;
constexpr LONG ED_MODE_PLAY_FASTEST_REV = 5031;
constexpr LONG ED_MODE_PLAY_SLOWEST_REV = 5032;
constexpr LONG ED_MEDIA_SPIN_UP = ED_BASE + 0x82;
constexpr LONG ED_MEDIA_UNLOAD = ED_BASE + 0x84;
constexpr LONG ED_DEVCAP_TIMECODE_READ = ED_BASE + 0x19;
constexpr LONG ED_FORMAT_SMPTE_30 = 4502;
constexpr LONG ED_FORMAT_SMPTE_30DROP = 4503;
constexpr LONG ED_FORMAT_SMPTE_25 = 4504;
constexpr LONG ED_FORMAT_SMPTE_24 = 4505;
constexpr LONG ED_DEVCAP_DEVICE_TYPE = ED_BASE + 0x2D;
constexpr LONG ED_DEVTYPE_VCR = ED_BASE + 0x2E;
constexpr LONG ED_DEVTYPE_CAMERA = ED_BASE + 0x3D;
constexpr LONG ED_TRANSBASIC_INPUT_SIGNAL = 5036;
constexpr LONG ED_TRANSBASIC_OUTPUT_SIGNAL = 5037;
constexpr LONG ED_TRANSBASIC_SIGNAL_525_60_SD = 5038;
constexpr LONG ED_TRANSBASIC_SIGNAL_625_50_SD = 5040;
constexpr LONG ED_TRANSBASIC_SIGNAL_MPEG2TS = 5042;

// Video window and full screen.
constexpr LONG OATRUE = -1;
constexpr LONG OAFALSE = 0;

// Flags of IMediaEventEx::SetNotifyFlags.
constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// Flags of ICaptureGraphBuilder2::FindInterface and friends.
enum AM_STREAM_INFO_FLAGS { AM_STREAM_INFO_START_DEFINED = 1, AM_STREAM_INFO_STOP_DEFINED = 2 };
