// The parsers on their own: rings, the program-stream system layer, the frame parsers and the
// transport stream parser, judged against ffmpeg's reading of the same files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "filters/demux/audio_frame_parsers.h"
#include "filters/demux/byte_ring.h"
#include "filters/demux/system_parser.h"
#include "filters/demux/transport_stream_parser.h"
#include "filters/demux/video_frame_parser.h"
#include "parser_fixtures.h"
#include "support/run_tool.h"

namespace fw::demux {
namespace {

using test::FfprobePts;
using test::MakeWithFfmpeg;
using test::MemoryStream;
using test::ReadBytes;

// 32 MiB, enough for a whole video stream: the splitter queues all of it before the frame parser
// reads the first byte.
constexpr uint32_t kBigRing = 32 << 20;

// Runs `parser` from the start of its source, as the demultiplexer does after seeking it there.
ParserState RunMode(CBitstreamParser& parser, uint32_t run_mode, uint64_t start = 0) {
    // The source goes back to its first byte whatever `start` says; `start` only travels in the
    // command. A parser that is fed through its ring has no source to move.
    LARGE_INTEGER zero{};
    if (parser.Source() != nullptr) parser.Source()->Seek(zero, STREAM_SEEK_SET, nullptr);
    ParserCommand command;
    command.mode = run_mode;
    command.start_position = start;
    parser.Execute(command, true);
    ParserState state;
    parser.GetState(&state);
    return state;
}

TEST(ByteRing, HandsOutWrappedBytesAsTwoSpansAndStepsBackOverReleasedOnes) {
    ByteRing ring;
    ASSERT_TRUE(ring.Init(16, 16, false));
    const uint8_t first[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(ring.Write(first, 12));
    uint32_t n = 12;
    ASSERT_NE(ring.Acquire(&n), nullptr);
    EXPECT_FALSE(ring.Release(13));  // more than was handed out: nothing changes
    ASSERT_TRUE(ring.Release(10));
    const uint8_t second[8] = {21, 22, 23, 24, 25, 26, 27, 28};
    // Two of the first twelve bytes are still held. Writing goes on at offset 12, so 21 to 24 fill
    // the ring's last four places and 25 to 28 go to its start.
    ASSERT_TRUE(ring.Write(second, 8));  // crosses the end
    n = 8;
    const uint8_t* span = ring.Acquire(&n);
    ASSERT_EQ(n, 4u);  // up to the ring's end only
    EXPECT_EQ(span[0], 21);
    n = 4;
    span = ring.Acquire(&n);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(span[3], 28);
    // Ten bytes are the two left over from the first write and the eight of the second.
    ASSERT_TRUE(ring.Release(10));

    // The last 8 bytes written become readable again, as one piece through the tail.
    ring.Rewind(8);
    // The eight bytes lie at offsets 12 to 15 and 0 to 3; without a tail behind the ring they
    // could not be given as one span.
    const uint8_t* again = ring.PeekContiguous(8);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(again, again + 8), std::vector<uint8_t>(second, second + 8));
}

TEST(ByteRing, AbortWakesABlockedWriterAndLetsTheReaderDrain) {
    ByteRing ring;
    // No tail, and writers wait for room. The eight bytes written next fill the ring completely.
    ASSERT_TRUE(ring.Init(8, 0, true));
    const uint8_t bytes[8] = {};
    ASSERT_TRUE(ring.Write(bytes, 8));
    // Starts as true, so that false can only come from the write itself.
    bool wrote = true;
    std::thread writer([&] { wrote = ring.Write(bytes, 1); });
    // Gives the writer time to reach its wait on the full ring before the abort.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ring.Abort();
    writer.join();
    EXPECT_FALSE(wrote);
    // Asks for more than is queued. After an abort the reader gets the eight bytes that are left,
    // and then null instead of a wait.
    uint32_t n = 100;
    EXPECT_NE(ring.Acquire(&n), nullptr);
    EXPECT_EQ(n, 8u);
    n = 100;
    EXPECT_EQ(ring.Acquire(&n), nullptr);
    // The eight bytes were acquired but never released, so the write below also shows that
    // Rewind(0) makes room.
    ring.Rewind(0);
    EXPECT_TRUE(ring.Write(bytes, 1));  // a rewind clears the abort
}

TEST(SystemParser, FindsTheStreamsOfAProgramInTheOrderTheyAppear) {
    FW_REQUIRE_FFMPEG();
    const auto path = test::FourStreamProgram();
    auto source = MemoryStream(ReadBytes(path));
    ByteRing input;
    input.Init(0x200000, 0x40000, true);
    test::Splitter splitter(&input, source.Get());
    const ParserState state = RunMode(splitter, mode::kDemultiplex);
    EXPECT_GT(state.element_count, 0u);
    // Video is 0xE0 and layer II is 0xC0. AC-3 and LPCM share stream id 0xBD and differ only in
    // the sub-stream numbers above it, 0x80 and 0xA0.
    EXPECT_EQ(splitter.keys, (std::vector<uint32_t>{0xE0, 0xC0, 0x8000BD, 0xA000BD}));
    // A pack header counts its rate in units of 50 bytes per second, so a mux_rate of 25200 means
    // 1260000 bytes per second.
    EXPECT_EQ(splitter.GetDataRate(), splitter.PackHeader().mux_rate * 50);

    // The first scan brackets the stamps of the first megabyte: here the whole file.
    auto video = FfprobePts(path, "v");
    // Packets without a stamp are INT64_MIN and would otherwise win as the smallest time.
    std::erase(video, INT64_MIN);
    const ParserState scan = RunMode(splitter, mode::kFirstScan);
    // The scan covers the audio streams too, whose stamps may lie outside the video's, so the
    // bounds are not tested for equality. PesToTime turns 90 kHz ticks into 100 ns units: 90
    // ticks, one millisecond, become 10000.
    EXPECT_LE(scan.first_time, PesToTime(*std::min_element(video.begin(), video.end())));
    EXPECT_GE(scan.last_time, PesToTime(*std::max_element(video.begin(), video.end())));
}

TEST(SystemParser, FindsTheNextStampedPacketOfAStream) {
    FW_REQUIRE_FFMPEG();
    const auto path = test::FourStreamProgram();
    auto source = MemoryStream(ReadBytes(path));
    ByteRing input;
    input.Init(0x200000, 0x40000, true);
    test::Splitter splitter(&input, source.Get());
    // The search is called directly, without a run: Restart puts the parser at position 0 and
    // FindPacket reads on from there.
    splitter.Restart(0);
    ASSERT_TRUE(splitter.FindPacket(0, 0xC0));
    // Copied, because the next search overwrites found_pts.
    const int64_t first = splitter.found_pts;
    EXPECT_EQ(first, PesToTime(FfprobePts(path, "a:0").front()));
    ASSERT_TRUE(splitter.FindNextPacket());
    EXPECT_GT(splitter.found_pts, first);
    EXPECT_FALSE(splitter.FindPacket(0, 0xC7));  // no such stream
}

// Receives what a hand-made program stream delivers.
class PacketLog : public CMPEGSystemParser {
public:
    using CMPEGSystemParser::CMPEGSystemParser;
    // The program's end arrives through the same call and is left out, so that the list holds
    // stream packets only. The payload isn't read here, so the parser itself must get past it to
    // the next start code.
    void OnPacket(uint32_t key, uint32_t length, int64_t, int64_t, uint64_t) override {
        if (key != kProgramEndCode) packets.push_back({key, length});
    }
    std::vector<std::pair<uint32_t, uint32_t>> packets;
};

TEST(SystemParser, PassesOverALongSystemHeaderAndKeepsPayloadWithoutAFrameStart) {
    std::vector<uint8_t> bytes = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    // A system header listing 40 streams, more than its table holds.
    const uint32_t entries = 40;
    // The length counts the six bytes that follow the length field and three for each stream: 6 +
    // 120 = 126.
    const uint32_t length = 6 + 3 * entries;
    const uint8_t header[] = {0x00, 0x00, 0x01, 0xBB, uint8_t(length >> 8), uint8_t(length), 0x80, 0x01, 0x01, 0x04, 0xE1, 0xFF};
    bytes.insert(bytes.end(), std::begin(header), std::end(header));
    // The ids run from 0xC0 to 0xDF and then start again, so the last eight entries repeat earlier
    // ids.
    for (uint32_t i = 0; i < entries; ++i) bytes.insert(bytes.end(), {uint8_t(0xC0 + i % 32), 0xE0, 0x20});
    // An AC-3 packet in which no frame starts (frame count 0): its 100 bytes continue the last frame.
    const uint32_t payload = 100;
    // Three bytes of PES flags and header length, four of the AC-3 sub-stream header and the
    // payload: 3 + 4 + 100 = 107.
    const uint32_t pes_length = 3 + 4 + payload;
    const uint8_t pes[] = {0x00, 0x00, 0x01, 0xBD, uint8_t(pes_length >> 8), uint8_t(pes_length), 0x81, 0x00, 0x00,
                           0x80, 0x00, 0x00, 0x00};
    bytes.insert(bytes.end(), std::begin(pes), std::end(pes));
    bytes.insert(bytes.end(), payload, 0x55);
    bytes.insert(bytes.end(), {0x00, 0x00, 0x01, 0xB9});

    auto source = MemoryStream(bytes);
    ByteRing input;
    input.Init(0x10000, 0, true);
    PacketLog log(&input, source.Get());
    RunMode(log, mode::kDemultiplex);
    // The header lists 40 streams, but the count stops at what the table can hold.
    EXPECT_EQ(log.SystemHeader().stream_count, static_cast<uint32_t>(CSystemHeader::kTableSize));
    // The length is 100, without the seven header bytes. That the packet is found at all shows
    // that the parser skipped the system header by its full length, not just by the entries it
    // stored.
    EXPECT_EQ(log.packets, (std::vector<std::pair<uint32_t, uint32_t>>{{0x8000BD, payload}}));
    EXPECT_EQ(log.GetDataRate(), log.PackHeader().mux_rate * 50);
}

TEST(VideoFrameParser, JoinsToTheElementaryStreamWithItsPacketTimes) {
    FW_REQUIRE_FFMPEG();
    const auto path = test::FourStreamProgram();
    // Copied without coding it again, so the parser's frames must match this file byte for byte.
    const auto elementary = MakeWithFfmpeg("four.m2v", {"-i", path.string(), "-map", "0:v", "-c", "copy", "-f", "mpeg2video"});
    auto source = MemoryStream(ReadBytes(path));
    ByteRing input, video_ring;
    input.Init(0x200000, 0x40000, true);
    // Writers don't wait on this ring. RunMode feeds it before anything reads, so waiting for room
    // would never end.
    video_ring.Init(kBigRing, 0x40000, false);
    test::Splitter splitter(&input, source.Get());
    CMPEGVideoFrameParser video(&video_ring, true);
    splitter.wanted = 0xE0;
    splitter.target = &video;
    // The order matters: first all payload is queued, then the ring is aborted to mark the end,
    // and only then are frames read.
    RunMode(splitter, mode::kDemultiplex);
    video_ring.Abort();  // everything is queued: the parser reads to the end

    const auto frames = test::ReadAllFrames(video);
    std::vector<uint8_t> joined;
    std::vector<int64_t> times;
    for (const auto& frame : frames) {
        joined.insert(joined.end(), frame.bytes.begin(), frame.bytes.end());
        times.push_back(frame.time);
    }
    auto expected = ReadBytes(elementary);
    // A sequence end code closing the elementary stream belongs to no picture, so it is taken off
    // before the comparison.
    const uint8_t end_code[4] = {0, 0, 1, 0xB7};
    if (expected.size() >= 4 && std::memcmp(expected.data() + expected.size() - 4, end_code, 4) == 0)
        expected.resize(expected.size() - 4);
    EXPECT_EQ(joined.size(), expected.size());
    // Compared as a bool, so that a mismatch doesn't print both streams in full; the sizes above
    // give a first hint.
    EXPECT_TRUE(joined == expected);

    // Pictures whose packet carries no stamp are timed from their neighbours; the others must agree.
    const auto pts = FfprobePts(path, "v");
    // One entry for each picture on both sides, stamped or not, which is what lets the loop
    // compare by index.
    ASSERT_EQ(times.size(), pts.size());
    for (size_t i = 0; i < pts.size(); ++i)
        if (pts[i] != INT64_MIN) {
            EXPECT_EQ(times[i], PesToTime(pts[i])) << i;
        }
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().type, 1u);

