/*
 * Walks an MPEG program stream header by header and passes packet payloads to OnPacket.
 * NextElement finds a start code, parses the header into one of three reused members, records its
 * size and rewinds to the code; Run then steps over the header and acts by the mode in _command.
 * Scans collect first and last times, demultiplexing delivers payloads, and a packet search leaves
 * its answer in result, found_pts and record. FindPacket does not move the reader, so the caller
 * must place it first.
 */
#include "filters/demux/system_parser.h"

#include <algorithm>

namespace fw::demux {

namespace {

constexpr uint32_t kFillerStream = 0xBE;
constexpr uint32_t kPrivateStream2 = 0xBF;
constexpr uint32_t kStreamMap = 0xBC;
// How far behind its reader the system parser keeps the input, so that it can step back over a
// whole packet.
constexpr uint32_t kSystemKeepBack = 0x12000;
// A packet search accepts a packet only when the next start code follows its payload this closely.
constexpr uint64_t kPacketSlack = 48;

// A 33-bit time stamp from its five bytes (prefix and marker bits in place).
int64_t TimeStampOf(const uint8_t b[5]) {
    // The 33 bits arrive as 3, 8, 7, 8 and 7 bits, and the right shifts drop the marker bits.
    // Bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
    return (static_cast<int64_t>((b[0] >> 1) & 7) << 30) | (static_cast<int64_t>(b[1]) << 22) |
           (static_cast<int64_t>(b[2] >> 1) << 15) | (static_cast<int64_t>(b[3]) << 7) | (b[4] >> 1);
}

// In these two ranges a frame count and a two-byte pointer follow the sub-stream id; for other
// sub-streams the packet parser removes just the id byte.
bool IsFrameSubStream(uint32_t sub) { return (sub >= 0xA0 && sub <= 0xA7) || (sub >= 0x80 && sub <= 0x87); }

}  // namespace

int CPackHeader::Parse(CBitStream& reader, int32_t) {
    if (reader.Bits(2) == 1) {
        mpeg2 = 1;
        const uint64_t high = reader.Bits(3);
        reader.Bits(1);
        const uint64_t middle = reader.Bits(15);
        reader.Bits(1);
        const uint64_t low = reader.Bits(15);
        reader.Bits(1);
        const uint64_t extension = reader.Bits(9);
        reader.Bits(1);
        mux_rate = reader.Bits(22);
        reader.Bits(2);
        reader.Bits(5);
        const uint32_t stuffing = reader.Bits(3);
        reader.Skip(stuffing);
        // Multiplying the 90 kHz base by 300 gives 27 MHz ticks: base 90000 with extension 150
        // gives 27000150.
        scr = ((high << 30) | (middle << 15) | low) * 300 + extension;
    } else {
        mpeg2 = 0;
        reader.Bits(2);
        const uint64_t high = reader.Bits(3);
        reader.Bits(1);
        const uint64_t middle = reader.Bits(15);
        reader.Bits(1);
        const uint64_t low = reader.Bits(15);
        reader.Bits(2);
        mux_rate = reader.Bits(22);
        reader.Bits(1);
        scr = (high << 30) | (middle << 15) | low;
    }
    return 1;
}

int CSystemHeader::Parse(CBitStream& reader, int32_t) {
    stream_count = 0;
    const int32_t length = static_cast<int32_t>(reader.Bits(16));
    if (reader.Bits(1) == 0) return 0;
    rate_bound = reader.Bits(22);
    if (reader.Bits(1) == 0) return 0;
    audio_bound = reader.Bits(6);
    fixed = reader.Bits(1);
    csps = reader.Bits(1);
    audio_lock = reader.Bits(1);
    video_lock = reader.Bits(1);
    if (reader.Bits(1) == 0) return 0;
    video_bound = reader.Bits(5);
    reserved_bits = reader.Bits(8);
    // The length does not count itself, and the fixed fields after it take 48 bits, or 6 bytes. A
    // length of 12 leaves room for two 3-byte entries; one below 6 skips the loop and fails at the
    // end.
    int32_t remaining = length - 6;
    while (remaining >= 1) {
        const uint32_t id = reader.Bits(8);
        remaining -= 1;
        if (reader.IsAtEnd()) return 0;
        if (id < 0x80) continue;
        if (reader.Bits(2) != 3) return 0;
        const uint32_t scale = reader.Bits(1);
        const uint32_t size = reader.Bits(13);
        remaining -= 2;
        // A header may list more streams than the table holds: those are read and passed over.
        if (stream_count < kTableSize) streams[stream_count++] = {id, scale, size, 0};
    }
    // An entry that runs past the stated length leaves remaining at -1 or -2, and the header is
    // refused.
    return remaining >= 0 && !reader.IsAtEnd() ? 1 : 0;
}

// The argument holds the stream id in its low byte, with kOtherStream possibly added.
// payload_remaining starts as the packet length and shrinks as header bytes are read, so on
// success it is what remains to deliver.
int CPacketHeader::Parse(CBitStream& reader, int32_t argument) {
    const uint32_t stream_id = static_cast<uint32_t>(argument) & 0xFF;
    pts = dts = kNoTime;
    first_access_unit = -1;
    mpeg2 = 0;
    key = stream_id;
    const uint32_t length = reader.Bits(16);
    payload_remaining = static_cast<int32_t>(length);
    packet_size = length + 6;
    if (reader.IsAtEnd()) return 0;
    // For a stream that is not selected the optional header stays unread and counts as payload;
    // the times stay kNoTime.
    if (argument & kOtherStream) return 1;
    if (stream_id == kFillerStream) {
        reader.Skip(length);
        payload_remaining = 0;
        return 1;
    }
    if (stream_id == kPrivateStream2 || stream_id == kStreamMap || stream_id >= 0xF0) return 1;

    // The clamp stops a header longer than its packet from driving the count negative, which
    // Deliver would turn into a huge unsigned length.
    auto take = [this](int32_t n) { payload_remaining = std::max(0, payload_remaining - n); };
    uint32_t byte = reader.Bits(8);
    take(1);
    while (byte == 0xFF) {
        if (payload_remaining == 0) return reader.IsAtEnd() ? 0 : 1;
        byte = reader.Bits(8);
        take(1);
    }
    if (reader.IsAtEnd()) return 0;

    uint8_t stamp[5];
    auto read_stamp = [&](uint8_t first) {
        stamp[0] = first;
        for (int i = 1; i < 5; ++i) stamp[i] = static_cast<uint8_t>(reader.Bits(8));
        return TimeStampOf(stamp);
    };

    // Top bits 10 mark an MPEG-2 header. header_length counts the bytes after itself, so stamps
    // come off it and the rest is skipped: packet length 2028, header length 8 and a PTS alone
    // leave 2028 - 1 - 2 - 5 - 3 = 2017 payload bytes.
    if ((byte >> 6) == 2) {
        mpeg2 = 1;
        const uint32_t flags = reader.Bits(2);
        reader.Bits(6);
        int32_t header_length = static_cast<int32_t>(reader.Bits(8));
        take(2);
        if (flags & 2) {
            pts = read_stamp(static_cast<uint8_t>(reader.Bits(8)));
            take(5);
            header_length -= 5;
        }
        if (flags & 1) {
            dts = read_stamp(static_cast<uint8_t>(reader.Bits(8)));
            take(5);
            header_length -= 5;
        } else {
            dts = pts;
        }
        if (header_length > 0) {
            reader.Skip(static_cast<uint64_t>(header_length));
            take(header_length);
        }
        if (reader.IsAtEnd()) return 0;
        if (stream_id == kPrivateStream1 && payload_remaining >= 4) {
            first_access_unit = 0;
            const uint32_t sub = reader.Bits(8);
            // Sub-stream 0x80 of private stream 1 thus gets the key 0x8000BD.
            key |= sub << 16;
            if (IsFrameSubStream(sub)) {
                const uint32_t frames = reader.Bits(8);
                const int32_t pointer = static_cast<int32_t>(reader.Bits(16));
                // A packet in which no frame starts still carries payload of the frame before.
                if (frames == 0 || pointer >= payload_remaining) {
                    first_access_unit = -1;
                } else {
                    // The stored pointer counts from 1, so 1 becomes offset 0, and 0 becomes -1,
                    // the same as no frame start.
                    first_access_unit = pointer - 1;
                }
                take(3);
            }
            take(1);
        }
        return reader.IsAtEnd() ? 0 : 1;
    }

    if ((byte >> 6) == 1) {
        std_buffer_scale = (byte >> 5) & 1;
        std_buffer_size = ((byte & 0x1F) << 8) | reader.Bits(8);
        byte = reader.Bits(8);
        take(2);
    }
    switch (byte >> 4) {
    case 0x2:
        pts = read_stamp(static_cast<uint8_t>(byte));
        dts = pts;
        // The prefix byte was counted when it was read, so one stamp takes 4 more bytes and a pair
        // takes 4 + 5 = 9.
        take(4);
        break;
    case 0x3: {
        pts = read_stamp(static_cast<uint8_t>(byte));
        const uint32_t next = reader.Bits(8);
        if ((next >> 4) != 1) return 0;
        dts = read_stamp(static_cast<uint8_t>(next));
        take(9);
        break;
    }
    default:
        if (byte != 0x0F) return 0;
        break;
    }
    return reader.IsAtEnd() ? 0 : 1;
}

// The packet search reads past a packet and then returns to its payload. A packet spans at most
// 65535 + 6 = 65541 bytes, which fits in the 73728 kept.
CMPEGSystemParser::CMPEGSystemParser(ByteRing* input) : CVideoParser(input) { _keep_back = kSystemKeepBack; }

CMPEGSystemParser::CMPEGSystemParser(ByteRing* input, IStream* source) : CVideoParser(input, source) {
    _keep_back = kSystemKeepBack;
}

int64_t CMPEGSystemParser::NextElement(CParseElement** element) {
    for (;;) {
        // The limit is tested here too, because a long stretch without recognised headers would
        // not get back to Run's own test.
        if (_command.mode == mode::kFirstScan && Position() >= _command.start_position + kFirstScanBytes) {
            _at_end = 1;
            return -1;
        }
        const int64_t position = FindStartCode(nullptr, nullptr);
        if (position < 0) return -1;
        const uint64_t after_code = Position();
        const uint32_t code = _window[3];
        CParseElement* found = nullptr;
        if (code == 0x00) {
            // This zero may be the first byte of the next start code, as in 00 00 01 00 00 01 BA,
            // so it is given back.
            SeekRelative(-1);
            continue;
        }
        if (code == kProgramEndCode) return -1;
        if (code == kPackCode) {
            _pack.Parse(*this, 0);
            found = &_pack;
        } else if (code == kSystemHeaderCode) {
            if (!_system.Parse(*this, 0)) {
                MoveTo(after_code);
                continue;
            }
            found = &_system;
        } else if (code < 0xBC) {
            continue;
        } else {
            int32_t argument = static_cast<int32_t>(code);
            const uint32_t selected = _command.selected_key;
            // Just the stream id is compared: with 0x8000BD selected, other sub-streams of 0xBD
            // are still parsed in full, and Run compares the whole key.
            if (selected != 0 && (selected & 0xFF) != code) argument += kOtherStream;
            if (!_packet.Parse(*this, argument)) continue;
            found = &_packet;
        }
        found->record.time = kNoTime;
        found->record.anchor_offset = static_cast<uint64_t>(position);
        // The size covers the start code and the parsed header. As the reader then returns to the
        // start code, the caller must advance by this size or it would find the same element
        // again.
        found->record.size = static_cast<uint32_t>(Position() - static_cast<uint64_t>(position));
        MoveTo(static_cast<uint64_t>(position));
        if (element != nullptr) *element = found;
        return position;
    }
}

void CMPEGSystemParser::Deliver(uint64_t payload_start) {
    const uint32_t length = static_cast<uint32_t>(_packet.payload_remaining);
    // Set before OnPacket so that the receiver can use it there; a first access unit of -1 becomes
    // 0xFFFFFFFF.
    _private = (_packet.key & 0xFF) == kPrivateStream1 ? static_cast<uint32_t>(_packet.first_access_unit) : 0;
    OnPacket(_packet.key, length, PesToTime(_packet.pts), PesToTime(_packet.dts), _packet.record.anchor_offset);
    ++element_count;
    const uint64_t payload_end = payload_start + length;
    if (Position() < payload_end) SeekRelative(static_cast<int64_t>(payload_end - Position()));
}

int CMPEGSystemParser::Run() {
    const uint32_t run_mode = _command.mode;
    mode = run_mode;
    element_count = 0;
    if (run_mode == mode::kFindPacket) result = 0;
    if (run_mode == mode::kFirstScan) first_time = last_time = kNoTime;
    if (pending_skip != 0) {
        SeekRelative(pending_skip);
        pending_skip = 0;
    }
    for (;;) {
        CParseElement* element = nullptr;
        const int64_t position = NextElement(&element);
        if (position < 0) {
            // An empty packet keyed with the program end code tells the receiver of the end, also
            // when the data simply ran out.
            if (run_mode == mode::kDemultiplex) OnPacket(kProgramEndCode, 0, kNoTime, kNoTime, Position());
            mode = mode::kIdle;
            _command.thread_flag = 0;
            return 0;
        }
        if (element == &_pack) {
            if (_pack.mux_rate != 0) data_rate = _pack.mux_rate * 50;
            SeekRelative(element->record.size);
        } else if (element == &_system) {
            SeekRelative(element->record.size);
        } else {
            const int64_t pts = PesToTime(_packet.pts);
            const int64_t dts = PesToTime(_packet.dts);
            const uint32_t payload = static_cast<uint32_t>(_packet.payload_remaining);
            SeekRelative(element->record.size);
            const uint64_t payload_start = Position();
            switch (run_mode) {
            case mode::kFirstScan:
                if (pts != kNoTime) {
                    // Pictures are stored in decoding order, so time stamps may fall from one
                    // packet to the next; hence minimum and maximum.
                    first_time = first_time == kNoTime ? pts : std::min(first_time, pts);
                    last_time = last_time == kNoTime ? pts : std::max(last_time, pts);
                }
                Deliver(payload_start);
                break;
            case mode::kLastScan:
                if (pts != kNoTime) last_time = last_time == kNoTime ? pts : std::max(last_time, pts);
                Deliver(payload_start);
                break;
            case mode::kDemultiplex:
                Deliver(payload_start);
                break;
            case mode::kFindPacket:
                // A candidate is checked by skipping its payload and looking for a system-level
                // start code. With a 14-byte header and 2034 payload bytes, the next code may
                // start at most 2048 + 48 = 2096 bytes after this one.
                if (_packet.key == _command.selected_key && pts != kNoTime && payload > 0) {
                    Skip(payload);
                    bool accept = true;
                    const int64_t next = FindStartCode(nullptr, nullptr);
                    if (next >= 0) {
                        accept = static_cast<uint64_t>(next) - static_cast<uint64_t>(position) <=
                                     payload + element->record.size + kPacketSlack &&
                                 _window[3] >= kProgramEndCode;
                    }
                    const bool ended = next < 0;
                    // The reader returns to the payload whether or not the packet is accepted, so
                    // a wrong length cannot carry the search past real packets.
                    MoveTo(payload_start);
                    if (accept || ended) {
                        result = _command.selected_key;
                        pending_skip = 0;
                        found_pts = pts;
                        found_dts = dts;
                        record.time = pts;
                        record.anchor_offset = 0;
                        // The start code's position goes into anchor_position here, while elements
                        // from NextElement hold theirs in anchor_offset.
                        record.anchor_position = static_cast<uint64_t>(position);
                        record.size = 0;
                        mode = mode::kIdle;
                        return 0;
                    }
                    // The length field does not lead to the next start code: search on from here.
                    break;
                }
                SeekRelative(payload);
                break;
            default:
                SeekRelative(payload);
                break;
            }
        }
        if (run_mode == mode::kFirstScan && Position() > _command.start_position + kFirstScanBytes) {
            mode = mode::kIdle;
            return 0;
        }
        if (run_mode == mode::kLastScan && static_cast<int64_t>(Position()) >= _command.end_position) {
            mode = mode::kIdle;
            return 0;
        }
    }
}

bool CMPEGSystemParser::FindPacket(uint64_t position, uint32_t key) {
    _command.start_position = position;
    // The key stays selected after the search, so packets of other streams get the short parse
    // until SelectKey changes it.
    _command.selected_key = key;
    _command.thread_flag = 0;
    _command.target_time = 0;
    _command.reserved1[0] = _command.reserved1[1] = 0;
    return FindNextPacket();
}

bool CMPEGSystemParser::FindNextPacket() {
    _command.mode = mode::kFindPacket;
    Run();
    return result != 0;
}

}  // namespace fw::demux
