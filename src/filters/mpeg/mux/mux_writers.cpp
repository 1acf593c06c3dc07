// The byte layouts of program and transport streams, written through the output buffer's bit
// writer in the standard's bit order.

#include <cstring>

#include "filters/mpeg/mux/mux_filter.h"
#include "filters/mpeg/mux/output_pin.h"

namespace fw::mpeg {

namespace {

constexpr uint32_t kPackStartCode = 0x1BA;
constexpr uint32_t kSystemHeaderCode = 0x1BB;
constexpr uint32_t kPaddingCode = 0x1BE;
constexpr uint32_t kNullPid = 0x1FFF;
constexpr uint32_t kDitPid = 30;
constexpr size_t kTsPacket = 188;

// The CRC of the program tables: polynomial 0x04C11DB7, all ones at the start, no final
// inversion, most significant bit first.
uint32_t SectionCrc(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? (crc << 1) ^ 0x04C11DB7 : crc << 1;
    }
    return crc;
}

// Sections are assembled in a small bit buffer of their own, then copied into a table payload.
class SectionWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            _byte = uint8_t(_byte << 1 | ((value >> i) & 1));
            if (++_bits == 8) {
                _data.push_back(_byte);
                _bits = 0;
                _byte = 0;
            }
        }
    }
    void PutCrc() {
        const uint32_t crc = SectionCrc(_data.data(), _data.size());
        Put(crc, 32);
    }
    const std::vector<uint8_t>& Bytes() const { return _data; }

private:
    std::vector<uint8_t> _data;
    uint8_t _byte = 0;
    int _bits = 0;
};

void StoreSection(TsTableStream& table, const std::vector<uint8_t>& section) {
    table.payload.fill(0xFF);
    table.payload[0] = 0;  // pointer_field
    std::memcpy(table.payload.data() + 1, section.data(), std::min(section.size(), table.payload.size() - 1));
}

void PutTimeStamp(MuxOutputBuffer& out, uint32_t prefix, int64_t t) {
    out.PutBits(prefix, 4);
    out.PutBits(uint64_t(t) >> 30 & 7, 3);
    out.PutBits(1, 1);
    out.PutBits(uint64_t(t) >> 15 & 0x7FFF, 15);
    out.PutBits(1, 1);
    out.PutBits(uint64_t(t) & 0x7FFF, 15);
    out.PutBits(1, 1);
}

}  // namespace

uint32_t CMPEGMux::PackHeaderSize() const {
    switch (_state.family) {
    case kFamilyTransport:
        return 4;
    case kFamilyPes:
        return 0;
    default:
        return _state.mpeg2 ? 14 : 12;
    }
}

uint32_t CMPEGMux::WritePackHeader(uint32_t mux_rate, uint32_t stuffing) {
    MuxOutputBuffer& out = Output();
    NewPackScr(_state.mpeg2 ? 61 : 65);
    const int64_t scr = _state.scr_base;
    out.PutBits(kPackStartCode, 32);
    out.PutBits(_state.mpeg2 ? 1 : 2, _state.mpeg2 ? 2 : 4);
    out.PutBits(uint64_t(scr) >> 30 & 7, 3);
    out.PutBits(1, 1);
    out.PutBits(uint64_t(scr) >> 15 & 0x7FFF, 15);
    out.PutBits(1, 1);
    out.PutBits(uint64_t(scr) & 0x7FFF, 15);
    out.PutBits(1, 1);
    if (_state.mpeg2) {
        out.PutBits(0, 9);
        out.PutBits(1, 1);
        out.PutBits(mux_rate, 22);
        out.PutBits(3, 2);
        out.PutBits(0x1F, 5);
        out.PutBits(stuffing, 3);
        for (uint32_t i = 0; i < stuffing; ++i)
            out.PutBits(0xFF, 8);
    } else {
        out.PutBits(1, 1);
        out.PutBits(mux_rate, 22);
        out.PutBits(1, 1);
    }
    out.FlushBits();
    const uint32_t size = _state.mpeg2 ? 14 + stuffing : 12;
    _state.bytes_in_pack = size;
    _state.packets_in_pack = 0;
    ++_state.packs;
    return size;
}

