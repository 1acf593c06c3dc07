#pragma once

// The MPEG program-stream system layer (ISO 11172-1 and ISO 13818-1): pack headers, system headers and
// PES packet headers, read to hand each packet's payload to OnPacket.

#include <cstdint>

#include "filters/demux/video_parser.h"

namespace fw::demux {

inline constexpr uint32_t kProgramEndCode = 0xB9;
inline constexpr uint32_t kPackCode = 0xBA;
inline constexpr uint32_t kSystemHeaderCode = 0xBB;
inline constexpr uint32_t kPrivateStream1 = 0xBD;
// The bytes of a program stream's first scan.
inline constexpr uint64_t kFirstScanBytes = 0x100000;
// Added to a PES parse argument for a packet of a stream other than the selected one.
inline constexpr int32_t kOtherStream = 0x10000;

class CPacketHeader : public CParseElement {
public:
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t key = 0;          // stream id, plus the sub-stream id x 65536 for private stream 1
    uint32_t packet_size = 0;  // PES packet length + 6
    int32_t payload_remaining = 0;
    uint32_t std_buffer_scale = 0;
    uint32_t std_buffer_size = 0;
    uint32_t mpeg2 = 0;
    int64_t pts = kNoTime;  // 90 kHz as in the stream
    int64_t dts = kNoTime;
    int32_t first_access_unit = -1;  // pointer minus 1; -1 when not given
};

class CPackHeader : public CParseElement {
public:
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t mpeg2 = 0;
    uint64_t scr = 0;      // MPEG-2: 27 MHz; MPEG-1: 90 kHz
    uint32_t mux_rate = 0;  // units of 50 bytes per second
};

struct SystemStreamEntry {
    uint32_t stream_id, bound_scale, size_bound, reserved;
};

class CSystemHeader : public CParseElement {
public:
    static constexpr int kTableSize = 36;
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t rate_bound = 0;
    uint32_t audio_bound = 0;
    uint32_t fixed = 0;
    uint32_t csps = 0;
    uint32_t audio_lock = 0;
    uint32_t video_lock = 0;
    uint32_t video_bound = 0;
    uint32_t reserved_bits = 0;
    SystemStreamEntry streams[kTableSize] = {};
    uint32_t stream_count = 0;  // entries stored; further ones are read and passed over
};

struct MPEGSystemParserState {
    uint32_t data_rate = 0;  // bytes per second: mux rate x 50; 0 until a pack header gave one
};

class CMPEGSystemParser : public CVideoParser, public MPEGSystemParserState {
public:
    explicit CMPEGSystemParser(ByteRing* input);
    CMPEGSystemParser(ByteRing* input, IStream* source);

    // The next pack header, system header or packet header; -1 when the data or the program ended.
    int64_t NextElement(CParseElement** element) override;
    int Run() override;
    // A packet's payload: `length` bytes from the reader's position. Times in 100 ns, kNoTime when
    // absent; `position` is the packet's start code. The receiver reads or skips the payload; what it
    // leaves unread is skipped.
    virtual void OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) = 0;

    uint32_t GetDataRate() const { return data_rate; }
    bool FindPacket(uint64_t position, uint32_t key);
    bool FindNextPacket();
    void SelectKey(uint32_t key) { _command.selected_key = key; }

    const CPackHeader& PackHeader() const { return _pack; }
    const CSystemHeader& SystemHeader() const { return _system; }

protected:
    // Delivers the packet just parsed, then skips what the receiver left of its payload.
    void Deliver(uint64_t payload_start);

    CPacketHeader _packet;
    CPackHeader _pack;
    CSystemHeader _system;
    uint32_t _private = 0;
};

}  // namespace fw::demux
