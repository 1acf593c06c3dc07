#pragma once

// The parser framework of the demultiplexer. Every parser (program stream, transport stream, video
// frames, audio frames) is a CBitstreamParser: a bit stream whose window is refilled from a ByteRing,
// driven by a command block, running on the caller's thread or on a thread of its own, and
// publishing its results in a ParserState.
//
// Times are signed 64-bit counts of 100 ns; kNoTime means none. Positions are source positions:
// bytes the parser has consumed since its restart point.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/demux/bit_stream.h"
#include "filters/demux/byte_ring.h"
#include "platform/object/stream.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"

namespace fw::demux {

inline constexpr int64_t kNoTime = INT64_MIN;
inline constexpr int64_t kNoEnd = INT64_MAX;

// PES time stamps count 90 kHz; the demultiplexer's times 100 ns.
constexpr int64_t PesToTime(int64_t ticks) { return ticks == kNoTime ? kNoTime : ticks * 10000 / 90; }

// Where an element or frame lies. For a system-layer element the time is kNoTime, anchor_offset holds
// the position of its start code and size the header bytes up to the payload; for a frame,
// anchor_position is the packet that carried its time stamp and anchor_offset the bytes to skip after
// it to reach the frame.
struct PositionRecord {
    int64_t time = kNoTime;
    uint64_t anchor_offset = 0;
    uint64_t anchor_position = 0;
    uint32_t size = 0;
};

// The time stamps of the bytes in a parser's input.
struct TimeStampEntry {
    int64_t pts;
    int64_t dts;
    uint64_t position;  // input position at which the payload that carries it begins
    uint64_t anchor;    // source position of the packet that carried it
};
static_assert(sizeof(TimeStampEntry) == 32);

// Run modes. Frame parsers give 4-9 their own meaning.
namespace mode {
inline constexpr uint32_t kIdle = 0;
inline constexpr uint32_t kFirstScan = 1;   // system: first and last PTS within 0x100000 bytes; frames: first frame
inline constexpr uint32_t kLastScan = 2;    // up to the end position
inline constexpr uint32_t kDemultiplex = 3;
inline constexpr uint32_t kFindFrame = 4;   // frames: the frame at the target time
inline constexpr uint32_t kProbe = 5;       // frames: the first frame (video: group start) found
inline constexpr uint32_t kNextFrame = 6;
inline constexpr uint32_t kFindPacket = 7;  // system: the next packet of the selected key with a PTS
inline constexpr uint32_t kRefindFirst = 9;
}  // namespace mode

// Frame types beside the picture coding types 1 I, 2 P, 3 B (audio frames are 1).
inline constexpr uint32_t kGroupMarker = 0xB8;

// The command that Execute copies into a parser.
struct ParserCommand {
    uint32_t thread_flag = 0;  // 1: run on the parser's own thread
    uint32_t mode = 0;
    int64_t target_time = 0;
    uint32_t reserved1[2] = {};
    uint64_t start_position = 0;  // where a restart begins
    uint32_t selected_key = 0;
    ISequentialStream* output_sink = nullptr;  // transport-stream remultiplex and video frames in mode 3
    uint32_t skip_window = 0;  // frames that begin less than this past the start are not delivered
    uint32_t reserved2 = 0;
    int64_t end_position = kNoEnd;
};

// A parser's published result.
struct ParserState {
    uint32_t mode = 0;
    uint32_t element_count = 0;
    const uint8_t* frame = nullptr;  // frame parsers: the frame handed out, inside the input ring
    uint32_t pending_skip = 0;       // bytes released before the next run parses
    uint32_t result = 0;             // system: the key found by a packet search; frames: frame type
    PositionRecord record;
    int64_t frame_start = kNoTime;
    int64_t frame_end = kNoTime;
    int64_t first_time = kNoTime;
    int64_t last_time = kNoTime;
    int64_t found_pts = kNoTime;
    int64_t found_dts = kNoTime;
    uint32_t temporal_reference = 0;
    uint32_t format_changed = 0;
};

class CBitstreamParser;

// One element of a stream's syntax.
class CParseElement {
public:
    virtual ~CParseElement() = default;
    // 1 on success, 0 on failure.
    virtual int Parse(CBitStream& reader, int32_t argument) = 0;

