// Program streams and their elementary streams from untrusted bytes: the system layer in every scan
// mode, the video and audio frame parsers over the same bytes, the demultiplexer opening them,
// seeking its streams and reading their frames, and the file source's start-code scanner.

#include <cstddef>
#include <cstdint>

#include "filters/demux/audio_frame_parsers.h"
#include "filters/demux/demultiplexer.h"
#include "filters/demux/system_parser.h"
#include "filters/demux/video_frame_parser.h"
#include "filters/sources/mpegfile/mpeg_parser.h"
#include "platform/object/com_ptr.h"

namespace {

using namespace fw::demux;

// Reads every packet's payload, as the demultiplexer does.
class Reader : public CMPEGSystemParser {
public:
    using CMPEGSystemParser::CMPEGSystemParser;
    void OnPacket(uint32_t, uint32_t length, int64_t, int64_t, uint64_t) override {
        uint8_t buffer[4096];
        // A 10000-byte payload is read as 4096, 4096 and 1808 bytes. The count falls by what was
        // asked for, not by what came, so the loop is bounded by the packet's length; a read that
        // gives nothing ends it at once.
        while (length > 0) {
            const uint32_t n = length < sizeof(buffer) ? length : sizeof(buffer);
            if (ReadBytes(n, buffer) == 0) break;
            length -= n;
        }
    }
};

ComPtr<IStream> Source(const uint8_t* data, size_t size) {
    ComPtr<IStream> stream;
    // TRUE makes the stream own its memory and free it at the last release.
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ULONG written = 0;
    stream->Write(data, static_cast<ULONG>(size), &written);
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end, where a parser would find nothing to read.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

void Run(CBitstreamParser& parser, uint32_t run_mode) {
    LARGE_INTEGER zero{};
    // One source serves all the parsers, and each leaves its position wherever it stopped, so
    // every run rewinds it first.
    parser.Source()->Seek(zero, STREAM_SEEK_SET, nullptr);
    ParserCommand command;
    command.mode = run_mode;
    command.target_time = 20000000;
    parser.Execute(command, true);
}

void Frames(CBitstreamParser& parser) {
    Run(parser, mode::kFirstScan);
    LARGE_INTEGER zero{};
    // NextFrame is called directly here, without Run, so the rewind is done by hand, with parser
    // and input reset to drop what the scan left in them.
    parser.Source()->Seek(zero, STREAM_SEEK_SET, nullptr);
    parser.Restart(0);
    parser.Input()->Reset();
    uint32_t restart = 1;
    // `state` is new in each round while `restart` carries over from call to call. A round with no
    // pending skip ends the loop; the cap bounds the time one input can take.
    for (int i = 0; i < 10000; ++i) {
        ParserState state;
        parser.NextFrame(&state, &restart, 0, 0);
        if (state.pending_skip == 0) break;
    }
    Run(parser, mode::kFindFrame);
}

// What a client of the core does: open, list, seek each stream to its ends and middle, read on.
void Demultiplex(IStream* source) {
    auto* demux = new CDemultiplexer(0x40000);
    DWORD count = 0;
    if (SUCCEEDED(demux->OpenStream(source, &count, 0))) {
        // An index past the last stream fails in GetStreamDetails and ends the loop; at most eight
        // streams are tried.
        for (DWORD i = 0; i < 8; ++i) {
            DWORD key = 0;
            AM_MEDIA_TYPE type{};
            LONGLONG first = 0, last = 0;
            if (FAILED(demux->GetStreamDetails(i, &key, &type, &first, &last))) break;
            // The format block belongs to the caller, so it is freed for each stream.
            if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
            DWORD flags = 0, size = 0;
            LONG offset = 0;
            LONGLONG start = 0, end = 0, gop = 0;
            // Halving before adding keeps two huge times from overflowing; 3 and 5 give 1 + 2 = 3.
            // Results are ignored, so a refused seek does not stop the later ones, and the reads
            // below follow the INT64_MAX seek.
            for (const LONGLONG t : {first, first / 2 + last / 2, last, INT64_MAX})
                demux->SeekFrame(key, t, &flags, &size, &offset, &start, &end, &gop);
            const BYTE* data = nullptr;
            for (int n = 0; n < 64; ++n)
                if (FAILED(demux->GetNextFrame(key, &flags, &data, &size, &offset, &start, &end))) break;
        }
    }
    demux->Close();
    demux->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto source = Source(data, size);
    {
        // Each block has its own ring, declared before the parser that points to it so that it
        // outlives the parser.
        ByteRing ring;
        ring.Init(0x40000, 0x8000, true);
        Reader reader(&ring, source.Get());
        for (const uint32_t m : {mode::kFirstScan, mode::kLastScan, mode::kDemultiplex}) Run(reader, m);
        reader.Restart(0);
        reader.FindPacket(0, 0xE0);
    }
    {
        ByteRing ring;
        ring.Init(0x40000, 0x8000, false);
        // The frame parsers take the raw input with no system layer in between, so bytes that form
        // no valid packet still reach them.
        CMPEGVideoFrameParser video(&ring, source.Get(), false);
        Frames(video);
    }
    {
        ByteRing ring;
        ring.Init(0x40000, 0x8000, false);
        CMPEGAudioFrameParser audio(&ring, source.Get(), false);
        Frames(audio);
    }
    {
        ByteRing ring;
        ring.Init(0x40000, 0x8000, false);
        CAC3AudioFrameParser ac3(&ring, source.Get(), false);
        Frames(ac3);
    }
    Demultiplex(source.Get());
    for (const bool scan_all : {false, true}) {
        // The scanner reads the caller's buffer, not the stream, and is new for each flag so that
        // no state carries over.
        fw::mpegfile::MPEGParser scanner;
        scanner.Parse(data, size, scan_all);
    }
    return 0;
}