uint32_t CMPEGMux::WriteSystemHeader(CInputStreamIfc* only) {
    MuxOutputBuffer& out = Output();
    const int listed = only ? 1 : _state.streams;
    const bool only_audio = only && (only->stream_id & 0xE0) == 0xC0;
    const bool only_video = only && (only->stream_id & 0xF0) == 0xE0;
    out.PutBits(kSystemHeaderCode, 32);
    out.PutBits(6 + 3 * listed, 16);
    out.PutBits(1, 1);
    out.PutBits(_state.rate_bound, 22);
    out.PutBits(1, 1);
    out.PutBits(only ? (only_audio ? 1 : 0) : _state.audio_streams, 6);
    out.PutBits(_state.variable_rate ? 0 : 1, 1);
    out.PutBits(_state.csps ? 1 : 0, 1);
    out.PutBits(_state.audio_lock ? 1 : 0, 1);
    out.PutBits(_state.video_lock ? 1 : 0, 1);
    out.PutBits(1, 1);
    out.PutBits(only ? (only_video ? 1 : 0) : _state.video_streams, 5);
    out.PutBits(1, 1);
    out.PutBits(0x7F, 7);
    for (int i = 0; i < _state.streams; ++i) {
        CInputStreamIfc* s = _state.table[i];
        if (only && s != only)
            continue;
        out.PutBits(s->stream_id, 8);
        out.PutBits(3, 2);
        out.PutBits(s->pstd_scale, 1);
        out.PutBits(s->pstd_size, 13);
    }
    out.FlushBits();
    _state.next_system_header = ScrAt(0) + 63000;
    const uint32_t size = 12 + 3 * listed;
    _state.bytes_in_pack += size;
    return size;
}

uint32_t CMPEGMux::WritePackWithSystemHeader(CInputStreamIfc* only) {
    uint32_t written = WritePackHeader(_state.mux_rate, 0);
    written += WriteSystemHeader(only);
    const bool vcd_audio = _state.subformat == kSubVcd && only && (only->stream_id & 0xE0) == 0xC0;
    const uint32_t zeros = vcd_audio ? 20 : 0;
    if (_state.pack_size > written)
        written += WritePadding(_state.pack_size - written, zeros);
    _state.next_system_header = kNever;
    return written;
}

uint32_t CMPEGMux::PesHeaderSize(const PesHeaderInfo& info) const {
    const bool pts = info.pts >= 0;
    const bool dts = pts && info.dts >= 0;
    const bool pstd = info.pstd_size >= 0;
    if (_state.mpeg2)
        return 9 + (dts ? 10 : pts ? 5 : 0) + (pstd ? 3 : 0) + info.stuffing;
    return 6 + info.stuffing + (pstd ? 2 : 0) + (dts ? 10 : pts ? 5 : 1);
}

