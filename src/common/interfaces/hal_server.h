#pragma once

// The hardware-abstraction server of the maker's capture and playback boards: an in-process server
// whose root lists the boards and makes their objects. Every object (the system, the capture
// control, its units and streams, file sources, devices) answers one object interface of typed
// parameters named by GUID; values are doubles, times 64-bit counts of 100 ns. The capture control,
// units and streams are sub-objects of the system. Playback adds edit lists of segments, each
// segment heading a file source.
//
// System states: 0 closed, 1 initialised (lists and formats may change), 2 running, 3 paused (cued),
// 4 stopped.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace hal {

// The root: CLSID of the server and its interface. The server is the KAL core; it drives the
// boards through the board driver installed beside it, whose class answers the same root interface.
inline constexpr CLSID kClsidRoot = fw::MakeGuid("{D7169821-5F1C-11D1-9854-00AA00AE68A1}");
inline constexpr CLSID kClsidBoardDriver = fw::MakeGuid("{3C9E6A10-7B2D-4E51-A8F3-5D0C1B2A3E47}");
// The playback root, made as IUnknown and used like the root.
inline constexpr CLSID kClsidPlaybackRoot = fw::MakeGuid("{F060AD3F-EE35-11D1-8158-008048E81E45}");

// System states.
inline constexpr int kStateClosed = 0, kStateInitialised = 1, kStateRunning = 2, kStatePaused = 3,
                     kStateStopped = 4;
// Attachment directions.
inline constexpr int kCapture = 0, kPlayback = 1;

// Results.
inline constexpr HRESULT kWrongState = MakeHResult(0xA200800A);    // parameter refused in this state
inline constexpr HRESULT kStatePending = MakeHResult(0x22008006);  // state change still pending
inline constexpr HRESULT kTimeout = MakeHResult(0xA2008001);
inline constexpr HRESULT kNoObject = MakeHResult(0xA2008005);
inline constexpr HRESULT kSegmentRefused = MakeHResult(0xA3008001);

}  // namespace hal

struct IKALParameterInfo : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169822-5F1C-11D1-9854-00AA00AE68A1}");
    // The range of a parameter; the zero arguments are reserved.
    virtual HRESULT GetRange(REFGUID id, int reserved1, int reserved2, double* minimum, double* maximum,
                             int reserved3) = 0;
};

struct IKALStateBlock : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169823-5F1C-11D1-9854-00AA00AE68A1}");
    // One entry: the parameter `id` of the sub-object of class `object_class` at `index` (-1: every
    // object of the class) takes `value` when the block is applied.
    virtual HRESULT SetEntry(REFGUID object_class, int index, REFGUID id, double value) = 0;
};

struct IKALObject : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169824-5F1C-11D1-9854-00AA00AE68A1}");
    virtual HRESULT GetParameterInfo(IKALParameterInfo** info) = 0;
    virtual HRESULT CreateStateBlock(IKALStateBlock** block) = 0;
    // Sets every entry of the block at once; the first refused entry's result.
    virtual HRESULT ApplyStateBlock(IKALStateBlock* block) = 0;
    // `size` is the buffer's size in characters on entry, the text's length on return.
    virtual HRESULT GetStringParameter(REFGUID id, char16_t* buffer, ULONG* size) = 0;
    virtual HRESULT GetParameter(REFGUID id, double* value) = 0;
    virtual HRESULT SetStringParameter(REFGUID id, const char16_t* text) = 0;
    virtual HRESULT SetParameter(REFGUID id, double value) = 0;
    // The state; waits up to `wait` (100-ns units, -1 for ever) for a pending change to finish.
    virtual HRESULT GetState(int* state, int64_t wait) = 0;
    virtual HRESULT Prepare() = 0;
    virtual HRESULT Halt() = 0;
    // On the system: the start and end of fast seek.
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetSubObject(REFGUID object_class, IUnknown** object, int index) = 0;
    virtual HRESULT Attach(int direction, REFGUID instance, unsigned index, int* cookie) = 0;
    virtual HRESULT Detach(int cookie) = 0;
    virtual HRESULT SetState(int state) = 0;
};

struct IKALDevice : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169825-5F1C-11D1-9854-00AA00AE68A1}");
    virtual HRESULT GetIds(GUID* device_class, GUID* instance, unsigned* index) = 0;
};

struct IKALDeviceEnum : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169826-5F1C-11D1-9854-00AA00AE68A1}");
    virtual HRESULT Reset() = 0;
    virtual HRESULT Next() = 0;
    // S_OK while an entry is current, S_FALSE past the last.
    virtual HRESULT IsDone() = 0;
    virtual HRESULT Current(IKALDevice** device) = 0;
};

struct IKALRoot : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{D7169820-5F1C-11D1-9854-00AA00AE68A1}");
    virtual HRESULT EnumDevices(IKALDeviceEnum** devices) = 0;
    virtual HRESULT CreateObject(REFGUID object_class, IUnknown** object, int index) = 0;
    // On the playback root: a file source of class `object_class`.
    virtual HRESULT CreateFileSource(REFGUID object_class, IKALObject** source) = 0;
};

struct IKALSegment : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{FA9EB241-DF7F-11D1-8158-008048E81E45}");
    virtual HRESULT AddHead(IKALObject* file_source) = 0;
};

struct IKALEditList : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{FA9EB240-DF7F-11D1-8158-008048E81E45}");
    virtual HRESULT CreateSegment(IKALSegment** segment) = 0;
    virtual HRESULT AddSegment(IKALSegment* segment) = 0;
    virtual HRESULT RemoveSegment(IKALSegment* segment) = 0;
    // The segment at `*position` (0 for the first), advancing `*position`; S_FALSE past the last.
    virtual HRESULT GetNext(int64_t* position, IKALSegment** segment) = 0;
    // `*error` is set (and S_FALSE returned) when the segment cannot be played.
    virtual HRESULT PreCheck(IKALSegment* segment, IUnknown** error) = 0;
    virtual HRESULT CheckRealtime(IUnknown** error) = 0;
};

struct IKALClock : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{664827E2-6BED-11D1-9866-00AA00AE68A1}");
    virtual HRESULT GetTime(int64_t* time) = 0;
};

struct IKALTimeStamp : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{664827E0-6BED-11D1-9866-00AA00AE68A1}");
    virtual HRESULT SetTimeStamp(int64_t start, int64_t end) = 0;
};

struct IKALBuffer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B0399C45-A878-11D1-98A8-00AA00AE68A1}");
    virtual HRESULT GetPointer(BYTE** data) = 0;
    virtual HRESULT GetSize(long* bytes) = 0;
};

// Sinks the system and the video stream call through their connection points.
struct IHALSinkDroppedData : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{FE8BA0C0-DEB7-11D1-8158-008048E81E45}");
    virtual HRESULT DroppedSampes(long video, long audio, long other) = 0;
};

struct IKALSinkBuffer : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B0399C44-A878-11D1-98A8-00AA00AE68A1}");
    virtual HRESULT OnBuffer(IKALBuffer* buffer) = 0;
};
