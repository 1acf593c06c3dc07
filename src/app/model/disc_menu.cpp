/*
 * Keeps a disc menu's buttons in step with its title file, its pages and the movie's clips. Button
 * access goes through SyncIfStale, so a plain getter may load the title and fill in the button
 * texts. Edits that alter the look end in ResetImage, which gives the cached pictures a new name
 * and forgets the number of items per page; code that edits in a loop therefore takes that number
 * into a local first. CreateChapterList ties the menu to the movie: it drops dead links, refreshes
 * thumbnail clips, can add a missing chapter and has SortLinksByTime order the buttons.
 */
#include "app/model/disc_menu.h"

#include <algorithm>
#include <atomic>

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/menu_helper.h"
#include "app/model/track_info.h"
#include "app/model/titler/titler.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw {

// Serialize reads the items-per-page count only from schema 2 on. A further stored field needs a
// higher number here and a matching test there.
IMPLEMENT_SERIAL(DiscMenu, GraphicAsset, VERSIONABLE_SCHEMA | 2)
FW_IMPLEMENT_MEMCLASS(DiscMenu, "DiscMenu")

namespace {

// A rebuild checks its own result once, and no deeper.
bool g_rebuilding = false;

// Names the pictures of one state of one menu among all menus of the program.
uint64_t NewPictureSerial() {
    // Atomic, so that two threads creating menus at once still get different serials. The first
    // one handed out is 1.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

}  // namespace

DiscMenu::DiscMenu() : _buttons(new MenuButtonList), _picture_serial(NewPictureSerial()) {}

// The texts start out stale, so the title is not loaded here but at the first access to a button.
DiscMenu::DiscMenu(const std::string& path)
    : GraphicAsset(path), _buttons(new MenuButtonList), _texts_stale(1), _picture_serial(NewPictureSerial()) {}

// The button list is cloned, not shared, so replacing a slot in the copy leaves the original's
// list alone. The copy takes a new serial, because with the same one both menus would use one
// cache name for pictures that may soon differ.
DiscMenu::DiscMenu(const DiscMenu& other)
    : GraphicAsset(other),
      _buttons(other._buttons ? static_cast<MenuButtonList*>(other._buttons->Clone()) : nullptr),
      _motion(other._motion),
      _current_item(other._current_item),
      _items_per_page(other._items_per_page),
      _has_page_buttons(other._has_page_buttons),
      _scene_index(other._scene_index),
      _auto_return(other._auto_return),
      _root_menu(other._root_menu),
      _texts_stale(other._texts_stale),
      _picture_serial(NewPictureSerial()) {}

DiscMenu::~DiscMenu() { RemoveCachedPictures(); }

std::string DiscMenu::GetCacheName() const {
    // The serial keeps apart two menus made from the same title file. With serial 7 the name ends
    // in |menu7.
    return GraphicAsset::GetCacheName() + "|menu" + std::to_string(_picture_serial);
}

RefObject* DiscMenu::Clone() const {
    return new DiscMenu(*this);
}

bool DiscMenu::IsEqual(const Asset* other) const {
    if (other == nullptr || other->GetType() != GetType() || !GraphicAsset::IsEqual(other)) return false;
    const auto* menu = dynamic_cast<const DiscMenu*>(other);
    if (menu == nullptr) return false;
    // If either list is missing, the menus are equal only when both are.
    if (!_buttons || !menu->_buttons) return !_buttons && !menu->_buttons;
    return _buttons->IsEqual(*menu->_buttons);
}

void DiscMenu::SetWorkingFile(const std::string& path) {
    // Compared without regard to case, so a path that differs only in its letter case keeps the
    // pictures and button texts. The test has to run before the base class replaces the path.
    const bool changed = text::ToLower(GetPath()) != text::ToLower(path);
    GraphicAsset::SetWorkingFile(path);
    if (changed) {
        // The reset comes first because it forgets the old title's items per page; SyncButtonTexts
        // then counts those of the new one.
        ResetImage();
        SyncButtonTexts();
    }
}

std::string DiscMenu::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kDiscMenuKind);
}

