/*
 * Lets the mouse edit the key-frame lines of one row, cached as lists extracted from the movie's
 * clips. A notification only marks the cache dirty, and the next getter rebuilds it. An edit runs
 * HitTest, BeginEdit, Drag and EndDrag in that order: the first stores the mode, key index and
 * time limits, the second takes backups, the third previews on copies of them, and the last
 * restores the backups and executes at most one command.
 */
#include "app/views/timeline/volume_changer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/graph/preview_graph.h"
#include "app/model/clip_list.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/movie.h"
#include "app/uikit/player_panel.h"
#include "app/views/timeline/track.h"

namespace fw {

namespace {

constexpr int32_t kMaximumValue = 1000;

}  // namespace

VolumeChanger::~VolumeChanger() {
    if (_notifier) _notifier->Unsubscribe(this);
}

void VolumeChanger::OnNotify(Notifier*) {
    _dirty = 1;
}

// The list is going away by itself, so the pointer is just dropped; the destructor would otherwise
// unsubscribe from a dead object.
void VolumeChanger::OnNotifierGone(Notifier* notifier) {
    if (notifier == _notifier) _notifier = nullptr;
}

int32_t VolumeChanger::TrackId() const {
    return _track_wnd ? _track_wnd->GetTrackId() : -1;
}

void VolumeChanger::SetTrack(Track* track_wnd) {
    _track_wnd = track_wnd;
    if (track_wnd && track_wnd->m_hWnd) {
        RECT r{};
        track_wnd->GetClientRect(&r);
        _height = r.bottom - r.top;
    }
    ClipList* list = Movie::GetCurrentClipList();
    if (list == _notifier) return;
    if (_notifier) _notifier->Unsubscribe(this);
    _notifier = list;
    if (list) list->Subscribe(this);
    _dirty = 1;
}

int32_t VolumeChanger::Row(int kind, int32_t value, int32_t height) {
    // The one value-to-row rule serves all three lines; only the edge they count from differs.
    (void)kind;
    return PanSetting::ValueToPixel(pan_kind::kVolume, std::clamp(value, 0, kMaximumValue), height);
}

// Volume rows count up from the bottom: at height 60, y 10 gives 50. The other lines count down
// from the top.
int VolumeChanger::MouseRow(int y) const {
    return _kind == pan_kind::kVolume ? _height - y : y;
}

void VolumeChanger::Rebuild() {
    _dirty = 0;
    ClipList* list = Movie::GetCurrentClipList();
    const int32_t track = TrackId();
    for (int kind = 0; kind < 3; ++kind) {
        RefPtr<PanList> built(new PanList(kind, 0));
        if (list) built->Extract(*list, track, kind);
        _lists[static_cast<size_t>(kind)] = built;
    }
    _gain = list ? list->GetTrackGain(track) : 1.0f;
    _muted = list && list->IsTrackMuted(track) ? 1 : 0;
    _scaled_volume = nullptr;
}

PanList* VolumeChanger::GetVolumeList() {
    if (_lists[0] && !_dirty) return _lists[0].Get();
    Rebuild();
    return _lists[0].Get();
}

PanList* VolumeChanger::GetList(int kind) {
    kind = std::clamp(kind, 0, 2);
    if (!_lists[static_cast<size_t>(kind)] || _dirty) Rebuild();
    return _lists[static_cast<size_t>(kind)].Get();
}

// GetVolumeList comes first because it may rebuild, which drops the scaled copy tested next. Gain
// and mute act on a clone, so the stored list keeps its unscaled values.
PanList* VolumeChanger::GetScaledVolumeList() {
    PanList* volume = GetVolumeList();
    if (!_scaled_volume && volume) {
        _scaled_volume = RefPtr<PanList>(volume->Clone());
        _scaled_volume->Scale(_gain);
        if (_muted) _scaled_volume->Reset();
    }
    return _scaled_volume.Get();
}

void VolumeChanger::SetLists(PanList* volume, float gain, bool muted) {
    _lists[0] = RefPtr<PanList>(volume);
    _gain = gain;
    _muted = muted ? 1 : 0;
    _dirty = 0;
    _scaled_volume = nullptr;
}

void VolumeChanger::SetList(PanList* list, int kind) {
    _lists[static_cast<size_t>(std::clamp(kind, 0, 2))] = RefPtr<PanList>(list);
    _dirty = 0;
}

void VolumeChanger::Apply() {
    if (_track_wnd && _track_wnd->m_hWnd) _track_wnd->Invalidate(TRUE);
    PlayerPanel* player = GetPlayerPanel();
    PreviewGraph* graph = player ? player->GetGraph() : nullptr;
    if (!graph) return;
    // The graph gets the unscaled volume list with the gain beside it as a percentage, 0.75
    // becoming 75. Without a graph only the row is repainted.
    PanList* volume = GetVolumeList();
    graph->LoadVolume(volume, GetList(pan_kind::kLeftRight), GetList(pan_kind::kFrontRear), TrackId(),
                      static_cast<int>(std::lround(_gain * 100.0f)), _muted != 0);
}

int VolumeChanger::GetDistance(int x, int y) {
    if (!_track_wnd) return kMaximumValue;
    const Timecode t = _track_wnd->XToTime(x);
    PanList* line = _kind == pan_kind::kVolume ? GetScaledVolumeList() : GetList(_kind);
    const int32_t v = line ? line->GetValueAt(t) : PanSetting::GetDefaultValue(_kind);
    const int32_t line_row = Row(_kind, v, _height);
    // The mouse's row held to the rows a value can take. (Going through a value and back would
    // truncate twice and lose a row on one side, so that a press 3 pixels from the line missed.)
    const int32_t mouse_row = std::clamp(MouseRow(y), Row(_kind, 0, _height), Row(_kind, kMaximumValue, _height));
    return std::abs(line_row - mouse_row);
}

// Every refusal comes before the hit state is written, so a failed test leaves the previous hit as
// it was. A success stores what Drag and EndDrag need.
bool VolumeChanger::HitTest(Clip* clip, UINT, int x, int y) {
    if (!_enabled || !clip || !clip->IsShownSelected() || !_track_wnd) return false;
    const Timecode t = _track_wnd->XToTime(x);
    if (t < clip->GetStart(false) || t > clip->GetEnd(false)) return false;
    ClipList* clips = Movie::GetCurrentClipList();
    if (clips && clips->IsTrackMuted(clip->GetTrack())) return false;
    if (!_track_wnd->HasClipAt(t)) return false;
    if (GetDistance(x, y) > kHitDistance) return false;
    PanList* list = GetList(_kind);
    if (!list) return false;
    const int count = list->GetCount();
    _key_index = list->FindNearest(t);
    const int key_x = _track_wnd->TimeToX(list->GetSetting(_key_index).GetPosition());
    _cursor = kAddCursor;
    // The end of the stretch a key frame at `index` may move in.
    auto upper_bound = [&](int index) {
        // Key frames stay at least one unit apart: with keys at 100 and 200, a press between them
        // allows 101 to 199. After the last key the limit is the list's duration less one.
        return index >= count - 1 ? Timecode(list->GetDuration() - 1)
                                  : Timecode(list->GetSetting(index + 1).GetPosition() - 1);
    };
    if (std::abs(key_x - x) > kHitDistance) {
        _hit_mode = kAdd;
        _key_index = list->FindSegment(t);
        _min_time = list->GetSetting(_key_index).GetPosition() + 1;
        _max_time = upper_bound(_key_index);
    } else {
        _hit_mode = kMove;
        // The first key frame has no earlier neighbour to bound it, so both limits start at 0 and
        // the add cursor stays.
        if (_key_index == 0) {
            _min_time = _max_time = 0;
        } else {
            _min_time = list->GetSetting(_key_index - 1).GetPosition() + 1;
            _max_time = upper_bound(_key_index);
            _cursor = kMoveCursor;
        }
    }
    // A key frame passes the clip's edge only into a neighbouring clip that touches it.
    const Timecode clip_start = clip->GetStart(false), clip_end = clip->GetEnd(false);
    if (_max_time >= clip_end && !_track_wnd->HasClipAt(clip_end)) _max_time = clip_end - 1;
    if (_min_time < clip_start && !_track_wnd->HasClipAt(clip_start - 1)) _min_time = clip_start;
    return true;
}

// Clones all three lists because CancelEdit restores all three. A missing list is replaced by an
// empty one, so Drag can clone a backup without a null check.
void VolumeChanger::BeginEdit(Clip* clip, UINT, int, int) {
    _edit_clip = RefPtr<Clip>(clip);
    PanList* volume = GetVolumeList();
    _backup[0] = RefPtr<PanList>(volume ? volume->Clone() : new PanList(pan_kind::kVolume, 0));
    for (int kind = 1; kind < 3; ++kind) {
        PanList* list = GetList(kind);
        _backup[static_cast<size_t>(kind)] = RefPtr<PanList>(list ? list->Clone() : new PanList(kind, 0));
    }
}

int VolumeChanger::Drag(UINT, int x, int y) {
    if (!IsEditing() || !_track_wnd) return 1;
    // Each move starts again from the backup, so edits do not pile up: twenty mouse moves with a
    // new key still leave one key.
    RefPtr<PanList> edited(_backup[static_cast<size_t>(_kind)]->Clone());
    // HitTest can raise the lower limit above the upper one; std::max keeps the range valid, as
    // std::clamp needs.
    const Timecode t = std::clamp<int32_t>(_track_wnd->XToTime(x).GetValue(), _min_time.GetValue(),
                                           std::max(_min_time.GetValue(), _max_time.GetValue()));
    const int r = MouseRow(y);
    int32_t value = PanSetting::PixelToValue(_kind, r, _height);
    if (_kind == pan_kind::kVolume) {
        // The line is drawn scaled by the gain; the stored value is the unscaled one.
        const double factor = _gain <= 0.01f ? 100.0 : 1.0 / _gain;
        value = std::clamp(static_cast<int32_t>(value * factor + 0.5), 0, kMaximumValue);
    }
    _edit_setting = PanSetting(value, t);
    _edit_mode = _hit_mode;
    // Pulled well above or below the row, a moved key is marked for deletion and a new one is not
    // added. The mode is set anew on every move, so coming back resumes the edit.
    if (r < -kLeaveDistance || r > _height + kLeaveDistance) _edit_mode = _hit_mode == kMove ? kDeleteKey : kNothing;
    switch (_edit_mode) {
        case kAddKey: edited->AddSetting(_edit_setting); break;
        case kMoveKey:
            // The key index refers to the list before the edit, so the old key is removed before
            // the new one can shift positions.
            edited->RemoveSetting(_key_index);
            edited->AddSetting(_edit_setting);
            break;
        case kDeleteKey: edited->RemoveSetting(_key_index); break;
        default: break;
    }
    // Either way the dirty flag ends clear, so the paint below shows the edited list instead of
    // rebuilding it from the clips.
    if (_kind == pan_kind::kVolume) {
        SetLists(edited.Get(), _gain, _muted != 0);
    } else {
        _lists[static_cast<size_t>(_kind)] = edited;
        _dirty = 0;
    }
    if (_track_wnd->m_hWnd) {
        _track_wnd->Invalidate(TRUE);
        _track_wnd->UpdateWindow();
    }
    return 1;
}

// Besides the shown lists, the clips get the backed-up values again through Distribute. The
// pending setting and key index are left alone, since EndDrag reads them afterwards.
void VolumeChanger::CancelEdit() {
    if (!IsEditing()) return;
    ClipList* clips = Movie::GetCurrentClipList();
    for (int kind = 0; kind < 3; ++kind) {
        _lists[static_cast<size_t>(kind)] = _backup[static_cast<size_t>(kind)];
        if (clips && _lists[static_cast<size_t>(kind)])
            _lists[static_cast<size_t>(kind)]->Distribute(*clips, TrackId(), kind);
    }
    _scaled_volume = nullptr;
    _edit_clip = nullptr;
    for (auto& backup : _backup) backup = nullptr;
    _edit_mode = kNothing;
}

void VolumeChanger::EndDrag() {
    // Saved first because CancelEdit resets the mode. Restoring before the command means it starts
    // from the state before the drag and makes the change once; with kNothing no command runs.
    const int mode = _edit_mode;
    CancelEdit();
    const int32_t track = TrackId();
    switch (mode) {
        case kAddKey: AddPanSettingCommand(track, _edit_setting, _kind).Execute(); break;
        case kMoveKey: ChangePanSettingCommand(track, _key_index, _edit_setting, _kind).Execute(); break;
        case kDeleteKey: DeletePanSettingCommand(track, _key_index, _kind).Execute(); break;
        default: break;
    }
}

}  // namespace fw
