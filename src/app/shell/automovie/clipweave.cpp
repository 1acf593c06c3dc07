/*
 * Cuts a copy of the source clips into a new movie whose scenes follow the beats of its music.
 * Make prepares the working copy, gets the beats, plans scenes section by section from the style,
 * then builds and merges the tracks. A plan is only a list of frame ranges with a speed, a filter
 * and a transition; BuildTracks turns it into clips, FitTransitions places them, and
 * FollowPictures lays the sound under them afterwards. The working list and the used source ranges
 * are shared by these steps and last for one Make.
 */
#include "app/shell/automovie/clipweave.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/albums/transition_album.h"
#include "app/effects/effect_manager.h"
#include "app/model/titler/title_modifier.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/transition.h"
#include "app/model/view_state.h"
#include "app/shell/automovie/audio_analyzer.h"
#include "app/shell/automovie/music_video_tool.h"
#include "app/uikit/library_panel.h"
#include "app/uikit/window_texts.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// Cuts and section bounds are placed with NominalFrame, while the searches in ClipweaveAlgorithm
// compare RealFrame. The two conversions of one beat need not give the same frame, so exchanging
// them can change which beat is chosen or where a scene ends.
Timecode NominalFrame(const AudioScene& beat) { return Timecode::FromSeconds(beat.time); }
Timecode RealFrame(const AudioScene& beat) { return Timecode::FromSecondsAtVideoRate(beat.time); }

// p percent of `total`, with the percent scaled by the float nearest to 0.01 in extended
// precision: 100 percent of 1000 frames is 999.
Timecode Share(int32_t percent, Timecode total) {
    constexpr float kHundredth = 0.01f;
    return Timecode(int32_t(static_cast<long double>(percent) * static_cast<long double>(kHundredth) *
                            static_cast<long double>(total.GetValue())));
}

// Null gives false, so callers can pass a missing neighbour at either end of a list without
// testing it first.
bool IsStillOrTitle(const Clip* clip) { return clip && clip->GetAssetType() == asset_type::kGraphic; }
Transition* TransitionOf(const Clip* clip) {
    return clip ? dynamic_cast<Transition*>(clip->GetAsset()) : nullptr;
}
// Clips that the maker does not count as material: transitions and disc elements.
bool IsLeftOut(const Clip& clip) {
    const int type = clip.GetAssetType();
    return type == asset_type::kTransition || type == 11 || type == asset_type::kDiscMenu ||
           type == asset_type::kDiscChapter || type == asset_type::kDiscJump;
}

// Rounds halves upwards, where a plain cast would cut the fraction off: 2.5 gives 3 and -2.5 gives
// -2.
int32_t RoundHalfUp(double value) { return int32_t(std::floor(value + 0.5)); }

void AppendClips(ClipList& target, const ClipList& source) {
    for (const auto& clip : source.Clips()) target.AddTail(clip.Get());
}

// Records how far a transition overlaps its neighbours: its start from the end of the clip before
// it, and the start of the clip after it from its own start.
void UpdateTransitionOverlap(Clip& clip, const Clip* previous, const Clip* next) {
    // An overlap shows as a negative preroll. With a clip ending at 100, a transition from 90 to
    // 110 and the next clip starting at 100, the preroll is -10 and the postroll 10. With no clip
    // before it, the preroll is the transition's own start.
    if (!clip.IsTransition()) return;
    const int32_t start = clip.GetStart(false).GetValue();
    clip.SetPreroll(previous ? start - previous->GetEnd(false).GetValue() : start);
    clip.SetPostroll(next ? next->GetStart(false).GetValue() - start : 0);
}

// A snapshot of raw pointers that holds no references: the list must keep its clips for as long as
// the snapshot is used. It lets the fitting code reach neighbours by index.
std::vector<Clip*> ClipsOf(ClipList& list) {
    std::vector<Clip*> clips;
    for (const auto& clip : list.Clips()) clips.push_back(clip.Get());
    return clips;
}

// Neighbours are taken by their order in the list, not by time. Positions must be final by now,
// since the overlaps are computed from the starts and ends as they stand.
void UpdateOverlaps(ClipList& list) {
    const std::vector<Clip*> clips = ClipsOf(list);
    for (size_t i = 0; i < clips.size(); ++i) {
        Clip* previous = i > 0 ? clips[i - 1] : nullptr;
        Clip* next = i + 1 < clips.size() ? clips[i + 1] : nullptr;
        UpdateTransitionOverlap(*clips[i], previous, next);
    }
}

}  // namespace

// A double transition lies half over the clip before it and half over the one after, so its clip
// is made twice the planned duration and the scene needs no extra material. With another kind, two
// moving clips overlap by the transition's whole length.
bool IsDoubleTransition(const Transition* transition) { return transition && transition->IsFadeBlack(); }

// ---- Planning one section --------------------------------------------------------------------------

int ClipweaveAlgorithm::StrongestBeatIn(const BeatList& beats, Timecode from, Timecode minimum, Timecode maximum) {
    // The beats must ascend in time, because the scan stops at the first one past the maximum.
    // Both bounds are included, the earlier of two equally strong beats wins, and a beat of
    // strength 0 is never chosen. The result is -1 when none qualifies.
    int best_index = -1;
    double best = 0.0;
    for (size_t i = 0; i < beats.size(); ++i) {
        const Timecode frame = RealFrame(beats[i]);
        if (frame > from + maximum) break;
        if (frame < from + minimum) continue;
        if (beats[i].strength > best) {
            best = beats[i].strength;
            best_index = int(i);
        }
    }
    return best_index;
}

