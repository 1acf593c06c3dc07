/*
 * Merges the clips of several tracks into one sequence by start time, holding one iterator per
 * track and advancing just the one whose clip was handed out. The constructor lays the iterators
 * down in tie-break order, and Next depends on that order.
 */
#include "app/model/multi_track_iterator.h"

#include <set>

#include "app/model/clip_list.h"

namespace fw {

namespace {

constexpr int32_t kFixedOrder[] = {track::kMenu,   track::kVideo1,  track::kAudio1,      track::kVideo2,
                                   track::kAudio2, track::kGraphic, track::kSoundEffect, track::kMusic};

}  // namespace

MultiTrackIterator::MultiTrackIterator(ClipList& list) {
    for (int32_t id : kFixedOrder) {
        if (list.FindFirstClip(id, 0, 0)) _tracks.push_back(std::make_unique<ClipIterator>(list, id));
    }
    // Every button track present gets its iterator, in ascending order, however the list holds them.
    std::set<int32_t> buttons;
    for (const auto& clip : list.Clips()) {
        if (track::IsButtonTrack(clip->GetTrack())) buttons.insert(clip->GetTrack());
    }
    for (int32_t id : buttons) _tracks.push_back(std::make_unique<ClipIterator>(list, id));
}

Clip* MultiTrackIterator::First() {
    for (auto& track : _tracks) track->First();
    return Next();
}

Clip* MultiTrackIterator::Next() {
    ClipIterator* from = nullptr;
    Clip* candidate = nullptr;
    for (auto& track : _tracks) {
        Clip* clip = track->Current();
        if (!clip) continue;
        // The strict comparison lets the earlier track keep a tie, so the order of _tracks
        // decides. The exception below works because Video_1 is examined before Audio_1.
        bool better = !candidate || clip->GetStart(false) < candidate->GetStart(false);
        if (!better && clip->GetStart(false) == candidate->GetStart(false)) {
            better = candidate->GetTrack() == track::kVideo1 && !candidate->MatchesKind(asset_type::kTransition) &&
                     clip->GetTrack() == track::kAudio1 && clip->MatchesKind(asset_type::kTransition);
        }
        if (better) {
            candidate = clip;
            from = track.get();
        }
    }
    // Only the winner moves on; the other tracks offer the same clip again next time. At the end
    // nothing moves and null is returned.
    if (from) from->Next();
    return candidate;
}

}  // namespace fw
