#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/uikit/dib_button.h"
#include "app/uikit/slider.h"
#include "app/views/bgd_renderer.h"
#include "app/views/movie_view.h"
#include "app/views/timeline/time_scale.h"
#include "app/views/timeline/timeline_layout.h"
#include "common/bitmap/dib.h"
#include "resources/command_ids.h"
#include "resources/skin_ids.h"

namespace fw {

class MovieWaveformClips;
class Ruler;
class TimelineTab;
class Track;
class WaveformManager;
class WaveformTimeline;

// The multi-track movie view: one row per track under a ruler with the position marker, a
// header column of lock and mute buttons, zoom and scroll step buttons and a scroll bar. The rows
// share the ruler's horizontal scale (TimeScale), which the view state keeps for undo: scale
// changes go through ScrollTimelineCommand and ChangeTimeScaleCommand and come back here.
//
// Created once by the movie window, hidden; UI thread.
class Timeline : public MovieView, public BgdRenderer {
public:
    // The Menu row's pictures from the skin: a bar for each menu, the chapter and return markers
    // (the last of each for a selected marker), the marks over a chapter that two or three buttons
    // lead to, and where a label stands on a menu's bar, a chapter marker and a return marker.
    struct MenuRowPictures {
        static constexpr int kKinds = 6, kSelected = 5, kMenuColours = 5;
        std::array<Dib, kKinds> menu_bars, chapters, returns;
        std::array<Dib, 2> chapter_marks;
        RECT menu_label{}, chapter_label{}, return_label{};
    };

    static constexpr uint32_t kSkin = ids::kSkinTimeline;
    static constexpr UINT kControlId = 816;
    static constexpr UINT kScrollBar = 1040, kRulerId = 1430;
    static constexpr UINT kScrollLeft = 1039, kScrollRight = 1038, kZoomIn = ids::kCommandTimelineZoomIn,
                          kZoomOut = ids::kCommandTimelineZoomOut;
    static constexpr UINT kCancel = ids::kCommandLeaveFullScreen;  // cancels a drag here
    // The header's mute and lock buttons, from the first to the last.
    static constexpr UINT kMuteAudio1 = 2782, kMuteSoundEffect = 2783, kMuteMusic = 2784, kLockVideo1 = 2785,
                          kLockAudio1 = 2786, kLockVideo2 = 2787, kLockAudio2 = 2788, kMuteAudio2 = 2789,
                          kLockGraphic = 2790, kLockSoundEffect = 2791, kLockMusic = 2792;
    static constexpr int kAutoScrollMargin = 12;
    static constexpr int kAutoScrollIntervalMs = 50;

    Timeline();
    ~Timeline() override;

    // The application's timeline; with `create` the movie window makes it when it has none.
    static Timeline* GetCurrent(bool create = false);

    bool Create(UINT id, const char* window_name, CWnd* parent, int x, int y) override;
    bool InitializeSkin() override;
    uint32_t GetReferenceKey() override { return 0x00FFFF; }

    Track* GetTrackWnd(int track) const;
    // Computes the sound rows' waveforms; made with the timeline, fed the shown clips on each refresh.
    WaveformManager* GetWaveformManager() const { return _waveforms.get(); }
    // The rows' geometry as the waveforms read it.
    const WaveformTimeline& GetWaveformView() const;
    Ruler* GetRuler() const { return _ruler.get(); }
    // Background rendering planned, went on or finished a stretch (its message, passed on by the
    // player): the ruler's render bar is drawn again.
    void OnRenderProgress(WPARAM wparam, LPARAM lparam);
    TimelineTab* GetTab() const { return _tab.get(); }
    // Shows or hides the timeline and its label strip together.
    void ShowWithTabs(bool show);
    const TimeScale& Scale() const { return _scale; }
    // The ruler's render bar: the rendered part (0) and the part still to render (1), and the
    // bar's top in the ruler.
    const Dib& GetRenderBar(int part) const { return _render_bar[part & 1]; }
    int GetRenderBarOffset() const { return _render_bar_offset; }
    const MenuRowPictures& GetMenuRowPictures() const { return _menu_row; }
    // What shows through the transparent parts of a title's thumbnail on the Graphic row when the
    // thumbnail background setting is 1; 32-bit, opaque, loaded with the skin and then only read.
    const Dib& GetThumbnailBackground() const { return _thumbnail_background; }

