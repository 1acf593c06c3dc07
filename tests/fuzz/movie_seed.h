#pragma once

// The seed writers' movie: scenes of one captured tape as a user puts them on the storyboard, one
// slowed and commented, one trimmed, a dissolve between the first two and music under them. The
// video need not exist: the writers store only its name.

#include <string>

#include "app/model/assets/wave_asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/transitions/transition.h"

namespace fw::fuzzing {

// A tape of `video` that starts at 00:00:40:00, with three scenes of 150 frames and two records of
// dropped frames.
inline RefPtr<SourceTape> SeedTape(const std::string& video) {
    RefPtr<SourceTape> tape = new SourceTape(video, 1000);
    tape->SetFlags(SourceTape::kPalCapture | SourceTape::kWide, true);
    RefPtr<ClipList> scenes = new ClipList;
    for (int i = 0; i < 3; ++i) {
        RefPtr<Clip> clip = new Clip(new Scene(tape.Get(), 150 * i, 150), 150 * i, 0);
        clip->SetComment("scene " + std::to_string(i + 1));
        scenes->AddTail(clip.Get());
    }
    tape->SetScenes(scenes.Get());
    auto* sync = new TapeSync;
    sync->AddRecord(100, 2);
    sync->AddRecord(320, 5);
    tape->SetTapeSync(sync);
    return tape;
}

// Fills `list` with the movie of the tape's scenes.
inline void FillSeedMovie(ClipList& list, SourceTape& tape, const std::string& music) {
    Timecode at = 0;
    int index = 0;
    for (const RefPtr<Clip>& scene : tape.GetScenes()->Clips()) {
        RefPtr<Clip> clip = scene->Clone();
        clip->SetPosition(at);
        if (index == 1) {
            clip->SetSpeed(0.5f, false);
            clip->SetComment("slowed");
        } else if (index == 2) {
            clip->SetMarkIn(20);
            clip->SetDuration(100, false);
        }
        list.AddTail(clip.Get());
        if (index == 0) {
            RefPtr<Asset> dissolve = NewDissolveTransition();
            RefPtr<Clip> transition = new Clip(dissolve.Get(), at + 130, 0);
            transition->SetDuration(20, false);
            list.AddTail(transition.Get());
        }
        at += clip->GetDuration(true);
        ++index;
    }
    RefPtr<Asset> sound = new WaveAsset(music);
    RefPtr<Clip> under = new Clip(sound.Get(), 0, 4);
    under->SetDuration(at, false);
    list.AddTail(under.Get());
    list.UpdateTimes();
}

// The seed movie in `movie`, of a video and music named in `folder`.
inline void FillSeedMovie(Movie& movie, const std::string& folder) {
    RefPtr<SourceTape> tape = SeedTape(folder + "/holiday.avi");
    FillSeedMovie(*movie.GetClipList(), *tape, folder + "/music.wav");
    tape->SetScenes(nullptr);  // the tape's scenes refer to the tape
}

}  // namespace fw::fuzzing
