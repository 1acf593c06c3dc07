/*
 * Splits an MPEG transport stream into packets, reads the program tables carried in it and passes
 * the payload of the other PIDs to DeliverPayload. Run drives the work: NextElement finds an
 * aligned packet through FindStartCode, and Run sends its payload either to HandleSection or,
 * after a continuity check, to DeliverPayload. HandleSection gathers a section in the PID's
 * CSection, and SectionDone hands the finished one to OnPat, OnPmt or OnSdt. Order matters there:
 * the PAT creates the program records and map assemblers that the PMT and SDT handlers fill in.
 * Run holds _lock while it handles a packet, and the public calls that read or change the
 * selection take the same lock.
 */
#include "filters/demux/transport_stream_parser.h"

#include <algorithm>
#include <cstring>

namespace fw::demux {

namespace {

constexpr uint32_t kSyncByte = 0x47;
// Sync bytes that must stand exactly one packet apart before a position counts as a packet start.
// A single 0x47 proves nothing, since payload may contain it too.
constexpr int kAlignmentRun = 11;
// Both limits count bytes from the scan's start position: 64 KiB to find packet alignment, 8 MiB
// for the first scan as a whole.
constexpr uint64_t kFirstScanSearch = 0x10000;
constexpr uint64_t kFirstScanPackets = 0x800000;
constexpr uint32_t kFirstRefill = 0x100000;
constexpr uint32_t kPatPid = 0;
constexpr uint32_t kSdtPid = 0x11;
constexpr uint32_t kPatTable = 0x00;
constexpr uint32_t kPmtTable = 0x02;
constexpr uint32_t kSdtTable = 0x42;
constexpr uint32_t kStuffingTable = 0x72;
// Serves both as the size of a section's buffer and as the largest section_length HandleSection
// accepts, which is what keeps the copy in Append inside the buffer.
constexpr uint32_t kSectionCapacity = 4096;
constexpr uint32_t kMaxStuffing = 181;
constexpr int kMaxPatEntries = 1023;
// Also bounds the number of services taken from one SDT section.
constexpr int kMaxPmtEntries = 819;
constexpr uint32_t kMaxServiceType = 13;
constexpr uint32_t kTeletextTag = 0x56;
constexpr uint32_t kServiceTag = 0x48;

// Types 1 and 2 are MPEG-1 and MPEG-2 video, 3 and 4 MPEG-1 and MPEG-2 audio. Streams of other
// types are listed in a program's record, but OnPmt and ChooseAutomatically do not select them.
bool IsVideoType(uint32_t type) { return type == 1 || type == 2; }
bool IsAudioType(uint32_t type) { return type == 3 || type == 4; }

}  // namespace

// A section being collected on one PID, and what its table says once complete.
class CSection {
public:
    virtual ~CSection() = default;
    explicit CSection(uint32_t table_id) : table_id(table_id) {}

    // Reads the common long-header fields, then the table's own.
    void Parse() {
        // The buffer starts after the section_length field, so the first bits read here are the
        // table id extension and `expected` is the exact number of bytes to read.
        CMemoryBitStream in(buffer, expected);
        table_id_extension = in.Bits(16);
        in.Bits(2);
        version_number = in.Bits(5);
        current_next = in.Bits(1);
        section_number = in.Bits(8);
        last_section_number = in.Bits(8);
        ParseTable(in);
        // Marks the section as whole and read; until a new section starts on the PID,
        // HandleSection ignores further payload for it.
        state = 0xFF;
    }
    // Bytes of the body before the CRC_32 that `in` has not read.
    int32_t Left(const CMemoryBitStream& in) const {
        // Signed because damaged lengths can take the reader past the body. With 30 bytes expected
        // and 10 read, 30 - 4 - 10 leaves 16.
        return static_cast<int32_t>(expected) - 4 - static_cast<int32_t>(in.Offset());
    }

