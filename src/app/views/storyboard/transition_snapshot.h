#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/views/album_snapshot.h"
#include "common/bitmap/dib.h"

class CDC;

namespace fw {

class Storyboard;

// One transition as a cell: an item of the transitions page of the library, or the storyboard's
// slot between two cells. Both draw a background with the transition's own picture in it. The
// album item takes its two backgrounds (plain and selected) and its picture's place from the album
// skin, and keeps the album cell's mouse behaviour. The slot draws the storyboard's transition
// picture, framed in the selection colour while the transition is selected; a press selects the
// transition and drags the movie's selection (a copy with the control key); a double click in edit
// mode opens the transition's tool; the right button opens the transition menu. UI thread.
class TransitionSnapshot : public AlbumSnapshot {
public:
    // One entry of the transition menu: a string and a command; both 0 for a separator.
    struct MenuEntry {
        UINT text, command;
    };
    // The album skin's keys of the shared pictures.
    static constexpr uint32_t kSnapshotKey = 0xFFFF00, kPictureKey = 0xFFFF14, kSelectedKey = 0xFFFF0A;

    // An album item.
    TransitionSnapshot() = default;
    // A storyboard slot.
    explicit TransitionSnapshot(Storyboard& owner) : _owner(&owner), _in_album(false) {}

    // The album item: the album cell's window, then its picture of the picture area's size.
    bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                        uint32_t window_key, const Dib& background, UINT id) override;
    // The shared pictures of album items, taken once from the album skin.
    bool LoadSkin(Skin& skin) override;
    // The slot's window at `rect` of the storyboard, with a picture of the slot's picture area.
    bool CreateInMovie(const RECT& rect, CWnd* parent, UINT id);
    bool IsInAlbum() const { return _in_album; }

    // Where the transition's picture lies in the cell, in the cell's coordinates.
    RECT GetPictureArea() const;
    // The album item's background: the selected one while its transition is selected.
    const Dib& GetBackground() const;
    // Draws the cell into a picture of its size.
    void Paint(Dib& target);
    // The album item: its background, and the transition's picture once it is drawn.
    void PaintInAlbum(Dib& target);
    // The slot: the storyboard's background, the transition, the selection frame.
    void PaintInMovie(Dib& target);
    // The menu's entries; with `many_transitions` (more than two selected transitions) the last
    // one names them in the plural.
    static std::vector<MenuEntry> MenuEntries(bool many_transitions);
    // Whether more than two clips of the movie are selected transitions.
    static bool ManyTransitionsSelected();
    // The storyboard's renderer drew the slot's picture for a transition of this direction.
    void SetRenderedReverse(int reverse) { _drawn_reverse = reverse; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;

private:
    // Stops the player and selects the slot's clip as a click with these keys does.
    bool SelectClip(UINT flags);
    void DragSelection(UINT flags);

    Storyboard* _owner = nullptr;
    bool _in_album = true;
    Dib _image;
    std::atomic<int> _drawn_reverse{-1};
};

}  // namespace fw
