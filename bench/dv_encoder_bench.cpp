// DV encoding speed: detailed 720 x 576 and 720 x 480 YUY2 footage to consumer DV frames on one
// thread, beside ffmpeg's single-threaded DV encode of the same pictures; and the luma quality of
// both.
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
#include "filters/dv/dv_frame_layout.h"
#include "filters/dv/encoder/dv_encoder.h"
#include "psnr.h"
#include "targets.h"

namespace {

namespace dvencoder = fw::dvencoder;

// Limits the pictures ffmpeg makes and scales the fps counter, so the two agree only while both
// use this constant.
constexpr int kFrames = 50;

// What differs between the two television systems. The code goes to our encoder and to the frame
// format lookup; the texts go into ffmpeg command lines as they stand, which is why the rate is a
// string and can be a fraction.
struct System {
    const char* name;
    int code, width, height;
    const char* rate;
    const char* pix_fmt;
};
// The pixel formats are those of consumer DV: 4:2:0 for 625/50 and 4:1:1 for 525/60. ffmpeg's
// encoder is given them outright because the source pictures are 4:2:2.
constexpr System kPal{"pal", fw::dv::kPalConsumer, 720, 576, "25", "yuv420p"};
constexpr System kNtsc{"ntsc", fw::dv::kNtscConsumer, 720, 480, "30000/1001", "yuv411p"};

const std::filesystem::path& Folder() {
    // Made on the first call and kept for the whole run. The process id in the name keeps two runs
    // at the same time from sharing or deleting each other's files.
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-dv-" + std::to_string(getpid()));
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

std::string Size(const System& system) { return std::to_string(system.width) + "x" + std::to_string(system.height); }

// Moving test pictures with grain: every block has detail, as camera footage does.
std::filesystem::path Footage(const System& system) {
    const auto file = Folder() / (std::string(system.name) + ".yuv");
    // The file is made once per process and then reused, so our encoder, ffmpeg's encoder and the
    // quality comparison all work from identical pictures. The noise is random, and a second run
    // of the command need not be relied on to repeat it.
    if (!std::filesystem::exists(file)) {
        const std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i \"testsrc2=size=" + Size(system) +
                                    ":rate=" + system.rate + ",noise=alls=12:allf=t\" -frames:v " +
                                    std::to_string(kFrames) + " -pix_fmt yuyv422 -f rawvideo \"" + file.string() +
                                    "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the footage\n");
            std::exit(1);
        }
    }
    return file;
}

