/*
 * Adapts the shell's Player to the PlayerPanel interface that lower windows use, and hands that
 * interface out. While static objects are being initialised, it registers one function that finds
 * the current player's panel and another that runs a seek command. PanelOfPlayer makes the
 * adapters on demand and keeps them by player address, so repeated requests for one player give
 * the same panel object.
 */
#include "app/shell/player/shell_player_panel.h"

#include <map>
#include <memory>

#include "app/shell/player/player.h"
#include "app/shell/player/player_commands.h"

namespace fw {

namespace {

// The panel interface carries its own copies of these message, button and seek target numbers. If
// a number changes on one side alone, the build stops here; otherwise a window could post one
// message while the player waits for another.
static_assert(PlayerPanel::kMsgRefreshSlider == Player::kMsgRefreshSlider);
static_assert(PlayerPanel::kMsgEndOfPlayee == Player::kMsgEndOfPlayee);
static_assert(PlayerPanel::kMsgRefresh == Player::kMsgRefresh);
static_assert(PlayerPanel::kPlayButton == Player::kPlayButton);
static_assert(PlayerPanel::kSeekActivePlayee == SeekCommand::kActivePlayee);
static_assert(PlayerPanel::kSeekMoviePlayee == SeekCommand::kMoviePlayee);
static_assert(PlayerPanel::kSeekGraphicAlbumPlayee == SeekCommand::kGraphicAlbumPlayee);

// Every call goes to the player as it is.
class ShellPlayerPanel final : public PlayerPanel {
public:
    // The pointer is borrowed, and no method tests it for null. PanelOfPlayer keeps that sound by
    // returning before it constructs a panel for a null player.
    explicit ShellPlayerPanel(Player* player) : _player(player) {}

    CWnd* Window() override { return _player; }

    int GetMode() const override { return _player->GetMode(); }
    void SetMode(int mode) override { _player->SetMode(mode); }
    const RECT& GetVideoRect() const override { return _player->GetVideoRect(); }
    CWnd* ShowVideoWindow(bool show, bool release_graph, CWnd* owner) override {
        return _player->ShowVideoWindow(show, release_graph, owner);
    }
    CWnd* GetVideoWindow() override { return _player->GetVideoWindow(); }
    void ShowProgress(bool on) override { _player->ShowProgress(on); }
    void SetProgress(int percent) override { _player->SetProgress(percent); }
    void SetProgressRange(int low, int high) override { _player->SetProgressRange(low, high); }
    void SetSecondsRemaining(int seconds) override { _player->SetSecondsRemaining(seconds); }

    bool IsPlaying() const override { return _player->IsPlaying(); }
    int GetPlayState() const override { return _player->GetPlayState(); }
    Timecode GetPosition() override { return _player->GetPosition(); }
    const Gate* GetLock() const override { return _player->GetLock(); }
    bool IsStale() const override { return _player->IsStale(); }
    bool IsFrozen() const override { return _player->IsFrozen(); }
    bool HasMenuButtons() const override { return _player->HasMenuButtons(); }
    Playee* GetPlayee() const override { return _player->GetPlayee(); }
    Playee* GetMoviePlayee() override { return _player->GetMoviePlayee(); }
    PreviewGraph* GetGraph() const override { return _player->GetGraph(); }
    void SetPlayee(Playee* playee) override { _player->SetPlayee(playee); }
    void ReloadIfStale() override { _player->ReloadIfStale(); }
    void RequestUpdate(bool post) override { _player->RequestUpdate(post); }
    void Freeze() override { _player->Freeze(); }
    void Seek(Timecode position) override { _player->Seek(position); }
    void StartPlayback() override { _player->StartPlayback(); }
    void StartAlbumPreview() override { _player->StartAlbumPreview(); }
    void UpdateControls() override { _player->UpdateControls(); }
    void SetSliderAndTimecode(Timecode position, bool notify_owner) override {
        _player->SetSliderAndTimecode(position, notify_owner);
    }
    void SetGraphMode(int mode) override { _player->SetGraphMode(mode); }
    void OnPlayPause() override { _player->OnPlayPause(); }

private:
    Player* _player;
};

// With no current player the null passes through PanelOfPlayer, so callers get null and must test
// for it.
PlayerPanel* CurrentPlayerPanel() { return PanelOfPlayer(Player::GetCurrent()); }

void RunSeekCommand(Timecode position, int target, int precision, int pauses_player) {
    SeekCommand command(position, target, precision, pauses_player);
    command.Execute(true, false);
}

// The comma expression calls the installer for its effect and then yields true, which gives the
// constant a value. No player has to exist yet, because just the two function addresses are
// passed.
[[maybe_unused]] const bool kPlayerPanelInstalled =
    (InstallPlayerPanel(&CurrentPlayerPanel, &RunSeekCommand), true);

}  // namespace

PlayerPanel* PanelOfPlayer(Player* player) {
    if (!player) return nullptr;
    // One panel for each place a player has lived at; a panel holds nothing but the address.
    static std::map<Player*, std::unique_ptr<ShellPlayerPanel>> panels;
    // Indexing the map inserts an empty pointer for a new address, and the reference lets the next
    // line fill that same entry without a second lookup.
    std::unique_ptr<ShellPlayerPanel>& panel = panels[player];
    if (!panel) panel = std::make_unique<ShellPlayerPanel>(player);
    return panel.get();
}

}  // namespace fw
