#pragma once

#include <cstdint>
#include <vector>

#include "app/views/snapshot.h"
#include "common/bitmap/dib.h"

class CDC;

namespace fw {

class Storyboard;

// The storyboard's slot of one transition between two cells: the storyboard's transition picture
// with the transition's own picture in it, framed in the selection colour while the transition is
// selected. A press selects the transition and drags the movie's selection (a copy with the control
// key); a double click in edit mode opens the transition's tool; the right button opens the
// transition menu. UI thread.
class TransitionSnapshot : public Snapshot {
public:
    // One entry of the transition menu: a string and a command; both 0 for a separator.
    struct MenuEntry {
        UINT text, command;
    };

    explicit TransitionSnapshot(Storyboard& owner) : _owner(owner) {}

    // The slot's window at `rect` of the storyboard, with a picture of the slot's picture area.
    bool CreateInMovie(const RECT& rect, CWnd* parent, UINT id);
    bool IsInAlbum() const { return _in_album; }

    // Where the transition's picture lies in the slot, in the slot's coordinates.
    RECT GetPictureArea() const;
    // Draws the slot into a picture of its size: background, the transition, the selection frame.
    void PaintInMovie(Dib& target);
    // The menu's entries; with `many_transitions` (more than two selected transitions) the last
    // one names them in the plural.
    static std::vector<MenuEntry> MenuEntries(bool many_transitions);
    // Whether more than two clips of the movie are selected transitions.
    static bool ManyTransitionsSelected();

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    // Stops the player and selects the slot's clip as a click with these keys does.
    bool SelectClip(UINT flags);
    void DragSelection(UINT flags);
    // The transition's picture, drawn again when the transition or its direction changed.
    void UpdatePicture();

    Storyboard& _owner;
    bool _in_album = true;
    Dib _image;
    const Clip* _drawn_clip = nullptr;
    int _drawn_reverse = -1;
};

}  // namespace fw
