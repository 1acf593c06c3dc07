#pragma once

// The MPEG demultiplexer's class ids and its private faces: the free-standing core that opens MPEG
// files by path (IMPEGDemux2), stream switching while the filter streams (IMPEGDemuxStreaming),
// transport-stream program choice (IMPEGDemuxDVB and the filter's extension of it), and the two
// faces of a source that is still being written.
//
// Times are signed 64-bit counts of 100 ns; kDemuxNoTime means "no time". A stream key holds the
// PES stream id in bits 0-7 and the sub-stream id of private stream 1 in bits 16-23 (0xA000BD is
// LPCM sub-stream 0xA0); key 0 is the container itself. Method order is fixed: callers in other
// modules call these faces by position.

#include <cstdint>

#include "platform/graph/types.h"
#include "platform/object/stream.h"

inline constexpr CLSID CLSID_TalverneMpegDemuxer = fw::MakeGuid("{D40E18E6-DC6D-4155-8B4A-5E6E1550C452}");
inline constexpr CLSID CLSID_DemuxPropertyPage = fw::MakeGuid("{018DEDB0-F4D2-11D7-82D7-00500448E469}");

// Input subtypes of the suite's own: program streams with LPCM audio (MPEG-2 and MPEG-1 defaults),
// and a second name for the transport stream.
inline constexpr GUID MEDIASUBTYPE_ProgramLpcmMpeg2 = fw::MakeGuid("{E5782BD0-D942-400D-A1EA-5CDFC0CC3EA2}");
inline constexpr GUID MEDIASUBTYPE_ProgramLpcmMpeg1 = fw::MakeGuid("{A0ED4E6E-14F1-4CF8-BF7A-2AB83923473A}");
inline constexpr GUID MEDIASUBTYPE_TransportAlias = fw::MakeGuid("{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}");
// The WAVE_FORMAT_MPEG payload subtype of MPEG audio.
inline constexpr GUID MEDIASUBTYPE_MpegAudioPayload = fw::MakeGuid("{00000050-0000-0010-8000-00AA00389B71}");

inline constexpr LONGLONG kDemuxNoTime = static_cast<LONGLONG>(0x8000000000000000ull);

// One program of a transport stream as the program table holds it; 940 bytes, handed out whole.
struct ProgramStreamPair {
    uint32_t pid;          // 0 ends the list
    uint32_t stream_type;  // 1, 2 video; 3, 4 MPEG audio; 0x81 AC-3
};
struct ProgramRecord {
    uint32_t program_number;
    uint32_t service_type;
    char service_name[256];  // cleaned 8-bit text, zero-terminated
    uint32_t free_ca_mode;
    uint32_t running;
    ProgramStreamPair streams[81];  // at most 80 filled
    uint32_t original_network_id;
    uint32_t transport_stream_id;
    uint32_t pmt_pid;  // 0 until the program's map was seen
    uint32_t teletext_pid;
    uint32_t reserved;
};
static_assert(sizeof(ProgramRecord) == 940);

// A client's sink for program descriptions: called on the parsing thread with (0, record, 0) when a
// program's description becomes available. The record is valid for the call only.
struct IDemuxProgramNotify : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{7B0C3E51-2A6F-4D0B-9E71-3C58A6D1F402}");
    virtual HRESULT OnProgram(DWORD reserved, const ProgramRecord* record, DWORD reserved2) = 0;
};

// The free-standing core. Slots 3-10 and 14 are serialised by the core's lock; 11-13 take none.
struct IMPEGDemux2 : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{58928540-F7E1-11D7-82D8-00500448E469}");

    // `flags` 0 opens for reading; any other value must have bit 1 set and opens for reading and
    // writing. E_INVALIDARG when the file cannot be opened.
    virtual HRESULT OpenFile(const char* file_name, DWORD flags, DWORD* stream_count) = 0;
    virtual HRESULT Close() = 0;
    // The stream at `index` (0 upwards): its key, media type (the caller frees the format block) and
    // first and last frame times. E_FAIL past the last stream.
    virtual HRESULT GetStreamDetails(DWORD index, DWORD* key, AM_MEDIA_TYPE* type, LONGLONG* first_time,
                                     LONGLONG* last_time) = 0;
    // Positions `key` on the frame covering `time`. `frame_flags` = temporal reference x 65536 + frame
    // type (1 I, 2 P, 3 B); `gop_start` is the time of the group that the frame needs.
    virtual HRESULT SeekFrame(DWORD key, LONGLONG time, DWORD* frame_flags, DWORD* size, LONG* time_offset,
                              LONGLONG* start, LONGLONG* end, LONGLONG* gop_start) = 0;
    // The next frame of `key`. `data` points into the core and is valid until the next call.
    virtual HRESULT GetNextFrame(DWORD key, DWORD* frame_flags, const BYTE** data, DWORD* length,
                                 LONG* time_offset, LONGLONG* start, LONGLONG* end) = 0;
    // Gives back the ring memory of an idle core on a file; it is taken again on the next use.
    virtual HRESULT ReleaseBuffers() = 0;
    virtual HRESULT GetFramePosition(DWORD key, ULONGLONG* position) = 0;
    virtual HRESULT OpenStreamFromStart(IStream* source, DWORD* stream_count) = 0;
    // S_OK once after each format change of `key`, else S_FALSE.
    virtual HRESULT FormatChanged(DWORD key) = 0;
    virtual HRESULT GetOpenGop(DWORD key, BOOL* open_gop) = 0;
    virtual HRESULT SetPrefillSize(DWORD bytes) = 0;
    // Tries transport stream, program stream, video and audio in turn, from byte `start_offset`.
    virtual HRESULT OpenStream(IStream* source, DWORD* stream_count, LONGLONG start_offset) = 0;
};

