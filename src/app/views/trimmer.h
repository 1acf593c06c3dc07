#pragma once

#include <cstdint>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"

class CWnd;

namespace fw {

// Drags a clip edge on the timeline: trims a clip's start or end, rolls the cut between two
// selected neighbours, changes a transition's length from either side, or stretches a scene's end
// to change its speed. At the start of a drag it copies the whole clip list; every move puts that
// copy back and applies the total displacement again, so timeline and player show the result
// live; the release puts the copy back once more and runs the matching undoable command.
//
// Every track window owns one; the trimming tools own others. UI thread; the clip list is changed
// under the movie's lock.
class Trimmer {
public:
    enum Mode {
        kIdle = 0,
        kTrimStart = 1,
        kTrimEnd = 2,
        kRollStart = 3,
        kRollEnd = 4,
        kTransitionStart = 5,
        kTransitionEnd = 6,
        kSpeed = 8,
    };
    // Cursor ids of GetCursorId.
    static constexpr int kNoTrimCursor = 151;

    Trimmer();
    virtual ~Trimmer();
    Trimmer(const Trimmer&) = delete;
    Trimmer& operator=(const Trimmer&) = delete;

    void SetTrackWnd(CWnd* track, int track_height) { _track = track, _track_height = track_height; }
    void SetPartnerTrackWnd(CWnd* partner) { _partner_track = partner; }

    // Whether a press at x on `clip` (or the selected neighbour it stands for) would trim; it
    // prepares the trim without starting it.
    bool CanTrimAt(Clip* clip, UINT flags, int x, int y);
    // Starts the drag and moves the edge to x at once; false when no edge is there.
    bool BeginTrimAt(Clip* clip, UINT flags, int x, int y);
    void TrackTo(UINT flags, int x, int y);
    // The release: runs the command for the final displacement, none when it is 0.
    void EndTrim();
    // Cancels: the list goes back to where it was.
    void Clear();
    bool IsActive() const { return _clip && _mode != kIdle; }
    int GetCursorId(int x, bool use_position);

    // The trimming tools: start a drag of the start (mode 1) or end (2) of `clip`.
    void StartFromTool(Clip* clip, int mode);
    // Moves the edge to `position`; whether anything changed.
    bool Trim(Timecode position);
    Timecode GetEdgePosition() const { return _edge_origin; }
    Clip* GetClip() const { return _clip.Get(); }

    int GetMode() const { return _mode; }
    Timecode GetMinimum() const { return _minimum; }
    Timecode GetMaximum() const { return _maximum; }
    // The edge position that snapping makes of `position`: the nearest clip edge (as it was before
    // the drag) within the tolerance and the limits; Shift turns it off.
    Timecode Snap(Timecode position);

protected:
    // The timeline's scale; a test stands in for the timeline here.
    virtual int TimeToX(Timecode time) const;
    virtual Timecode XToTimeUnclamped(int x) const;
    virtual Timecode SnapTolerance() const;
    virtual bool ShiftHeld() const;
    virtual bool CtrlHeld() const;
    // The player shows the frame of `clip` at `offset` from its start in its video window while the
    // edge moves; the drag's end gives the window back.
    virtual void ShowEdgeFrame(Clip& clip, Timecode offset);
    virtual void HideEdgeFrame();

private:
    Clip* PickClip(Clip* clip, int x) const;
    void HitTest(Clip* clip, int x);
    void ComputeLimits(Clip& clip);
    void BeginTrim(Clip* clip, bool interactive);
    void DeselectOthers(Clip& clip);
    void ApplyLiveChange(ClipList& list);
    float SpeedFor(const Clip& clip) const;
    Timecode MaxTransitionDuration(const Clip& transition) const;
    void SaveTimes();
    void Reset();
    // The frame that shows where the moved edge now lies: the clip and the offset into it.
    void ShowEdge(ClipList& list);
    // The open trimming tool shows the clip as it now is and lets go of this trimmer.
    void RefreshTool();

    CWnd* _track = nullptr;
    CWnd* _partner_track = nullptr;
    int _track_height = 0;
    Timecode _edge_origin = -1;
    Timecode _last_position = -1;
    Timecode _delta = 0;
    Timecode _initial_start = 0, _initial_end = 0;
    int _mode = kIdle;
    RefPtr<Clip> _clip;
    int32_t _clip_index = -1;
    float _speed_override = 0.0f;
    Timecode _maximum = 0, _minimum = 0;
    RefPtr<ClipList> _saved;
    bool _modified = false;
    bool _interactive = false;
    // The drag is driven by a trimming tool (StartFromTool), not by the pointer on the timeline.
    bool _from_tool = false;
    // The player's video window while it shows the edge frame.
    CWnd* _preview_window = nullptr;
};

}  // namespace fw