void DiscMenu::ResetImage() {
    // The pictures drawn so far show the buttons as they were.
    RemoveCachedPictures();
    // Changes what GetCacheName returns, so the old pictures have to be removed before this line,
    // while their name can still be formed.
    _picture_serial = NewPictureSerial();
    _render_cache = nullptr;
    ResetPreviewSize();
    // -1 means not known yet; GetItemsPerPage counts again when it is next asked.
    _items_per_page = -1;
    _has_page_buttons = -1;
    _highlight_page = -1;
    _titler_page = -1;
    _icon_cache = nullptr;
    _active_highlight = nullptr;
    _selected_highlight = nullptr;
}

// ---- Archive and XML forms -----------------------------------------------------------------------

void DiscMenu::Serialize(CArchive& ar) {
    GraphicAsset::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteObject(_buttons.Get());
        uint32_t flags = 0;
        if (_motion) flags |= kMotionFlag;
        if (_scene_index) flags |= kSceneIndexFlag;
        if (_auto_return) flags |= kAutoReturnFlag;
        if (_root_menu) flags |= kRootMenuFlag;
        if (_texts_stale) flags |= kTextsStaleFlag;
        ar << DWORD(flags) << LONG(_items_per_page);
        return;
    }
    const UINT schema = ar.GetObjectSchema();
    RefPtr<MenuButtonList> buttons;
    SerializeRefPtr(ar, buttons);
    // An archive without a list object yields an empty list, not a null one.
    _buttons = buttons ? buttons : RefPtr<MenuButtonList>(new MenuButtonList);
    DWORD flags = 0;
    ar >> flags;
    // The storing branch does not set this flag, but where it is set a string follows the flags.
    // It has to be read, though unused, or the items count after it would be taken from the wrong
    // bytes.
    if (flags & kTextFollowsFlag) {
        std::string discarded;
        ar >> discarded;
    }
    _motion = (flags & kMotionFlag) ? 1 : 0;
    _scene_index = (flags & kSceneIndexFlag) ? 1 : 0;
    _auto_return = (flags & kAutoReturnFlag) ? 1 : 0;
    _root_menu = (flags & kRootMenuFlag) ? 1 : 0;
    _texts_stale = (flags & kTextsStaleFlag) ? 1 : 0;
    // Below schema 2 no count follows, so it stays unknown and is taken from the title on demand.
    _items_per_page = -1;
    if (schema >= 2) {
        LONG items = 0;
        ar >> items;
        _items_per_page = items;
    }
    _has_page_buttons = -1;
}

bool DiscMenu::WriteToXml(XmlNode* element) {
    if (element == nullptr) return false;
    element->AppendChild("MediaFile", GetPath());
    element->AppendChild("RootMenu", _root_menu != 0);
    element->AppendChild("Motion", _motion != 0);
    element->AppendChild("SceneIndex", _scene_index != 0);
    element->AppendChild("AutoReturn", _auto_return != 0);
    element->AppendChild("ItemsPerPage", _items_per_page);
    if (_buttons) _buttons->AppendXmlMenuButtonList(*element);
    return true;
}

bool DiscMenu::ReadFromXml(XmlNode* element) {
    if (element == nullptr) return false;
    std::string path;
    // The path has to come first: if it changes, SetWorkingFile resets the items per page and
    // fills the buttons from the title. Read later, it would undo the values taken from the XML
    // below.
    if (element->GetChildText("MediaFile", path)) SetWorkingFile(path);
    bool value = false;
    // A missing child leaves its field as it was, here and in the reads that follow.
    if (element->GetChildBool("RootMenu", value)) _root_menu = value;
    if (element->GetChildBool("Motion", value)) _motion = value;
    if (element->GetChildBool("SceneIndex", value)) _scene_index = value;
    if (element->GetChildBool("AutoReturn", value)) _auto_return = value;
    int items = 0;
    if (element->GetChildInt("ItemsPerPage", items)) _items_per_page = items;
    if (!_buttons) _buttons = new MenuButtonList;
    if (auto* as_element = dynamic_cast<XmlElement*>(element)) _buttons->ReadXmlMenuButtonList(*as_element);
    return true;
}

