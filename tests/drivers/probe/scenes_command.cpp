// `scenes IN`: the first frame of each scene that the scene detection finds by picture content, one
// number a line, from a video file played through a graph with no clock.

#include <cstdio>
#include <string>

#include "filters/capture/capture_filters_module.h"
#include "filters/video/scene_detect_filter.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/graph_steps.h"
#include "probe/input_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Chains a source, the scene detection and a null renderer, plays the file through them, and only
// then reads the result. The detection filter is held by its own type, so that its mode can be set
// before the run and its scenes fetched after it. The modules are registered before the first
// object is created, and a step that fails throws, so nothing is printed unless the whole run
// succeeds. The run is given ten minutes (600000 ms).
constexpr LONG kPlayTimeoutMs = 600000;

void Scenes(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    CheckInputFile(in);
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(capturefilters::CaptureFiltersModule());
    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> source;
    if (FAILED(graph->AddSourceFilter(Utf8ToUtf16(in).c_str(), u"source", &source)))
        throw ProbeError(in + " is in no format that a source reads");
    HRESULT hr = S_OK;
    ComPtr<video::SceneDetectFilter> scenes(
        static_cast<video::SceneDetectFilter*>(video::SceneDetectFilter::CreateInstance(nullptr, &hr)));
    // Comes before the first call through `scenes`, so a failed creation ends here.
    Check(hr, "making the scene detection");
    scenes->SetMode(kSceneByContent);
    scenes->Reset(1);
    Check(graph->AddFilter(scenes.Get(), u"VX Scene Detect"), "adding the scene detection");
    ComPtr<IBaseFilter> sink;
    Check(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           sink.ReleaseAndGetVoidAddress()),
          "making the null renderer");
    Check(graph->AddFilter(sink.Get(), u"Null Renderer"), "adding the null renderer");
    // Connect may put further filters, such as a decoder, between the two pins; the ConnectDirect
    // below adds none, so the null renderer is fed by the detection itself.
    if (FAILED(graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), FirstPin(scenes.Get(), PINDIR_INPUT).Get())))
        throw ProbeError(in + " holds no video that the scene detection takes");
    Check(graph->ConnectDirect(FirstPin(scenes.Get(), PINDIR_OUTPUT).Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(),
                               nullptr),
          "connecting the null renderer");
    RunToTheEnd(graph.Get(), kPlayTimeoutMs, "playing " + in);
    LONG frame = -1;
    // Each S_OK brings one more scene; another success code, such as S_FALSE, ends the loop as a
    // failure does.
    while (scenes->GetScene(nullptr, nullptr, &frame) == S_OK)
        std::printf("%d\n", int(frame));
}

const ProbeCommand kScenes{"scenes", "IN", &Scenes};

}  // namespace
}  // namespace fw::probe
