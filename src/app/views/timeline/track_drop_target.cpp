/*
 * Turns the drag callbacks of a timeline row into a drop time, a track and an effect, and carries
 * the drop out on release. OnDragEnter fixes the source, the dragged list and the pointer offset,
 * then hands over to OnDragOver, which shows the answer on the timeline and in the player. Clip
 * drags go through Decide both while hovering and on release, so the drop is worked out afresh
 * from the release point. Menu buttons carry no clips and go through the registered linker
 * instead.
 */
#include "app/views/timeline/track_drop_target.h"

#include <algorithm>

#include "app/model/assets/asset.h"
#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/drop_rules.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/source_check.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/foundation/x_mem_file.h"
#include "app/views/dragged_clips.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/ui/messages.h"

namespace fw {

namespace {


using namespace timeline_layout;

MenuButtonLinker* g_menu_button_linker = nullptr;

bool HasVideoClip(const ClipList& list) {
    return std::any_of(list.Clips().begin(), list.Clips().end(),
                       [](const auto& clip) { return clip->GetAssetType() == asset_type::kScene; });
}

}  // namespace

void SetMenuButtonLinker(MenuButtonLinker* linker) {
    g_menu_button_linker = linker;
}

MenuButtonLinker* GetMenuButtonLinker() {
    return g_menu_button_linker;
}

TrackDropTarget::TrackDropTarget(Track& track) : _track(track), _dragged(new ClipList) {}

TrackDropTarget::~TrackDropTarget() = default;

bool TrackDropTarget::ReadDraggedClips(COleDataObject& data) {
    _source = static_cast<Source>(ReadDraggedClipList(data, *_dragged, "TrackDropTarget::OnDragEnter"));
    return _source != kNothing;
}

DROPEFFECT TrackDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD key_state, CPoint point) {
    _last_effect = DROPEFFECT_NONE;
    _last_marker_x = -1;
    _offset_x = 0;
    if (data && data->IsDataAvailable(RegisterClipboardFormat(kMenuButtonClipboardFormat))) {
        _source = kMenuButton;
        _dragged->RemoveAll();
        return OnDragOver(wnd, data, key_state, point);
    }
    if (!data || !ReadDraggedClips(*data)) return DROPEFFECT_NONE;
    _unread_sound = _source == kLibrary && DropRules::UnreadSound(*_dragged).has_value();
    // The movie's own clips keep their place relative to the pointer.
    if (_source == kMovie)
        if (Timeline* timeline = Timeline::GetCurrent()) {
            // The offset is the start of the first drawn-selected clip minus the press point, in
            // pixels: a start at x 200 pressed at x 260 gives -60, so a pointer at x 300 later
            // stands for a start at 240. With no such clip, time 0 serves as the start.
            const ClipList* list = Movie::GetCurrentClipList();
            const Clip* first = list ? list->FindFirstClip(track::kAll, 0, selection::kDrawn) : nullptr;
            _offset_x = timeline->Scale().TimeToX(first ? first->GetStart(true).GetValue() : 0, true) -
                        timeline->GetPressPoint().x;
        }
    return OnDragOver(wnd, data, key_state, point);
}

// Asks the insert command whether it would be enabled, without executing it; its status message is
// switched off because this runs repeatedly while hovering.
DROPEFFECT TrackDropTarget::Effect(DWORD key_state, Timecode time, int32_t track) const {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list || _dragged->Clips().empty()) return DROPEFFECT_NONE;
    if (_source == kLibrary) {
        InsertClipsCommand command(*_dragged, time, track, true);
        command.DisableStatusMessage();
        return command.IsEnabled() ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    if (_source != kMovie) return DROPEFFECT_NONE;
    InsertClipsCommand command(*_dragged, time, track, false);
    command.DisableStatusMessage();
    if (!command.IsEnabled()) return DROPEFFECT_NONE;
    // Control is tested before the self-drop check below, so a copy onto the selection's own place
    // is still offered.
    if (key_state & MK_CONTROL) return DROPEFFECT_COPY;
    // Dropping the selection onto itself does nothing.
    if (const Clip* first = list->FindFirstClip(track::kAll, 0, selection::kDrawn))
        if (first->GetStart(false) == time && first->GetTrack() == track) return DROPEFFECT_NONE;
    return DROPEFFECT_MOVE;
}

