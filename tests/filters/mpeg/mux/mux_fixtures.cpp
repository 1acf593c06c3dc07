/*
 * Makes layer II audio with ffmpeg, runs elementary streams through a multiplexer in a filter
 * graph and takes apart the program stream that comes out. Multiplex finds its pins by name and
 * joins the samples that reach the renderer into one byte string. The file-local Reader walks such
 * bytes from start code to start code and collects packs, packets and buffer bounds. ReadPacks
 * hands out the packs, while WalkBuffers sets packet arrival times against the access units that
 * ffprobe lists. Failed EXPECT checks don't stop a helper, so callers may get empty or partial
 * results.
 */
#include "mux_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "../video_stream_fixtures.h"
#include "common/codec/mpa_header.h"
#include "common/interfaces/mpeg_codec.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::mpeg::test {

// The bit rate is given in bits per second and cut to whole kilobits for ffmpeg, so 192000 becomes
// "192k". The name serves for both the folder and the file.
std::vector<uint8_t> MakeMp2(const std::string& name, int rate, int bit_rate, double seconds, int channels) {
    const auto folder = fw::test::ProcessHome().MakeFolder("mp2-" + name);
    const auto file = folder / (name + ".mp2");
    const auto result = fw::test::RunTool(
        {"ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds), "-ac",
         std::to_string(channels), "-c:a", "mp2", "-b:a", std::to_string(bit_rate / 1000) + "k", "-f", "mp2",
         file.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return ReadBytes(file);
}

CMediaType Mp2Type(const std::vector<uint8_t>& stream) {
    // Local copies of the pointer and length, because ReadMpaHeader takes both by address and the
    // caller's vector must stay as it is.
    const uint8_t* data = stream.data();
    size_t length = stream.size();
    uint32_t header = 0;
    EXPECT_EQ(S_OK, ReadMpaHeader(&data, &length, &header));
    MPEG1WAVEFORMAT format{};
    EXPECT_EQ(S_OK, MpaHeaderToMpegFormat(header, &format));
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    // MPEG1WAVEFORMAT begins with a WAVEFORMATEX, so the general format type fits; the block is
    // passed at its full size to keep the MPEG fields after it.
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
    return type;
}

std::vector<std::u16string> PinNames(IBaseFilter* filter) {
    std::vector<std::u16string> names;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK)
            return names;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // QueryPinInfo adds a reference to the filter it reports; without this Release the filter
        // would outlive the test.
        if (info.pFilter)
            info.pFilter->Release();
        names.emplace_back(info.achName);
    }
}

// Gives the first pin whose name matches exactly, or null once the enumerator runs out. The caller
// owns a reference to the pin.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        if (info.pFilter)
            info.pFilter->Release();
        if (name == info.achName)
            return pin;
    }
}

// The early returns leave `completed` false. `connect` tells of a failed input connection, not of
// a missing filter or pin, so look at both.
MuxOutcome Multiplex(const std::vector<std::pair<LONG, LONG>>& settings, const std::vector<MuxInput>& inputs,
                     REFCLSID clsid) {
    MuxOutcome outcome;
    auto graph = NewGraph();
    auto mux = NewFilter(clsid);
    if (!mux)
        return outcome;
    ComPtr<IGetSetParam> params;
    mux->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    // Applied before any pin is connected, since settings such as the preset change which media
    // types the pins accept.
    for (const auto& [id, value] : settings)
        EXPECT_EQ(S_OK, params->SetParam(id, value)) << "setting " << id;
    graph->AddFilter(mux.Get(), u"mux");
    ComPtr<RecordingRenderer> renderer(new RecordingRenderer(MEDIATYPE_Stream));
    graph->AddFilter(renderer.Get(), u"renderer");
    int videos = 0, audios = 0;
    std::vector<ComPtr<ChunkSource>> sources;
    for (const MuxInput& input : inputs) {
        ComPtr<ChunkSource> source(new ChunkSource(input.type, Chunks(input.stream, input.chunk)));
        graph->AddFilter(source.Get(), u"source");
        const bool video = input.type.majortype == MEDIATYPE_Video;
        // Video and audio are counted apart, so inputs video, audio, audio go to VideoIn1,
        // AudioIn1 and AudioIn2. One character is added to '1', which gives digits up to nine
        // inputs of a kind.
        const std::u16string pin = video ? u"VideoIn" + std::u16string(1, char16_t(u'1' + videos++))
                                         : u"AudioIn" + std::u16string(1, char16_t(u'1' + audios++));
        // Looked up inside the loop because a further spare pin appears when the one before it is
        // connected; AudioIn2 can't be fetched up front.
        auto target = PinNamed(mux.Get(), pin);
        EXPECT_TRUE(target) << "no pin";
        if (!target)
            return outcome;
        outcome.connect = graph->ConnectDirect(PinOf(source.Get(), PINDIR_OUTPUT).Get(), target.Get(), nullptr);
        if (FAILED(outcome.connect))
            return outcome;
        sources.push_back(source);
    }
    EXPECT_EQ(S_OK, graph->ConnectDirect(PinNamed(mux.Get(), u"MPEG PS").Get(),
                                         PinOf(renderer.Get(), PINDIR_INPUT).Get(), nullptr));
    outcome.completed = RunToCompletion(graph.Get(), 120000);
    outcome.samples = renderer->Samples();
    for (const auto& seen : outcome.samples)
        outcome.bytes.insert(outcome.bytes.end(), seen.bytes.begin(), seen.bytes.end());
    return outcome;
}

