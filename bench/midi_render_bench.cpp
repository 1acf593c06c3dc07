// Preparing a MIDI clip: a minute of a busy piece (a chord and a melody on four instruments, a note
// every eighth of a second) rendered by the synthesiser that prepares clips, with its loudness and
// voices, from a part that starts inside the piece. A clip must not take as long as it plays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/multimedia/midi_render.h"
#include "platform/multimedia/midi_synth.h"
#include "targets.h"

namespace {

constexpr double kPartSeconds = 60;

fw::midi::Sequence BusyPiece(double seconds) {
    fw::midi::Sequence piece;
    const int programs[] = {0, 40, 32, 73};
    for (int channel = 0; channel < 4; ++channel)
        piece.events.push_back({0, uint8_t(0xC0 | channel), uint8_t(programs[channel]), 0});
    const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int step = 0; step * 125.0 < seconds * 1000; ++step) {
        const double at = step * 125.0;
        const int key = scale[step % 8];
        piece.events.push_back({at, 0x93, uint8_t(key + 12), 90});
        if (step % 8 == 0)
            for (int channel = 0; channel < 3; ++channel)
                piece.events.push_back({at, uint8_t(0x90 | channel), uint8_t(key - 12 + 4 * channel), 80});
        piece.events.push_back({at + 120, 0x83, uint8_t(key + 12), 0});
        if (step % 8 == 7)
            for (int channel = 0; channel < 3; ++channel)
                piece.events.push_back({at + 120, uint8_t(0x80 | channel), uint8_t(scale[(step - 7) % 8] - 12 + 4 * channel), 0});
    }
    std::stable_sort(piece.events.begin(), piece.events.end(),
                     [](const fw::midi::Event& a, const fw::midi::Event& b) { return a.ms < b.ms; });
    piece.length_ms = seconds * 1000;
    return piece;
}

void BM_PrepareMidiClip(benchmark::State& state) {
    fw::midi::OfflineRenderer renderer;
    std::string error;
    if (!renderer.Open(&error, fw::midi::kSynthGain, fw::midi::kSynthPolyphony)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const fw::midi::Sequence piece = BusyPiece(kPartSeconds + 10);
    const auto part = fw::midi::PartEvents(piece, 5000, kPartSeconds * 1000);
    const uint64_t frames = uint64_t(kPartSeconds * fw::midi::kRenderRate);
    uint64_t written = 0;
    for (auto _ : state) {
        written = 0;
        renderer.Render(part, frames, [&](const int16_t* samples, size_t count) {
            benchmark::DoNotOptimize(samples);
            written += count;
            return true;
        });
    }
    state.counters["frames"] = double(written);
}
BENCHMARK(BM_PrepareMidiClip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        LimitTarget("prepare a 60 s MIDI clip, wall", "< 60 s, as fast as the synthesiser", r.RealMs("BM_PrepareMidiClip"),
                    kPartSeconds * 1000, "ms");
    });
}