// Works in stages: cap the time, redirect a linked sound row, snap, redirect hidden overlay video,
// ask the rules, then try a fallback track. On an early return, time and track keep the caller's
// values.
DROPEFFECT TrackDropTarget::Decide(DWORD key_state, int x, Timecode& time, int32_t& track) {
    ClipList* list = Movie::GetCurrentClipList();
    Timeline* timeline = Timeline::GetCurrent();
    if (!list || !timeline || _dragged->Clips().empty()) return DROPEFFECT_NONE;
    double limit = list->GetDuration().GetValue();
    if (_source == kMovie) {
        // The dragged clips leave their place, so only the others set the latest start. If those
        // end at 100 and the dragged clip at 250, a pointer time of 180 becomes 100; with
        // everything selected the limit is 0.
        limit = 0;
        for (const auto& clip : list->Clips())
            if (!clip->IsShownSelected()) limit = std::max<double>(limit, clip->GetEnd(true).GetValue());
    }
    Timecode t = timeline->Scale().XToTime(x, true);
    if (t.GetValue() >= limit) t = Timecode(static_cast<int32_t>(limit));
    int32_t u = _track.GetTrackId();
    if ((u == kAudio1 || u == kAudio2) && TrackInfo::IsPairLinked(u, *list)) u = TrackInfo::GetPartnerTrack(u);
    // Kept after the cap but before snapping, so a refused drop reports the pointer's time and not
    // the snapped one.
    const Timecode unsnapped = t;
    // Video over the title row while the overlay rows are hidden goes to the overlay video row, with
    // Shift (no snapping) too.
    if (!timeline->SnapDropTime(*_dragged, t, u) && u == kGraphic && HasVideoClip(*_dragged) &&
        !timeline->IsOverlayShown())
        u = kVideo2;
    DROPEFFECT effect = Effect(key_state, t, u);
    // An album drop that the row refuses is tried again, at the same time, on the default track of
    // its first clip's asset, if that track has a window. The track changes only when this second
    // try succeeds.
    if (effect == DROPEFFECT_NONE && _source == kLibrary) {
        const Clip* first = _dragged->Clips().empty() ? nullptr : _dragged->Clips().front().Get();
        const Asset* asset = first ? first->GetAsset() : nullptr;
        const int32_t preferred = asset ? asset->GetDefaultTrack() : -1;
        if (preferred != -1 && preferred != u && timeline->GetTrackWnd(preferred)) {
            effect = Effect(key_state, t, preferred);
            if (effect != DROPEFFECT_NONE) u = preferred;
        }
    }
    if (effect == DROPEFFECT_NONE) t = unsnapped;
    time = t;
    track = u;
    return effect;
}

DROPEFFECT TrackDropTarget::MenuButtonEffect(int x, Timecode& time) const {
    Timeline* timeline = Timeline::GetCurrent();
    MenuButtonLinker* tool = GetMenuButtonLinker();
    if (!timeline || !tool) return DROPEFFECT_NONE;
    time = std::max(timeline->Scale().XToTime(x, true), Timecode(0));
    return tool->CanLinkTo(time) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT TrackDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD key_state, CPoint point) {
    Timeline* timeline = Timeline::GetCurrent();
    if (!timeline || _source == kNothing) return DROPEFFECT_NONE;
    timeline->SetDragOver(true);
    if (_source == kMenuButton) {
        Timecode t = 0;
        const DROPEFFECT effect = MenuButtonEffect(point.x, t);
        timeline->SetDropPosition(effect == DROPEFFECT_NONE ? Timecode(-1) : t);
        if (_track.IsNearEdge(point.x) && timeline->AutoScrollAtEdge(point.x)) return DROPEFFECT_NONE;
        _last_effect = effect;
        return effect;
    }
    Timecode t = 0;
    int32_t u = -1;
    const DROPEFFECT effect = Decide(key_state, point.x + _offset_x, t, u);
    _drop_time = t;
    _drop_track = u;
    timeline->SetDropPosition(t);
    // Scrolling follows the pointer itself, without the offset. Recording no effect makes the next
    // accepted position differ from the last one, so its markers are redrawn even at the same x.
    if (_track.IsNearEdge(point.x) && timeline->AutoScrollAtEdge(point.x)) {
        _last_effect = DROPEFFECT_NONE;
        return DROPEFFECT_NONE;
    }
    const int m = timeline->Scale().TimeToX(t.GetValue(), true);
    if (m != _last_marker_x || effect != _last_effect) {
        timeline->EraseDropMarkers();
        std::string warning;
        // 2 marks a refusal, 1 a drop taken with a warning, 0 a plain one; the warning test is not
        // run for a refused drop.
        const int kind = effect == DROPEFFECT_NONE ? 2 : _track.NeedsDropWarning(t, *_dragged, warning) ? 1 : 0;
        timeline->ShowDropMarkers(m, m + timeline->Scale().DurationToWidth(DroppedLength(t)), u, kind);
        // The player shows the movie where the drop would land.
        if (effect != DROPEFFECT_NONE && timeline->Scale().GetOrigin() <= t.GetValue() &&
            t.GetValue() < timeline->Scale().GetVisibleEnd()) {
            ViewState& view = GetViewState();
            if (view.GetCurrentPlayee() != PlayeeOwner::kMovie) view.ShowMoviePlayee();
            view.SeekPlayee(t);
        }
        _last_effect = effect;
        _last_marker_x = m;
    }
    // Only the returned value changes for an unreadable sound: the markers keep showing the
    // refusal, and if Decide refuses again on release, OnDrop tells the reason.
    return effect == DROPEFFECT_NONE && _unread_sound ? DROPEFFECT_COPY : effect;
}

