#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/bitmap/dib.h"
#include "platform/object/ref_ptr.h"
#include "platform/ui/wnd.h"

namespace fw {

class Clip;
class ClipList;
class Skin;

// A small child window that shows one clip as a cell: a clip of the storyboard or an item of an
// album page. The owner places the cell, hands it the clip it shows and renders the cell's
// thumbnail on its background thread; drawing is the derived cell's.
//
// UI thread. The owner's renderer reads the clip and fills the thumbnail under the owner's cell
// lock: it takes references to both, so that a new clip or buffer cannot be freed under it.
class Snapshot : public CWnd {
public:
    Snapshot();
    ~Snapshot() override;

    // Creates (when needed) and places the cell at the rectangle of `reference_key` in the skin's
    // layer `reference`, moved into the parent by minus the top-left corner of the skin's
    // window-reference rectangle `window_key` (taken once, for all cells); keeps the part of
    // `background` (the parent's picture) under the cell. False when the skin is not loaded or the
    // window cannot be made.
    virtual bool CreateFromSkin(CWnd* parent, Skin& skin, const std::string& reference, uint32_t reference_key,
                                uint32_t window_key, const Dib& background, UINT id);
    // The window only, visible, at `rect` of `parent`.
    virtual bool CreateCellWindow(const RECT& rect, CWnd* parent, UINT id);
    // The text of the cell's tool tip: the display comment and the duration; empty without clip.
    virtual bool LoadSkin(Skin&) { return true; }
    virtual std::string GetTipText() const;
    // A new buffer of the rectangle's size, filled from the clip's cached thumbnail.
    virtual void RenderFromClip(const RECT& rect);
    // The same, a picture with transparency laid over `under` first (a picture of the buffer's
    // size), so that what shows through is `under` and not the picture's own colour.
    void RenderFromClipOver(const RECT& rect, const Dib& under);
    bool HasThumbnailBuffer() const;
    // 0: the thumbnail is not rendered yet; 1: rendered.
    int GetState() const { return _state; }
    void SetState(int state, bool redraw);
    // No reference is added: the owner holds its cell lock while it uses the buffer.
    Dib* GetThumbnailBuffer() const { return _thumbnail.Get(); }
    RefPtr<Dib> GetThumbnailReference() const { return _thumbnail; }
    // A finished picture of the buffer's size takes the buffer's place.
    void ReplaceThumbnail(Dib* picture) { _thumbnail = picture; }
    // Whether the window's screen rectangle meets `screen_rect`.
    virtual bool Intersects(const RECT& screen_rect) const;

    RefPtr<Clip> GetItem() const;
    Clip* GetClip() const { return _clip.Get(); }
    int32_t GetIndex() const { return _index; }
    // The clip at `index` of `list`, counting every clip; none past its end. A changed clip makes
    // the thumbnail stale.
    void SetClip(int32_t index, const ClipList& list);
    void ClearClip();
    bool IsSelected() const;
    bool IsDrawnSelected() const;
    // The rubber band's step: the cell draws itself selected when the band (screen coordinates)
    // meets it; with the control key it toggles its real selection instead.
    void UpdateDrawnSelection(const RECT& screen_rect, UINT key_flags);

    // The aspect of the thumbnail (0: 4:3, 1: 16:9) of cells that draw one of either.
    virtual void SetAspect(int) {}
    virtual int GetAspect() const { return 0; }
    // The play-position bar is drawn again.
    virtual void InvalidatePositionBar() {}

    // Whether the item is a graphic over a video background, which its cell marks.
    void UpdateMotionMark();
    bool GetMotionBackground() const { return _motion_background; }

    bool GetInUse() const { return _in_use; }
    void SetInUse(bool in_use) { _in_use = in_use; }
    bool GetInUseShown() const { return _in_use_shown; }
    void SetInUseShown(bool shown) { _in_use_shown = shown; }

    // Whether the clip is a scene of a source that is not captured yet.
    static bool IsOffline(const Clip& clip);
    // The dotted frame round a clip whose source is not captured yet, drawn into `image` at `rect`.
    static void DrawProxyFrame(Dib& image, const RECT& rect);
    static POINT& OriginOffset();

protected:
    // Over the cell itself the program's move cursor shows; its child windows choose their own.
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

    Dib _background;
    RefPtr<Dib> _thumbnail;
    RefPtr<Clip> _clip;
    std::atomic<int> _state{0};
    int32_t _index = -1;
    bool _in_use_shown = false;
    bool _in_use = false;
    bool _motion_background = false;
};

}  // namespace fw
