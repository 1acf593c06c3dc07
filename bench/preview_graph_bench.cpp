// How fast the preview shows the frame it was sent to after a seek, on movies of two 4-second DV
// scenes and of 10 and of 1,000 DV scenes cut from one minute of DV, and how a movie of two DV tracks
// with a dissolve, a title, their sound, a sound effect and music plays on one core: the frames the
// renderer drew and dropped in five seconds of play, and the share of the core it took.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/graph/composite_source.h"
#include "app/uikit/onscreen_target.h"
#include "app/graph/preview_graph.h"
#include "app/model/assets/wave_asset.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/model/transitions/transition.h"
#include "app/modules.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/wnd.h"
#include "support/typed_field.h"
#include "titler/control/control_module.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/title_archive.h"
#include "titler/render/renderer.h"
#include "titler/render/size_box.h"
#include "targets.h"

namespace {

constexpr int kSeconds = 60;

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("fw-bench-preview-" + std::to_string(getpid()));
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

const std::string& DvFile() {
    static const std::string file = [] {
        const auto path = Folder() / "minute.avi";
        const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=" +
                                    std::to_string(kSeconds) + " -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=" +
                                    std::to_string(kSeconds) + " -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -f avi " + path.string();
        if (std::system(command.c_str()) != 0)
            std::abort();
        return path.string();
    }();
    return file;
}

// Thirty seconds of a 44.1 kHz stereo tone at `frequency`, made once per frequency.
std::string ToneFile(int frequency) {
    const auto path = Folder() / ("tone-" + std::to_string(frequency) + ".wav");
    if (!std::filesystem::exists(path)) {
        const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                                    ":sample_rate=44100:duration=30 -ac 2 -c:a pcm_s16le " + path.string();
        if (std::system(command.c_str()) != 0)
            std::abort();
    }
    return path.string();
}

// A title of one line of white text, saved once as a title file.
const std::string& TitleFile() {
    static const std::string file = [] {
        using namespace fw::titler;
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        fw::Titler& host = fw::GetTitler();
        host.SetDisplayAspect(4.0 / 3.0);
        if (!host.Initialize())
            std::abort();
        host.Clear();
        KGEN_DOC& doc = *KiroModule::Get().PreviewDocument();
        KPTR<LOOK> look = new LOOK;
        look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10, 0, kExportThis, 0), 0);
        look->Analyse();
        fw::test::AddTypedField(doc, "Framewell", look.get(), 100, {-360, 100, 360, -100});
        const auto path = Folder() / "caption.ttl";
        if (!host.SaveToFile(path.string(), false))
            std::abort();
        host.Clear();
        SetRenderIdleSlice(50);
        return path.string();
    }();
    return file;
}

// A movie of `scenes` pieces of the minute on `track`, each `length` frames from a random place;
// with `dissolve` frames of a dissolve between the first two.
void AddScenes(fw::ClipList& movie, int track, int scenes, int length, unsigned seed, int dissolve = 0) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> mark_in(0, kSeconds * 25 - length - 1);
    fw::Timecode at = 0;
    for (int i = 0; i < scenes; ++i) {
        fw::RefPtr<fw::Clip> clip = fw::Scene::CreateClipForFile(DvFile(), track);
        if (!clip)
            std::abort();
        clip->SetRawMarkIn(mark_in(random));
        clip->SetSourceDuration(length, false);
        clip->SetPosition(at);
        movie.AddTail(clip.Get());
        at += length;
        if (i == 0 && dissolve > 0) {
            fw::RefPtr<fw::Clip> between(new fw::Clip(new fw::Transition(fw::Transition::kDissolve, 0), at, track));
            between->SetDuration(dissolve, false);
            movie.AddTail(between.Get());
        }
    }
    movie.UpdateTimes();
}

struct Player {
    Player() {
        // The fixture is made before the window layer starts, which takes over child processes.
        DvFile();
        static const bool started = fw::StartUi();
        (void)started;
        fw::RegisterShippedModules();
        fw::Timecode::SetStandardRate(true);
        window.CreateEx(0, WC_DEFAULT, "player", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0);
        preview = std::make_unique<fw::PreviewGraph>(RECT{20, 16, 380, 304}, &window);
    }
    ~Player() {
        preview.reset();
        window.DestroyWindow();
    }
    // Seeks and waits until the renderer holds the sample of that frame: it says it is at that frame,
    // and (as every frame of the test picture differs) its picture is another than before, unless
    // it was at that frame already.
    bool ShowFrame(fw::Timecode frame) {
        const std::vector<LONG> before = Picture();
        const bool there = ShownFrame() == frame;
        preview->Seek(frame, preview->GetDuration());
        const uint32_t until = fw::Clock::TickMs() + 5000;
        while (ShownFrame() != frame || (!there && Picture() == before)) {
            if (fw::Clock::TickMs() >= until)
                return false;
            fw::PumpPending();
            usleep(200);
        }
        return !Picture().empty();
    }
    // The frame whose sample the renderer holds; -1 when it holds none.
    fw::Timecode ShownFrame() {
        ComPtr<IMediaSeeking> seeking;
        LONGLONG at = 0;
        IBaseFilter* renderer = preview->GetTarget().GetRenderer().Get();
        if (!renderer || FAILED(renderer->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(seeking.GetAddressOf()))) ||
            !seeking || FAILED(seeking->GetCurrentPosition(&at)))
            return -1;
        return fw::Timecode::FromReferenceTime(at);
    }
    // The picture that the renderer shows now; empty when it shows none.
    std::vector<LONG> Picture() {
        ComPtr<IBasicVideo> video;
        preview->GetController().GetGraph().RawQueryInterface(IBasicVideo::kIid, video.ReleaseAndGetVoidAddress());
        LONG size = 0;
        if (!video || FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0)
            return {};
        std::vector<LONG> bits(size_t(size) / sizeof(LONG) + 1);
        if (FAILED(video->GetCurrentImage(&size, bits.data())))
            return {};
        return bits;
    }
    CWnd window;
    std::unique_ptr<fw::PreviewGraph> preview;
};

