// Colour conversion and scaling speed on one thread, each beside ffmpeg's scaler doing the same job:
// a 720 x 576 YUY2 picture to RGB32 and back, and halved to 360 x 288 at the quality that the program's
// output graphs ask for.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

#include "common/video/frame_descriptor.h"
#include "components/colour/colour.h"
#include "components/scaler/scaler.h"
#include "targets.h"

namespace {

using fw::FrameDescriptor;

constexpr int kWidth = 720, kHeight = 576;
constexpr int32_t kBestConversion = 63 * 158;
constexpr int32_t kOutputScaling = 10 * 158;

// A moving pattern, so that no stage can skip equal neighbours everywhere.
std::vector<uint8_t> Yuy2Picture() {
    // YUY2 takes 2 bytes a pixel, so the picture is 720 x 576 x 2 = 829,440 bytes.
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 2);
    // The product term bends the pattern so that rows are not mere shifts of each other. For
    // example x = 32, y = 1 gives 224 + 13 + 1 = 238; larger sums wrap to their low 8 bits.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 2; ++x)
            bytes[size_t(y) * kWidth * 2 + size_t(x)] = uint8_t((x * 7 + y * 13 + (x * y >> 5)) & 0xFF);
    return bytes;
}

// Describes a buffer without owning it, so `bits` must outlive the descriptor. Rows are taken to
// be packed without padding: 720 pixels of 2 bytes give a stride of 1440.
FrameDescriptor Frame(uint8_t* bits, int width, int height, int32_t code, int32_t order, int bytes_per_pixel,
                      int32_t interlace = fw::kInterlaceProgressive) {
    FrameDescriptor f;
    f.width = width;
    f.height = height;
    f.stride = width * bytes_per_pixel;
    f.plane0 = bits;
    f.formatCode = code;
    f.componentOrder = order;
    f.interlaceCode = interlace;
    return f;
}

// `to` is taken by value because the alpha fill is written into the descriptor. The callers can so
// keep theirs const and reuse it for each iteration.
void Convert(const FrameDescriptor& from, FrameDescriptor to) {
    fw::SetAlphaFill(&to, 255);
    fw::colour::Huewright(&from, &to, kBestConversion);
}

