#pragma once

// The KAL core: the hardware abstraction layer's file-reading server. It opens a media file, lists
// its streams, and reads samples by number from one of them, describing each stream by numbered
// properties answered as doubles. The program's file sample providers read AVI and WAVE files
// through it; a DV stream interleaved with its sound also offers that sound as a 16-bit PCM stream.
//
// Objects belong to one thread at a time; the providers serialise their use.

#include <cstdint>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace fw::kal {

inline constexpr CLSID kCoreClsid = MakeGuid("{D7169821-5F1C-11D1-9854-00AA00AE68A1}");
// The core object's own interface, which the application holds it by for the run; it answers
// IKalCore through QueryInterface.
inline constexpr IID kCoreObjectIid = MakeGuid("{D7169820-5F1C-11D1-9854-00AA00AE68A1}");

// Stream types.
inline constexpr GUID kVideoStreamType = MakeGuid("{630E5ED7-7AE2-11D1-9877-00AA00AE68A1}");
inline constexpr GUID kAudioStreamType = MakeGuid("{630E5ED8-7AE2-11D1-9877-00AA00AE68A1}");

// Stream properties, each answered as a double.
inline constexpr GUID kPropWidth = MakeGuid("{EA81D743-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kPropHeight = MakeGuid("{EA81D744-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kPropBits = MakeGuid("{EA81D745-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kPropChannels = MakeGuid("{EA81D746-93FA-11D1-A40C-00AA0035CA76}");
// The video FOURCC as a number, or the audio format tag.
inline constexpr GUID kPropCompression = MakeGuid("{EA81D742-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kPropSamplesPerSecond = MakeGuid("{EA81D741-93FA-11D1-A40C-00AA0035CA76}");
inline constexpr GUID kPropDuration = MakeGuid("{A53FCC10-A9F8-11D1-A434-00AA0035CA76}");  // 100 ns
inline constexpr GUID kPropRateDenominator = MakeGuid("{9F4A9310-0792-11D2-9915-00AA00AE68A1}");
inline constexpr GUID kPropRateNumerator = MakeGuid("{9F4A9311-0792-11D2-9915-00AA00AE68A1}");
inline constexpr GUID kPropBytesPerFrame = MakeGuid("{C0172BD1-FFD8-11D1-AE1F-00104B703368}");
// Picture width / height; answered only by streams that state it.
inline constexpr GUID kPropAspectRatio = MakeGuid("{B09E3133-9BCD-11D1-AB46-00AA002D56B9}");
// A file property: how the file is shared with writers (0: readers only).
inline constexpr GUID kFileShareMode = MakeGuid("{75D79BB0-96F5-11D1-A40E-00AA0035CA76}");

struct IKalSample;
struct IKalPosition;
struct IKalStreamEnum;
struct IKalStreamItem;
struct IKalStream;

// The core object: opens files.
struct IKalCore : IUnknown {
    static constexpr IID kIid = MakeGuid("{DD43A462-BD09-11D2-99DA-00AA00AE68A1}");
    // `path` is UTF-16; `iid` is IKalFile's. The file stays open while the interface lives.
    virtual HRESULT OpenFile(const char16_t* path, REFIID iid, void** file) = 0;
};

struct IKalFile : IUnknown {
    static constexpr IID kIid = MakeGuid("{C13B44F5-9E08-11D1-9892-00AA00AE68A1}");
    // E_INVALIDARG for an unknown property.
    virtual HRESULT SetProperty(REFGUID property, double value) = 0;
    // Called once after the properties are set: reads the file's index.
    virtual HRESULT Prepare() = 0;
    virtual HRESULT EnumStreams(IKalStreamEnum** streams) = 0;
    // The stream an item named, with the item's third value passed back unchanged.
    virtual HRESULT CreateStream(REFGUID stream_id, IKalStream** stream, DWORD value) = 0;
};

struct IKalStreamEnum : IUnknown {
    static constexpr IID kIid = MakeGuid("{6A0B5F21-3C47-4E8D-9A1B-2F7C8D4E5A61}");
    virtual HRESULT First() = 0;
    virtual HRESULT Next() = 0;
    // Non-zero when the walk is done.
    virtual BOOL IsDone() = 0;
    virtual HRESULT GetItem(IKalStreamItem** item) = 0;
};

struct IKalStreamItem : IUnknown {
    static constexpr IID kIid = MakeGuid("{6A0B5F22-3C47-4E8D-9A1B-2F7C8D4E5A61}");
    virtual HRESULT GetInfo(GUID* stream_type, GUID* stream_id, DWORD* value) = 0;
};

// A stream answers its properties and, through QueryInterface, IKalReader and IKalAllocator.
struct IKalStream : IUnknown {
    static constexpr IID kIid = MakeGuid("{6A0B5F23-3C47-4E8D-9A1B-2F7C8D4E5A61}");
    // E_INVALIDARG for a property the stream does not state; `*value` is untouched then.
    virtual HRESULT GetProperty(REFGUID property, double* value) = 0;
};

// Reads samples; also answers IKalTimeConvert.
struct IKalReader : IUnknown {
    static constexpr IID kIid = MakeGuid("{DD43A461-BD09-11D2-99DA-00AA00AE68A1}");
    virtual HRESULT GetPosition(IKalPosition** position) = 0;
};

struct IKalTimeConvert : IUnknown {
    static constexpr IID kIid = MakeGuid("{664827E1-6BED-11D1-9866-00AA00AE68A1}");
    // A sample number in, its start time (100 ns) out, in place. E_INVALIDARG for a negative number.
    virtual HRESULT SampleToTime(int64_t* value) = 0;
};

struct IKalPosition : IUnknown {
    static constexpr IID kIid = MakeGuid("{6A0B5F24-3C47-4E8D-9A1B-2F7C8D4E5A61}");
    // A time in 100 ns, as two halves, low first.
    virtual HRESULT SetPosition(DWORD low, DWORD high) = 0;
    // One sample at the position: a video frame whole, or for sound as many whole sample frames as
    // the buffer holds from there. E_OUTOFMEMORY when a video frame is larger than the buffer;
    // S_FALSE with nothing read at the end of the stream.
    virtual HRESULT ReadSample(IKalSample* sample) = 0;
};

struct IKalAllocator : IUnknown {
    static constexpr IID kIid = MakeGuid("{2F11DAD2-7557-11D1-9872-00AA00AE68A1}");
    virtual HRESULT CreateSample(IKalSample** sample) = 0;
};

// A sample object over the caller's memory.
struct IKalSample : IUnknown {
    static constexpr IID kIid = MakeGuid("{6A0B5F25-3C47-4E8D-9A1B-2F7C8D4E5A61}");
    virtual HRESULT GetPointer(BYTE** data) = 0;
    virtual LONG GetActualLength() = 0;
    virtual HRESULT SetPointer(BYTE* data) = 0;
    virtual HRESULT SetBuffer(BYTE* data) = 0;
    virtual HRESULT SetSize(LONG size) = 0;
    virtual HRESULT SetActualLength(LONG length) = 0;
};

}  // namespace fw::kal
