#pragma once

// The demultiplexer core: it takes one source of MPEG data (a file stream, the filter's reader
// stream, any stream a client hands in, or bytes pushed in through Write), finds out what container it
// is, finds the elementary streams and feeds each one's bytes to its frame parser.
//
// The core is itself an elementary stream: key 0, the container as a whole, and for a bare
// elementary stream the only stream there is. It is also the program-stream parser, and the
// receiver of routed packets for every container (OnPacket).
//
// Three ways of use: pull access by frames and times (IMPEGDemux2); push delivery while a filter
// streams (IMPEGDemuxStreaming, StartDemultiplexing and StopDemultiplexing), with one
// demultiplexing thread feeding the streams that are switched on; and program choice in transport
// streams (IMPEGDemuxDVB, which only the filter hands out).
//
// Locks, outermost first: the core's lock (interface methods), a stream's lock, a ring's lock.
// Close must come before the last Release, so that the stream list and a transport-stream parser
// are freed.

#include <cstdint>
#include <mutex>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/byte_ring.h"
#include "filters/demux/elementary_stream.h"
#include "filters/demux/system_parser.h"
#include "filters/demux/time_seek.h"

namespace fw::demux {

class CMPEGTransportStreamParser;

// The core's input ring as the filter and the free-standing cores use it.
inline constexpr uint32_t kDefaultInputRing = 0x200000;

class CDemultiplexer : public CElementaryStream,
                       public CMPEGSystemParser,
                       public SeekHost,
                       public IMPEGDemux2,
                       public IMPEGDemuxStreaming,
                       public IMPEGDemuxDVB {
public:
    explicit CDemultiplexer(uint32_t ring_capacity = kDefaultInputRing);
    ~CDemultiplexer() override;

    // One count for every face; answers IMPEGDemux2 and IMPEGDemuxStreaming only (IMPEGDemuxDVB is
    // reached through the filter).
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return CElementaryStream::AddRef(); }
    ULONG Release() override { return CElementaryStream::Release(); }

    // IStream: the pull read by the selected stream's frame parser, or the raw read of packet
    // payload while a demultiplexing thread is set up; Seek repositions the source and the parser.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    // Opens `source` (null in push mode) as container `kind`; with `scan`, reads the first and last
    // time stamps, discovering the streams on the way.
    virtual HRESULT Open(IStream* source, uint32_t kind, BOOL scan, uint64_t start_offset);