// The output stream closes on return, so the bytes are written out before a caller passes the path
// to ffmpeg or ffprobe.
std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = fw::test::ProcessHome().MakeFolder("mux-out") / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

std::vector<uint8_t> DemuxWithFfmpeg(const std::filesystem::path& file, const std::string& stream,
                                     const std::string& format) {
    const auto out = file.parent_path() / (file.stem().string() + "-" + stream + "." + format);
    // Both "m1v" and "m2v" go through the raw mpeg2video muxer. With "-c copy" nothing is encoded
    // again, so the result can be compared with the multiplexer's input byte by byte.
    const std::string muxer = format == "mp2" ? "mp2" : "mpeg2video";
    const auto result = fw::test::RunTool({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", file.string(), "-map",
                                           "0:" + stream, "-c", "copy", "-f", muxer, out.string()});
    EXPECT_TRUE(result.ok()) << result.output;
    return ReadBytes(out);
}

namespace {

uint32_t Be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// Reads a 33-bit time from five bytes, as 3, 15 and 15 bits with a marker bit after each group.
// The bytes 21 00 05 BF 21 give 0, 2 << 15 and 24464, in sum 90000, one second at 90 kHz. The top
// four bits are ignored, so the same code serves PTS, DTS and the MPEG-1 clock reference.
int64_t TimeStamp(const uint8_t* p) {
    return int64_t(p[0] >> 1 & 7) << 30 | int64_t(Be16(p + 1) >> 1) << 15 | int64_t(Be16(p + 3) >> 1);
}

struct Packet {
    uint32_t id;
    size_t payload_offset;
    size_t payload_size;
    size_t end;  // offset after the packet
    // -1 stands for "not in the packet", as 0 is a valid time. A packet with just a PTS keeps dts
    // at -1.
    int64_t pts = -1, dts = -1;
    // Index into Reader::packs of the pack that holds this packet.
    size_t pack = 0;
};

// Walks the stream's start codes: packs, system headers and PES packets.
struct Reader {
    std::vector<PackInfo> packs;
    std::vector<Packet> packets;
    // Buffer size in bytes by stream id. The map's order puts audio ids (from C0) ahead of video
    // ids (from E0), and WalkBuffers reports streams in that order.
    std::map<uint32_t, int64_t> bounds;
    // Stays empty only if the walk reaches the end code; what was collected before an error is
    // kept.
    std::string error;