    MPEGVideoParserState state;
    video.GetVideoState(&state);
    EXPECT_EQ(state.width, 352u);
    EXPECT_EQ(state.height, 288u);
    EXPECT_EQ(state.rate_numerator, 25u);
    EXPECT_EQ(state.rate_denominator, 1u);
    // 352 by 288 with square pixels would be 11:9, so 4:3 can only come from the aspect ratio
    // written in the stream.
    EXPECT_EQ(state.aspect_x, 4u);
    EXPECT_EQ(state.aspect_y, 3u);
    EXPECT_EQ(state.mpeg2, 1u);
}

TEST(AudioFrameParser, CutsLayerTwoIntoWholeFramesToTheLast) {
    FW_REQUIRE_FFMPEG();
    const auto path = MakeWithFfmpeg("tone.mp2", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "1", "-c:a",
                                                  "mp2", "-b:a", "192k", "-f", "mp2"});
    auto source = MemoryStream(ReadBytes(path));
    ByteRing ring;
    ring.Init(0x100000, 0x40000, false);
    CMPEGAudioFrameParser parser(&ring, source.Get(), false);
    const auto frames = test::ReadAllFrames(parser);
    // The last frame has no header behind it to confirm its end, yet it must be counted as well.
    EXPECT_EQ(frames.size(), FfprobePts(path, "a").size());
    // A layer II frame holds 1152 samples, 24 ms at 48 kHz, and 192 kbit/s over 24 ms is 4608 bits
    // or 576 bytes.
    for (const auto& frame : frames) ASSERT_EQ(frame.bytes.size(), 576u);
}

