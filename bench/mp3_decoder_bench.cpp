// MPEG audio layer III decoding speed: ten minutes of 44.1 kHz joint stereo at 192 kbit/s to
// 16-bit PCM through the decoding core, beside ffmpeg's single-threaded decode of the same stream.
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
#include "filters/mpeg/mpeg_audio_core.h"
#include "targets.h"

namespace {

constexpr int kSeconds = 600;

const std::filesystem::path& Stream() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("fw-bench-mp3-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        static const std::filesystem::path remove_at_exit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        const auto file = folder / "music.mp3";
        // Tones, noise and attacks, so that every part of the decoder works.
        const std::string command =
            "ffmpeg -nostdin -y -v error -f lavfi -i \"aevalsrc=0.3*sin(2*PI*440*t)*(1+0.5*sin(t))+"
            "if(lt(mod(t\\,0.5)\\,0.02)\\,0.4*sin(2*PI*3000*t)\\,0)|0.3*sin(2*PI*660*t):d=" +
            std::to_string(kSeconds) + ":s=44100\" -f lavfi -i \"anoisesrc=d=" + std::to_string(kSeconds) +
            ":a=0.05:r=44100\" -filter_complex amix=inputs=2 -ac 2 -c:a libmp3lame -b:a 192k -write_xing 0 \"" +
            file.string() + "\"";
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

void BM_DecodeLayerThree(benchmark::State& state) {
    const std::vector<uint8_t> stream = Bytes();
    std::vector<uint8_t> pcm(fw::mpeg::MpegAudioDecodingCore::kMinOutputBytes);
    int64_t frames = 0;
    for (auto _ : state) {
        fw::mpeg::MpegAudioDecodingCore core;
        size_t at = 0;
        for (;;) {
            // Fed as the decoder filter feeds it: a slice whenever it holds no more than one.
            const size_t n = core.Queued() <= 1792 ? std::min<size_t>(1792, stream.size() - at) : 0;
            size_t written = 0;
            const int result = core.Decode(n ? stream.data() + at : nullptr, n, pcm.data(), pcm.size(), &written);
            at += n;
            if (result == 0) ++frames;
            else if ((at >= stream.size() && n == 0) || result < 0) break;
        }
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeLayerThree)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// The CPU time of ffmpeg decoding the same stream on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state) {
    const std::string command =
        "ffmpeg -nostdin -v error -threads 1 -i \"" + Stream().string() + "\" -f s16le -y /dev/null";
    ReportChildCpu(state, command);
}
BENCHMARK(BM_FfmpegSingleThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("decode 10 min of MP3, CPU", "<= 1.2x ffmpeg", r.CpuMs("BM_DecodeLayerThree"),
                    r.Counter("BM_FfmpegSingleThread", "cpu_ms"), 1.2, "ms");
    });
}
