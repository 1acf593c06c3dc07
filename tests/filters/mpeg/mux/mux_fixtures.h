#pragma once

// Elementary streams made by ffmpeg at test time, the media types that announce them to the
// multiplexer, a graph that multiplexes them into one byte stream, and an independent reading of
// the program streams that it writes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../graph_fixtures.h"
#include "platform/graph/media_type.h"

namespace fw::mpeg::test {

// A layer II stream of `seconds` of a tone (and, with `beep_every`, a louder burst at each multiple).
std::vector<uint8_t> MakeMp2(const std::string& name, int rate, int bit_rate, double seconds, int channels = 2);
// An MPEG1WAVEFORMAT type read from the stream's first header.
CMediaType Mp2Type(const std::vector<uint8_t>& stream);

struct MuxInput {
    CMediaType type;
    std::vector<uint8_t> stream;
    size_t chunk = 32768;
};

struct MuxOutcome {
    std::vector<uint8_t> bytes;
    std::vector<RecordingRenderer::Seen> samples;
    bool completed = false;
    HRESULT connect = S_OK;
};

// Sets `settings` on a new multiplexer of `clsid`, connects each input to the next free pin of its
// kind and runs the graph to its end.
MuxOutcome Multiplex(const std::vector<std::pair<LONG, LONG>>& settings, const std::vector<MuxInput>& inputs,
                     REFCLSID clsid);

// The pin of `filter` named `name`.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name);
std::vector<std::u16string> PinNames(IBaseFilter* filter);

// Writes bytes to a file in the test's home.
std::filesystem::path WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Demultiplexes one stream of `file` with ffmpeg into its raw form ("m1v", "m2v", "mp2").
std::vector<uint8_t> DemuxWithFfmpeg(const std::filesystem::path& file, const std::string& stream,
                                     const std::string& format);

// One pack of a program stream as an independent reader sees it.
struct PackInfo {
    size_t offset = 0;
    size_t size = 0;       // up to the next pack header or the end code
    int64_t scr = 0;
    uint32_t mux_rate = 0;
    bool system_header = false;
};
std::vector<PackInfo> ReadPacks(const std::vector<uint8_t>& ps, bool mpeg2);

// The decoder-buffer walk of a program stream: bytes of each stream enter its buffer at the SCR of
// their arrival and leave at the decoding time of the access unit they belong to. Reports the
// worst occupancy seen against each stream's P-STD size, and any underflow.
struct BufferWalk {
    struct Stream {
        uint32_t id = 0;
        int64_t bound = 0;   // P-STD size from the system header, bytes
        int64_t peak = 0;    // largest occupancy seen
        int units = 0;
        int late = 0;        // access units not wholly arrived by their decoding time
    };
    std::vector<Stream> streams;
    std::string error;
};
BufferWalk WalkBuffers(const std::vector<uint8_t>& ps, bool mpeg2);

}  // namespace fw::mpeg::test
