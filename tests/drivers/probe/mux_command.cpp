// `mux PRESET OUT IN...`: MPEG video (.m1v, .m2v, .mpv) and layer I/II audio (.mp2, .mpa)
// elementary streams multiplexed into one file by the multiplexer filter in a graph with no clock.
// PRESET: auto, vcd, svcd, dvd, mpeg1, mpeg2 (program streams), ts, mtrm, tshv, tsmv (transport).
// `mux vcd|svcd|dvd VIDEO AUDIO OUT`: the same with the output named last.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/codec/media_types.h"
#include "common/codec/mpa_header.h"
#include "common/codec/video_stream.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/mux/mux_filter.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/graph_steps.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Ten minutes for the whole run.
constexpr LONG kRunTimeoutMs = 600000;
constexpr size_t kChunk = 65536;
constexpr CLSID kFileStreamSource = MakeGuid("{7C1B3F52-4E0A-4C3B-9D51-2B8E6F0A9C11}");

// Pairs of parameter id and value, given to the multiplexer in the order listed. An empty list, as
// for auto, leaves its settings untouched. The transport variants choose the family first and then
// the kind within it.
struct Preset {
    const char* name;
    std::vector<std::pair<LONG, LONG>> settings;
};

const Preset kPresets[] = {
    {"auto", {}},
    {"vcd", {{mpeg::kMuxPreset, 2}}},
    {"svcd", {{mpeg::kMuxPreset, 3}}},
    {"dvd", {{mpeg::kMuxPreset, 4}}},
    {"mpeg1", {{mpeg::kMuxPreset, 5}}},
    {"mpeg2", {{mpeg::kMuxPreset, 6}}},
    {"ts", {{mpeg::kMuxFamily, 4}}},
    {"mtrm", {{mpeg::kMuxFamily, 4}, {mpeg::kMuxPreset, LONG(mpeg::kSubMtrm)}}},
    {"tshv", {{mpeg::kMuxFamily, 4}, {mpeg::kMuxPreset, LONG(mpeg::kSubTshv)}}},
    {"tsmv", {{mpeg::kMuxFamily, 4}, {mpeg::kMuxPreset, LONG(mpeg::kSubTsmv)}}},
};

// Only the path's ending is lowered, so the extensions passed in must be lower case and include
// the dot: "CLIP.M2V" matches ".m2v". A path with no dot matches nothing.
bool HasExtension(const std::string& path, std::initializer_list<const char*> extensions) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return ext == e; });
}

// Builds the connection type from the stream's own sequence header, which also travels in the type
// for the multiplexer to read. A stream without one cannot be described and is refused.
CMediaType VideoType(const std::vector<uint8_t>& stream, const std::string& path) {
    // Goes in as the size of the stream and is used afterwards as the length that belongs to
    // `header`.
    size_t length = stream.size();
    const uint8_t* header = FindSequenceHeader(stream.data(), &length);
    if (!header)
        throw ProbeError(path + ": no sequence header");
    // MPEG-2 streams carry a sequence extension right after the header.
    bool mpeg2 = false;
    // The search starts past the header's own four-byte start code and looks for 00 00 01 B5 among
    // the stream's first 400 bytes. The size bound keeps i + 3 inside the buffer, even for a very
    // short stream.
    for (size_t i = size_t(header - stream.data()) + 4; i + 4 < stream.size() && i < 400; ++i)
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB5)
            mpeg2 = true;
    VIDEOINFOHEADER2 picture{};
    picture.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    Check(PictureFormatFromSequenceHeader(&picture, header, length, kFullSize, mpeg2), "reading " + path);
    CMediaType type;
    Check(MakeMpegType(&type, mpeg2 ? MEDIASUBTYPE_MPEG2_VIDEO : MEDIASUBTYPE_MPEG1Payload,
                       mpeg2 ? FORMAT_MPEG2Video : FORMAT_MPEGVideo, picture, 0, header, uint32_t(length)),
          "describing " + path);
    return type;
}

