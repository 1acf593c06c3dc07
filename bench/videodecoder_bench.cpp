// MPEG-2 video decoding speed: 720 x 576 at 6 Mbit/s with B pictures, to YUY2 on one thread,
// beside ffmpeg's single-threaded decode of the same stream.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_cpu.h"
#include "filters/videodecoder/coded_pictures.h"
#include "filters/videodecoder/decoder_engine.h"
#include "targets.h"

namespace {

using fw::videodecoder::DecoderEngine;

constexpr int kWidth = 720, kHeight = 576, kFrames = 100;

// Makes the test stream on the first call, inside a folder named after the process, and gives the
// same path afterwards. Both benchmarks use it, so they decode identical bytes.
const std::filesystem::path& Stream() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("fw-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // The exit handler cannot capture, so the folder's path is static, and it is built before
        // the handler is registered so that it outlives it.
        static const std::filesystem::path remove_at_exit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        const auto file = folder / "pal.m2v";
        const std::string command =
            "ffmpeg -nostdin -y -v error -f lavfi -i \"testsrc2=size=720x576:rate=25,noise=alls=8:allf=t\" "
            "-frames:v " + std::to_string(kFrames) +
            " -c:v mpeg2video -b:v 6M -maxrate 6M -bufsize 1835k -bf 2 -g 12 -flags +ildct+ilme -top 1 "
            "-f mpeg2video \"" + file.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the stream\n");
            // Without the stream there is nothing to measure, so the program ends here. std::exit
            // still runs the handler registered above, which removes the folder.
            std::exit(1);
        }
        return file;
    }();
    return path;
}

std::vector<uint8_t> Bytes() {
    std::ifstream in(Stream(), std::ios::binary);
    // Stream buffer iterators deliver the raw bytes; formatted reading would skip those that look
    // like white space.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodePalToYuy2(benchmark::State& state) {
    const std::vector<uint8_t> stream = Bytes();
    // Reading and splitting the stream happen before the loop, so the time is that of the decoder
    // alone.
    const auto units = fw::videodecoder::SplitCodedPictures(stream);
    std::vector<uint8_t> bitmap(2 * kWidth * kHeight);
    for (auto _ : state) {
        // A new engine for each pass, so that no pass starts with reference pictures left over
        // from the one before. Its creation counts in the time.
        auto engine = DecoderEngine::Create();
        int32_t consumed = 0;
        for (size_t i = 0; i < units.size(); ++i) {
            // The first argument is 0 for the first unit of the stream and 1 for those after it.
            // The calls share one bitmap, as the pictures are not looked at.
            engine->Decode(i ? 1 : 0, units[i].data(), static_cast<int32_t>(units[i].size()), bitmap.data(), 3, 2,
                           consumed);
        }
        engine->Decode(-1, nullptr, 0, bitmap.data(), 3, 2, consumed);
        benchmark::DoNotOptimize(bitmap.data());
    }
    // Units decoded in all passes, divided by the elapsed time: 100 units in 0.5 s would show 200.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(units.size()) * state.iterations(),
                                               benchmark::Counter::kIsRate);
}
// The CPU time is taken for the whole process, so work that the engine gave to another thread
// would be counted too. The rate above goes by wall clock.
BENCHMARK(BM_DecodePalToYuy2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The CPU time of ffmpeg decoding the same stream to YUY2 on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state) {
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -i \"" + Stream().string() +
                                "\" -pix_fmt yuyv422 -f null -";
    ReportChildCpu(state, command);
}
BENCHMARK(BM_FfmpegSingleThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("decode MPEG-2 720x576 6 Mbit/s to YUY2, CPU", "<= ffmpeg -threads 1", r.CpuMs("BM_DecodePalToYuy2"),
                    r.Counter("BM_FfmpegSingleThread", "cpu_ms"), 1.0, "ms");
    });
}
