/*
 * Turns transport and seek requests into calls on a playback graph and keeps a position to answer
 * with when there is none. Playee works on the preview graph lent through Attach and falls back to
 * its cached position and clip list. MP3Playee leaves that pointer null and drives a graph of its
 * own, which Attach builds through SetName from the first clip. Construction and destruction keep
 * the process-wide registry that FindPlayee searches.
 */
#include "app/uikit/playee.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/foundation/settings.h"
#include "app/graph/composite_source.h"
#include "app/graph/graph_controller.h"
#include "app/uikit/onscreen_target.h"
#include "app/graph/preview_graph.h"
#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/menu_helper.h"
#include "app/model/track_info.h"
#include "app/foundation/app_services.h"
#include "app/uikit/player_panel.h"
#include "platform/graph/interfaces.h"
#include "platform/object/trace.h"

namespace fw {

namespace {

// The registry of the process, in order of registration. It owns nothing.
std::vector<Playee*>& Registry() {
    // Built on first use, so a playee constructed during static initialisation still finds a live
    // registry.
    static std::vector<Playee*> registry;
    return registry;
}

// Anything but a transition.
constexpr int kAllButTransitions = 7;

}  // namespace

// ---- Registry ------------------------------------------------------------------------------------

Playee::Playee(int32_t id, ClipList* clips, CWnd* owner) : _id(id), _clip_list(clips), _owner(owner) {
    if (Settings* settings = GetSettings()) _wide = settings->IsWideScreen() ? 1 : 0;
    auto& registry = Registry();
    // A duplicate is only traced and still added; FindPlayee then returns the one registered
    // earlier, until that one is destroyed.
    if (FindPlayee(id)) TracePrintf("Playee: duplicate registration\n");
    registry.push_back(this);
}

Playee::~Playee() {
    auto& registry = Registry();
    const auto found = std::find(registry.begin(), registry.end(), this);
    if (found == registry.end())
        TracePrintf("~Playee: not registered\n");
    else
        registry.erase(found);
}

int32_t Playee::NewId() {
    // Far above the fixed ids; never reused during a run.
    static std::atomic<int32_t> next{0x10000};
    return next++;
}

Playee* Playee::FindPlayee(int32_t id) {
    for (Playee* playee : Registry())
        if (playee->_id == id) return playee;
    return nullptr;
}

// ---- Clip list and position ----------------------------------------------------------------------

void Playee::SetClipList(ClipList* clips, Timecode start) {
    if (start < 0) start = 0;
    if (_graph) {
        // Held over both steps so that no other holder of the gate sees the new list with the old
        // position. Seek enters the same gate again, so it has to allow nested entry by one
        // thread.
        GateHold hold(_graph->GetLock());
        _clip_list = clips;
        _graph->SetClipList(clips);
        Seek(start);
    } else {
        _clip_list = clips;
        Seek(start);
    }
    if (!_clip_list) return;
    // The first clip that is not a transition decides the screen shape; a list without one keeps
    // the previous value.
    if (Clip* first = _clip_list->FindFirstClip(0, kAllButTransitions, 0)) {
        if (Asset* asset = first->GetAsset()) {
            _wide = asset->IsWidescreen() ? 1 : 0;
        }
    }
}

Timecode Playee::UpdatePosition() {
    PlayerPanel* player = GetPlayerPanel();
    // While the player is stale the cached position stands, so a pending seek target is not
    // overwritten by what the graph reports.
    if (!player || !player->IsStale()) _position = GetMediaPosition();
    return _position;
}

Timecode Playee::GetMediaPosition() {
    if (_graph && !_graph->IsStale()) return _graph->GetPosition();
    return _position;
}

Timecode Playee::GetDuration() {
    // Only an unnamed playee takes its length from the graph; a named one uses its clip list even
    // while a graph is attached.
    if (_name.empty() && _graph) return _graph->GetDuration();
    if (_clip_list) return _clip_list->GetDuration();
    return 0;
}

Timecode Playee::GetStopPosition() {
    if (_graph) return _graph->GetStopPosition();
    return GetDuration();
}

void Playee::SetRate(double rate) {
    if (_graph) _graph->SetRate(rate);
}

void Playee::SetPlayMode(int mode) {
    _play_mode = mode;
    if (_graph) _graph->SetPreviewMode(mode);
}

void Playee::Seek(Timecode position) {
    PlayerPanel* player = GetPlayerPanel();
    // With no graph or a frozen player, only the cached position at the end changes.
    if (_graph && !(player && player->IsFrozen())) {
        GateHold hold(_graph->GetLock());
        // Cached before the reload, so that anything reading the position during it gets the
        // target and not the old place.
        if (player && player->IsStale()) SetCachedPosition(position);
        if (player) {
            player->ReloadIfStale();
            // The reload can call back into Attach and take the graph away, so the pointer is
            // tested again before use.
            if (!_graph) return;
        }
        // Skips the graph when nothing would change: at frame 100, another seek to 100 in the same
        // play mode does nothing, unless the graph is stale.
        if (!(GetPosition() == position && !_graph->IsStale() && _play_mode == _last_seek_mode)) {
            if (player) player->SetSliderAndTimecode(position, false);
            _last_seek_mode = _play_mode;
            Timecode stop = GetDuration();
            if (_menu_locator) {
                _menu_locator->Locate(position);
                // While the menu buttons are shown a section plays up to its end, where the
                // player loops it.
                if (player && player->HasMenuButtons()) stop = _menu_locator->GetSectionEnd();
            }
            _graph->Seek(position, stop);
        }
    }
    SetCachedPosition(position);
}

void Playee::SetStopPosition(Timecode stop) {
    // The graph takes position and stop together, so the cached position is sent again with the
    // new stop.
    if (_graph) _graph->Seek(_position, stop);
}

// ---- Transport -----------------------------------------------------------------------------------

void Playee::Play() {
    if (_graph) _graph->Play();
}

void Playee::Pause() {
    if (_graph) _graph->Pause();
}

void Playee::Stop() {
    if (_graph) _graph->Stop();
}

void Playee::OnEnd() {
    ExitFullScreen();
    // Playback that ended without leaving frame 0 returns there; otherwise the picture settles on
    // the stop position.
    if (GetPosition() < 1)
        Seek(0);
    else
        Seek(GetStopPosition());
}

void Playee::ExecuteSeek(Timecode position, int precision, int pauses_player) {
    RunPlayerSeek(position, PlayerPanel::kSeekActivePlayee, precision, pauses_player);
}

void Playee::Suspend(bool keep) {
    if (keep) return;
    // Stops before the teardown, so the graph is not taken apart while running.
    Stop();
    if (_graph) _graph->Teardown();
}

void Playee::SetBackgroundRendering(int on) {
    _background_rendering = on;
    if (_graph) _graph->SetBackgroundRendering(on != 0);
}

bool Playee::EnterFullScreen() {
    if (!_graph) return false;
    OnscreenTarget& target = _graph->GetTarget();
    // Having no video window to enlarge counts as success.
    if (!target.GetVideoWindow()) return true;
    return target.EnterFullScreen();
}

bool Playee::ExitFullScreen() {
    if (!_graph) return false;
    return _graph->GetTarget().ExitFullScreen();
}

bool Playee::IsFullScreen() {
    return _graph && _graph->GetTarget().IsFullScreen();
}

// ---- MP3Playee -----------------------------------------------------------------------------------

MP3Playee::MP3Playee(int32_t id, ClipList* clips, CWnd* owner) : Playee(id, clips, owner) {}

MP3Playee::~MP3Playee() { _builder.Clear(); }

Timecode MP3Playee::FirstClipStart() const {
    Clip* first = _clip_list ? _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0) : nullptr;
    return first ? first->GetStart(false) : Timecode(0);
}