uint32_t CMPEGMux::WritePesHeader(const PesHeaderInfo& info) {
    MuxOutputBuffer& out = Output();
    const bool pts = info.pts >= 0;
    const bool dts = pts && info.dts >= 0;
    const bool pstd = info.pstd_size >= 0;
    out.PutBits(info.start_code, 32);
    out.PutBits(info.total_size - 6, 16);
    if (_state.mpeg2) {
        out.PutBits(2, 2);
        out.PutBits(0, 3);
        out.PutBits(info.aligned ? 1 : 0, 1);
        out.PutBits(0, 1);
        out.PutBits(1, 1);
        out.PutBits(dts ? 3 : pts ? 2 : 0, 2);
        out.PutBits(0, 5);
        out.PutBits(pstd ? 1 : 0, 1);
        out.PutBits((dts ? 10 : pts ? 5 : 0) + (pstd ? 3 : 0) + info.stuffing, 8);
        if (pts)
            PutTimeStamp(out, dts ? 3 : 2, info.pts);
        if (dts)
            PutTimeStamp(out, 1, info.dts);
        if (pstd) {
            out.PutBits(0x1E, 8);
            out.PutBits(1, 2);
            out.PutBits(info.pstd_scale, 1);
            out.PutBits(uint32_t(info.pstd_size), 13);
        }
        for (uint32_t i = 0; i < info.stuffing; ++i)
            out.PutBits(0xFF, 8);
    } else {
        for (uint32_t i = 0; i < info.stuffing; ++i)
            out.PutBits(0xFF, 8);
        if (pstd) {
            out.PutBits(1, 2);
            out.PutBits(info.pstd_scale, 1);
            out.PutBits(uint32_t(info.pstd_size), 13);
        }
        if (pts) {
            PutTimeStamp(out, dts ? 3 : 2, info.pts);
            if (dts)
                PutTimeStamp(out, 1, info.dts);
        } else {
            out.PutBits(0x0F, 8);
        }
    }
    out.FlushBits();
    ++_state.packets_in_pack;
    const uint32_t size = PesHeaderSize(info);
    _state.bytes_in_pack += size;
    return size;
}

uint32_t CMPEGMux::WritePadding(uint32_t size, uint32_t trailing_zeros) {
    MuxOutputBuffer& out = Output();
    uint32_t n = size >= trailing_zeros + 6 ? size - trailing_zeros - 6 : (_state.mpeg2 ? 0 : 1);
    if (!_state.mpeg2 && n == 0)
        n = 1;
    out.PutBits(kPaddingCode, 32);
    out.PutBits(n, 16);
    out.FlushBits();
    if (_state.mpeg2) {
        out.PutFill(0xFF, n);
    } else {
        out.PutFill(0x0F, 1);
        out.PutFill(0xFF, n - 1);
    }
    out.PutFill(0, trailing_zeros);
    const uint32_t written = n + trailing_zeros + 6;
    _state.bytes_in_pack += written;
    return written;
}

uint32_t CMPEGMux::WritePayload(const uint8_t* data, uint32_t length, uint32_t zero_bytes, uint32_t end_code) {
    MuxOutputBuffer& out = Output();
    uint32_t written = length + zero_bytes;
    auto ends_with_code = [&] {
        if (length < 4)
            return false;
        const uint8_t* tail = data + length - 4;
        const uint32_t word = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 | uint32_t(tail[3]) << 24;
        return word == end_code;
    };
    if (end_code != 0 && zero_bytes > 0 && ends_with_code()) {
        out.PutBytes(data, length - 4);
        out.PutFill(0, zero_bytes);
        out.PutBytes(data + length - 4, 4);
    } else if (end_code != 0 && zero_bytes >= 4) {
        out.PutBytes(data, length);
        out.PutFill(0, zero_bytes - 4);
        const uint8_t code[4] = {uint8_t(end_code), uint8_t(end_code >> 8), uint8_t(end_code >> 16),
                                 uint8_t(end_code >> 24)};
        out.PutBytes(code, 4);
    } else {
        out.PutBytes(data, length);
        out.PutFill(0, zero_bytes);
    }
    _state.bytes_in_pack += written;
    return written;
}

uint32_t CMPEGMux::TsHeaderSize(const TsPacketInfo& info) const {
    if (info.stuffing == 255)
        return kTsPacket;
    uint32_t size = 4;
    if (info.pcr >= 0)
        size = 12;
    else if (info.discontinuity)
        size = 6;
    if (info.stuffing > 0) {
        if (size == 4)
            size = info.stuffing == 1 ? 5 : 4 + info.stuffing;
        else
            size += info.stuffing;
    }
    return std::min<uint32_t>(size, kTsPacket);
}

