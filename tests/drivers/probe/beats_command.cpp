// `beats WAV`: the beats that the audio scene analyser finds in a WAV file played through it as fast
// as it goes, one a line: seconds and strength.

#include <cstdio>
#include <string>

#include "common/interfaces/audio_scene.h"
#include "components/audioscene/audio_scene_analyzer.h"
#include "platform/graph/graph.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "probe/graph_steps.h"
#include "probe/input_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Builds a filter graph of source, analyser and null renderer, runs it, and then reads the scenes
// out of the analyser through a second interface of the same filter. The play gets at most 600000
// ms, which is ten minutes.
constexpr LONG kPlayTimeoutMs = 600000;

void Beats(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "WAV");
    CheckInputFile(in);
    // The classes created below are looked up by id, so the modules are registered first.
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(audioscene::AudioSceneModule());
    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> source;
    if (FAILED(graph->AddSourceFilter(Utf8ToUtf16(in).c_str(), u"source", &source)))
        throw ProbeError(in + " is in no format that a source reads");
    ComPtr<IBaseFilter> analyser;
    Check(CoCreateInstance(CLSID_AudioSceneAnalyzer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           analyser.ReleaseAndGetVoidAddress()),
          "making the audio scene analyser");
    Check(graph->AddFilter(analyser.Get(), kAudioSceneAnalyzerName), "adding the analyser");
    ComPtr<IBaseFilter> sink;
    Check(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           sink.ReleaseAndGetVoidAddress()),
          "making the null renderer");
    Check(graph->AddFilter(sink.Get(), u"NULL Renderer"), "adding the null renderer");
    // Connect may put further filters, such as a parser or decoder, between the two pins, so the
    // source need not offer the analyser's format itself. The temporary pin pointers live until
    // the call returns.
    if (FAILED(graph->Connect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(), FirstPin(analyser.Get(), PINDIR_INPUT).Get())))
        throw ProbeError(in + " holds no sound that the analyser takes");
    // ConnectDirect adds no filter between the pins, and the null media type leaves the choice of
    // format to them.
    Check(graph->ConnectDirect(FirstPin(analyser.Get(), PINDIR_OUTPUT).Get(), FirstPin(sink.Get(), PINDIR_INPUT).Get(),
                               nullptr),
          "connecting the null renderer");
    RunToTheEnd(graph.Get(), kPlayTimeoutMs, "playing " + in);
    ComPtr<IAudioSceneAnalyzer> scenes = analyser.As<IAudioSceneAnalyzer>();
    AudioScene scene;
    // Anything but S_OK ends the list, a failure as well as S_FALSE. A scene at 1.5 with strength
    // 0.25 prints as "1.500 0.2500".
    while (scenes->NextScene(&scene) == S_OK)
        std::printf("%.3f %.4f\n", scene.time, scene.strength);
}

const ProbeCommand kBeats{"beats", "WAV", &Beats};

}  // namespace
}  // namespace fw::probe
