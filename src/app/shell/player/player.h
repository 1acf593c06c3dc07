#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/foundation/notifier.h"
#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "app/uikit/channel_edit.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_progress.h"
#include "app/uikit/dib_static.h"
#include "app/uikit/skinned_window.h"
#include "app/uikit/slider.h"
#include "app/uikit/timecode_ctrl.h"
#include "resources/skin_ids.h"

namespace fw {

class ClipList;
class Gate;
class MenuHelper;
class Playee;
class PreviewGraph;

// The preview panel of the main window. It owns the application's one preview graph and lends it
// to the active playee; keeps the transport state (play state, rate, position); drives the position
// slider and the time-code field; emulates fast forward and reverse by seeking the graph from its
// 100 ms timer (the graph itself always runs at normal speed); notices the end of the playee; and
// changes its face with the application's mode. The user's transport actions are player commands,
// which call the operations here.
//
// UI thread only. The playee lock is the preview graph's gate: taking it never blocks, also when
// the panel holds it already.
class Player : public SkinnedWnd, public Subscriber {
public:
    // Window and control ids.
    static constexpr UINT kWindowId = 820;
    static constexpr UINT kPlayButton = 1800, kStartButton = 1802, kReverseButton = 1803, kForwardButton = 1804;
    static constexpr UINT kTunerButton = 1815;
    static constexpr UINT kMuteButton = 1805, kFullScreenButton = 1806, kTimecodeControl = 1807;
    static constexpr UINT kTimecodeField = 1799, kTimecodeUp = 1808, kTimecodeDown = 1809;
    static constexpr UINT kPositionSlider = 1811, kVolumeSlider = 1812, kMenuPreviewButton = 1816;
    // The disc-menu preview's navigation.
    static constexpr UINT kRootMenuButton = 1817, kReturnMenuButton = 1818, kMenuLeftButton = 1819;
    static constexpr UINT kMenuUpButton = 1820, kMenuRightButton = 1821, kMenuDownButton = 1822;
    static constexpr UINT kMenuActivateButton = 1823, kPrevChapterButton = 1824, kNextChapterButton = 1827;
    // Play, start, reverse and forward again, as the accelerators send them.
    static constexpr UINT kPlayKey = 1825, kStartKey = 1826, kReverseKey = 1828, kForwardKey = 1829;
    // Messages.
    static constexpr UINT kMsgSliderMoved = 3025, kMsgTimeChanged = 3026, kMsgTimeDone = 3027;
    static constexpr UINT kMsgEndOfPlayee = 3028, kMsgRefreshSlider = 3029, kMsgTimeFocus = 3034;
    static constexpr UINT kMsgRefresh = 3052, kMsgVideoButtonUp = 3067, kMsgVideoButtonDown = 3068;
    static constexpr UINT kMsgVideoDoubleClick = 3069, kMsgVideoMove = 3071, kMsgVideoLeave = 3072;
    static constexpr UINT kMsgToTimeline = 3073, kMsgButtonPressed = 3074, kMsgButtonReleased = 3075;
    static constexpr UINT kMsgFullScreenLost = 3079;
    static constexpr UINT_PTR kPositionTimer = 3057;
    static constexpr UINT kTimerMs = 100;
    // Skins.
    static constexpr uint32_t kEditSkin = ids::kSkinPlayer, kCaptureSkin = ids::kSkinPlayerCapture,
                              kMenuSkin = ids::kSkinPlayerMenu, kProgressSkin = ids::kSkinPlayerProgress;
    // Play states.
    static constexpr int kStopped = 0, kPlaying = 1, kFastForward = 2, kFastReverse = 3, kLooping = 4;
    // Layout flags.
    static constexpr int kShowTimecode = 0x1, kShowTimecodeSecond = 0x2, kShowTransport = 0x4, kShowVolume = 0x8;
    static constexpr int kShowSlider = 0x10, kShowFullScreen = 0x20, kShowMenuPreview = 0x40;
    static constexpr int kShowMenuButtons = 0x80, kShowProgress = 0x100, kShowCaptureTimecode = 0x200;
    static constexpr int kShowCaptureCount = 0x400, kShowChannel = 0x800, kShowTuner = 0x1000;

    Player();
    ~Player() override;

    static Player* GetCurrent();

