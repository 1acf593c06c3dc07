#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/capture/device_watch.h"
#include "common/bitmap/dib.h"
#include "platform/ui/docview.h"
#include "platform/ui/menu.h"
#include "resources/skin_ids.h"

namespace fw {

class VoiceoverRecorder;
class LibraryPanel;
class MoviePanel;
class CaptureWnd;
class CaptureWndDV;
class CaptureWndNLE;
class Player;
class ToolboxPanel;
class TopBar;

// The one view of the main frame and the container of every panel of the main window: it creates
// the panels when the movie is first shown, lays them out for the three modes, swaps the mode menu
// of the bar, routes commands to the panel that should handle them, runs the once-a-second
// housekeeping (memory watch, autosave of an idle movie), turns wheel notches into seeks and paints
// the skinned background. The library of albums, the movie window and the player panel stand at
// their places in the skin.
class KestovaView : public CScrollView {
public:
    static constexpr UINT kHousekeepingTimer = 3059, kMessageTimer = 3077;
    static constexpr UINT kHousekeepingMessage = 3060, kWheelSeekMessage = 3066, kCreditsMessage = 3050;
    static constexpr UINT kMacroNextStep = 33284, kMacroLoadFile = 33286, kMacroIsPlaying = 33287;
    static constexpr int kTopBarId = 823;
    static constexpr uint32_t kSkin = ids::kSkinClient;
    static constexpr uint32_t kPlayerKey = 0xC8FFFF, kMakeMovieKey = 0x64FFFF, kMovieWindowKey = 0xFAFFFF;
    static constexpr uint32_t kLibraryKey = kMakeMovieKey;

    KestovaView();
    ~KestovaView() override;

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    // ---- Panels and layout -------------------------------------------------------------------
    TopBar* GetTopBar() const { return _top_bar.get(); }
    // The movie window, or null before it is made.
    MoviePanel* GetMoviePanel() const { return _movie_panel.get(); }
    // The library of albums, or null before it is made.
    LibraryPanel* GetLibraryPanel() const { return _library.get(); }
    // The toolbox; with `create` it is made on first use, at the library's place.
    ToolboxPanel* GetToolboxPanel(bool create);
    // The capture window of the current capture device: the DV one or the other, each made on first
    // use at the movie window's place and kept; null when none was made and `create` is clear.
    CaptureWnd* GetCaptureWnd(bool create);
    // Slides the toolbox open or closed, or zooms the title editor in or out, and shows the panels
    // that go with it.
    void ShowToolbox(bool open, bool animate, bool title_editor);
    bool IsToolboxOpen() const { return _toolbox_open != 0; }
    // The player panel, at PlayerRect; null before the first update.
    Player* GetPlayer() const { return _player.get(); }
    // The size the view is laid out for: the skin's width, and its panels with their margin high.
    SIZE LayoutSize() const { return _layout_size; }
    // Where a panel lies in the view (client coordinates), from the skin.
    RECT PlayerRect() const { return _player_rect; }
    void SetModeLayout(int mode);
    void SetModeMenu(int mode);
    void SetTitleEditorMenus(bool on);
    bool IsTitleEditorActive() const;
    // The titler control's window while the title editor is open, else null.
    CWnd* TitlerWindow() const;
    void CloseTitleEditor(bool discard);
    void SelectTool(int tool);
    void UpdateCommandStates();
    void RefreshAfterOptions();
    void ApplySkin(int number, bool dialog);
    void SavePlacement();
    void UpdateLayoutRect();
    // The scrolled extent: 100 x 100 while the frame is maximized, else the layout rectangle's
    // size, so that a window smaller than its skin scrolls over the rest.
    void UpdateScrollSizes();
    // The extent UpdateScrollSizes sets; {0, 0} when it leaves the sizes as they are.
    static SIZE ScrollExtent(bool maximized, const RECT& layout);
    // The player panel's keys: true when it took the key.
    bool PlayerHandlesKey(MSG* msg);

