#pragma once

#include <algorithm>

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "platform/object/ref_ptr.h"

namespace fw {

// The most of `wanted` timeline frames that `clip` can grow at its end without reading past its
// media's end: the rounded limit of a speed other than 1 could let one source frame too many in.
inline int32_t FitGrowthToMedia(const Clip& clip, int32_t wanted) {
    const Asset* asset = clip.GetAsset();
    if (!asset || !asset->HasSourceTimeline() || asset->GetDuration() <= 0) return wanted;
    const int32_t source_left = asset->GetInPoint() + asset->GetDuration() - clip.GetMarkIn();
    int32_t growth = std::min<int32_t>(wanted, clip.GetAssetOutPosition() - clip.GetEnd(false));
    while (growth > -clip.GetDuration(false) && clip.UnscaleBySpeed(clip.GetDuration(false) + growth) > source_left)
        --growth;
    return growth;
}

// The most of `wanted` timeline frames that `clip` can last from its mark-in without reading past
// its media's end, at its speed.
inline int32_t FitDurationToMedia(const Clip& clip, int32_t wanted) {
    const Asset* asset = clip.GetAsset();
    if (!asset || !asset->HasSourceTimeline() || asset->GetDuration() <= 0) return wanted;
    const int32_t source_left = asset->GetInPoint() + asset->GetDuration() - clip.GetMarkIn();
    int32_t duration = wanted;
    while (duration > 1 && clip.UnscaleBySpeed(duration) > source_left) --duration;
    return duration;
}

// Gives `clip` a timeline `duration` at the speed that plays its source in it exactly; a slowed
// clip cut very short keeps one source frame.
inline void SetExactDuration(Clip& clip, Timecode duration, bool at_start) {
    clip.SetDurationExactSpeed(duration, at_start);
    if (duration > 0 && clip.GetSourceDuration() < 1) {
        clip.SetSourceDuration(1, at_start);
        clip.SetSpeed(1.0f / static_cast<float>(duration.GetValue()), false);
    }
}

// Builds one change clip of the edit journal for `target`: the members set through it, and their
// presence bits. A duration always carries the target's speed, so that the source duration it
// holds converts back to the timeline duration asked for.
class ClipChange {
public:
    explicit ClipChange(const Clip& target) : _target(target), _clip(new Clip) {}

    ClipChange& Position(Timecode position) {
        _clip->SetPosition(position);
        _flags |= Clip::kHasPosition;
        return *this;
    }
    // `duration` in timeline frames, at the speed of `speed_of` (the target by default).
    ClipChange& Duration(Timecode duration) { return Duration(duration, _target); }
    ClipChange& Duration(Timecode duration, const Clip& speed_of) {
        _clip->SetSpeed(speed_of.GetSpeed(), false);
        SetExactDuration(*_clip, duration, false);
        _flags |= Clip::kHasSourceDuration;
        _flags2 |= Clip::kSpeedChanged;
        return *this;
    }
    ClipChange& SourceDuration(Timecode duration) {
        _clip->SetSourceDuration(duration, false);
        _flags |= Clip::kHasSourceDuration;
        return *this;
    }
    ClipChange& Speed(float speed) {
        _clip->SetSpeed(speed, false);
        _flags2 |= Clip::kSpeedChanged;
        return *this;
    }
    ClipChange& MarkIn(Timecode mark_in) {
        _clip->SetRawMarkIn(mark_in);
        _flags |= Clip::kHasMarkIn;
        return *this;
    }
    // Moves the target's mark-in by `delta` timeline frames.
    ClipChange& MoveMarkIn(Timecode delta) {
        return MarkIn(_target.GetMarkIn() + _target.UnscaleBySpeed(delta));
    }
    // Moves the target's head by `delta` timeline frames (later when positive) to a timeline
    // `duration`: the mark-in and the source duration change by the same source amount, and the
    // speed follows exactly, so that the end stays on the same source frame.
    ClipChange& MoveHead(Timecode delta, Timecode duration) {
        // At least one source frame stays, whatever the rounding of a slowed clip.
        const int32_t source_delta =
            std::min<int32_t>(_target.UnscaleBySpeed(delta), _target.GetSourceDuration() - 1);
        const int32_t source = _target.GetSourceDuration() - source_delta;
        MarkIn(_target.GetMarkIn() + source_delta);
        _clip->SetSourceDuration(source, false);
        _clip->SetSpeed(duration > 0 && source > 0 ? static_cast<float>(static_cast<double>(source) / duration)
                                                   : _target.GetSpeed(),
                        false);
        _flags |= Clip::kHasSourceDuration;
        _flags2 |= Clip::kSpeedChanged;
        return *this;
    }
    ClipChange& Preroll(Timecode preroll) {
        _clip->SetPreroll(preroll);
        _flags |= Clip::kHasPreroll;
        return *this;
    }
    ClipChange& Postroll(Timecode postroll) {
        _clip->SetPostroll(postroll);
        _flags |= Clip::kHasPostroll;
        return *this;
    }
    bool IsEmpty() const { return _flags == 0 && _flags2 == 0; }

    // The change clip with its mask.
    Clip& Get() {
        _clip->SetFlags(_flags);
        _clip->SetFlags2(_flags2);
        return *_clip;
    }

private:
    const Clip& _target;
    RefPtr<Clip> _clip;
    uint32_t _flags = 0;
    uint32_t _flags2 = 0;
};

}  // namespace fw
