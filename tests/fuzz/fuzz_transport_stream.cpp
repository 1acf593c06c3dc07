// Transport streams from untrusted bytes: alignment, program tables, payload delivery and the
// program-stream remultiplex.

#include <cstddef>
#include <cstdint>

#include "filters/demux/transport_stream_parser.h"
#include "platform/object/com_ptr.h"

namespace {

using namespace fw::demux;

// Takes the delivered payload as the demultiplexer would, through the transport parser's reader.
class Owner : public CMPEGSystemParser {
public:
    explicit Owner(ByteRing* ring) : CMPEGSystemParser(ring) {}
    void OnPacket(uint32_t, uint32_t length, int64_t, int64_t, uint64_t) override {
        // Longer payloads are skipped, which keeps the read below within the 188-byte buffer, the
        // size of one transport packet.
        if (source == nullptr || length > 188) return;
        uint8_t buffer[188];
        source->ReadBytes(length, buffer);
    }
    // Not owned; null until the transport parser exists.
    CBitstreamParser* source = nullptr;
};

// Lives on the stack, so the reference counts are constants and Release deletes nothing.
class Discard : public ISequentialStream {
public:
    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG n, ULONG* written) override {
        // Claims every byte as written, so the sender sees no short write.
        if (written != nullptr) *written = n;
        return S_OK;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ComPtr<IStream> source;
    CreateStreamOnHGlobal(nullptr, TRUE, &source);
    ULONG written = 0;
    source->Write(data, static_cast<ULONG>(size), &written);
    ByteRing input, owner_ring;
    input.Init(0x40000, 0x8000, true);
    owner_ring.Init(0x1000, 0, false);
    Owner owner(&owner_ring);
    CMPEGTransportStreamParser parser(&input, source.Get(), &owner);
    // The parser needs its owner when constructed, so the link back can only be set afterwards.
    owner.source = &parser;
    Discard sink;
    // The scan comes first, so the second round's GetSelection can return what it found; the first
    // round asks before anything has been parsed.
    for (const uint32_t run_mode : {mode::kFirstScan, mode::kDemultiplex}) {
        LARGE_INTEGER zero{};
        // Needed in the first round too, as the Write above left the position at the end.
        source->Seek(zero, STREAM_SEEK_SET, nullptr);
        uint32_t program = 0, video = 0, audio = 0;
        parser.GetSelection(&program, &video, &audio);
        if (audio != 0) parser.AddExtraPid(audio);
        ParserCommand command;
        command.mode = run_mode;
        // Only the demultiplexing run gets a sink; the scan runs with null.
        command.output_sink = run_mode == mode::kDemultiplex ? &sink : nullptr;
        parser.Execute(command, true);
    }
    ProgramRecord record;
    // One record is reused, each call filling it anew.
    for (int i = 0; i < parser.GetProgramCount(); ++i) parser.GetProgram(i, &record);
    return 0;
}
