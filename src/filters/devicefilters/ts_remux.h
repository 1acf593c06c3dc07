#pragma once

// The MicroMV camcorder's remultiplexer ("mpeg ts remux"): an MPEG-2 program stream read from its
// input pin 0 (a file reader's pin) goes out of output pin 0 as an MPEG-2 transport stream that a
// camcorder records as it comes. Every PES packet of the video, MPEG audio and AC-3 streams is
// carried unchanged (AC-3 without the program stream's sub-stream header) in the packets of its own
// PID, with a program association and a program map table ahead of the first packet and every
// 100 ms of the stream, and the packs' clock as the programme clock reference on the video PID.
// Each output sample holds what one pack gave and carries the pack's clock time from the start of
// the stream (or of the last seek), so a recorder that takes samples at their time gets the stream
// at its rate. The output pin seeks: a new start begins at the last pack with a sequence header at
// or before it.

#include <cstdint>
#include <vector>

#include "platform/graph/graph.h"

namespace fw::devicefilters {

inline constexpr CLSID CLSID_TsRemux = MakeGuid("{CBB7B370-2EAD-4090-AB61-166077E84E47}");

// The PIDs of the stream this remultiplexer writes.
inline constexpr uint16_t kRemuxPmtPid = 0x100;
inline constexpr uint16_t kRemuxVideoPid = 0x1011;
inline constexpr uint16_t kRemuxAudioPid = 0x1100;

// One program stream turned into transport packets, pack by pack; the filter drives it.
class ProgramStreamRemux {
public:
    // A stream of the program, found by its stream id (and sub-stream id for private stream 1).
    struct Stream {
        uint8_t stream_id = 0;
        uint8_t sub_id = 0;
        uint8_t type = 0;  // the program map's stream type
        uint16_t pid = 0;
        uint8_t continuity = 0;
        // A stream's first packet since the start: what it carries before the first sound frame, or
        // before the first sequence header of the pictures, is the tail of one that was not sent,
        // and is dropped.
        bool started = false;
    };

    // Starts the stream anew: the tables go out before the next packet, and counters restart.
    void Restart();
    // The transport packets of one pack (the bytes from its pack header up to the next), given
    // its clock in 27 MHz units. False when the pack is not an MPEG-2 pack.
    bool RemuxPack(const uint8_t* pack, size_t size, int64_t clock, std::vector<uint8_t>* out);
    // The streams the remultiplexer knows so far (added as they are met, before the first table
    // that names them is written).
    const std::vector<Stream>& Streams() const { return _streams; }
    void AddStream(uint8_t stream_id, uint8_t sub_id, uint8_t type);

private:
    Stream* Find(uint8_t stream_id, uint8_t sub_id);
    void WriteTables(std::vector<uint8_t>* out);
    void WritePes(Stream& stream, const uint8_t* pes, size_t size, size_t skip, int64_t pcr,
                  std::vector<uint8_t>* out);

    std::vector<Stream> _streams;
    uint8_t _pat_continuity = 0;
    uint8_t _pmt_continuity = 0;
    int64_t _last_tables = -1;
};

// The stream type of an MPEG audio frame header's first bytes: MPEG-1 (3) or MPEG-2 (4) audio.
uint8_t MpegAudioStreamType(const uint8_t* payload, size_t size);

HRESULT CreateTsRemux(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::devicefilters
