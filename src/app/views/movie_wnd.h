#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/notifier.h"
#include "app/foundation/timecode.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/tip_text.h"
#include "app/uikit/x_static.h"
#include "resources/skin_ids.h"

namespace fw {

class Clip;
class ClipList;
class MovieView;

// The lower half of the edit screen: one of the three views of the movie (storyboard, timeline,
// text list), its view, split, delete and toolbox buttons and a one-line status text. It is the
// command target of the movie's edit, selection, navigation, trimming and time-scale commands,
// each of which runs as an undoable command; the window itself changes no clip.
//
// One per application, owned by the main view. UI thread.
class MovieWnd : public SkinnedWnd, public Subscriber {
public:
    static constexpr uint32_t kSkin = ids::kSkinMovieWindow;
    static constexpr UINT kControlId = 814;
    static constexpr UINT kSplitButton = 1303, kDeleteButton = 1304, kStoryboardButton = 1300,
                          kTimelineButton = 1301, kTextlistButton = 1302, kVideoToolboxButton = 1413,
                          kAudioToolboxButton = 1414, kStatusLine = 1305;
    static constexpr UINT kPositionChanged = 3029;
    static constexpr UINT_PTR kStatusTimer = 1;
    // View types.
    static constexpr int kNoView = 0, kStoryboard = 1, kTimeline = 2, kTextlist = 3;
    enum class Edge { kStart, kEnd };
    enum class TrimMode { kNormal, kOverlap };

    MovieWnd();
    ~MovieWnd() override;

    // The application's movie window, or null.
    static MovieWnd* GetCurrent();

    // The child window (control id 814) at x, y with the timeline view in it.
    bool Create(CWnd* parent, int x, int y);
    using SkinnedWnd::Create;
    bool InitializeSkin() override;
    bool IsInitiallyVisible() override { return true; }

    // The views, created as children at the view origin on first request (with `create`).
    MovieView* GetStoryboard(bool create);
    MovieView* GetTimeline(bool create);
    MovieView* GetTextlist();
    MovieView* GetCurrentView() const { return _current_view; }

    int GetViewType() const { return _view_type; }
    void SetViewType(int type);
    // All: the current view's full refresh; else it redraws the clips whose selection changed.
    void RedrawView(bool all);
    void InvalidateAll();

    // The track and position a context menu was opened on; paste-at-insert-track reads them.
    void SetInsertTrack(int32_t track, Timecode position) { _insert_track = track, _insert_value = position; }
    int32_t GetInsertTrack() const { return _insert_track; }
    Timecode GetInsertValue() const { return _insert_value; }

    // An empty text shows the sticky text, else the movie's name. With a time-out above 0 a
    // message returns to that after so many milliseconds unless another replaced it.
    void SetStatusText(const std::string& text, int highlight, int timeout_ms);
    void SetStickyText(const std::string& text);
    void RefreshStatusText();
    const std::string& GetShownStatus() const { return _shown_text; }
    uint32_t GetShownStatusColorKey() const { return _shown_colour_key; }

    void UpdateEditButtons();
    // `open_side`: 0 video, 1 audio, 2 closed.
    void UpdateToolboxButtons(int open_side);
    void OnModeChanged(int mode);
    // Prepares the clips' assets that need it (CD audio not yet read, ...); true when any was.
    bool PrepareClipAssets(bool force);

    // Moves an edge of the selected clip (or transition) at the movie position by one frame;
    // beeps when it cannot.
    void KeyboardTrim(Edge edge, TrimMode mode, int delta);
    void OnEditCopy();

    // Where a paste at the movie position goes: at or past the last frame it appends.
    static Timecode PastePosition(Timecode position, Timecode duration);
    // The span the Fit command asks for.
    static double FitSpan(Timecode duration);

    // Subscriber.
    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnTimer(UINT_PTR id) override;
    // A button's tip: the string whose id is its control id.
    std::string ToolTipText(HWND control) override { return ControlIdTip(control); }
    using SkinnedWnd::OnNotify;

private:
    void RegisterCommands();
    MovieView* CreateView(int type);
    void ShowCurrentView();
    LRESULT OnPositionChanged(WPARAM position);
    void OnStatusLinkClicked();
    void OnSplit();
    void OnToolboxButton(int side);
    void OnPaste(bool at_insert_track);
    bool CanPaste(bool at_insert_track) const;
    void SeekToClipEdge(bool end);
    void TrimToPosition(bool end);
    void TrimToSource(bool end);
    void ChangeScale(double origin, double frames);
    Timecode SplitPosition() const;
    Clip* SelectedPictureAtPosition() const;

    std::string _last_text, _armed_text, _sticky_text, _shown_text;
    uint32_t _shown_colour_key = 0;
    POINT _view_origin{0, 0};
    DibButton _split, _delete, _storyboard_button, _timeline_button, _textlist_button, _video_toolbox,
        _audio_toolbox;
    XStatic _status;
    UINT_PTR _status_timer = 0;
    Notifier* _notifier = nullptr;
    int _view_type = kNoView;
    MovieView* _current_view = nullptr;
    std::unique_ptr<MovieView> _storyboard, _timeline, _textlist;
    int32_t _insert_track = -1;
    Timecode _insert_value = 0;
    int _toolbox_side = 2;
};

}  // namespace fw
