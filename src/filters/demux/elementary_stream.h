#pragma once

// The per-stream object of the demultiplexer: a payload queue, the frame parser that cuts it into
// frames, the stream's format (StreamInfo), the frame read last and a small memory of seek points.
// The demultiplexer itself is one too (key 0, the container as a whole).

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <memory>

#include "filters/demux/bitstream_parser.h"
#include "filters/demux/byte_ring.h"
#include "platform/graph/formats.h"
#include "platform/object/stream.h"
#include "platform/system/sync.h"

namespace fw::demux {

class CMPEGSystemParser;

// Container and stream kinds.
namespace kind {
inline constexpr uint32_t kAudio = 0;
inline constexpr uint32_t kVideo = 1;
inline constexpr uint32_t kProgram = 5;
inline constexpr uint32_t kTransport = 6;
}  // namespace kind

// Format codes.
namespace format {
inline constexpr uint32_t kMpeg1 = 0;       // video MPEG-1, audio MPEG-1
inline constexpr uint32_t kMpeg2 = 1;       // video MPEG-2, audio at the lower sampling rates
inline constexpr uint32_t kAc3 = 2;
inline constexpr uint32_t kUnknown = 3;
inline constexpr uint32_t kLpcm = 4;
}  // namespace format

// The format record of a stream, exchanged by size.
struct StreamInfo {
    uint32_t size;  // must be kStreamInfoSize
    uint32_t kind;
    uint32_t width, height;
    uint32_t bit_rate;  // bit/s
    uint32_t rate_numerator, rate_denominator;
    uint32_t reserved0;
    int64_t first_time, last_time;
    WAVEFORMATEX wave_format;  // AC-3, LPCM: format tag and extra size 0
    uint8_t reserved1[10];
    MPEG1WAVEFORMAT mpeg_audio;  // MPEG audio only
    uint32_t format_code;
    uint32_t start_time_code;
    uint32_t profile, level;
    uint32_t aspect_x, aspect_y;
    uint32_t header_length;
    uint8_t header[1024];  // the latest sequence header with its extensions
    uint8_t reserved2[4108];
    uint32_t progressive_sequence;
    uint32_t top_field_first;
    uint32_t reserved3;
};
inline constexpr uint32_t kStreamInfoSize = 5288;
static_assert(sizeof(StreamInfo) == kStreamInfoSize);
static_assert(offsetof(StreamInfo, first_time) == 32 && offsetof(StreamInfo, mpeg_audio) == 76);
static_assert(offsetof(StreamInfo, header) == 144);

// What a seek or a frame read leaves as the stream's current frame.
struct FrameState {
    PositionRecord current;
    uint32_t frame_type = 0;
    PositionRecord gop;
    int64_t time_offset = 0;
    uint64_t duration = 0;
    uint32_t temporal_reference = 0;
    uint32_t open_gop = 0;
};

// What a stream needs of the demultiplexer that owns it.
class StreamOwner {
public:
    virtual ~StreamOwner() = default;
    // The demultiplexer's own Seek: repositions the source and the parser that reads it.
    virtual HRESULT SeekSource(int64_t move, DWORD origin, uint64_t* new_position) = 0;
    // Finds the frame of stream `key` that covers `time`, writing it into `state`.
    virtual HRESULT SeekStream(int64_t time, uint32_t key, FrameState* state) = 0;
    virtual void SelectForProbe(uint32_t key) = 0;
    virtual void SetScanLimit(int64_t limit) = 0;
    // The parser that reads the source.
    virtual CBitstreamParser* ContainerParser() = 0;
    virtual uint64_t StartOffset() = 0;
    // The source position at which the demultiplexing thread began feeding the streams.
    virtual uint64_t StreamingStart() = 0;
};

// A ring of seek points: a time, the byte position stored with it and a word kept for the caller.
struct FrameIndexEntry {
    uint64_t key;
    uint64_t position;
    uint32_t extra;
};

class CFrameIndex {
public:
    static constexpr int32_t kCapacity = 1000;
    CFrameIndex() : _entries(new FrameIndexEntry[kCapacity]()) {}

    // The first entry is always stored; later ones only `minimum_distance` or more from the previous.
    void AddSeekPoint(uint64_t key, uint64_t position, uint32_t extra, uint64_t minimum_distance);
    // The distance to the nearest entry (the lower index wins a tie), or -1 (outputs untouched) when
    // there are none.
    uint64_t FindNearest(uint64_t key, uint64_t* out_key, uint64_t* out_position, uint32_t* out_extra) const;
    int32_t Size() const { return _count; }

private:
    std::unique_ptr<FrameIndexEntry[]> _entries;
    int32_t _capacity = kCapacity;
    int32_t _count = 0;
    int32_t _write = 0;
};

class CElementaryStream : public IStream, public CFrameIndex {
public:
    CElementaryStream(StreamOwner* owner, CBitstreamParser* parser, ByteRing* queue, uint32_t key, uint32_t kind);
    CElementaryStream(StreamOwner* owner, ByteRing* queue);