// Describes the whole stream by the first audio frame header found. `data` and `length` are local
// copies, so the reader can move them while `stream` stays as it is.
CMediaType AudioType(const std::vector<uint8_t>& stream, const std::string& path) {
    const uint8_t* data = stream.data();
    size_t length = stream.size();
    uint32_t header = 0;
    MPEG1WAVEFORMAT format{};
    if (FAILED(ReadMpaHeader(&data, &length, &header)) || FAILED(MpaHeaderToMpegFormat(header, &format)))
        throw ProbeError(path + ": no MPEG audio frame");
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    // MPEG1WAVEFORMAT begins with a WAVEFORMATEX, so the longer block is valid under that format
    // type.
    type.SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof(format));
    return type;
}

class FileStream;

// Hands out a file's bytes in chunks with no times, as a capture or an encoder would.
class FileStreamSource : public CSource {
public:
    FileStreamSource(CMediaType type, std::vector<uint8_t> bytes);
};

// The source's single output pin. The base class calls FillBuffer on a worker thread while the
// graph runs, until it returns S_FALSE. The bytes are held in memory, so nothing is read from disk
// during the run.
class FileStream : public CSourceStream {
public:
    FileStream(FileStreamSource* filter, HRESULT* hr, CMediaType type, std::vector<uint8_t> bytes)
        : CSourceStream("file stream", hr, filter, u"Out"), _type(std::move(type)), _bytes(std::move(bytes)) {}
    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    // Only the exact type read from the file is accepted, so the other pin must take it unchanged.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : E_FAIL; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 4;
        // FillBuffer copies up to kChunk bytes into a sample, so the buffers requested here must
        // not be smaller than that.
        request->cbBuffer = LONG(kChunk);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        // S_FALSE makes the base class announce the end of the stream, which an empty file does at
        // once. A file of 150000 bytes goes out as 65536, 65536 and 18928.
        if (_next >= _bytes.size())
            return S_FALSE;
        const size_t n = std::min(kChunk, _bytes.size() - _next);
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        std::memcpy(buffer, _bytes.data() + _next, n);
        _next += n;
        sample->SetActualDataLength(LONG(n));
        sample->SetTime(nullptr, nullptr);
        return S_OK;
    }

private:
    CMediaType _type;
    std::vector<uint8_t> _bytes;
    // Offset of the first byte not yet sent. It is never set back, so a pin delivers its stream
    // once.
    size_t _next = 0;
};

FileStreamSource::FileStreamSource(CMediaType type, std::vector<uint8_t> bytes)
    : CSource("file stream source", nullptr, kFileStreamSource) {
    HRESULT hr = S_OK;
    // The pin is not lost: its base constructor adds it to this filter, which deletes its pins
    // when it goes.
    new FileStream(this, &hr, std::move(type), std::move(bytes));
}

// Empty when the filter has no pin of that name.
ComPtr<IPin> PinNamed(IBaseFilter* filter, const std::u16string& name) {
    ComPtr<IPin> pin;
    filter->FindPin(name.c_str(), &pin);
    return pin;
}

