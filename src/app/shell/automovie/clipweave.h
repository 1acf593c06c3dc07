#pragma once

// The automatic movie maker: turns the movie's scenes into a new movie cut to the beats of its
// music in one style. A run prepares a working copy of the movie and the music with its beats, plans
// every scene of each style section (its length, transition, filter and speed), then takes for each
// planned scene a stretch of the user's video with its sound, lays the scenes end to end, fits the
// transitions, makes the sound follow the pictures and adds the opening and closing credits.
// UI thread; only the beat analysis runs on the progress dialog's worker.

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/assets/video_asset.h"
#include "app/shell/automovie/clipweave_style.h"
#include "common/interfaces/audio_scene.h"

namespace fw {

class Clip;
class ClipList;
class Transition;

using BeatList = std::vector<AudioScene>;
using ScenePlan = std::vector<VideoScene>;

// Plans the scenes of one section.
class ClipweaveAlgorithm {
public:
    virtual ~ClipweaveAlgorithm() = default;

    void PlanSection(const ClipweaveStyleSection& section, const BeatList& beats, Timecode start, Timecode end,
                     ScenePlan& plan);

    static int StrongestBeatIn(const BeatList& beats, Timecode from, Timecode minimum, Timecode maximum);
    static int NearestBeatIndex(const BeatList& beats, Timecode target, Timecode limit);
    void CutAtStrongestBeats(const ClipweaveStyleSection& section, const BeatList& beats, Timecode a, Timecode b,
                             ScenePlan& scenes, bool near_average = false);
    void CutNearAverage(const ClipweaveStyleSection& section, const BeatList& beats, Timecode a, Timecode b,
                        ScenePlan& scenes);
    enum DecorationKind { kSpeed, kFilter, kTransition };
    void Decorate(DecorationKind kind, ScenePlan& scenes, const ClipweaveStyleSection& section);
};

class Clipweave {
public:
    Clipweave(const ClipweaveStyle& style, const std::vector<std::string>& opening_texts,
              const std::vector<std::string>& closing_texts, bool random_order);
    virtual ~Clipweave();

    // One whole run; false when a list is missing or the beat analysis failed or was cancelled, and
    // then the result list is untouched.
    bool Make(ClipList* source, ClipList* result);

    // ---- The steps ---------------------------------------------------------------------------
    void Prepare(const ClipList& source);
    void PlanAndBuild(const BeatList& beats, ClipList& working, ClipList& video, ClipList& audio);
    // The plan alone, section by section.
    void Plan(const BeatList& beats, ScenePlan& plan);
    Timecode GetTrackDuration(int32_t track) const;
    static Timecode NearestBeatFrame(const BeatList& beats, Timecode target);
    static void CopyBeats(const BeatList& beats, Timecode from, Timecode to, BeatList& out);

    void MakeTracks(const BeatList& beats, ClipList& working, ClipList& music, ClipList& result);
    void BuildTracks(const ScenePlan& plan, ClipList& working, ClipList& video, ClipList& audio);
    Timecode ChooseSourceStart(Timecode duration, Timecode source_length, Timecode position, int remaining);
    bool Overlaps(Timecode start, Timecode duration) const;
    void MarkUsed(Timecode start, Timecode duration);
    void UnmarkUsed(Timecode start);
    Timecode CopySource(Timecode start, Timecode duration, ClipList& list, ClipList& video, ClipList& audio);
    RefPtr<Transition> CreateTransition(const VideoScene& scene);
    static bool AddTransitionClip(Transition* transition, Timecode duration, ClipList& list, bool at_end, int32_t track);
    static bool AddSoundTransition(Transition* transition, Timecode duration, ClipList& list, bool at_end);
    static void ApplySpeed(float speed, ClipList& list);
    static bool AddFilter(const std::string& name, ClipList& list);
    static void FitTransitions(ClipList& list);
    static void FollowPictures(ClipList& audio, ClipList& video);
    void AddOpeningCredits(ClipList& result);
    void AddClosingCredits(ClipList& video);
    void AddTitle(ClipList& list, Clip* title, const std::vector<std::string>& texts, int32_t opening_type,
                  Timecode opening_duration, int32_t closing_type, Timecode closing_duration);
    static void SetTitleTexts(Clip* title, const std::vector<std::string>& texts);
    static int GetTitleFileType(Clip* title);
    // The transition of a type number: the transition album's, else the standard one of that name.
    static Transition* FindTransitionByType(int32_t type);

    ClipList* GetWorkingList() const { return _working.Get(); }
    const std::vector<VideoScene>& GetUsedRanges() const { return _used; }
    const ClipweaveStyle& GetStyle() const { return _style; }

private:
    RefPtr<ClipList> _working;
    ClipweaveStyle _style;
    std::vector<VideoScene> _used;
    std::vector<std::string> _opening_texts;
    std::vector<std::string> _closing_texts;
    bool _has_opening_texts = false;
    bool _has_closing_texts = false;
    bool _random_order = false;
};

// A transition whose clip spans twice its set duration, the clips meeting it at its middle.
bool IsDoubleTransition(const Transition* transition);

}  // namespace fw
