/*
 * Turns a pointer position near a clip edge into a change of the current clip list, first as a
 * live preview and then as one command. The hit test picks a mode and its limits, and BeginTrim
 * records the clip's index and times and, for a real drag, copies the list into _saved. Each move
 * passes through TrackTo, Snap and Trim; Trim calls Reset to put the copy back and then applies
 * the whole displacement in _delta. EndTrim restores the list once more and executes the command,
 * while Clear abandons the drag. The order matters because Reset depends on _saved and
 * _clip_index, which Clear wipes only after calling it.
 */
#include "app/views/trimmer.h"

#include "app/uikit/toolbox_panel.h"
#include "app/uikit/background_work.h"
#include "app/views/timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/model/assets/asset.h"
#include "app/model/clip_inserter.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/effects/effect_manager.h"
#include "app/model/effect_registry.h"
#include "app/uikit/player_panel.h"
#include "app/model/scene.h"
#include "app/uikit/dib_static.h"
#include "platform/ui/app.h"
#include "platform/object/trace.h"
#include "platform/ui/wnd.h"

namespace fw {

namespace {

// A static debug switch: 1 dumps the saved and restored lists, 2 traces snapping, 3 every move.
int g_trace_level = 0;

constexpr int kEdgeReach = 6;       // pixels: an edge is hit within 5
constexpr int kNarrowestClip = 12;  // pixels: narrower clips are not trimmed
constexpr int32_t kShortestTransition = 2;
// The fastest and slowest speeds of a stretched scene, as single-precision values.
constexpr float kFastest = 5.0f, kSlowest = 0.1f;

ClipList* CurrentList() { return Movie::GetCurrentClipList(); }

// The open tool is the video effects and it shows the speed effect: the end edge of a scene then
// sets its speed.
bool IsSpeedToolOpen() {
    ToolboxPanel* toolbox = GetToolboxPanel(false);
    EffectType* shown = toolbox != nullptr ? toolbox->GetShownEffectType() : nullptr;
    return shown != nullptr && shown == FindEffectType(kSpeedEffect);
}

// Returns the clip's position in list order, or -1 when it is not there. The drag keeps this index
// because Reset refills the list, after which the clip has to be looked up again.
int32_t IndexOf(const ClipList& list, const Clip* clip) {
    int32_t index = 0;
    for (const auto& each : list.Clips()) {
        if (each.Get() == clip) return index;
        ++index;
    }
    return -1;
}

void SuspendBackground(bool suspend) { SuspendBackgroundWork(suspend); }

}  // namespace

// Clear needs _saved to exist, so the list is made in the initializer. With _modified still false,
// the Reset inside Clear returns at once and no clip list is touched.
Trimmer::Trimmer() : _saved(new ClipList) { Clear(); }

// Destroying a trimmer in mid-drag cancels the drag: Clear restores the list and ends the trimming
// state. HideEdgeFrame is virtual, but from a destructor the call reaches this class's version,
// not an override.
Trimmer::~Trimmer() { Clear(); }

// Without a timeline every time maps to 0, so a clip measures 0 pixels wide and HitTest rejects it
// as too narrow.
int Trimmer::TimeToX(Timecode time) const {
    const Timeline* timeline = Timeline::GetCurrent();
    return timeline ? timeline->Scale().TimeToX(time.GetValue(), true) : 0;
}

Timecode Trimmer::XToTimeUnclamped(int x) const {
    const Timeline* timeline = Timeline::GetCurrent();
    return timeline ? timeline->Scale().XToTimeUnclamped(x) : Timecode(0);
}

Timecode Trimmer::SnapTolerance() const {
    const Timeline* timeline = Timeline::GetCurrent();
    return Timecode(timeline ? timeline->GetSnapTolerance() : 0);
}

// The high bit of GetAsyncKeyState tells whether the key is down at this moment, so pressing or
// releasing it during a drag takes effect on the next move.
bool Trimmer::ShiftHeld() const { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }

bool Trimmer::CtrlHeld() const { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

// Only scenes have a frame to show; for other assets, or without a player window, nothing happens.
void Trimmer::ShowEdgeFrame(Clip& clip, Timecode offset) {
    auto* scene = dynamic_cast<Scene*>(clip.GetAsset());
    PlayerPanel* player = GetPlayerPanel();
    if (!scene || !player || !player->Window()->m_hWnd) return;
    // The video window is requested once and then kept in _preview_window for the later moves of
    // the drag, until HideEdgeFrame gives it back.
    if (!_preview_window) _preview_window = player->ShowVideoWindow(true, false, nullptr);
    auto* video = dynamic_cast<DibStatic*>(_preview_window);
    if (!video || !video->m_hWnd) return;
    RECT client{};
    video->GetClientRect(&client);
    Dib frame;
    if (client.right <= 0 || client.bottom <= 0 || !frame.Create(client.right, client.bottom, 24)) return;
    if (!scene->CreatePicon(&frame, &clip, offset)) return;
    video->SetDib(frame);
    player->SetSliderAndTimecode(Timecode(std::max<int32_t>(0, clip.GetStart(false) + offset)), false);
}

void Trimmer::HideEdgeFrame() {
    // Clear and EndTrim both come here, so a call with no preview showing must leave the player
    // alone.
    if (!_preview_window) return;
    _preview_window = nullptr;
    if (PlayerPanel* player = GetPlayerPanel(); player && player->Window()->m_hWnd) {
        player->ShowVideoWindow(false, false, nullptr);
        player->Window()->Invalidate();
    }
}

// ---- Choosing the edge -------------------------------------------------------------------------

Clip* Trimmer::PickClip(Clip* clip, int x) const {
    // An unselected clip stands for its neighbour on the side nearer the pointer. For a clip drawn
    // from x 100 to 200 the middle is 150, so a press at 140 picks the previous clip and one at
    // 160 the next. The result can be null, which HitTest accepts.
    if (!clip || clip->IsShownSelected()) return clip;
    const int left = TimeToX(clip->GetStartAfterTransition());
    const int right = TimeToX(clip->GetEndBeforeTransition());
    return x < (left + right) / 2 ? clip->GetPrevious(false) : clip->GetNext(false);
}

// Leaves its answer in _mode, and for a hit also fills the limits and the edge origin through
// ComputeLimits. Every early return leaves the mode at kIdle.
void Trimmer::HitTest(Clip* clip, int x) {
    _mode = kIdle;
    ClipList* list = CurrentList();
    if (!clip || !list || !clip->IsShownSelected()) return;
    const int32_t track = clip->GetTrack();
    // An audio clip with a partner on another track is trimmed through that partner; its own edges
    // respond only when the partner's track is locked.
    if (TrackInfo::TrackMatches(track::kAnyAudio, track) && clip->GetPartner()) {
        const int32_t partner_track = TrackInfo::GetPartnerTrack(track);
        if (partner_track != track && !list->IsTrackLocked(partner_track)) return;  // the video side leads
    }
    const int left = TimeToX(clip->GetStartAfterTransition());
    const int right = TimeToX(clip->GetEndBeforeTransition());
    if (right - left < kNarrowestClip) return;

    const bool transition = clip->IsTransition();
    const bool speed_tool = IsSpeedToolOpen() && clip->GetAssetType() == asset_type::kScene &&
                            list->GetFirstSelected(false) == clip;
    Clip* previous = clip->GetPrevious(false);
    Clip* next = clip->GetNext(false);
    // The two edge tests cannot both succeed: each reaches 5 pixels, so a shared x needs a width
    // of at most 10, and clips under 12 have already been turned away.
    if (std::abs(x - left) < kEdgeReach) {
        if (transition) {
            if (previous) _mode = kTransitionStart;
        } else if (speed_tool) {
            _mode = kIdle;
        } else if (!previous || previous->IsTransition() || !previous->IsShownSelected()) {
            _mode = kTrimStart;
        } else {
            _mode = kRollStart;
        }
    }
    if (std::abs(x - right) < kEdgeReach) {
        if (transition) {
            _mode = next ? kTransitionEnd : kIdle;
        } else if (speed_tool) {
            _mode = kSpeed;
        } else if (!next || next->IsTransition() || !next->IsShownSelected()) {
            _mode = kTrimEnd;
        } else {
            _mode = kRollEnd;
        }
    }
    if (_mode == kIdle) return;
    ComputeLimits(*clip);
    // With equal limits the edge has nowhere to go, so it does not count as a hit.
    if (_maximum == _minimum) _mode = kIdle;
}

// Finds the longest possible length by trial: a clone is stretched to its asset's duration, or to
// no limit when that is missing or 0, and FitTransition then fits it between the neighbours.
// Working on a clone leaves the transition in the list as it is.
Timecode Trimmer::MaxTransitionDuration(const Clip& transition) const {
    RefPtr<Clip> copy(static_cast<Clip*>(transition.Clone()));
    const Asset* asset = transition.GetAsset();
    const Timecode most = asset && asset->GetDuration() > 0 ? asset->GetDuration() : ClipInserter::NoLimit();
    copy->SetDuration(most, false);
    ClipInserter().FitTransition(*copy, transition.GetPrevious(false), transition.GetNext(false), 0);
    return copy->GetDuration(true);
}

void Trimmer::ComputeLimits(Clip& clip) {
    // These offsets carry the limits back to the clip's times at the start of the drag. BeginTrim
    // sets the initial times just before it calls here, so both are 0 at that point.
    const Timecode start_offset = _initial_start - clip.GetStart(false);
    const Timecode end_offset = _initial_end - clip.GetEnd(false);
    ClipList* list = CurrentList();
    switch (_mode) {
        case kTrimStart:
            _minimum = clip.GetAssetInPosition() + start_offset;
            _maximum = clip.GetMaximumStart() + end_offset;
            _edge_origin = clip.GetStart(false) + start_offset;
            if (list && clip.GetAssetType() == asset_type::kDiscMenu && clip.GetTrack() == track::kGraphic) {
                // A menu over the overlay track cannot reach back over a video menu before it.
                for (const auto& each : list->Clips()) {
                    if (each->GetTrack() != track::kVideo1 || each->GetAssetType() != asset_type::kDiscMenu) continue;
                    // Stopping here relies on the list being in order of start time; the menus
                    // before this point each push the minimum up to their end.
                    if (each->GetStart(false) >= clip.GetStart(false)) break;
                    if (each->GetEnd(false) > _minimum) _minimum = each->GetEnd(false);
                }
            }
            break;
        case kTrimEnd:
            _minimum = clip.GetMinimumEnd() + start_offset;
            _maximum = clip.GetAssetOutPosition() + end_offset;
            _edge_origin = clip.GetEnd(false) + end_offset;
            if (list && clip.GetAssetType() == asset_type::kDiscMenu && clip.GetTrack() == track::kGraphic) {
                for (const auto& each : list->Clips()) {
                    if (each->GetTrack() != track::kVideo1 || each->GetAssetType() != asset_type::kDiscMenu) continue;
                    // Among the video menus that start after this clip's end, the earliest start
                    // becomes the maximum, so the walk covers the whole list.
                    const Timecode start = each->GetStart(false);
                    if (start > clip.GetEnd(false) && start < _maximum) _maximum = start;
                }
            }
            break;
        case kRollStart: {
            // Moving a cut changes both clips, so each supplies one limit: this clip's in position
            // below and the previous clip's out position above.
            const Clip* previous = clip.GetPrevious(false);
            _minimum = clip.GetAssetInPosition();
            _maximum = previous ? previous->GetAssetOutPosition() : (list ? list->GetDuration() : Timecode(0));
            _edge_origin = clip.GetStart(false);
            break;
        }
        case kRollEnd: {
            const Clip* next = clip.GetNext(false);
            _minimum = next ? next->GetAssetInPosition() : Timecode(0);
            _maximum = clip.GetAssetOutPosition();
            _edge_origin = clip.GetEnd(false);
            break;
        }
        case kTransitionStart: {
            // The end stays fixed while the start moves. For a transition from 100 to 120 that may
            // last at most 50, the start can lie from 70 to 118, which keeps a length of at least
            // 2.
            const Timecode most = MaxTransitionDuration(clip);
            _minimum = clip.GetEnd(true) - most;
            _maximum = clip.GetEnd(true) - Timecode(kShortestTransition);
            _edge_origin = clip.GetStart(true);
            break;
        }
        case kTransitionEnd: {
            const Timecode most = MaxTransitionDuration(clip);
            _minimum = clip.GetStart(true) + Timecode(kShortestTransition);
            _maximum = clip.GetStart(true) + most;
            _edge_origin = clip.GetEnd(true);
            break;
        }
        case kSpeed: {
            // The end edge ranges over the lengths the source has at the fastest and slowest
            // speeds. For a source of 100 the shortest is 100 / 5 = 20. The single-precision 0.1
            // is slightly more than 0.1, so 100 divided by it truncates to 999, and the added 1
            // makes it 1000.
            const double source = static_cast<double>(clip.GetSourceDuration().GetValue());
            _minimum = clip.GetStart(false) + Timecode(static_cast<int32_t>(std::trunc(source / double(kFastest))));
            _maximum = clip.GetStart(false) + Timecode(static_cast<int32_t>(std::trunc(source / double(kSlowest))) + 1);
            _edge_origin = clip.GetEnd(false) + end_offset;
            break;
        }
        default: break;
    }
}

// Chooses the cursor by whether the edge is at its minimum, at its maximum or between them. With
// use_position the edge is the time under the pointer, which is not clamped and may lie past a
// limit; otherwise it is the clip's present edge.
int Trimmer::GetCursorId(int x, bool use_position) {
    if (!_clip || _mode == kIdle) return kNoTrimCursor;
    Timecode edge;
    if (use_position)
        edge = XToTimeUnclamped(x);
    else if (_mode == kTrimStart || _mode == kRollStart || _mode == kTransitionStart)
        edge = _clip->GetStart(false);
    else
        edge = _clip->GetEnd(false);
    switch (_mode) {
        case kTrimStart:
        case kTrimEnd:
        case kTransitionStart:
        case kTransitionEnd: return edge <= _minimum ? 153 : edge >= _maximum ? 152 : 154;
        case kRollStart:
        case kRollEnd:
            // This has to come first, since with equal limits the next line would answer 156.
            if (_minimum == _maximum && edge == _minimum) return 157;
            return edge <= _minimum ? 156 : edge >= _maximum ? 155 : 162;
        case kSpeed: return edge < _minimum ? 153 : edge > _maximum ? 152 : 164;
        default: return kNoTrimCursor;
    }
}

// ---- The drag --------------------------------------------------------------------------------------

bool Trimmer::CanTrimAt(Clip* clip, UINT, int x, int) {
    MovieLock lock;
    Clip* picked = PickClip(clip, x);
    HitTest(picked, x);
    if (_mode == kIdle) return false;
    // Fills in the clip and limits, which GetCursorId needs, but being non-interactive it saves no
    // list and suspends no background work.
    BeginTrim(picked, false);
    return true;
}

bool Trimmer::BeginTrimAt(Clip* clip, UINT flags, int x, int y) {
    {
        MovieLock lock;
        Clip* picked = PickClip(clip, x);
        HitTest(picked, x);
        if (_mode == kIdle) return false;
        // DeselectOthers reads _mode to know which neighbours a roll must keep, so it follows the
        // hit test. It precedes BeginTrim so that the list saved there already has the reduced
        // selection.
        DeselectOthers(*picked);
        BeginTrim(picked, true);
        // The drag has started by now, with the list saved and the background suspended, so an
        // idle result must go through Clear; a bare return would leave both in force.
        HitTest(_clip.Get(), x);
        if (_mode == kIdle) {
            Clear();
            return false;
        }
    }
    // Runs after the lock's scope has closed, because Trim takes the lock itself and notifies the
    // list's subscribers without holding it.
    TrackTo(flags, x, y);
    return true;
}

void Trimmer::StartFromTool(Clip* clip, int mode) {
    if (!clip) return;
    MovieLock lock;
    // There is no hit test here: the tool names the edge, and any mode other than kTrimStart means
    // the end.
    _mode = mode == kTrimStart ? kTrimStart : kTrimEnd;
    _from_tool = true;
    DeselectOthers(*clip);
    BeginTrim(clip, true);
    _edge_origin = _mode == kTrimStart ? clip->GetStart(false) : clip->GetEnd(false);
}

void Trimmer::BeginTrim(Clip* clip, bool interactive) {
    ClipList* list = CurrentList();
    if (!clip || !list) return;
    // A speed drag first moves the player to the start of the clip, unless the movie already
    // stands there.
    if (_mode == kSpeed && interactive && Movie::GetCurrent() &&
        Movie::GetCurrent()->GetPosition() != clip->GetStart(false))
        RunPlayerSeek(clip->GetStart(false), PlayerPanel::kSeekMoviePlayee, 2, 1);
    _clip = clip;
    _clip_index = IndexOf(*list, clip);
    // The initial times must be stored before ComputeLimits, which measures its offsets from them.
    _initial_start = clip->GetStart(false);
    _initial_end = clip->GetEnd(false);
    _last_position = _initial_start;
    _delta = 0;
    ComputeLimits(*clip);
    if (interactive) {
        _interactive = true;
        // Clear undoes these two steps when it finds _interactive set, so the flag and the calls
        // must stay together.
        if (Timeline* timeline = Timeline::GetCurrent()) timeline->SetTrimming(true);
        SuspendBackground(true);
        SaveTimes();
        // The open trimming tool follows this drag.
        if (ToolboxPanel* toolbox = GetToolboxPanel(false)) toolbox->SetToolTrimmer(this);
    }
}

void Trimmer::DeselectOthers(Clip& clip) {
    ClipList* list = CurrentList();
    if (!list) return;
    Clip* partner = clip.GetPartner();
    const auto neighbour = [&](Clip* of) -> Clip* {
        if (!of) return nullptr;
        if (_mode == kRollStart) return of->GetPrevious(false);
        if (_mode == kRollEnd) return of->GetNext(false);
        return nullptr;
    };
    // A roll also needs the neighbour across the cut, both for the clip and for its partner.
    // Missing ones are null here and match no clip in the list.
    Clip* keep[] = {&clip, partner, neighbour(&clip), neighbour(partner)};
    for (auto& each : list->Clips()) {
        if (!each->IsSelected() && !each->IsShownSelected()) continue;
        if (std::find(std::begin(keep), std::end(keep), each.Get()) != std::end(keep)) continue;
        each->SetSelected(false);
        each->SetShownSelected(false);
    }
}

void Trimmer::TrackTo(UINT, int x, int) {
    if (!IsActive()) return;
    Timecode position = XToTimeUnclamped(x);
    // Clamping comes before snapping; Snap then accepts only edges within the same limits, so the
    // position handed to Trim never leaves them.
    position = std::clamp(position, _minimum, _maximum);
    Trim(Snap(position));
}

Timecode Trimmer::Snap(Timecode position) {
    const Timecode tolerance = SnapTolerance();
    if (ShiftHeld()) return position;
    Timecode result = position;
    // Starting one above the tolerance lets an edge at exactly the tolerance still catch. With a
    // tolerance of 5 and a position of 103, edges at 100 and 107 are 3 and 4 away, so the result
    // is 100. On a tie the edge met first wins.
    int32_t best = tolerance.GetValue() + 1;
    const auto consider = [&](Timecode edge) {
        const int32_t distance = std::abs(edge.GetValue() - position.GetValue());
        if (distance < best && edge >= _minimum && edge <= _maximum) {
            best = distance;
            result = edge;
        }
    };
    // The walk uses the saved list because the live one already carries the displacement of the
    // last move.
    MultiTrackIterator walk(*_saved);
    for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
        // Selected clips include the one being dragged, whose old edges would otherwise hold the
        // edge at its origin.
        if (clip->IsSelected()) continue;
        // Ends the walk early, which relies on the iterator giving clips in order of start: later
        // ones start, and so also end, beyond reach.
        if (clip->GetStart(false) > position + tolerance) break;
        if (clip->GetAssetType() != asset_type::kDiscJump) consider(clip->GetStart(false));
        if (clip->GetAssetType() != asset_type::kDiscChapter) consider(clip->GetEnd(false));
    }
    if (g_trace_level >= 2)
        TracePrintf("Trimmer::Snap pos: %d delta: %d\n", position.GetValue(), position.GetValue() - result.GetValue());
    return result;
}

// Keeps speed times duration constant. At speed 1 and duration 100, a _delta of 100 gives 100 /
// 200, or 0.5. The clip must have its undragged duration, so both the live change and EndTrim call
// this after Reset. A stretched length of 0 or less leaves the speed unchanged.
float Trimmer::SpeedFor(const Clip& clip) const {
    if (_speed_override != 0.0f) return _speed_override;
    const int32_t duration = clip.GetDuration(false).GetValue();
    const int32_t stretched = duration + _delta.GetValue();
    return stretched > 0 ? clip.GetSpeed() * float(duration) / float(stretched) : clip.GetSpeed();
}

// Expects the list in its saved state, because _delta is the displacement from the start of the
// drag and not from the last move.
void Trimmer::ApplyLiveChange(ClipList& list) {
    Clip& clip = *_clip;
    ClipInserter inserter;
    switch (_mode) {
        case kTrimStart:
            inserter.Trim(list, _clip_index, clip.GetStartAfterTransition(), _delta, true, CtrlHeld() ? 1 : 0, nullptr,
                          true);
            break;
        case kTrimEnd:
            inserter.Trim(list, _clip_index, clip.GetEndBeforeTransition(), _delta, false, CtrlHeld() ? 1 : 0, nullptr,
                          true);
            break;
        case kRollStart: inserter.RollEdit(list, _clip_index, clip.GetStart(false), _delta, nullptr); break;
        case kRollEnd: inserter.RollEdit(list, _clip_index, clip.GetEnd(false), _delta, nullptr); break;
        // Dragging the start to the left makes the transition longer, hence the sign change: a
        // _delta of -10 adds 10.
        case kTransitionStart: inserter.SetTransitionDuration(list, _clip_index, Timecode(-_delta.GetValue()), nullptr); break;
        case kTransitionEnd: inserter.SetTransitionDuration(list, _clip_index, _delta, nullptr); break;
        case kSpeed: inserter.SetSpeed(list, SpeedFor(clip), nullptr); break;
        default: break;
    }
    list.UpdateTimes(true);
}

bool Trimmer::Trim(Timecode position) {
    if (g_trace_level >= 3) TracePrintf("Trimmer::Trim %d\n", position.GetValue());
    // Pointer moves that land on the same time, as they often do while snapped, cost no rebuild.
    if (position == _last_position) return false;
    ClipList* list = nullptr;
    {
        MovieLock lock;
        _last_position = position;
        _delta = position - _edge_origin;
        // Restoring first keeps moves from adding up: with the edge at 200, moves to 210 and then
        // 205 apply 10 and then 5, each to the saved list. Reset also replaces _clip, so the null
        // check comes after it. It takes the movie lock again inside this one, so the lock must
        // allow nesting.
        Reset();
        list = CurrentList();
        if (!_clip || !list) return false;
        ApplyLiveChange(*list);
        // Tells the next Reset that the list differs from the saved copy; without it the following
        // move would build on this one.
        _modified = true;
    }
    list->Notify();
    if (Timeline* timeline = Timeline::GetCurrent()) timeline->Refresh();
    GetViewState().ToolboxFollowSelection();
    if (_mode != kSpeed) {
        // Repaints the main window and its children at once, so the timeline does not lag behind
        // the pointer while the edge frame is made.
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ShowEdge(*list);
    }
    return true;
}

void Trimmer::ShowEdge(ClipList& list) {
    constexpr int32_t kSampleFrames = 1;
    // Looks the clip up by index in the list as just changed, since the frame must match the new
    // edge.
    Clip* clip = list.GetClipByIndex(_clip_index, false);
    if (!clip) return;
    Clip* shown = nullptr;
    int32_t offset = 0;
    switch (_mode) {
        case kTrimStart:
        case kRollStart: shown = clip; break;
        case kTrimEnd:
            shown = clip;
            // Gives the last frame still inside the clip: for a clip from 100 to 200 and a _delta
            // of -20 the offset is 100 - 20 - 1 = 79.
            offset = _initial_end - _initial_start + _delta - kSampleFrames;
            break;
        case kRollEnd: shown = clip->GetNext(false); break;
        case kTransitionStart:
            // The moving start borders the previous clip, so its last frame before the transition
            // is shown.
            shown = clip->GetPrevious(false);
            if (shown)
                offset = shown->GetEndBeforeTransition() - shown->GetStart(false) - kSampleFrames;
            break;
        case kTransitionEnd:
            shown = clip->GetNext(false);
            offset = clip->GetDuration(false).GetValue() - kSampleFrames;
            break;
        default: break;
    }
    if (shown) ShowEdgeFrame(*shown, Timecode(std::max(offset, 0)));
}

void Trimmer::EndTrim() {
    // The command must run on the list as it was before the drag; otherwise the displacement would
    // be applied twice.
    Reset();
    HideEdgeFrame();
    if (_delta == 0 || !_clip) {
        Clear();
        return;
    }
    // Bound after Reset, which may have replaced _clip, and used only until Clear lets go of the
    // clip.
    const Clip& clip = *_clip;
    const bool ctrl = CtrlHeld();
    std::unique_ptr<Command> command;
    switch (_mode) {
        case kTrimStart:
            command = std::make_unique<TrimStartCommand>(clip.GetStartAfterTransition(), _delta, _clip_index, ctrl);
            break;
        case kTrimEnd:
            command = std::make_unique<TrimEndCommand>(clip.GetEndBeforeTransition(), _delta, _clip_index, ctrl);
            break;
        case kRollStart:
            command = std::make_unique<OverlapTrimCommand>(clip.GetStart(false), _delta, _clip_index);
            break;
        case kRollEnd: command = std::make_unique<OverlapTrimCommand>(clip.GetEnd(false), _delta, _clip_index); break;
        case kTransitionStart:
        case kTransitionEnd: {
            Timecode d = _delta;
            // A fade at the very start or end of its track grows on one side only.
            if (IsFadeBlack(clip) && (!clip.GetNext(false) || !clip.GetPrevious(false))) d = Timecode(2 * d.GetValue());
            command = std::make_unique<TransitionDurationCommand>(
                clip.GetStart(false), Timecode(_mode == kTransitionStart ? -d.GetValue() : d.GetValue()), _clip_index, false);
            break;
        }
        case kSpeed: command = std::make_unique<SetSpeedCommand>(SpeedFor(clip)); break;
        default: break;
    }
    // Clear resets _from_tool, so its value is kept for the test at the end.
    const bool from_tool = _from_tool;
    // Ends the drag before the command runs, so the command executes with trimming switched off
    // and the background resumed.
    Clear();
    if (command) command->Execute(true);
    Clear();
    // The refresh inside Clear came before the command, so the tool is refreshed again to show the
    // result. A drag driven by the tool itself skips this.
    if (command && !from_tool) RefreshTool();
}

// ---- The saved list ---------------------------------------------------------------------------

void Trimmer::SaveTimes() {
    MovieLock lock;
    ClipList* list = CurrentList();
    if (!list) return;
    if (g_trace_level >= 1) {
        TracePrintf("Trimmer::SaveTimes begin\n");
        list->Dump(false);
    }
    // The saved list is reused from drag to drag, so it is emptied before the new copy goes in.
    _saved->RemoveAll();
    _saved->CopyFrom(*list, -1, 0, 0);
    _saved->UpdateTimes(true);
    if (g_trace_level >= 1) {
        TracePrintf("Trimmer::SaveTimes end\n");
        _saved->Dump(false);
    }
}

void Trimmer::Reset() {
    // Before the first move, or after an earlier restore, the list already equals the saved copy
    // and there is nothing to do. This makes repeated calls harmless.
    if (!_modified) return;
    ClipList* list = CurrentList();
    {
        MovieLock lock;
        _modified = false;
        if (!list) return;
        if (g_trace_level >= 1) TracePrintf("Trimmer::Reset begin\n");
        // Only the clips go back: the list keeps its track locks and tells nobody yet.
        list->Clips().clear();
        list->MarkDirty();
        list->CopyFrom(*_saved, -1, 0, 0);
        list->UpdateTimes(true);
        // The list has been refilled, so the clip is fetched again by its index; the old pointer
        // may refer to an object no longer in the list.
        _clip = list->GetClipByIndex(_clip_index, false);
        if (g_trace_level >= 1) {
            TracePrintf("Trimmer::Reset end\n");
            list->Dump(false);
        }
    }
    if (Timeline* timeline = Timeline::GetCurrent()) timeline->Refresh();
}

void Trimmer::Clear() {
    {
        MovieLock lock;
        // The restore has to come before _saved is emptied and before _clip_index is reset below,
        // as it uses both.
        Reset();
        _saved->RemoveAll();
    }
    _last_position = _edge_origin = -1;
    _mode = kIdle;
    _clip = nullptr;
    _clip_index = -1;
    _delta = 0;
    HideEdgeFrame();
    // Only an interactive drag switched the timeline and the background over, so only that is
    // undone. Dropping the flag first means a nested or second Clear does not repeat it.
    if (_interactive) {
        _interactive = false;
        if (Timeline* timeline = Timeline::GetCurrent()) timeline->SetTrimming(false);
        SuspendBackground(false);
        // A drag on the timeline leaves the tool that followed it showing the clip as it now is; a
        // drag the tool drives itself is the tool's to finish.
        if (!_from_tool) RefreshTool();
    }
    // Reset last, because the test above still needs to know who drove the drag.
    _from_tool = false;
}

void Trimmer::RefreshTool() {
    if (ToolboxPanel* toolbox = GetToolboxPanel(false)) toolbox->ReleaseToolTrimmer(this);
}

}  // namespace fw