    // ---- Scale ---------------------------------------------------------------------------------
    void SetTimeScale(double origin, double duration);
    void SetOrigin(double origin);
    void SaveTimeScale();
    double GetSavedOrigin() const { return _saved_origin; }
    double GetSavedDuration() const { return _saved_duration; }
    // The scale the view state holds (after an undoable scale command) becomes the shown one.
    void TakeViewStateScale();
    int32_t GetSnapTolerance() const { return _snap_tolerance; }
    void SetTrimming(bool on);
    bool IsTrimming() const { return _trimming; }
    double GetVisibleSpan() const;
    bool ShowsWholeMovie() const;
    double GetScrollLimit() const;
    void UpdateScrollBar();
    void ScrollLeft();
    void ScrollRight();
    void ZoomOutStep() { ZoomStep(1.1); }
    void ZoomInStep() { ZoomStep(0.9); }
    void BeginZoom();
    void ZoomBy(double factor);
    void EndZoom();
    void EnsureVisible(Timecode time);
    // Scrolls when x (Video_1 row coordinates) lies near an edge; true when the view moved.
    bool AutoScrollAtEdge(int x);

    // ---- Marker --------------------------------------------------------------------------------
    // -1: the movie's current position.
    void UpdatePositionMarker(Timecode time);
    // 0 hidden, 2 shown.
    int GetMarkerState() const;
    // The marker's x in ruler coordinates, or none.
    int GetMarkerX() const { return _marker_x; }
    bool IsRulerZooming() const;
    bool IsMarkerDragging() const;
    bool IsScrollBarDragging() const { return _scroll_bar.m_hWnd && _scroll_bar.IsDragging(); }
    // Set while a drag of clips is over one of the rows: the play position's reports then move no view.
    void SetDragOver(bool on) { _drag_over = on; }
    bool IsDragOver() const { return _drag_over; }
    // The movie's picture shape (1 wide, 0 standard); a change redraws the rows.
    int GetVideoAspect() const { return _video_aspect; }
    void SetVideoAspect(int aspect);

    // ---- Rows ----------------------------------------------------------------------------------
    bool RefreshAll();
    bool IsOverlayShown() const;
    bool IsMenuRowShown() const;
    void UpdateMenuRow();
    void UpdateOverlayRows();
    void ShowOverlayRows();
    void HideOverlayRows();
    void LayoutHeaderButtons();
    void UpdateHeaderButtons();
    void ResetScale();
    // Paints the view's background over `rect` (timeline coordinates, drawn at `at` in dc).
    void DrawBackground(CDC* dc, const RECT& rect, POINT at);
    const RECT& GetHomeRect(int track) const { return _home[track]; }
    void TrackRubberBand(Track* track, UINT flags, int x, int y);
    // Where the last press on a row was (row client coordinates, which share the ruler's x); a
    // drag of the movie's clips keeps their place relative to it.
    void SetPressPoint(POINT point) { _press_point = point; }
    POINT GetPressPoint() const { return _press_point; }
    // Where a drag over the rows would drop, or -1 when none is previewed; while one is, following
    // the play position selects nothing.
    void SetDropPosition(Timecode time) { _drop_position = time; }
    Timecode GetDropPosition() const { return _drop_position; }
    // Drop markers at x1, x2 on the drop row (and its linked partner) in the colour of `kind`
    // (0 accepted, 1 with a warning, 2 refused); the other rows show none.
    void ShowDropMarkers(int x1, int x2, int32_t track, int kind);
    void EraseDropMarkers();
    // Snaps a drop's time to the target row's clip edges or the position (else Video_1's); a video
    // clip dropped on the Graphic row while the overlay rows are hidden goes to Video_2. False when
    // nothing snapped, on a row without a window, or while Shift is held.
    bool SnapDropTime(ClipList& dragged, Timecode& time, int32_t& track);

