// What happens to the payload of a transport stream's chosen PIDs: delivery, PES by PES, to the
// demultiplexer, and the remultiplex of the video and extra PIDs into a program stream.

#include <algorithm>
#include <cstring>

#include "filters/demux/transport_stream_parser.h"
#include "platform/object/guid.h"
#include "platform/system/clock.h"

namespace fw::demux {

namespace {

// PTS and DTS are 33-bit counts of a 90 kHz clock, so they start again from 0 after 2^33 ticks,
// about 26.5 hours.
constexpr int64_t kWrap = int64_t{1} << 33;
constexpr int64_t kHalfWrap = int64_t{1} << 32;
// The first video time after the delivery base: 120 ms at 90 kHz.
constexpr int64_t kVideoLead = 10800;
// The pack and system headers state the rate in units of 50 bytes per second, so 10000 declares
// 500,000 bytes per second.
constexpr uint32_t kRemuxMuxRate = 10000;
constexpr uint32_t kUnitLength = 2048;
constexpr uint32_t kAudioBuffer = 0x10000;
constexpr uint32_t kVideoBuffer = 0x40000;
// Bytes kept in front of the gathered video: the tail of what was handled before, so that a start
// code split between two packets or units is still found.
constexpr uint32_t kPrefix = 4;
// 3600 ticks at 90 kHz are 40 ms, one picture at 25 per second.
constexpr int64_t kTicksPerTemporalReference = 3600;
constexpr GUID kMediaTimeFormat = MakeGuid("{7B785574-8C82-11CF-BC0C-00AA00AC74F6}");

// Turns 90 kHz ticks into 100 ns units: 90 ticks are 1 ms, or 10000 units, so 10800 gives
// 1,200,000. Callers test for kNoTime first, because it would be converted like any other number.
int64_t TicksToTime(int64_t ticks) { return ticks * 10000 / 90; }

// Offset of the first 00 00 01 c (c one of the codes) whose code byte lies in [from + 3, to); -1.
int64_t FindCodeInBuffer(const uint8_t* buffer, uint32_t from, uint32_t to, int c1, int c2, int c3) {
    // Adding on the left instead of subtracting from the unsigned `to` keeps ranges shorter than
    // four bytes from wrapping; they simply find nothing.
    for (uint32_t i = from; i + 3 < to; ++i) {
        if (buffer[i] == 0 && buffer[i + 1] == 0 && buffer[i + 2] == 1) {
            const int code = buffer[i + 3];
            if (code == c1 || code == c2 || code == c3) return i;
        }
    }
    return -1;
}

// Sees just the bytes it is given, so a header split between two packets is not found here;
// RemuxVideo carries bytes over for that case.
bool HasSequenceHeader(const uint8_t* data, uint32_t n) {
    return FindCodeInBuffer(data, 0, n, 0xB3, 0xB3, 0xB3) >= 0;
}

void PutTime(uint8_t* out, int64_t value) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

}  // namespace

// Folds the audio ids C0 to DF into C0 and the video ids E0 to EF into E0. Other ids go nowhere
// and their bytes stay unread; DeliverPayload steps over whatever is left after this call.
void CMPEGTransportStreamParser::OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t dts, uint64_t position) {
    if (_owner == nullptr) return;
    uint32_t routed = 0;
    if (key >= 0xC0 && key <= 0xDF) routed = 0xC0;
    if (key >= 0xE0 && key <= 0xEF) routed = 0xE0;
    if (routed != 0) _owner->OnPacket(routed, length, pts, dts, position);
}

// True only once PrepareRemux has given the PID a buffer, so the code behind this test may write
// to it. PID 0 stands for no video.
bool CMPEGTransportStreamParser::IsRemuxPid(uint32_t pid) const {
    return (IsExtraPid(pid) || (pid == _video_pid && pid != 0)) && _pids[pid].buffer != nullptr;
}