int ClipweaveAlgorithm::NearestBeatIndex(const BeatList& beats, Timecode target, Timecode limit) {
    // The limit restricts the target only; the beat that is found is not compared with it.
    if (target >= limit) return -1;
    int result = -1;
    // The distance to improve on starts as that from frame 0 to the target, so a beat no nearer
    // than that is not taken. With target 100 and beats at 90, 104 and 120 the distances are 10, 4
    // and 20: the third ends the scan and the index of the second is returned.
    int32_t best = std::abs(target.GetValue());
    for (size_t i = 0; i < beats.size(); ++i) {
        const int32_t frame = RealFrame(beats[i]).GetValue();
        const int32_t distance = std::abs(frame - target.GetValue());
        if (frame < target.GetValue()) {
            if (distance < best) {
                best = distance;
                result = int(i);
            }
        } else {
            if (distance >= best) break;
            best = distance;
            result = int(i);
        }
    }
    return result;
}

void ClipweaveAlgorithm::CutAtStrongestBeats(const ClipweaveStyleSection& section, const BeatList& beats, Timecode a,
                                             Timecode b, ScenePlan& scenes, bool near_average) {
    const int32_t min = section._scene_minimum_duration.GetValue();
    const int32_t max = section._scene_maximum_duration.GetValue();
    const int32_t average = section._scene_average_duration.GetValue();
    const int32_t brk = section._scene_break_duration.GetValue();
    const int count = int(beats.size());
    // Avoids leaving a remainder too short for a scene of its own, by stretching the current scene
    // to the section's end if that stays below the maximum or exceeds it by less than the break
    // duration. With minimum 30, maximum 100, break 20, start 0, end 90 and section end 110, the
    // rest is 20 and the whole 110, so the scene runs to 110.
    const auto tail_rule = [&](int32_t start, int32_t& end) {
        const int32_t rest = b.GetValue() - end;
        const int32_t whole = (end - start) + rest;
        if (rest > 0 && rest < min && (whole < max || whole - max < brk)) end = b.GetValue();
    };
    // A beat lying on the section's start is index 0 of these beats. Since previous also begins at
    // 0, a first search that hits index 0 moves on to beat 1, or to no beat if there is no other.
    int previous = 0;
    int32_t start = a.GetValue();
    // Each round ends a scene at a later beat or at the section's end; the bound only keeps a
    // section whose rounds start over at its beginning from going on for ever.
    for (int round = 0; round <= count + 2; ++round) {
        int c = near_average ? NearestBeatIndex(beats, start + average, b) : StrongestBeatIn(beats, start, min, max);
        // The current scene starts at this beat, so ending there too would make it empty.
        if (c == previous && c >= 0) {
            ++c;
            if (c >= count) c = -1;
        }
        int32_t end = 0;
        if (c >= 1) {
            end = NominalFrame(beats[size_t(c)]).GetValue();
            tail_rule(start, end);
            if (end == b.GetValue()) c = -1;
        } else {
            // No beat after the first came out of the search. What is left becomes the closing
            // scene if it fits into the maximum duration; otherwise the beat nearest to the
            // maximum is tried.
            const int32_t rest = b.GetValue() - start;
            if (max >= rest) {
                // Nothing is left of the section: no scene, and none after.
                if (rest < 1) return;
                end = b.GetValue();
            } else {
                c = NearestBeatIndex(beats, start + max, b);
                if (c > previous) {
                    end = NominalFrame(beats[size_t(c)]).GetValue();
                    // A beat nearer to the start than the break duration would make too short a
                    // scene, so the one after it is used, or the section's end when there is none.
                    if (end - start < brk) {
                        ++c;
                        end = c < count ? NominalFrame(beats[size_t(c)]).GetValue() : b.GetValue();
                    }
                    tail_rule(start, end);
                    if (end >= b.GetValue()) {
                        end = b.GetValue();
                        c = -1;
                    }
                } else {
                    // No later beat was found near the maximum, so the whole rest becomes a single
                    // scene, which is then longer than the maximum.
                    end = b.GetValue();
                    c = -1;
                }
            }
        }
        if (end > start) {
            VideoScene scene;
            scene._start = start;
            scene._stop = end;
            scene._duration = end - start;
            scene._speed = 1.0f;
            scene._sequential = section._sequential;
            scenes.push_back(scene);
        }
        if (c < 0) return;
        if (c == 0) {
            previous = 0;
            start = a.GetValue();
        } else {
            previous = c;
            start = NominalFrame(beats[size_t(c)]).GetValue();
        }
    }
}

// Differs only in how the first candidate is picked: the beat nearest to the start plus the
// average duration, whatever its strength, instead of the strongest one between minimum and
// maximum. The rules for a short tail and a missing beat are shared.
void ClipweaveAlgorithm::CutNearAverage(const ClipweaveStyleSection& section, const BeatList& beats, Timecode a,
                                        Timecode b, ScenePlan& scenes) {
    CutAtStrongestBeats(section, beats, a, b, scenes, true);
}

void ClipweaveAlgorithm::Decorate(DecorationKind kind, ScenePlan& scenes, const ClipweaveStyleSection& section) {
    const unsigned n = unsigned(scenes.size());
    const int32_t percent = kind == kSpeed    ? section._speed_percent
                            : kind == kFilter ? section._filter_percent
                                              : section._transition_percent;
    // The division rounds down: 25 percent of 10 scenes decorates 2 of them, and 5 percent of 10
    // none.
    const unsigned k = n == 0 ? 0 : unsigned(percent) * n / 100u;
    if (k == 0) return;
    for (unsigned j = k; j >= 1; --j) {
        // When k equals n, n - j visits each scene once. Otherwise the indices are drawn at random
        // and may repeat, so fewer than k scenes can end up decorated, and a repeat overwrites the
        // earlier choice.
        const unsigned index = k == n ? n - j : unsigned(clipweave_random::Next()) % n;
        if (index >= n) continue;
        VideoScene& scene = scenes[index];
        switch (kind) {
            case kSpeed: scene._speed = section.RandomSpeed(); break;
            case kFilter: {
                const std::string name = section.RandomFilter();
                // The translated name is the one AddFilter looks up later. An empty name stays
                // empty, which AddFilter takes as no filter.
                scene._filter = name.empty() ? name : window_texts::TranslateString(name, 0);
                break;
            }
            case kTransition: {
                // The last scene of a section gets no transition, though it still uses up one of
                // the k draws. The movie's own closing transition comes from the style and is
                // added in BuildTracks.
                if (index + 1 == n) break;
                section.ChooseTransition(scene._transition_type, scene._transition_effect);
                int32_t d = section.RandomTransitionDuration().GetValue();
                // Keeps the transition at least one frame shorter than its scene: a duration of 30
                // on a scene of 25 frames becomes 24.
                if (d >= scene._duration) d = scene._duration - 1;
                scene._transition_duration = d;
                break;
            }
        }
    }
}

