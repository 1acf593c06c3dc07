/*
 * Filters the base list walk by track. Each step moves the base iterator once, then SkipForward or
 * SkipBackward carries on in the same direction until a clip matches or the list ends. Seek and
 * Contains are built on these steps, so they move the iterator as well.
 */
#include "app/model/clip_iterator.h"

#include "app/model/clip_list.h"

namespace fw {

ClipIterator::ClipIterator(ClipList& list, int32_t track_filter)
    : CListIterator(list.Clips()), _clip_list(list), _filter(track_filter) {
    // Moves off the base iterator's own start, so that Current can be used at once.
    First();
}

ClipIterator::ClipIterator(const ClipList& list, int32_t track_filter)
    : ClipIterator(const_cast<ClipList&>(list), track_filter) {}

Clip* ClipIterator::SkipForward(Clip* clip) {
    while (clip && !clip->MatchesTrack(_filter)) clip = CListIterator::Next();
    return clip;
}

Clip* ClipIterator::SkipBackward(Clip* clip) {
    while (clip && !clip->MatchesTrack(_filter)) clip = CListIterator::Prev();
    return clip;
}

Clip* ClipIterator::First() {
    return SkipForward(CListIterator::First());
}

Clip* ClipIterator::Next() {
    return SkipForward(CListIterator::Next());
}

Clip* ClipIterator::Last() {
    return SkipBackward(CListIterator::Last());
}

Clip* ClipIterator::Prev() {
    return SkipBackward(CListIterator::Prev());
}

Clip* ClipIterator::Contains(const Clip* clip) {
    for (Clip* current = First(); current; current = Next()) {
        if (current == clip) return current;
    }
    return nullptr;
}

Clip* ClipIterator::Seek(Timecode position, int kind, int selection, int lock) {
    Clip* clip = Current();
    // Backs up until the clip before ends short of the position. With clips 0-10, 10-20 and 20-30,
    // a seek from the third to 15 steps back to the second.
    while (clip && clip->MatchesTrack(_filter)) {
        Clip* previous = clip->GetPrevious(false);
        if (!previous || (clip->GetStart(false) <= position && previous->GetEnd(false) < position)) break;
        clip = Prev();
        if (!clip) {
            clip = First();
            break;
        }
    }
    for (; clip; clip = Next()) {
        if (clip->GetStart(false) > position) return nullptr;
        if (!clip->MatchesSelection(selection) || !clip->MatchesKind(kind)) continue;
        if (lock == 1 && !_clip_list.IsTrackLocked(clip->GetTrack())) continue;
        if (lock == 2 && _clip_list.IsTrackLocked(clip->GetTrack())) continue;
        const Timecode end = clip->GetEnd(false);
        // The end is exclusive; a clip without duration is hit only at its start.
        if (position < end || (clip->GetDuration(false) == 0 && clip->GetStart(false) == position)) return clip;
    }
    return nullptr;
}

}  // namespace fw