void BM_Yuy2ToRgb32(benchmark::State& state) {
    std::vector<uint8_t> yuy2 = Yuy2Picture(), rgb(size_t(kWidth) * kHeight * 4);
    const auto from = Frame(yuy2.data(), kWidth, kHeight, fw::kFormat422, fw::kOrderLumaFirst, 2);
    const auto to = Frame(rgb.data(), kWidth, kHeight, fw::kFormatRgb32, fw::kOrderLumaFirst, 4);
    for (auto _ : state) {
        Convert(from, to);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(BM_Yuy2ToRgb32)->Unit(benchmark::kMicrosecond);

void BM_Rgb32ToYuy2(benchmark::State& state) {
    std::vector<uint8_t> yuy2 = Yuy2Picture(), rgb(size_t(kWidth) * kHeight * 4);
    // The RGB source is made from the same pattern by a real conversion, before the clock starts.
    // The YUY2 buffer is then free to be the target; the source is not written again, so each
    // iteration does the same work.
    Convert(Frame(yuy2.data(), kWidth, kHeight, fw::kFormat422, fw::kOrderLumaFirst, 2),
            Frame(rgb.data(), kWidth, kHeight, fw::kFormatRgb32, fw::kOrderLumaFirst, 4));
    const auto from = Frame(rgb.data(), kWidth, kHeight, fw::kFormatRgb32, fw::kOrderLumaFirst, 4);
    const auto to = Frame(yuy2.data(), kWidth, kHeight, fw::kFormat422, fw::kOrderLumaFirst, 2);
    for (auto _ : state) {
        Convert(from, to);
        benchmark::DoNotOptimize(yuy2.data());
    }
}
BENCHMARK(BM_Rgb32ToYuy2)->Unit(benchmark::kMicrosecond);

// Halving, progressive and with the fields kept apart.
void BM_HalveYuy2(benchmark::State& state) {
    const int32_t interlace = int32_t(state.range(0));
    // The target has a quarter of the pixels: 360 x 288 x 2 = 207,360 bytes.
    std::vector<uint8_t> in = Yuy2Picture(), out(size_t(kWidth / 2) * (kHeight / 2) * 2);
    // Source and target carry the same interlace code, so the argument switches both between
    // progressive and separate fields.
    const auto from = Frame(in.data(), kWidth, kHeight, fw::kFormat422, fw::kOrderLumaFirst, 2, interlace);
    const auto to = Frame(out.data(), kWidth / 2, kHeight / 2, fw::kFormat422, fw::kOrderLumaFirst, 2, interlace);
    // The handle is made and set up outside the timed loop, so the figure is the cost of a frame,
    // not of the setup. It must be closed on both ways out, also after a refused setup.
    fw::scaler::ScalerHandle handle = fw::scaler::GridmoldCreate();
    if (fw::scaler::GridmoldInit(handle, &from, &to, kOutputScaling, 0) < 0) {
        state.SkipWithError("the scaler refused the sizes");
        fw::scaler::GridmoldClose(handle);
        return;
    }
    for (auto _ : state) {
        fw::scaler::GridmoldDo(handle, &from, &to);
        benchmark::DoNotOptimize(out.data());
    }
    fw::scaler::GridmoldClose(handle);
}
BENCHMARK(BM_HalveYuy2)->Arg(fw::kInterlaceProgressive)->Arg(fw::kInterlaceTopFirst)->Unit(benchmark::kMicrosecond);

// ffmpeg's scaler, single-threaded, on the same pictures.
void RunSws(benchmark::State& state, AVPixelFormat from_format, int from_bytes, int to_width, int to_height,
            AVPixelFormat to_format, int to_bytes, int flags) {
    // The context is likewise made before the loop and freed after it. A null context means that
    // the library cannot do this pair of formats or sizes, and nothing else has been allocated by
    // then.
    SwsContext* context =
        sws_getContext(kWidth, kHeight, from_format, to_width, to_height, to_format, flags, nullptr, nullptr, nullptr);
    if (context == nullptr) {
        state.SkipWithError("ffmpeg's scaler refused the job");
        return;
    }
    // Both buffers are sized for 4 bytes a pixel, the larger of the two formats, so one function
    // serves either direction. The YUY2 pattern's 829,440 bytes fit into the 1,658,880 of the
    // input.
    std::vector<uint8_t> in(size_t(kWidth) * kHeight * 4), out(size_t(to_width) * to_height * 4);
    const std::vector<uint8_t> picture = Yuy2Picture();
    std::copy(picture.begin(), picture.end(), in.begin());
    // YUYV and BGRA are packed formats: the pixels lie in the first plane, and the other entries
    // stay null with a stride of 0.
    const uint8_t* source[4] = {in.data(), nullptr, nullptr, nullptr};
    const int source_stride[4] = {kWidth * from_bytes, 0, 0, 0};
    uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
    const int target_stride[4] = {to_width * to_bytes, 0, 0, 0};
    for (auto _ : state) {
        // Hands the whole picture over as a single slice, from row 0 to row 576.
        sws_scale(context, source, source_stride, 0, kHeight, target, target_stride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(context);
}

void BM_FfmpegYuy2ToRgb32(benchmark::State& state) {
    RunSws(state, AV_PIX_FMT_YUYV422, 2, kWidth, kHeight, AV_PIX_FMT_BGRA, 4, SWS_BILINEAR);
}
BENCHMARK(BM_FfmpegYuy2ToRgb32)->Unit(benchmark::kMicrosecond);

void BM_FfmpegRgb32ToYuy2(benchmark::State& state) {
    RunSws(state, AV_PIX_FMT_BGRA, 4, kWidth, kHeight, AV_PIX_FMT_YUYV422, 2, SWS_BILINEAR);
}
BENCHMARK(BM_FfmpegRgb32ToYuy2)->Unit(benchmark::kMicrosecond);

// The scaler's flags come in as the benchmark's argument, so they become part of its name, which
// is how the targets below find the bilinear run.
void BM_FfmpegHalveYuy2(benchmark::State& state) {
    RunSws(state, AV_PIX_FMT_YUYV422, 2, kWidth / 2, kHeight / 2, AV_PIX_FMT_YUYV422, 2, int(state.range(0)));
}
BENCHMARK(BM_FfmpegHalveYuy2)->Arg(SWS_FAST_BILINEAR)->Arg(SWS_BILINEAR)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks with arguments are looked up as name, slash, argument. The names are put together
    // from the same constants that registered them, so both must change together.
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("YUY2 to RGB32, 720x576", "<= ffmpeg's scaler", r.CpuMs("BM_Yuy2ToRgb32"),
                    r.CpuMs("BM_FfmpegYuy2ToRgb32"), 1.0, "ms");
        RatioTarget("RGB32 to YUY2, 720x576", "<= ffmpeg's scaler", r.CpuMs("BM_Rgb32ToYuy2"), r.CpuMs("BM_FfmpegRgb32ToYuy2"),
                    1.0, "ms");
        // Halving at the output graphs' quality, beside ffmpeg's bilinear scaler.
        RatioTarget("halve 720x576 YUY2", "<= ffmpeg's scaler", r.CpuMs("BM_HalveYuy2/" + std::to_string(fw::kInterlaceProgressive)),
                    r.CpuMs("BM_FfmpegHalveYuy2/" + std::to_string(SWS_BILINEAR)), 1.0, "ms");
        // The interlaced halving has no ffmpeg run of its own; it is held against the same
        // bilinear figure as the progressive one.
        RatioTarget("halve 720x576 YUY2, interlaced", "<= ffmpeg's scaler",
                    r.CpuMs("BM_HalveYuy2/" + std::to_string(fw::kInterlaceTopFirst)),
                    r.CpuMs("BM_FfmpegHalveYuy2/" + std::to_string(SWS_BILINEAR)), 1.0, "ms");
    });
}
