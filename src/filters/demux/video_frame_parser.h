#pragma once

// Cuts one MPEG-1 or MPEG-2 video elementary stream into frames: gathers every element that belongs
// to a picture into one frame, times it, keeps the group-of-pictures bookkeeping that seeking needs
// and records the stream's format from its sequence header.

#include <cstdint>
#include <mutex>

#include "filters/demux/video_parser.h"

namespace fw::demux {

struct MPEGVideoParserState {
    uint32_t width = 0, height = 0;
    uint32_t bit_rate = 0;  // bit/s
    uint32_t rate_numerator = 0, rate_denominator = 0;
    uint32_t mpeg2 = 0;
    uint32_t profile = 0, level = 0;
    uint32_t aspect_x = 0, aspect_y = 0;
    uint32_t header_length = 0;
    uint8_t header[1024] = {};
    int64_t base_time = kNoTime;  // time of picture 0 of the current group
    uint32_t frame_offset = 0;    // pictures to add to the base
    PositionRecord gop_records[2];  // first I picture of a group, by the group count's parity
    uint32_t gop_parity = 0;
    uint32_t group_count = 0;
    uint32_t picture_index = 0;
    uint32_t sequence_count = 0;
    uint32_t open_gop = 0;
    uint32_t progressive_sequence = 0;
    uint32_t top_field_first = 1;
    uint32_t drop_frame = 0;
};

class CMPEGVideoFrameParser : public CVideoParser, public MPEGVideoParserState {
public:
    // `time_stamps`: the stream comes out of a program or transport stream and carries PES stamps.
    CMPEGVideoFrameParser(ByteRing* input, bool time_stamps);
    CMPEGVideoFrameParser(ByteRing* input, IStream* source, bool time_stamps);

    int Run() override;
    void AbortParse() override;
    uint32_t ReadChunkSize() override { return _time_stamps ? 32768 : 131072; }
    void GetVideoState(MPEGVideoParserState* out);
    // The record of the current group's first I picture.
    PositionRecord CurrentGopRecord();

private:
    // What one run knows beside the state.
    struct RunContext {
        uint32_t mode = 0;
        bool collect = false;
        bool stop = false;
        bool first_element = true;
        bool resumed = false;
        // A next-frame run that begins at its start position with a saved group: the restart after
        // a seek, at the frame that the seek found.
        bool restarted = false;
        bool picture_seen = false;
    };
    int64_t Pictures(int64_t n) const;
    // Each handles the element at `position`, with the reader standing at its start.
    void HandleSequence(RunContext& run, uint64_t position, uint32_t size);
    void HandleGroup(RunContext& run, uint64_t position, uint32_t size);
    void HandlePicture(RunContext& run, uint64_t position, uint32_t size);
    // The element at `position` joins the bytes of the next frame.
    void Gather(RunContext& run, uint64_t position);
    // Forgets the gathered bytes, giving back the input before `end`.
    void DropGathered(uint64_t end);
    bool CoveringStamp(uint64_t position, TimeStampEntry* entry, uint64_t* offset);
    bool SameFormat() const;

    uint32_t _rate_numerator = 1, _rate_denominator = 1;
    bool _time_stamps;
    std::mutex _lock;
    int64_t _group_stamp = kNoTime;
    uint32_t _span = 0;  // pictures the current group spans, for groups without time stamps
    bool _first_i_seen = false;
    uint32_t _last_anchor_reference = 0;
    int64_t _last_anchor_time = kNoTime;
    bool _gathering = false;
    uint64_t _gather_start = 0;
    PositionRecord _gather_anchor;
};

}  // namespace fw::demux
