#pragma once

#include <array>
#include <cstdint>

#include "app/foundation/timecode.h"
#include "app/model/graphic_asset.h"
#include "app/uikit/dib_button.h"
#include "app/views/snapshot.h"
#include "common/bitmap/dib.h"

class CDC;
class CMenu;

namespace fw {

class SnapshotView;
class Storyboard;

// The cell of one clip of the movie in a snapshot view: in the storyboard, the storyboard's frame
// picture with the clip's thumbnail in it and, for a clip under a title, the title drawn over the
// thumbnail, and a strip with the clip's number, which on the drawn-selected clip that holds the
// play position becomes a progress bar; the text list's rows draw text instead. A click selects
// clips of the movie, a drag moves them inside the movie (copies them with the control key), a
// double click opens the title editor or the toolbox, a middle click plays, the right button opens
// the clip menu. The storyboard owns the skin pictures that its cells share. UI thread.
class ClipSnapshot : public Snapshot {
public:
    // The clip menus by what lies under the pointer.
    static constexpr int kClipMenu = 109, kTitleMenu = 110, kSoundEffectMenu = 111, kMusicMenu = 108;
    static constexpr UINT kTitleButton = 2205, kSoundEffectButton = 2206, kMusicButton = 2207;

    explicit ClipSnapshot(SnapshotView& owner) : _owner(owner) {}

    // The window and an empty thumbnail buffer of the thumbnail rectangle's size.
    bool CreateWithThumbnail(const RECT& rect, CWnd* parent, UINT id, const RECT& thumbnail);
    // `number` is the clip's number in the view, from 0.
    void SetClipAndNumber(int32_t index, int32_t number, const ClipList& list);
    void ClearClipAndNumber();
    int32_t GetNumber() const { return _number; }
    // Cell coordinates; a title clip opened in the title editor takes it as its edit rectangle.
    void SetEditRect(const RECT& rect) { _edit_rect = rect; }
    const RECT& GetEditRect() const { return _edit_rect; }

    // The title clip that lies over the clip: on the Graphic track, a picture or title starting
    // inside the clip's span, else one overlapping it. Null without clip or title.
    RefPtr<Clip> GetTitleClip() const;
    RefPtr<GraphicAsset> GetTitleAsset() const;
    // A sound effect or music starts inside the clip's span.
    bool HasSoundEffect() const;
    bool HasMusic() const;
    static Clip* FindTitleOver(const ClipList& list, const Clip& clip);

    // Where paste and insert go: to the title over the clip on the Graphic track, else to the
    // clip's start on the main track; without a clip to the play position.
    virtual void SetInsertTarget();
    // The visible indicator button (title, sound effect, music) under a screen point, else the
    // cell itself.
    CWnd* ChildAt(POINT screen_point);
    // Shows the indicator button of each of a title over the clip, a sound effect and music under
    // it, making it the first time it is needed, and hides the others. Their clicks do nothing.
    void UpdateIndicatorButtons();
    // The tip of an indicator button; empty for any other control id.
    static std::string IndicatorTip(int id);
    // The menu for what lies under a screen point.
    int MenuKindAt(POINT screen_point);
    // Fills `menu` with the entries of the menu `kind` for `clip`.
    static void BuildClipMenu(CMenu& menu, int kind, const Clip* clip);

    // The clip's cached picture that the cell's thumbnail was drawn from. A clip that drops its
    // picture (its asset changed) or holds another one makes the thumbnail stale: the cell is then
    // drawn again.
    void SetDrawnFrom(RefPtr<Dib> source) { _drawn_from = std::move(source); }
    void ForgetChangedThumbnail();

    bool IsComposedUpToDate(const Dib* thumbnail);
    void ComposeImage(const RefPtr<Dib>& thumbnail);
    // The progress bar's width in pixels at `position`; 0 when it is not drawn.
    int PlayPositionWidth(Timecode position) const;
    const Dib& GetImage() const { return _image; }
    const GraphicAsset* GetComposedTitle() const { return _title.Get(); }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    // The indicator buttons' clicks do nothing.
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    SnapshotView& _owner;
    int32_t _number = -1;

private:
    // The storyboard whose pictures the cell draws with; null in the text list.
    Storyboard* Board() const;
    void DrawNumber(CDC& dc, POINT centre);
    void DrawPlayPosition(CDC& dc);

    RECT _edit_rect{};
    // Title, sound effect and music, in the order they are tested under the pointer.
    std::array<DibButton, 3> _indicators;
    RefPtr<GraphicAsset> _title;
    RefPtr<Dib> _drawn_from;
    Dib _image;
    bool _composed = false;
    int _composed_selected = -1;
    // The thumbnail the picture was composed with, held so that a new one drawn later can never
    // take its place in memory and pass for it; a new one composes again, and so does the drawn
    // one when the picture was composed while it was still waiting.
    RefPtr<Dib> _composed_thumbnail;
    bool _composed_waiting = false;
};

}  // namespace fw