void Seek(benchmark::State& state) {
    Player player;
    fw::RefPtr<fw::ClipList> movie(new fw::ClipList);
    AddScenes(*movie, 0, int(state.range(0)), int(state.range(1)), 7);
    player.preview->SetClipList(movie.Get());
    if (!player.ShowFrame(0)) {
        state.SkipWithError("the preview did not build");
        return;
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> frame(0, movie->GetDuration() - 1);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!player.ShowFrame(frame(random)))
            state.SkipWithError("no frame after a seek");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (!times.empty()) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        state.counters["median_ms"] = times[times.size() / 2];
    }
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr int kPlayFrom = 100;

// Puts every thread of the process, and those it starts later, on the first core it may use.
void KeepToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed))
        ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        sched_setaffinity(pid_t(std::stol(task.path().filename().string())), sizeof one, &one);
}

void Play(benchmark::State& state) {
    KeepToOneCore();
    Player player;
    fw::RefPtr<fw::ClipList> movie(new fw::ClipList);
    // A two-second dissolve from the first scene into the second, inside the five seconds played
    // from 4 s, under a title.
    AddScenes(*movie, 0, 5, 150, 3, 50);
    AddScenes(*movie, 6, 5, 150, 5);
    fw::RefPtr<fw::Clip> title(new fw::Clip(new fw::GraphicAsset(TitleFile()), 0, fw::track::kGraphic));
    title->SetDuration(250, false);
    movie->AddTail(title.Get());
    // Beside the scenes' own sound, a sound effect and music.
    for (const auto& [track, frequency] : {std::pair{fw::kTrackSoundEffect, 440}, std::pair{fw::kTrackMusic, 660}}) {
        fw::RefPtr<fw::Clip> sound(new fw::Clip(new fw::WaveAsset(ToneFile(frequency)), 0, track));
        sound->SetDuration(750, false);
        movie->AddTail(sound.Get());
    }
    movie->FixTimes();
    player.preview->SetClipList(movie.Get());
    if (!player.ShowFrame(0)) {
        state.SkipWithError("the preview did not build");
        return;
    }
    ComPtr<IQualProp> quality;
    player.preview->GetController().GetGraph().FindFilterInterface(IQualProp::kIid, quality.ReleaseAndGetVoidAddress());
    for (auto _ : state) {
        player.ShowFrame(kPlayFrom);
        const double cpu_before = ProcessSeconds();
        const uint32_t started = fw::Clock::TickMs();
        player.preview->Play();
        const uint32_t until = started + 5000;
        // The loop sleeps between turns, so that the process's CPU time is the graph's, not the wait's.
        while (fw::Clock::TickMs() < until) {
            fw::PumpPending();
            usleep(5000);
        }
        // The renderer's counts start again when it stops: read them while it plays.
        if (quality) {
            int drawn = 0, dropped = 0;
            quality->get_FramesDrawn(&drawn);
            quality->get_FramesDroppedInRenderer(&dropped);
            state.counters["drawn"] = drawn;
            state.counters["dropped"] = dropped;
        }
        state.counters["cpu_cores"] = (ProcessSeconds() - cpu_before) / (double(fw::Clock::TickMs() - started) / 1000.0);
        player.preview->Stop();
    }
}

}  // namespace

BENCHMARK(Seek)->Args({2, 100})->Args({10, 40})->Args({1000, 40})->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(Play)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        for (const char* clips : {"2/100", "10/40", "1000/40"})
            LimitTarget(std::string("seek shows its frame, ") + std::string(clips).substr(0, std::string(clips).find('/')) +
                            " clips, median",
                        "<= 60 ms", r.Counter(std::string("Seek/") + clips, "median_ms"), 60, "ms");
        const auto dropped = r.Counter("Play", "dropped"), cores = r.Counter("Play", "cpu_cores");
        if (!dropped || !cores)
            PrintTarget("play two DV tracks, dissolve, title, 3 sounds, one core", "0 dropped, < 1 core", "-", "-", "not run");
        else
            PrintTarget("play two DV tracks, dissolve, title, 3 sounds, one core", "0 dropped, < 1 core",
                        std::to_string(int(*dropped)) + " dropped, " + Figure(*cores, "cores"), "-",
                        *dropped == 0 && *cores < 1 ? "yes" : "NO");
    });
}
