#pragma once

// The multiplexer's records: the multiplex state that the engine builds when streaming starts, the
// contract that every input stream implements for it, the decoder-buffer model that decides which
// stream goes next, and the header descriptions that the syntax writers take. Clock values are
// 90 kHz ticks; times from outside are 100 ns.

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>

#include "platform/object/hresult.h"

namespace fw::mpeg {

class CMPEGMux;

// Output families.
inline constexpr int kFamilyProgram = 3;
inline constexpr int kFamilyTransport = 4;
inline constexpr int kFamilyPes = 5;

// Subformats.
inline constexpr uint32_t kSubVcd = 2;
inline constexpr uint32_t kSubSvcd = 3;
inline constexpr uint32_t kSubDvd = 4;
inline constexpr uint32_t kSubMpeg1 = 5;
inline constexpr uint32_t kSubMpeg2 = 6;
inline constexpr uint32_t kSubMtrm = 0x4D54524D;  // "MTRM"
inline constexpr uint32_t kSubTshv = 0x54534856;  // "TSHV"
inline constexpr uint32_t kSubTsmv = 0x54534D56;  // "TSMV"
constexpr bool IsPartialTsPreset(uint32_t s) { return s == kSubMtrm || s == kSubTshv || s == kSubTsmv; }
constexpr bool IsFixedPreset(uint32_t s) { return s == kSubVcd || s == kSubSvcd || s == kSubDvd || IsPartialTsPreset(s); }

// Scheduling keys: larger is more urgent.
inline constexpr int64_t kKeyEnded = std::numeric_limits<int64_t>::min();
inline constexpr int64_t kKeyMayNotSend = kKeyEnded + 1;
inline constexpr int64_t kKeyWaiting = kKeyEnded + 2;
inline constexpr int64_t kKeyAhead = kKeyEnded + 3;
inline constexpr int64_t kKeyVideoUnderflow = 90000;
inline constexpr int64_t kKeyAudioUnderflow = 90001;
inline constexpr int64_t kKeyStarved = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// The last-packet time of a stream that has not begun.
inline constexpr int64_t kNotStarted = kKeyEnded + 3;
// The payload bound of a multiplex without a pack size.
inline constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();

inline constexpr int kMaxStreams = 48;

constexpr int64_t TimeToTicks(int64_t t) { return (t * 90000 + 5000000) / 10000000; }
constexpr int64_t TicksToTime(int64_t ticks) { return (ticks * 10000000 + 45000) / 90000; }

struct TsTableStream {
    uint32_t continuity = 0;
    int64_t next_time = kNever;
    int64_t interval = 0;  // 0: not repeated
    std::array<uint8_t, 184> payload{};
};

// The program tables' contents; descriptor lengths are totals with tag and length bytes, 0 when absent.
struct TsProgramInfo {
    uint32_t program_number = 1;
    uint32_t pmt_pid = 0;
    uint32_t pcr_pid = 0;
    uint32_t network_pid = 0;
    uint32_t registration_length = 0;
    uint32_t format_identifier = 0;
    uint32_t data_byte_1 = 0;
    uint32_t data_byte_2 = 0;
    uint32_t max_bitrate_length = 0;
    uint32_t max_bitrate = 0;  // 50 bytes/s
    uint32_t private_88_length = 0;
    uint32_t smoothing_length = 0;
    uint32_t smoothing_leak_rate = 0;
    uint32_t smoothing_size = 0;
    uint32_t private_cd_length = 0;
    uint32_t partial_ts_length = 0;
    uint32_t peak_rate = 0;  // 50 bytes/s
};

// One PES packet header.
struct PesHeaderInfo {
    uint32_t total_size = 0;    // with the 6-byte start code and length
    uint32_t start_code = 0;    // 0x100 + stream id
    bool aligned = false;
    int64_t pts = -1;           // -1: absent
    int64_t dts = -1;           // written only with a PTS
    uint32_t stuffing = 0;
    uint32_t pstd_scale = 0;
    int32_t pstd_size = -1;     // < 0: no P-STD field
};

struct TsPacketInfo {
    bool unit_start = false;
    uint32_t pid = 0;
    uint32_t continuity = 0;
    bool discontinuity = false;
    int64_t pcr = -1;           // -1: absent
    uint32_t stuffing = 0;      // 255: adaptation field only
};

// What the engine asks of a stream that is to write one PES packet.
struct PacketRequest {
    int32_t min_payload = 0;    // G
    int32_t max_payload = 0;    // F
    int32_t size = 0;           // bytes for the whole packet; kUnlimited for bare PES
    PesHeaderInfo header;
};

// The decoder buffer of one stream: what arrives is added with the time at which the decoder
// removes it.
class StdBufferModel {
public:
    void Reset(uint32_t size);
    uint32_t Size() const { return _size; }

