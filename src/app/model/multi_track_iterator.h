#pragma once

#include <memory>
#include <vector>

#include "app/model/clip_iterator.h"

namespace fw {

class ClipList;

// Walks every clip of a list across all tracks in order of start position, as one merged
// sequence over one clip iterator per track present. At equal starts the track order Menu,
// Video_1, Audio_1, Video_2, Audio_2, Graphic, Sound_Effect, Music, then the button tracks in
// ascending order decides, except that an Audio_1 transition comes before a Video_1 clip that is
// not one. The list must not change during the walk.
class MultiTrackIterator {
public:
    explicit MultiTrackIterator(ClipList& list);
    explicit MultiTrackIterator(const ClipList& list) : MultiTrackIterator(const_cast<ClipList&>(list)) {}

    // Restarts every track, then Next.
    Clip* First();
    // The next clip in time; none at the end.
    Clip* Next();

private:
    std::vector<std::unique_ptr<ClipIterator>> _tracks;
};

}  // namespace fw