void CMPEGTransportStreamParser::UnwrapTimeStamps(uint32_t pid) {
    PidState& state = _pids[pid];
    // Both stamps follow one rule: a drop of more than half the range is a wrap, a rise of as much a
    // late packet from before it.
    auto unwrap = [](int64_t value, int64_t& last, int64_t& wraps) {
        // Example: after 2^33 - 1000 a value of 500 is a wrap and becomes 2^33 + 500. If 2^33 -
        // 200 then arrives late, it is returned without the new wrap, and `last` stays at 500;
        // storing it would make the next normal stamp count as a second wrap.
        if (value == kNoTime) return kNoTime;
        if (last != kNoTime && last - value > kHalfWrap) ++wraps;
        if (last != kNoTime && value - last >= kHalfWrap) return wraps >= 2 ? value + (wraps - 1) * kWrap : value;
        last = value;
        return value + wraps * kWrap;
    };
    state.pes_pts = unwrap(_pes.pts, state.last_pts, state.pts_wraps);
    state.pes_dts = unwrap(_pes.dts, state.last_dts, state.dts_wraps);
}

// Gives out the stream ids and empties the gather buffers. Audio ids count up from C0 in ascending
// PID order, not in the order of the extra list, and a PID that is both extra and video is treated
// as audio. WriteSystemHeader lists these ids, so they must be set before the first write.
void CMPEGTransportStreamParser::PrepareRemux() {
    uint32_t audio_id = 0xC0;
    for (uint32_t pid = 0; pid < kPidCount; ++pid) {
        PidState& state = _pids[pid];
        state.target = kUnitLength;
        uint32_t size = 0;
        if (IsExtraPid(pid)) {
            state.remux_id = audio_id++;
            size = kAudioBuffer;
        } else if (pid == _video_pid && pid != 0) {
            state.remux_id = 0xE0;
            size = kVideoBuffer;
        }
        if (size != 0 && state.buffer_size != size) {
            state.buffer = std::make_unique<uint8_t[]>(size);
            state.buffer_size = size;
        }
        if (size != 0) {
            state.filled = 0;
            state.units = 0;
            // The filler FF bytes cannot be the beginning of a 00 00 01 start code, so the first
            // scan finds nothing that is not in the stream.
            if (state.remux_id == 0xE0) {
                std::memset(state.buffer.get(), 0xFF, kPrefix);
                state.filled = kPrefix;
            }
        }
    }
}

// Without an output sink the bytes are dropped, but the callers' counters and buffers move on just
// the same.
void CMPEGTransportStreamParser::Sink(const void* data, uint32_t n) {
    if (_command.output_sink == nullptr) return;
    ULONG written = 0;
    _command.output_sink->Write(data, n, &written);
}

// Milliseconds since the first call, in 27 MHz ticks. The 32-bit tick count may wrap: from
// FFFFFFFB to 5 the unsigned difference is still 10 ms. The sum is kept in 64 bits, so the result
// goes on rising past such a wrap.
uint64_t CMPEGTransportStreamParser::RemuxClock() {
    const uint32_t now = Clock::TickMs();
    if (!_clock_running) {
        _clock_running = true;
        _clock_elapsed = 0;
    } else {
        _clock_elapsed += static_cast<uint32_t>(now - _clock_tick);
    }
    _clock_tick = now;
    return _clock_elapsed * 27000;
}

void CMPEGTransportStreamParser::WritePackHeader(uint64_t scr, uint32_t mux_rate) {
    uint8_t bytes[14];
    CMemoryBitStream out(bytes, sizeof(bytes));
    // The clock is sent as a 90 kHz base and a remainder of 0 to 299: 270,100 gives base 900 and
    // extension 100.
    const uint64_t base = (scr / 300) & 0xFFFFFFFFull;
    const uint32_t extension = static_cast<uint32_t>(scr % 300);
    out.WriteBits(32, 0x000001BA);
    out.WriteBits(2, 1);
    out.WriteBits(3, static_cast<uint32_t>(base >> 30));
    out.WriteBits(1, 1);
    out.WriteBits(15, static_cast<uint32_t>(base >> 15) & 0x7FFF);
    out.WriteBits(1, 1);
    out.WriteBits(15, static_cast<uint32_t>(base) & 0x7FFF);
    out.WriteBits(1, 1);
    out.WriteBits(9, extension);
    out.WriteBits(1, 1);
    out.WriteBits(22, mux_rate);
    out.WriteBits(2, 3);
    out.WriteBits(5, 0x1F);
    out.WriteBits(3, 0);
    Sink(bytes, sizeof(bytes));
}