    void Read(const std::vector<uint8_t>& ps, bool mpeg2) {
        size_t i = 0;
        while (i + 4 <= ps.size()) {
            // Every step must land exactly on a start code. There is no search for the next one,
            // so a wrong length shows up as an error here.
            if (ps[i] != 0 || ps[i + 1] != 0 || ps[i + 2] != 1) {
                error = "no start code at " + std::to_string(i);
                return;
            }
            const uint32_t code = ps[i + 3];
            if (code == 0xB9) {
                // The last pack also counts the four bytes of the end code. Anything behind that
                // code is not read.
                if (!packs.empty())
                    packs.back().size = i + 4 - packs.back().offset;
                return;
            }
            if (code == 0xBA) {
                // A pack's size is known only when the next one starts, so it is filled in late
                // and includes any zero bytes skipped between packets.
                if (!packs.empty())
                    packs.back().size = i - packs.back().offset;
                PackInfo pack;
                pack.offset = i;
                const uint8_t* p = ps.data() + i + 4;
                if (mpeg2) {
                    // The MPEG-2 clock base is split 3, 15 and 15 bits around markers at other
                    // positions than in TimeStamp. The 27 MHz extension is left out, which keeps
                    // scr in 90 kHz units.
                    pack.scr = int64_t(p[0] >> 3 & 7) << 30 | int64_t((p[0] & 3) << 13 | p[1] << 5 | p[2] >> 3) << 15 |
                               int64_t((p[2] & 3) << 13 | p[3] << 5 | p[4] >> 3);
                    // 22 bits in units of 50 bytes per second: 01 89 C3 gives 16384 + 8768 + 48 =
                    // 25200, that is 1260000 bytes or 10080000 bits per second.
                    pack.mux_rate = uint32_t(p[6]) << 14 | uint32_t(p[7]) << 6 | p[8] >> 2;
                    // The low three bits of the last fixed byte count up to seven stuffing bytes
                    // after the 14-byte header.
                    i += 14 + (p[9] & 7);
                } else {
                    pack.scr = TimeStamp(p);
                    pack.mux_rate = (uint32_t(p[5]) & 0x7F) << 15 | uint32_t(p[6]) << 7 | p[7] >> 1;
                    i += 12;
                }
                packs.push_back(pack);
                continue;
            }
            if (i + 6 > ps.size()) {
                error = "cut short";
                return;
            }
            const size_t length = Be16(ps.data() + i + 4);
            const size_t end = i + 6 + length;
            if (code == 0xBB) {
                if (!packs.empty())
                    packs.back().system_header = true;
                // Entries of three bytes start after the start code, the length and six fixed
                // bytes. A later system header overwrites the bound of an id already seen.
                for (size_t at = i + 12; at + 3 <= end; at += 3) {
                    // The scale bit picks the unit: C0 20 means 32 * 128 = 4096 bytes, E0 E8 means
                    // 232 * 1024 = 237568.
                    const uint32_t scale = ps[at + 1] >> 5 & 1;
                    bounds[ps[at]] = int64_t(Be16(ps.data() + at + 1) & 0x1FFF) * (scale ? 1024 : 128);
                }
            } else if ((code >= 0xC0 && code <= 0xEF)) {
                // Only audio and video ids become packets; other codes, such as padding, are
                // stepped over by their length.
                Packet packet{code, 0, 0, end};
                packet.pack = packs.empty() ? 0 : packs.size() - 1;
                size_t at = i + 6;
                if (mpeg2) {
                    // Two flag bits: 2 means a PTS alone, 3 a PTS followed by a DTS, so the test
                    // for bit 2 covers both.
                    const uint32_t flags = ps[at + 1] >> 6;
                    const size_t header = ps[at + 2];
                    if (flags & 2)
                        packet.pts = TimeStamp(ps.data() + at + 3);
                    if (flags == 3)
                        packet.dts = TimeStamp(ps.data() + at + 8);
                    at += 3 + header;
                } else {
                    // An MPEG-1 packet header has no length of its own. Stuffing, the optional
                    // two-byte buffer size and the time stamps must be taken in this order to find
                    // the payload.
                    while (ps[at] == 0xFF)
                        ++at;
                    if ((ps[at] & 0xC0) == 0x40)
                        at += 2;
                    if ((ps[at] & 0xF0) == 0x20) {
                        packet.pts = TimeStamp(ps.data() + at);
                        at += 5;
                    } else if ((ps[at] & 0xF0) == 0x30) {
                        packet.pts = TimeStamp(ps.data() + at);
                        packet.dts = TimeStamp(ps.data() + at + 5);
                        at += 10;
                    } else {
                        // Without time stamps a single byte still stands before the payload.
                        ++at;
                    }
                }
                packet.payload_offset = at;
                packet.payload_size = end - at;
                packets.push_back(packet);
            }
            // The skip below moves on only while three zeros lie ahead, so 00 00 00 01 loses one
            // zero and the start code stays whole.
            i = end;
            // VCD audio packets are followed by zero bytes outside their length.
            while (i + 4 <= ps.size() && ps[i] == 0 && ps[i + 1] == 0 && ps[i + 2] == 0)
                ++i;
        }
        error = "no end code";
    }
};

}  // namespace