    // IStream: only a sink through which the demultiplexer pushes payload.
    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
    HRESULT SetSize(ULARGE_INTEGER size) override;
    // Pulls `size` bytes out of `source` (the demultiplexer's input) into this stream's queue.
    HRESULT CopyTo(IStream* source, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override;
    HRESULT Stat(STATSTG* stat, DWORD flags) override;
    HRESULT Clone(IStream** stream) override;
    virtual ~CElementaryStream();

    // The stream list, kept through `next`.
    void AppendStream(CElementaryStream* stream);
    CElementaryStream* FindStreamByKey(uint32_t key);
    CElementaryStream* GetStreamAt(int index);
    CElementaryStream* Next() const { return _next; }
    void SetNext(CElementaryStream* next) { _next = next; }

    // Frame access; each takes the stream's lock.
    void SetSeekTarget(int64_t time);
    void RewindForRead();
    HRESULT EnsureCurrentFrame();
    HRESULT GetFrameTimes(int64_t* time, uint64_t* position, uint32_t* size, uint64_t* duration, uint32_t* anchor);
    HRESULT GetCurrentRecord(PositionRecord* out);
    HRESULT GetGopStartRecord(PositionRecord* out);
    HRESULT GetFrameFlags(uint32_t* type_and_tref, uint32_t* offset, uint32_t* zero);
    // A pointer to the next frame inside the payload queue, valid until the next read.
    HRESULT ReadFrame(const uint8_t** data, uint32_t* length, bool discard_b);
    HRESULT GetStreamInfo(StreamInfo* info);
    void SetStreamInfo(const StreamInfo& info);
    void AddTimeStamp(uint64_t offset, int64_t pts, int64_t dts, uint64_t anchor);
    int TestFormatUnchanged();
    bool IsStreaming() const { return _streaming; }
    HRESULT GetOpenGopFlag(uint32_t* flag);
    int64_t GetAppendedBytes() const;
    void RequestAbort() { _abort_request = true; }
    HRESULT GetKind(uint32_t* out) const;
    uint32_t Kind() const { return _info.kind; }
    uint32_t GetKey() const { return _key; }
    CBitstreamParser* GetParser() const { return _parser; }
    StreamOwner* GetOwner() const { return _owner; }
    ByteRing* Queue() const { return _queue; }
    CriticalSection& Lock() { return _lock; }
    StreamInfo& Info() { return _info; }
    FrameState CurrentState() const;

    // Over the whole list from this stream on.
    void ReleaseAllBuffers();
    void AllocateAllBuffers();
    void ResetStream();
    void StartStreaming();
    void StopStreaming();

protected:
    // Takes the frame parser's result after a run as the current frame.
    void TakeParserResult(const ParserState& state);
    // Reads the first frame from the start and the last one from the end, and the format.
    HRESULT Probe();
    HRESULT TakeParserFormat();
    void SetParser(CBitstreamParser* parser) { _parser = parser; }
    void SetKey(uint32_t key) { _key = key; }
    void SetOwnsQueue(bool owns) { _owns_queue = owns; }
    void SetOwnsParser(bool owns) { _owns_parser = owns; }

    std::atomic<uint32_t> _references{1};
    ByteRing* _queue;
    uint64_t _start_position = 0;
    CBitstreamParser* _parser = nullptr;
    StreamOwner* _owner;
    StreamInfo _info{};
    uint32_t _key = 0;
    uint64_t _seek_target = 0;
    uint64_t _frame_duration = 0;
    PositionRecord _current;
    PositionRecord _gop;
    uint32_t _frame_type = 0;
    uint32_t _temporal_reference = 0;
    int64_t _time_offset = 0;
    uint32_t _reserved = 0;
    bool _discarding = false;
    bool _seek_pending = true;
    std::atomic<bool> _streaming{false};
    CriticalSection _lock;
    CElementaryStream* _next = nullptr;
    uint32_t _open_gop = 0;
    std::atomic<bool> _abort_request{false};
    bool _inactive = false;
    bool _needs_reseek = false;
    bool _owns_queue = true;
    bool _owns_parser = true;
};

}  // namespace fw::demux