    // ---- MovieView -----------------------------------------------------------------------------
    void ClearHighlight() override;
    Timecode SelectViaKeyboard(int32_t kind, bool extend) override;
    Timecode SelectViaMouseClick(int32_t clip_index, int32_t flags, bool preview) override;
    Timecode SelectViaRectangle(const RECT& rect, int32_t flags, bool preview) override;
    void ShowPosition(Timecode position, bool follow) override;
    void ShowClip(int32_t index) override;
    void Refresh() override;
    void RedrawChangedClips(bool mark) override;
    void RedrawClip(Clip* clip) override;
    bool CanPageForward() override;
    bool CanPageBack() override;
    void PageForward() override;
    void PageBack() override;
    RECT GetRangeRect(int32_t track, Timecode start, Timecode end) override;

    Clip* FindClipAtTime(Timecode time) const;

    // Tips: the ruler's say what lies under the pointer; the buttons' are their captions.
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;

    // Every clip's thumbnail is dropped and rendered again.
    void InvalidateThumbnails();

    // The thumbnail thread's step: makes the first missing thumbnail from the origin onward, then
    // from the start of the movie.
    bool RenderStep() override;
    // Sent by the thumbnail thread to the timeline when a clip's thumbnail is made (wparam the clip):
    // its row draws it again.
    static constexpr UINT kMsgThumbnailMade = 3091;

protected:
    void OnPaint() override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    // The ruler's tip comes from the ruler (up to 299 bytes); any other control's is the text of
    // its id.
    std::string ToolTipText(HWND control) override;
    bool LongToolTips() const override { return true; }
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    void LoadMenuRowPictures();
    void ZoomStep(double factor);
    void OnHeaderButton(UINT id);
    void PlaceRowButtons(int track, bool with_mute);
    void RefreshRows();
    // Hands the thumbnail thread the origin and each row's thumbnail size as the interface thread
    // lays them out; the thread reads no window or layout of its own.
    void PublishRenderView();

    struct RenderView {
        double origin = 0.0;
        std::array<RECT, timeline_layout::kRowCount> thumbnail_sizes{};
    };
    std::mutex _render_view_lock;
    RenderView _render_view;

    TimeScale _scale;
    double _saved_origin = 0.0, _saved_duration = TimeScale::kShortestDuration;
    int32_t _snap_tolerance = 0;
    bool _trimming = false;
    int _marker_mode = -1, _marker_x = INT32_MIN;
    POINT _press_point{};
    Timecode _drop_position = -1;

    RECT _frame{}, _ruler_rect{}, _header_column{};
    Dib _background;
    std::array<Dib, 2> _render_bar;
    int _render_bar_offset = 0;
    MenuRowPictures _menu_row;
    Dib _thumbnail_background;
    std::array<RECT, timeline_layout::kRowCount> _home{};
    std::unique_ptr<Ruler> _ruler;
    std::unique_ptr<TimelineTab> _tab;
    RECT _tab_rect{};
    std::array<std::unique_ptr<Track>, timeline_layout::kRowCount> _tracks;
    Slider _scroll_bar;
    StepButton _scroll_left, _scroll_right, _zoom_in, _zoom_out;
    struct HeaderButton {
        UINT id;
        int track;
        bool mute;
        UINT caption;
        DibButton button;
    };
    std::array<HeaderButton, 11> _header;
    int _video_aspect = 0;
    bool _drag_over = false;
    // Made last so that its worker stops before the rows it redraws go away.
    class WaveformView;
    std::unique_ptr<WaveformView> _waveform_view;
    std::unique_ptr<MovieWaveformClips> _waveform_clips;
    std::unique_ptr<WaveformManager> _waveforms;
};

}  // namespace fw
