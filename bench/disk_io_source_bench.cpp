// How long the disk-I/O source takes to deliver a random frame after a seek, as thumbnails and the
// preview ask for them: a minute of DV in AVI, and a minute of DVD-rate MPEG-2 (decoded), each read
// as a one-frame segment range from a random place.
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
#include <vector>

#include "common/graph/egraph.h"
#include "common/interfaces/disk_io_source.h"
#include "filters/demux/demux_module.h"
#include "filters/dv/filter/dv_module.h"
#include "filters/sources/cutlist/cutlist_source.h"
#include "filters/sources/mpegfile/mpeg_source.h"
#include "filters/videodecoder/decoder.h"
#include "platform/graph/renderer.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/utf.h"
#include "targets.h"

namespace {

// Length of each movie in seconds; it also sets the range of the random frames.
constexpr int kSeconds = 60;
// One frame at 25 a second in units of 100 ns: 10,000,000 / 25.
constexpr LONGLONG kPalFrame = 400000;

// Shared by both movies and made on first use. The process id in the name separates runs that
// overlap.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-diskio-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // The handler below can't capture the path. This copy is finished before atexit is called,
        // so it is destroyed after the handler has used it.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// codec goes into the command as it stands and may hold other output options too. Without -f among
// them, the extension of name decides the container, as for dv.avi.
std::filesystem::path Make(const std::string& name, const std::string& codec) {
    const auto file = Folder() / name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" +
                                std::to_string(kSeconds) + " " + codec + " " + file.string();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return file;
}

// Tells the waiting benchmark when the first sample after a seek has arrived.
class FirstSample final : public CBaseRenderer {
public:
    FirstSample(IUnknown* outer, HRESULT* hr) : CBaseRenderer(GUID_NULL, "first sample", outer, hr) {}
    // Any type will do, since the samples are only noticed and not shown.
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    // S_OK means that the sample is due now, so the base class doesn't hold it back until its
    // time.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    // Runs on the thread that delivers the samples, while Expect and Wait are called by the
    // benchmark's; the lock covers the flag they share.
    HRESULT DoRenderSample(IMediaSample*) override {
        std::lock_guard lock(_mutex);
        _arrived = true;
        _changed.notify_all();
        return S_OK;
    }
    // Has to be called before the seek. Cleared afterwards, the flag could wipe out a frame that
    // had already come, and Wait would then run into its timeout.
    void Expect() {
        std::lock_guard lock(_mutex);
        _arrived = false;
    }
    bool Wait() {
        std::unique_lock lock(_mutex);
        // The condition is tested first, so a frame that came before the call is not missed, and
        // again after each wakeup. After 10 s without a frame the result is false.
        return _changed.wait_for(lock, std::chrono::seconds(10), [&] { return _arrived; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _arrived = false;
};

// Builds a graph of the disk-I/O source and FirstSample once and keeps it running; each iteration
// then only seeks to a frame and waits for it. Opening the file is thus not part of the times.
void RandomFrame(benchmark::State& state, const std::filesystem::path& file) {
    using namespace fw;
    RegisterModule(graph::RuntimeModule());
    RegisterModule(MultimediaModule());
    RegisterModule(dvfilter::DvCodecModule());
    RegisterModule(demux::DemuxModule());
    RegisterModule(videodecoder::VideoDecoderModule());
    RegisterModule(mpegfile::MpegFileSourceModule());
    RegisterModule(cutlist::DiskIOSourceModule());
    EGraphBuilder graph;
    graph.CoCreateInstance();
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(CLSID_DiskIOSource, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                     filter.ReleaseAndGetVoidAddress());
    // The calls below belong to the class and not to IBaseFilter. The cast relies on
    // CLSID_DiskIOSource creating a CutlistSource.
    auto& source = *static_cast<cutlist::CutlistSource*>(filter.Get());
    CMediaType type;
    // The stream is made with the file's own media type, and its number is needed before SetFile
    // can put the file into it.
    source.GetMediaFile(file.string(), false)->GetOutputMediaType(&type);
    LONG stream = -1;
    source.CreateNewStream(&type, &stream, 0);
    LONGLONG start = 0, end = 0;
    source.SetFile(stream, Utf8ToUtf16(file.string()).c_str(), &start, &end);
    HRESULT hr = S_OK;
    // The plain pointer is kept for Expect and Wait, and renderer_filter holds the object
    // meanwhile.
    auto* renderer = new FirstSample(nullptr, &hr);
    ComPtr<IBaseFilter> renderer_filter(static_cast<IBaseFilter*>(renderer));
    graph.Get()->AddFilter(filter.Get(), u"source");
    graph.Get()->AddFilter(renderer_filter.Get(), u"renderer");
    graph.ConnectDirect(EFilter(filter.Get()).GetOutputPin(0), EFilter(renderer_filter.Get()).GetInputPin(0), nullptr, 0);
    ComPtr<IMediaFilter> media;
    graph.RawQueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress());
    // Frames are delivered as soon as they are ready, so the times show the source's work and no
    // waiting for a clock.
    media->SetSyncSource(nullptr);
    ComPtr<IMediaSeeking> seeking;
    // Taken from the source's output pin rather than from the graph, so a seek goes straight to
    // the source while the graph keeps running.
    EFilter(filter.Get()).GetOutputPin(0).RawQueryInterface(IMediaSeeking::kIid, seeking.ReleaseAndGetVoidAddress());
    graph.Run();
    // The fixed seed asks both movies for the same sequence of frames, and repeats it on the next
    // run.
    std::mt19937 random(7);
    // Both ends are included: 60 * 25 = 1500 frames are numbered 0 to 1499, and 1498 is the
    // highest drawn, so a frame always follows the one asked for.
    std::uniform_int_distribution<int> frames(0, kSeconds * 25 - 2);
    std::vector<double> times;
    for (auto _ : state) {
        const int frame = frames(random);
        // A segment of exactly one frame. Frame 100 gives 40,000,000 to 40,400,000, which is 4 s
        // to 4.04 s.
        LONGLONG at = frame * kPalFrame, stop = at + kPalFrame;
        renderer->Expect();
        // Started before SetPositions, because the seek itself is part of the wait for a frame.
        const auto began = std::chrono::steady_clock::now();
        seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning);
        if (!renderer->Wait())
            state.SkipWithError("no frame arrived");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    }
    graph.Stop();
    // The median keeps a few slow seeks from deciding the result. With 50 times it is the one at
    // index 25, the upper of the two in the middle.
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["median_ms"] = times[times.size() / 2];
}

void DvAvi(benchmark::State& state) {
    // The static makes the movie only once, even if the function is called again, and before the
    // iterations begin.
    static const auto file = Make("dv.avi", "-c:v dvvideo -pix_fmt yuv420p");
    RandomFrame(state, file);
}

void DvdMpeg2(benchmark::State& state) {
    // With -g 12 and B frames most pictures depend on others, so a random one can need several
    // decoded before it, while every DV frame stands alone.
    static const auto file = Make("dvd.mpg", "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f vob");
    RandomFrame(state, file);
}

BENCHMARK(DvAvi)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(DvdMpeg2)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // Judged by the median_ms counter and not by the benchmark's own time. At 25 frames a
        // second one frame lasts 40 ms; MPEG-2 is allowed two.
        LimitTarget("random frame of a minute of DV AVI, median", "<= 40 ms (1 frame)", r.Counter("DvAvi", "median_ms"), 40,
                    "ms");
        LimitTarget("random frame of a minute of DVD MPEG-2, median", "<= 80 ms (2 frames)",
                    r.Counter("DvdMpeg2", "median_ms"), 80, "ms");
    });
}
