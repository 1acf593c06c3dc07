#pragma once

#include <cstdint>

#include "app/foundation/timecode.h"
#include "platform/ui/wnd.h"


namespace fw {

class Gate;
class Playee;
class PreviewGraph;

// What the albums, the views, the tools, the effects and the outputs ask of the player, the preview
// panel of the main window: its window, its layout and transport, the playee it shows and the
// preview graph it lends. The player lives with the shell and answers through this; the shell
// installs it when the program is loaded. UI thread.
class PlayerPanel {
public:
    // The player's messages that the windows below it post or send to its window.
    static constexpr UINT kMsgRefreshSlider = 3029, kMsgEndOfPlayee = 3028, kMsgRefresh = 3052;
    // Its play/pause button.
    static constexpr UINT kPlayButton = 1800;
    // The targets of a seek: the active playee, the movie's own playee, the titles page's preview.
    static constexpr int kSeekActivePlayee = 0, kSeekMoviePlayee = 1, kSeekGraphicAlbumPlayee = 2;

    virtual ~PlayerPanel() = default;

    virtual CWnd* Window() = 0;

    // Layout.
    virtual int GetMode() const = 0;
    virtual void SetMode(int mode) = 0;
    virtual const RECT& GetVideoRect() const = 0;
    // Lends the video area to another window as a plain window, or takes it back.
    virtual CWnd* ShowVideoWindow(bool show, bool release_graph, CWnd* owner) = 0;
    virtual CWnd* GetVideoWindow() = 0;
    virtual void ShowProgress(bool on) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetSecondsRemaining(int seconds) = 0;

    // Transport.
    virtual bool IsPlaying() const = 0;
    virtual int GetPlayState() const = 0;
    virtual Timecode GetPosition() = 0;
    virtual const Gate* GetLock() const = 0;
    virtual bool IsStale() const = 0;
    virtual bool IsFrozen() const = 0;
    virtual bool HasMenuButtons() const = 0;
    virtual Playee* GetPlayee() const = 0;
    virtual Playee* GetMoviePlayee() = 0;
    virtual PreviewGraph* GetGraph() const = 0;
    virtual void SetPlayee(Playee* playee) = 0;
    virtual void ReloadIfStale() = 0;
    virtual void RequestUpdate(bool post) = 0;
    virtual void Freeze() = 0;
    virtual void Seek(Timecode position) = 0;
    virtual void StartPlayback() = 0;
    virtual void StartAlbumPreview() = 0;
    virtual void UpdateControls() = 0;
    virtual void SetSliderAndTimecode(Timecode position, bool notify_owner) = 0;
    virtual void SetGraphMode(int mode) = 0;
    virtual void OnPlayPause() = 0;
};

// The main window's player, or null while there is none.
PlayerPanel* GetPlayerPanel();
// Runs the player's seek command to `position` for `target` (one of the kSeek targets above), as a
// recorded step; nothing while the shell is not loaded.
void RunPlayerSeek(Timecode position, int target, int precision, int pauses_player);

// The shell installs how its player is found and how its seek command runs; null takes them back.
using PlayerPanelFinder = PlayerPanel* (*)();
using PlayerSeekRunner = void (*)(Timecode position, int target, int precision, int pauses_player);
void InstallPlayerPanel(PlayerPanelFinder find, PlayerSeekRunner seek);

}  // namespace fw
