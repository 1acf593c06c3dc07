// How long the MPEG video source takes to show a random frame of DVD-rate MPEG-2 after a seek,
// decoded exactly, for a short and a long file: the time should not grow with the file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "common/graph/egraph.h"
#include "common/interfaces/media_source.h"
#include "filters/demux/demux_module.h"
#include "filters/sources/broker/media_manager.h"
#include "filters/sources/mpegclip/mpeg_media_source.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/sources/sink/sample_sink.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/renderer.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "targets.h"

namespace {

// Measures the delay from a seek to the arrival of its picture in a small paused graph that holds
// the source and a renderer. Make() writes the test movies with ffmpeg, and RandomFrame builds the
// graph, seeks to random frames and records each delay. FirstSample draws nothing; it only signals
// the benchmark thread when a picture comes in. For each seek the order is fixed: Expect,
// SetPositions, Wait. The medians go out as counters, which main holds against a limit of two
// frame periods.
constexpr LONGLONG kPalFrame = 400000;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-mpegsource-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// DVD-rate MPEG-2 in a program stream: 720 x 576, 8 Mbit/s, open groups of 12 with two B pictures.
std::filesystem::path Make(int seconds) {
    const auto file = Folder() / ("dvd-" + std::to_string(seconds) + ".mpg");
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" +
                                std::to_string(seconds) +
                                " -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f vob " +
                                file.string();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return file;
}

// Tells the waiting benchmark when the first picture after a seek has arrived.
class FirstSample final : public CBaseRenderer {
public:
    FirstSample(IUnknown* outer, HRESULT* hr) : CBaseRenderer(GUID_NULL, "first sample", outer, hr) {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // S_OK asks for the sample to be drawn at once, whatever its time stamps say.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    void OnReceiveFirstSample(IMediaSample*) override {
        std::lock_guard lock(_mutex);
        _arrived = true;
        _changed.notify_all();
    }
    // Must run before the seek. Clearing the flag afterwards could wipe out a picture that had
    // already arrived, and Wait would then run to its timeout. It also discards the arrival caused
    // by pausing the graph.
    void Expect() {
        std::lock_guard lock(_mutex);
        _arrived = false;
    }
    bool Wait() {
        std::unique_lock lock(_mutex);
        // Returns at once if the picture came before the call, and false if none comes within ten
        // seconds.
        return _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _arrived; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _arrived = false;
};

void RandomFrame(benchmark::State& state, const std::filesystem::path& file, int seconds) {
    using namespace fw;
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(sources::FrameTapModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(mpegfile::MpegFileSourceModule());
    RegisterModule(sources::MpegClipSourceModule());
    RegisterModule(sources::SourceBrokerModule());
    ComPtr<IMediaManager> manager;
    CoCreateInstance(CLSID_MediaManager, nullptr, CLSCTX_INPROC_SERVER, IMediaManager::kIid,
                     manager.ReleaseAndGetVoidAddress());
    ComPtr<IMediaSourceControl> control;
    if (FAILED(manager->CreateSource(Utf8ToUtf16(file.string()).c_str(), MEDIATYPE_Video, 1, &control))) {
        state.SkipWithError("no source");
        return;
    }
    ComPtr<IBaseFilter> filter;
    control->QueryInterface(IBaseFilter::kIid, filter.ReleaseAndGetVoidAddress());
    EGraphBuilder graph;
    graph.CoCreateInstance();
    HRESULT hr = S_OK;
    auto* renderer = new FirstSample(nullptr, &hr);
    // Keeps a reference for the whole function, so the raw pointer stays valid for Expect and
    // Wait.
    ComPtr<IBaseFilter> renderer_filter(static_cast<IBaseFilter*>(renderer));
    graph.Get()->AddFilter(filter.Get(), u"source");
    graph.Get()->AddFilter(renderer_filter.Get(), u"renderer");
    // Decoded pictures, as the preview shows them.
    CMediaType yuy2;
    EPin out = EFilter(filter.Get()).GetOutputPin(0);
    ComPtr<IEnumMediaTypes> types;
    out.Get()->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    AM_MEDIA_TYPE* next = nullptr;
    while (types->Next(1, &next, nullptr) == S_OK) {
        // Remembered in a local because next is freed before the loop decides whether to stop.
        // Each type returned by Next belongs to the caller, so those that do not match are deleted
        // too.
        const bool found = next->subtype == MEDIASUBTYPE_YUY2;
        if (found)
            yuy2 = *next;
        DeleteMediaType(next);
        if (found)
            break;
    }
    // A direct connection inserts no filter in between, so the source itself has to deliver
    // decoded YUY2 and the decoding is part of the measured time.
    graph.ConnectDirect(out, EFilter(renderer_filter.Get()).GetInputPin(0), &yuy2, 0);
    ComPtr<IMediaFilter> media;
    graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Without a clock the graph has nothing to hold samples back for.
    media->SetSyncSource(nullptr);
    ComPtr<IMediaSeeking> seeking;
    out.RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress());
    // Paused, the renderer holds the first picture after each seek.
    graph.Pause();
    // A fixed seed repeats the same series of seeks in every run, which keeps runs comparable.
    std::mt19937 random(7);
    // For 30 s the range is 0 to 747, which leaves out the last two of the 750 frames.
    std::uniform_int_distribution<int> frames(0, seconds * 25 - 3);
    std::vector<double> times;
    for (auto _ : state) {
        // Reference time counts units of 100 ns, so one frame is 40 ms and frame 250 becomes
        // 100000000, or 10 s.
        LONGLONG at = frames(random) * kPalFrame;
        renderer->Expect();
        const auto began = std::chrono::steady_clock::now();
        // Only the start position moves; the stop position is left as it was.
        seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        if (!renderer->Wait())
            state.SkipWithError("no frame arrived");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    graph.Stop();
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = times[times.size() / 2];
    // At 40 ms a frame, a median of 60 ms reads as 1.5.
    state.counters["frame_periods"] = times.empty() ? 0 : times[times.size() / 2] / 40.0;
}

void Dvd30Seconds(benchmark::State& state) {
    // Static, so the movie is made once even if the library calls this function again, and before
    // the timed loop begins.
    static const auto file = Make(30);
    RandomFrame(state, file, 30);
}
void Dvd4Minutes(benchmark::State& state) {
    static const auto file = Make(240);
    RandomFrame(state, file, 240);
}

BENCHMARK(Dvd30Seconds)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(Dvd4Minutes)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // Judges the median counter and not the library's mean, so a few slow seeks do not decide
        // the result. The limit of 80 ms is two frames of 40 ms.
        LimitTarget("random frame of 30 s of DVD MPEG-2, median", "<= 80 ms (2 frames)",
                    r.Counter("Dvd30Seconds", "median_ms"), 80, "ms");
        LimitTarget("random frame of 4 min of DVD MPEG-2, median", "<= 80 ms (2 frames)",
                    r.Counter("Dvd4Minutes", "median_ms"), 80, "ms");
    });
}
