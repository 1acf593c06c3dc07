#pragma once

#include <array>
#include <cstdint>
#include <vector>
#include <memory>
#include <string>

#include "app/foundation/timecode.h"
#include "common/bitmap/dib.h"
#include "app/views/timeline/track_drop_target.h"
#include "app/views/timeline/volume_changer.h"
#include "platform/ui/wnd.h"

class CMenu;

namespace fw {

class Clip;
class ClipList;
class EffectUse;
class PanList;
class Timeline;
class Trimmer;

// One row of the timeline: the clips of one track drawn to the timeline's scale. A press selects
// the clip under it or starts a trim of its edge; on empty space it clears the selection and
// seeks. A locked track refuses every edit with a message and only seeks. The kind of the row
// (video, graphic, menu, sound) decides how its clips are drawn and what it holds.
//
// Child of the timeline; UI thread.
class Track : public CWnd {
public:
    // Over a selected clip that a drag moves.
    static constexpr int kMoveCursor = 151;
    enum class Kind { kVideo, kGraphic, kMenu, kAudio, kMusic, kSoundEffect };

    Track(Timeline& timeline, int track_id);
    ~Track() override;

    BOOL Create(const RECT& rect, CWnd* parent, const char* caption);

    int GetTrackId() const { return _track_id; }
    Kind GetKind() const { return _kind; }
    Trimmer* GetTrimmer() const { return _trimmer.get(); }
    const RECT& GetLayoutRect() const { return _layout; }
    const RECT& GetHomeRect() const { return _home; }
    void SetLayout(const RECT& rect);
    void MoveTo(const RECT& rect);
    void RestoreLayout();

