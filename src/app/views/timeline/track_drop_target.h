#pragma once

#include "app/foundation/ref_object.h"
#include "app/model/clip_list.h"
#include "app/foundation/timecode.h"
#include "platform/ui/dataobject.h"

namespace fw {

class ClipList;
class Track;

// The clipboard format of a button dragged out of the disc-menu tool.
inline constexpr char kMenuButtonClipboardFormat[] = "KestovaMenuButton";

// Who links a dragged menu button to a time of the movie: the disc-menu tool while it exists.
class MenuButtonLinker {
public:
    virtual ~MenuButtonLinker() = default;
    virtual bool CanLinkTo(Timecode position) = 0;
    virtual void LinkToPosition(Timecode position) = 0;
};
// Null takes the linker back; the object stays the caller's.
void SetMenuButtonLinker(MenuButtonLinker* linker);
MenuButtonLinker* GetMenuButtonLinker();

// Takes album clips and the movie's own clips dragged over a timeline row: works out the drop time
// and track (a linked sound row drops on its video row; video over a hidden overlay goes to
// Video_2), snaps the time to nearby clip edges, lets the rows' rules decide, shows the two drop
// markers in the colour of the answer, and on release inserts, moves or copies as one undoable
// command. A button dragged out of the disc-menu tool is linked to the time it is dropped at.
// UI thread (the drag loop).
class TrackDropTarget : public COleDropTarget {
public:
    enum Source { kNothing = 0, kLibrary = 1, kMovie = 2, kMenuButton = 3 };

    explicit TrackDropTarget(Track& track);
    ~TrackDropTarget() override;

    DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) override;
    void OnDragLeave(CWnd* wnd) override;
    BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) override;

    // Where and what a release at x would do: the drop time and track, and the effect.
    DROPEFFECT Decide(DWORD key_state, int x, Timecode& time, int32_t& track);
    Source GetSource() const { return _source; }
    // Reads the dragged list as it would arrive in a data object; false for damaged data.
    bool ReadDraggedClips(COleDataObject& data);

private:
    DROPEFFECT Effect(DWORD key_state, Timecode time, int32_t track) const;
    // The menu button's link: copy when the disc-menu tool can link its button to the time under x.
    DROPEFFECT MenuButtonEffect(int x, Timecode& time) const;
    // How long the drop marks show the dragged material at `time`.
    int32_t DroppedLength(Timecode time) const;

    Track& _track;
    RefPtr<ClipList> _dragged;
    Source _source = kNothing;
    // An album drag holding a sound that no reader takes: the drop is let through, to tell why the
    // movie refuses it, since a drop refused while dragging never reaches the target.
    bool _unread_sound = false;
    // Added to the pointer's x to give the x where the dragged material starts.
    int _offset_x = 0;
    DROPEFFECT _last_effect = DROPEFFECT_NONE;
    int _last_marker_x = -1;
    Timecode _drop_time = -1;
    int32_t _drop_track = -1;
};

}  // namespace fw