    // ---- Window ------------------------------------------------------------------------------
    bool Create(CWnd* parent, int x, int y);
    bool InitializeSkin() override;
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _wide); }
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _wide); }
    bool IsInitiallyVisible() override { return _shown == 5; }
    void Show(int show_command);
    const RECT& GetVideoRect() const { return _video_rect; }

    // ---- Layouts -----------------------------------------------------------------------------
    void SetMode(int mode);
    void ApplyMode(int mode);
    void SetLayout(int flags);
    void HideAll();
    void Relayout();
    void SetWide(bool wide);
    void UpdateVideoPosition();
    // Puts the video window on the video area, its picture the area's size: a picture left at an
    // older size would fill only part of a wider area, at its left.
    void PlaceVideoWindow();
    int GetMode() const { return _mode; }
    int GetLayoutFlags() const { return _layout_flags; }
    void EnableControls(bool on);
    void SetTransportLook(int play_state);
    void UpdateMenuPreviewButton();
    // Lends the video area to another window as a plain window, or takes it back.
    CWnd* ShowVideoWindow(bool show, bool release_graph, CWnd* owner);
    CWnd* GetVideoWindow() { return &_video_window; }
    // The progress layout's bar and its caption; nothing before the progress skin is loaded.
    void ShowProgress(bool on);
    void SetProgress(int percent);
    void SetProgressRange(int low, int high);
    int GetProgress() const { return _progress.GetPos(); }
    bool IsProgressShown() const { return _progress.m_hWnd && _progress.IsWindowVisible(); }
    // The make's remaining time in whole seconds, shown after the progress caption; below 0 shows
    // none. A new layout forgets it.
    void SetSecondsRemaining(int seconds);
    std::string GetProgressCaption() const;
    // The capture face's time code and counter, drawn while their flags are shown.
    void SetCaptureInfo(Timecode timecode, int count);
    Timecode GetCaptureTimecode() const { return _capture_timecode; }
    int GetCaptureCount() const { return _capture_count; }
    // In capture mode the face follows the current capture device: its TV channel field or its tuner.
    void OnCaptureDeviceChanged();
    // True when the key was the player's.
    bool HandleKey(const MSG& msg);

    // ---- Transport ---------------------------------------------------------------------------
    bool IsPlaying() const { return _play_state != kStopped; }
    int GetPlayState() const { return _play_state; }
    Timecode GetPosition();
    Timecode GetDuration() const { return _duration; }
    const Gate* GetLock() const;
    bool IsStale() const { return _stale != 0; }
    bool IsFrozen() const { return _frozen != 0; }
    bool HasMenuButtons() const { return (_layout_flags & kShowMenuButtons) != 0; }
    // The locator of the loaded list's disc structure, made on first use.
    MenuHelper* GetMenuLocator();
    // The highlighted disc-menu button: a place, the page buttons, the root-menu button or none.
    int GetMenuItem() const { return _menu_item; }
    void UpdateMenuHighlight(Timecode position, int item, bool pressed);
    // The disc-menu preview's own buttons.
    void OnMenuButton(UINT id);
    Timecode GetNextFramePosition() { return GetPosition() + 1; }
    Timecode GetPrevFramePosition();
    double GetRate() const { return _rate; }
    Playee* GetPlayee() const { return _playee; }
    PreviewGraph* GetGraph() const { return _graph.get(); }
    // The preview refreshes when the controls next update.
    void SetPendingRefresh() { _pending_refresh = 1; }
    Playee* GetFilePlayee() const { return _file_playee.get(); }
    // The movie's own playee (id 816), playing the current movie's clip list.
    Playee* GetMoviePlayee();
    bool IsMoviePlayee(const Playee* playee) const { return playee && playee == _movie_playee.get(); }

    void SetPlayee(Playee* playee);
    void SetPlayeeById(int32_t id);
    void ReloadIfStale();
    // With 0 the controls are brought up to date first; then the current playee's clips are loaded
    // into the preview again.
    void ReloadPlayee(int flag);
    // Stops the preview and lets go of the playee's media; the next seek or play loads it again.
    void ReleaseMedia();
    void RequestUpdate(bool post);
    void Freeze();
    void Seek(Timecode position);
    void SetRate(double rate);
    void StartPlayback();
    void StartAlbumPreview();
    // Ends playback.
    void UpdateControls();
    void SetSliderAndTimecode(Timecode position, bool notify_owner);
    void UpdateDuration(ClipList* clips);
    void PlayClipList(ClipList* clips);
    void PlayFile(const std::string& path);
    // A list of the file's scene with its sound; null when no clip can be made of the file.
    static RefPtr<ClipList> MakeClipListForFile(const std::string& path);
    void SetGraphMode(int mode);
    void SuspendPlayee(bool keep);
    void ReleaseGraph();
    void ReleaseGraphAndVideo();
    void Shutdown();

    // The steps the timer and the messages run; public so that the end of playback and the scan
    // can be driven on their own.
    void OnPositionTimer();
    void OnPictureShown();
    void ScanStep();
    LRESULT OnEndOfPlayee();
    LRESULT OnRefresh(WPARAM force);
    void OnSliderMoved(Timecode position, bool dragging);
    void OnTimeTyped(Timecode shown);
    // Play/pause, stop and the user's full-screen actions.
    void OnPlayPause();
    void OnStop();
    void OnGoToStart();
    void OnFastReverse();
    void OnFastForward();
    void OnFaster();
    void OnReverseFaster();
    void OnFullScreen();
    void OnLeaveFullScreen();
    void OnMute();

    // Rates the buttons and the accelerators step through.
    static int NextForwardRate(double rate);
    static int NextReverseRate(double rate);
    static int NextFasterRate(double rate);
    static int NextReverseFasterRate(double rate);
    // Frames that a scan covers after `elapsed_ms` at `rate`.
    static Timecode ScanStepFrames(double rate, uint32_t elapsed_ms);

    void OnNotify(Notifier* notifier) override;
    void OnNotifierGone(Notifier* notifier) override;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