uint32_t CMPEGMux::WriteTsHeader(const TsPacketInfo& info) {
    MuxOutputBuffer& out = Output();
    const uint32_t size = TsHeaderSize(info);
    out.PutBits(0x47, 8);
    out.PutBits(0, 1);
    out.PutBits(info.unit_start ? 1 : 0, 1);
    out.PutBits(0, 1);
    out.PutBits(info.pid, 13);
    out.PutBits(0, 2);
    out.PutBits((size < kTsPacket ? 1 : 0) | (size > 4 ? 2 : 0), 2);
    out.PutBits(info.continuity & 15, 4);
    uint32_t written = 4;
    if (size > 4) {
        out.PutBits(size - 5, 8);
        ++written;
    }
    if (size > 5) {
        out.PutBits((info.discontinuity ? 0x80 : 0) | (info.pcr >= 0 ? 0x10 : 0), 8);
        ++written;
        if (info.pcr >= 0) {
            out.PutBits(uint64_t(info.pcr) >> 1 & 0xFFFFFFFF, 32);
            out.PutBits(uint64_t(info.pcr) & 1, 1);
            out.PutBits(0x3F, 6);
            out.PutBits(0, 9);
            written += 6;
        }
    }
    out.FlushBits();
    out.PutFill(0xFF, size - written);
    _state.bytes_in_pack = 0;
    ++_state.packs;
    return size;
}

void CMPEGMux::BuildPat() {
    SectionWriter w;
    w.Put(0x00, 8);
    w.Put(1, 1);
    w.Put(0, 1);
    w.Put(3, 2);
    w.Put(17, 12);
    w.Put(1, 16);
    w.Put(3, 2);
    w.Put(0, 5);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 8);
    w.Put(0, 16);
    w.Put(7, 3);
    w.Put(_state.program.network_pid, 13);
    w.Put(_state.program.program_number, 16);
    w.Put(7, 3);
    w.Put(_state.program.pmt_pid, 13);
    w.PutCrc();
    StoreSection(_state.pat, w.Bytes());
}

void CMPEGMux::BuildPmt() {
    const TsProgramInfo& p = _state.program;
    const uint32_t info_length =
        p.registration_length + p.private_cd_length + p.max_bitrate_length + p.private_88_length + p.smoothing_length;
    uint32_t entries = 0;
    for (int i = 0; i < _state.streams; ++i)
        entries += _state.table[i]->GetEsInfoLength();
    SectionWriter w;
    w.Put(0x02, 8);
    w.Put(1, 1);
    w.Put(0, 1);
    w.Put(3, 2);
    w.Put(13 + info_length + entries, 12);
    w.Put(p.program_number, 16);
    w.Put(3, 2);
    w.Put(0, 5);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 8);
    w.Put(7, 3);
    w.Put(p.pcr_pid, 13);
    w.Put(15, 4);
    w.Put(info_length, 12);
    if (p.registration_length) {
        w.Put(0x05, 8);
        w.Put(p.registration_length - 2, 8);
        w.Put(p.format_identifier, 32);
        if (p.format_identifier == kSubMtrm) {
            w.Put(0x09, 8);
            w.Put(p.data_byte_1, 8);
            w.Put(0xFFFFFFFF, 32);
        } else if (p.format_identifier == kSubTshv) {
            w.Put(0xFF, 8);
            w.Put(p.data_byte_1, 8);
            w.Put(p.data_byte_2, 8);
            w.Put(0xFFFFFFFF, 32);
        } else {
            w.Put(p.data_byte_2, 8);
        }
    }
    if (p.private_cd_length) {
        w.Put(0xCD, 8);
        w.Put(p.private_cd_length - 2, 8);
        for (uint32_t i = 2; i < p.private_cd_length; ++i)
            w.Put(0xFF, 8);
    }
    if (p.max_bitrate_length) {
        w.Put(0x0E, 8);
        w.Put(3, 8);
        w.Put(3, 2);
        w.Put(p.max_bitrate, 22);
    }
    if (p.private_88_length) {
        w.Put(0x88, 8);
        w.Put(4, 8);
        w.Put(0x0FFFFCFC, 32);
    }
    if (p.smoothing_length) {
        w.Put(0x10, 8);
        w.Put(6, 8);
        w.Put(3, 2);
        w.Put(p.smoothing_leak_rate, 22);
        w.Put(3, 2);
        w.Put(p.smoothing_size, 22);
    }
    _es_writer = &w;
    for (int i = 0; i < _state.streams; ++i)
        _state.table[i]->WriteEsInfo();
    _es_writer = nullptr;
    w.PutCrc();
    StoreSection(_state.pmt, w.Bytes());
}

