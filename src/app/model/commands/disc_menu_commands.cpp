#include "app/model/commands/disc_menu_commands.h"

#include "app/foundation/settings.h"
#include "app/model/clip_inserter.h"
#include "app/model/command_fields.h"
#include "app/model/disc_markers.h"
#include "app/model/disc_menu.h"
#include "app/model/menu_button.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
#include "app/model/multi_track_iterator.h"
#include "app/foundation/app_services.h"
#include "app/model/view_state.h"
#include "platform/archive/archive.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(DiscMenuCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuThumbnailCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuMotionCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuTextCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuSortLinksCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuSceneIndexCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuSetLinkCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(DiscTrackEndCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuClearLinkCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(MenuAutoReturnCommand, DiscMenuCommand, VERSIONABLE_SCHEMA | 1)

namespace {

}  // namespace

// ---- The base ------------------------------------------------------------------------------------

void DiscMenuCommand::Serialize(CArchive& ar) {
    SerializeTime(ar, _menu_position);
    SerializeTime(ar, _target_position);
    SerializeLong(ar, _button);
}

void DiscMenuCommand::EndLog(CArchive& ar) {
    Movie* movie = CurrentMovie();
    if (ClipList* list = MovieList()) list->Notify();
    GetViewState().RepaintTimeline();
    if (movie) movie->SetModifiedFlag();
    const Timecode position = _target_position != -1 ? _target_position : (movie ? movie->GetPosition() : Timecode(0));
    SeekAfterEdit(position, true, 1);
    ClipListCommand::EndLog(ar);
}

Clip* DiscMenuCommand::MenuClip() const {
    const ClipList* list = MovieList();
    return list ? list->FindClipAt(_menu_position, track::kAll, asset_type::kDiscMenu, selection::kAny) : nullptr;
}

DiscMenu* DiscMenuCommand::MenuOf(const Clip* clip) {
    return clip ? dynamic_cast<DiscMenu*>(clip->GetAsset()) : nullptr;
}

bool DiscMenuCommand::SwapMenu(Clip& menu_clip, DiscMenu& copy) {
    RefPtr<Clip> partial = new Clip;
    partial->SetAsset(&copy);
    partial->SetFlags(Clip::kHasAsset);
    ReplaceClip(&menu_clip, *partial);
    return true;
}

template <class Change>
bool DiscMenuCommand::ReplaceMenu(Change change) {
    Clip* menu_clip = MenuClip();
    DiscMenu* menu = MenuOf(menu_clip);
    if (!menu) return false;
    RefPtr<DiscMenu> copy = static_cast<DiscMenu*>(menu->Clone());
    change(*copy);
    return SwapMenu(*menu_clip, *copy);
}

int32_t DiscMenuCommand::GetFirstFreeButton(DiscMenu& menu) {
    const int count = menu.GetButtonCount();
    for (int i = 0; i < count; ++i) {
        const MenuButton* button = menu.GetButton(i);
        if (!button || button->GetTargetId() < 1) return i;
    }
    return count;
}

bool DiscMenuCommand::SetLink(int32_t button, Timecode target, bool test_only) {
    ClipList* list = MovieList();
    Clip* menu_clip = MenuClip();
    DiscMenu* menu = MenuOf(menu_clip);
    if (!list || !menu) return false;
    if (menu->IsSceneIndex() || button == kFirstFreeButton) button = GetFirstFreeButton(*menu);
    if (button < 0) return false;
    MenuHelper helper(list, test_only ? nullptr : GetWorkingList());
    Clip* found = list->FindClipAt(target, track::kAll, asset_type::kDiscChapter);
    if (found && menu->IsSceneIndex()) return false;
    if (!found) found = list->FindClipAt(target, track::kAll, asset_type::kDiscMenu);
    const MenuButton* current = menu->GetButton(button);
    if (found && current && found->GetLinkId() > 0 && current->GetTargetId() == found->GetLinkId()) return false;
    if (!helper.CanPlaceMarker(target, asset_type::kDiscChapter, selection::kAny)) return false;
    if (test_only) return true;
    if (!found) {
        helper.InsertChapterAt(target);
        found = list->FindClipAt(target, track::kAll, asset_type::kDiscChapter);
        if (!found) return false;
    }
    const int32_t link_id = helper.AssignLinkId(*found);
    RefPtr<MenuButton> linked = new MenuButton(link_id, link_id, 0, 0, menu->GetButtonMotion(kEveryButton));
    if (current) linked->SetText(current->GetText());
    return ReplaceMenu([&](DiscMenu& copy) { copy.SetButton(button, linked.Get()); });
}