// Works on a shifted copy so the dragged clips keep their own times: a first clip at 40 hovering
// at 100 moves the copy by 60 before it is compared with the movie's menus.
int32_t TrackDropTarget::DroppedLength(Timecode time) const {
    RefPtr<ClipList> copy(new ClipList);
    copy->CopyFrom(*_dragged, track::kAll, 0, selection::kAny);
    if (copy->IsEmpty()) return 0;
    copy->ShiftAll(time - copy->Clips().front()->GetStart(false));
    // A menu dropped on a menu of the movie takes that menu's place: the mark spans the menu alone.
    if (ClipList* list = Movie::GetCurrentClipList(); list && ClipInserter().ReplaceDiscMenu(*list, *copy, false))
        return copy->Clips().front()->GetDuration(false);
    return _dragged->GetDuration();
}

void TrackDropTarget::OnDragLeave(CWnd*) {
    if (Timeline* timeline = Timeline::GetCurrent()) {
        timeline->EraseDropMarkers();
        timeline->SetDropPosition(-1);
        timeline->SetDragOver(false);
    }
    _last_effect = DROPEFFECT_NONE;
    _last_marker_x = -1;
    _drop_time = -1;
    _unread_sound = false;
    _dragged->RemoveAll();
}

// No key state is passed in, so Control is read from the keyboard; a negative GetKeyState means
// the key is down. TRUE is returned even when the drop was refused.
BOOL TrackDropTarget::OnDrop(CWnd* wnd, COleDataObject*, DROPEFFECT effect, CPoint point) {
    ClipList* list = Movie::GetCurrentClipList();
    Timecode t = 0;
    int32_t u = -1;
    if (_source == kMenuButton) {
        if (MenuButtonEffect(point.x, t) != DROPEFFECT_NONE)
            if (MenuButtonLinker* tool = GetMenuButtonLinker()) tool->LinkToPosition(t);
    } else if (list && _source != kNothing &&
        Decide(GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0, point.x + _offset_x, t, u) != DROPEFFECT_NONE) {
        if (_source == kLibrary) {
            MenuHelper menus(list);
            menus.PrepareDrop(*_dragged, t);
            InsertClipsCommand command(*_dragged, t, u, true);
            command.Execute(true);
            menus.AfterMenuDrop();
        } else {
            // The commands take indexes into the movie's own list, not the dragged copies. The
            // effect passed in picks between them, and move wins if both bits are set.
            std::vector<uint32_t> indexes;
            // What was dragged: the pressed clip shows as selected before the selection is made.
            list->GetDrawnIndexes(indexes);
            if (indexes.empty()) list->GetSelectedIndexes(indexes);
            if (effect & DROPEFFECT_MOVE)
                MoveClipsCommand(t, u, indexes).Execute(true);
            else if (effect & DROPEFFECT_COPY)
                CopyClipsCommand(t, u, indexes).Execute(true);
        }
    } else if (list && _source == kLibrary) {
        TellUnreadSounds(*_dragged);
    }
    // Must come after the commands, because it empties the dragged list that the insertion reads;
    // the refresh then draws the changed movie without drop markers.
    OnDragLeave(wnd);
    if (Timeline* timeline = Timeline::GetCurrent()) {
        timeline->Refresh();
        timeline->UpdatePositionMarker(-1);
    }
    return TRUE;
}

}  // namespace fw