void ClipweaveAlgorithm::PlanSection(const ClipweaveStyleSection& section, const BeatList& beats, Timecode start,
                                     Timecode end, ScenePlan& plan) {
    // The scenes are decorated in a list of their own before they join the plan, so the
    // percentages and the rule for the last scene count within this section only. Decorate draws
    // random numbers, so changing the order of its three calls can change which scenes are hit.
    section.SeedRandom();
    ScenePlan scenes;
    if (section._algorithm == 1)
        CutNearAverage(section, beats, start, end, scenes);
    else
        CutAtStrongestBeats(section, beats, start, end, scenes);
    Decorate(kSpeed, scenes, section);
    Decorate(kFilter, scenes, section);
    Decorate(kTransition, scenes, section);
    plan.insert(plan.end(), scenes.begin(), scenes.end());
}

// ---- The maker ---------------------------------------------------------------------------------------

Clipweave::Clipweave(const ClipweaveStyle& style, const std::vector<std::string>& opening_texts,
                     const std::vector<std::string>& closing_texts, bool random_order)
    : _style(style), _opening_texts(opening_texts), _closing_texts(closing_texts), _random_order(random_order) {
    const auto any = [](const std::vector<std::string>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const std::string& line) { return !line.empty(); });
    };
    _has_opening_texts = any(_opening_texts);
    _has_closing_texts = any(_closing_texts);
}

Clipweave::~Clipweave() = default;

// Returns false for null lists and when the analysis fails or is cancelled; the result list is
// then untouched, as only MakeTracks writes to it. Each way out has to end the wait cursor and,
// once Prepare has run, drop the working list.
bool Clipweave::Make(ClipList* source, ClipList* result) {
    ViewState& view = GetViewState();
    view.BeginWaitCursor();
    if (!source || !result) {
        view.EndWaitCursor();
        return false;
    }
    _working = nullptr;
    Prepare(*source);

    RefPtr<ClipList> music = new ClipList;
    music->CopyFrom(*_working, track::kMusic, 0, 0);
    Timecode end = 0;
    // Packs the music end to end from frame 0. The beat times count from the start of this list
    // and the same list goes into the result, so cuts and sound agree. It also makes the list as
    // long as the sum of durations that Plan works with.
    for (const auto& clip : music->Clips()) {
        if (clip->GetStart(false) != end) clip->SetPosition(end);
        end = clip->GetEnd(false);
    }
    music->UpdateTimes();

    BeatList beats;
    Movie* movie = Movie::GetCurrent();
    // Stored beats are valid only for the very music they were found in, so they are reused just
    // when the packed lists are equal. That is why SetBeats gets the music along with the beats.
    if (movie && !movie->GetBeats().empty() && movie->GetAnalysedMusic() &&
        movie->GetAnalysedMusic()->Equals(*music)) {
        beats = movie->GetBeats();
    } else {
        AudioAnalyzer analyzer;
        if (!analyzer.Analyze(*music, true)) {
            view.EndWaitCursor();
            _working = nullptr;
            return false;
        }
        analyzer.GetScenes(beats);
        if (movie) {
            movie->ClearBeats();
            movie->SetBeats(beats, *music);
        }
    }
    // The progress dialog may have ended the wait cursor.
    view.BeginWaitCursor();
    MusicVideoTool::SaveCurrentMovie();

    MakeTracks(beats, *_working, *music, *result);
    _working = nullptr;
    // The used ranges are frames of the working list that has just been dropped, so they must not
    // carry over into another Make.
    _used.clear();
    view.EndWaitCursor();
    return true;
}

void Clipweave::Prepare(const ClipList& source) {
    if (!_working) _working = new ClipList;
    ClipList& working = *_working;
    working.RemoveAll();
    working.CopyFrom(source, track::kAll, 0, 0);
    working.UpdateTimes();
    // The selection serves below as the mark for deletion, so no clip may start out selected.
    working.ClearSelection();
    bool selected = false;
    for (const auto& clip : working.Clips()) {
        if (clip->GetTrack() != track::kGraphic || clip->GetAssetType() != asset_type::kDiscMenu) continue;
        // Marks the clip found on the main video and audio tracks during the disc menu's time, so
        // that a menu's background does not become material for scenes. The menu clip itself is
        // marked in the next loop.
        for (int32_t track_id : {track::kVideo1, track::kAudio1}) {
            ClipQuery query;
            query.from = clip->GetStart(false);
            query.to = clip->GetEnd(false);
            query.track_filter = track_id;
            if (Clip* covered = working.FindClip(query)) {
                covered->SetSelected(true);
                selected = true;
            }
        }
    }
    for (const auto& clip : working.Clips()) {
        const int32_t track_id = clip->GetTrack();
        if (track_id == track::kSoundEffect || track_id == track::kMenu || IsLeftOut(*clip)) {
            clip->SetSelected(true);
            selected = true;
        }
    }
    if (selected) {
        // The movie is cut to all of its music, as the tool measured it: closing the gap of a menu
        // on the main track must not take away the music that plays under the menu.
        const bool music_locked = working.IsTrackLocked(track::kMusic);
        working.SetTrackLocked(track::kMusic, true);
        ClipInserter().DeleteList(working, false, nullptr);
        working.SetTrackLocked(track::kMusic, music_locked);
    }
    working.UpdateTimes();
}

// Adds up durations without looking at positions, so gaps do not count. Plan takes the length of
// the music from here, and BuildTracks the amount of picture material.
Timecode Clipweave::GetTrackDuration(int32_t track_id) const {
    int32_t total = 0;
    if (!_working) return 0;
    for (const auto& clip : _working->Clips())
        if (clip->GetTrack() == track_id) total += clip->GetDuration(false).GetValue();
    return total;
}

