// How long one frame of each standard transition takes at 720 x 576, 24 bits, on one thread, with
// its pattern already made (as the mixer has it after the first frame); a PAL frame lasts 40 ms and
// a transition should take under a quarter of it. Also how long making a pattern takes, once per
// size, and one frame of each of the engine's transitions.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/albums/transition_album.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/transitions/transition.h"
#include "components/transfx/transfx.h"

namespace {

constexpr int kWidth = 720, kHeight = 576;

fw::RefPtr<fw::ClipList> Catalogue() {
    static fw::RefPtr<fw::ClipList> list = fw::TransitionAlbum::MakeCategoryList(false, fw::TransitionAlbum::kStandard);
    return list;
}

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
    transition->GetAlphaDib(kWidth, kHeight, 8, 1.0667);
    double progress = 0.1;
    for (auto _ : state) {
        // The mixer draws into one of its inputs: the outgoing picture.
        std::memcpy(dest->Bits(), from->Bits(), from->ImageSize());
        transition->RenderFrame(clip, dest.Get(), dest.Get(), to.Get(), 0, progress, progress, 2, 2);
        progress = progress > 0.85 ? 0.1 : progress + 0.05;
        benchmark::DoNotOptimize(dest->Bits());
    }
}
BENCHMARK(BM_StandardTransitionFrame)->DenseRange(0, 73)->Unit(benchmark::kMillisecond);

void BM_WipePattern(benchmark::State& state) {
    fw::Transition* transition = fw::TransitionOfAsset(Nth(static_cast<int>(state.range(0)))->GetAsset());
    state.SetLabel(transition->GetTypeName());
    for (auto _ : state) benchmark::DoNotOptimize(transition->MakeAlphaDib(kWidth, kHeight, 8, 1.0667));
}
BENCHMARK(BM_WipePattern)->Arg(36)->Arg(38)->Arg(52)->Arg(61)->Unit(benchmark::kMillisecond);

void BM_EngineTransitionFrame(benchmark::State& state) {
    const int category = static_cast<int>(state.range(0)) / 3, effect = static_cast<int>(state.range(0)) % 3;
    const fw::transfx::EffectInfo* info = fw::transfx::Effect(category, effect);
    state.SetLabel(info->name);
    fw::RefPtr<fw::Dib> from = fw::Transition::MakeSamplePicture(0, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> to = fw::Transition::MakeSamplePicture(1, kWidth, kHeight, 24);
    fw::RefPtr<fw::Dib> dest(new fw::Dib(kWidth, kHeight, 24));
    auto describe = [](fw::Dib& dib) {
        return fw::transition_engine::PictureDescriptor{dib.Width(), dib.Height(), static_cast<int32_t>(dib.Stride()), 0,
                                                        dib.Bits(), 24};
    };
    for (auto _ : state)
        fw::transfx::Render(info->name, info->defaults, 0.4, describe(*from), describe(*to), describe(*dest), 1, 4.0 / 3);
}
BENCHMARK(BM_EngineTransitionFrame)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
