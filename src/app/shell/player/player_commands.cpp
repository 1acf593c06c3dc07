/*
 * Runs the transport and disc-menu navigation as commands that act on the current player. Each
 * command works out a target position or rate, sends position changes through
 * PlayerCommand::MoveCursor, and those that play then call StartPlayback on the player. Menu
 * selection comes before the seek, so the page and highlighted item are set by the time the menu
 * is reached. The chapter and menu commands share the player's menu locator, which holds the
 * active menu and the place to return to; a negative time from it means nothing was found.
 * Commands that start playback finish with MarkPlayerMoved.
 */
#include "app/shell/player/player_commands.h"

#include <algorithm>

#include "app/albums/graphic_album.h"
#include "app/graph/graph_controller.h"
#include "app/graph/preview_graph.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/model/view_state.h"
#include "app/shell/kestova_app.h"
#include "app/uikit/library_panel.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "platform/archive/archive.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

// An archive recreates a command from the class name registered here, so renaming a class breaks
// the reading of data stored under the old name. The second argument has to be the direct base,
// which is why FastReverseCommand names FastPlayCommand.
IMPLEMENT_SERIAL(PlayCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(StopCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SeekCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FastPlayCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FastReverseCommand, FastPlayCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(NextFrameCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PrevFrameCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(RootMenuCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(ReturnToMenuCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(NextChapterCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PrevChapterCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuActivateCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

// Upper limits for waiting on the graph's state, in milliseconds. The fast-play step can use the
// first and then sleep for kFastSettleMs, holding the UI thread for about 600 ms at worst.
constexpr LONG kStateTimeoutMs = 200;
constexpr LONG kSeekSettleMs = 500;
constexpr uint32_t kFastSettleMs = 400;

// Stores the value as a LONG. On Windows int32_t and LONG are distinct types of the same 32-bit
// size, so reading goes through a LONG local instead of binding the archive directly to `value`.
void SerializeLong(CArchive& ar, int32_t& value) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(value);
    } else {
        LONG read = 0;
        ar >> read;
        value = read;
    }
}

// The menu clip that covers `time` in the movie, on any track.
Clip* MenuClipAt(Timecode time) {
    ClipList* movie = Movie::GetCurrentClipList();
    return movie ? movie->FindClipAt(time, track::kAll, asset_type::kDiscMenu) : nullptr;
}

// Gives null for a null clip, a clip without an asset and an asset of another type, so callers
// need just this one check.
DiscMenu* MenuOf(Clip* clip) { return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr; }

// Selects `item` of the menu at `time` (the page buttons turn the page); the player reloads when
// the menu now shows another page.
void SelectMenuItem(Player& player, Clip* menu_clip, int item) {
    DiscMenu* menu = MenuOf(menu_clip);
    if (!menu) return;
    // The page has to be read before the selection, since SetCurrentItem may turn it. Moving
    // between items of one page leaves both numbers equal and costs no reload.
    const int page = menu->GetCurrentPage();
    menu->SetCurrentItem(item);
    if (menu->GetCurrentPage() != page) player.RequestUpdate(false);
}

// Inside a menu the chapter buttons turn its pages: false on the last page forward or the first
// page back, where they do nothing.
bool TurnMenuPage(Player& player, Timecode menu_start, bool forward) {
    Clip* menu_clip = MenuClipAt(menu_start);
    DiscMenu* menu = MenuOf(menu_clip);
    if (!menu) return false;
    const int page = menu->GetCurrentPage();
    // Pages count from 0. With three pages, forward stops at page 2 (2 >= 3 - 1) and back stops at
    // page 0.
    if (forward ? page >= menu->GetPageCount() - 1 : page <= 0) return false;
    SelectMenuItem(player, menu_clip, forward ? menu_index::kNextPage : menu_index::kPreviousPage);
    return true;
}

}  // namespace

// Without a player window the view state does the seek. With one, the timeline is repainted only
// if the active playee is the movie's, as another playee's position is not the movie's.
void PlayerCommand::MoveCursor(Timecode position) {
    Player* player = Player::GetCurrent();
    if (!player) {
        GetViewState().SeekPlayee(position);
        return;
    }
    player->Seek(position);
    if (player->IsMoviePlayee(player->GetPlayee())) GetViewState().RepaintTimeline();
}

// ---- Play and stop --------------------------------------------------------------------------------

int PlayCommand::GetNameId() const { return ids::kPlayCommand; }

void PlayCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player || !player->GetPlayee()) return;
    // The movie's MP3 music and the like are decoded before it plays.
    if (player->IsMoviePlayee(player->GetPlayee()) && GetApp() && GetApp()->GetMode() == KestovaApp::kEditMode)
        GetViewState().PrepareClipAssets();
    // Playing from the end starts over: with a duration of 300, a position of 300 or more becomes
    // 0, while 299 is kept. Without a clip list the position is used as it is.
    Timecode position = player->GetPosition();
    ClipList* clips = player->GetPlayee()->GetClipList();
    if (clips && position >= clips->GetDuration()) position = 0;
    MoveCursor(position);
    // SeekCommand passes its precision through this same setting, so play has to set its own value
    // again after a seek. The rate is put back to 1.0 for the same reason, as a scan may have left
    // another one.
    if (Playee* playee = player->GetPlayee()) playee->SetPlayMode(1);
    player->SetRate(1.0);
    player->StartPlayback();
    MarkPlayerMoved();
}

int StopCommand::GetNameId() const { return ids::kStopCommand; }

// The command base has ended playback before the step.
void StopCommand::Do(CArchive&) { MarkPlayerMoved(); }

// ---- Seek -----------------------------------------------------------------------------------------

void SeekCommand::Serialize(CArchive& ar) {
    // The base part comes first, then the fields in this fixed order. Reading and writing share
    // the sequence, so a field added or moved here changes the stored layout.
    ClipListCommand::Serialize(ar);
    if (ar.IsStoring())
        ar << _position;
    else
        ar >> _position;
    SerializeLong(ar, _target);
    SerializeLong(ar, _precision);
    SerializeLong(ar, _pauses_player);
}

int SeekCommand::GetNameId() const { return ids::kSeekCommand; }

void SeekCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player) {
        MoveCursor(_position);
        return;
    }
    ViewState& view = GetViewState();
    // Both values are taken before UpdateControls ends playback; afterwards the player could no
    // longer tell whether, or how, it was playing.
    const bool was_playing = player->IsPlaying();
    const int state = player->GetPlayState();
    bool resume = was_playing;
    if (was_playing) player->UpdateControls();
    // A looping preview stays stopped after the seek while the trimmer tool is open; in other
    // cases playback that was running is resumed.
    if (state == Player::kLooping && view.IsTrimmerToolOpen()) resume = false;
    PreviewGraph* graph = player->GetGraph();
    // Background rendering is paused by a seek of precision 0 and resumed only by one of another
    // precision, at the end of this method. A run of precision-0 seeks therefore has to be closed
    // by a seek with a nonzero precision.
    if (_precision == 0 && graph) graph->PauseBackgroundRendering();

    Playee* target = player->GetPlayee();
    if (_target == kMoviePlayee) {
        target = player->GetMoviePlayee();
    } else if (_target == kGraphicAlbumPlayee) {
        // The titles page's own preview.
        LibraryPanel* library = GetLibraryPanel();
        // If there is no library, title album or album playee, the target remains the active
        // playee.
        GraphicAlbum* album = library ? library->GetTitleAlbum(false) : nullptr;
        if (Playee* playee = album ? album->GetPlayee() : nullptr) target = playee;
    }
    if (target && player->IsMoviePlayee(target)) view.RepaintTimeline();
    // MoveCursor seeks whichever playee is active, so a different target has to be made active
    // before the position is applied.
    if (target && target != player->GetPlayee()) {
        player->Freeze();
        player->SetPlayee(target);
        player->RequestUpdate(false);
    }
    // Asked from the player again, because the block above may have changed the active playee.
    if (Playee* active = player->GetPlayee()) active->SetPlayMode(_precision);
    MoveCursor(_position);

    // Gives the graph up to 500 ms to finish its state change before playback resumes. The result
    // is not examined, so a timeout merely ends the wait.
    if (graph) {
        OAFilterState graph_state = 0;
        graph->GetState(kSeekSettleMs, &graph_state);
    }
    if (resume) player->StartPlayback();
    // RDW_UPDATENOW paints the panel and its children before this call returns, so the new
    // position is visible without waiting for a later paint message.
    player->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (_precision != 0 && graph) graph->ResumeBackgroundRendering();
}

