// The transport stream parser over packets made by hand: program tables that change or arrive cut
// short, and time stamps that fall back without wrapping.

#include <gtest/gtest.h>

#include <vector>

#include "filters/demux/transport_stream_parser.h"
#include "parser_fixtures.h"

namespace fw::demux {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPacket = 188;
constexpr uint16_t kPmtPid = 0x100, kOtherPmtPid = 0x200, kVideoPid = 0x101;

// Builds a stream packet by packet, keeping each PID's continuity counter.
class TransportWriter {
public:
    // One packet; the payload is padded with 0xFF, which ends a table and is stuffing after it.
    void Packet(uint16_t pid, bool unit_start, const Bytes& payload) {
        Bytes packet{0x47, uint8_t((unit_start ? 0x40 : 0) | pid >> 8), uint8_t(pid), uint8_t(0x10 | _counter[pid]++ % 16)};
        packet.insert(packet.end(), payload.begin(), payload.end());
        packet.resize(kPacket, 0xFF);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    // A payload packet of exactly these bytes, padded in front with an adaptation field.
    void PaddedPacket(uint16_t pid, bool unit_start, const Bytes& payload) {
        const uint32_t stuffing = kPacket - 4 - uint32_t(payload.size());
        Bytes packet{0x47, uint8_t((unit_start ? 0x40 : 0) | pid >> 8), uint8_t(pid), uint8_t(0x30 | _counter[pid]++ % 16)};
        packet.push_back(uint8_t(stuffing - 1));
        if (stuffing > 1) packet.push_back(0x00);
        while (packet.size() < kPacket - payload.size()) packet.push_back(0xFF);
        packet.insert(packet.end(), payload.begin(), payload.end());
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    // Null packets, which the alignment counts and the parser passes over.
    void Nulls(int count) {
        for (int i = 0; i < count; ++i) Packet(0x1FFF, false, {});
    }
    Bytes bytes;

private:
    std::map<uint16_t, uint32_t> _counter;
};

// A long-form section with a dummy CRC (which the parser does not check), behind a zero pointer field.
Bytes Section(uint8_t table_id, uint16_t extension, uint8_t version, const Bytes& body) {
    const uint32_t length = 5 + uint32_t(body.size()) + 4;
    Bytes section{0x00, table_id, uint8_t(0xB0 | length >> 8), uint8_t(length), uint8_t(extension >> 8),
                  uint8_t(extension), uint8_t(0xC1 | version << 1), 0x00, 0x00};
    for (const uint8_t byte : body) section.push_back(byte);
    for (const uint8_t byte : {0xDE, 0xAD, 0xBE, 0xEF}) section.push_back(byte);
    return section;
}

Bytes Pat(const std::vector<std::pair<uint16_t, uint16_t>>& programs, uint8_t version = 0) {
    Bytes body;
    for (const auto& [number, pid] : programs)
        body.insert(body.end(), {uint8_t(number >> 8), uint8_t(number), uint8_t(0xE0 | pid >> 8), uint8_t(pid)});
    return Section(0x00, 0, version, body);  // transport_stream_id 0
}

Bytes Pmt(uint16_t program, const std::vector<std::pair<uint8_t, uint16_t>>& streams, uint8_t version = 0) {
    Bytes body{0xE0 | kVideoPid >> 8, kVideoPid & 0xFF, 0xF0, 0x00};
    for (const auto& [type, pid] : streams)
        body.insert(body.end(), {type, uint8_t(0xE0 | pid >> 8), uint8_t(pid), 0xF0, 0x00});
    return Section(0x02, program, version, body);
}

// A PES packet of MPEG-2 video whose payload begins with a sequence header.
Bytes VideoPes(int64_t pts, int64_t dts) {
    auto stamp = [](uint8_t prefix, int64_t value) {
        return Bytes{uint8_t(prefix << 4 | ((value >> 29) & 0x0E) | 1), uint8_t(value >> 22), uint8_t((value >> 14) | 1),
                     uint8_t(value >> 7), uint8_t((value << 1) | 1)};
    };
    Bytes pes{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0xC0, 10};
    const Bytes p = stamp(3, pts), d = stamp(1, dts);
    pes.insert(pes.end(), p.begin(), p.end());
    pes.insert(pes.end(), d.begin(), d.end());
    pes.insert(pes.end(), {0x00, 0x00, 0x01, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18});
    pes.resize(160, 0x00);
    return pes;
}

// Takes what the parser delivers, as the demultiplexer does.
class Owner : public CMPEGSystemParser {
public:
    explicit Owner(ByteRing* ring) : CMPEGSystemParser(ring) {}
    void OnPacket(uint32_t key, uint32_t, int64_t pts, int64_t dts, uint64_t) override {
        if (key == 0xE0 && pts != kNoTime) stamps.push_back({pts, dts});
    }
    std::vector<std::pair<int64_t, int64_t>> stamps;
};

struct Parsed {
    explicit Parsed(const Bytes& bytes) : source(test::MemoryStream(bytes)), owner(&owner_ring) {
        input.Init(0x100000, 0x10000, false);
        owner_ring.Init(0x1000, 0, false);
        parser = std::make_unique<CMPEGTransportStreamParser>(&input, source.Get(), &owner);
    }
    void Run(uint32_t run_mode) {
        LARGE_INTEGER zero{};
        source->Seek(zero, STREAM_SEEK_SET, nullptr);
        ParserCommand command;
        command.mode = run_mode;
        parser->Execute(command, true);
    }
    ComPtr<IStream> source;
    ByteRing input, owner_ring;
    Owner owner;
    std::unique_ptr<CMPEGTransportStreamParser> parser;
};

TEST(TransportTables, AShorterMapListsOnlyItsOwnStreams) {
    TransportWriter ts;
    ts.Nulls(12);
    ts.Packet(0, true, Pat({{1, kPmtPid}, {2, kOtherPmtPid}}));
    ts.Packet(kPmtPid, true, Pmt(1, {{2, 0x101}, {3, 0x102}, {4, 0x103}}));
    ts.Packet(kOtherPmtPid, true, Pmt(2, {{2, 0x201}}));
    ts.Packet(kPmtPid, true, Pmt(1, {{2, 0x101}}, 1));
    ts.Nulls(2);
    Parsed parsed(ts.bytes);
    parsed.Run(mode::kFirstScan);
    ASSERT_EQ(parsed.parser->GetProgramCount(), 2);
    ProgramRecord record{};
    ASSERT_TRUE(parsed.parser->GetProgram(0, &record));
    EXPECT_EQ(record.program_number, 1u);
    EXPECT_EQ(record.streams[0].pid, 0x101u);
    EXPECT_EQ(record.streams[1].pid, 0u);
    EXPECT_EQ(record.streams[2].pid, 0u);
}

TEST(TransportTables, ASectionCutShortIsNotRead) {
    // A table of 60 programs that needs two packets, whose second packet never comes: the next unit
    // start ends it with two bytes, and then the whole table of one program follows.
    Bytes many;
    for (uint16_t n = 1; n <= 60; ++n) many.insert(many.end(), {uint8_t(n >> 8), uint8_t(n), 0xE1, uint8_t(n)});
    const Bytes cut = Section(0x00, 0, 0, many);
    TransportWriter ts;
    ts.Nulls(12);
    ts.Packet(0, true, Bytes(cut.begin(), cut.begin() + kPacket - 4));
    Bytes next{0x02, 0x00, 0x00};
    const Bytes whole = Pat({{7, kPmtPid}});
    next.insert(next.end(), whole.begin() + 1, whole.end());
    ts.Packet(0, true, next);
    ts.Packet(kPmtPid, true, Pmt(7, {{2, 0x101}}));
    ts.Nulls(2);
    Parsed parsed(ts.bytes);
    parsed.Run(mode::kFirstScan);
    ASSERT_EQ(parsed.parser->GetProgramCount(), 1);
    ProgramRecord record{};
    ASSERT_TRUE(parsed.parser->GetProgram(0, &record));
    EXPECT_EQ(record.program_number, 7u);
    uint32_t program = 0, video = 0, audio = 0;
    parsed.parser->GetSelection(&program, &video, &audio);
    EXPECT_EQ(program, 7u);
    EXPECT_EQ(video, 0x101u);
}

TEST(TransportTables, AProgramSaidToLieOnTheTablesOwnPidLeavesTheTableWhole) {
    TransportWriter ts;
    ts.Nulls(12);
    ts.Packet(0, true, Pat({{1, 0}, {2, kPmtPid}}));
    ts.Packet(kPmtPid, true, Pmt(2, {{2, 0x101}}));
    ts.Nulls(2);
    Parsed parsed(ts.bytes);
    parsed.Run(mode::kFirstScan);
    EXPECT_EQ(parsed.parser->GetProgramCount(), 2);
    ProgramRecord record{};
    ASSERT_TRUE(parsed.parser->GetProgram(1, &record));
    EXPECT_EQ(record.streams[0].pid, 0x101u);
}

TEST(TransportTables, ADecodingStampThatFallsBackIsNoWrap) {
    TransportWriter ts;
    ts.Nulls(12);
    ts.Packet(0, true, Pat({{1, kPmtPid}}));
    ts.Packet(kPmtPid, true, Pmt(1, {{2, kVideoPid}}));
    // Decoding stamps jitter back by a few ticks; only a drop by more than half the range is a wrap,
    // as for presentation stamps.
    const int64_t base = 90000;
    const std::vector<std::pair<int64_t, int64_t>> sent{
        {base + 7200, base}, {base + 10800, base + 3600}, {base + 14400, base + 3590}, {base + 18000, base + 10800}};
    for (const auto& [pts, dts] : sent) ts.PaddedPacket(kVideoPid, true, VideoPes(pts, dts));
    ts.Nulls(2);
    Parsed parsed(ts.bytes);
    parsed.Run(mode::kFirstScan);
    parsed.owner.stamps.clear();
    parsed.Run(mode::kDemultiplex);
    ASSERT_EQ(parsed.owner.stamps.size(), sent.size());
    // Times count from 120 ms before the first picture's stamp.
    const int64_t origin = (base + 7200 - 10800) * 10000 / 90;
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parsed.owner.stamps[i].first, sent[i].first * 10000 / 90 - origin);
        EXPECT_EQ(parsed.owner.stamps[i].second, sent[i].second * 10000 / 90 - origin);
    }
}

}  // namespace
}  // namespace fw::demux