bool DiscMenuCommand::LinkScenes(Timecode menu_start, Timecode from, bool selected_only, bool test_only) {
    ClipList* list = MovieList();
    if (!list) return false;
    Clip* menu_clip = list->FindClipAt(menu_start, track::kAll, asset_type::kDiscMenu, selection::kAny);
    if (!MenuOf(menu_clip)) return false;
    const int32_t seconds =
        GetSettings() ? GetSettings()->GetInt(HKEY_CURRENT_USER, "Make disc", "Minimum Chapter Duration", 60, true) : 60;
    const Timecode spacing(0, seconds, 0);
    // Links made below change the list; the walk goes over the starts it had.
    std::vector<Timecode> starts;
    Timecode last_chapter = -spacing;
    MultiTrackIterator walk(*list);
    for (Clip* clip = walk.First(); clip; clip = walk.Next()) {
        if (clip->GetStart(false) < from) continue;
        if (!selected_only && clip->GetAssetType() == asset_type::kDiscMenu) break;
        if (clip->GetAssetType() == asset_type::kDiscChapter) {
            starts.push_back(-1 - clip->GetStart(false));
            continue;
        }
        if (!TrackInfo::TrackMatches(track::kVideo1, clip->GetTrack())) continue;
        if (selected_only && !clip->IsSelected()) continue;
        if (clip->MatchesKind(asset_type::kTransition)) continue;
        if (const Clip* before = clip->GetTransitionBefore();
            before && !IsFadeBlack(*before) && before->GetStart(false) != clip->GetStart(false))
            continue;
        const Timecode start = clip->GetStart(false);
        if (list->FindClipAt(start, track::kMenu, asset_type::kDiscChapter) &&
            list->FindClipAt(start, track::kMenu, asset_type::kDiscChapter)->GetStart(false) == start)
            continue;
        if (const Clip* menu_there = list->FindClipAt(start, track::kAll, asset_type::kDiscMenu);
            menu_there && menu_there->GetStart(false) == start)
            continue;
        starts.push_back(start);
    }
    bool linked = false;
    for (const Timecode entry : starts) {
        if (entry < 0) {
            last_chapter = -1 - entry;
            continue;
        }
        if (entry < last_chapter + spacing) continue;
        DiscMenu* menu = MenuOf(list->FindClipAt(menu_start, track::kAll, asset_type::kDiscMenu, selection::kAny));
        if (!menu) break;
        const Timecode saved = _menu_position;
        _menu_position = menu_start;
        const bool done = SetLink(GetFirstFreeButton(*menu), entry, test_only);
        _menu_position = saved;
        if (!done) continue;
        if (test_only) return true;
        linked = true;
        last_chapter = entry;
    }
    return linked;
}

// ---- Buttons -------------------------------------------------------------------------------------

int MenuSetLinkCommand::GetNameId() const {
    return ids::kMenuSetLinkCommand;
}

bool MenuSetLinkCommand::Link(bool test_only) {
    ClipList* list = MovieList();
    Clip* menu_clip = MenuClip();
    if (!list || !MenuOf(menu_clip)) return false;
    const Timecode menu_start = menu_clip->GetStart(false);
    if (list->FindClipAt(_target_position, track::kAll, asset_type::kDiscMenu, selection::kAny) == menu_clip)
        return LinkScenes(menu_start, menu_clip->GetEnd(false), false, test_only);
    if (list->HasDrawnSelection() && !list->IsSingleSelection(track::kAll))
        return LinkScenes(menu_start, 0, true, test_only);
    return SetLink(_button, _target_position, test_only);
}