// ---- Fast forward and reverse -------------------------------------------------------------------

void FastPlayCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    SerializeLong(ar, _rate);
}

int FastPlayCommand::GetNameId() const { return ids::kFastPlayCommand; }

// Forward and reverse share this step, and `name` affects only the trace. The direction must
// already be in `_rate`, which is passed on unchanged.
void FastPlayCommand::Step(const char* name) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    const Gate* lock = player->GetLock();
    if (lock) lock->Take();
    // Normal or looping playback is ended first, and the graph is given time to leave the running
    // state before the scan starts. From any other state, including a scan in progress, the step
    // just seeks to the current position.
    const int state = player->GetPlayState();
    if (state == Player::kPlaying || state == Player::kLooping) {
        player->UpdateControls();
        if (PreviewGraph* graph = player->GetGraph()) {
            OAFilterState graph_state = 0;
            const HRESULT hr = graph->GetState(kStateTimeoutMs, &graph_state);
            if (hr == S_OK && graph_state == State_Running) {
                TracePrintf("%s:1 State_Running\n", name);
                // GetState can report a graph that is still running, or one still changing state
                // when the timeout passes. Both get the extra pause; a graph that has already
                // settled in another state goes on at once.
                Clock::SleepMs(kFastSettleMs);
            } else if (hr == VFW_S_STATE_INTERMEDIATE) {
                TracePrintf("%s:2 VFW_S_STATE_INTERMEDIATE\n", name);
                Clock::SleepMs(kFastSettleMs);
            }
        }
    } else {
        MoveCursor(player->GetPosition());
    }
    player->SetRate(static_cast<double>(_rate));
    player->StartPlayback();
    MarkPlayerMoved();
}

