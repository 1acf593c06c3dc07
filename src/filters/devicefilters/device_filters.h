#pragma once

// The filters that the hardware-encoder capture devices' drivers bring along, as one loadable
// module: the USB box's demultiplexer with its control interface, the stream flow-control filter and
// the MPEG boxes' splitters. The demultiplexers are the program's MPEG demultiplexer under the
// devices' class ids.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::devicefilters {

// The box demultiplexer: the box's MPEG stream on input 0, video on output 0, audio on output 1.
inline constexpr CLSID CLSID_BoxDemultiplexer = MakeGuid("{5E35D25A-E088-48C5-A229-804306F9DEEF}");

// A program-stream file it reads itself (a movie played out to the box) it also passes on as read, as
// its last output "Program", for the box's decoder.
// Its control: (item, value, reserved 0, out values or null). Items: 14 start of a preview, 15 the
// stream's status into two values (data arrived since the last read, error level), 16 the 525-line
// picture, 17 the sound's sample rate in Hz, 19 a restart of the stream, 23 a reset before the file
// is read from another place.
struct IBoxDemuxControl : IUnknown {
    static constexpr IID kIid = MakeGuid("{D9FB2240-687A-11D4-BFB1-00105AA805C4}");
    virtual HRESULT Control(LONG item, LONG value, LONG reserved, LONG* out) = 0;
};
enum BoxDemuxItem : LONG {
    kBoxPreviewStart = 14,
    kBoxStatus = 15,
    kBoxNtsc = 16,
    kBoxSampleRate = 17,
    kBoxRestart = 19,
    kBoxReset = 23,
};

// The stream flow-control filter: passes an MPEG elementary stream through as it comes; the fourth
// method switches the flow on (1) or off (0).
inline constexpr CLSID CLSID_StreamFlowControl = MakeGuid("{27DB6B94-6FC5-436B-8D79-4CA395A6EEB0}");
struct IStreamFlowControl : IUnknown {
    static constexpr IID kIid = MakeGuid("{5EEF6A27-477B-4E92-BA84-2F194C37ABD8}");
    virtual HRESULT Reserved1() = 0;
    virtual HRESULT Reserved2() = 0;
    virtual HRESULT Reserved3() = 0;
    virtual HRESULT SetFlowControl(LONG enable) = 0;
};

// The MPEG boxes' splitters (one class per box): the program stream on input 0, the MPEG video and
// MPEG audio on two outputs.
inline constexpr CLSID CLSID_PelkoBSplitter = MakeGuid("{23D1F3A5-6B65-417C-A6AA-CE9F89D211F5}");
inline constexpr CLSID CLSID_WickamSplitter = MakeGuid("{90263B81-B38F-4CE3-AFDD-959099752230}");
inline constexpr CLSID CLSID_ClipcaseBSplitter = MakeGuid("{64143E79-DBA1-4334-9A92-B0B77DAE0877}");

// The MicroMV camcorder's demultiplexer: the camcorder's transport stream on input 0, video on output 0,
// sound on output 1; item 14 of its control (the box demultiplexer's interface, whose items are its own) with
// value 1 adds the transport stream passed on unchanged as output 2.
inline constexpr CLSID CLSID_MicroMvDemux = MakeGuid("{AD119551-E651-4587-823E-B0AC997984AD}");
inline constexpr LONG kMicroMvPassThrough = 14;

// The MicroMV video repairer: MPEG-2 video on input 0 passed on to output 0, each sample marked as a
// discontinuity where its time stamps run backwards, so that the multiplexer starts the stream anew.
inline constexpr CLSID CLSID_KivRepair = MakeGuid("{D881D0B9-1353-473E-B2D8-82B8917B2DB3}");

// "TlvnDeviceFilters.ax".
const ModuleRecord& DeviceFiltersModule();

}  // namespace fw::devicefilters