// ---- Buttons -------------------------------------------------------------------------------------

void DiscMenu::SyncIfStale() {
    // SyncButtonTexts clears the flag itself, so the title is consulted once for each time the
    // texts become stale.
    if (_texts_stale) SyncButtonTexts();
}

RefPtr<MenuButton> DiscMenu::NewButton() const {
    // An unlinked button, since its target id is 0; it takes over the menu's own motion setting.
    return new MenuButton(0, 0, 0, 0, _motion != 0);
}

int DiscMenu::GetButtonCount() {
    SyncIfStale();
    return _buttons ? _buttons->GetCount() : 0;
}

MenuButton* DiscMenu::GetButton(int index) {
    SyncIfStale();
    return _buttons ? _buttons->GetAt(index) : nullptr;
}

MenuButtonList* DiscMenu::GetButtonList() {
    SyncIfStale();
    return _buttons.Get();
}

void DiscMenu::SetButtonList(MenuButtonList* list) {
    // Null stands for an empty list, so _buttons stays usable for SetButton, which does not test
    // it.
    _buttons = list ? list : new MenuButtonList;
}

void DiscMenu::SetButton(int index, MenuButton* button) {
    SyncIfStale();
    // Setting the button that is already there returns early and so spares the pictures a reset.
    if (index < 0 || GetButton(index) == button) return;
    _buttons->SetAt(index, button);
    ResetImage();
}

int32_t DiscMenu::GetButtonTarget(int index) {
    MenuButton* button = GetButton(index);
    // Target, thumbnail, offset and duration all read as 0 when there is no button at the index,
    // and their setters then do nothing.
    return button ? button->GetTargetId() : 0;
}

void DiscMenu::SetButtonTarget(int index, int32_t id) {
    if (MenuButton* button = GetButton(index)) button->SetTargetId(id);
}

int32_t DiscMenu::GetButtonThumbnail(int index) {
    MenuButton* button = GetButton(index);
    return button ? button->GetThumbnailId() : 0;
}

void DiscMenu::SetButtonThumbnail(int index, int32_t id) {
    if (MenuButton* button = GetButton(index)) button->SetThumbnailId(id);
}

Timecode DiscMenu::GetButtonThumbnailOffset(int index) {
    MenuButton* button = GetButton(index);
    return button ? button->GetThumbnailOffset() : Timecode(0);
}

void DiscMenu::SetButtonThumbnailOffset(int index, Timecode offset) {
    if (MenuButton* button = GetButton(index)) button->SetThumbnailOffset(offset);
}

Timecode DiscMenu::GetButtonThumbnailDuration(int index) {
    MenuButton* button = GetButton(index);
    return button ? button->GetThumbnailDuration() : Timecode(0);
}

void DiscMenu::SetButtonThumbnailDuration(int index, Timecode duration) {
    if (MenuButton* button = GetButton(index)) button->SetThumbnailDuration(duration);
}

bool DiscMenu::GetButtonMotion(int index) {
    if (index == menu_index::kAll) return _motion != 0;
    MenuButton* button = GetButton(index);
    return button && button->GetMotion();
}

void DiscMenu::SetButtonMotion(int index, bool motion) {
    if (index == menu_index::kAll) {
        // The menu's own setting changes along with the existing buttons, so that NewButton gives
        // later ones the same motion.
        _motion = motion ? 1 : 0;
        for (int i = 0; i < GetButtonCount(); ++i) {
            if (MenuButton* button = GetButton(i)) button->SetMotion(motion);
        }
        return;
    }
    if (MenuButton* button = GetButton(index)) button->SetMotion(motion);
}