Timecode Clipweave::NearestBeatFrame(const BeatList& beats, Timecode target) {
    // Starting from the distance to frame 0 means that the result is 0 when there are no beats or
    // none is nearer to the target. With target 100 and beats at 40 and 130 the result is 130. Of
    // two equally near beats the earlier is kept.
    int32_t best = std::abs(target.GetValue());
    int32_t result = 0;
    for (const AudioScene& beat : beats) {
        const int32_t frame = NominalFrame(beat).GetValue();
        const int32_t distance = std::abs(frame - target.GetValue());
        if (distance < best) {
            best = distance;
            result = frame;
        }
    }
    return result;
}

void Clipweave::CopyBeats(const BeatList& beats, Timecode from, Timecode to, BeatList& out) {
    for (const AudioScene& beat : beats) {
        // Both ends are included, so a beat on the border of two sections goes to both: it can end
        // the one and stands first in the other. The beats must ascend, as the loop stops at the
        // first one past the end.
        const Timecode frame = NominalFrame(beat);
        if (frame > to) break;
        if (frame >= from) out.push_back(beat);
    }
}

void Clipweave::Plan(const BeatList& beats, ScenePlan& plan) {
    const int n = int(_style._sections.size());
    const Timecode total = GetTrackDuration(track::kMusic);
    Timecode start = 0;
    ClipweaveAlgorithm algorithm;
    for (int i = 0; i < n; ++i) {
        const ClipweaveStyleSection& section = _style._sections[size_t(i)];
        const ClipweaveStyleSection& last = _style._sections.back();
        Timecode end;
        // The section before the last is measured back from the end of the music, to leave the
        // last one its length. With 1000 frames and a last section of 20 percent, Share gives 199
        // and the target is 801; a maximum of 150 for the last section moves the target to 850.
        if (i == n - 2 && (last._duration_percent < 100 || last._maximum_duration != 0)) {
            const Timecode x = Share(last._duration_percent, total);
            const Timecode length =
                last._maximum_duration != 0 && last._maximum_duration < x ? last._maximum_duration : x;
            end = NearestBeatFrame(beats, total - length);
        } else if (i == n - 1) {
            end = total;
        } else {
            // The other sections run forward from the previous end by their share or their
            // maximum, whichever is shorter, and not past the music. A maximum of 0 means no cap.
            // A section of 100 percent keeps its computed end instead of moving to a beat.
            const Timecode f = Share(section._duration_percent, total);
            end = start + (section._maximum_duration != 0 && section._maximum_duration < f ? section._maximum_duration : f);
            if (end > total) end = total;
            if (section._duration_percent < 100) end = NearestBeatFrame(beats, end);
        }
        BeatList section_beats;
        CopyBeats(beats, start, end, section_beats);
        algorithm.PlanSection(section, section_beats, start, end, plan);
        start = end;
    }
}

void Clipweave::PlanAndBuild(const BeatList& beats, ClipList& working, ClipList& video, ClipList& audio) {
    ScenePlan plan;
    Plan(beats, plan);
    BuildTracks(plan, working, video, audio);
}

// ---- Building the tracks -------------------------------------------------------------------------

void Clipweave::MakeTracks(const BeatList& beats, ClipList& working, ClipList& music, ClipList& result) {
    RefPtr<ClipList> video = new ClipList;
    RefPtr<ClipList> audio = new ClipList;
    PlanAndBuild(beats, working, *video, *audio);
    // The closing credits are placed by the last video clip, so they join the video before the
    // merge. The opening credits come last because they may shift the whole result, music
    // included, which keeps the cuts on their beats.
    AddClosingCredits(*video);
    ClipInserter inserter;
    inserter.MergeLists(result, *video, nullptr);
    inserter.MergeLists(result, *audio, nullptr);
    inserter.MergeLists(result, music, nullptr);
    result.UpdateTimes();
    AddOpeningCredits(result);
}

Transition* Clipweave::FindTransitionByType(int32_t type) {
    // The returned pointer is borrowed: the object belongs to the library's album or to the
    // standard catalogue, which is filled on first need and then kept. Type 0 and unknown types
    // give null, which AddTransitionClip and AddSoundTransition take as nothing to add.
    if (type == 0) return nullptr;
    if (LibraryPanel* library = GetLibraryPanel())
        if (TransitionAlbum* album = library->GetTransitionAlbum())
            if (Transition* found = album->FindByNameId(type)) return found;
    static RefPtr<ClipList> standard;
    if (!standard) {
        standard = new ClipList;
        TransitionAlbum::AddStandardCatalogue(*standard);
    }
    for (const auto& clip : standard->Clips())
        if (Transition* transition = TransitionOf(clip.Get()); transition && transition->GetNameId() == type)
            return transition;
    return nullptr;
}

RefPtr<Transition> Clipweave::CreateTransition(const VideoScene& scene) {
    // A named effect takes precedence over the type. Scenes of the same type share one transition
    // object, so what concerns a single scene, such as the duration, belongs on its clip. If the
    // effect is not found, the null result makes BuildTracks carry on without a transition.
    if (scene._transition_effect.empty()) return RefPtr<Transition>(FindTransitionByType(scene._transition_type));
    QfxManager* manager = GetQfxManager(true);
    int category = 0, effect = 0;
    std::string category_name;
    if (!manager || !manager->FindEffect(scene._transition_effect, category, category_name, effect)) return nullptr;
    return RefPtr<Transition>(new QfxTransition(category, category_name, effect, scene._transition_effect));
}