protected:
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;
    void OnPaint() override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFO* info) const override;
    std::string ToolTipText(HWND control) override;

private:
    bool LoadModeSkin(uint32_t skin);
    void CreateEditControls();
    void CreateProgressControls();
    void DrawProgressCaption(CDC& dc);
    void ShowGroup(int flag, bool show);
    void ReleaseButtonLooks();
    void EnableScanControls();
    void ApplyVolume();
    void CreateMenuControls();
    void CreateCaptureControls();
    void DrawCaptureLabels();
    void DrawCaptureInfo(CDC& dc);
    // The capture mode's flags for the current capture device.
    int CaptureLayout(int flags) const;
    // True when playing a section of a disc menu preview that loops back to its menu.
    bool MenuLoops() const;
    void ActivateMenuItem();
    // The mouse over the video: a disc menu's buttons light up under it and a click chooses one.
    void OnVideoMouse(UINT message, WPARAM flags, CPoint point);

    std::unique_ptr<PreviewGraph> _graph;
    Playee* _playee = nullptr;
    Notifier* _notifier = nullptr;
    RefPtr<ClipList> _clip_list;
    Timecode _duration = 0;
    Timecode _position = 0;
    Timecode _last_shown_position = -1;
    int _play_state = kStopped;
    double _rate = 1.0;
    double _scan_rate = 0.0;
    uint32_t _scan_start_time = 0;
    Timecode _scan_start_position = 0;
    int32_t _stale = 0;
    int32_t _frozen = 0;
    int32_t _pending_refresh = 0;
    int32_t _video_area_lent = 0;
    int32_t _in_timer = 0;
    UINT_PTR _timer_id = 0;
    std::unique_ptr<Playee> _file_playee;
    RefPtr<ClipList> _file_clip_list;
    std::unique_ptr<Playee> _movie_playee;
    int32_t _resume_after_drag = 0;
    std::unique_ptr<MenuHelper> _menu_locator;
    int32_t _menu_item = -3;
    int32_t _menu_highlight_pressed = 0;
    int32_t _menu_refresh = 0;

    // Layouts.
    int _mode = -1;
    int _seconds_remaining = -1;
    int _layout_flags = 0;
    std::array<bool, 4> _skin_loaded{};
    bool _wide = false;
    int _shown = 5;
    RECT _video_rect{0, 0, 0, 0};
    int _volume = 100;
    bool _muted = false;

    DibButton _play, _start, _mute, _menu_preview, _full_screen;
    std::array<DibButton, 9> _menu_buttons;
    DibButton _tuner;
    ChannelEdit _channel;
    Timecode _capture_timecode = 0;
    int _capture_count = 0;
    // Where the capture time code and counter go, their text places and the backgrounds under them.
    RECT _capture_time_rect{0, 0, 0, 0}, _capture_time_text{0, 0, 0, 0};
    RECT _capture_count_rect{0, 0, 0, 0}, _capture_count_text{0, 0, 0, 0};
    Dib _capture_time_background, _capture_count_background;
    FastButton _reverse, _forward;
    Slider _position_slider, _volume_slider;
    TimecodeCtrl _timecode;
    DibStatic _video_window;
    DibProgress _progress;
    Dib _caption_background;
    RECT _caption_rect{0, 0, 0, 0};

    static int32_t s_reload_counter;
};

}  // namespace fw
