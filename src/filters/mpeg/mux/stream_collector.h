#pragma once

// The input queue of a multiplexer pin: the stream's bytes gathered in a byte cache (or held by
// reference, a sample or a pushed buffer per unit) and the frame records that the pin cut them into.
// The engine reads the front records while it writes packets and pops each once it is sent.

#include <cstdint>
#include <deque>

#include "common/codec/data_parser.h"
#include "common/interfaces/mpeg_push.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/sync.h"

namespace fw::mpeg {

struct FrameRecord {
    IMediaSample* sample = nullptr;  // held when queued by reference
    const uint8_t* pushed = nullptr;  // a pushed buffer queued by reference
    const uint8_t* data = nullptr;    // by-reference data; null when it lives in the cache
    uint64_t cache_position = 0;      // of the first byte, in the cache's stream positions
    int64_t sample_position = 0;      // audio: sample count; video: picture number
    uint32_t size = 0;
    uint32_t samples = 0;
    bool last = false;
    bool sync = false;
    bool new_format = false;
    uint32_t consumed = 0;
    uint32_t type = 0;   // audio: parser frame type; video: 1 I, 2 P, 6 B
    uint32_t extra = 0;  // audio: header word; video: temporal reference
    // Video only.
    bool sequence_header = false;
    bool sequence_changed = false;
    uint32_t vbv_delay = 0xFFFF;
    int64_t last_i = 0;  // number of the last I picture up to this one, in coded order
    int64_t time = -1;   // 100 ns, when a time mark gave one
    bool started = false;  // entered in the buffer model
    bool stamped = false;  // its PTS was written

    uint32_t Remaining() const { return size - consumed; }
};

class CInStreamCollector {
public:
    ~CInStreamCollector() { EndCollect(); }

    // Empties the queue, holds `sink` if none is held, zeroes the totals, resets the cache.
    void Begin(tlvnMPEG::IBufferSink* sink);
    // Empties the queue and releases the sink.
    void EndCollect();
    void Append(const FrameRecord& frame) { _frames.push_back(frame); }
    // Releases the front frame's data and counts it.
    void PopFront();
    // Marks the newest frame as the last; true when the queue is empty.
    bool MarkLast();
    // Hands a buffer back to the held sink.
    void GiveBack(const uint8_t* data);

    // The bytes of `frame` still to send.
    const uint8_t* DataOf(const FrameRecord& frame) const;

    CCritSec lock;
    tlvnDataParser::CCacheDynParser cache;
    uint64_t cache_base = 0;     // stream position of the cache's first stored byte
    uint64_t cache_cut = 0;      // stream position up to which frames are cut
    std::deque<FrameRecord> _frames;
    int64_t bytes_in = 0;
    int64_t sample_total = 0;    // samples (or pictures) popped
    int64_t sample_cut = 0;      // samples (or pictures) cut
    tlvnMPEG::IBufferSink* sink = nullptr;  // counted
    bool started = false;
};

}  // namespace fw::mpeg