    // Fixed by the derived class's constructor; SectionDone picks the handler by it, and the
    // handler casts to the matching class on its strength.
    uint32_t table_id;
    uint8_t buffer[kSectionCapacity] = {};
    // The section_length of the header, so it counts the CRC_32 but not the three header bytes
    // before it.
    uint32_t expected = 0;
    uint32_t collected = 0;
    // 0xFF once the section is complete; before that a count of the pieces appended, kept modulo
    // 16 so that it can never reach 0xFF by itself.
    uint8_t state = 0;
    uint32_t table_id_extension = 0, version_number = 0, current_next = 0, section_number = 0, last_section_number = 0;

protected:
    virtual void ParseTable(CMemoryBitStream& in) = 0;
};

class CProgramAssociationTable : public CSection {
public:
    CProgramAssociationTable() : CSection(kPatTable) {}
    struct Entry {
        uint32_t program_number, pid;
    };
    std::vector<Entry> entries;

protected:
    void ParseTable(CMemoryBitStream& in) override {
        entries.clear();
        // Of section_length, 5 bytes are the rest of the long header and 4 the CRC_32; each entry
        // takes 4. A length of 17 gives (17 - 9) / 4 = 2 programs, and one below 9 gives none.
        const int32_t count = (static_cast<int32_t>(expected) - 9) / 4;
        for (int32_t i = 0; i < count && static_cast<int>(entries.size()) < kMaxPatEntries; ++i) {
            const uint32_t number = in.Bits(16);
            in.Bits(3);
            const uint32_t pid = in.Bits(13);
            if (in.IsAtEnd()) break;
            // Program number 0 names the network information PID rather than a program, so it gets
            // no entry.
            if (number != 0) entries.push_back({number, pid});
        }
    }
};

class CProgramMapTable : public CSection {
public:
    CProgramMapTable() : CSection(kPmtTable) {}
    struct Entry {
        uint32_t stream_type, pid, teletext;
    };
    uint32_t program_number = 0;
    uint32_t pcr_pid = 0;
    std::vector<Entry> streams;

protected:
    void ParseTable(CMemoryBitStream& in) override {
        streams.clear();
        // In a program map the table id extension is the program number, which OnPmt uses to find
        // the record made from the PAT.
        program_number = table_id_extension;
        in.Bits(3);
        pcr_pid = in.Bits(13);
        in.Bits(4);
        const uint32_t info_length = in.Bits(12);
        // The program descriptors are not used. The skip is cut to what is left so that a damaged
        // length cannot pass the end of the body.
        in.Skip(std::min<int64_t>(info_length, std::max(Left(in), 0)));
        // Five bytes are the fixed part of a stream entry; fewer than that before the CRC_32
        // cannot be another stream.
        while (Left(in) >= 5 && static_cast<int>(streams.size()) < kMaxPmtEntries) {
            Entry entry{};
            entry.stream_type = in.Bits(8);
            in.Bits(3);
            entry.pid = in.Bits(13);
            in.Bits(4);
            const int32_t es_length = std::min<int32_t>(static_cast<int32_t>(in.Bits(12)), std::max(Left(in), 0));
            const size_t es_end = in.Offset() + static_cast<size_t>(es_length);
            // A descriptor needs at least its tag and length bytes. Its length is cut to the end
            // of this stream's loop, so a wrong one cannot eat into the next stream entry.
            while (in.Offset() + 2 <= es_end) {
                const uint32_t tag = in.Bits(8);
                const uint32_t length = std::min<uint32_t>(in.Bits(8), static_cast<uint32_t>(es_end - in.Offset()));
                if (tag == kTeletextTag) entry.teletext = 1;
                in.Skip(length);
            }
            // A single leftover byte is too short for a descriptor, but must still be passed for
            // the next stream entry to start at the right place.
            if (in.Offset() < es_end) in.Skip(es_end - in.Offset());
            if (in.IsAtEnd()) break;
            streams.push_back(entry);
        }
    }
};

class CServiceDescriptionTable : public CSection {
public:
    CServiceDescriptionTable() : CSection(kSdtTable) {}
    struct ServiceEntry {
        uint32_t service_id = 0;
        uint32_t service_type = 0;
        char name[256] = {};
        uint32_t free_ca_mode = 0;
        uint32_t running = 0;
    };
    uint32_t original_network_id = 0;
    std::vector<ServiceEntry> services;

protected:
    void ParseTable(CMemoryBitStream& in) override {
        services.clear();
        original_network_id = in.Bits(16);
        in.Bits(8);
        while (Left(in) >= 5 && static_cast<int>(services.size()) < kMaxPmtEntries) {
            ServiceEntry service;
            service.service_id = in.Bits(16);
            in.Bits(6);
            in.Bits(1);
            in.Bits(1);
            // Running status 4 means running; every other status is stored as 0.
            service.running = in.Bits(3) == 4 ? 1 : 0;
            service.free_ca_mode = in.Bits(1);
            const int32_t loop = std::min<int32_t>(static_cast<int32_t>(in.Bits(12)), std::max(Left(in), 0));
            const size_t loop_end = in.Offset() + static_cast<size_t>(loop);
            while (in.Offset() + 2 <= loop_end) {
                const uint32_t tag = in.Bits(8);
                const uint32_t length = std::min<uint32_t>(in.Bits(8), static_cast<uint32_t>(loop_end - in.Offset()));
                const size_t descriptor_end = in.Offset() + length;
                // The descriptor holds the service type, the provider name and the service name,
                // each name with a length byte in front, so 3 bytes is the least it can have.
                if (tag == kServiceTag && length >= 3) {
                    service.service_type = std::min(in.Bits(8), kMaxServiceType);
                    const uint32_t provider = in.Bits(8);
                    // The provider name is passed over, and a length pointing beyond the
                    // descriptor stops at its end, in which case no service name is read.
                    in.Skip(std::min<uint64_t>(provider, descriptor_end - in.Offset()));
                    if (in.Offset() < descriptor_end) {
                        const uint32_t name_length =
                            std::min<uint32_t>(in.Bits(8), static_cast<uint32_t>(descriptor_end - in.Offset()));
                        for (uint32_t i = 0; i < name_length; ++i) {
                            const char c = static_cast<char>(in.Bits(8));
                            // Characters past the 255th are still read, to keep the reader in
                            // step, but not stored; the last byte thus stays 0 and ends the string
                            // for CleanName.
                            if (i < sizeof(service.name) - 1) service.name[i] = c;
                        }
                    }
                }
                if (in.Offset() < descriptor_end) in.Skip(descriptor_end - in.Offset());
            }
            if (in.Offset() < loop_end) in.Skip(loop_end - in.Offset());
            if (in.IsAtEnd()) break;
            services.push_back(service);
        }
    }
};

namespace {

// Copies a service name: 0x8A becomes a blank; other control codes and bytes below 0x20 are dropped.
void CleanName(const char* in, char* out, size_t capacity) {
    size_t n = 0;
    // One place is always kept for the closing zero, so `capacity` must be at least 1 and longer
    // names are cut.
    for (const char* p = in; *p != 0 && n + 1 < capacity; ++p) {
        const auto byte = static_cast<uint8_t>(*p);
        if (byte == 0x8A) {
            out[n++] = ' ';
        } else if (byte >= 0x20 && !(byte >= 0x80 && byte <= 0x9F)) {
            out[n++] = static_cast<char>(byte);
        }
    }
    out[n] = 0;
}

}  // namespace

// Reads the packet header and the adaptation field, leaving the reader at the payload. Returns 0
// for a packet flagged with a transport error and when the data ends, and NextElement then passes
// the packet over.
int CTransportStreamPacket::Parse(CBitStream& reader, int32_t) {
    reader.Align(1);
    const uint64_t start = reader.BytePosition();
    reader.Bits(8);
    field = reader.Bits(16);
    flags = reader.Bits(8);
    adaptation_length = adaptation_flags = splice_countdown = 0;
    // All ones stands for a clock value that the packet does not carry.
    pcr = opcr_base = ~0ull;
    if (reader.IsAtEnd()) return 0;
    // The top bit is the transport error indicator: nothing after it can be relied on, the PID
    // included.
    if (field & 0x8000) {
        header_length = 4;
        return 0;
    }
    if (flags & 0x20) {
        // Cut to what fits in the packet after the 4 header bytes and the length byte itself. A
        // length of 0 is legal and means that not even the flags byte follows.
        adaptation_length = std::min<uint32_t>(reader.Bits(8), kPacketSize - 5);
        const uint64_t adaptation_start = reader.BytePosition();
        if (adaptation_length != 0) {
            adaptation_flags = reader.Bits(8);
            // The clock reference takes 6 bytes after the flags byte, hence at least 7.
            if ((adaptation_flags & 0x10) && adaptation_length >= 7) {
                const uint64_t high = reader.Bits(1);
                const uint64_t base = (high << 32) | reader.Bits(32);
                reader.Bits(6);
                // The base runs at 90 kHz and the extension counts 0 to 299 within one tick of it,
                // giving a 27 MHz value: base 90000 with extension 150 becomes 27000150.
                pcr = base * 300 + reader.Bits(9);
            }
            if ((adaptation_flags & 0x08) && reader.BytePosition() + 6 <= adaptation_start + adaptation_length) {
                const uint64_t high = reader.Bits(1);
                opcr_base = (high << 32) | reader.Bits(32);
                reader.Bits(15);
            }
            if ((adaptation_flags & 0x04) && reader.BytePosition() < adaptation_start + adaptation_length)
                splice_countdown = reader.Bits(8);
        }
        // The parts read above are optional, and stuffing or private data may follow, so the rest
        // of the field is passed by its length, not by what was understood.
        const uint64_t used = reader.BytePosition() - adaptation_start;
        if (used < adaptation_length) reader.Skip(adaptation_length - used);
    }
    header_length = static_cast<uint32_t>(reader.BytePosition() - start);
    return reader.IsAtEnd() ? 0 : 1;
}

// Reads the table id and section length, first passing any stuffing sections in front. On success
// the reader stands at the first byte that section_length counts.
int CPSIHeader::Parse(CBitStream& reader, int32_t) {
    table_id = reader.Bits(8);
    while (table_id == kStuffingTable && !reader.IsAtEnd()) {
        reader.Bits(4);
        const uint32_t length = reader.Bits(12);
        if (length > kMaxStuffing) return 0;
        reader.Skip(length);
        table_id = reader.Bits(8);
    }
    section_syntax_indicator = reader.Bits(1);
    reader.Bits(3);
    section_length = reader.Bits(12);
    return reader.IsAtEnd() ? 0 : 1;
}

// Reading begins at the packet length field, after the start code; the low byte of `argument` is
// the stream id from that code. A result of 0 means there is no MPEG-2 optional header to use,
// either because the stream id has none or because the data does not fit.
int CTSPESHeader::Parse(CBitStream& reader, int32_t argument) {
    const uint32_t stream_id = static_cast<uint32_t>(argument) & 0xFF;
    pts = dts = kNoTime;
    key = stream_id;
    sub_stream = -1;
    mpeg2 = 0;
    const uint32_t length = reader.Bits(16);
    payload_remaining = static_cast<int32_t>(length);
    // A length of 0 means the packet is unbounded, which becomes -1. Otherwise the 6 bytes of
    // start code and length field are added, so a length of 2000 gives 2006.
    packet_length = length == 0 ? -1 : static_cast<int32_t>(length + 6);
    if (stream_id == 0xBF || stream_id == 0xBC || stream_id >= 0xF0) return 0;
    // Counts one header byte off the payload. It stops at 0, so for an unbounded packet, which
    // starts at 0, it changes nothing.
    auto take = [this] {
        if (payload_remaining > 0) --payload_remaining;
    };
    uint32_t byte = reader.Bits(8);
    take();
    while (byte == 0xFF && !reader.IsAtEnd()) {
        byte = reader.Bits(8);
        take();
    }
    // An MPEG-2 header begins with the bits 10; any other pattern is refused.
    if ((byte >> 6) != 2) return 0;
    mpeg2 = 1;
    const uint32_t flags = reader.Bits(2);
    reader.Bits(6);
    uint32_t header_length = reader.Bits(8);
    // Once for the flags byte and once for the header length byte.
    take();
    take();
    bool error = false;
    // Reads a 33-bit time stamp of 5 bytes, split into 3, 15 and 15 bits with a marker bit after
    // each part. Ten seconds at 90 kHz is 900000, stored as 0, 27 and 15264, since 27 * 32768 +
    // 15264 = 900000. A wrong prefix or a zero marker sets `error`, yet all 5 bytes are still
    // consumed so that the header length stays right.
    auto stamp = [&](uint32_t prefix_a, uint32_t prefix_b) {
        const uint32_t prefix = reader.Bits(4);
        if (prefix != prefix_a && prefix != prefix_b) error = true;
        int64_t value = static_cast<int64_t>(reader.Bits(3)) << 30;
        if (reader.Bits(1) == 0) error = true;
        value |= static_cast<int64_t>(reader.Bits(15)) << 15;
        if (reader.Bits(1) == 0) error = true;
        value |= reader.Bits(15);
        if (reader.Bits(1) == 0) error = true;
        for (int i = 0; i < 5; ++i) take();
        header_length = header_length >= 5 ? header_length - 5 : 0;
        return value;
    };
    if (flags & 2) {
        pts = stamp(0x2, 0x3);
        if (error) pts = kNoTime;
    }
    if (flags & 1) {
        dts = stamp(0x1, 0x2);
        // `error` is not cleared after the first stamp, so a damaged PTS discards the DTS as well.
        if (error) dts = kNoTime;
    } else {
        // Without its own decoding time a picture or frame is decoded when it is presented; with
        // no PTS either, both stay kNoTime.
        dts = pts;
    }
    // What remains of the header length is other optional fields and stuffing. For a packet length
    // of 2000 with both stamps and no more, payload_remaining ends at 2000 - 1 - 2 - 10 = 1987.
    reader.Skip(header_length);
    for (uint32_t i = 0; i < header_length; ++i) take();
    return reader.IsAtEnd() ? 0 : 1;
}

// Puts the PID back to waiting for a unit start. klass is left alone, so a class set by a program
// map in an earlier run still holds; only the first scan clears it.
void CMPEGTransportStreamParser::PidState::Reset() {
    waiting = true;
    continuity = 0;
    remaining = latest_id = first_id = 0;
    filled = units = target = 0;
    pts = dts = last_pts = last_dts = pes_pts = pes_dts = kNoTime;
    pts_wraps = dts_wraps = 0;
    pes_offset = 0;
    seen_header = false;
}

CMPEGTransportStreamParser::CMPEGTransportStreamParser(ByteRing* input, CMPEGSystemParser* owner)
    : CMPEGSystemParser(input), _sections(kPidCount + 1), _programs(kMaxPrograms), _pids(kPidCount), _owner(owner) {}

CMPEGTransportStreamParser::CMPEGTransportStreamParser(ByteRing* input, IStream* source, CMPEGSystemParser* owner)
    : CMPEGSystemParser(input, source),
      _sections(kPidCount + 1),
      _programs(kMaxPrograms),
      _pids(kPidCount),
      _owner(owner) {}

CMPEGTransportStreamParser::~CMPEGTransportStreamParser() {
    // Must come before the release: SectionDone calls through _notify while Run is working.
    Stop(true);
    if (_notify != nullptr) _notify->Release();
}

uint32_t CMPEGTransportStreamParser::ReadChunkSize() {
    const uint32_t base = CBitstreamParser::ReadChunkSize();
    // Applies only at the very start, and not for a source that is read without streaming. The
    // result is never less than the base size: with 0x30000 bytes waiting and a base of 0x10000,
    // 0x30000 are asked for.
    if (Position() == 0 && !(_source != nullptr && _streaming == 0)) {
        // The first megabyte in one refill, as far as it has come: pushed data arrives as it is sent,
        // and a stream shorter than that must start too.
        return std::clamp(_input->NotHandedOut(), base, kFirstRefill);
    }
    return base;
}

// Returns the position of the next packet's sync byte with the reader standing on it, or -1 when
// the data ends. While aligned it checks one byte only; once that byte is wrong it searches until
// a full run of evenly spaced sync bytes is found.
int64_t CMPEGTransportStreamParser::FindStartCode(const uint8_t** code, uint32_t* length) {
    if (code != nullptr) *code = nullptr;
    if (length != nullptr) *length = 0;
    Align(1);
    uint32_t byte = 0;
    if (!_resync) {
        if (!ReadBits(8, &byte)) return -1;
        // Steps back over the byte just tested, so that the packet, or the search, starts with it.
        SeekRelative(-1);
        if (byte == kSyncByte) return static_cast<int64_t>(Position());
        _resync = true;
    }
    uint64_t released_at = Position();
    for (;;) {
        if (_command.mode == mode::kFirstScan && Position() > _command.start_position + kFirstScanSearch) {
            _at_end = 1;
            return -1;
        }
        if (!ReadBits(8, &byte)) return -1;
        if (byte != kSyncByte) {
            // Rejected bytes are released about a packet at a time, so a long search does not hold
            // the input buffer full.
            if (Position() - released_at >= kPacketSize + 1) {
                ReleaseUpTo(Position());
                released_at = Position();
            }
            continue;
        }
        const uint64_t candidate = Position() - 1;
        int run = 1;
        while (run < kAlignmentRun) {
            // One byte of the packet has been read already, so skipping kPacketSize - 1 lands on
            // the next expected sync byte. Nothing is released inside the run, because success
            // moves back to the candidate.
            if (!Skip(kPacketSize - 1) || !ReadBits(8, &byte)) return -1;
            if (byte != kSyncByte) break;
            ++run;
        }
        if (run == kAlignmentRun) {
            _resync = false;
            MoveTo(candidate);
            return static_cast<int64_t>(candidate);
        }
    }
}

// Parses the header and then moves back, so the caller gets the reader at the packet's first byte.
// Null packets and packets whose header fails are skipped whole and released here; releasing a
// returned packet is left to Run.
int64_t CMPEGTransportStreamParser::NextElement(CParseElement** element) {
    for (;;) {
        const int64_t found = FindStartCode(nullptr, nullptr);
        if (found < 0) return -1;
        const uint64_t position = static_cast<uint64_t>(found);
        const int parsed = _packet_element.Parse(*this, 0);
        MoveTo(position);
        if (parsed && _packet_element.Pid() != kNullPid) {
            _packet_element.record.time = kNoTime;
            _packet_element.record.anchor_offset = position;
            _packet_element.record.size = _packet_element.header_length;
            if (element != nullptr) *element = &_packet_element;
            return found;
        }
        if (!Skip(kPacketSize)) return -1;
        ReleaseUpTo(Position());
    }
}

// Called from Run with _lock held, before a scan or a demultiplexing run, so that tables and PID
// states of earlier data do not mix with the new.
void CMPEGTransportStreamParser::ResetRun() {
    _program_count = 0;
    // Starts at -1 so that _pmts_seen + _sdt_complete equals the program count only when all maps
    // and the SDT are in. With 3 programs the maps bring it to 2, and the SDT adds the last 1.
    _pmts_seen = -1;
    _pat_version = _sdt_version = -1;
    for (auto& section : _sections) section.reset();
    for (auto& state : _pids) state.Reset();
    _delivery_base = _remux_base = kNoTime;
    _pes_written = 0;
    _mark_start = 0;
    _clock_running = false;
    if (_command.output_sink != nullptr) PrepareRemux();
}

int CMPEGTransportStreamParser::Run() {
    const uint32_t run_mode = _command.mode;
    mode = run_mode;
    element_count = 0;
    {
        std::lock_guard hold(_lock);
        if (run_mode == mode::kFirstScan) {
            _video_pid = _audio_pid = _program = 0;
            for (auto& state : _pids) state.klass = 10;
        }
        // A scan must prove its alignment with a full run of sync bytes rather than accept a
        // single matching byte.
        if (run_mode == mode::kFirstScan || run_mode == mode::kLastScan) _resync = true;
        if (run_mode >= mode::kFirstScan && run_mode <= mode::kDemultiplex) ResetRun();
    }
    for (;;) {
        CParseElement* element = nullptr;
        const int64_t found = NextElement(&element);
        if (found < 0) break;
        const uint64_t position = static_cast<uint64_t>(found);
        {
            // Taken per packet, after NextElement, so other threads can read or change the
            // selection while this one waits for data.
            std::lock_guard hold(_lock);
            ++element_count;
            _packet_position = position;
            const uint32_t header = std::min(_packet_element.header_length, kPacketSize);
            Skip(header);
            const uint32_t payload = kPacketSize - header;
            const uint32_t pid = _packet_element.Pid();
            // The PAT and SDT PIDs go to HandleSection even before they have an assembler, since
            // it creates theirs. Map PIDs qualify through the slot that OnPat filled.
            if (pid == kPatPid || pid == kSdtPid || _sections[pid]) {
                uint8_t bytes[kPacketSize];
                const uint32_t n = static_cast<uint32_t>(CopyBytes(bytes, payload));
                HandleSection(pid, bytes, n);
            } else {
                PidState& state = _pids[pid];
                // A PID is joined only at a unit start, so delivery never begins in the middle of
                // a PES packet. The counter is taken from this packet, which then passes the
                // comparison below and is delivered.
                if (state.waiting && _packet_element.UnitStart()) {
                    state.continuity = static_cast<uint8_t>(_packet_element.Continuity());
                    state.waiting = false;
                }
                if (!state.waiting) {
                    if (!_packet_element.HasPayload()) {
                        // A packet without payload does not advance the counter.
                    } else if (_packet_element.Continuity() == state.continuity) {
                        DeliverPayload(payload);
                        // The counter has 4 bits, so 15 is followed by 0.
                        state.continuity = static_cast<uint8_t>((_packet_element.Continuity() + 1) % 16);
                    } else {
                        // A gap in the counter means lost data: the rest of the unit is dropped
                        // and delivery resumes at the next unit start.
                        state.waiting = true;
                    }
                }
            }
            // Set from the packet's start, so the next packet is found correctly however much of
            // the payload was consumed above.
            MoveTo(position + kPacketSize);
            ReleaseUpTo(position + kPacketSize);
        }
        if (run_mode == mode::kFirstScan && Position() > _command.start_position + kFirstScanPackets) break;
        if (run_mode == mode::kLastScan && static_cast<int64_t>(Position()) >= _command.end_position) break;
    }
    {
        std::lock_guard hold(_lock);
        if (run_mode == mode::kFirstScan) ChooseAutomatically();
        FreeRemuxBuffers();
    }
    // The streams are ended as a program stream's end code ends them.
    if (run_mode == mode::kDemultiplex && _owner != nullptr)
        _owner->OnPacket(kProgramEndCode, 0, kNoTime, kNoTime, Position());
    mode = mode::kIdle;
    _command.thread_flag = 0;
    return 0;
}

// Copies as much of the payload as the section still lacks, advances the caller's pointer and
// count by it, and parses the section once whole. With 200 bytes expected and 180 collected, it
// takes 20 and leaves the rest to the caller.
void CMPEGTransportStreamParser::Append(CSection& section, const uint8_t** payload, uint32_t* n) {
    const uint32_t room = section.expected > section.collected ? section.expected - section.collected : 0;
    const uint32_t take = std::min(room, *n);
    std::memcpy(section.buffer + section.collected, *payload, take);
    section.collected += take;
    *payload += take;
    *n -= take;
    if (section.collected >= section.expected) {
        section.Parse();
    } else {
        section.state = static_cast<uint8_t>((section.state + 1) % 16);
    }
}

// In a packet with a unit start, the first payload byte points to where a new section begins; the
// bytes before that point finish the previous section. Other packets only continue the section
// under way.
void CMPEGTransportStreamParser::HandleSection(uint32_t pid, const uint8_t* payload, uint32_t n) {
    if (n == 0) return;
    if (_packet_element.UnitStart()) {
        uint32_t pointer = payload[0];
        ++payload;
        --n;
        // 0xFF is read as no offset, and any other value is cut to the bytes present.
        if (pointer == 0xFF) pointer = 0;
        pointer = std::min(pointer, n);
        // The tail is used only if a section is still open here. One that remains incomplete after
        // it is lost, as the slot is restarted below.
        if (pointer != 0 && _sections[pid] && _sections[pid]->state != 0xFF) {
            CSection& section = *_sections[pid];
            const uint8_t* tail = payload;
            uint32_t tail_n = pointer;
            Append(section, &tail, &tail_n);
            // Only a section that is whole is read.
            if (section.state == 0xFF && section.expected != 0) SectionDone(pid, section);
        }
        payload += pointer;
        n -= pointer;
        CMemoryBitStream in;
        in.Attach(payload, n);
        // Refusing lengths above the buffer size here is what Append depends on, since it checks
        // only against `expected`.
        if (!_psi.Parse(in, 0) || _psi.section_length > kSectionCapacity) return;
        const uint32_t table_id = _psi.table_id;
        const uint32_t section_length = _psi.section_length;
        payload += in.Offset();
        n -= static_cast<uint32_t>(in.Offset());
        std::unique_ptr<CSection>& slot = _sections[pid];
        if (slot && slot->table_id == table_id) {
            // The same table starts again.
        } else if (table_id == kPatTable || table_id == kPmtTable || table_id == kSdtTable) {
            if (table_id == kPatTable) slot = std::make_unique<CProgramAssociationTable>();
            if (table_id == kPmtTable) slot = std::make_unique<CProgramMapTable>();
            if (table_id == kSdtTable) slot = std::make_unique<CServiceDescriptionTable>();
        } else {
            return;
        }
        // Restarts the assembler in every case, reused or new; old buffer contents need no
        // clearing because only `expected` bytes are read, after all of them have been
        // overwritten.
        slot->collected = 0;
        slot->expected = section_length;
        slot->state = 0;
    }
    std::unique_ptr<CSection>& slot = _sections[pid];
    if (!slot || slot->state == 0xFF) return;
    Append(*slot, &payload, &n);
    // An empty section also counts as complete in Append, but has no content to act on.
    if (slot->state == 0xFF && slot->expected != 0) SectionDone(pid, *slot);
    // OnPmt only asks for the removal, because it runs on a reference to the section in this very
    // slot.
    if (_section_to_delete == pid) _sections[pid].reset();
    _section_to_delete = UINT32_MAX;
}

ProgramRecord* CMPEGTransportStreamParser::FindProgram(uint32_t number) {
    for (int i = 0; i < _program_count; ++i)
        if (_programs[i].program_number == number) return &_programs[i];
    return nullptr;
}

// The handlers leave the record to report in _notified, so the sink gets at most one call per
// section. That call is made with _lock held, as Run took it for the packet.
void CMPEGTransportStreamParser::SectionDone(uint32_t pid, CSection& section) {
    _notified = nullptr;
    if (section.table_id == kPatTable) OnPat(pid, section);
    if (section.table_id == kPmtTable) OnPmt(pid, section);
    if (section.table_id == kSdtTable) OnSdt(section);
    if (_notified != nullptr && _notify != nullptr) _notify->OnProgram(0, _notified, 0);
    _notified = nullptr;
    if (_program_count != 0 && _pmts_seen + _sdt_complete == _program_count) _info_complete.Set();
}

void CMPEGTransportStreamParser::OnPat(uint32_t pid, CSection& section) {
    auto& pat = static_cast<CProgramAssociationTable&>(section);
    const uint32_t tsid = section.table_id_extension;
    // Another transport stream id means a different multiplex, so the programs known so far are
    // dropped.
    if (_pat_version != -1 && tsid != _pat_tsid) {
        _pat_version = -1;
        _sdt_complete = 0;
        _program_count = 0;
    }
    if (_pat_version == -1) {
        _pat_version = static_cast<int>(section.version_number);
        _pat_tsid = tsid;
        // One bit per section still to come: a last section number of 2 gives (2 << 2) - 1 = 7,
        // which is sections 0, 1 and 2. From 63 on all 64 bits are set, as the shift would leave
        // the type's range.
        _pat_pending = section.last_section_number >= 63 ? ~0ull : (2ull << section.last_section_number) - 1;
    }
    const uint64_t bit = section.section_number < 64 ? 1ull << section.section_number : 0;
    // The PAT is repeated all the time; a section already taken is ignored, or its programs would
    // be added twice.
    if (!(_pat_pending & bit)) return;
    for (const auto& entry : pat.entries) {
        if (_program_count >= kMaxPrograms) break;
        ProgramRecord& record = _programs[_program_count++];
        record = ProgramRecord{};
        record.program_number = entry.program_number;
        record.transport_stream_id = tsid;
        // A map said to lie on the table's own PID would replace the assembler that is being read.
        if (entry.pid < kPidCount && entry.pid != pid) {
            std::unique_ptr<CSection>& slot = _sections[entry.pid];
            // From now on Run treats packets on this PID as sections. An existing map assembler is
            // kept, so a section it is collecting is not lost.
            if (!slot || slot->table_id != kPmtTable) slot = std::make_unique<CProgramMapTable>();
        }
    }
    _pat_pending &= ~bit;
}

void CMPEGTransportStreamParser::OnPmt(uint32_t pid, CSection& section) {
    auto& pmt = static_cast<CProgramMapTable&>(section);
    ProgramRecord* record = FindProgram(pmt.program_number);
    if (record != nullptr) {
        // Zero means that this program's map has not been seen, so repeats do not raise the count.
        if (record->pmt_pid == 0) {
            record->pmt_pid = pid;
            // The sink wants both the map and the service type of the selected program. This
            // covers the case where the SDT came first; OnSdt covers the other order.
            if (record->program_number == _program && (record->service_type == 1 || record->service_type == 2))
                _notified = record;
            ++_pmts_seen;
        }
        // A pending request is applied when the requested program's map arrives and the selection
        // differs from it. With nothing selected and one program in the stream, that program is
        // taken without a request.
        bool reselect = record->program_number == _requested_program &&
                        (_requested_video != _video_pid || _requested_audio != _audio_pid || _requested_program != _program);
        if (!reselect && _video_pid == 0 && _audio_pid == 0 && _program_count == 1) reselect = true;
        if (reselect) _video_pid = _audio_pid = 0;
        // A shorter map than before must not leave the old streams listed.
        std::memset(record->streams, 0, sizeof(record->streams));
        uint32_t first_video = 0, first_audio = 0;
        const size_t count = std::min<size_t>(pmt.streams.size(), kMaxProgramStreams);
        for (size_t i = 0; i < count; ++i) {
            const auto& entry = pmt.streams[i];
            record->streams[i].pid = entry.pid;
            record->streams[i].stream_type = entry.stream_type;
            if (reselect) _program = record->program_number;
            if (entry.pid >= kPidCount) continue;
            if (IsVideoType(entry.stream_type)) {
                if (reselect && entry.pid == _requested_video) _video_pid = entry.pid;
                if (first_video == 0) first_video = entry.pid;
                _pids[entry.pid].klass = 1;
            } else if (IsAudioType(entry.stream_type)) {
                if (reselect && entry.pid == _requested_audio) _audio_pid = entry.pid;
                if (first_audio == 0) first_audio = entry.pid;
                _pids[entry.pid].klass = 0;
            } else if (entry.stream_type == 0x81) {
                // Type 0x81 gets the same class as audio but is not a candidate for the automatic
                // audio choice.
                _pids[entry.pid].klass = 0;
            }
        }
        record->teletext_pid = count != 0 && pmt.streams[count - 1].teletext ? pmt.streams[count - 1].pid : 0;
        if (reselect) {
            // If a requested PID is not in the map, the first stream of its kind is used instead.
            if (_audio_pid == 0) _audio_pid = first_audio;
            if (_video_pid == 0) _video_pid = first_video;
            // Stores the outcome as the request; otherwise a request that could not be met exactly
            // would cause a new selection at each repeat of the map.
            _requested_video = _video_pid;
            _requested_audio = _audio_pid;
            _requested_program = _program;
            if (record->service_type != 0) _notified = record;
            if (_extra[0] == 0 && _audio_pid != 0) AddExtraPid(_audio_pid);
            if (_command.output_sink != nullptr) PrepareRemux();
        }
    }
    // True once every program's map is in, for example 3 programs and a counter at 2. The map's
    // assembler is then dropped by HandleSection.
    if (_program_count == _pmts_seen + 1) _section_to_delete = pid;
}

void CMPEGTransportStreamParser::OnSdt(CSection& section) {
    auto& sdt = static_cast<CServiceDescriptionTable&>(section);
    // A new version restarts the set of awaited sections; the initial -1 matches no version, so
    // the first SDT does so too.
    if (static_cast<int>(section.version_number) != _sdt_version) {
        _sdt_version = static_cast<int>(section.version_number);
        _sdt_pending = section.last_section_number >= 63 ? ~0ull : (2ull << section.last_section_number) - 1;
    }
    if (section.section_number < 64) _sdt_pending &= ~(1ull << section.section_number);
    for (const auto& service : sdt.services) {
        ProgramRecord* record = FindProgram(service.service_id);
        // Services not named in the PAT are ignored, as is everything in an SDT section that
        // arrives before the PAT.
        if (record == nullptr) continue;
        const uint32_t old_type = record->service_type;
        CleanName(service.name, record->service_name, sizeof(record->service_name));
        record->free_ca_mode = service.free_ca_mode;
        record->running = service.running;
        record->original_network_id = sdt.original_network_id;
        if (record->transport_stream_id == 0) record->transport_stream_id = section.table_id_extension;
        record->service_type = service.service_type;
        // Reports the selected program only when its type becomes known for the first time and its
        // map is already there. Types 1 and 2 are digital television and radio.
        if (record->program_number == _program && old_type == 0 && record->pmt_pid != 0 &&
            (service.service_type == 1 || service.service_type == 2))
            _notified = record;
    }
    if (_program_count != 0 && _sdt_pending == 0 && _sdt_complete == 0) _sdt_complete = 1;
}

// Selects a program only if exactly one has MPEG video or audio. With two or more, the choice
// would be arbitrary and the selection is left as it is.
void CMPEGTransportStreamParser::ChooseAutomatically() {
    int counted = 0;
    uint32_t video = 0, audio = 0, program = 0;
    for (int i = 0; i < _program_count; ++i) {
        uint32_t v = 0, a = 0;
        // The stream list ends at the first PID of 0.
        for (int k = 0; k <= kMaxProgramStreams && _programs[i].streams[k].pid != 0; ++k) {
            const uint32_t type = _programs[i].streams[k].stream_type;
            if (v == 0 && IsVideoType(type)) v = _programs[i].streams[k].pid;
            if (a == 0 && IsAudioType(type)) a = _programs[i].streams[k].pid;
        }
        if (v != 0 || a != 0) {
            ++counted;
            video = v;
            audio = a;
            program = _programs[i].program_number;
        }
    }
    if (counted == 1) {
        _video_pid = video;
        _audio_pid = audio;
        _program = program;
    }
}

void CMPEGTransportStreamParser::FreeRemuxBuffers() {
    for (auto& state : _pids) {
        state.buffer.reset();
        state.buffer_size = 0;
        state.filled = 0;
    }
}

int CMPEGTransportStreamParser::GetProgramCount() {
    std::lock_guard hold(_lock);
    return _program_count;
}

bool CMPEGTransportStreamParser::GetProgram(int index, ProgramRecord* record) {
    std::lock_guard hold(_lock);
    if (record == nullptr || index < 0 || index >= _program_count) return false;
    *record = _programs[index];
    return true;
}

void CMPEGTransportStreamParser::GetSelection(uint32_t* program, uint32_t* video_pid, uint32_t* audio_pid) {
    std::lock_guard hold(_lock);
    if (program != nullptr) *program = _program;
    if (video_pid != nullptr) *video_pid = _video_pid;
    if (audio_pid != nullptr) *audio_pid = _audio_pid;
}

// Only records the request; OnPmt carries it out when a map of that program arrives. Clearing the
// extra PIDs lets OnPmt enter the newly selected audio PID as the first of them.
void CMPEGTransportStreamParser::SelectProgram(uint32_t program, uint32_t video_pid, uint32_t audio_pid) {
    std::lock_guard hold(_lock);
    _requested_program = program;
    _requested_video = video_pid;
    _requested_audio = audio_pid;
    _extra.fill(0);
}

// Returns to the state before any table was seen and resets the event, so that WaitForProgramInfo
// waits again. The requested program and PIDs are kept and apply to the next maps.
void CMPEGTransportStreamParser::ResetProgramInfo() {
    std::lock_guard hold(_lock);
    _video_pid = _audio_pid = _program = 0;
    _program_count = 0;
    _extra.fill(0);
    _pmts_seen = -1;
    _sdt_complete = 0;
    _info_complete.ResetEvent();
    _sdt_pending = 0;
    _sdt_version = _pat_version = -1;
    _pat_pending = 0;
    _pat_tsid = 0;
}

// Takes the first free slot, 0 meaning free, and returns false when the list is full. OnPmt calls
// this while Run holds _lock, so _lock must be of a kind that one thread can take again.
bool CMPEGTransportStreamParser::AddExtraPid(uint32_t pid) {
    std::lock_guard hold(_lock);
    for (int i = 0; i < kExtraPidCapacity; ++i) {
        if (_extra[i] == 0) {
            _extra[i] = pid;
            return true;
        }
    }
    return false;
}

void CMPEGTransportStreamParser::ClearExtraPids() {
    std::lock_guard hold(_lock);
    _extra.fill(0);
}

// The used slots are contiguous from the front, so the first 0 ends the search. It takes no lock
// itself; the caller must hold it.
bool CMPEGTransportStreamParser::IsExtraPid(uint32_t pid) const {
    for (int i = 0; i < kExtraPidCapacity && _extra[i] != 0; ++i)
        if (_extra[i] == pid) return true;
    return false;
}

bool CMPEGTransportStreamParser::WaitForProgramInfo(DWORD timeout_ms, int* count) {
    // Waits without _lock, which Run needs in order to read the tables that set the event.
    const bool signalled = _info_complete.Wait(timeout_ms);
    if (count != nullptr) {
        std::lock_guard hold(_lock);
        *count = _pmts_seen + _sdt_complete;
    }
    return signalled;
}

// Takes a reference on the new sink and passes the reference on the old one to the caller, who
// must release it. A null sink ends the notifications.
IDemuxProgramNotify* CMPEGTransportStreamParser::SetProgramNotify(IDemuxProgramNotify* sink) {
    std::lock_guard hold(_lock);
    if (sink != nullptr) sink->AddRef();
    IDemuxProgramNotify* previous = _notify;
    _notify = sink;
    return previous;
}

}  // namespace fw::demux
