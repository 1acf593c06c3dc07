#pragma once

#include <string>

#include "app/views/snapshot.h"
#include "platform/ui/wnd.h"

class CMenu;

namespace fw {

class Album;

// The cell of an album page: a window placed from the album skin that shows one item of the page
// with its thumbnail and name. A press selects (Shift extends, Ctrl toggles) and drags the selected
// items out of the library; a double click adds them to the movie. Its body lies with the albums,
// beside the pages it works; the storyboard's transition slots, which are album cells too, derive
// from it here.
class AlbumSnapshot : public Snapshot {
public:
    static constexpr int kLabelHeight = 18;

    // The page the cell belongs to; null while it has no album parent.
    Album* GetAlbum() const;
    // The clip's comment, or the asset's own text.
    std::string GetTipText() const override;
    // The thumbnail's place inside the cell: the cell's width above the name line, in 4:3; in a cell
    // more than twice as wide as high, the cell's height at its left, the name beside it.
    virtual RECT GetThumbnailRect() const;
    bool IsWide() const;
    // Appends the items of the cell's context menu to the empty popup `menu`: the scenes page's
    // scene commands (in its scene views) or the other pages' thumbnail commands, then copy and
    // "add to movie".
    virtual void BuildContextMenu(CMenu& menu);

protected:
    void OnPaint() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
};

}  // namespace fw
