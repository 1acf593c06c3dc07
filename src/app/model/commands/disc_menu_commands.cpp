#include "app/model/commands/disc_menu_commands.h"

#include "app/model/disc_menu.h"
#include "app/model/menu_button.h"
#include "app/model/menu_helper.h"
#include "app/model/movie.h"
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

namespace {

void SerializeLong(CArchive& ar, int32_t& value) {
    if (ar.IsStoring()) {
        ar << static_cast<LONG>(value);
    } else {
        LONG read = 0;
        ar >> read;
        value = read;
    }
}

void SerializeTime(CArchive& ar, Timecode& time) {
    if (ar.IsStoring())
        ar << time;
    else
        ar >> time;
}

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

// ---- Buttons -------------------------------------------------------------------------------------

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

}  // namespace fw