Timecode Clipweave::ChooseSourceStart(Timecode duration, Timecode source_length, Timecode position, int remaining) {
    const int32_t w = duration.GetValue(), s = source_length.GetValue();
    if (_random_order) {
        int32_t start = 0;
        // At most ten draws are made for a start that Overlaps accepts. If all of them collide,
        // the last one is returned anyway, so a nearly used-up source still yields a scene.
        for (int attempt = 0; attempt < 10; ++attempt) {
            start = int32_t(clipweave_random::Fraction() * static_cast<long double>(s - w));
            // Material shorter than the scene: it starts at the beginning, not before it.
            if (start < 0) start = 0;
            if (!Overlaps(start, w)) break;
        }
        return start;
    }
    // In source order the material left is divided evenly among the scenes still to come, and the
    // scene starts somewhere in its slot. With 10000 frames, position 4000 and 20 scenes
    // remaining, the slot is 300; a scene of 100 is moved on by a random part of 200. A slot no
    // longer than the scene leaves no room to move.
    const int32_t left = s - position.GetValue();
    const int32_t slot = remaining != 0 && left > 0 ? left / remaining : 0;
    if (slot > w)
        return position + int32_t(clipweave_random::Fraction() * static_cast<long double>(slot - w));
    return position;
}

bool Clipweave::Overlaps(Timecode start, Timecode duration) const {
    const int32_t s = start.GetValue(), e = s + duration.GetValue();
    // Tests whether either end of the range falls into a used one, bounds included: with 100 to
    // 200 used, a scene from 200 to 250 collides. Leaving at the first range that starts past the
    // end relies on the order MarkUsed keeps.
    for (const VideoScene& used : _used) {
        if (used._start > e) return false;
        if ((s >= used._start && s <= used._stop) || (e >= used._start && e <= used._stop)) return true;
    }
    return false;
}

void Clipweave::MarkUsed(Timecode start, Timecode duration) {
    // A start that is already listed is not added again, and its first length stays. New ranges go
    // in before the first later start, because Overlaps needs the list sorted.
    for (const VideoScene& used : _used)
        if (used._start == start.GetValue()) return;
    VideoScene range;
    range._start = start.GetValue();
    range._stop = start.GetValue() + duration.GetValue();
    range._duration = duration.GetValue();
    auto at = std::find_if(_used.begin(), _used.end(), [&](const VideoScene& used) { return used._start > range._start; });
    _used.insert(at, range);
}

void Clipweave::UnmarkUsed(Timecode start) {
    auto at = std::find_if(_used.begin(), _used.end(), [&](const VideoScene& used) { return used._start == start.GetValue(); });
    if (at != _used.end()) _used.erase(at);
}

Timecode Clipweave::CopySource(Timecode start, Timecode duration, ClipList& list, ClipList& video, ClipList& audio) {
    // The scene need not come from the requested start. The returned end therefore belongs to the
    // range really copied, and the caller gets the real start by subtracting the duration. If no
    // clip lies at the start, nothing is copied and the result is 0.
    int32_t b = start.GetValue();
    const int32_t c = duration.GetValue();
    Clip* p = list.FindClipAt(b, track::kVideo1);
    if (!p) return 0;
    // The scene would run past its clip, so a clip that can hold all of it is sought. For 100
    // frames from 250 in a clip from 200 to 320, the start moves back to 220. If that clip is too
    // short, the next one that is long enough is used from its beginning.
    if (p->GetEnd(false).GetValue() < b + c) {
        for (;;) {
            if (p->GetDuration(false).GetValue() >= c) {
                b = p->GetEnd(false).GetValue() - c;
                break;
            }
            Clip* next = p->GetNext(true);
            if (!next) {
                // The track has ended, so the search falls back to the first clip on it that is
                // long enough. If there is none, b keeps the requested start and the scene spans
                // several clips.
                for (const auto& clip : list.Clips())
                    if (clip->GetTrack() == track::kVideo1 && clip->GetDuration(false).GetValue() >= c) {
                        b = clip->GetStart(false).GetValue();
                        break;
                    }
                break;
            }
            if (next->GetDuration(false).GetValue() >= c) {
                b = next->GetStart(false).GetValue();
                // If the beginning of this clip collides with a used range, the loop goes on with
                // it as p, and the first test of the next round then takes its last c frames
                // instead.
                if (!Overlaps(b, c)) break;
            }
            p = next;
        }
    }
    video.CopyRange(list, b, b + c, track::kVideo1);
    audio.CopyRange(list, b, b + c, track::kAudio1);
    MarkUsed(b, c);
    return b + c;
}

void Clipweave::ApplySpeed(float speed, ClipList& list) {
    // A scene without a speed decoration carries exactly 1.0f, so comparing floats for equality
    // works here.
    if (speed == 1.0f) return;
    for (const auto& clip : list.Clips()) clip->SetSpeed(speed, true);
    list.FixTimes();
}

bool Clipweave::AddFilter(const std::string& name, ClipList& list) {
    // No filter counts as success. An unknown name returns false and leaves the clips as they
    // were; BuildTracks then goes on with the unfiltered scene.
    if (name.empty()) return true;
    EffectManager* manager = GetEffectManager();
    EffectType* type = manager ? manager->FindTypeByName(name) : nullptr;
    if (!type) return false;
    for (const auto& clip : list.Clips())
        if (EffectList* effects = clip->GetEffectList(true)) effects->Add(type, 999);
    list.FixTimes();
    return true;
}

bool Clipweave::AddTransitionClip(Transition* transition, Timecode duration, ClipList& list, bool at_end,
                                  int32_t track_id) {
    // The clip is only put at the head or tail of the list; its position is settled later by
    // FitTransitions, which goes by list order. For a double transition the duration counts per
    // side: 20 makes a clip of 40 frames.
    if (duration == 0 || !transition) return false;
    RefPtr<Clip> clip = new Clip(transition, 0, track_id);
    clip->SetDuration(IsDoubleTransition(transition) ? 2 * duration.GetValue() : duration.GetValue(), false);
    if (at_end)
        list.AddTail(clip.Get());
    else
        list.AddHead(clip.Get());
    return true;
}

