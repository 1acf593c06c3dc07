#include "app/model/menu_helper.h"

#include <algorithm>
#include <cstdio>

#include "app/model/clip.h"
#include "app/model/clip_inserter.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/multi_track_iterator.h"
#include "app/model/track_info.h"

namespace fw {

namespace {

bool IsMenu(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscMenu;
}
bool IsChapter(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscChapter;
}
bool IsReturn(const Clip* clip) {
    return clip && clip->GetAssetType() == asset_type::kDiscJump;
}
DiscMenu* MenuOf(const Clip* clip) {
    return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
}
DiscJump* JumpOf(const Clip* clip) {
    return clip ? dynamic_cast<DiscJump*>(clip->GetAsset()) : nullptr;
}

// Every clip of the list in list order.
template <class Visit>
void ForEachClip(ClipList& list, Visit visit) {
    ClipIterator it(list, track::kAll);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!visit(*clip)) return;
    }
}

}  // namespace

MenuHelper::MenuHelper(ClipList* clips, ClipList* undo) : _clips(clips), _undo(undo) {}

// ---- Around a time -------------------------------------------------------------------------------

Timecode MenuHelper::FindFirstMenuStart() const {
    if (!_clips) return -1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (IsMenu(clip)) return clip->GetStart(false);
    }
    return -1;
}

void MenuHelper::Locate(Timecode time) {
    if (!_clips) return;
    _time = time;
    _menu_start = -1;
    _return_menu = FindFirstMenuStart();
    _section_end = _clips->GetDuration();
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (IsMenu(clip) && clip->GetStart(false) <= time) {
            _menu_start = clip->GetStart(false);
            _return_menu = _menu_start;
        }
        if (clip->GetEnd(false) <= time) continue;
        if (IsReturn(clip)) {
            _section_end = clip->GetEnd(false);
            if (Clip* target = FindClip(JumpOf(clip)->GetTarget())) _return_menu = target->GetStart(false);
            break;
        }
        if (IsMenu(clip)) {
            _section_end = clip->GetEnd(false);
            _return_menu = clip->GetStart(false);
            break;
        }
    }
    _active_menu = _menu_start;
}

Timecode MenuHelper::FindSectionStart(Timecode time, int selection) const {
    Timecode result = 0;
    if (!_clips) return result;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!clip->MatchesSelection(selection)) continue;
        if (clip->GetStart(false) > time) break;
        if (IsChapter(clip)) {
            result = clip->GetStart(false);
        } else if (IsMenu(clip)) {
            result = clip->GetEnd(false) > time ? clip->GetStart(false) : clip->GetEnd(false);
        } else if (IsReturn(clip) && clip->GetEnd(false) <= time) {
            result = clip->GetEnd(false);
        }
    }
    return result;
}

Timecode MenuHelper::FindSectionEnd(Timecode time, int selection) const {
    if (!_clips) return -1;
    Timecode result = _clips->GetDuration() - 1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (!clip->MatchesSelection(selection) || clip->GetStart(false) <= time) continue;
        if (IsReturn(clip)) return clip->GetStart(false);
        if (IsChapter(clip) || IsMenu(clip)) return clip->GetStart(false) - 1;
    }
    return result;
}

Timecode MenuHelper::FindNextChapterStart(Timecode time) const {
    if (!_clips) return -1;
    if (Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu)) return menu->GetStart(false);
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) <= time) continue;
        if (clip->GetStart(false) >= _section_end) break;
        if (IsChapter(clip)) return clip->GetStart(false);
    }
    return _return_menu;
}

Timecode MenuHelper::FindPrevChapterStart(Timecode time) const {
    if (!_clips) return -1;
    if (Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu)) return menu->GetStart(false);
    Timecode result = -1;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) > time) break;
        if (IsMenu(clip)) result = -1;
        if (clip->GetStart(false) == time) break;
        if (IsChapter(clip)) result = clip->GetStart(false);
    }
    return result;
}

Clip* MenuHelper::FindMenuAt(Timecode time) const {
    if (!_clips) return nullptr;
    Clip* found = nullptr;
    MultiTrackIterator it(*_clips);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetStart(false) > time) break;
        if (IsMenu(clip)) found = clip;
    }
    return found;
}

// ---- Links ---------------------------------------------------------------------------------------

Clip* MenuHelper::FindClip(int32_t link_id) const {
    if (!_clips || link_id == 0) return nullptr;
    Clip* found = nullptr;
    ForEachClip(*_clips, [&](Clip& clip) {
        if (clip.GetLinkId() != link_id) return true;
        found = &clip;
        return false;
    });
    return found;
}

int32_t MenuHelper::NextFreeLinkId() const {
    int32_t largest = 0;
    if (_clips) {
        ForEachClip(*_clips, [&](Clip& clip) {
            largest = std::max(largest, clip.GetLinkId());
            if (DiscMenu* menu = MenuOf(&clip)) {
                for (int i = 0; i < menu->GetButtonCount(); ++i)
                    largest = std::max({largest, menu->GetButtonTarget(i), menu->GetButtonThumbnail(i)});
            }
            return true;
        });
    }
    return largest + 1;
}

