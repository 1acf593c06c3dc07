// AC-3 decoding speed: ten minutes of 48 kHz stereo at 192 kbit/s and of 5.1 at 448 kbit/s to
// 16-bit stereo PCM, beside ffmpeg's single-threaded decode of the same streams.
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
#include "filters/ac3/ac3_decoder_filter.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "targets.h"

namespace {

// Length of the test sound in seconds. The target names in main say 10 min, so they have to change
// with it.
constexpr int kSeconds = 600;

// Makes the folder and registers its removal on the first call, and hands back the same path
// afterwards. The process id keeps two runs at the same time apart.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-ac3-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // atexit takes a plain function, so the lambda can't capture the path and reads this
        // static instead. Being built before the handler is registered, it is destroyed only after
        // the handler has run.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            // With an error code remove_all reports failure instead of throwing, which would end
            // the program during exit.
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// channels 2 or 6.
std::filesystem::path Stream(int channels) {
    const auto file = Folder() / ("sound" + std::to_string(channels) + ".ac3");
    // Both benchmarks ask for the same streams, so a file made by an earlier call with this
    // channel count is reused.
    if (std::filesystem::exists(file)) return file;
    const std::string seconds = std::to_string(kSeconds);
    const std::string command =
        "ffmpeg -nostdin -y -v error -f lavfi -i \"sine=frequency=440:duration=" + seconds +
        ":sample_rate=48000\" -f lavfi -i \"anoisesrc=d=" + seconds +
        ":a=0.1:r=48000\" -filter_complex amix=inputs=2 -ac " + std::to_string(channels) + " -c:a ac3 -b:a " +
        (channels == 2 ? "192k" : "448k") + " \"" + file.string() + "\"";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the stream\n");
        std::exit(1);
    }
    return file;
}

// Loads the whole stream into memory, so that the timed loop reads no disk.
std::vector<uint8_t> Bytes(int channels) {
    std::ifstream in(Stream(channels), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeAc3(benchmark::State& state) {
    const std::vector<uint8_t> stream = Bytes(int(state.range(0)));
    // 6144 bytes are 1536 stereo samples of 16 bits, the sound of one AC-3 frame, so the buffer
    // holds 64 frames or 2.048 s.
    std::vector<BYTE> pcm(64 * 6144);
    int64_t bytes_out = 0;
    for (auto _ : state) {
        ComPtr<tlvnSeqCD::IStreamTrans> decoder;
        fw::ac3::CreateAc3DecoderFilter(nullptr, tlvnSeqCD::IStreamTrans::kIid, decoder.ReleaseAndGetVoidAddress());
        // The output is 16-bit stereo for both streams: 4 bytes a sample, 48000 * 4 = 192000 bytes
        // a second. The 5.1 stream is thus mixed down, as ffmpeg does below with -ac 2.
        const WAVEFORMATEX in{0x0092, 2, 48000, 192000, 4, 16, 0}, out{1, 2, 48000, 192000, 4, 16, 0};
        decoder->Init(&in, sizeof in, &out, sizeof out, 0);
        LONG position = 0, length = LONG(stream.size());
        // position and length carry over from call to call, while each call writes the PCM from
        // the start of the buffer again. Output is added before the status is tested, so what the
        // last call wrote counts too.
        for (;;) {
            LONG written = 0;
            const HRESULT hr =
                decoder->Process(stream.data(), &position, &length, pcm.data(), &written, LONG(pcm.size()), nullptr);
            bytes_out += written;
            if (hr != S_STREAM_OUTPUT_READY && hr != S_STREAM_OUTPUT_READY_INPUT_DONE) break;
        }
        decoder->Close();
        benchmark::DoNotOptimize(pcm.data());
    }
    // Average per pass. Ten minutes of 16-bit stereo are 600 * 192000 = 115,200,000 bytes, which
    // shows whether the whole stream was decoded.
    state.counters["pcm_bytes"] = double(bytes_out) / double(state.iterations());
}
BENCHMARK(BM_DecodeAc3)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

// The CPU time of ffmpeg decoding the same stream on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state) {
    // -threads 1 stands before -i and so applies to the decoder. Writing to /dev/null keeps the
    // disk out of the comparison.
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -i \"" + Stream(int(state.range(0))).string() +
                                "\" -ac 2 -f s16le -y /dev/null";
    ReportChildCpu(state, command);
}
BENCHMARK(BM_FfmpegSingleThread)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("decode 10 min of AC-3 stereo, CPU", "<= 1.5x ffmpeg", r.CpuMs("BM_DecodeAc3/2"),
                    r.Counter("BM_FfmpegSingleThread/2", "cpu_ms"), 1.5, "ms");
        RatioTarget("decode 10 min of AC-3 5.1, CPU", "<= 1.5x ffmpeg", r.CpuMs("BM_DecodeAc3/6"),
                    r.Counter("BM_FfmpegSingleThread/6", "cpu_ms"), 1.5, "ms");
    });
}
