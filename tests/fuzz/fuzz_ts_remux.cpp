// Feeds arbitrary bytes, as the program stream file that is played out to a MicroMV camcorder, to
// the "mpeg ts remux" filter: the file reader gives the bytes, the filter lists their packs and
// streams and, when it takes them, sends the whole stream (and once more from a seek into its
// middle) to a renderer that keeps it. A damaged file must be refused or remultiplexed inside its
// bytes; whatever goes out is whole transport packets, and the stream always comes to its end.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "filters/devicefilters/ts_remux.h"
#include "platform/graph/graph.h"
#include "platform/graph/renderer.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "scratch.h"

namespace {

using namespace fw;

constexpr CLSID kKeeperClsid{0x70E50011, 0x3333, 0x4444, {0x85, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x53}};
constexpr size_t kPacketBytes = 188;

// Takes the transport stream and checks each sample as it comes: whole packets, each with its sync byte.
class Keeper final : public CBaseRenderer {
public:
    Keeper() : CBaseRenderer(kKeeperClsid, "keeper", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Stream && mt->subtype == MEDIASUBTYPE_MPEG2_TRANSPORT ? S_OK : E_FAIL;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long size = sample->GetActualDataLength();
        if (size < 0 || size_t(size) % kPacketBytes != 0)
            __builtin_trap();
        for (long at = 0; at < size; at += long(kPacketBytes))
            if (data[at] != 0x47)
                __builtin_trap();
        return S_OK;
    }
};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (;;) {
        ComPtr<IPin> pin;
        ULONG fetched = 0;
        if (pins->Next(1, &pin, &fetched) != S_OK)
            return nullptr;
        PIN_DIRECTION d;
        pin->QueryDirection(&d);
        if (d == direction)
            return pin;
    }
}

// Runs the graph free of the clock; a stream that never ends is a finding.
void RunToEnd(IGraphBuilder* graph) {
    ComPtr<IGraphBuilder> keep(graph);
    if (FAILED(keep.As<IMediaControl>()->Run()))
        return;
    LONG code = 0;
    if (keep.As<IMediaEvent>()->WaitForCompletion(30000, &code) == E_ABORT)
        __builtin_trap();
    keep.As<IMediaControl>()->Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fw::fuzzing::ScratchPath("movie.mpg");
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static const bool registered = (RegisterModule(graph::RuntimeModule()), true);
    (void)registered;

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source, remux;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     source.ReleaseAndGetVoidAddress());
    devicefilters::CreateTsRemux(nullptr, IBaseFilter::kIid, remux.ReleaseAndGetVoidAddress());
    if (!graph || !source || !remux)
        __builtin_trap();
    source.As<IFileSourceFilter>()->Load(Utf8ToUtf16(path).c_str(), nullptr);
    graph->AddFilter(source.Get(), u"Program Stream Source");
    graph->AddFilter(remux.Get(), u"mpeg ts remux");
    if (FAILED(graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                    FirstPin(remux.Get(), PINDIR_INPUT).Get(), nullptr)))
        return 0;
    ComPtr<Keeper> keeper(new Keeper);
    graph->AddFilter(keeper.Get(), u"keeper");
    const ComPtr<IPin> out = FirstPin(remux.Get(), PINDIR_OUTPUT);
    if (FAILED(graph->ConnectDirect(out.Get(), FirstPin(keeper.Get(), PINDIR_INPUT).Get(), nullptr)))
        return 0;
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    RunToEnd(graph.Get());
    LONGLONG duration = 0;
    if (SUCCEEDED(out.As<IMediaSeeking>()->GetDuration(&duration)) && duration > 0) {
        LONGLONG middle = duration / 2;
        if (SUCCEEDED(out.As<IMediaSeeking>()->SetPositions(&middle, AM_SEEKING_AbsolutePositioning, nullptr,
                                                            AM_SEEKING_NoPositioning)))
            RunToEnd(graph.Get());
    }
    graph->RemoveFilter(keeper.Get());
    graph->RemoveFilter(remux.Get());
    graph->RemoveFilter(source.Get());
    return 0;
}