    // CMPEGSystemParser
    uint32_t ReadChunkSize() override;
    // A PES packet whose header has been read: routes its payload to the stream of `key`, creating
    // the stream at first sight. Times in 100 ns; `position` is the packet's start code.
    void OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) override;

    // IMPEGDemux2
    HRESULT OpenFile(const char* file_name, DWORD flags, DWORD* stream_count) override;
    HRESULT Close() override;
    HRESULT GetStreamDetails(DWORD index, DWORD* key, AM_MEDIA_TYPE* type, LONGLONG* first_time,
                             LONGLONG* last_time) override;
    HRESULT SeekFrame(DWORD key, LONGLONG time, DWORD* frame_flags, DWORD* size, LONG* time_offset,
                      LONGLONG* start, LONGLONG* end, LONGLONG* gop_start) override;
    HRESULT GetNextFrame(DWORD key, DWORD* frame_flags, const BYTE** data, DWORD* length, LONG* time_offset,
                         LONGLONG* start, LONGLONG* end) override;
    HRESULT ReleaseBuffers() override;
    HRESULT GetFramePosition(DWORD key, ULONGLONG* position) override;
    HRESULT OpenStreamFromStart(IStream* source, DWORD* stream_count) override;
    HRESULT FormatChanged(DWORD key) override;
    HRESULT GetOpenGop(DWORD key, BOOL* open_gop) override;
    HRESULT SetPrefillSize(DWORD bytes) override;
    HRESULT OpenStream(IStream* source, DWORD* stream_count, LONGLONG start_offset) override;

    // IMPEGDemuxStreaming
    HRESULT StartStream(DWORD key) override;
    HRESULT StopStream(DWORD key) override;

    // IMPEGDemuxDVB: forwarded to the transport-stream parser; E_FAIL for another container.
    HRESULT GetProgramCount(LONG* count) override;
    HRESULT GetProgram(LONG index, ProgramRecord* record) override;
    HRESULT GetSelection(LONG* program_number, LONG* video_pid, LONG* audio_pid) override;
    HRESULT SelectProgram(LONG program_number, LONG video_pid, LONG audio_pid) override;
    HRESULT ResetProgramInfo() override;
    HRESULT SetOutputSink(BOOL enable, ISequentialStream* sink) override;
    HRESULT AddExtraPid(LONG pid) override;
    HRESULT ClearExtraPids() override;
    HRESULT WaitForProgramInfo(DWORD timeout_ms, LONG* count) override;
    HRESULT SetProgramNotify(IDemuxProgramNotify* sink) override;

    // StreamOwner and SeekHost: what the streams and the time seeks need of the core.
    HRESULT SeekSource(int64_t move, DWORD origin, uint64_t* new_position) override;
    // The seek dispatcher: by container kind, the frame of `key` that covers `time`.
    HRESULT SeekStream(int64_t time, uint32_t key, FrameState* state) override;
    // While a stream probes itself in a program stream: the packets the system parser selects.
    void SelectForProbe(uint32_t key) override;
    void SetScanLimit(int64_t limit) override;
    CBitstreamParser* ContainerParser() override { return _parser; }
    uint64_t StartOffset() override { return _start_offset; }
    uint64_t StreamingStart() override { return _streaming_start; }
    IStream* Source() override { return _source; }
    CMPEGSystemParser* SystemParser() override { return this; }
    uint64_t SourceSize() override { return _source_size; }
    void SetSourceSize(uint64_t size) override { _source_size = size; }
    bool TakeStartMoved() override;

    // A stream of `key` with a parser for `kind` (0 audio, 1 video, 5 program, 6 transport) and
    // `sub_kind` (audio: 2 AC-3, 4 LPCM, else MPEG audio); key 0 turns the core's own stream into
    // it. Null when memory is short.
    CElementaryStream* CreateStream(uint32_t key, uint32_t kind, uint32_t sub_kind);
    // Starts the demultiplexing thread (program and transport streams only); E_FAIL when it
    // cannot be created.
    HRESULT StartDemultiplexing();
    // Stops every stream and the thread; with `wait` joins it. S_OK only when a thread was joined.
    HRESULT StopDemultiplexing(BOOL wait);
    // Takes back ring memory given away by ReleaseBuffers.
    void Prepare();
    // Pushed data has ended: what the input holds is still parsed and handed out, then the streams
    // come to their end. Nothing for a core that reads a source.
    void EndPushedData();
    // The first usable source byte moves forward by `bytes` (a growing source dropped its start).
    void AddStartOffset(uint64_t bytes);
    // Formats of streams that no scan can discover (pushed data, transport streams).
    void SetPushedAudioFormat(uint32_t key, uint32_t layer, uint32_t mode, uint32_t sample_rate,
                              uint32_t bit_rate, uint32_t format_code);
    void SetPushedVideoFormat(uint32_t key, uint32_t width, uint32_t height, uint32_t aspect_x,
                              uint32_t aspect_y, uint32_t rate_numerator, uint32_t rate_denominator,
                              uint32_t bit_rate, uint32_t profile, uint32_t level);

    CElementaryStream* Streams() const { return _streams; }
    uint32_t ContainerKind() const { return _info.kind; }
    // Whether the source is a file stream opened by OpenFile.
    bool SourceIsFile() const;

private:
    // The parts of Read.
    HRESULT RawRead(void* buffer, ULONG count, ULONG* read);
    HRESULT PullRead(void* buffer, ULONG count, ULONG* read);
    // Media type of a stream information record, as GetStreamDetails hands it out.
    static HRESULT BuildMediaType(const StreamInfo& info, AM_MEDIA_TYPE* type);
    CMPEGTransportStreamParser* TransportParser() const;
    CElementaryStream* FindStream(uint32_t key);
    // E_FAIL for another container, VFW_E_WRONG_STATE when `need_idle` and the parser runs.
    HRESULT CheckTransport(bool need_idle);

    CElementaryStream* _streams = nullptr;  // head of the stream list
    IStream* _source = nullptr;             // one reference; null in push mode
    HRESULT _last_result = S_OK;
    std::recursive_mutex _lock;
    uint32_t _selected_key = 0;
    uint32_t _packet_remainder = 0;
    bool _end_code_written = false;
    uint64_t _ring_base = 0;
    bool _needs_reprime = true;
    ISequentialStream* _output_sink = nullptr;  // not held
    uint32_t _prefill = 0;
    uint64_t _source_size = 0;
    uint64_t _start_offset = 0;
    bool _start_moved = false;
    uint64_t _streaming_start = 0;
    ByteRing _input_ring;
    CBitstreamParser* _parser = nullptr;  // the parser that reads the source; may be this object
};

}  // namespace fw::demux