bool Clipweave::AddSoundTransition(Transition* transition, Timecode duration, ClipList& list, bool at_end) {
    // The sound gets a plain fade or dissolve in place of the picture's effect, under the same
    // conditions as AddTransitionClip. This keeps the audio list in step with the video list,
    // which FollowPictures relies on when it pairs them.
    if (duration == 0 || !transition) return false;
    RefPtr<Transition> fade =
        new Transition(IsDoubleTransition(transition) ? Transition::kFadeBlack : Transition::kDissolve, 0);
    return AddTransitionClip(fade.Get(), duration, list, at_end, track::kAudio1);
}

void Clipweave::BuildTracks(const ScenePlan& plan, ClipList& working, ClipList& video, ClipList& audio) {
    const Timecode source_length = GetTrackDuration(track::kVideo1);
    Timecode position = 0;
    int remaining = int(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        VideoScene scene = plan[i];
        RefPtr<ClipList> video_piece = new ClipList;
        RefPtr<ClipList> audio_piece = new ClipList;
        RefPtr<Transition> transition = CreateTransition(scene);
        const float speed = scene._speed;
        // Frames that will overlap the next scene are taken in addition, so that the next cut
        // still falls on its beat. The last scene of the plan has no transition from Decorate and
        // needs extra frames only for the closing one.
        int32_t extra = transition && !IsDoubleTransition(transition.Get()) ? scene._transition_duration : 0;
        if (i + 1 == plan.size() && _style._video_closing_transition != 0)
            extra += _style._video_closing_transition_duration.GetValue();
        // Speed changes how much source fills the planned time: a scene of 100 frames with 20
        // extra at speed 1.5 takes 180 source frames to fill 120.
        int32_t w = RoundHalfUp(double(scene._duration + extra) * double(speed));
        Timecode start = ChooseSourceStart(w, source_length, position, remaining);
        Timecode after = CopySource(start, w, working, *video_piece, *audio_piece);
        if (transition) {
            Clip* last = video_piece->IsEmpty() ? nullptr : video_piece->Clips().back().Get();
            if (!IsDoubleTransition(transition.Get()) && IsStillOrTitle(last) && last->GetDuration(false) > extra) {
                // A still needs no extra material for the transition.
                last->SetDuration(last->GetDuration(false) - RoundHalfUp(double(extra) * double(speed)), false);
            } else if (video_piece->GetCount() >= 2 && last &&
                       last->GetDuration(false).GetValue() < scene._transition_duration) {
                // The scene ends in a clip too short for its transition: it is made again without.
                UnmarkUsed(after - w);
                video_piece->RemoveAll();
                audio_piece->RemoveAll();
                scene._transition_type = 0;
                scene._transition_effect.clear();
                scene._transition_duration = 0;
                transition = nullptr;
                w = RoundHalfUp(double(scene._duration) * double(speed));
                start = ChooseSourceStart(w, source_length, position, remaining);
                after = CopySource(start, w, working, *video_piece, *audio_piece);
            }
        }
        // In source order the next scene goes on from here; in random order ChooseSourceStart does
        // not read the position.
        position = after;
        // Speed and filter apply to each clip in the piece, so they must come before the
        // transition is added, or it would be changed as well.
        ApplySpeed(speed, *video_piece);
        ApplySpeed(speed, *audio_piece);
        AddFilter(scene._filter, *video_piece);
        AddTransitionClip(transition.Get(), scene._transition_duration, *video_piece, true, track::kVideo1);
        AddSoundTransition(transition.Get(), scene._transition_duration, *audio_piece, true);
        video_piece->UpdateTimes();
        audio_piece->UpdateTimes();
        RefPtr<ClipList> part = new ClipList;
        part->CopyRange(*video_piece, 0, video_piece->GetDuration(), track::kVideo1);
        AppendClips(video, *part);
        part->CopyRange(*audio_piece, 0, audio_piece->GetDuration(), track::kAudio1);
        AppendClips(audio, *part);
        --remaining;
    }
    // The style's opening and closing transitions go to the two ends of the finished lists, so
    // they have to be in place before the fitting. FollowPictures comes last because it copies the
    // positions that FitTransitions has settled for the video.
    Transition* opening = FindTransitionByType(_style._video_opening_transition);
    AddTransitionClip(opening, _style._video_opening_transition_duration, video, false, track::kVideo1);
    AddSoundTransition(opening, _style._video_opening_transition_duration, audio, false);
    Transition* closing = FindTransitionByType(_style._video_closing_transition);
    AddTransitionClip(closing, _style._video_closing_transition_duration, video, true, track::kVideo1);
    AddSoundTransition(closing, _style._video_closing_transition_duration, audio, true);
    FitTransitions(video);
    FollowPictures(audio, video);
}

