// Remultiplexing a DV AVI (splitter into multiplexer and file writer) beside ffmpeg's stream copy of
// the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/graph/graph.h"
#include "platform/multimedia/avi_splitter.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "targets.h"

namespace {

// Length of the movie in seconds; main names it in its target. PAL DV takes 144000 bytes a frame,
// so 500 frames and their sound come to about 76 MB.
constexpr int kSeconds = 20;

// Created once, on the first call, under a name with the process id so that parallel runs don't
// share files.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-remux-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // The exit handler has no captures and finds the path here; built first, the static is
        // still alive when the handler runs.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// Both benchmarks fetch the path before their loops, so ffmpeg's work on the first call is not
// timed.
const std::filesystem::path& Original() {
    static const std::filesystem::path path = [] {
        const auto file = Folder() / "original.avi";
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=" +
                                    std::to_string(kSeconds) + " -f lavfi -i sine=duration=" + std::to_string(kSeconds) +
                                    ":sample_rate=48000 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 " +
                                    file.string();
        if (std::system(command.c_str()) != 0)
            std::abort();
        return file;
    }();
    return path;
}

// Builds source, splitter, multiplexer and file writer into a new graph, runs it to the end and
// returns true when it completed in time. Everything made here is measured, as ffmpeg's startup is
// on the other side.
bool Remux(const std::filesystem::path& from, const std::filesystem::path& to) {
    fw::RegisterModule(fw::graph::RuntimeModule());
    fw::RegisterModule(fw::MultimediaModule());
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid, graph.ReleaseAndGetVoidAddress());
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::kIid,
                     builder.ReleaseAndGetVoidAddress());
    // The builder has to work in the graph that is run below, so it gets it before
    // SetOutputFileName and RenderStream add or connect filters.
    builder->SetFiltergraph(graph.Get());
    ComPtr<IBaseFilter> mux, source, splitter;
    // SetOutputFileName adds both the multiplexer and the file writer to the graph and returns the
    // multiplexer. The conditions stop at the first failure, so a later filter is not created in
    // vain.
    if (FAILED(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, fw::Utf8ToUtf16(to.string()).c_str(), &mux, nullptr)) ||
        FAILED(graph->AddSourceFilter(fw::Utf8ToUtf16(from.string()).c_str(), u"source", &source)) ||
        FAILED(CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                splitter.ReleaseAndGetVoidAddress())))
        return false;
    graph->AddFilter(splitter.Get(), u"splitter");
    if (FAILED(builder->RenderStream(nullptr, nullptr, source.Get(), nullptr, splitter.Get())))
        return false;
    // One pass each for picture and sound. FindPin asks for the first output that is still
    // unconnected: once RenderStream has joined the first pin to the multiplexer, index 0 means
    // the second.
    for (int i = 0; i < 2; ++i) {
        ComPtr<IPin> out;
        if (FAILED(builder->FindPin(splitter.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &out)))
            break;
        builder->RenderStream(nullptr, nullptr, out.Get(), nullptr, mux.Get());
    }
    // Without a clock the samples are passed on as fast as they can be written, not at the movie's
    // own pace.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    // Waits at most 60 s. A timeout gives a result other than S_OK and so false, but the graph is
    // stopped first in either case.
    const HRESULT done = graph.As<IMediaEvent>()->WaitForCompletion(60000, &code);
    graph.As<IMediaControl>()->Stop();
    return done == S_OK;
}

void BM_RemuxThroughTheGraph(benchmark::State& state) {
    const auto& original = Original();
    for (auto _ : state) {
        const auto copy = Folder() / "copy.avi";
        // Each pass writes a new file. remove returns false without throwing when there is none
        // yet, as on the first pass.
        std::filesystem::remove(copy);
        if (!Remux(original, copy))
            state.SkipWithError("remux failed");
    }
    // Both benchmarks count the size of the original, so their throughputs can be compared
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(original)));
}
// Wall time, since the graph works on threads of its own and ffmpeg in another process; the CPU
// time of the benchmark's thread would miss both.
BENCHMARK(BM_RemuxThroughTheGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegStreamCopy(benchmark::State& state) {
    const auto& original = Original();
    const std::string command = "ffmpeg -v error -y -i " + original.string() + " -map 0 -c copy " + (Folder() / "ffmpeg.avi").string();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(original)));
}
BENCHMARK(BM_FfmpegStreamCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("remux a 20 s DV AVI", "<= 1.5x ffmpeg -c copy", r.RealMs("BM_RemuxThroughTheGraph"),
                    r.RealMs("BM_FfmpegStreamCopy"), 1.5, "ms");
    });
}
