// MPEG-2 encoding speed: thirty seconds of 720 x 576 pictures at 25 a second, coded at a constant
// 6 Mbit/s with GOPs of 12 and two B pictures, by the video engine beside ffmpeg on the same
// pictures; both in wall time, as both use every core. Also the picture quality of both.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "common/interfaces/video_encode_engine.h"
#include "components/mpegvideo/video_encode_engine.h"
#include "platform/object/com_ptr.h"
#include "psnr.h"
#include "targets.h"

namespace {

// Encodes the same raw pictures with the engine and with ffmpeg, then compares their time and
// their PSNR against the source. In BM_EnginePal6M two sets of buffers circulate: input frames go
// from the pool in Sink to the engine and return through InputDone, while output buffers come to
// Output, are copied and go straight back. The feeding loop blocks whenever the pool is empty, so
// the engine sets the pace. PSNR is measured outside the timed part, and main turns the counters
// into the printed verdicts.
constexpr int kFrames = 750;
// A 4:2:0 picture: 414720 bytes of luma and half as many of chroma, 622080 in all. It must match
// the yuv420p file, as pictures are found by multiplying their index by this size.
constexpr size_t kFrameBytes = 720 * 576 * 3 / 2;

const std::filesystem::path& Pictures() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("fw-bench-mpeg2-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        static const std::filesystem::path remove_at_exit = folder;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(remove_at_exit, ignored);
        });
        const auto file = folder / "pictures.yuv";
        const std::string command = "ffmpeg -nostdin -y -v error -f lavfi -i \"testsrc2=size=720x576:rate=25,"
                                    "noise=alls=8:allf=t\" -frames:v " + std::to_string(kFrames) +
                                    " -pix_fmt yuv420p -f rawvideo \"" + file.string() + "\"";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the pictures\n");
            std::exit(1);
        }
        return file;
    }();
    return path;
}

// State shared by the feeding loop and the engine's callbacks. The mutex guards only free_frames;
// bytes and coded are written by Output alone and read once the engine has stopped.
struct Sink {
    std::mutex lock;
    std::condition_variable freed;
    std::vector<uint8_t*> free_frames;
    // Borrowed from the ComPtr in the benchmark, and set before the callbacks are installed
    // because Output calls through it.
    IVideoEncodeEngine* engine = nullptr;
    size_t bytes = 0;
    LONG capacity = 0;
    // The coded stream, for measuring its pictures.
    std::vector<uint8_t> coded;

    static HRESULT Output(void* context, uint8_t* buffer, LONG, LONG length) {
        auto* self = static_cast<Sink*>(context);
        self->bytes += size_t(length);
        if (length > 0) self->coded.insert(self->coded.end(), buffer, buffer + length);
        // The buffer goes back only after its bytes are copied, since the engine may then
        // overwrite it. It is offered with its full capacity, not the length just coded.
        if (length > 0) self->engine->AddOutputBuffer(buffer, self->capacity);
        return S_OK;
    }
    static HRESULT InputDone(void* context, uint8_t* frame, LONG, LONG) {
        auto* self = static_cast<Sink*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->free_frames.push_back(frame);
        self->freed.notify_one();
        return S_OK;
    }
};

// The pictures as an ffmpeg input, less the file name and its closing quote.
constexpr char kSource[] = "-f rawvideo -pix_fmt yuv420p -s 720x576 -r 25 -i \"";