    // ---- The status line -----------------------------------------------------------------------
    // Shows `text` under the movie's panel; with a time-out above 0 it goes again after that long.
    void SetStatusText(const std::string& text, bool highlight, int timeout_ms);
    const std::string& GetStatusText() const { return _status_text; }

    // ---- Macros -----------------------------------------------------------------------------------
    void SetMacroPath(const std::string& path) { _macro_path = path; }
    const std::string& GetMacroPath() const { return _macro_path; }
    // Plays the next step of the loaded macro; 1 while steps remain.
    LRESULT OnMacroNextStep();
    LRESULT OnMacroLoadFile();

    // ---- Housekeeping -------------------------------------------------------------------------
    // One tick of the housekeeping timer.
    void OnHousekeeping();
    // Takes a wheel amount; the seek runs when the posted message arrives.
    void AddWheelAmount(UINT flags, short delta);
    void OnWheelSeek();
    // The seek that the wheel's notches ask for, from `position` in a playee of `duration`
    // frames; also used by tests.
    static int WheelSeekTarget(int accumulated, int position, int duration);
    // Started by a background message check; shows its messages once they are in.
    void StartMessageTimer();
    void OnMessageTimer();

protected:
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    // A macro file path handed over (dwData 1), at most a few kilobytes.
    BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;

private:
    void ReadSkinLayout();
    // The panels stand at their skin places plus the scroll offset: they follow every change of
    // the scroll position, and layouts start from the unscrolled view.
    void MovePanelsBy(int dx, int dy);
    void FollowScroll();
    void ScrollToOrigin();
    void CreatePlayer();
    static bool IsPlayerCommand(UINT id);
    void AdaptMenuBar();
    void RegisterCommands();
    void RegisterMacroCommands();
    void ShowModePopup(HMENU popup, const std::string& title);
    bool RunOptionsSheet(bool capture_sheet, int start);
    void ShowCredits(WPARAM which);
    void DrawStatusLine(CDC& dc);

    // Command handlers.
    void OnModeCommand(int mode);
    void OnMovieView(int view);
    void OnCloseTitleEditor(bool discard);
    void OnExportProject();
    void OnSaveXml();
    void OnLoadXml();
    void OnImportDvdTitles();
    void OnDumpClipList();
    void OnMemoryReport();
    void OnFreeMemory();
    void OnToggleAspect();
    void OnToggleToolTips();
    void OnSkin(int number);
    void OnMacroRecord();
    void OnMacroStop();
    void OnMacroPlay();
    void OnMacroStep();
    void OnMacroLoad();

    std::unique_ptr<TopBar> _top_bar;
    std::unique_ptr<MoviePanel> _movie_panel;
    std::unique_ptr<LibraryPanel> _library;
    std::unique_ptr<ToolboxPanel> _toolbox;
    std::unique_ptr<Player> _player;
    std::unique_ptr<VoiceoverRecorder> _voiceover_recorder;
    std::unique_ptr<CaptureWndDV> _capture_dv;
    std::unique_ptr<CaptureWndNLE> _capture_nle;
    CaptureWnd* _capture_current = nullptr;
    bool _capture_current_dv = false;
    Dib _background;
    SIZE _layout_size{1024, 768};
    RECT _player_rect{}, _library_rect{}, _movie_window_rect{}, _make_movie_rect{};
    // The popups kept out of the bar: capture, movie (album), make, title.
    struct ModePopup {
        HMENU menu = nullptr;
        std::string title;
    };
    std::array<ModePopup, 4> _mode_popups;
    HMENU _current_mode_popup = nullptr;
    int _file_insert_position = -1;
    int _edit_insert_position = -1;
    int _toolbox_open = 0;
    int _title_editor_layout = 0;
    int _wheel_accumulator = 0;
    CaptureDeviceWatch _device_watch;
    bool _wheel_posted = false;
    std::string _status_text;
    bool _status_highlight = false;
    uint32_t _status_clear_at = 0;
    std::string _macro_path;
    CPoint _panels_scrolled{0, 0};  // the scroll position the panels stand at
};

}  // namespace fw
