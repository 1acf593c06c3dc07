// Editing speed on a long movie: an insert in the middle of Video_1, a trim of a clip's end and
// the undo of an insert, each on movies of 100 and 1,000 scenes with their sound, a transition
// after every tenth scene and a title over every fifth. Each edit records its journal, as a
// command does.
#include <benchmark/benchmark.h>

#include <string>

#include "app/model/assets/asset.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/foundation/x_mem_file.h"
#include "platform/archive/archive.h"
#include "targets.h"

namespace {

using fw::Clip;
using fw::ClipInserter;
using fw::ClipList;
using fw::RefPtr;
using fw::Timecode;

// An asset described by nothing but its type, path and length, so that a movie can be built
// without media files. Only scenes report a source timeline.
class BenchAsset : public fw::Asset {
public:
    BenchAsset(int type, const std::string& path, Timecode length) : Asset(path, 0, length), _type(type) {}
    // The copy takes _type along with the base's fields; the caller receives a new object.
    RefObject* Clone() const override { return new BenchAsset(*this); }
    int GetType() const override { return _type; }
    bool HasSourceTimeline() const override { return _type == fw::asset_type::kScene; }

private:
    int _type;
};

// length is the whole source and duration the part used. A scene of 100 from a source of 400
// starts at 50 and ends at 150, which leaves 50 unused before it and 250 after it; graphics and
// transitions start at 0.
RefPtr<Clip> MakeClip(int type, Timecode position, Timecode duration, int32_t track, const std::string& path,
                      Timecode length) {
    RefPtr<fw::Asset> asset = new BenchAsset(type, path, length);
    RefPtr<Clip> clip = new Clip(asset.Get(), position, track);
    clip->SetSourceDuration(duration, false);
    clip->SetRawMarkIn(type == fw::asset_type::kScene ? 50 : 0);
    return clip;
}

// Puts 2 clips per scene, 2 per transition and the titles into the list: 200 + 18 + 20 = 238 clips
// for 100 scenes, 2000 + 198 + 200 = 2398 for 1,000.
RefPtr<ClipList> MakeMovie(int scenes) {
    RefPtr<ClipList> movie = new ClipList;
    for (int i = 0; i < scenes; ++i) {
        const std::string path = "/media/scene" + std::to_string(i) + ".avi";
        for (const int32_t track : {fw::track::kVideo1, fw::track::kAudio1})
            movie->AddTail(MakeClip(fw::asset_type::kScene, 0, 100, track, path, 400).Get());
        // No transition follows the last scene, so each one has a scene on both sides. With 100
        // scenes they come after i = 9, 19 and so on to 89, nine on each track.
        if (i % 10 == 9 && i + 1 < scenes) {
            for (const int32_t track : {fw::track::kVideo1, fw::track::kAudio1})
                movie->AddTail(MakeClip(fw::asset_type::kTransition, 0, 20, track, "/media/dissolve", 20).Get());
        }
    }
    // Picture and sound were added in turn and are now grouped by track. Only tracks are compared,
    // so the order within a track rests on the sort being stable, as that of std::list is.
    movie->Clips().sort([](const RefPtr<Clip>& a, const RefPtr<Clip>& b) { return a->GetTrack() < b->GetTrack(); });
    // Scenes and transitions were all made at position 0 and get their times here. The titles come
    // afterwards with positions of their own: i = 5 gives 450 to 500 and i = 10 starts at 900.
    movie->FixTimes();
    // Titles lie where they were put, with gaps between them.
    for (int i = 0; i < scenes; i += 5)
        movie->InsertSorted(MakeClip(fw::asset_type::kGraphic, i * 90, 50, fw::track::kGraphic, "/media/title.png", 50).Get());
    movie->UpdateTimes();
    return movie;
}

// The material to insert: 75 units of one new file, as a picture clip and a sound clip of equal
// length.
RefPtr<ClipList> InsertList() {
    RefPtr<ClipList> insert = new ClipList;
    for (const int32_t track : {fw::track::kVideo1, fw::track::kAudio1})
        insert->AddTail(MakeClip(fw::asset_type::kScene, 0, 75, track, "/media/new.avi", 400).Get());
    insert->UpdateTimes();
    return insert;
}

// The start of the middle scene of Video_1.
Timecode MiddleCut(ClipList& movie) {
    const int video = movie.CountClips(fw::track::kVideo1, 0, 0);
    // The middle clip may be a transition. Counting them, 100 scenes make 109 clips on Video_1 and
    // index 54 is the transition after the fiftieth scene, so the loop moves on to the next one.
    // It relies on a scene following every transition.
    Clip* clip = movie.GetClipByIndex(video / 2, false);
    while (clip->IsTransition()) clip = clip->GetNextLink();
    return clip->GetStart(false);
}

// The bytes a journal takes in its archive form, as a command's checkpoint stores it.
double JournalBytes(ClipList& journal) {
    fw::XMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&journal);
    // The archive buffers its output; closing it flushes the rest into the file, without which the
    // length would come out short.
    ar.Close();
    return static_cast<double>(file.GetLength());
}