void FastPlayCommand::Do(CArchive&) { Step("FastPlayCommand"); }

int FastReverseCommand::GetNameId() const { return ids::kFastReverseCommand; }

void FastReverseCommand::Do(CArchive&) { Step("FastReverseCommand"); }

// ---- Frame steps ----------------------------------------------------------------------------------

int NextFrameCommand::GetNameId() const { return ids::kNextFrameCommand; }

// Steps one frame on from the current position and does not start playback. The duration is not
// checked here.
void NextFrameCommand::Do(CArchive&) {
    if (Player* player = Player::GetCurrent()) MoveCursor(player->GetNextFramePosition());
}

int PrevFrameCommand::GetNameId() const { return ids::kPrevFrameCommand; }

void PrevFrameCommand::Do(CArchive&) {
    if (Player* player = Player::GetCurrent()) MoveCursor(player->GetPrevFramePosition());
}

// ---- Disc-menu navigation -----------------------------------------------------------------------

int RootMenuCommand::GetNameId() const { return ids::kRootMenuCommand; }

// Frame 0 is a valid menu start, so the test is for >= 0 and not for a nonzero value.
bool RootMenuCommand::IsEnabled() const {
    Player* player = Player::GetCurrent();
    return player && player->GetMenuLocator()->FindFirstMenuStart() >= 0;
}

void RootMenuCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    const Timecode root = player->GetMenuLocator()->FindFirstMenuStart();
    if (root < 0) return;
    Clip* menu_clip = MenuClipAt(root);
    // Selects the menu's first linked item before the seek. If that turns the page, the player's
    // update is requested before the cursor moves.
    if (DiscMenu* menu = MenuOf(menu_clip)) SelectMenuItem(*player, menu_clip, menu->GetFirstLinked());
    MoveCursor(root);
    player->StartPlayback();
    MarkPlayerMoved();
}

int ReturnToMenuCommand::GetNameId() const { return ids::kReturnToMenuCommand; }

bool ReturnToMenuCommand::IsEnabled() const {
    Player* player = Player::GetCurrent();
    return player && player->GetMenuLocator()->GetReturnMenu() >= 0;
}

void ReturnToMenuCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    Movie* movie = Movie::GetCurrent();
    if (!player || !movie) return;
    // Must be read before MoveCursor, which changes the movie's position.
    const Timecode now = movie->GetPosition();
    MenuHelper* locator = player->GetMenuLocator();
    const Timecode menu = locator->GetReturnMenu();
    if (menu < 0) return;
    MoveCursor(menu);
    // Pressed again, the button comes back to where it was pressed.
    Clip* menu_clip = MenuClipAt(now);
    // The two places are swapped. Pressed at frame 900 with a return place of 100, the cursor goes
    // to 100 and 900 is stored; had frame 900 been inside a menu starting at 850, 850 would be
    // stored.
    locator->SetReturnMenu(menu_clip ? menu_clip->GetStart(false) : now);
    player->StartPlayback();
    MarkPlayerMoved();
}

