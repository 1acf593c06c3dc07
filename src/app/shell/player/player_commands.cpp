#include "app/shell/player/player_commands.h"

#include "app/graph/graph_controller.h"
#include "app/graph/preview_graph.h"
#include "app/model/clip_list.h"
#include "app/model/view_state.h"
#include "app/shell/player/playee.h"
#include "app/shell/player/player.h"
#include "platform/archive/archive.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(PlayCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(StopCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(SeekCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FastPlayCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(FastReverseCommand, FastPlayCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(NextFrameCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(PrevFrameCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)

namespace {

constexpr LONG kStateTimeoutMs = 200;
constexpr LONG kSeekSettleMs = 500;
constexpr uint32_t kFastSettleMs = 400;

void SerializeLong(CArchive& ar, int32_t& value) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(value);
    } else {
        LONG read = 0;
        ar >> read;
        value = read;
    }
}

}  // namespace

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
    Timecode position = player->GetPosition();
    ClipList* clips = player->GetPlayee()->GetClipList();
    if (clips && position >= clips->GetDuration()) position = 0;
    MoveCursor(position);
    if (Playee* playee = player->GetPlayee()) playee->SetPreviewMode(1);
    player->SetRate(1.0);
    player->StartPlayback();
    MarkPlayerMoved();
}

int StopCommand::GetNameId() const { return ids::kStopCommand; }

// The command base has ended playback before the step.
void StopCommand::Do(CArchive&) { MarkPlayerMoved(); }

// ---- Seek -----------------------------------------------------------------------------------------

void SeekCommand::Serialize(CArchive& ar) {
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
    const bool was_playing = player->IsPlaying();
    const int state = player->GetPlayState();
    bool resume = was_playing;
    if (was_playing) player->UpdateControls();
    if (state == Player::kLooping && view.IsTrimmerToolOpen()) resume = false;
    PreviewGraph* graph = player->GetGraph();
    if (_precision == 0 && graph) graph->PauseBackgroundRendering();

    Playee* target = player->GetPlayee();
    if (_target == kMoviePlayee) target = player->GetMoviePlayee();
    if (target && player->IsMoviePlayee(target)) view.RepaintTimeline();
    if (target && target != player->GetPlayee()) {
        player->Freeze();
        player->SetPlayee(target);
        player->RequestUpdate(false);
    }
    if (Playee* active = player->GetPlayee()) active->SetPreviewMode(_precision);
    MoveCursor(_position);

    if (graph) {
        OAFilterState graph_state = 0;
        graph->GetState(kSeekSettleMs, &graph_state);
    }
    if (resume) player->StartPlayback();
    player->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (_precision != 0 && graph) graph->ResumeBackgroundRendering();
}

// ---- Fast forward and reverse -------------------------------------------------------------------

void FastPlayCommand::Serialize(CArchive& ar) {
    ClipListCommand::Serialize(ar);
    SerializeLong(ar, _rate);
}

int FastPlayCommand::GetNameId() const { return ids::kFastPlayCommand; }

void FastPlayCommand::Step(const char* name) {
    Player* player = Player::GetCurrent();
    if (!player) return;
    const Gate* lock = player->GetLock();
    if (lock) lock->Take();
    const int state = player->GetPlayState();
    if (state == Player::kPlaying || state == Player::kLooping) {
        player->UpdateControls();
        if (PreviewGraph* graph = player->GetGraph()) {
            OAFilterState graph_state = 0;
            const HRESULT hr = graph->GetState(kStateTimeoutMs, &graph_state);
            if (hr == S_OK && graph_state == State_Running) {
                TracePrintf("%s:1 State_Running\n", name);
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

void NextFrameCommand::Do(CArchive&) {
    if (Player* player = Player::GetCurrent()) MoveCursor(player->GetNextFramePosition());
}

int PrevFrameCommand::GetNameId() const { return ids::kPrevFrameCommand; }

void PrevFrameCommand::Do(CArchive&) {
    if (Player* player = Player::GetCurrent()) MoveCursor(player->GetPrevFramePosition());
}

}  // namespace fw