    // Removes what the decoder has taken by `now`; the free space.
    int64_t Drain(int64_t now);
    // False (nothing added) unless `time` is later than the last entry's.
    bool Add(int64_t time, uint32_t bytes);
    // Bytes of the stream that reached the decoder buffer.
    void Deliver(uint32_t bytes) { _occupancy += bytes; }
    // 1 when `bytes` more would overflow; -1 when the entries due by `time` need more than is in
    // (underflow); else 0.
    int Fits(int64_t time, uint32_t bytes) const;
    // -1 when a multiplex at `mux_rate` (50 bytes/s) from `time` cannot deliver what the entries
    // need in time; else 0.
    int CanKeepUp(int64_t time, uint32_t mux_rate) const;

private:
    struct Entry {
        int64_t time;
        uint32_t bytes;
    };
    uint32_t _size = 0;
    uint32_t _occupancy = 0;
    std::deque<Entry> _entries;
};

// The stream object of an input pin, as the engine sees it.
class CInputStreamIfc {
public:
    virtual ~CInputStreamIfc() = default;

    virtual uint32_t GetBitRate() = 0;                            // bit/s
    virtual HRESULT CheckSubformat(uint32_t subformat) = 0;      // 0 when the stream meets it
    virtual HRESULT InitStream() = 0;
    virtual HRESULT Prepare() = 0;                               // E_FAIL while nothing is queued
    virtual HRESULT BeginStream() = 0;
    virtual HRESULT GetUrgency(int64_t now, int32_t room) = 0;   // sets key
    virtual int32_t WriteTsPacket() = 0;                         // bytes written
    virtual int32_t WritePsPacket(PacketRequest& request) = 0;   // bytes written
    virtual uint32_t GetEsInfoLength() = 0;
    virtual void WriteEsInfo() = 0;

    uint32_t stream_id = 0;
    uint32_t pid = 0;
    bool first_packet = true;
    uint32_t pstd_scale = 0;
    uint32_t pstd_size = 0;
    bool end = false;
    uint32_t continuity = 0;
    int64_t key = kKeyWaiting;
    int64_t last_packet_end = kNotStarted;
    int64_t start_delay = 0;
    StdBufferModel buffer;
};

struct MuxState {
    bool configured = false;
    bool started = false;
    bool mpeg2 = true;
    int family = kFamilyProgram;
    uint32_t subformat = kSubMpeg2;
    int64_t scr_base = 0;
    int64_t scr_base_packs = 0;
    int64_t bit_base = 0;
    uint32_t pack_size = 0;
    uint32_t scr_step = 0;
    uint32_t packets_per_pack = 0;
    bool pad_packs = false;
    uint32_t bytes_in_pack = 0;
    uint32_t packets_in_pack = 0;
    int64_t packs = 0;
    uint32_t skipped_packs = 0;
    int32_t min_payload = 0;  // G
    int32_t max_payload = 0;  // F
    TsTableStream pat, pmt, sit, dit;
    uint32_t pcr_continuity = 0;
    int64_t next_pcr = kNever;
    int64_t pcr_interval = 0;
    TsProgramInfo program;
    uint32_t rate_bound = 0;  // 50 bytes/s
    uint32_t mux_rate = 0;    // 50 bytes/s
    int32_t rate_adjustment = 0;
    int64_t pts_offset = 0;
    // Pictures are shown one picture after they are decoded, so the first picture shows one
    // picture's time after the PTS offset; the sound is heard from there too (0: no pictures).
    int64_t sound_delay = 0;
    int64_t next_system_header = 0;
    int video_alignment = 0;
    int audio_alignment = 0;
    bool video_lock = true;
    bool audio_lock = true;
    bool csps = false;
    bool variable_rate = false;
    bool sparse = false;
    int audio_streams = 0;
    int video_streams = 0;
    int streams = 0;
    std::array<CInputStreamIfc*, kMaxStreams> table{};

    bool PackOpen() const { return bytes_in_pack > 0; }
};

}  // namespace fw::mpeg