TEST(AudioFrameParser, TimesFramesByTheirSamples) {
    FW_REQUIRE_FFMPEG();
    // The duration is that of one frame in 100 ns units. 576 samples last 24 ms at 24 kHz, or
    // 240000 units, and 72 ms at 8 kHz, or 720000; the 1536 samples of an AC-3 frame last 32 ms at
    // 48 kHz, or 320000.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int64_t duration;
    };
    const Case cases[] = {
        // Layer III at the lower sampling rates carries 576 samples a frame.
        {"low.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=24000", "-t", "1", "-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"}, 240000},
        // MPEG 2.5, whose headers clear the twelfth sync bit: 576 samples at 8 kHz.
        {"lowest.mp3", {"-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "1", "-c:a", "libmp3lame", "-b:a", "16k", "-f", "mp3"}, 720000},
        {"tone.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "1", "-c:a", "ac3", "-f", "ac3"}, 320000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = MakeWithFfmpeg(c.name, c.args);
        auto source = MemoryStream(ReadBytes(path));
        ByteRing ring;
        ring.Init(0x100000, 0x40000, false);
        std::unique_ptr<CAudioFrameParser> parser;
        // The duration also picks the parser: 320000 stands for AC-3 here, so an MPEG audio case
        // added to the table needs another duration or another way to choose.
        if (c.duration == 320000) {
            parser = std::make_unique<CAC3AudioFrameParser>(&ring, source.Get(), false);
        } else {
            parser = std::make_unique<CMPEGAudioFrameParser>(&ring, source.Get(), false);
        }
        const ParserState state = RunMode(*parser, mode::kFirstScan);
        ASSERT_EQ(state.result, 1u);
        // frame_end is the last unit inside the frame, so a frame that starts at 0 and lasts
        // 240000 units ends at 239999.
        EXPECT_EQ(state.frame_end - state.frame_start + 1, c.duration);
        EXPECT_DOUBLE_EQ(parser->FrameDuration(), static_cast<double>(c.duration));
    }
}

TEST(AudioFrameParser, DescribesSurroundAc3) {
    FW_REQUIRE_FFMPEG();
    // The sine is mono; "-ac 6" makes ffmpeg spread it over six channels before coding.
    const auto path = MakeWithFfmpeg("surround.ac3", {"-f", "lavfi", "-i", "sine=sample_rate=48000", "-t", "0.5",
                                                      "-ac", "6", "-c:a", "ac3", "-f", "ac3"});
    auto source = MemoryStream(ReadBytes(path));
    ByteRing ring;
    ring.Init(0x100000, 0x40000, false);
    CAC3AudioFrameParser parser(&ring, source.Get(), false);
    RunMode(parser, mode::kFirstScan);
    ExtensibleAudioParserState state;
    parser.GetAudioState(&state);
    EXPECT_EQ(state.format.Format.nChannels, 6);
    // Six bits are set in the mask, one for each channel.
    EXPECT_EQ(state.format.dwChannelMask, 0xFCu);
    EXPECT_EQ(state.format.Format.nSamplesPerSec, 48000u);
}

// Records what a transport stream delivers.
class Recorder : public CMPEGSystemParser {
public:
    explicit Recorder(ByteRing* ring) : CMPEGSystemParser(ring) {}
    // Counts payload per key and keeps the first stamp of each. A packet without a stamp doesn't
    // take that place, so first_pts holds the first real time even when earlier packets had none.
    void OnPacket(uint32_t key, uint32_t length, int64_t pts, int64_t, uint64_t) override {
        if (key == kProgramEndCode) {
            ended = true;
            return;
        }
        bytes[key] += length;
        if (pts != kNoTime && first_pts.find(key) == first_pts.end()) first_pts[key] = pts;
    }
    std::map<uint32_t, uint64_t> bytes;
    std::map<uint32_t, int64_t> first_pts;
    bool ended = false;
};

// Collects what is written to it.
class Collector : public ISequentialStream {
public:
    // Lives on the test's stack, so the reference counts are fixed and Release never deletes it.
    // It must outlive the run that writes to it.
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // Each write stays a vector of its own, so a test can check where one ends and the next
    // begins. Empty writes succeed but aren't recorded, and the caller may pass no place for the
    // count.
    HRESULT Write(const void* data, ULONG n, ULONG* written) override {
        if (n != 0) writes.emplace_back(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        if (written != nullptr) *written = n;
        return S_OK;
    }
    std::vector<std::vector<uint8_t>> writes;
};

std::vector<uint8_t> TransportWithJunk() {
    const auto path = MakeWithFfmpeg("program.ts", {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25", "-f", "lavfi",
                                                    "-i", "sine=sample_rate=48000", "-c:v", "mpeg2video", "-c:a", "mp2",
                                                    "-t", "2", "-f", "mpegts"});
    // 1000 is five packets of 188 bytes and 60 more, so the first real packet is off the grid a
    // parser would assume from byte 0. The fixed seed gives the same junk on every run.
    std::vector<uint8_t> bytes(1000);
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<uint8_t>(random() % 0x47);  // junk without sync bytes
    const auto ts = ReadBytes(path);
    bytes.insert(bytes.end(), ts.begin(), ts.end());
    return bytes;
}

TEST(TransportStreamParser, AlignsBehindJunkChoosesTheOnlyProgramAndDeliversFromItsBase) {
    FW_REQUIRE_FFMPEG();
    auto source = MemoryStream(TransportWithJunk());
    ByteRing input, owner_ring;
    input.Init(0x200000, 0x40000, true);
    owner_ring.Init(0x1000, 0, false);
    // The owner only receives packets through OnPacket; its own small ring is there because the
    // base class needs one, while the input goes through the transport parser's ring.
    Recorder owner(&owner_ring);
    CMPEGTransportStreamParser parser(&input, source.Get(), &owner);
    // The scan finds the programs and selects one; the demultiplexing run further down relies on
    // that choice.
    RunMode(parser, mode::kFirstScan);
    uint32_t program = 0, video = 0, audio = 0;
    parser.GetSelection(&program, &video, &audio);
    EXPECT_EQ(parser.GetProgramCount(), 1);
    EXPECT_NE(program, 0u);
    EXPECT_NE(video, 0u);
    EXPECT_NE(audio, 0u);
    ProgramRecord record{};
    ASSERT_TRUE(parser.GetProgram(0, &record));
    EXPECT_EQ(record.streams[0].pid, video);
    // The program has one video and one audio stream, so the third place stays empty with PID 0.
    EXPECT_EQ(record.streams[2].pid, 0u);
    // Programs are numbered from 0, so with a single program index 1 is already past the end.
    EXPECT_FALSE(parser.GetProgram(1, &record));

    RunMode(parser, mode::kDemultiplex);
    ASSERT_EQ(owner.first_pts.count(0xE0), 1u);
    // In 100 ns units, 1200000 is 120 ms. The value doesn't depend on the stamps ffmpeg wrote,
    // since delivered times count from the base.
    EXPECT_EQ(owner.first_pts[0xE0], 1200000);  // 120 ms after the delivery base
    EXPECT_GT(owner.bytes[0xC0], 0u);
    EXPECT_TRUE(owner.ended);  // the streams learn that the input ended
}

TEST(TransportStreamParser, RemultiplexesTheProgramIntoAProgramStream) {
    FW_REQUIRE_FFMPEG();
    auto source = MemoryStream(TransportWithJunk());
    ByteRing input, owner_ring;
    input.Init(0x200000, 0x40000, true);
    owner_ring.Init(0x1000, 0, false);
    Recorder owner(&owner_ring);
    CMPEGTransportStreamParser parser(&input, source.Get(), &owner);
    RunMode(parser, mode::kFirstScan);
    uint32_t program = 0, video = 0, audio = 0;
    parser.GetSelection(&program, &video, &audio);
    // Uses the audio PID that the scan chose, so the scan has to come first.
    ASSERT_TRUE(parser.AddExtraPid(audio));
    Collector sink;
    // RunMode can't pass on an output sink, so the command is built here, and the source must be
    // taken back to its start by hand after the scan.
    ParserCommand command;
    command.mode = mode::kDemultiplex;
    command.output_sink = &sink;
    LARGE_INTEGER zero{};
    source->Seek(zero, STREAM_SEEK_SET, nullptr);
    parser.Execute(command, true);

    // At least a pack header, a system header and something after them.
    ASSERT_GE(sink.writes.size(), 3u);
    // An MPEG-2 pack header without stuffing is 14 bytes long. Byte 3 of each header is the code
    // behind the 00 00 01 prefix.
    ASSERT_EQ(sink.writes[0].size(), 14u);
    EXPECT_EQ(sink.writes[0][3], 0xBA);
    EXPECT_EQ(sink.writes[1][3], 0xBB);
    std::vector<uint8_t> program_stream;
    // The choice goes by size alone: a write of exactly 56 bytes is left out, and all others are
    // joined in the order they came.
    for (const auto& write : sink.writes)
        if (write.size() != 56) program_stream.insert(program_stream.end(), write.begin(), write.end());
    const auto out = test::Home() / "remux.mpg";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffprobe opens it.
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(program_stream.data()),
                                                static_cast<std::streamsize>(program_stream.size()));
    const auto probe = fw::test::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=format_name",
                                          "-of", "csv=p=0", out.string()});
    EXPECT_NE(probe.output.find("mpeg2video"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("mp2"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("mpeg"), std::string::npos) << probe.output;
}

// There are no expectations on the results: the test passes when each parser comes back from each
// input. One that kept looping would hang here instead of failing.
TEST(Parsers, EndOnTruncatedAndRandomInput) {
    FW_REQUIRE_FFMPEG();
    const auto program = ReadBytes(test::FourStreamProgram());
    // A fixed seed makes the noise and the damage the same on every run, so a failure can be
    // repeated.
    std::mt19937 random(11);
    std::vector<std::vector<uint8_t>> inputs;
    // A valid stream that stops after a third of its bytes, wherever that falls within a packet.
    inputs.emplace_back(program.begin(), program.begin() + program.size() / 3);
    std::vector<uint8_t> noise(300000);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    inputs.push_back(noise);
    std::vector<uint8_t> damaged = program;
    // Changes single bytes 997 apart, so most of the structure stays intact and the parsers get
    // well into the data before they meet damage.
    for (size_t i = 0; i < damaged.size(); i += 997) damaged[i] ^= static_cast<uint8_t>(random());
    inputs.push_back(damaged);
    for (const auto& bytes : inputs) {
        for (const uint32_t run_mode : {mode::kFirstScan, mode::kLastScan, mode::kDemultiplex}) {
            // Source, rings and parsers are new for each mode, so nothing is left over from the
            // run before, and a new memory stream already stands at its start.
            auto source = MemoryStream(bytes);
            ByteRing input;
            input.Init(0x200000, 0x40000, true);
            test::Splitter splitter(&input, source.Get());
            ParserCommand command;
            command.mode = run_mode;
            splitter.Execute(command, true);
            // The same bytes also go through the transport parser, although none of the inputs was
            // made as a transport stream.
            auto ts_source = MemoryStream(bytes);
            ByteRing ts_input, owner_ring;
            ts_input.Init(0x200000, 0x40000, true);
            owner_ring.Init(0x1000, 0, false);
            Recorder owner(&owner_ring);
            CMPEGTransportStreamParser ts(&ts_input, ts_source.Get(), &owner);
            ts.Execute(command, true);
        }
        // The frame parsers read the raw bytes straight from their own source, without a system
        // parser in front, so even the program stream's headers reach them as plain data.
        auto source = MemoryStream(bytes);
        ByteRing ring;
        ring.Init(0x200000, 0x40000, false);
        CMPEGVideoFrameParser video(&ring, source.Get(), false);
        test::ReadAllFrames(video);
        auto audio_source = MemoryStream(bytes);
        ByteRing audio_ring;
        audio_ring.Init(0x100000, 0x40000, false);
        CMPEGAudioFrameParser audio(&audio_ring, audio_source.Get(), false);
        test::ReadAllFrames(audio);
    }
}

}  // namespace
}  // namespace fw::demux
