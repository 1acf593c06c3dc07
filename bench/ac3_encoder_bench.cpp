// AC-3 encoding speed: ten minutes of 48 kHz 5.1 sound (a tone and noise, differently mixed in
// each channel) to 384 kbit/s, beside ffmpeg's single-threaded encoding of the same PCM.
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
#include "common/interfaces/mpeg_codec.h"
#include "filters/ac3/encoder/ac3_stream_encoder.h"
#include "targets.h"

namespace {

// Length of the sound in seconds. As six-channel 16-bit PCM it takes 600 * 576000 = 345,600,000
// bytes, which still fits the LONG length passed to the encoder.
constexpr int kSeconds = 600;

// Makes the sound on the first call and returns the same file afterwards, so that both encoders
// get identical PCM.
const std::filesystem::path& Pcm() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("fw-bench-ac3enc-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        // A static because the exit handler can't capture. It is complete before atexit is called
        // and therefore outlives the handler's run.
        static const std::filesystem::path remove_at_exit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        const auto file = folder / "sound.pcm";
        const std::string seconds = std::to_string(kSeconds);
        // The fixed seed gives the same noise on every run. amix halves its two inputs and
        // volume=2 makes up for that; pan then gives the six channels gains of 1, 0.8, 0.6, 0.3,
        // 0.5 and 0.7.
        const std::string command =
            "ffmpeg -nostdin -y -v error -f lavfi -i \"anoisesrc=d=" + seconds +
            ":c=pink:r=48000:a=0.3:seed=1\" -f lavfi -i \"sine=f=440:r=48000:d=" + seconds +
            "\" -filter_complex \"[0][1]amix=inputs=2,volume=2,pan=5.1|c0=c0|c1=0.8*c0|c2=0.6*c0|c3=0.3*c0|"
            "c4=0.5*c0|c5=0.7*c0\" -f s16le \"" + file.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the sound\n");
            // exit still runs the handler registered above, so the folder goes even when ffmpeg
            // fails.
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// Read once and kept for the life of the program. BM_Encode51 calls this ahead of its loop, which
// leaves the disk out of the timing.
const std::vector<BYTE>& Samples() {
    static const std::vector<BYTE> samples = [] {
        std::ifstream in(Pcm(), std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }();
    return samples;
}

void BM_Encode51(benchmark::State& state) {
    const std::vector<BYTE>& pcm = Samples();
    // At 384 kbit/s a frame of 1536 samples lasts 32 ms and takes 384000 * 0.032 / 8 = 1536 bytes,
    // so these 30720 bytes have room for 20 frames.
    std::vector<BYTE> out(3840 * 8);
    int64_t frames = 0;
    for (auto _ : state) {
        // A new encoder for each pass starts without state from the one before; its setup is part
        // of the measured time.
        fw::ac3enc::Ac3StreamEncoder encoder(fw::ac3enc::Ac3StreamEncoder::Kind::kFiveOne);
        encoder.SetParam(fw::ac3enc::kCmdAc3BitRate, 384000);
        // Six channels of 2 bytes make blocks of 12 bytes and 576000 bytes a second. The output
        // format is a copy in which only the tag differs.
        WAVEFORMATEX in{1, 6, 48000, 48000 * 12, 12, 16, 0};
        WAVEFORMATEX fmt = in;
        fmt.wFormatTag = fw::ac3enc::kWaveFormatAc3;
        if (FAILED(encoder.Init(&in, 18, &fmt, 18, 0))) {
            state.SkipWithError("the encoder refused the format");
            // SkipWithError does not leave a range-based loop by itself, so the function returns.
            return;
        }
        LONG position = 0, length = LONG(pcm.size());
        // Each call goes on from position and overwrites the previous output. The loop ends once
        // the encoder asks for more input, which means that it has used up the PCM.
        for (;;) {
            LONG written = 0;
            const HRESULT hr = encoder.Transform(pcm.data(), &position, &length, out.data(), &written,
                                                 LONG(out.size()), &frames);
            if (FAILED(hr)) {
                state.SkipWithError("a frame failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
            if (hr == S_STREAM_NEED_INPUT) break;
        }
    }
    // This kind of counter is multiplied by the number of iterations, so it expects the frames of
    // one pass: ten minutes are 600 * 48000 / 1536 = 18750 frames, give or take the ends.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Encode51)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

// The CPU time of ffmpeg encoding the same PCM on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state) {
    // Raw PCM has no header, so format, rate and channels are given before -i. The first -threads
    // 1 limits the reading side, the second the encoder.
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -f s16le -ar 48000 -ac 6 -i \"" +
                                Pcm().string() + "\" -threads 1 -c:a ac3 -b:a 384k -f ac3 -y /dev/null";
    for (auto _ : state) {
        const double seconds = ChildCpuSeconds(command);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        // The CPU seconds are handed over as the iteration's time, which is why UseManualTime is
        // set below. ChildCpuSeconds returns a negative number for a failed command, and that must
        // not get here.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_FfmpegSingleThread)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // ffmpeg's run is timed by hand with its CPU time.
        RatioTarget("encode 10 min of 5.1 to AC-3, CPU", "<= 1.2x ffmpeg", r.CpuMs("BM_Encode51"),
                    r.RealMs("BM_FfmpegSingleThread"), 1.2, "ms");
    });
}