// The whole file goes into memory so that the timed loop reads no disk: 50 PAL pictures of 720 x
// 576 x 2 = 829,440 bytes are 41,472,000 bytes. The stream buffer iterators copy every byte,
// whitespace included.
std::vector<uint8_t> Pictures(const System& system) {
    std::ifstream in(Footage(system), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The encoder, open for packed 4:2:2 pictures of `system`.
void Open(dvencoder::DvcControl& record, const System& system) {
    // The system is set before the encoder is opened. After that, value carries the argument of
    // each DVC_SET call, so it has to be assigned again just before each of them.
    record.formatCode = uint8_t(system.code);
    dvencoder::DVC_Encode(fw::dv::DVC_OPEN, 0, &record);
    record.value = uint16_t(dvencoder::kFormat422);
    dvencoder::DVC_Encode(fw::dv::DVC_SET, fw::dv::DVC_PARAM_PIXEL_FORMAT, &record);
    record.value = uint16_t(dvencoder::kPackingLumaFirst);
    dvencoder::DVC_Encode(fw::dv::DVC_SET, fw::dv::DVC_PARAM_PACKING, &record);
}

// Encodes the pictures of `system` one after another into `frame` with the open encoder, handing
// each frame to `take`; false when the encoder refused a picture.
template <class Take>
bool EncodeEach(dvencoder::DvcControl& record, const System& system, const std::vector<uint8_t>& pictures,
                std::vector<uint8_t>& frame, Take take) {
    // Two bytes a pixel for packed 4:2:2. The cast comes first so that the whole product is
    // computed as size_t.
    const size_t picture_bytes = size_t(system.width) * system.height * 2;
    for (size_t at = 0; at + picture_bytes <= pictures.size(); at += picture_bytes) {
        // Every picture is encoded into the same buffer, so take has to use or copy the frame
        // before it returns. The caller sizes the buffer for one frame of the system.
        record.input = pictures.data() + at;
        record.output = frame.data();
        // Stops at the first refusal; the frames before it have already been handed to take.
        if (dvencoder::DVC_Encode(dvencoder::DVC_ENCODE, 0, &record) != 1) return false;
        take();
    }
    return true;
}

void BM_EncodeYuy2ToDv(benchmark::State& state, const System& system) {
    const std::vector<uint8_t> pictures = Pictures(system);
    dvencoder::DvcControl record;
    Open(record, system);
    // The lookup's result is used without a test, so the code in System must be one that
    // FindFrameFormat knows.
    std::vector<uint8_t> frame(size_t(fw::dv::FindFrameFormat(system.code)->frame_bytes));
    // One iteration is all 50 pictures, the same amount of work as one run of the ffmpeg command
    // below, which makes the two times comparable.
    for (auto _ : state) {
        if (!EncodeEach(record, system, pictures, frame, [&] { benchmark::DoNotOptimize(frame.data()); })) {
            state.SkipWithError("the encoder refused a picture");
            // Leaves the loop rather than the function, so that the encoder is still closed below.
            break;
        }
    }
    dvencoder::DVC_Encode(fw::dv::DVC_CLOSE, 0, &record);
    state.counters["fps"] = benchmark::Counter(double(kFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_EncodeYuy2ToDv, pal, kPal)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_EncodeYuy2ToDv, ntsc, kNtsc)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The CPU time of ffmpeg encoding the same pictures to DV on one thread, for comparison.
void BM_FfmpegSingleThread(benchmark::State& state, const System& system) {
    // Raw video has no header, so format, size and rate are stated before -i. The first -threads 1
    // applies to reading the input, the second to the DV encoder. The null output throws the
    // result away, but the conversion from 4:2:2 is part of the measured work.
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -f rawvideo -pix_fmt yuyv422 -s " +
                                Size(system) + " -r " + system.rate + " -i \"" + Footage(system).string() +
                                "\" -threads 1 -c:v dvvideo -pix_fmt " + system.pix_fmt + " -f null -";
    ReportChildCpu(state, command);
}
BENCHMARK_CAPTURE(BM_FfmpegSingleThread, pal, kPal)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegSingleThread, ntsc, kNtsc)->Unit(benchmark::kMillisecond)->Iterations(5);

// The picture quality of our DV and of ffmpeg's from the same pictures, both decoded by ffmpeg: the
// luma's, as PAL chroma is averaged within each field here and across the fields there, and each
// would win against a reference of its own kind.
void BM_PictureQuality(benchmark::State& state, const System& system) {
    const std::vector<uint8_t> pictures = Pictures(system);
    const auto ours = Folder() / (std::string(system.name) + "-ours.dv");
    const auto theirs = Folder() / (std::string(system.name) + "-theirs.dv");
    // The same input arguments serve twice: as the source of ffmpeg's encode and as the reference
    // that both DV files are compared with.
    const std::string source = "-f rawvideo -pix_fmt yuyv422 -s " + Size(system) + " -r " + system.rate + " -i \"" +
                               Footage(system).string() + "\"";
    // Registered for one iteration: the result is the two counters, and the time it takes means
    // nothing.
    for (auto _ : state) {
        dvencoder::DvcControl record;
        Open(record, system);
        std::vector<uint8_t> frame(size_t(fw::dv::FindFrameFormat(system.code)->frame_bytes));
        std::ofstream out(ours, std::ios::binary);
        // A raw DV file is its frames one after another, so writing each one as it comes is enough
        // to make a file ffmpeg can open.
        const bool encoded = EncodeEach(record, system, pictures, frame, [&] {
            out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        });
        // Closed before the result is looked at, so the early return leaves no open encoder
        // behind.
        dvencoder::DVC_Encode(fw::dv::DVC_CLOSE, 0, &record);
        if (!encoded) {
            state.SkipWithError("the encoder refused a picture");
            return;
        }
        // Flushes the last frames to disk; ffmpeg opens the file by name next and would otherwise
        // find it cut short.
        out.close();
        const std::string encode = "ffmpeg -nostdin -v error -y " + source + " -c:v dvvideo -pix_fmt " + system.pix_fmt +
                                   " -f dv \"" + theirs.string() + "\"";
        // An empty result means that the comparison failed. It is tested together with the encode
        // on the next line.
        const auto our_db = FfmpegPsnr(source, "-f dv -i \"" + ours.string() + "\"", "yuyv422", true);
        if (std::system(encode.c_str()) != 0 || !our_db) {
            state.SkipWithError("ffmpeg could not encode or compare");
            return;
        }
        const auto their_db = FfmpegPsnr(source, "-f dv -i \"" + theirs.string() + "\"", "yuyv422", true);
        if (!their_db) {
            state.SkipWithError("ffmpeg could not compare its own encode");
            return;
        }
        state.counters["ours_db"] = *our_db;
        state.counters["ffmpeg_db"] = *their_db;
    }
}
BENCHMARK_CAPTURE(BM_PictureQuality, pal, kPal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PictureQuality, ntsc, kNtsc)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        for (const char* system : {"pal", "ntsc"})
            RatioTarget(std::string("encode 50 detailed YUY2 frames to DV, ") + system + ", CPU", "<= ffmpeg -threads 1",
                        r.CpuMs(std::string("BM_EncodeYuy2ToDv/") + system),
                        r.Counter(std::string("BM_FfmpegSingleThread/") + system, "cpu_ms"), 1.0, "ms");
        for (const char* system : {"pal", "ntsc"}) {
            const std::string name = std::string("BM_PictureQuality/") + system;
            // A counter is missing when its benchmark was filtered out or skipped, and the row
            // then says so instead of failing. The limit is a difference in decibels: against 31.2
            // dB from ffmpeg, 29.8 dB passes since 29.8 >= 29.7, and 29.6 dB does not.
            const auto ours = r.Counter(name, "ours_db"), theirs = r.Counter(name, "ffmpeg_db");
            const std::string what = std::string("DV picture quality (luma), ") + system;
            if (!ours || !theirs)
                PrintTarget(what, "within 1.5 dB of ffmpeg's", "-", "-", "not run");
            else
                PrintTarget(what, "within 1.5 dB of ffmpeg's", Figure(*ours, "dB"), Figure(*theirs, "dB"),
                            *ours >= *theirs - 1.5 ? "yes" : "NO");
        }
    });
}