// The preview graph serves only as a signal here: non-null builds the private graph from the first
// clip's name, used as a file path, and null releases it. `_graph` ends up null either way, so
// inherited methods that test it never touch the preview graph.
void MP3Playee::Attach(PreviewGraph* graph) {
    if (graph) {
        Clip* first = _clip_list ? _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0) : nullptr;
        if (first) {
            SetName(first->GetName());
            // In units of 100 ns, a ten-second file gives 100,000,000 - 333,333 = 99,666,667.
            if (Asset* asset = first->GetAsset()) _end_limit = asset->GetDuration().ToReferenceTime() - kEndMargin;
        }
    } else {
        _builder.Clear();
    }
    _graph = nullptr;
}

Timecode MP3Playee::GetPosition() {
    Clip* first = _clip_list ? _clip_list->FindFirstClip(track::kAll, asset_kind::kAnyKind, 0) : nullptr;
    if (!first) return GetMediaPosition();
    // Converts file time to timeline time: a clip starting at frame 250 and played for 30 frames
    // gives 280.
    return first->GetStart(false) + GetMediaPosition();
}

Timecode MP3Playee::UpdatePosition() {
    const Timecode position = Playee::UpdatePosition();
    if (CheckEnd()) {
        if (PlayerPanel* player = GetPlayerPanel())
            player->Window()->PostMessage(PlayerPanel::kMsgEndOfPlayee, 0, 0);
        _at_end = 1;
    }
    return position;
}

