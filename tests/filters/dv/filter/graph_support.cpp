/*
 * Builds and runs the filter graphs that the DV tests share, and collects what comes out of them.
 * EncodeInGraph registers the modules, joins source, encoder and AVI multiplexer, and hands the
 * graph to RunToEnd, which plays it until it completes. Keeper takes the samples of a running
 * graph under a lock and gives them up through Take. Modules have to be registered before Create
 * or any graph is used.
 */
#include "graph_support.h"

#include <cmath>
#include <fstream>
#include <iterator>

#include "common/codec/params.h"
#include "filters/dv/filter/dv_encoder_filter.h"
#include "filters/dv/filter/dv_module.h"
#include "platform/object/utf.h"
#include "platform/multimedia/sound_renderer.h"
#include "support/file_bytes.h"

namespace fw::dvfilter::test {

// Copies all it needs, because the sample and its buffer go back to the graph when the callback
// returns.
HRESULT Keeper::SampleCB(double, IMediaSample* sample) {
    Grabbed grabbed;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    grabbed.bytes.assign(data, data + sample->GetActualDataLength());
    sample->GetTime(&grabbed.start, &grabbed.stop);
    sample->GetMediaTime(&grabbed.media_start, &grabbed.media_stop);
    AM_MEDIA_TYPE* type = nullptr;
    // A sample carries a type only when the format changes, otherwise the answer is S_FALSE.
    // `aspect` is therefore filled only on samples that announce a new type.
    if (sample->GetMediaType(&type) == S_OK && type) {
        if (type->formattype == FORMAT_VideoInfo2 && type->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
            const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat);
            // Packed like Cmd_AspectRatio: 16:9 gives 0x100009.
            grabbed.aspect = LONG(v->dwPictAspectRatioX << 16 | v->dwPictAspectRatioY);
        }
        DeleteMediaType(type);
    }
    // Taken only for the push, so the copying above does not hold up Take on another thread.
    std::lock_guard lock(_mutex);
    _samples.push_back(std::move(grabbed));
    return S_OK;
}

std::vector<Grabbed> Keeper::Take() {
    std::lock_guard lock(_mutex);
    // The move empties the list under the lock, so a second call returns only samples that came
    // later.
    return std::move(_samples);
}

// Returns the first pin of that direction, connected or not, or null when there is none.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        pin->QueryDirection(&found);
        if (found == direction)
            return pin;
    }
    return nullptr;
}

// The HRESULT is dropped, so a failure shows only as a null pointer.
ComPtr<IBaseFilter> Create(REFCLSID clsid) {
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress());
    return filter;
}

void RegisterModules() {
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(DvCodecModule());
}

HRESULT RunToEnd(IGraphBuilder* graph) {
    ComPtr<IMediaFilter> media;
    graph->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a clock the graph runs as fast as it can, not at the picture rate.
    media->SetSyncSource(nullptr);
    ComPtr<IMediaControl> control;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    HRESULT hr = control->Run();
    if (FAILED(hr))
        return hr;
    LONG code = 0;
    // Waits 60 seconds at most; a timeout is returned as a failure after the graph has been
    // stopped.
    hr = events->WaitForCompletion(60000, &code);
    control->Stop();
    return hr;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}


HRESULT EncodeInGraph(const std::filesystem::path& source, const std::filesystem::path& out,
                      const std::vector<std::pair<LONG, LONG>>& settings, HRESULT* connect) {
    RegisterModules();
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                     graph.ReleaseAndGetVoidAddress());
    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::kIid,
                     builder.ReleaseAndGetVoidAddress());
    builder->SetFiltergraph(graph.Get());
    ComPtr<IBaseFilter> mux;
    HRESULT hr = builder->SetOutputFileName(&MEDIASUBTYPE_Avi, Utf8ToUtf16(out.string()).c_str(), &mux, nullptr);
    if (FAILED(hr))
        return hr;
    ComPtr<IBaseFilter> input;
    if (FAILED(hr = graph->AddSourceFilter(Utf8ToUtf16(source.string()).c_str(), u"source", &input)))
        return hr;
    ComPtr<IBaseFilter> encoder = Create(CLSID_DvEncoderFilter);
    ComPtr<IGetSetParam> params;
    encoder->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    // Set before connecting, since the encoder judges its input type with these settings.
    for (const auto& [id, value] : settings)
        params->SetParam(id, value);
    graph->AddFilter(encoder.Get(), u"encoder");
    ComPtr<IPin> source_out(FindPin(input.Get(), PINDIR_OUTPUT)), encoder_in(FindPin(encoder.Get(), PINDIR_INPUT));
    hr = graph->Connect(source_out.Get(), encoder_in.Get());
    // Passed out before the early return, so the caller sees the reason for a refusal. Failures
    // further up leave it untouched.
    if (connect)
        *connect = hr;
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = builder->RenderStream(nullptr, nullptr, encoder.Get(), nullptr, mux.Get())))
        return hr;
    return RunToEnd(graph.Get());
}

}  // namespace fw::dvfilter::test