void Clipweave::FitTransitions(ClipList& list) {
    list.UpdateTimes();
    const std::vector<Clip*> clips = ClipsOf(list);
    // Places each clip from the ones before it, which are already settled, so a single forward
    // pass is enough. List order is what counts, and the list should hold the clips of one track,
    // with each transition between the clips it joins.
    for (size_t i = 0; i < clips.size(); ++i) {
        Clip& clip = *clips[i];
        Clip* previous = i > 0 ? clips[i - 1] : nullptr;
        Transition* transition = TransitionOf(&clip);
        if (!transition) {
            if (!previous) {
                clip.SetPosition(0);
            } else if (Transition* before = TransitionOf(previous)) {
                if (IsStillOrTitle(&clip)) {
                    // A still starts where the clip before the transition ends, so the two do not
                    // overlap; with nothing ahead it starts at 0.
                    Clip* ahead = i > 1 ? clips[i - 2] : nullptr;
                    clip.SetPosition(ahead ? ahead->GetEnd(false) : Timecode(0));
                } else if (!IsDoubleTransition(before)) {
                    // The moving clip starts together with the transition. After a clip from 0 to
                    // 120 with a transition of 20, both start at 100, which uses up exactly the
                    // extra frames BuildTracks took.
                    clip.SetPosition(previous->GetStart(false));
                } else {
                    // The clip starts in the middle of the double transition, which is where the
                    // clip before it ends: with a fade from 80 to 120 it starts at 100.
                    clip.SetPosition(previous->GetEnd(false) - previous->GetDuration(false).GetValue() / 2);
                }
            } else {
                clip.SetPosition(previous->GetEnd(false));
            }
            continue;
        }
        const bool doubled = IsDoubleTransition(transition);
        Clip* next = i + 1 < clips.size() ? clips[i + 1] : nullptr;
        int32_t d = clip.GetDuration(false).GetValue();
        const auto shrink = [&](int32_t k) {
            d = k;
            clip.SetDuration(k, false);
        };
        const auto half = [&] { return d / 2; };
        int32_t start = 0;
        // An opening transition. A double one starts before 0 so that its second half covers the
        // first clip, whose start then works out at 0. Callers must expect the negative start, as
        // AddClosingCredits does.
        if (!previous) {
            if (doubled) {
                if (next && next->GetDuration(false).GetValue() - 1 < half())
                    shrink(2 * (next->GetDuration(false).GetValue() - 1));
                start = -(d / 2);
            } else {
                if (next && next->GetDuration(false).GetValue() - 1 < d) shrink(next->GetDuration(false).GetValue() - 1);
                start = 0;
            }
            clip.SetPosition(start);
            continue;
        }
        const int32_t ps = previous->GetStart(false).GetValue();
        int32_t pe = previous->GetEnd(false).GetValue();
        const int32_t pd = previous->GetDuration(false).GetValue();
        // Between two stills there is no spare material to overlap, so the transition is centred
        // on the cut. Each half is kept at least one frame shorter than the still beneath it.
        if (IsStillOrTitle(previous) && IsStillOrTitle(next)) {
            if (pd - 1 < half()) shrink(2 * (pd - 1));
            if (next->GetDuration(false).GetValue() - 1 < half()) shrink(2 * (next->GetDuration(false).GetValue() - 1));
            start = pe - d / 2;
        } else if (IsStillOrTitle(previous) && next) {
            const int32_t nd = next->GetDuration(false).GetValue();
            if (!doubled) {
                if (nd - 1 < d) shrink(nd - 1);
                // The still gives no material to the transition, so it begins at the still's end
                // and runs over the beginning of the moving clip.
                start = pe;
            } else {
                if (nd - 1 < half()) shrink(2 * (nd - 1));
                start = pe - d / 2;
            }
        } else if (IsStillOrTitle(previous)) {
            if (doubled) {
                if (pd - 1 < half()) shrink(2 * (pd - 1));
                start = pe - d / 2;
            } else {
                if (pd - 1 < d) shrink(pd - 1);
                start = pe - d;
            }
        } else {
            if (doubled) {
                if (pd - 1 < half()) shrink(2 * (pd - 1));
                start = pe - d / 2;
            } else {
                // A still does not overlap the clip before the transition, so the extra frames at
                // that clip's end are cut off. A clip of 120 frames from 0 with a transition of 20
                // is cut to 100, the transition runs from 80 to 100 and the still starts at 100.
                if (IsStillOrTitle(next)) {
                    previous->SetDuration(pd - d, false);
                    pe = previous->GetEnd(false).GetValue();
                }
                if (pd - 1 < d) shrink(pd - 1);
                start = pe - d;
            }
        }
        // A transition must not begin before the clip it leaves. One of 20 frames from 44 over a
        // clip starting at 50 loses 6 frames and runs from 50 for 14.
        if (start < ps) {
            shrink(d - (ps - start));
            start = ps;
        }
        clip.SetPosition(start);
    }
    list.UpdateTimes();
    UpdateOverlaps(list);
}

void Clipweave::FollowPictures(ClipList& audio, ClipList& video) {
    audio.UpdateTimes();
    const std::vector<Clip*> a_clips = ClipsOf(audio);
    const std::vector<Clip*> v_clips = ClipsOf(video);
    size_t ai = 0, vi = 0;
    std::vector<Clip*> removed;
    const auto is_between_stills = [&](size_t index) {
        const Clip* before = index > 0 ? v_clips[index - 1] : nullptr;
        const Clip* after = index + 1 < v_clips.size() ? v_clips[index + 1] : nullptr;
        if (before && after) return IsStillOrTitle(before) && IsStillOrTitle(after);
        const Clip* only = before ? before : after;
        return only && IsStillOrTitle(only);
    };
    // Walks both lists in parallel and gives each sound clip the place and length of its picture.
    // Stills have no partner in the audio list, so they are passed over without advancing ai; any
    // other clip that one list has and the other lacks would shift all later pairs.
    while (ai < a_clips.size() && vi < v_clips.size()) {
        Clip* v = v_clips[vi];
        if (IsStillOrTitle(v)) {
            while (vi < v_clips.size() && IsStillOrTitle(v_clips[vi])) ++vi;
            continue;
        }
        Clip* a = a_clips[ai];
        const int type = v->GetAssetType();
        // With a still on both sides, or on the only side there is, no sound exists to fade, so
        // the sound transition goes. It still takes part in the pairing here.
        if ((type == asset_type::kTransition || type == 11) && is_between_stills(vi)) removed.push_back(a);
        a->SetPosition(v->GetStart(false));
        if (a->GetDuration(false) != v->GetDuration(false)) a->SetDuration(v->GetDuration(false), false);
        ++ai;
        ++vi;
    }
    // Removal waits for the end of the walk, because a_clips holds raw pointers into the audio
    // list.
    for (Clip* clip : removed) audio.Remove(clip);
    audio.UpdateTimes();
    UpdateOverlaps(audio);
}

// ---- Credits ---------------------------------------------------------------------------------------

void Clipweave::SetTitleTexts(Clip* title, const std::vector<std::string>& texts) {
    if (texts.empty() || !title) return;
    TitleModifier modifier;
    if (!modifier.Initialize(title)) return;
    // The second argument alternates between 0 and 1 by the line's place in the texts. Empty lines
    // are skipped but still count, so in a list of first, empty, third, both remaining lines get
    // 0.
    for (size_t i = 0; i < texts.size(); ++i)
        if (!texts[i].empty()) modifier.AddLine(texts[i], int(i % 2));
    modifier.Commit();
}