// Times the insert alone. With the clock paused the journal is measured and then used to take the
// insert back, so each pass meets the same movie and the position found before the loop stays
// valid.
void BM_Insert(benchmark::State& state) {
    RefPtr<ClipList> movie = MakeMovie(static_cast<int>(state.range(0)));
    RefPtr<ClipList> insert = InsertList();
    const Timecode at = MiddleCut(*movie);
    double bytes = 0;
    for (auto _ : state) {
        RefPtr<ClipList> journal = new ClipList;
        ClipInserter().InsertList(*movie, *insert, at, journal.Get());
        state.PauseTiming();
        bytes = JournalBytes(*journal);
        ClipInserter().RestoreClips(*movie, *journal);
        state.ResumeTiming();
    }
    state.counters["clips"] = static_cast<double>(movie->GetCount());
    state.counters["journal_bytes"] = bytes;
}

void BM_Trim(benchmark::State& state) {
    RefPtr<ClipList> movie = MakeMovie(static_cast<int>(state.range(0)));
    const int index = movie->CountClips(fw::track::kVideo1, 0, 0) / 2;
    for (auto _ : state) {
        RefPtr<ClipList> journal = new ClipList;
        // Looked up again on each pass, so no clip pointer is kept across RestoreClips, which may
        // replace clips.
        Clip* clip = movie->GetClipByIndex(index, false);
        clip->SetSelected(true);
        ClipInserter().Trim(*movie, index, clip->GetEndBeforeTransition(), 25, false, 0, journal.Get(), true);
        state.PauseTiming();
        ClipInserter().RestoreClips(*movie, *journal);
        // Selecting the clip was part of the edit's setup and is undone here, so that the next
        // pass starts without a selection.
        movie->ClearSelection();
        state.ResumeTiming();
    }
    state.counters["clips"] = static_cast<double>(movie->GetCount());
}

// The reverse of BM_Insert: the insert that fills the journal is made while the clock is paused,
// and only its undoing is timed.
void BM_Undo(benchmark::State& state) {
    RefPtr<ClipList> movie = MakeMovie(static_cast<int>(state.range(0)));
    RefPtr<ClipList> insert = InsertList();
    const Timecode at = MiddleCut(*movie);
    for (auto _ : state) {
        state.PauseTiming();
        RefPtr<ClipList> journal = new ClipList;
        ClipInserter().InsertList(*movie, *insert, at, journal.Get());
        state.ResumeTiming();
        ClipInserter().RestoreClips(*movie, *journal);
    }
    state.counters["clips"] = static_cast<double>(movie->GetCount());
}

BENCHMARK(BM_Insert)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Trim)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithTargets(argc, argv, [](const TargetResults& r) {
        for (const char* edit : {"Insert", "Trim", "Undo"}) {
            const auto many = r.RealMs(std::string("BM_") + edit + "/1000");
            const auto few = r.RealMs(std::string("BM_") + edit + "/100");
            const std::string what = std::string(edit) + " on 1,000 clips";
            // A filter on the command line can leave out either size. Without both figures, or
            // with a zero to divide by, there is no ratio to judge.
            if (!many || !few || *few <= 0) {
                PrintTarget(what, "< 20 ms, <= 15x 100 clips", "-", "-", "not run");
                continue;
            }
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, " (%.1fx)", *many / *few);
            // Both limits must hold. The movie is ten times as long, so 15x leaves some room above
            // linear growth: 1 ms on 100 and 16 ms on 1,000 is under 20 ms but still NO.
            PrintTarget(what, "< 20 ms, <= 15x 100 clips", Figure(*many, "ms") + ratio, "-",
                        *many < 20 && *many <= 15 * *few ? "yes" : "NO");
        }
    });
}