void CMPEGMux::PutEsBits(uint64_t value, int bits) {
    if (_es_writer)
        static_cast<SectionWriter*>(_es_writer)->Put(value, bits);
}

void CMPEGMux::BuildSit() {
    const uint32_t loop = 10;
    SectionWriter w;
    w.Put(0x7F, 8);
    w.Put(1, 1);
    w.Put(0, 1);
    w.Put(3, 2);
    w.Put(loop + 15, 12);
    w.Put(0xFFFF, 16);
    w.Put(3, 2);
    w.Put(0, 5);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 8);
    w.Put(15, 4);
    w.Put(loop, 12);
    w.Put(0x63, 8);
    w.Put(8, 8);
    w.Put(3, 2);
    w.Put(_state.program.peak_rate, 22);
    w.Put(3, 2);
    w.Put(0x3FFFFF, 22);
    w.Put(3, 2);
    w.Put(0x3FFF, 14);
    w.Put(_state.program.program_number, 16);
    w.Put(1, 1);
    w.Put(0, 3);
    w.Put(0, 12);
    w.PutCrc();
    StoreSection(_state.sit, w.Bytes());
}

void CMPEGMux::BuildDit() {
    SectionWriter w;
    w.Put(0x7E, 8);
    w.Put(1, 1);
    w.Put(0, 1);
    w.Put(3, 2);
    w.Put(1, 12);
    w.Put(0, 1);
    w.Put(0x7F, 7);
    w.PutCrc();
    StoreSection(_state.dit, w.Bytes());
}

void CMPEGMux::BuildTsTables() {
    BuildPat();
    BuildPmt();
    BuildSit();
    BuildDit();
}

void CMPEGMux::WriteTableSection(int64_t now, uint32_t pid, TsTableStream& table) {
    TsPacketInfo info;
    info.unit_start = true;
    info.pid = pid;
    info.continuity = table.continuity;
    WriteTsHeader(info);
    Output().PutBytes(table.payload.data(), table.payload.size());
    table.continuity = (table.continuity + 1) & 15;
    if (table.next_time != kNever && table.interval != 0)
        table.next_time = now + table.interval;
}

void CMPEGMux::WritePcrPacket(int64_t now) {
    NewPackScr(96);
    TsPacketInfo info;
    info.pid = _state.program.pcr_pid;
    info.pcr = now;
    info.stuffing = 255;
    WriteTsHeader(info);
    _state.pcr_continuity = (_state.pcr_continuity + 1) & 15;
    _state.next_pcr = now + _state.pcr_interval;
}

void CMPEGMux::WriteNullPacket() {
    TsPacketInfo info;
    info.pid = kNullPid;
    WriteTsHeader(info);
    Output().PutFill(0, kTsPacket - 4);
}

void CMPEGMux::WriteDit(int64_t now) {
    TsPacketInfo info;
    info.pid = kDitPid;
    info.discontinuity = true;
    info.stuffing = 255;
    WriteTsHeader(info);
    WriteTableSection(now, kDitPid, _state.dit);
}

}  // namespace fw::mpeg
