// Splitting a program stream through the demultiplexer filter beside ffmpeg's stream copy of the same
// file, and the share of a large file that opening it and seeking in it read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/interfaces/mpeg_demux.h"
#include "filters/demux/demultiplexer.h"
#include "filters/demux/demux_module.h"
#include "filters/demux/file_streams.h"
#include "platform/graph/graph.h"
#include "platform/object/utf.h"
#include "targets.h"

namespace {

// Length of the original in seconds. At 8 Mbit/s the picture alone comes to about 60 MB.
constexpr int kSeconds = 60;

// One folder per process, made when first asked for; the id in its name keeps parallel runs from
// overwriting each other's files.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-demux-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // Kept in a static for the exit handler, which can't capture, and built before the handler
        // is registered so that it is still there when it runs.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// The benchmarks can't go on without their input, so a failed command ends the program.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// A minute of DVD-like MPEG-2 at 8 Mbit/s with layer II sound.
const std::filesystem::path& Original() {
    static const std::filesystem::path path = [] {
        const auto file = Folder() / "original.mpg";
        Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" + std::to_string(kSeconds) +
            " -f lavfi -i sine=sample_rate=48000:duration=" + std::to_string(kSeconds) +
            " -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob " + file.string());
        return file;
    }();
    return path;
}

// The minute looped to about 2 GB, with times that keep rising.
const std::filesystem::path& Large() {
    static const std::filesystem::path path = [] {
        const auto file = Folder() / "large.mpg";
        // Whole division, and -stream_loop counts the repeats after the first pass. An original of
        // 62,000,000 bytes gives 32 loops, hence 33 copies or about 2.05 GB.
        const auto loops = std::to_string(2000000000ull / std::filesystem::file_size(Original()));
        Run("ffmpeg -v error -y -stream_loop " + loops + " -i " + Original().string() + " -map 0 -c copy -f vob " +
            file.string());
        return file;
    }();
    return path;
}

// Connects a file source to the demultiplexer and each of its two outputs to a file writer, then
// runs the graph to its end. A step that fails on the way returns false; the ComPtrs release what
// was made so far.
bool Split(const std::filesystem::path& from) {
    fw::RegisterModule(fw::graph::RuntimeModule());
    fw::RegisterModule(fw::demux::DemuxModule());
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid, graph.ReleaseAndGetVoidAddress());
    ComPtr<IBaseFilter> source, demux;
    if (FAILED(graph->AddSourceFilter(fw::Utf8ToUtf16(from.string()).c_str(), u"source", &source)) ||
        FAILED(CoCreateInstance(CLSID_TalverneMpegDemuxer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                demux.ReleaseAndGetVoidAddress())))
        return false;
    // ConnectDirect only joins pins of filters that are in the graph. AddSourceFilter has already
    // put the source there, but the demultiplexer and the writers are added by hand.
    graph->AddFilter(demux.Get(), u"demux");
    ComPtr<IPin> source_out, demux_in, video, audio;
    source->FindPin(u"Output", &source_out);
    // The pin may go by another name, in which case the source's first pin is taken. If there is
    // none, source_out stays empty and the check below returns false.
    if (!source_out) {
        ComPtr<IEnumPins> pins;
        source->EnumPins(&pins);
        ULONG fetched = 0;
        pins->Next(1, &source_out, &fetched);
    }
    demux->FindPin(u"Input", &demux_in);
    if (!source_out || !demux_in || FAILED(graph->ConnectDirect(source_out.Get(), demux_in.Get(), nullptr)))
        return false;
    // Looked up after the input is connected. The results aren't tested here: a pin that isn't
    // found stays null, and the loop below returns false for it.
    demux->FindPin(u"Video", &video);
    demux->FindPin(u"Audio", &audio);
    int index = 0;
    for (IPin* pin : {video.Get(), audio.Get()}) {
        ComPtr<IBaseFilter> writer;
        CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid, writer.ReleaseAndGetVoidAddress());
        // The order of the pins decides the name: index is 0 for the video, which goes to
        // split.m2v, and 1 for the audio, which goes to split.mp2.
        const auto out = Folder() / (index++ ? "split.mp2" : "split.m2v");
        // Takes away the file of the previous pass, so that each run starts from nothing.
        std::filesystem::remove(out);
        writer.As<IFileSinkFilter>()->SetFileName(fw::Utf8ToUtf16(out.string()).c_str(), nullptr);
        graph->AddFilter(writer.Get(), u"writer");
        ComPtr<IEnumPins> pins;
        writer->EnumPins(&pins);
        ComPtr<IPin> in;
        ULONG fetched = 0;
        // The writer's first pin is used as its input.
        pins->Next(1, &in, &fetched);
        if (!pin || FAILED(graph->ConnectDirect(pin, in.Get(), nullptr)))
            return false;
    }
    // With no clock set, the graph runs as fast as reading and writing allow instead of taking the
    // minute that the stream lasts.
    graph.As<IMediaFilter>()->SetSyncSource(nullptr);
    graph.As<IMediaControl>()->Run();
    LONG code = 0;
    const HRESULT done = graph.As<IMediaEvent>()->WaitForCompletion(120000, &code);
    graph.As<IMediaControl>()->Stop();
    // WaitForCompletion also returns S_OK when the graph ended through an error or the user, and
    // tells the cases apart only in code. Both are therefore tested; a timeout after 120 s fails
    // the first.
    return done == S_OK && code == EC_COMPLETE;
}