Clip* MenuHelper::FindReferrer(int32_t link_id) const {
    if (!_clips || link_id == 0) return nullptr;
    Clip* found = nullptr;
    ForEachClip(*_clips, [&](Clip& clip) {
        bool refers = IsReturn(&clip) && JumpOf(&clip)->GetTarget() == link_id;
        if (DiscMenu* menu = MenuOf(&clip)) {
            for (int i = 0; i < menu->GetButtonCount() && !refers; ++i) refers = menu->GetButtonTarget(i) == link_id;
        }
        if (!refers) return true;
        found = &clip;
        return false;
    });
    return found;
}

int MenuHelper::CountReferences(const Clip& clip) const {
    const int32_t id = clip.GetLinkId();
    if (id == 0 || !_clips) return 0;
    int count = 0;
    ForEachClip(*_clips, [&](Clip& other) {
        if (IsReturn(&other) && JumpOf(&other)->GetTarget() == id) ++count;
        if (DiscMenu* menu = MenuOf(&other)) {
            for (int i = 0; i < menu->GetButtonCount(); ++i) count += menu->GetButtonTarget(i) == id ? 1 : 0;
        }
        return true;
    });
    return count;
}

int MenuHelper::GetLinkNumber(const Clip& clip) const {
    Clip* referrer = FindReferrer(clip.GetLinkId());
    DiscMenu* menu = MenuOf(referrer);
    if (menu == nullptr) return -1;
    for (int i = 0; i < menu->GetButtonCount(); ++i) {
        if (menu->GetButtonTarget(i) == clip.GetLinkId()) return menu->GetLinkedOrdinal(i);
    }
    return -1;
}

int MenuHelper::GetMenuNumber(const Clip& clip) const {
    if (!_clips) return -1;
    const Clip* menu = nullptr;
    if (IsChapter(&clip)) {
        menu = FindReferrer(clip.GetLinkId());
    } else if (IsReturn(&clip)) {
        menu = FindClip(JumpOf(&clip)->GetTarget());
    } else if (IsMenu(&clip)) {
        menu = &clip;
    }
    if (!IsMenu(menu)) return -1;
    int number = 0;
    MultiTrackIterator it(*_clips);
    for (Clip* other = it.First(); other; other = it.Next()) {
        if (!IsMenu(other)) continue;
        if (other == menu) return number;
        ++number;
    }
    return -1;
}

std::string MenuHelper::FormatChapterLabel(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "C%d", n + 1);
    return text;
}

std::string MenuHelper::FormatMenuLabel(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "M%d", n + 1);
    return text;
}

Clip* MenuHelper::FindMainVideoClipAt(Timecode time) const {
    if (!_clips) return nullptr;
    Clip* found = nullptr;
    ClipIterator it(*_clips, track::kVideo1);
    for (Clip* clip = it.First(); clip; clip = it.Next()) {
        if (clip->GetTrack() != track::kVideo1 || clip->IsTransition()) continue;
        if (clip->GetStart(false) <= time && time < clip->GetEnd(false)) found = clip;
    }
    return found;
}

Timecode MenuHelper::FindFirstUnlinkedMenuStart() const {
    if (!_clips) return -1;
    Timecode start = -1;
    ForEachClip(*_clips, [&](Clip& clip) {
        DiscMenu* menu = MenuOf(&clip);
        if (menu == nullptr || menu->GetLinkedCount() > 0) return true;
        start = clip.GetStart(false);
        return false;
    });
    return start;
}

Timecode MenuHelper::GetButtonTargetStart(Clip& menu_clip, int place) const {
    DiscMenu* menu = MenuOf(&menu_clip);
    if (menu == nullptr) return -1;
    Clip* target = FindClip(menu->GetButtonTarget(place));
    return target ? target->GetStart(false) : Timecode(-1);
}

Timecode MenuHelper::GetButtonTargetStartAt(Timecode time, int place) const {
    if (!_clips) return -1;
    Clip* menu = _clips->FindClipAt(time, track::kAll, asset_type::kDiscMenu);
    return menu ? GetButtonTargetStart(*menu, place) : Timecode(-1);
}

// ---- Edits ---------------------------------------------------------------------------------------

void MenuHelper::InsertChapterAt(Timecode time) {
    if (!_clips || _clips->FindClipAt(time, track::kAll, asset_type::kDiscChapter)) return;
    RefPtr<Clip> marker = new Clip(new DiscChapter, time, track::kMenu);
    marker->SetSourceDuration(1, false);
    RefPtr<ClipList> one = new ClipList;
    one->AddTail(marker.Get());
    ClipInserter inserter;
    inserter.AddSeparator(_undo.Get());
    inserter.MergeLists(*_clips, *one, _undo.Get());
    inserter.AddSeparator(_undo.Get());
}

int32_t MenuHelper::AssignLinkId(Clip& clip) {
    if (clip.GetLinkId() > 0) return clip.GetLinkId();
    const int32_t id = NextFreeLinkId();
    if (!_clips) {
        clip.SetLinkId(id);
        return id;
    }
    RefPtr<Clip> change = new Clip;
    change->SetFlags(0);
    change->SetFlags2(Clip::kHasLinkId);
    change->SetLinkId(id);
    ClipInserter inserter;
    inserter.AddSeparator(_undo.Get());
    inserter.ModifyClipInList(*_clips, &clip, *change, _undo.Get());
    inserter.AddSeparator(_undo.Get());
    return id;
}

}  // namespace fw