std::vector<PackInfo> ReadPacks(const std::vector<uint8_t>& ps, bool mpeg2) {
    Reader reader;
    reader.Read(ps, mpeg2);
    EXPECT_EQ("", reader.error);
    return reader.packs;
}

// Streams come from the system header's bounds, so one without an entry there isn't walked. Errors
// are returned in `error` rather than failing the test, and a failed ffprobe run ends the walk.
BufferWalk WalkBuffers(const std::vector<uint8_t>& ps, bool mpeg2) {
    BufferWalk walk;
    Reader reader;
    reader.Read(ps, mpeg2);
    walk.error = reader.error;
    const auto file = WriteFile("walk.mpg", ps);
    for (const auto& [id, bound] : reader.bounds) {
        BufferWalk::Stream s;
        s.id = id;
        s.bound = bound;
        // The access units and their decoding times, as ffprobe parses them.
        const std::string select = id >= 0xE0 ? "v" : "a";
        // The low four bits of the id serve as ffprobe's index within the kind, C1 becoming "a:1".
        // This holds when ids of a kind are numbered from zero without gaps.
        const auto result = fw::test::RunTool({"ffprobe", "-v", "error", "-select_streams",
                                               select + ":" + std::to_string(id & 0x0F), "-show_entries",
                                               "packet=dts,pts,size", "-of", "csv=p=0", file.string()});
        if (!result.ok()) {
            walk.error = result.output;
            return walk;
        }
        std::vector<std::pair<int64_t, int64_t>> units;  // decoding time, size
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string pts, dts, size;
            // ffprobe prints the fields in its own order, pts first, whatever order was asked for.
            std::getline(fields, pts, ',');
            std::getline(fields, dts, ',');
            std::getline(fields, size, ',');
            // Pictures that aren't reordered may carry just a PTS, which then equals the decoding
            // time.
            const std::string& when = dts != "N/A" && !dts.empty() ? dts : pts;
            if (when == "N/A" || when.empty() || size.empty())
                continue;
            units.emplace_back(std::stoll(when), std::stoll(size));
        }
        // Both walks below move forward through time and need the units in rising order.
        std::sort(units.begin(), units.end());
        s.units = int(units.size());
        // Arrival of each packet's last byte at the pack's rate from its clock reference.
        std::vector<std::pair<int64_t, int64_t>> arrivals;  // time, bytes so far
        int64_t so_far = 0;
        for (const Packet& packet : reader.packets) {
            if (packet.id != id)
                continue;
            const PackInfo& pack = reader.packs[packet.pack];
            // Bytes per second; the lower limit of 1 keeps a zero mux_rate from dividing by zero.
            const int64_t rate = std::max<int64_t>(pack.mux_rate, 1) * 50;
            so_far += int64_t(packet.payload_size);
            // In a pack with scr 90000 and rate 25200, a packet ending 2048 bytes in arrives at
            // 90000 + 2048 * 90000 / 1260000 = 90146.
            arrivals.emplace_back(pack.scr + int64_t(packet.end - pack.offset) * 90000 / rate, so_far);
        }
        size_t next_unit = 0;
        int64_t removed = 0;
        for (const auto& [time, bytes] : arrivals) {
            // Units due by this arrival leave first, whole; occupancy is then taken just after the
            // packet's last byte, where it is highest.
            while (next_unit < units.size() && units[next_unit].first <= time)
                removed += units[next_unit++].second;
            s.peak = std::max(s.peak, bytes - removed);
        }
        int64_t needed = 0;
        size_t arrived = 0;
        for (const auto& [time, size] : units) {
            // Compares running totals: with units of 100 and 200 bytes due at 1000 and 2000, and
            // arrivals totalling 250 at 900 and 300 at 2500, the second unit needs 300, finds 250
            // and counts as late.
            needed += size;
            while (arrived < arrivals.size() && arrivals[arrived].first <= time)
                ++arrived;
            const int64_t have = arrived == 0 ? 0 : arrivals[arrived - 1].second;
            if (have < needed)
                ++s.late;
        }
        walk.streams.push_back(s);
    }
    return walk;
}

}  // namespace fw::mpeg::test