bool DiscMenu::HasMotionThumbnail(int index) {
    if (index == menu_index::kAll) {
        for (int i = 0; i < GetButtonCount(); ++i) {
            if (HasMotionThumbnail(i)) return true;
        }
        return false;
    }
    MenuButton* button = GetButton(index);
    // CreateChapterList gives a still thumbnail a length of 1, so only a longer clip counts as
    // moving.
    return button && button->GetMotion() && button->GetThumbnailClip() &&
           button->GetThumbnailClip()->GetDuration(false) > 1;
}

std::string DiscMenu::GetDefaultButtonText() {
    return AString::LoadResourceString(ids::kDefaultButtonText);
}

void DiscMenu::ClearButtonLink(int index) {
    MenuButton* button = GetButton(index);
    // Only a first-page button whose text differs from the default survives, as plain text. With 6
    // items per page a captioned button at index 2 stays, while one at index 8 leaves an empty
    // slot.
    const bool keep = button && index < GetItemsPerPage() && button->GetText() != GetDefaultButtonText();
    if (!keep) {
        if (button) {
            _buttons->SetAt(index, nullptr);
            ResetImage();
        }
        return;
    }
    // A fresh button carries over the text and nothing else, which drops the target and the
    // thumbnail in one step.
    RefPtr<MenuButton> text_only = NewButton();
    text_only->SetText(button->GetText());
    SetButton(index, text_only.Get());
}

std::string DiscMenu::GetButtonLabel(int index) {
    const std::string fallback = GetDefaultButtonText();
    if (_current_item < 0) return fallback;
    MenuButton* button = GetButton(index);
    if (button == nullptr) return fallback;
    // An empty text becomes the default first, so that the next line gives an untitled button
    // leading to a menu the menu caption instead.
    std::string text = button->GetText().empty() ? fallback : button->GetText();
    if (text == fallback && button->IsTargetMenu()) text = AString::LoadResourceString(ids::kMenuButtonText);
    return text;
}

void DiscMenu::SetButtonText(int index, const std::string& text) {
    // Compares with the label shown, not the stored text. Handing back an unchanged default
    // caption therefore leaves an empty stored text empty.
    if (text == GetButtonLabel(index)) return;
    MenuButton* button = GetButton(index);
    if (button == nullptr) return;
    button->SetText(text);
    ResetImage();
}

int DiscMenu::GetLinkedOrdinal(int index) {
    // A negative index is not a slot and is passed back unchanged.
    if (index < 0) return index;
    MenuButton* button = GetButton(index);
    if (button == nullptr || !button->IsLinked()) return menu_index::kNone;
    // Counts the linked buttons before this one. With slots linked, empty, linked, index 2 has
    // ordinal 1, and GetLinkedIndex turns 1 back into 2.
    int before = 0;
    for (int i = 0; i < index; ++i) {
        if (MenuButton* other = GetButton(i); other && other->IsLinked()) ++before;
    }
    return before;
}

int DiscMenu::GetLinkedIndex(int ordinal) {
    int seen = 0;
    for (int i = 0; i < GetButtonCount(); ++i) {
        MenuButton* button = GetButton(i);
        if (!button || !button->IsLinked()) continue;
        // Compares before counting up, so ordinal 0 is the first linked button. An ordinal past
        // the last one ends in kNone.
        if (seen++ == ordinal) return i;
    }
    return menu_index::kNone;
}

int DiscMenu::GetLinkedCount() {
    int count = 0;
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (MenuButton* button = GetButton(i); button && button->IsLinked()) ++count;
    }
    return count;
}

int DiscMenu::GetFirstLinked() {
    for (int i = 0; i < GetButtonCount(); ++i) {
        if (MenuButton* button = GetButton(i); button && button->IsLinked()) return i;
    }
    return menu_index::kNone;
}

int DiscMenu::GetLastLinked() {
    for (int i = GetButtonCount() - 1; i >= 0; --i) {
        if (MenuButton* button = GetButton(i); button && button->IsLinked()) return i;
    }
    // SetCurrentItem calculates with this -1: for an ordinary menu of 6 items per page it yields a
    // limit of 5, the whole first page.
    return -1;
}