bool MenuSetLinkCommand::IsEnabled() const {
    // The test makes no change: it runs the same choice with nothing recorded.
    return const_cast<MenuSetLinkCommand*>(this)->Link(true);
}

void MenuSetLinkCommand::Do(CArchive& /*ar*/) {
    Link(false);
}

int DiscTrackEndCommand::GetNameId() const {
    return ids::kDiscTrackEndCommand;
}

bool DiscTrackEndCommand::IsEnabled() const {
    ClipList* list = MovieList();
    Clip* menu_clip = MenuClip();
    if (!list || !MenuOf(menu_clip)) return false;
    if (list->FindClipAt(_target_position, track::kAll, asset_type::kDiscMenu, selection::kAny)) return false;
    MenuHelper helper(list);
    if (!helper.CanPlaceMarker(_target_position, asset_type::kDiscJump, selection::kAny)) return false;
    if (const Clip* there = list->FindClipAt(_target_position, track::kMenu, asset_type::kDiscJump)) {
        const auto* jump = dynamic_cast<const DiscJump*>(there->GetAsset());
        if (jump && helper.FindClip(jump->GetTarget()) == menu_clip) return false;
    }
    return true;
}

void DiscTrackEndCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    Clip* menu_clip = MenuClip();
    if (!list || !MenuOf(menu_clip)) return;
    MenuHelper helper(list, GetWorkingList());
    if (!helper.CanPlaceMarker(_target_position, asset_type::kDiscJump, selection::kAny)) return;
    list->ClearSelection();
    if (Clip* there = list->FindClipAt(_target_position, track::kMenu, asset_type::kDiscJump)) there->SetSelected(true);
    RefPtr<Clip> marker = new Clip(new DiscJump(helper.AssignLinkId(*menu_clip)), _target_position, track::kMenu);
    marker->SetSourceDuration(1, false);
    RefPtr<ClipList> insert = new ClipList;
    insert->AddTail(marker.Get());
    insert->UpdateTimes(false);
    ClipInserter().InsertList(*list, *insert, _target_position, GetWorkingList());
}

int MenuClearLinkCommand::GetNameId() const {
    return ids::kMenuClearLinkCommand;
}

bool MenuClearLinkCommand::Clears(DiscMenu& menu, int index) const {
    if (menu.GetButtonTarget(index) == 0) return false;
    if (_button != kEveryButton && index != _button) return false;
    return !(index == 0 && menu.IsSceneIndex());
}

bool MenuClearLinkCommand::IsEnabled() const {
    DiscMenu* menu = MenuOf(MenuClip());
    if (!menu) return false;
    for (int i = 0; i < menu->GetButtonCount(); ++i) {
        if (Clears(*menu, i)) return true;
    }
    return false;
}

void MenuClearLinkCommand::Do(CArchive& /*ar*/) {
    ClipList* list = MovieList();
    Clip* menu_clip = MenuClip();
    DiscMenu* menu = MenuOf(menu_clip);
    if (!list || !menu) return;
    MenuHelper helper(list, GetWorkingList());
    RefPtr<DiscMenu> copy = static_cast<DiscMenu*>(menu->Clone());
    std::vector<Clip*> chapters;
    bool cleared = false;
    for (int i = 0; i < copy->GetButtonCount(); ++i) {
        if (_button != kEveryButton && i != _button) continue;
        const int32_t target = copy->GetButtonTarget(i);
        if (target == 0) continue;
        if (copy->IsSceneIndex()) {
            Clip* chapter = helper.FindClip(target);
            if (chapter && chapter->GetAssetType() == asset_type::kDiscChapter &&
                helper.FindMenuAt(chapter->GetStart(false)) == menu_clip)
                chapters.push_back(chapter);
        }
        copy->ClearButtonLink(i);
        cleared = true;
    }
    if (cleared) copy->RemoveEmptyPages();
    for (Clip* chapter : chapters) ClipInserter().RemoveClip(*list, chapter, GetWorkingList());
    SwapMenu(*menu_clip, *copy);
    menu_clip->Update();
}