void CMPEGTransportStreamParser::WriteSystemHeader() {
    // The audio streams are the extra PIDs, listed with the ids the remultiplex gives them.
    std::vector<uint32_t> audio_ids;
    // The list ends at the first 0. Ids were assigned by PID, so they are sorted here to be listed
    // in ascending order.
    for (int i = 0; i < kExtraPidCapacity && _extra[i] != 0; ++i)
        if (_extra[i] < kPidCount) audio_ids.push_back(_pids[_extra[i]].remux_id);
    std::sort(audio_ids.begin(), audio_ids.end());
    const uint32_t video = _video_pid != 0 ? 1 : 0;
    const uint32_t streams = video + static_cast<uint32_t>(audio_ids.size());
    std::vector<uint8_t> bytes(12 + 3 * streams);
    CMemoryBitStream out(bytes.data(), bytes.size());
    out.WriteBits(32, 0x000001BB);
    // The length leaves out the start code and the length field itself: one video and two audio
    // streams make 21 bytes in all and a length of 15.
    out.WriteBits(16, 6 + 3 * streams);
    out.WriteBits(1, 1);
    out.WriteBits(22, kRemuxMuxRate);
    out.WriteBits(1, 1);
    out.WriteBits(6, static_cast<uint32_t>(audio_ids.size()));
    out.WriteBits(4, 0);
    out.WriteBits(1, 1);
    out.WriteBits(5, 1);
    out.WriteBits(8, 0xFF);
    if (video) {
        out.WriteBits(8, 0xE0);
        out.WriteBits(2, 3);
        out.WriteBits(1, 1);
        // Buffer bounds count 1024-byte units when the scale bit before them is 1 and 128-byte
        // units when it is 0: 224 is 229,376 bytes for video, and 4096 below is 524,288 for audio.
        out.WriteBits(13, 224);
    }
    for (const uint32_t id : audio_ids) {
        out.WriteBits(8, id);
        out.WriteBits(2, 3);
        out.WriteBits(1, 0);
        out.WriteBits(13, 4096);
    }
    Sink(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CMPEGTransportStreamParser::WritePesPacket(uint32_t stream_id, int64_t pts, int64_t dts, const uint8_t* data,
                                                uint32_t length) {
    ++_pes_written;
    const bool has_pts = pts != kNoTime;
    // A DTS is sent only beside a PTS and only when it differs, since a lone PTS already stands
    // for both.
    const bool has_dts = has_pts && dts != kNoTime && dts != pts;
    // Five bytes for each stamp and one stuffing byte, the FF written last. With both stamps that
    // is 11, so 2048 payload bytes give a packet length of 2062.
    const uint32_t header_data_length = (has_pts ? 5 : 0) + (has_dts ? 5 : 0) + 1;
    uint8_t header[32];
    CMemoryBitStream out(header, sizeof(header));
    out.WriteBits(24, 1);
    out.WriteBits(8, stream_id);
    out.WriteBits(16, std::min<uint32_t>(length + 3 + header_data_length, 0xFFFF));
    out.WriteBits(2, 2);
    out.WriteBits(6, 0);
    out.WriteBits(2, has_dts ? 3 : has_pts ? 2 : 0);
    out.WriteBits(6, 0);
    out.WriteBits(8, header_data_length);
    auto stamp = [&](uint32_t prefix, int64_t value) {
        const uint64_t v = static_cast<uint64_t>(value) & (kWrap - 1);
        out.WriteBits(4, prefix);
        out.WriteBits(3, static_cast<uint32_t>(v >> 30));
        out.WriteBits(1, 1);
        out.WriteBits(15, static_cast<uint32_t>(v >> 15) & 0x7FFF);
        out.WriteBits(1, 1);
        out.WriteBits(15, static_cast<uint32_t>(v) & 0x7FFF);
        out.WriteBits(1, 1);
    };
    if (has_pts) stamp(has_dts ? 3 : 2, pts);
    if (has_dts) stamp(1, dts);
    out.WriteBits(8, 0xFF);
    // A 56-byte time mark precedes the packet only when its PTS passes the highest one marked so
    // far. Pictures sent after a later-shown one therefore get no mark, nor does a time of 0.
    if (has_pts && TicksToTime(pts) > _mark_start) {
        _mark_start = TicksToTime(pts);
        std::memset(_time_mark, 0, sizeof(_time_mark));
        std::memcpy(_time_mark, &kMediaTimeFormat, sizeof(GUID));
        PutTime(_time_mark + 16, _mark_start);
        PutTime(_time_mark + 24, _mark_start + 1);
        Sink(_time_mark, sizeof(_time_mark));
    }
    Sink(header, static_cast<uint32_t>(out.Offset()));
    Sink(data, length);
}

// Writes the gathered bytes as one packet, led by the pack and system headers if nothing has been
// written yet. state.pts must still be that of the gathered bytes, so callers flush before they
// store a new one.
void CMPEGTransportStreamParser::WriteAudioUnit(PidState& state) {
    if (_pes_written == 0) {
        WritePackHeader(0, kRemuxMuxRate);
        WriteSystemHeader();
    }
    const int64_t base = _remux_base == kNoTime ? 0 : _remux_base;
    WritePesPacket(state.remux_id, state.pts == kNoTime ? kNoTime : state.pts - base, kNoTime, state.buffer.get(),
                   state.filled);
    state.filled = 0;
    ++state.units;
}

// Drops everything before the first sequence header, then gathers until at least 2048 bytes stand
// behind the prefix and writes them as one packet. `units` is 0 before that header, 1 while the
// first unit is gathered and 2 or more once it is written; DeliverPayload holds audio back by the
// same count.
void CMPEGTransportStreamParser::RemuxVideo(PidState& state, const uint8_t* payload, uint32_t n) {
    if (state.filled + n > state.buffer_size) {
        // A unit that does not fit is written as it stands.
        if (state.units == 0) {
            std::memmove(state.buffer.get(), state.buffer.get() + state.filled - kPrefix, kPrefix);
            state.filled = kPrefix;
        }
        n = std::min(n, state.buffer_size - state.filled);
    }
    std::memcpy(state.buffer.get() + state.filled, payload, n);
    state.filled += n;
    uint8_t* buffer = state.buffer.get();
    if (state.units == 0) {
        const int64_t sequence = FindCodeInBuffer(buffer, 0, state.filled, 0xB3, 0xB3, 0xB3);
        if (sequence < 0) {
            // Nothing found: the last four bytes stay, so that 00 00 at the end of one packet and
            // 01 B3 at the start of the next still match.
            std::memmove(buffer, buffer + state.filled - kPrefix, kPrefix);
            state.filled = kPrefix;
            state.pes_offset = 0;
            return;
        }
        const uint32_t from = static_cast<uint32_t>(sequence);
        const uint32_t keep = state.filled - from;
        std::memmove(buffer + kPrefix, buffer + from, keep);
        std::memset(buffer, 0xFF, kPrefix);
        // The PES start moves with the data: with the header at 10 and the PES at 14 it becomes 8.
        // A PES that began before the header now starts at the first kept byte.
        state.pes_offset = state.pes_offset >= from ? state.pes_offset - from + kPrefix : kPrefix;
        state.filled = kPrefix + keep;
        state.units = 1;
    }
    if (state.filled < kPrefix + kUnitLength) return;
    bool sequence_found = false;
    int64_t unit_pts = kNoTime, unit_dts = kNoTime;
    for (int64_t at = FindCodeInBuffer(buffer, 0, state.filled, 0xB3, 0xB8, 0x00); at >= 0;
         at = FindCodeInBuffer(buffer, static_cast<uint32_t>(at) + 1, state.filled, 0xB3, 0xB8, 0x00)) {
        // A code that ends before the latest PES start belongs to an earlier PES and must not take
        // this one's stamps. If no code qualifies, the unit goes out without stamps.
        if (static_cast<uint32_t>(at) + kPrefix < state.pes_offset) continue;
        if (buffer[at + 3] == 0xB3) sequence_found = true;
        unit_pts = state.pts;
        unit_dts = state.dts;
        if (buffer[at + 3] == 0x00 && state.units == 1 && static_cast<uint32_t>(at) + 5 < state.filled &&
            state.pts != kNoTime) {
            // The 10-bit temporal reference gives the picture's place in display order, so the
            // subtraction dates the group's first shown picture: PTS 100,800 with reference 2
            // gives 93,600. That becomes time 0 of the program stream.
            const int64_t temporal_reference = (buffer[at + 4] << 2) | (buffer[at + 5] >> 6);
            const int64_t base = state.pts - temporal_reference * kTicksPerTemporalReference;
            _remux_base = base > 0 ? base : 0;
        }
    }
    if (_pes_written == 0 || sequence_found) {
        // The first pack carries clock 0, yet RemuxClock is still called there, so that later
        // packs count from this moment.
        WritePackHeader(_pes_written == 0 ? (RemuxClock(), 0) : RemuxClock(), kRemuxMuxRate);
        WriteSystemHeader();
    }
    const int64_t base = _remux_base == kNoTime ? 0 : _remux_base;
    WritePesPacket(0xE0, unit_pts == kNoTime ? kNoTime : unit_pts - base, unit_dts == kNoTime ? kNoTime : unit_dts - base,
                   buffer + kPrefix, state.filled - kPrefix);
    // The packet left out the prefix, which was filler or already written. Its own last four bytes
    // now become the prefix of the next unit.
    std::memmove(buffer, buffer + state.filled - kPrefix, kPrefix);
    state.filled = kPrefix;
    state.pes_offset = 0;
    state.pts = state.dts = kNoTime;
    ++state.units;
}

// Handles one packet's payload: first the rest of an audio PES already begun, then a new PES
// header if there is one, then the remultiplex and the delivery. The early returns for unwanted
// packets leave the reader where it stands; the other paths end just behind the payload.
void CMPEGTransportStreamParser::DeliverPayload(uint32_t n) {
    const CTransportStreamPacket& packet = _packet_element;
    const uint32_t pid = packet.Pid();
    if (packet.Scrambling() != 0 || !packet.HasPayload() || n == 0) return;
    const bool remux = IsRemuxPid(pid);
    if (pid != _audio_pid && pid != _video_pid && !remux) return;
    PidState& state = _pids[pid];

    // The packet's payload, read in place and stepped back over, so that OnPacket reads it again.
    uint8_t payload[kPacketSize];
    n = static_cast<uint32_t>(CopyBytes(payload, n));
    SeekRelative(-static_cast<int64_t>(n));
    const uint8_t* data = payload;
    const bool video_has_unit = _video_pid == 0 || _pids[_video_pid].units > 0;

    if (state.klass == 0 && state.remaining != 0) {
        const uint32_t m = std::min(n, state.remaining);
        // Audio waits until the first video unit is written, because only then is _remux_base
        // settled; audio dated before that base is left out.
        if (remux && (_video_pid == 0 || _pids[_video_pid].units > 1) &&
            (_remux_base == kNoTime || state.pts == kNoTime || state.pts >= _remux_base)) {
            const uint32_t room = std::min(m, state.buffer_size - state.filled);
            std::memcpy(state.buffer.get() + state.filled, data, room);
            state.filled += room;
            if (state.filled >= state.target) WriteAudioUnit(state);
        }
        const uint64_t before = Position();
        if (pid == _audio_pid && state.first_id == state.latest_id && _delivery_base != kNoTime &&
            state.pes_pts != kNoTime && state.pes_pts >= _delivery_base)
            OnPacket(state.latest_id, m, kNoTime, kNoTime, _packet_position);
        // OnPacket may read less than it was offered, so the rest is skipped and the reader ends
        // exactly m bytes further on.
        if (Position() < before + m) Skip(before + m - Position());
        state.remaining -= m;
        n -= m;
        data += m;
        if (n == 0) return;
    }

    const bool unit_start = packet.UnitStart();
    int64_t pts = kNoTime, dts = kNoTime;
    if (unit_start) {
        CMemoryBitStream in;
        in.Attach(data, n);
        if (in.Bits(24) != 1) {
            Skip(n);
            return;
        }
        const uint32_t stream_id = in.Bits(8);
        if (!_pes.Parse(in, static_cast<int32_t>(stream_id))) {
            Skip(n);
            return;
        }
        const uint32_t header = static_cast<uint32_t>(in.Offset());
        Skip(header);
        ReleaseUpTo(Position());
        data += header;
        n -= header;
        UnwrapTimeStamps(pid);
        pts = state.pes_pts;
        dts = state.pes_dts;
        state.latest_id = stream_id;
        if (state.first_id == 0) state.first_id = stream_id;
        state.seen_header = true;
        // Lets the continuation packets through: a PES payload of 1000 bytes with 170 in this
        // packet leaves 830 to come. For audio before the delivery base, or with no stated length,
        // `remaining` stays 0 and the following packets are skipped.
        if (state.klass == 0 && ((_delivery_base != kNoTime && pts != kNoTime && pts >= _delivery_base) || _video_pid == 0)) {
            const uint32_t length = _pes.packet_length > 0 ? static_cast<uint32_t>(_pes.payload_remaining) : 0;
            state.target = length;
            state.remaining = length > n ? length - n : 0;
        }
        if (remux && state.klass != 1 && video_has_unit) {
            // The old bytes go out before state.pts is replaced, or they would carry the new PES's
            // time.
            if (state.filled != 0) WriteAudioUnit(state);
            state.pts = pts;
            if (_video_pid == 0 && _remux_base == kNoTime && pts != kNoTime) _remux_base = pts;
        }
        if (remux && state.klass == 1 && pts != kNoTime) {
            state.pts = pts;
            state.dts = dts;
            // This PES's bytes will be appended here, so the offset must be taken before
            // RemuxVideo runs.
            state.pes_offset = state.filled;
        }
        // Delivery times count from 120 ms before the first video PES whose opening packet shows a
        // sequence header, so that picture arrives at 1,200,000 and a DTS slightly ahead of it is
        // not negative. Without video, the first stamped PES sets the base.
        if (_delivery_base == kNoTime && pid == _video_pid && pts != kNoTime && HasSequenceHeader(data, n))
            _delivery_base = pts - kVideoLead;
        if (_delivery_base == kNoTime && _video_pid == 0) _delivery_base = state.pes_pts;
    }

    if (remux) {
        if (state.klass == 1) {
            RemuxVideo(state, data, n);
        } else if (unit_start && video_has_unit) {
            const uint32_t room = std::min(n, state.buffer_size - state.filled);
            std::memcpy(state.buffer.get() + state.filled, data, room);
            state.filled += room;
            if (state.target != 0 && state.filled >= state.target) WriteAudioUnit(state);
        }
    }

    // Audio continuation bytes were dealt with above, so any that come here belong to a PES that
    // is not delivered. A PID is also held to the first stream id seen on it, and nothing passes
    // before the delivery base is known.
    const bool skip = (state.klass == 0 && !unit_start) || state.first_id != state.latest_id ||
                      (pid != _video_pid && pid != _audio_pid) || !state.seen_header || _delivery_base == kNoTime ||
                      (pid == _audio_pid && (state.pes_pts == kNoTime || state.pes_pts < _delivery_base));
    const uint64_t before = Position();
    if (!skip) {
        const int64_t base = TicksToTime(_delivery_base);
        OnPacket(state.latest_id, n, pts == kNoTime ? kNoTime : TicksToTime(pts) - base,
                 dts == kNoTime ? kNoTime : TicksToTime(dts) - base, _packet_position);
    }
    if (Position() < before + n) Skip(before + n - Position());
}

}  // namespace fw::demux