// ---- Pages ---------------------------------------------------------------------------------------

int DiscMenu::GetItemsPerPage() {
    if (_items_per_page < 0) {
        auto title = LoadTitle(GetPath());
        // The titler busy with the open editor says nothing of the menu: it is counted later.
        if (!title && GetTitler().RefusesLoadsHere()) return 0;
        // A title that cannot be loaded counts as 0 and is remembered as such until the next
        // ResetImage, unlike the refused load above, which leaves the count unknown.
        _items_per_page = title ? std::max(0, title->buttons) : 0;
    }
    return _items_per_page;
}

int DiscMenu::GetPageCount() {
    const int items = GetItemsPerPage();
    if (items == 0) return 0;
    // Rounds up: 7 buttons at 6 per page give (7 + 5) / 6 = 2 pages.
    return (GetButtonCount() + items - 1) / items;
}

int DiscMenu::GetCurrentPage() {
    const int items = GetItemsPerPage();
    return items == 0 ? 0 : _current_item / items;
}

void DiscMenu::SetCurrentItem(int index) {
    const int items = GetItemsPerPage();
    if (items == 0) return;
    const int page = GetCurrentPage();
    if (index == menu_index::kPreviousPage) {
        SetPage(page - 1);
    } else if (index == menu_index::kNextPage) {
        SetPage(page + 1);
    } else if (index >= 0) {
        // With 6 items per page and the last linked button at 7, an ordinary menu's limit is ((7 +
        // 1) / 6 + 1) * 6 - 1 = 11. If the first page is exactly full, with the last at 5, the
        // limit is 11 as well, which opens the second page. A scene index stops at the last linked
        // button itself.
        int limit = GetLastLinked();
        // An ordinary menu keeps the page after its last linked button open for the next one.
        if (!_scene_index) limit = ((limit + 1) / items + 1) * items - 1;
        _current_item = std::min(index, limit);
    }
    if (GetCurrentPage() != page) ResetImage();
}

void DiscMenu::SetPage(int page) {
    if (page == GetCurrentPage()) return;
    // A page equal to the page count is let through, because an ordinary menu may open one more
    // page. For a scene index the limit in SetCurrentItem keeps the item on an existing page.
    if (page >= 0 && page <= GetPageCount()) SetCurrentItem(page * GetItemsPerPage());
}

void DiscMenu::RemoveEmptyPages() {
    if (!_buttons) return;
    _buttons->RemoveEmptyPages(GetItemsPerPage());
    // Removing pages can leave the current item past the end; it then moves to the last button, or
    // to 0 when none is left.
    if (_current_item >= GetButtonCount()) SetCurrentItem(std::max(GetButtonCount() - 1, 0));
}

void DiscMenu::SyncButtonTexts() {
    // Cleared before any button is touched: GetButton below calls SyncIfStale, which would
    // otherwise enter this method again without end.
    _texts_stale = 0;
    auto title = LoadTitle(GetPath());
    if (!title) return;
    // Taken once, because SetButton in the loop resets the cached count.
    const int items = GetItemsPerPage();
    // The title's texts belong to the current page. With 6 items and current item 8, first is 6,
    // so slots 6 to 11 are filled.
    const int first = items == 0 ? 0 : (_current_item / items) * items;
    for (int k = 0; k < items; ++k) {
        const std::string text = k < int(title->button_texts.size()) ? title->button_texts[size_t(k)] : std::string();
        MenuButton* button = GetButton(first + k);
        if (button == nullptr) {
            RefPtr<MenuButton> created = NewButton();
            SetButton(first + k, created.Get());
            button = created.Get();
        }
        button->SetText(text);
    }
}

// ---- Keeping the buttons with the movie ---------------------------------------------------------