int MenuThumbnailCommand::GetNameId() const {
    return ids::kMenuThumbnailCommand;
}

void MenuThumbnailCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClipList* list = MovieList();
    DiscMenu* menu = MenuOf(MenuClip());
    if (!list || !menu || !menu->GetButton(_button)) return;
    MenuHelper helper(list, GetWorkingList());
    Clip* source = list->FindClipAt(_target_position, track::kAll, asset_type::kDiscChapter);
    if (!source) source = helper.FindMainVideoClipAt(_target_position);
    if (!source) return;
    const int32_t link_id = helper.AssignLinkId(*source);
    const Timecode offset = _target_position - source->GetStart(false);
    ReplaceMenu([&](DiscMenu& copy) {
        if (MenuButton* button = copy.GetButton(_button)) {
            button->SetThumbnailId(link_id);
            button->SetThumbnailOffset(offset);
        }
    });
}

void MenuMotionCommand::Serialize(CArchive& ar) {
    DiscMenuCommand::Serialize(ar);
    SerializeLong(ar, _motion);
}

int MenuMotionCommand::GetNameId() const {
    return ids::kMenuMotionCommand;
}

void MenuMotionCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ReplaceMenu([this](DiscMenu& copy) { copy.SetButtonMotion(_button, _motion != 0); });
}

void MenuTextCommand::Serialize(CArchive& ar) {
    DiscMenuCommand::Serialize(ar);
    if (ar.IsStoring())
        ar << _text;
    else
        ar >> _text;
}

int MenuTextCommand::GetNameId() const {
    return ids::kMenuTextCommand;
}

void MenuTextCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ReplaceMenu([this](DiscMenu& copy) { copy.SetButtonText(_button, _text); });
}

// ---- Menu settings -------------------------------------------------------------------------------

int MenuSortLinksCommand::GetNameId() const {
    return ids::kMenuSortLinksCommand;
}

bool MenuSortLinksCommand::IsEnabled() const {
    Clip* menu_clip = MenuClip();
    DiscMenu* menu = MenuOf(menu_clip);
    if (!menu) return false;
    MenuHelper helper(MovieList());
    bool unlinked_seen = false;
    Timecode previous = -1;
    for (int i = 0; i < menu->GetButtonCount(); ++i) {
        const Timecode start = helper.GetButtonTargetStart(*menu_clip, i);
        if (start < 0) {
            unlinked_seen = true;
            continue;
        }
        if (unlinked_seen || start < previous) return true;
        previous = start;
    }
    return false;
}

void MenuSortLinksCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ClipList* list = MovieList();
    ReplaceMenu([list](DiscMenu& copy) { copy.SortLinksByTime(*list); });
}

void MenuSceneIndexCommand::Serialize(CArchive& ar) {
    DiscMenuCommand::Serialize(ar);
    SerializeLong(ar, _scene_index);
}

int MenuSceneIndexCommand::GetNameId() const {
    return ids::kMenuSceneIndexCommand;
}

void MenuSceneIndexCommand::Do(CArchive& /*ar*/) {
    if (!IsEnabled()) return;
    ReplaceMenu([this](DiscMenu& copy) { copy.SetSceneIndex(_scene_index != 0); });
}

void MenuAutoReturnCommand::Serialize(CArchive& ar) {
    DiscMenuCommand::Serialize(ar);
    SerializeLong(ar, _auto_return);
}

int MenuAutoReturnCommand::GetNameId() const {
    return ids::kMenuAutoReturnCommand;
}

void MenuAutoReturnCommand::Do(CArchive& /*ar*/) {
    if (!ReplaceMenu([this](DiscMenu& copy) { copy.SetAutoReturn(_auto_return != 0); })) return;
    MenuHelper helper(MovieList(), GetWorkingList());
    if (_auto_return)
        helper.AddAutoReturns(MenuClip());
    else
        helper.RemoveAutoReturns(MenuClip());
}

}  // namespace fw