// The original is made before the loop, whereas building the graph is part of each timed pass,
// like ffmpeg's startup in the benchmark below.
void BM_SplitThroughTheFilter(benchmark::State& state) {
    const auto& original = Original();
    for (auto _ : state) {
        if (!Split(original))
            state.SkipWithError("split failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(original)));
}
BENCHMARK(BM_SplitThroughTheFilter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegStreamCopy(benchmark::State& state) {
    const auto& original = Original();
    // Two outputs in one command, picture and sound each copied into its own elementary stream,
    // which is the same work as the two writers do.
    const std::string command = "ffmpeg -v error -y -i " + original.string() + " -map 0:v -c copy -f mpeg2video " +
                                (Folder() / "ffmpeg.m2v").string() + " -map 0:a -c copy -f mp2 " +
                                (Folder() / "ffmpeg.mp2").string();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(original)));
}
BENCHMARK(BM_FfmpegStreamCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file stream, counting what it reads.
class CountingStream : public fw::demux::CStreamWpFromFileUnbuffered {
public:
    using CStreamWpFromFileUnbuffered::CStreamWpFromFileUnbuffered;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        // The count goes into a local variable first, because the caller may pass null for read
        // and the bytes must be counted all the same. What was really read is added, not what was
        // asked for.
        ULONG got = 0;
        const HRESULT hr = CStreamWpFromFileUnbuffered::Read(buffer, count, &got);
        bytes += got;
        if (read)
            *read = got;
        return hr;
    }
    // Sum over the object's life, from opening to the last seek.
    uint64_t bytes = 0;
};

// The figure of interest is how much of the file is read, not the time: the file is opened, ten
// places are sought and the bytes that went through CountingStream are divided by the file's size.
void BM_OpenAndSeekALargeFile(benchmark::State& state) {
    const auto& large = Large();
    const auto size = std::filesystem::file_size(large);
    double fraction = 0;
    for (auto _ : state) {
        HRESULT hr = S_OK;
        auto* file = new CountingStream(large.c_str(), CountingStream::kGenericRead, &hr);
        auto* core = new fw::demux::CDemultiplexer();
        DWORD streams = 0;
        // Tested in this order so that a file which could not be opened is never handed to the
        // demultiplexer. Success with no streams counts as a failure, since stream 0 is used next.
        if (FAILED(hr) || FAILED(core->OpenStreamFromStart(file, &streams)) || streams == 0) {
            state.SkipWithError("open failed");
        } else {
            LONGLONG first = 0, last = 0;
            DWORD key = 0;
            AM_MEDIA_TYPE type{};
            core->GetStreamDetails(0, &key, &type, &first, &last);
            // Only the key and the two times are needed, so the format block that came with the
            // type is freed at once.
            FreeMediaType(type);
            // Ten places spread evenly between the ends, which are themselves left out: for times
            // from 0 to 1100 they are 100, 200 and so on to 1000. Multiplying before dividing
            // avoids losing the remainder ten times over.
            for (int i = 1; i <= 10; ++i) {
                DWORD flags = 0, frame_size = 0;
                LONG offset = 0;
                LONGLONG start = 0, end = 0, gop = 0;
                if (FAILED(core->SeekFrame(key, first + (last - first) * i / 11, &flags, &frame_size, &offset, &start,
                                           &end, &gop)))
                    state.SkipWithError("seek failed");
            }
        }
        // Taken before file is released below, as the object may be gone after that.
        fraction = double(file->bytes) / double(size);
        // The demultiplexer goes first because it was opened on the file; the file's own reference
        // is given up last.
        core->Close();
        core->Release();
        file->Release();
    }
    state.counters["read_fraction"] = fraction;
    state.counters["file_gb"] = double(size) / 1e9;
}
// One pass is enough, because the target is judged by the share read and not by the time.
BENCHMARK(BM_OpenAndSeekALargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("split a minute of program stream", "<= 1.5x ffmpeg -c copy", r.RealMs("BM_SplitThroughTheFilter"),
                    r.RealMs("BM_FfmpegStreamCopy"), 1.5, "ms");
        const auto share = r.Counter("BM_OpenAndSeekALargeFile", "read_fraction");
        // Turned from a fraction into percent: 20 MB of 2 GB is 0.01 and so 1 %. If the benchmark
        // was not run, the missing value is passed on as nullopt.
        LimitTarget("open and seek a 2 GB program stream", "reads < 1 %", share ? std::optional(*share * 100) : std::nullopt,
                    1.0, "%");
    });
}
