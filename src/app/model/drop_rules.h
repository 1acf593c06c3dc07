#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/foundation/timecode.h"

namespace fw {

class Asset;
class Clip;
class ClipList;

// Why a drop is refused or warned about: the text's resource id and the formatted text; id 0 is a
// refusal without a message.
struct DropRefusal {
    int message_id = 0;
    std::string text;
    // For a warning: the movie's one-time notice it raises (0 picture size, 1 frame rate), else -1.
    int notice = -1;
};

// Decides what each track of a movie accepts: the assets it takes, whether a dragged list may be
// dropped at a time, the warnings about material that does not match the movie, and where a drop
// time snaps to. Shared by the timeline's track windows and the insert commands; it knows no window.
// The movie view it asks about is the view state's (storyboard or not).
//
// UI thread; the movie's clip list must not change while a call runs.
class DropRules {
public:
    explicit DropRules(const ClipList& movie) : _movie(movie) {}

    // Whether `track` takes clips of `asset` (none: any asset of an unlocked track).
    bool AcceptsAsset(int32_t track, const Asset* asset) const;
    // A sound file among `dragged` of a kind that no reader takes, or holding no sound that one takes,
    // which would go into the movie and make it silent, or stay out unexplained: named, with what it
    // holds. Reads the files' headers.
    static std::optional<DropRefusal> UnreadSound(const ClipList& dragged);
    // Why `dragged` cannot be dropped on `track` at `time`, or nothing when it can.
    std::optional<DropRefusal> CanDrop(int32_t track, const ClipList& dragged, Timecode time) const;
    // A warning for a drop on a picture track (video, title or menu) whose frame rate or picture size
    // does not match the movie.
    std::optional<DropRefusal> NeedsDropWarning(int32_t track, const ClipList& dragged) const;
    // Moves a drop time to a nearby clip edge within `tolerance` frames (the timeline's five
    // pixels); true when `time` changed.
    bool SnapTime(int32_t track, Timecode& time, const ClipList& dragged, Timecode tolerance) const;

private:
    std::optional<DropRefusal> BaseCanDrop(int32_t track, const ClipList& dragged, Timecode time) const;
    std::optional<DropRefusal> VideoCanDrop(int32_t track, const ClipList& dragged, Timecode time) const;
    std::optional<DropRefusal> CheckClip(int32_t track, const Clip& clip) const;
    std::optional<DropRefusal> CheckFrameRate(const Clip& clip, const Clip& reference) const;
    std::optional<DropRefusal> CheckAspect(const Clip& clip, const Clip& reference) const;
    const Clip* FindAspectReference() const;
    bool BaseSnapTime(int32_t track, Timecode& time, const ClipList& dragged, Timecode tolerance) const;
    bool SnapToClipEdge(int32_t track, Timecode& time, const ClipList& dragged, Timecode tolerance) const;
    bool IsLocked(int32_t track) const;
    // Whether the track's kind takes clips of the asset's type, locked or not.
    bool TakesType(int32_t track, const Asset* asset) const;

    const ClipList& _movie;
};

}  // namespace fw
