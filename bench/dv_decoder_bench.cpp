// DV decoding speed: 250 frames of detailed (grainy) and of clean 625/50 footage decoded to YUY2 on
// one thread, beside ffmpeg's single-threaded decode of the same frames to YUY2.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_cpu.h"
#include "filters/dv/dv_decoder.h"
#include "filters/dv/dv_frame_layout.h"
#include "targets.h"

namespace {

namespace dv = fw::dv;

// ffmpeg is told to make this many frames and the fps counter multiplies by it, so both must use
// the same number.
constexpr int kFrames = 250;
// A 625/50 consumer DV frame is 12 sequences of 150 blocks of 80 bytes: 12 x 150 x 80 = 144000.
// The decode loop steps through the stream by it.
constexpr int kFrameBytes = 144000;

struct Footage {
    const char* name;
    // Starts with a comma unless empty, since it follows testsrc2's options in the same filter
    // chain.
    const char* filter;    // appended to the test picture
};
constexpr Footage kNoisy{"noisy", ",noise=alls=30:allf=t"};
constexpr Footage kClean{"clean", ""};

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-dvdec-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        // A lambda given to atexit cannot capture, so the path is kept in a static. It is built
        // before the handler is registered and is therefore destroyed after the handler has run.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            // With an error code, remove_all reports a failed removal instead of throwing; an
            // exception leaving an exit handler would terminate the process.
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        return path;
    }();
    return folder;
}

// ffmpeg's PAL DV of a moving test picture.
std::filesystem::path Stream(const Footage& footage) {
    const auto file = Folder() / (std::string(footage.name) + ".dv");
    if (!std::filesystem::exists(file)) {
        const std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i \"testsrc2=size=720x576:rate=25" +
                                    std::string(footage.filter) + "\" -frames:v " + std::to_string(kFrames) +
                                    " -target pal-dv \"" + file.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the footage\n");
            std::exit(1);
        }
    }
    return file;
}

void BM_DecodeDvToYuy2(benchmark::State& state, const Footage& footage) {
    // Opening at the end makes tellg give the file's size. The footage is made and read before the
    // timed loop starts.
    std::ifstream in(Stream(footage), std::ios::binary | std::ios::ate);
    std::vector<uint8_t> stream(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(stream.data()), std::streamsize(stream.size()));
    dv::DvcControl record;
    record.formatCode = dv::kPalConsumer;
    record.input = stream.data();
    dv::DVC_Decode(dv::DVC_OPEN, 0, &record);
    record.value = 7;    // packed 4:2:2, luma first
    dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PIXEL_FORMAT, &record);
    record.value = 1;
    dv::DVC_Decode(dv::DVC_SET, dv::DVC_PARAM_PACKING, &record);
    std::vector<uint8_t> picture(720 * 576 * 2);
    for (auto _ : state) {
        // One iteration decodes the whole stream, 36,000,000 bytes for 250 frames. The bound
        // leaves out a last piece shorter than a frame.
        for (size_t at = 0; at + kFrameBytes <= stream.size(); at += kFrameBytes) {
            record.input = stream.data() + at;
            record.output = picture.data();
            if (dv::DVC_Decode(dv::DVC_DECODE, 0, &record) != 1) {
                state.SkipWithError("the decoder refused a frame");
                break;
            }
            benchmark::DoNotOptimize(picture.data());
        }
    }
    dv::DVC_Decode(dv::DVC_CLOSE, 0, &record);
    // kIsRate divides by the measured time: 3 iterations in 1.5 seconds give 750 / 1.5 = 500
    // frames a second.
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_DecodeDvToYuy2, noisy, kNoisy)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeDvToYuy2, clean, kClean)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The CPU time of ffmpeg decoding the same frames to YUY2 on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state, const Footage& footage) {
    // -threads 1 stands before -i, so it applies to the decoder. Stream makes the file, if need
    // be, before the child is measured.
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -i \"" + Stream(footage).string() +
                                "\" -pix_fmt yuyv422 -f rawvideo -y /dev/null";
    ReportChildCpu(state, command);
}
BENCHMARK_CAPTURE(BM_FfmpegSingleThread, noisy, kNoisy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegSingleThread, clean, kClean)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        // The noisy pair alone has a target; the clean pair is measured for information.
        RatioTarget("decode 250 detailed DV frames to YUY2, CPU", "<= ffmpeg -threads 1",
                    r.CpuMs("BM_DecodeDvToYuy2/noisy"), r.Counter("BM_FfmpegSingleThread/noisy", "cpu_ms"), 1.0, "ms");
    });
}
