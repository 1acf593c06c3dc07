// Multiplexing ten minutes of PAL MPEG-2 video with AC-3 sound into a DVD title through the authoring
// engine's project and the DVD multiplexer, beside ffmpeg's stream copy into its own DVD program
// stream, and the share of the input bytes that the multiplexer reads.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>

#include "disc/author/project.h"
#include "disc/mux/mux_steps.h"
#include "bench_files.h"
#include "targets.h"

namespace {

constexpr int kSeconds = 600;

const std::filesystem::path& Folder() { return BenchFolder("dvd"); }

struct Streams {
    std::filesystem::path video, audio;
};

// Ten minutes at 6 Mbit/s, a sequence header before every GOP of 12, and 448 kbit/s AC-3.
const Streams& Inputs() {
    // Made on the first call and used by both benchmarks, so the multiplexer and ffmpeg get the
    // same two files.
    static const Streams streams = [] {
        Streams s{Folder() / "title.m2v", Folder() / "title.ac3"};
        const std::string duration = std::to_string(kSeconds);
        RunOrAbort("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" + duration +
            " -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -g 12 -bf 2 -f mpeg2video " + s.video.string());
        RunOrAbort("ffmpeg -v error -y -f lavfi -i sine=sample_rate=48000:duration=" + duration +
            " -ac 2 -c:a ac3 -b:a 448k " + s.audio.string());
        return s;
    }();
    return streams;
}

void BM_MultiplexDvdTitle(benchmark::State& state) {
    const Streams& in = Inputs();
    // The bytes of both elementary streams, the divisor of read_share below.
    const uint64_t input = std::filesystem::file_size(in.video) + std::filesystem::file_size(in.audio);
    double share = 0;
    const auto root = Folder() / "disc";
    std::filesystem::create_directories(root);
    // Each run replaces the last one's files, as ffmpeg's -y replaces its output.
    for (auto _ : state) {
        // The project is built anew for every iteration. Filling in these few structures is timed
        // too, but it is small beside ten minutes of video.
        fw::CDiscAuth_Project engine;
        engine.root_path = root.string();
        auto vts = std::make_unique<fw::CDiscAuth_VTS>();
        vts->has_titles = 1;
        auto vob = std::make_unique<fw::CDiscAuth_VOB>();
        // The VOB's id and the cell id below are both 1, as are the two numbers of the cell in the
        // program chain. Keep them in step when changing one.
        vob->id = 1;
        vob->video = std::make_unique<fw::CDiscAuth_Video>();
        vob->video->path = in.video.string();
        fw::CDiscAuth_AudioGroup group;
        group.audios.emplace_back();
        group.audios[0].path = in.audio.string();
        vob->audio_groups.push_back(group);
        vob->cell_refs.emplace_back();
        vob->cell_refs[0].cell_id = 1;
        // The VOB is complete by now, because this moves it into the title set and the local
        // pointer is null afterwards. The title set is moved into the project in the same way.
        vts->title_vobs.emplace_back();
        vts->title_vobs[0].vobs.push_back(std::move(vob));
        fw::CDiscAuth_PGC pgc;
        pgc.programs.emplace_back();
        pgc.programs[0].cells.push_back({1, 1});
        vts->titles.emplace_back();
        vts->titles[0].pgcs.push_back(pgc);
        engine.vts.push_back(std::move(vts));
        fw::MuxContext ctx;
        fw::MuxVolume volume;
        // The order matters: the volume structure is made first and the multiplexer then works
        // from the same context and volume. Both return 0 on failure, and the multiplexer is not
        // started when the first step fails.
        if (fw::MakeVolumeStructure(ctx, volume, engine) == 0 || fw::RunMultiplexer(ctx, volume, engine) == 0) {
            state.SkipWithError("the multiplexer failed");
            return;
        }
        // Reached only after a successful run, with the context that the multiplexer used.
        fw::CloseVOSInfoFile(ctx);
        // The context is new in each iteration, so this is the share of the last run and not a
        // sum. Reading every input byte once gives 1.0; a separate pass over the whole input
        // before multiplexing would give 2.0.
        share = static_cast<double>(ctx.input_read) / static_cast<double>(input);
    }
    state.counters["read_share"] = share;
}
BENCHMARK(BM_MultiplexDvdTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegDvdCopy(benchmark::State& state) {
    const Streams& in = Inputs();
    for (auto _ : state) {
        // Both maps are needed to take every stream of both files. With -c copy nothing is encoded
        // again, so this too is multiplexing alone.
        RunOrAbort("ffmpeg -v error -y -i " + in.video.string() + " -i " + in.audio.string() + " -map 0 -map 1 -c copy -f dvd " +
            (Folder() / "ffmpeg.vob").string());
    }
}
BENCHMARK(BM_FfmpegDvdCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        RatioTarget("multiplex a 10-minute PAL title with AC-3", "<= ffmpeg -c copy -f dvd",
                    r.RealMs("BM_MultiplexDvdTitle"), r.RealMs("BM_FfmpegDvdCopy"), 1.0, "ms");
        const auto share = r.Counter("BM_MultiplexDvdTitle", "read_share");
        // The margin above 1 allows a few bytes to be read twice: on 480 MB of input, 0.0001 is 48
        // kB.
        LimitTarget("input bytes read per input byte", "each byte once", share, 1.0001, "x");
    });
}
