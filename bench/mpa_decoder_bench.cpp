// MPEG audio layer II decoding speed: 60 s of 48 kHz stereo at 192 kbit/s to 16-bit PCM, beside
// ffmpeg's single-threaded decode of the same stream.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_cpu.h"
#include "filters/mpeg/audio_decoder_core.h"

namespace {

// Decodes one synthetic stream two ways, with the fw::mpeg core and with ffmpeg in a child
// process, and reports the speed of each. Stream() makes the file on its first call and hands out
// the same path afterwards, so both benchmarks work on the same bytes. BM_DecodeLayerTwo reads it
// into memory before timing starts and walks a cursor through it until the data ends or the core
// stops.
constexpr int kSeconds = 60;

const std::filesystem::path& Stream() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("fw-bench-mpa-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // Static because the exit handler captures nothing and can reach only such objects.
        // Constructed before std::atexit is called, it is destroyed after the handler has used it.
        static const std::filesystem::path remove_at_exit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        const auto file = folder / "tone.mp2";
        const std::string command =
            "ffmpeg -nostdin -y -v error -f lavfi -i \"sine=frequency=440:duration=" + std::to_string(kSeconds) +
            ":sample_rate=48000\" -f lavfi -i \"anoisesrc=d=" + std::to_string(kSeconds) +
            ":a=0.2:r=48000\" -filter_complex amix=inputs=2 -ac 2 -c:a mp2 -b:a 192k -f mp2 \"" + file.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the stream\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

std::vector<uint8_t> Bytes() {
    std::ifstream in(Stream(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeLayerTwo(benchmark::State& state) {
    const std::vector<uint8_t> stream = Bytes();
    MPEG1WAVEFORMAT format{};
    // 24000 bytes a second is 192 kbit/s divided by 8, and 22 counts the bytes that
    // MPEG1WAVEFORMAT adds after wfx.
    format.wfx = {0x50, 2, 48000, 24000, 1, 0, 22};
    format.fwHeadLayer = 2;
    std::vector<uint8_t> pcm(fw::mpeg::CAudLIIDecompCtrl::kLayer2PcmBytes);
    int64_t frames = 0;
    for (auto _ : state) {
        fw::mpeg::CAudLIIDecompCtrl core;
        core.SetFormat(&format, fw::mpeg::ChannelSelection::kBoth);
        core.Open();
        size_t at = 0;
        while (at < stream.size()) {
            size_t left = stream.size() - at;
            size_t written = 0;
            // left goes in as the bytes on offer and comes back as those not consumed. From a
            // stream of 5760 bytes, a call that takes 576 leaves 5184, so at becomes 576.
            const int result = core.DecodeFrame(stream.data() + at, &left, true, pcm.data(), &written, pcm.size());
            at = stream.size() - left;
            if (result == fw::mpeg::kEndOfInput || result < 0) break;
            ++frames;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    // frames runs on over all iterations, and with UseRealTime the rate divides it by wall time.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLayerTwo)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The CPU time of ffmpeg decoding the same stream on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state) {
    const std::string command =
        "ffmpeg -nostdin -v error -threads 1 -i \"" + Stream().string() + "\" -f s16le -y /dev/null";
    ReportChildCpu(state, command);
}
BENCHMARK(BM_FfmpegSingleThread)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