bool DiscMenu::SortLinksByTime(ClipList& clips) {
    // Picks the linked button with the earliest target again and again and appends it to a new
    // list. Targets at 50 and 20 in slots 0 and 1 come out as 20, 50. Empty slots between linked
    // buttons close up on the way.
    MenuHelper helper(&clips);
    RefPtr<MenuButtonList> sorted = new MenuButtonList;
    // Picked buttons leave a working copy; the menu's own list changes only when the order does.
    MenuButtonList old;
    for (int j = 0; j < GetButtonList()->GetCount(); ++j) old.SetAt(j, GetButtonList()->GetAt(j));
    int placed = 0;
    bool changed = false;
    for (;;) {
        int best = -1;
        Timecode best_start = 0;
        for (int j = 0; j < old.GetCount(); ++j) {
            MenuButton* button = old.GetAt(j);
            Clip* target = button && button->IsLinked() ? helper.FindClip(button->GetTargetId()) : nullptr;
            // The strict comparison leaves buttons with equal start times in their present order.
            if (target && (best < 0 || target->GetStart(false) < best_start)) {
                best = j;
                best_start = target->GetStart(false);
            }
        }
        if (best < 0) break;
        sorted->SetAt(placed, old.GetAt(best));
        // Emptying the slot keeps the button from being picked twice and brings the loop to its
        // end.
        old.SetAt(best, nullptr);
        changed |= placed != best;
        ++placed;
    }
    const int items = GetItemsPerPage();
    // First-page buttons without a target in the movie follow the sorted ones, as long as the
    // first page has room.
    for (int j = 0; j < items && placed < items; ++j) {
        MenuButton* button = old.GetAt(j);
        if (button == nullptr) continue;
        sorted->SetAt(placed, button);
        old.SetAt(j, nullptr);
        changed |= j != placed;
        ++placed;
    }
    if (changed) {
        _buttons = sorted;
        ResetImage();
    }
    return changed;
}