int Clipweave::GetTitleFileType(Clip* title) {
    auto* graphic = title ? dynamic_cast<GraphicAsset*>(title->GetAsset()) : nullptr;
    if (!graphic || !graphic->IsTitle()) return 0;
    Titler& titler = GetTitler();
    // The titler is shared, and GetFileType reports on the file loaded last, so the lock has to
    // cover both calls. A clip that is no title and a file that fails to load both give 0.
    std::lock_guard hold(titler.GetLock());
    if (!titler.LoadFromFile(graphic->GetPath())) return 0;
    return titler.GetFileType();
}

void Clipweave::AddTitle(ClipList& list, Clip* title, const std::vector<std::string>& texts, int32_t opening_type,
                         Timecode opening_duration, int32_t closing_type, Timecode closing_duration) {
    SetTitleTexts(title, texts);
    // The title must be in the list before its transitions, which are added at the head and the
    // tail around it. They go to the title's own track, and a type of 0 adds none.
    list.AddTail(title);
    const int32_t track_id = title->GetTrack();
    AddTransitionClip(FindTransitionByType(opening_type), opening_duration, list, false, track_id);
    AddTransitionClip(FindTransitionByType(closing_type), closing_duration, list, true, track_id);
}

namespace {
RefPtr<Clip> NewTitleClip(const std::string& path, int32_t track_id, Timecode duration) {
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    RefPtr<Clip> clip = new Clip(asset.Get(), 0, track_id);
    clip->SetDuration(duration, false);
    return clip;
}
}  // namespace

void Clipweave::AddOpeningCredits(ClipList& result) {
    const std::string path = _style.GetOpeningTitlePath();
    if (path.empty() || !_has_opening_texts) return;
    const int32_t track_id = _style._opening_action != 0 ? track::kGraphic : track::kVideo1;
    RefPtr<Clip> title = NewTitleClip(path, track_id, _style._opening_credits_title_duration);
    RefPtr<ClipList> credits = new ClipList;
    AddTitle(*credits, title.Get(), _opening_texts, _style._opening_credits_opening_transition,
             _style._opening_credits_opening_transition_duration, _style._opening_credits_closing_transition,
             _style._opening_credits_closing_transition_duration);
    FitTransitions(*credits);
    if (_style._opening_action == 0) {
        // In front of the movie: everything moves back by the title's length.
        credits->UpdateTimes();
        Timecode length = 0;
        // The latest end is taken instead of the title's own, because a double closing transition
        // reaches beyond the title: a title of 100 frames with a fade from 80 to 120 moves the
        // movie by 120. The credits are merged after the shift and so stay in front.
        for (const auto& clip : credits->Clips()) length = std::max(length.GetValue(), clip->GetEnd(false).GetValue());
        result.ShiftAll(length);
    }
    ClipInserter().MergeLists(result, *credits, nullptr);
    result.UpdateTimes();
}

void Clipweave::AddClosingCredits(ClipList& video) {
    const std::string path = _style.GetClosingTitlePath();
    if (path.empty() || !_has_closing_texts) return;
    const int32_t track_id = _style._closing_action != 0 ? track::kGraphic : track::kVideo1;
    const Timecode duration = _style._closing_credits_title_duration;
    RefPtr<ClipList> credits = new ClipList;
    RefPtr<Clip> title = NewTitleClip(path, track_id, duration);
    // For this file type each pair of lines gets a title of its own, shown one after another;
    // otherwise one title takes all the lines. The clip made for the check is used again as the
    // first title, and pairs without text are left out.
    if (GetTitleFileType(title.Get()) == 1) {
        bool first = true;
        for (size_t i = 0; i < _closing_texts.size(); i += 2) {
            // An odd last line stands alone, its pair's second line empty.
            std::vector<std::string> pair = {_closing_texts[i], i + 1 < _closing_texts.size() ? _closing_texts[i + 1] : ""};
            if (pair[0].empty() && pair[1].empty()) continue;
            if (!first) title = NewTitleClip(path, track_id, duration);
            RefPtr<ClipList> part = new ClipList;
            // The opening transition comes only before the first title. Each title brings its
            // closing transition, which also joins it to the next one.
            AddTitle(*part, title.Get(), pair, first ? _style._closing_credits_opening_transition : 0,
                     first ? _style._closing_credits_opening_transition_duration : Timecode(0),
                     _style._closing_credits_closing_transition, _style._closing_credits_closing_transition_duration);
            AppendClips(*credits, *part);
            first = false;
        }
    } else {
        AddTitle(*credits, title.Get(), _closing_texts, _style._closing_credits_opening_transition,
                 _style._closing_credits_opening_transition_duration, _style._closing_credits_closing_transition,
                 _style._closing_credits_closing_transition_duration);
    }
    if (credits->IsEmpty()) return;
    FitTransitions(*credits);
    Timecode credits_end = 0;
    for (const auto& clip : credits->Clips()) credits_end = std::max(credits_end.GetValue(), clip->GetEnd(false).GetValue());
    const Clip* first_clip = credits->Clips().front().Get();
    Clip* last = video.FindLastClip(track::kAnyVideo, 0, 0);
    Timecode e = last ? last->GetEnd(false) : Timecode(0);
    bool overhang = false;
    // On the graphic track the credits lie over the movie and end with it: 300 frames of credits
    // on a movie of 3000 start at 2700. Otherwise they follow the last clip.
    if (_style._closing_action != 0) {
        e -= credits_end;
    } else if (first_clip->GetStart(false) < 0) {
        // A double opening transition starts below 0, so the shift grows by that amount and the
        // transition, not the title, begins at the movie's end. With a start of -20 and an end of
        // 3000, the fade starts at 3000 and the title at 3020.
        e += -first_clip->GetStart(false).GetValue();
        overhang = true;
    }
    credits->ShiftAll(e);
    ClipInserter().MergeLists(video, *credits, nullptr);
    if (overhang) video.FixTimes();
    video.UpdateTimes();
}

}  // namespace fw
