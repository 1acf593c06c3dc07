// How long one frame of each standard transition takes at 720 x 576, 24 bits, on one thread, with
// its pattern already made (as the mixer has it after the first frame); a PAL frame lasts 40 ms and
// a transition should take under a quarter of it. Also how long making a pattern takes, once per
// size, and one frame of each of the engine's transitions.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "app/albums/transition_album.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/transitions/transition.h"
#include "child_cpu.h"
#include "components/transfx/transfx.h"
#include "targets.h"

namespace {

constexpr int kWidth = 720, kHeight = 576;

// The list is built on the first call and then held by the static reference, so the raw clip
// pointers that Nth hands out stay valid between benchmarks.
fw::RefPtr<fw::ClipList> Catalogue() {
    static fw::RefPtr<fw::ClipList> list = fw::TransitionAlbum::MakeCategoryList(false, fw::TransitionAlbum::kStandard);
    return list;
}

// Counts along the catalogue from 0 and gives null past its end. The benchmarks use the result
// without testing it, so their arguments must be positions that exist in the catalogue.
fw::Clip* Nth(int n) {
    int i = 0;
    for (const auto& clip : Catalogue()->Clips())
        if (i++ == n) return clip.Get();
    return nullptr;
}

void BM_StandardTransitionFrame(benchmark::State& state) {
    fw::Clip* clip = Nth(static_cast<int>(state.range(0)));
    fw::Transition* transition = fw::TransitionOfAsset(clip->GetAsset());
    state.SetLabel(std::to_string(state.range(0)) + " " + transition->GetTypeName());
    fw::RefPtr<fw::Dib> from = fw::Transition::MakeSamplePicture(0, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> to = fw::Transition::MakeSamplePicture(1, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> dest(new fw::Dib(kWidth, kHeight, 24));
    // Asked for once before the timed loop and with the frames' own size, so that making the
    // pattern is not counted as part of a frame.
    transition->GetAlphaDib(kWidth, kHeight, 8, 1.0667);
    double progress = 0.1;
    for (auto _ : state) {
        // The mixer draws into one of its inputs: the outgoing picture.
        std::memcpy(dest->Bits(), from->Bits(), from->ImageSize());
        // `dest` is both the output and the outgoing picture, so each frame destroys its own
        // input. That is why the copy above is repeated for every frame; without it the second
        // frame would blend an already blended picture. The copy's time is therefore part of the
        // figure.
        transition->RenderFrame(clip, dest.Get(), dest.Get(), to.Get(), 0, progress, progress, 2, 2);
        // Steps by 0.05 and starts again at 0.1 once past 0.85, so the figure averages over the
        // course of the transition instead of timing one favourable moment, and the ends at 0 and
        // 1 are not drawn.
        progress = progress > 0.85 ? 0.1 : progress + 0.05;
        benchmark::DoNotOptimize(dest->Bits());
    }
}
// The arguments are positions in the catalogue, so this range has to follow the catalogue's
// length.
BENCHMARK(BM_StandardTransitionFrame)->DenseRange(0, 73)->Unit(benchmark::kMillisecond);

// Calls MakeAlphaDib directly, where the frame benchmark asks through GetAlphaDib, so each
// iteration pays for a whole new pattern.
void BM_WipePattern(benchmark::State& state) {
    fw::Transition* transition = fw::TransitionOfAsset(Nth(static_cast<int>(state.range(0)))->GetAsset());
    state.SetLabel(transition->GetTypeName());
    for (auto _ : state) benchmark::DoNotOptimize(transition->MakeAlphaDib(kWidth, kHeight, 8, 1.0667));
}
BENCHMARK(BM_WipePattern)->Arg(36)->Arg(38)->Arg(52)->Arg(61)->Unit(benchmark::kMillisecond);

void BM_EngineTransitionFrame(benchmark::State& state) {
    // One argument carries both numbers, three effects to a category: 4 gives category 1, effect
    // 1, and the range 0 to 5 covers two categories.
    const int category = static_cast<int>(state.range(0)) / 3, effect = static_cast<int>(state.range(0)) % 3;
    const fw::transfx::EffectInfo* info = fw::transfx::Effect(category, effect);
    state.SetLabel(info->name);
    fw::RefPtr<fw::Dib> from = fw::Transition::MakeSamplePicture(0, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> to = fw::Transition::MakeSamplePicture(1, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> dest(new fw::Dib(kWidth, kHeight, 24));
    // The descriptor points into the Dib's own pixels and copies nothing, so the three pictures
    // must outlive the Render call.
    auto describe = [](fw::Dib& dib) {
        return fw::transition_engine::PictureDescriptor{dib.Width(), dib.Height(), static_cast<int32_t>(dib.Stride()), 0,
                                                        dib.Bits(), 24};
    };
    // The output is a picture of its own here, so the inputs stay as they were and need no
    // refilling between frames.
    for (auto _ : state)
        fw::transfx::Render(info->name, info->defaults, 0.4, describe(*from), describe(*to), describe(*dest), 1, 4.0 / 3);
}
BENCHMARK(BM_EngineTransitionFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// ffmpeg's dissolve of two 720 x 576 RGB pictures on one thread, per frame: the CPU time of 100
// frames through xfade less that of the same frames passed through without it.
constexpr int kFfmpegFrames = 100;

// Runs ffmpeg on the first call and keeps the answer, even when it is the empty path that stands
// for failure, so a missing ffmpeg is not tried again. The process number in the name keeps two
// runs at the same time from sharing a file.
std::filesystem::path FfmpegPictures() {
    static const std::filesystem::path file = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-dissolve-" + std::to_string(getpid()) + ".rgb");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -frames:v " +
                                    std::to_string(kFfmpegFrames) + " -pix_fmt gbrp -f rawvideo \"" + path.string() + "\"";
        if (std::system(command.c_str()) != 0)
            return std::filesystem::path();
        // std::atexit takes a plain function, which cannot capture, so the path has to be static.
        // It is built before the handler is registered, and is therefore still alive when the
        // handler runs.
        static const std::filesystem::path remove_at_exit = path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(remove_at_exit, ignored);
        });
        return path;
    }();
    return file;
}

void BM_FfmpegDissolveFrame(benchmark::State& state) {
    const auto pictures = FfmpegPictures();
    if (pictures.empty()) {
        state.SkipWithError("ffmpeg could not make the pictures");
        return;
    }
    // Raw video has no header, so format, size and rate must be given again exactly as the file
    // was written. The same file is opened twice below, as the two sides of the dissolve.
    const std::string input = "-f rawvideo -pix_fmt gbrp -s 720x576 -r 25 -i \"" + pictures.string() + "\" ";
    const std::string run = "ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -filter_complex_threads 1 " + input + input;
    // 100 frames at 25 a second make 4 seconds, so the fade lasts for the whole input and each
    // frame counted is a blended one.
    const std::string seconds = std::to_string(kFfmpegFrames / 25.0);
    const std::string blended = run + "-filter_complex \"[0:v][1:v]xfade=transition=fade:duration=" + seconds +
                                ":offset=0[v]\" -map \"[v]\" -f null -";
    // Takes in both inputs just as the blended run does and throws the second away, so that the
    // difference between the runs is the blending alone.
    const std::string passed = run + "-filter_complex \"[0:v]null[v];[1:v]nullsink\" -map \"[v]\" -f null -";
    double per_frame = 0;
    for (auto _ : state) {
        const double with = ChildCpuSeconds(blended), without = ChildCpuSeconds(passed);
        // A negative time marks a run that failed; it must not enter the sum.
        if (with < 0 || without < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        // Timing noise can make the plain run come out dearer than the blended one; such a round
        // counts as 0, not as negative time.
        per_frame += std::max(0.0, with - without) / kFfmpegFrames;
    }
    state.counters["cpu_ms"] = 1000 * per_frame / double(state.iterations());
}
// The loop's own time covers two whole ffmpeg runs and says little; the result is the `cpu_ms`
// counter. A fixed count of 3 keeps the run short.
BENCHMARK(BM_FfmpegDissolveFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

// The slowest frame of the benchmarks named `prefix`, with its label.
void SlowestTarget(const TargetResults& r, const std::string& prefix, const std::string& what) {
    // Stays empty when no benchmark of that name ran, for example under a filter, and is passed on
    // like that instead of as a 0 that would look like a very fast frame.
    std::optional<double> slowest;
    std::string label;
    for (const auto& name : r.Names(prefix)) {
        const auto ms = r.CpuMs(name);
        if (ms && (!slowest || *ms > *slowest)) {
            slowest = ms;
            label = r.Label(name);
        }
    }
    LimitTarget(what + (label.empty() ? "" : " (" + label + ")"), "< 10 ms", slowest, 10, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        SlowestTarget(r, "BM_StandardTransitionFrame/", "slowest standard transition frame, 720x576");
        SlowestTarget(r, "BM_EngineTransitionFrame/", "slowest engine transition frame, 720x576");
        // The dissolve beside ffmpeg's: the standard transition of that name.
        std::optional<double> dissolve;
        // Labels hold the catalogue number and the type name, so the dissolve is found by its name
        // and not by a fixed position. Leaving out the first letter accepts either case, and the
        // first match with a time is kept.
        for (const auto& name : r.Names("BM_StandardTransitionFrame/"))
            if (r.Label(name).find("issolve") != std::string::npos && !dissolve)
                dissolve = r.CpuMs(name);
        const auto theirs = r.Counter("BM_FfmpegDissolveFrame", "cpu_ms");
        if (dissolve)
            PrintTarget("dissolve frame, 720x576", "< 10 ms", Figure(*dissolve, "ms"), theirs ? Figure(*theirs, "ms") : "-",
                        *dissolve < 10 ? "yes" : "NO");
        else
            PrintTarget("dissolve frame, 720x576", "< 10 ms", "-", theirs ? Figure(*theirs, "ms") : "-", "not run");
    });
}
