#pragma once

// MPEG-2 transport streams (ISO/IEC 13818-1, 188-byte packets): packet alignment, the program tables
// (PAT, PMT and the DVB service description), the choice of one video and one audio PID, delivery of
// their PES payload to the demultiplexer, and the remultiplex of chosen PIDs into a program stream.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/system_parser.h"
#include "platform/object/unknown.h"
#include "platform/system/sync.h"

namespace fw::demux {

inline constexpr uint32_t kPacketSize = 188;
inline constexpr uint32_t kPidCount = 8191;
inline constexpr uint32_t kNullPid = 0x1FFF;
inline constexpr int kMaxPrograms = 1024;
inline constexpr int kMaxProgramStreams = 80;
inline constexpr int kExtraPidCapacity = 32;

class CTransportStreamPacket : public CParseElement {
public:
    int Parse(CBitStream& reader, int32_t argument) override;

    uint32_t Pid() const { return field & 0x1FFF; }
    bool UnitStart() const { return (field & 0x4000) != 0; }
    uint32_t Scrambling() const { return flags >> 6; }
    bool HasPayload() const { return (flags & 0x10) != 0; }
    uint32_t Continuity() const { return flags & 0x0F; }

    uint32_t field = 0;  // error indicator, unit start, priority, PID
    uint32_t flags = 0;  // scrambling control, adaptation field control, continuity counter
    uint32_t adaptation_length = 0;
    uint32_t adaptation_flags = 0;
    uint32_t splice_countdown = 0;
    uint64_t pcr = ~0ull;  // 27 MHz
    uint64_t opcr_base = ~0ull;
    uint32_t header_length = 0;
};

class CTSPESHeader : public CPacketHeader {
public:
    int Parse(CBitStream& reader, int32_t argument) override;
    int32_t packet_length = 0;  // PES_packet_length + 6, -1 when it is 0
    int32_t sub_stream = -1;
};

// The common start of a table section, after any stuffing sections before it.
class CPSIHeader : public CParseElement {
public:
    // Fails on a stuffing section longer than a packet can hold, or at the end of the data.
    int Parse(CBitStream& reader, int32_t argument) override;
    uint32_t table_id = 0;
    uint32_t section_length = 0;
    uint32_t section_syntax_indicator = 0;
};

class CSection;

class CMPEGTransportStreamParser : public CMPEGSystemParser {
public:
    // Payload goes to `owner`'s OnPacket.
    CMPEGTransportStreamParser(ByteRing* input, CMPEGSystemParser* owner);
    CMPEGTransportStreamParser(ByteRing* input, IStream* source, CMPEGSystemParser* owner);
    ~CMPEGTransportStreamParser() override;

    int64_t FindStartCode(const uint8_t** code, uint32_t* length) override;
    int64_t NextElement(CParseElement** element) override;
    int Run() override;
    uint32_t ReadChunkSize() override;
    void OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) override;

    int GetProgramCount();
    bool GetProgram(int index, ProgramRecord* record);
    void GetSelection(uint32_t* program, uint32_t* video_pid, uint32_t* audio_pid);
    void SelectProgram(uint32_t program, uint32_t video_pid, uint32_t audio_pid);
    void ResetProgramInfo();
    bool AddExtraPid(uint32_t pid);
    void ClearExtraPids();
    bool IsExtraPid(uint32_t pid) const;
    // True when the program information became complete within the time; `count` gets the PMTs seen
    // plus 1 when the service description is complete.
    bool WaitForProgramInfo(DWORD timeout_ms, int* count);
    // Holds a reference on `sink`; returns the previous one, which the caller releases.
    IDemuxProgramNotify* SetProgramNotify(IDemuxProgramNotify* sink);

    struct PidState {
        uint32_t klass = 10;  // 1 video, 0 audio, 10 not classified
        bool waiting = true;  // for a unit start
        uint8_t continuity = 0;
        uint32_t remaining = 0;  // payload bytes of the current audio PES still to come
        uint32_t latest_id = 0;
        uint32_t first_id = 0;
        uint32_t remux_id = 0;
        std::unique_ptr<uint8_t[]> buffer;
        uint32_t buffer_size = 0;
        uint32_t filled = 0;
        uint32_t units = 0;
        uint32_t target = 0;
        int64_t pts = kNoTime, dts = kNoTime;  // of the unit being gathered (90 kHz, unwrapped)
        int64_t last_pts = kNoTime, last_dts = kNoTime;
        int64_t pts_wraps = 0, dts_wraps = 0;
        uint32_t pes_offset = 0;
        int64_t pes_pts = kNoTime, pes_dts = kNoTime;  // of the latest PES
        bool seen_header = false;
        void Reset();
    };

private:
    void ResetRun();
    void HandleSection(uint32_t pid, const uint8_t* payload, uint32_t n);
    void Append(CSection& section, const uint8_t** payload, uint32_t* n);
    void SectionDone(uint32_t pid, CSection& section);
    void OnPat(uint32_t pid, CSection& section);
    void OnPmt(uint32_t pid, CSection& section);
    void OnSdt(CSection& section);
    ProgramRecord* FindProgram(uint32_t number);
    void ChooseAutomatically();
    void FreeRemuxBuffers();

    // Payload delivery and remultiplex; the reader stands at the packet's payload.
    void DeliverPayload(uint32_t n);
    void PrepareRemux();
    void UnwrapTimeStamps(uint32_t pid);
    void WritePackHeader(uint64_t scr, uint32_t mux_rate);
    void WriteSystemHeader();
    void WritePesPacket(uint32_t stream_id, int64_t pts, int64_t dts, const uint8_t* data, uint32_t length);
    void WriteAudioUnit(PidState& state);
    void RemuxVideo(PidState& state, const uint8_t* payload, uint32_t n);
    uint64_t RemuxClock();
    void Sink(const void* data, uint32_t n);
    bool IsRemuxPid(uint32_t pid) const;

    bool _resync = true;
    std::vector<std::unique_ptr<CSection>> _sections;
    CPSIHeader _psi;
    CTSPESHeader _pes;
    std::vector<ProgramRecord> _programs;
    int _program_count = 0;
    std::vector<PidState> _pids;
    uint32_t _video_pid = 0, _audio_pid = 0, _program = 0;
    uint32_t _requested_video = 0, _requested_audio = 0, _requested_program = 0;
    std::array<uint32_t, kExtraPidCapacity + 1> _extra{};
    CTransportStreamPacket _packet_element;
    CMPEGSystemParser* _owner;
    CriticalSection _lock;
    Event _info_complete{Event::Reset::kManual};
    int _pmts_seen = -1;
    int _sdt_complete = 0;
    int _sdt_version = -1;
    uint64_t _sdt_pending = 0;
    int _pat_version = -1;
    uint64_t _pat_pending = 0;
    uint32_t _pat_tsid = 0;
    IDemuxProgramNotify* _notify = nullptr;
    ProgramRecord* _notified = nullptr;
    uint32_t _section_to_delete = UINT32_MAX;
    uint64_t _packet_position = 0;

    // Remultiplex.
    uint32_t _pes_written = 0;
    int64_t _delivery_base = kNoTime;
    int64_t _remux_base = kNoTime;
    uint8_t _time_mark[56] = {};
    int64_t _mark_start = 0;
    uint64_t _clock_elapsed = 0;
    uint32_t _clock_tick = 0;
    bool _clock_running = false;
};

}  // namespace fw::demux