void Mux(std::span<const std::string> given) {
    // A copy, since the order may change below. `preset_name` refers to its first element, which
    // the rotation leaves in place.
    std::vector<std::string> args(given.begin(), given.end());
    const std::string& preset_name = Arg(args, 0, "PRESET");
    // A video stream in the place of the output: the output comes last, after one video and one sound.
    if ((preset_name == "vcd" || preset_name == "svcd" || preset_name == "dvd") && args.size() == 4 &&
        HasExtension(args[1], {".m1v", ".m2v", ".mpv"})) {
        // Brings the last argument forward: `vcd V A OUT` becomes `vcd OUT V A`, and the rest of
        // the function knows one order only.
        std::rotate(args.begin() + 1, args.begin() + 3, args.end());
    }
    const std::string& out = Arg(args, 1, "OUT");
    // The value is not needed; the call insists on at least one input.
    Arg(args, 2, "IN");
    // This has to follow the rotation, or a video would be taken for the output.
    RefuseOutputsOverInputs({args.begin() + 2, args.end()}, {out});
    const Preset* preset = nullptr;
    for (const Preset& p : kPresets)
        if (preset_name == p.name)
            preset = &p;
    if (!preset)
        throw ProbeError("no preset named \"" + preset_name + "\"");

    // CoCreateInstance finds the graph and the multiplexer below only once their modules are
    // registered.
    RegisterModule(graph::RuntimeModule());
    RegisterModule(mpeg::CodecModule());
    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> mux;
    Check(CoCreateInstance(CLSID_TalverneMpeg2Multiplexer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           mux.ReleaseAndGetVoidAddress()),
          "making the multiplexer");
    // Set before any stream is connected, because the preset has a say in which streams are
    // accepted.
    for (const auto& [id, value] : preset->settings)
        Check(mux.As<IGetSetParam>()->SetParam(id, value), "setting " + std::to_string(id));
    Check(graph->AddFilter(mux.Get(), u"Talverne MPEG 2 Multiplexer"), "adding the multiplexer");

    int videos = 0, audios = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& in = args[i];
        std::vector<uint8_t> bytes = ReadWhole(in);
        const bool video = HasExtension(in, {".m1v", ".m2v", ".mpv"});
        if (!video && !HasExtension(in, {".mp2", ".mpa"}))
            throw ProbeError(in + ": neither MPEG video (.m1v .m2v .mpv) nor MPEG audio (.mp2 .mpa)");
        // The type must be worked out before the next line moves the bytes away.
        CMediaType type = video ? VideoType(bytes, in) : AudioType(bytes, in);
        ComPtr<FileStreamSource> source(new FileStreamSource(type, std::move(bytes)));
        // The graph holds its own reference, so the source outlives this turn of the loop.
        Check(graph->AddFilter(source.Get(), Utf8ToUtf16(in).c_str()), "adding " + in);
        // Video and audio are numbered separately from 1 in argument order: two videos and a sound
        // go to VideoIn1, VideoIn2 and AudioIn1.
        const std::string pin = video ? "VideoIn" + std::to_string(++videos) : "AudioIn" + std::to_string(++audios);
        ComPtr<IPin> target = PinNamed(mux.Get(), Utf8ToUtf16(pin));
        if (!target)
            throw ProbeError(in + ": the multiplexer has no pin " + pin + " for it");
        // A direct connection puts no other filter in between, so a stream the multiplexer refuses
        // fails here instead of being converted.
        Check(graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), target.Get(), nullptr),
              "connecting " + in + " (the preset may not take it)");
    }
    ComPtr<IBaseFilter> writer;
    Check(CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           writer.ReleaseAndGetVoidAddress()),
          "making the file writer");
    // By name, because the writer filter opens the file itself. Made only after every input is
    // connected, so a refused stream creates no temporary file; a later throw drops it.
    MadeFile made(out, true);
    Check(writer.As<IFileSinkFilter>()->SetFileName(Utf8ToUtf16(made.WritePath()).c_str(), nullptr), "naming " + out);
    Check(graph->AddFilter(writer.Get(), u"File writer"), "adding the file writer");
    // The output pin has this name for the transport presets as well.
    Check(graph->ConnectDirect(PinNamed(mux.Get(), u"MPEG PS").Get(), FirstPin(writer.Get(), PINDIR_INPUT).Get(),
                               nullptr),
          "connecting the file writer");
    // Throws unless the graph completes, so a partial file never reaches Commit.
    RunToTheEnd(graph.Get(), kRunTimeoutMs, "multiplexing");
    // The writer has let the file go as the graph stopped.
    made.Commit();
    std::printf("mux %s: %d video, %d audio into %s\n", preset->name, videos, audios, out.c_str());
}

const ProbeCommand kMux{"mux", "vcd|svcd|dvd VIDEO AUDIO OUT | PRESET OUT IN...", &Mux};

}  // namespace
}  // namespace fw::probe
