// `demux IN VIDEO_OUT AUDIO_OUT`: a program or transport stream through the demultiplexer filter to
// its first video and audio streams, each written as it leaves the filter's pin. OUT may be "-".

#include <cstdio>
#include <string>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demux_module.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/graph_steps.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

constexpr LONG kSplitTimeoutMs = 600000;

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

// A file writer, or a null renderer for "-", on the pin.
void Render(IGraphBuilder* graph, IBaseFilter* demux, std::u16string_view pin_name, const std::string& out) {
    ComPtr<IPin> pin = PinNamed(demux, pin_name);
    if (!pin)
        throw ProbeError("the stream has no " + Utf16ToUtf8(std::u16string(pin_name)) + " stream");
    ComPtr<IBaseFilter> sink;
    const bool discard = out == "-";
    Check(CoCreateInstance(discard ? CLSID_NullRenderer : CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER,
                           IBaseFilter::kIid, sink.ReleaseAndGetVoidAddress()),
          "making the writer");
    if (!discard) {
        std::remove(out.c_str());
        Check(sink.As<IFileSinkFilter>()->SetFileName(Utf8ToUtf16(out).c_str(), nullptr), "opening " + out);
    }
    Check(graph->AddFilter(sink.Get(), discard ? u"discard" : u"writer"), "adding the writer");
    Check(graph->ConnectDirect(pin.Get(), PinNamed(sink.Get(), u"").Get(), nullptr),
          "connecting the " + Utf16ToUtf8(std::u16string(pin_name)) + " pin");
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
    Render(graph.Get(), demux.Get(), u"Video", video_out);
    Render(graph.Get(), demux.Get(), u"Audio", audio_out);

    RunToTheEnd(graph.Get(), kSplitTimeoutMs, "splitting " + in);
}

const ProbeCommand kDemux{"demux", "IN VIDEO_OUT AUDIO_OUT", &Demux};

}  // namespace
}  // namespace fw::probe