struct IMPEGDemuxStreaming : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{CCF62BDE-12AB-4D68-957F-EB4CC07C5FE1}");
    // From now on the demultiplexing thread feeds `key`.
    virtual HRESULT StartStream(DWORD key) = 0;
    // Ends the feeding and wakes any reader of `key`.
    virtual HRESULT StopStream(DWORD key) = 0;
};

// Program choice in a transport stream. PIDs of -1 mean "none"; E_FAIL for another container,
// VFW_E_WRONG_STATE where the parser must be idle and is not.
struct IMPEGDemuxDVB : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{29CE566A-0ECE-4C6B-B868-2C1AC42E4E8E}");
    virtual HRESULT GetProgramCount(LONG* count) = 0;
    virtual HRESULT GetProgram(LONG index, ProgramRecord* record) = 0;
    virtual HRESULT GetSelection(LONG* program_number, LONG* video_pid, LONG* audio_pid) = 0;
    virtual HRESULT SelectProgram(LONG program_number, LONG video_pid, LONG audio_pid) = 0;
    virtual HRESULT ResetProgramInfo() = 0;
    // With `enable`, the chosen program is also remultiplexed into a program stream written to `sink`.
    virtual HRESULT SetOutputSink(BOOL enable, ISequentialStream* sink) = 0;
    virtual HRESULT AddExtraPid(LONG pid) = 0;
    virtual HRESULT ClearExtraPids() = 0;
    // S_OK when the program information became complete within `timeout_ms`, else S_FALSE.
    virtual HRESULT WaitForProgramInfo(DWORD timeout_ms, LONG* count) = 0;
    virtual HRESULT SetProgramNotify(IDemuxProgramNotify* sink) = 0;
};

// The filter's face of the same id: the ten methods above, then its two optional output pins.
struct IMPEGDemuxDVBFilter : IMPEGDemuxDVB {
    using Parent = IMPEGDemuxDVB;
    // Adds the "TS-Data" pin that passes pushed transport-stream bytes on; VFW_E_INVALID_MEDIA_TYPE
    // for any other input.
    virtual HRESULT EnableTsPassthrough() = 0;
    // Adds the "ISO 13818-1" pin that carries the chosen program as a program stream.
    virtual HRESULT EnablePsMux() = 0;
};

// Growth notices from a source that is still being written; they arrive on the source's thread.
struct ISegmentNotification : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5C513B41-324A-408A-AF63-630EC9EE88F4}");
    // The first usable byte of the source moved forward by `bytes`.
    virtual HRESULT OnStartAdvanced(LONGLONG bytes) = 0;
    virtual HRESULT Reserved1(LONGLONG value) = 0;
    // Data before `time` is no longer available.
    virtual HRESULT OnEarliestAvailable(LONGLONG time, DWORD value1, DWORD value2) = 0;
    virtual HRESULT Reserved2(DWORD value1, DWORD value2, DWORD value3) = 0;
};

// A piece of a segmented source: bytes [first, last) and the times they cover.
struct ISourceSegment : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{3E9A4C17-55B2-4E08-8F3D-6A1B2C7D9E40}");
    virtual HRESULT GetByteRange(LONGLONG* first, LONGLONG* last) = 0;
    virtual HRESULT GetTimeRange(LONGLONG* first, LONGLONG* last) = 0;
};

// Asked of a source stream; nothing in this program serves it, but a source may.
struct ISegmentedSource : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{61068D88-45D6-4120-BF9B-0FE1E19629D7}");
    virtual LONG GetSegmentCount() = 0;
    virtual HRESULT GetSegment(LONG index, ISourceSegment** segment) = 0;
};

// The control of a graph filter named "AudioResampler", when a graph holds one.
struct IAudioResamplerControl : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8C1B48A1-EF8E-4A60-8AF3-9235FACD9B11}");
    // Parameter 1 is the output sample rate, 2 the input sample rate; 5 set to 1 switches resampling on.
    virtual HRESULT SetParameter(LONG id, LONG value) = 0;
};