void BM_EnginePal6M(benchmark::State& state) {
    std::ifstream in(Pictures(), std::ios::binary);
    // Holds all 750 pictures, about 467 MB, so that no file reading falls inside the timed loop.
    const std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    for (auto _ : state) {
        ComPtr<IVideoEncodeEngine> engine;
        fw::mpegvideo::CreateEngine(nullptr, IVideoEncodeEngine::kIid, engine.ReleaseAndGetVoidAddress());
        Sink sink;
        sink.engine = engine.Get();
        namespace id = engine_param;
        // These mirror the ffmpeg command below and must change with it. A P distance of 3 leaves
        // two B pictures between anchors, as -bf 2 does, and 112 units of 16384 bits make the
        // 1835008 of -bufsize.
        const std::pair<LONG, LONG> settings[] = {{id::kWidth, 720},      {id::kHeight, 576}, {id::kPeakRate, 6000000},
                                                  {id::kVariableRate, 0}, {id::kGopSize, 12}, {id::kPDistance, 3},
                                                  {id::kBufferSize, 112}};
        for (const auto& [key, value] : settings) engine->SetParam(key, value);
        engine->SetOutputCallback(&Sink::Output, &sink);
        engine->SetInputDoneCallback(&Sink::InputDone, &sink);
        engine->GetOutputBufferSize(&sink.capacity);
        std::vector<std::vector<uint8_t>> outputs(8, std::vector<uint8_t>(size_t(sink.capacity)));
        // Fourteen frames are all the input memory there is: once the engine holds every one, the
        // loop below waits for InputDone.
        for (int i = 0; i < 14; ++i) {
            uint8_t* frame = nullptr;
            engine->AllocInputFrame(&frame);
            sink.free_frames.push_back(frame);
        }
        engine->Finish(0);
        for (auto& o : outputs) engine->AddOutputBuffer(o.data(), sink.capacity);
        engine->Run();
        for (int i = 0; i < kFrames; ++i) {
            uint8_t* frame;
            {
                std::unique_lock<std::mutex> lock(sink.lock);
                // The predicate covers a frame returned before the wait began, whose notification
                // nobody heard. The lock ends with this block, so InputDone can return other
                // frames during the copy and the EncodeFrame call.
                sink.freed.wait(lock, [&] { return !sink.free_frames.empty(); });
                frame = sink.free_frames.back();
                sink.free_frames.pop_back();
            }
            std::memcpy(frame, all.data() + size_t(i) * kFrameBytes, kFrameBytes);
            engine->EncodeFrame(frame, LONG(kFrameBytes));
        }
        engine->Finish(kFrames - 1);
        // Comes before the pool, the byte count and the coded stream are read without the lock, so
        // no callback may still be running after it.
        engine->Stop();
        for (uint8_t* f : sink.free_frames) engine->FreeInputFrame(f);
        // 750 pictures at 25 a second last 30 s, so 22500000 bytes would give exactly 6 Mbit/s.
        state.counters["Mbit/s"] = double(sink.bytes) * 8 / 30 / 1e6;
        state.PauseTiming();
        const auto file = Pictures().parent_path() / "ours.m2v";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // ffmpeg opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(sink.coded.data()),
                                                    std::streamsize(sink.coded.size()));
        if (const auto db = FfmpegPsnr(kSource + Pictures().string() + "\"", "-f mpegvideo -i \"" + file.string() + "\"",
                                       "yuv420p"))
            state.counters["psnr_db"] = *db;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnginePal6M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_FfmpegPal6M(benchmark::State& state) {
    const auto file = Pictures().parent_path() / "theirs.m2v";
    const std::string command = "ffmpeg -nostdin -v error -f rawvideo -pix_fmt yuv420p -s 720x576 -r 25 -i \"" +
                                Pictures().string() +
                                "\" -c:v mpeg2video -b:v 6M -maxrate 6M -minrate 6M -bufsize 1835008 -g 12 -bf 2 "
                                "-f mpeg2video -y \"" + file.string() + "\"";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
    // Measured after the loop, so only the encoding counts towards the time. Without a result the
    // counter stays unset and main prints "not run".
    if (const auto db = FfmpegPsnr(kSource + Pictures().string() + "\"", "-f mpegvideo -i \"" + file.string() + "\"",
                                   "yuv420p"))
        state.counters["psnr_db"] = *db;
}
BENCHMARK(BM_FfmpegPal6M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("encode 30 s of 720x576 at 6 Mbit/s, wall", "<= 1.25x ffmpeg", r.RealMs("BM_EnginePal6M"),
                    r.RealMs("BM_FfmpegPal6M"), 1.25, "ms");
        // The quality test is one-sided: with ffmpeg at 40 dB, 39.5 dB passes and 39.4 dB fails,
        // while any higher figure passes.
        const auto ours = r.Counter("BM_EnginePal6M", "psnr_db"), theirs = r.Counter("BM_FfmpegPal6M", "psnr_db");
        if (!ours || !theirs)
            PrintTarget("MPEG-2 picture quality at 6 Mbit/s", "within 0.5 dB of ffmpeg's", "-", "-", "not run");
        else
            PrintTarget("MPEG-2 picture quality at 6 Mbit/s", "within 0.5 dB of ffmpeg's", Figure(*ours, "dB"),
                        Figure(*theirs, "dB"), *ours >= *theirs - 0.5 ? "yes" : "NO");
    });
}
