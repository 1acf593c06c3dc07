// `demux IN VIDEO_OUT AUDIO_OUT`: a program or transport stream through the demultiplexer filter to
// its first video and audio streams, each written as it leaves the filter's pin. OUT may be "-".

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_module.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/graph_steps.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr LONG kSplitTimeoutMs = 600000;
// The transport stream type of AC-3 sound.
constexpr uint32_t kAc3StreamType = 0x81;

ComPtr<IPin> PinNamed(IBaseFilter* filter, std::u16string_view name) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (!pins || pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        if (info.pFilter)
            info.pFilter->Release();
        if (name.empty() || std::u16string_view(info.achName) == name)
            return pin;
    }
}

// Where one stream goes: a file writer on a made file, put in place only once the whole stream is
// in; or a null renderer for "-".
class Output {
public:
    explicit Output(std::string path) : _path(std::move(path)) {}

    void Render(IGraphBuilder* graph, IBaseFilter* demux, std::u16string_view pin_name) {
        _name = Utf16ToUtf8(std::u16string(pin_name));
        ComPtr<IPin> pin = PinNamed(demux, pin_name);
        if (!pin)
            throw ProbeError("the stream has no " + _name + " stream");
        ComPtr<IBaseFilter> sink;
        const bool discard = _path == "-";
        Check(CoCreateInstance(discard ? CLSID_NullRenderer : CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                               IBaseFilter::kIid, sink.ReleaseAndGetVoidAddress()),
              "making the writer");
        if (!discard) {
            _file = std::make_unique<MadeFile>(_path, true);
            Check(sink.As<IFileSinkFilter>()->SetFileName(Utf8ToUtf16(_file->WritePath()).c_str(), nullptr),
                  "opening " + _path);
        }
        Check(graph->AddFilter(sink.Get(), discard ? u"discard" : u"writer"), "adding the writer");
        Check(graph->ConnectDirect(pin.Get(), PinNamed(sink.Get(), u"").Get(), nullptr),
              "connecting the " + _name + " pin");
    }

    // True when the stream wrote nothing.
    bool Empty() const {
        std::error_code error;
        return _file && std::filesystem::file_size(_file->WritePath(), error) == 0;
    }
    const std::string& Name() const { return _name; }

    void Commit() {
        if (_file)
            _file->Commit();
    }

private:
    std::string _path;
    std::unique_ptr<MadeFile> _file;
    std::string _name;
};

// Whether the chosen program of a transport stream carries AC-3 sound ahead of the sound that the
// demultiplexer splits (or with none), which it never takes as the program's sound by itself: the
// program's first sound is then not what the demultiplexer gives.
bool FirstSoundIsAc3(IBaseFilter* demux) {
    ComPtr<IMPEGDemuxDVB> dvb;
    if (FAILED(demux->QueryInterface(IMPEGDemuxDVB::kIid, dvb.ReleaseAndGetVoidAddress())) || !dvb)
        return false;
    LONG program = 0, video = 0, audio = 0, count = 0;
    if (FAILED(dvb->GetSelection(&program, &video, &audio)) || FAILED(dvb->GetProgramCount(&count)))
        return false;
    for (LONG i = 0; i < count; ++i) {
        ProgramRecord record{};
        if (FAILED(dvb->GetProgram(i, &record)) || (count > 1 && LONG(record.program_number) != program))
            continue;
        for (const auto& stream : record.streams) {
            if (stream.pid == 0 || (audio != 0 && LONG(stream.pid) == audio))
                break;
            if (stream.stream_type == kAc3StreamType)
                return true;
        }
    }
    return false;
}

void Demux(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& video_out = Arg(args, 1, "VIDEO_OUT");
    const std::string& audio_out = Arg(args, 2, "AUDIO_OUT");
    RefuseOutputsOverInputs({in}, {video_out, audio_out});
    RegisterModule(graph::RuntimeModule());
    RegisterModule(demux::DemuxModule());

    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> source;
    Check(graph->AddSourceFilter(Utf8ToUtf16(in).c_str(), u"source", &source), "opening " + in);
    ComPtr<IBaseFilter> demux;
    Check(CoCreateInstance(CLSID_TalverneMpegDemuxer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           demux.ReleaseAndGetVoidAddress()),
          "making the demultiplexer");
    Check(graph->AddFilter(demux.Get(), u"Talverne MPEG Demuxer"), "adding the demultiplexer");
    Check(graph->ConnectDirect(PinNamed(source.Get(), u"").Get(), PinNamed(demux.Get(), u"Input").Get(), nullptr),
          "reading " + in + " as MPEG");
    Output outputs[] = {Output(video_out), Output(audio_out)};
    outputs[0].Render(graph.Get(), demux.Get(), u"Video");
    outputs[1].Render(graph.Get(), demux.Get(), u"Audio");

    RunToTheEnd(graph.Get(), kSplitTimeoutMs, "splitting " + in);
    // A stream that gave nothing is no result, nor is a later sound in the place of the first:
    // neither file is put in place.
    if (FirstSoundIsAc3(demux.Get()))
        throw ProbeError(in + " carries its sound as AC-3 in a transport stream, which the demultiplexer does not split");
    for (const Output& output : outputs) {
        if (!output.Empty())
            continue;
        throw ProbeError(in + " holds no " + output.Name() + " that the demultiplexer can split");
    }
    for (Output& output : outputs)
        output.Commit();
}

const ProbeCommand kDemux{"demux", "IN VIDEO_OUT AUDIO_OUT", &Demux};

}  // namespace
}  // namespace fw::probe