int NextChapterCommand::GetNameId() const { return ids::kNextChapterCommand; }

bool NextChapterCommand::IsEnabled() const {
    Player* player = Player::GetCurrent();
    return player && player->GetMenuLocator()->FindNextChapterStart(player->GetPosition()) >= 0;
}

void NextChapterCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    MenuHelper* locator = player->GetMenuLocator();
    const Timecode now = player->GetPosition();
    const Timecode next = locator->FindNextChapterStart(now);
    if (next < 0) return;
    // When the search leads to the active menu, the button turns a page instead. On the last page
    // nothing happens; otherwise the page has been turned and the code below plays the menu from
    // its start.
    if (next == locator->GetActiveMenu() && !TurnMenuPage(*player, next, true)) return;
    MoveCursor(next);
    player->StartPlayback();
    MarkPlayerMoved();
}

int PrevChapterCommand::GetNameId() const { return ids::kPrevChapterCommand; }

bool PrevChapterCommand::IsEnabled() const {
    Player* player = Player::GetCurrent();
    return player && player->GetMenuLocator()->FindPrevChapterStart(player->GetPosition()) >= 0;
}

void PrevChapterCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    MenuHelper* locator = player->GetMenuLocator();
    Timecode now = player->GetPosition();
    // While playing, the position runs on past a chapter's start, so searching from it would keep
    // finding that same chapter. At 25 frames a second, with a chapter at 500 and the position at
    // 510, `from` is 485 and the search starts from 500. When stopped, the exact position is used.
    if (player->IsPlaying()) {
        // A press just after a chapter starts goes to the chapter before it.
        const Timecode from = std::max<Timecode>(now - Timecode::GetFramesPerSecond(), 0);
        if (ClipList* movie = Movie::GetCurrentClipList()) {
            ClipIterator it(*movie, track::kAll);
            for (Clip* clip = it.First(); clip; clip = it.Next()) {
                const Timecode start = clip->GetStart(false);
                if (clip->GetAssetType() == asset_type::kDiscChapter && start >= from && start <= now) {
                    now = start;
                    break;
                }
            }
        }
    }
    const Timecode previous = locator->FindPrevChapterStart(now);
    // IsEnabled searched from the plain position, whereas `now` may have moved back to a chapter's
    // start, so the result is checked again.
    if (previous < 0) return;
    if (previous == locator->GetActiveMenu() && !TurnMenuPage(*player, previous, false)) return;
    MoveCursor(previous);
    player->StartPlayback();
    MarkPlayerMoved();
}

void MenuActivateCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    if (ar.IsStoring())
        ar << _menu_position;
    else
        ar >> _menu_position;
    SerializeLong(ar, _item);
}

int MenuActivateCommand::GetNameId() const { return ids::kMenuActivateCommand; }

void MenuActivateCommand::Do(CArchive&) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    MenuHelper* locator = player->GetMenuLocator();
    // Taken before the selection and the seek, either of which may change what the locator reports
    // as active. It becomes the return place once the cursor has moved.
    const Timecode return_menu = locator->GetActiveMenu();
    Clip* menu_clip = MenuClipAt(_menu_position);
    if (!menu_clip) return;
    SelectMenuItem(*player, menu_clip, _item);
    // The menu's own start is the fallback: it is used for negative items, such as the page
    // buttons, and for a place whose button has no target. Activating one of those plays the menu
    // again from its beginning.
    Timecode target = menu_clip->GetStart(false);
    if (_item >= 0) {
        const Timecode linked = locator->GetButtonTargetStart(*menu_clip, _item);
        if (linked >= 0) target = linked;
    }
    // When the button leads into a different menu clip, that menu opens on its first linked item.
    // If the target lies in the same clip, the item just selected is kept.
    if (Clip* next_menu = MenuClipAt(target); next_menu && next_menu != menu_clip)
        if (DiscMenu* menu = MenuOf(next_menu)) SelectMenuItem(*player, next_menu, menu->GetFirstLinked());
    MoveCursor(target);
    locator->SetReturnMenu(return_menu);
    player->StartPlayback();
    MarkPlayerMoved();
}

}  // namespace fw