    // The size the row draws the clip's thumbnail at; empty for rows without thumbnails. Any thread.
    RECT GetThumbnailSize() const;
    // Thumbnail thread: makes the clip's thumbnail at `size` (the row's thumbnail size as the
    // interface thread last laid it out); false when it had one of that size already. On the
    // Graphic row a picture without alpha is keyed by its own corner colour, and the result is
    // laid over the timeline's thumbnail background or over black, as the settings say.
    bool MakeThumbnail(Clip& clip, const RECT& size);
    // Whether the row shows this clip: its own track's clips; the Menu row shows every disc menu,
    // chapter and return marker.
    bool IsOwnClip(const Clip& clip) const;
    // The clip's rectangle in client coordinates, to the nearest pixel.
    RECT GetClipRect(const Clip& clip) const;
    // The first own clip whose rectangle holds the point.
    Clip* HitTestClip(int x, int y) const;
    bool IsLocked() const;
    bool IsNearEdge(int x) const;
    bool IsMouseActionActive() const;
    void CancelMouseAction();
    void InvalidateClip(const Clip& clip);
    // Redraws the clips whose selected and drawn-selected bits differ; `apply` copies the first.
    void UpdateShownSelection(bool apply);
    void ClearShownSelection();
    // Marks the own clips that `rect` (client coordinates) meets as drawn selected; with Control
    // (key flags bit 8) against their selected bit.
    void SelectInRect(const RECT& rect, UINT flags);
    void CollectClipsInRect(const RECT& rect, std::vector<int32_t>& indexes) const;
    // The two 2-pixel drop markers at x1 and x2, drawn straight on the window in `colour`.
    void ShowDropMarkers(int x1, int x2, COLORREF colour);
    void EraseDropMarkers();
    TrackDropTarget& GetDropTarget() { return _drop; }
    VolumeChanger& GetVolumeChanger() { return _volume_changer; }
    // Whether a drop of `dragged` at `time` is taken with a warning: on the picture rows, material
    // whose frame rate or picture size does not match the movie. The warning raises the movie's
    // one-time notice, shown once the drag is over; `message` gets its text.
    bool NeedsDropWarning(Timecode time, const ClipList& dragged, std::string& message) const;
    // Whether a clip of this row other than a transition or a title covers `time`.
    bool HasClipAt(Timecode time) const;
    int TimeToX(Timecode time) const;
    Timecode XToTime(int x) const;
    // The toolbox tool a double click opens: the effects of the sound rows, the title tool on the
    // title row, the menu tool on the Menu row; 0 (the clip tool) elsewhere.
    int GetDoubleClickTool() const;
    // The cursor for the pointer at (x, y): a balance line's, a trimmable edge's, the move cursor
    // over a selected clip that can move, else 0 (the arrow).
    int CursorAt(UINT flags, int x, int y);
    // The index-th effect of the clip that shows an icon: effects with a name, each name once (a
    // speed change on a sound row shows none), or none.
    EffectUse* GetEffectAt(Clip& clip, int index) const;
    // Where icon `index` of a clip stands, from the clip's left edge along the row's bottom.
    RECT GetEffectIconRect(int index) const;
    static constexpr int kEffectIconWidth = 23, kEffectIconHeight = 18, kMostEffectIcons = 5;
    // The row's context menu resource (0: none): video 112, title 113, sound effect 114, music 115,
    // sound 116, menu 117.
    int GetContextMenuId() const;
    // Fills the popup with the row's entries; their commands go to the main window.
    void BuildContextMenu(CMenu& menu) const;
    // Where an editor opens over the clip from `start` to `end`: the row's thumbnail at `start`,
    // no wider than the range, in screen coordinates; empty on rows without thumbnails.
    RECT GetEditorRect(Timecode start, Timecode end) const;
    // The thumbnail of a clip whose scene is not captured yet, `width` x `height`: the picture
    // without its top row and left column, which stay black, in the dotted frame of the views.
    static RefPtr<Dib> OfflineThumbnail(const Dib& picture, int width, int height);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    // In edit mode: a title opens in the title editor, empty space on the title row starts a new
    // title there, anything else opens the row's tool.
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;

private:
    void DrawClips(CDC& dc, const RECT& update);
    void DrawEmpty(CDC& dc, const RECT& rect);
    int DrawOneClip(CDC& dc, Clip& clip, const RECT& stretch);
    void DrawClipEdges(CDC& dc, const Clip& clip, const RECT& rect);
    void DrawVideoClip(CDC& dc, Clip& clip, const RECT& rect);
    void DrawTransition(CDC& dc, Clip& clip, const RECT& rect);
    bool IsSoundRow() const;
    // A sound clip: hatched while its sound is not ready, its waveform, its key-frame line or, for
    // a transition, the cross-fade figure, and its comment; returns where its drawing ended.
    int DrawSoundClip(CDC& dc, Clip& clip, RECT rect, const RECT& update);
    void DrawCrossFade(CDC& dc, Clip& clip, const RECT& rect);
    // The key-frame list the row shows over the clip and its kind, or none when it stays at its
    // default there (unless the clip is selected or the row muted).
    PanList* ShownKeyFrameList(const Clip& clip, int& kind);
    COLORREF KeyFrameColour(int kind) const;
    // The clip's sound levels, one line a pixel, once the waveform worker has computed them.
    void DrawWaveform(CDC& dc, Clip& clip, const RECT& body);
    void DrawMenuItem(CDC& dc, Clip& clip, const RECT& rect);
    static void DrawMenuBar(CDC& dc, const Dib& bar, const RECT& rect);
    uint32_t BodyColour(const Clip& clip) const;
    void DrawKeyFrameLine(CDC& dc, Clip& clip, const RECT& rect, const RECT& update);
    int32_t IndexOf(const Clip* clip) const;
    // Up to five effect icons along the bottom of the clip at `left`.
    void DrawEffectIcons(CDC& dc, Clip& clip, int left);
    // Drags the selection, with the pressed clip in it, as movie clips: moved, or copied with
    // Control. A press that drags nothing selects the clip.
    void BeginClipDrag(int x, int y, Clip& clip, UINT flags);

    Timeline& _timeline;
    const int _track_id;
    const Kind _kind;
    RECT _layout{}, _home{};
    std::unique_ptr<Trimmer> _trimmer;
    bool _trimming = false;
    TrackDropTarget _drop{*this};
    std::array<RECT, 2> _markers{};
    bool _markers_shown = false;
    // A clip drawn in this paint lacks levels for what it shows: the worker is asked once, after
    // the clips are drawn.
    bool _waveforms_wanted = false;
    int _last_x = -1;
    VolumeChanger _volume_changer;
    // The cursor the pointer shows over the row (0: the arrow).
    int _cursor_id = 0;
};

}  // namespace fw