// Checks each button against the movie and repairs what no longer fits. With check_only it returns
// true at the first repair it would make, before making it, so every new repair step needs the
// same test ahead of its change.
bool DiscMenu::CreateChapterList(const Clip& menu_clip, ClipList& clips, bool check_only) {
    MenuHelper helper(&clips);
    _root_menu = menu_clip.GetStart(false) == helper.FindFirstMenuStart() ? 1 : 0;
    const int count = GetButtonCount();
    // Held in a local for the whole pass, since ClearButtonLink and SetButton reset the cached
    // count.
    const int items = GetItemsPerPage();
    bool changed = false, saw_gap = false, need_sort = false, end_covered = false;
    Timecode last_start = 0;
    for (int i = 0; i < count; ++i) {
        MenuButton* button = GetButton(i);
        if (button == nullptr) {
            saw_gap = true;
            continue;
        }
        if (button->GetTargetId() == 0) {
            saw_gap = true;
            // An unlinked button on the first page may stay as plain text; on later pages it is
            // removed.
            if (i < items) continue;
            if (check_only) return true;
            ClearButtonLink(i);
            changed = true;
            continue;
        }
        Clip* target = helper.FindClip(button->GetTargetId());
        if (target == nullptr) {
            if (check_only) return true;
            ClearButtonLink(i);
            changed = true;
            saw_gap = true;
            continue;
        }
        const Timecode target_start = target->GetStart(false);
        // In a scene index the linked buttons have to stand without gaps and in time order. Equal
        // start times are accepted.
        if (_scene_index && (saw_gap || target_start < last_start)) {
            if (check_only) return true;
            need_sort = true;
        }
        if (target_start == menu_clip.GetEnd(false)) end_covered = true;
        last_start = target_start;
        Clip* thumbnail = helper.FindClip(button->GetThumbnailId());
        if (thumbnail == nullptr) {
            if (check_only) return true;
            TracePrintf("DiscMenu::CreateChapterList: missing thumbnail\n");
            // Falls back to the target itself as the picture, from its first frame.
            button->SetThumbnailId(button->GetTargetId());
            button->SetThumbnailOffset(0);
            changed = true;
            thumbnail = target;
        }
        Timecode point = thumbnail->GetStart(false);
        Clip* source = nullptr;
        // A thumbnail on the main video track supplies its own picture at the offset. For one on
        // another track, the main video clip playing at its start supplies it.
        if (thumbnail->GetTrack() == track::kVideo1) {
            point += button->GetThumbnailOffset();
            source = thumbnail;
        } else {
            source = helper.FindMainVideoClipAt(point);
            if (source == nullptr) continue;
        }
        RefPtr<Clip> frame = source->Clone();
        frame->SetPosition(target_start);
        // Moves the mark-in to the chosen point: a source starting at 100 with mark-in 30 and a
        // point at 120 gives 30 + 20 = 50. In a moving thumbnail the length shrinks by the same
        // 20.
        frame->SetMarkIn(source->GetMarkIn() + (point - source->GetStart(false)));
        Timecode duration = 1;
        // Whether the title shows a picture in this button is the title's to say; every button does here.
        if (button->GetMotion() && source->GetAssetType() == asset_type::kScene)
            duration = source->GetDuration(false) - (point - source->GetStart(false));
        frame->SetDuration(duration, false);
        frame->SetThumbnailOffset(0);
        // The stored clip is replaced only if it differs; replacing it regardless would make every
        // pass report a change.
        if (!button->GetThumbnailClip() || !button->GetThumbnailClip()->Equals(*frame)) {
            if (check_only) return true;
            button->SetThumbnailClip(frame.Get());
            changed = true;
        }
        const bool is_menu = clips.FindClipAt(target_start, track::kAll, asset_type::kDiscMenu) != nullptr;
        if (button->IsTargetMenu() != is_menu) {
            if (check_only) return true;
            button->SetTargetIsMenu(is_menu);
            changed = true;
        }
    }
    // No button of this scene index leads to the point where the menu ends. If a main video clip
    // other than a menu starts or runs there, a button for it is added, with a chapter marker
    // inserted first if none is there.
    if (_scene_index && !end_covered) {
        Clip* next = clips.FindClipAt(menu_clip.GetEnd(false), track::kVideo1);
        if (next && next->GetAssetType() != asset_type::kDiscMenu) {
            if (check_only) return true;
            Clip* target = next;
            if (!clips.FindClipAt(menu_clip.GetEnd(false), track::kMenu, asset_type::kDiscChapter)) {
                helper.InsertChapterAt(menu_clip.GetEnd(false));
            }
            if (Clip* chapter = clips.FindClipAt(menu_clip.GetEnd(false), track::kAll, asset_type::kDiscChapter))
                target = chapter;
            const int32_t id = helper.AssignLinkId(*target);
            // Appended after the slots counted at the start; the sort below moves it to its place
            // in time.
            SetButton(count, new MenuButton(id, id, 0, 0, _motion != 0));
            changed = need_sort = true;
        }
    }
    // With 7 buttons at 6 per page, filled is 8 / 6 = 1: page 1 stays open, while page 2 sends the
    // menu back to item 0.
    const int filled = items > 0 ? (GetButtonCount() + 1) / items : 0;
    if (items != 0 && GetCurrentPage() > filled) {
        if (check_only) return true;
        SetCurrentItem(0);
        changed = true;
    }
    if (changed) {
        // Uses the local count, as the edits above may have reset the cached one.
        _buttons->RemoveEmptyPages(items);
        if (_current_item >= GetButtonCount()) SetCurrentItem(std::max(GetButtonCount() - 1, 0));
        ResetImage();
    }
    if (need_sort) {
        changed |= SortLinksByTime(clips);
        // The second pass works on the sorted list and builds the thumbnail clip that a newly
        // added button still lacks. The flag keeps that pass from starting a third.
        if (!g_rebuilding) {
            g_rebuilding = true;
            CreateChapterList(menu_clip, clips, check_only);
            g_rebuilding = false;
        } else {
            TracePrintf("ValidateButtons: recursion error\n");
        }
    }
    return changed;
}

}  // namespace fw
