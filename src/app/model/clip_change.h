#pragma once

#include "app/model/clip.h"
#include "platform/object/ref_ptr.h"

namespace fw {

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
        _clip->SetDurationExactSpeed(duration, false);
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