Timecode MP3Playee::GetMediaPosition() {
    if (!_builder.IsValid()) return 0;
    ComPtr<IMediaSeeking> seeking;
    LONGLONG now = 0;
    // If the graph cannot be asked, the last known position is returned, so the display does not
    // jump to zero.
    if (SUCCEEDED(_builder.Get()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()))) &&
        seeking && SUCCEEDED(seeking->GetCurrentPosition(&now))) {
        if (_end_limit > 0 && now > _end_limit) now = _end_limit;
        _last_media_position = now;
    }
    return Timecode::FromReferenceTime(_last_media_position);
}

void MP3Playee::Play() {
    if (!_builder.IsValid()) return;
    ComPtr<IMediaControl> control;
    if (FAILED(_builder.Get()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()))) ||
        !control)
        return;
    // A graph that ran to its end stays there, so it is rewound before Run; otherwise it would
    // complete again at once.
    if (_at_end) {
        ComPtr<IMediaSeeking> seeking;
        if (SUCCEEDED(_builder.Get()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()))) &&
            seeking) {
            LONGLONG zero = 0;
            seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        }
        _at_end = 0;
        _last_media_position = 0;
    }
    control->Run();
    _running = 1;
}

void MP3Playee::Pause() {
    if (!_builder.IsValid()) return;
    _position = GetMediaPosition();
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(_builder.Get()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()))) &&
        control)
        control->Pause();
    _running = 0;
}

void MP3Playee::Stop() {
    if (!_builder.IsValid()) return;
    ComPtr<IMediaControl> control;
    if (SUCCEEDED(_builder.Get()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(control.GetAddressOf()))) &&
        control)
        control->Stop();
    _running = 0;
}

void MP3Playee::ExecuteSeek(Timecode position, int /*precision*/, int /*pauses_player*/) {
    // Undoes the offset GetPosition adds: timeline frame 280 with a clip start of 250 seeks to
    // frame 30 of the file.
    const Timecode local = position - FirstClipStart();
    Stop();
    // Drops the fraction of a millisecond: 12,345,678 units become 1234 ms and are stored as
    // 12,340,000.
    const int64_t milliseconds = local.ToReferenceTime() / 10000;
    _last_media_position = milliseconds * 10000;
    // Cleared so that the next Play starts from this position and does not rewind to zero. The
    // seek leaves the graph stopped, so playback resumes only through Play.
    _at_end = 0;
    if (!_builder.IsValid()) return;
    ComPtr<IMediaSeeking> seeking;
    if (SUCCEEDED(_builder.Get()->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking.GetAddressOf()))) &&
        seeking) {
        LONGLONG at = _last_media_position;
        seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
}

bool MP3Playee::SetName(const std::string& path) {
    _name = path;
    // Releases the former file first, so a failed load cannot leave it playing under the new name.
    _builder.Clear();
    _last_media_position = 0;
    // A file that cannot be rendered leaves no graph and is reported as a failure.
    if (!_builder.CoCreateInstance(0) || !_builder.RenderFile(path.c_str())) {
        // Drops the partly built graph, so the IsValid tests turn later transport calls into
        // no-ops.
        _builder.Clear();
        return false;
    }
    return true;
}

bool MP3Playee::CheckEnd() {
    if (!_builder.IsValid()) return true;
    ComPtr<IMediaEvent> events;
    if (FAILED(_builder.Get()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()))) ||
        !events)
        return true;
    LONG code = 0;
    // A timeout of zero makes this a poll that returns at once. Only EC_COMPLETE counts as the
    // end; a graph that stopped on an error or a user abort does not.
    const bool done = events->WaitForCompletion(0, &code) == S_OK && code == EC_COMPLETE;
    _running = done ? 0 : 1;
    return done;
}

}  // namespace fw