    PositionRecord record;
};

class CBitstreamParser : public CBitStream, public ParserState {
public:
    // Push mode: the ring is fed by someone else.
    explicit CBitstreamParser(ByteRing* input);
    // Reads `source` into the ring itself unless switched to streaming.
    CBitstreamParser(ByteRing* input, IStream* source);
    ~CBitstreamParser() override;

    int FillBuffer() override;
    int NextWriteBuffer() override { return 0; }

    // The position of the start code found and the start-code bytes (`*length` 4 with a pointer to
    // them); -1 and 0 at the end.
    virtual int64_t FindStartCode(const uint8_t** code, uint32_t* length) = 0;
    virtual int64_t NextElement(CParseElement** element) = 0;
    virtual void AbortParse() {}
    virtual int Run() = 0;
    virtual uint32_t ReadChunkSize() { return 32768; }

    // Copies `n` bytes, then releases on the ring what lies before the position reached.
    uint64_t ReadBytes(uint64_t n, void* destination);
    // Backwards within what the ring still holds, forwards as a skip that releases.
    uint64_t SeekRelative(int64_t d);
    void RepositionInBuffer(uint64_t position);
    bool CanReposition(uint64_t position);
    void Restart(uint64_t position);
    uint32_t SetStreaming(uint32_t flag);
    uint32_t Streaming() const { return _streaming; }

    bool Feed(const void* buffer, uint32_t n);
    uint32_t FeedFromStream(ISequentialStream* stream, uint32_t n);

    void NextFrame(ParserState* out, uint32_t* restart, uint32_t key, uint32_t skip);
    int Execute(const ParserCommand& command, bool restart);
    int Stop(bool wait);
    int Join();
    bool IsRunning() const { return _thread != nullptr; }
    void GetState(ParserState* out);

    void AddTimeStamp(uint64_t offset, int64_t pts, int64_t dts, uint64_t anchor);
    // The last stamp at or before `position`; `*offset` gets position minus its position.
    bool LookupTimeStamp(uint64_t position, TimeStampEntry* entry, uint64_t* offset);
    void DropTimeStamps(uint64_t position);
    // The packet that carries the byte at `position`: the last stamp at or before it, also when that
    // stamp was already dropped because an earlier frame of the same packet used its time.
    // `*offset` gets position minus the stamp's position. False before any stamp.
    bool LookupAnchor(uint64_t position, TimeStampEntry* entry, uint64_t* offset);

    // Gives back to the ring the bytes before `position` (not beyond what was handed out).
    void ReleaseUpTo(uint64_t position);
    uint64_t ReleasedPosition() const { return _released; }
    uint64_t BytesReceived() const { return _bytes_received; }
    ByteRing* Input() const { return _input; }
    IStream* Source() const { return _source; }
    void SetSource(IStream* source) { _source = source; }
    ParserCommand& Command() { return _command; }
    const ParserCommand& Command() const { return _command; }
    // Source position of the next unread byte.
    uint64_t Position() const { return _byte_count; }

protected:
    // Guards the published state against GetState from another thread.
    std::mutex _state_lock;

    ByteRing* _input;
    std::atomic<uint64_t> _bytes_received{0};
    std::unique_ptr<Thread> _thread;
    ParserCommand _command;
    IStream* _source;
    std::atomic<uint32_t> _streaming{0};
    std::vector<TimeStampEntry> _stamps;
    uint32_t _stamp_head = 0;
    uint32_t _stamp_count = 0;
    TimeStampEntry _last_dropped{kNoTime, kNoTime, 0, 0};
    bool _dropped_any = false;
    std::mutex _stamp_lock;
    uint64_t _released = 0;  // source position of the ring's read index
    // Bytes kept handed out behind the reader so that it can step back without a source read.
    uint32_t _keep_back = 0;

private:
    static constexpr uint32_t kTimeStampCapacity = 1024;
};

}  // namespace fw::demux
