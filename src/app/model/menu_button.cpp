/*
 * Holds the buttons of a menu with their thumbnail settings and stores them in archives and XML. A
 * MenuButton names its target by id and may own a clip cloned for its thumbnail, from which
 * GetThumbnailPicture makes the picture; changing the thumbnail's id or offset drops that clip. In
 * MenuButtonList the index is a button's place and a null entry is an empty place, so code that
 * walks the list must expect nulls. Copies are deep on both levels, from list to button and from
 * button to clip.
 */
#include "app/model/menu_button.h"

#include <algorithm>
#include <stdexcept>

#include "app/model/clip.h"
#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"

namespace fw {

// The schema number belongs to the layout that Serialize writes: 2 added the text and 3 the
// thumbnail clip. A further stored field needs a higher number and its own branch when loading.
IMPLEMENT_SERIAL(MenuButton, RefObject, VERSIONABLE_SCHEMA | 3)
FW_IMPLEMENT_MEMCLASS(MenuButton, "MenuButton")
IMPLEMENT_SERIAL(MenuButtonList, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(MenuButtonList, "MenuButtonList")

// ---- MenuButton ----------------------------------------------------------------------------------

namespace {
constexpr int kSmoothScale = 5;
}  // namespace

MenuButton::MenuButton(int32_t target_id, int32_t thumbnail_id, Timecode thumbnail_offset,
                       Timecode thumbnail_duration, bool motion)
    : _target_id(target_id),
      _thumbnail_id(thumbnail_id),
      _thumbnail_offset(thumbnail_offset),
      _thumbnail_duration(thumbnail_duration),
      _motion(motion) {}

// The members start from their defaults and the assignment does the copying, so the cloning of the
// clip is written only once.
MenuButton::MenuButton(const MenuButton& other) : RefObject(other) {
    *this = other;
}

MenuButton& MenuButton::operator=(const MenuButton& other) {
    if (this == &other) return *this;
    _target_id = other._target_id;
    _thumbnail_id = other._thumbnail_id;
    _thumbnail_offset = other._thumbnail_offset;
    _thumbnail_duration = other._thumbnail_duration;
    _motion = other._motion;
    _text = other._text;
    _target_is_menu = other._target_is_menu;
    // The clip is cloned and not shared, so that each button keeps a frame of its own.
    _thumbnail_clip = other._thumbnail_clip ? other._thumbnail_clip->Clone() : nullptr;
    return *this;
}

RefObject* MenuButton::Clone() const {
    return new MenuButton(*this);
}

// Id 0 unlinks the button: its thumbnail settings and clip go with the target, while the text
// stays. Any other id changes the target alone.
void MenuButton::SetTargetId(int32_t id) {
    _target_id = id;
    if (id != 0) return;
    _thumbnail_id = 0;
    _thumbnail_offset = 0;
    _thumbnail_duration = 0;
    _motion = false;
    DropThumbnailClip();
}

void MenuButton::SetThumbnailId(int32_t id) {
    // The clip shows the old source, so it is dropped on a real change; setting the same id again
    // keeps it.
    if (id != _thumbnail_id) DropThumbnailClip();
    _thumbnail_id = id;
}

void MenuButton::SetThumbnailOffset(Timecode offset) {
    if (offset != _thumbnail_offset) DropThumbnailClip();
    _thumbnail_offset = offset;
}

RefPtr<Dib> MenuButton::GetThumbnailPicture(int width, int height) {
    if (!_thumbnail_clip) return nullptr;
    // The frame is the button's own clone, which no edit touches: the menu is drawn under its own
    // lock, and a command holding the movie's lock may be waiting for that one meanwhile.
    _thumbnail_clip->EnsureThumbnail(RECT{0, 0, width, height}, false);
    RefPtr<Dib> picture = _thumbnail_clip->GetThumbnail();
    // The clip keeps the largest picture it was asked for; the button's frame takes its own size.
    if (!picture || !picture->IsValid() || width <= 0 || height <= 0 ||
        (picture->Width() == width && picture->Height() == height))
        return picture;
    // Scaling goes into a new picture, because the clip still holds the one it returned. If the
    // new one cannot be created, the caller gets the clip's picture at its own size.
    RefPtr<Dib> sized = new Dib;
    if (!sized->Create(width, height, picture->BitCount())) return picture;
    DibScale(sized.Get(), picture.Get(), kSmoothScale);
    // The alpha mark is carried over by hand, so the scaled picture is treated like its source.
    sized->SetHasAlpha(picture->HasAlpha());
    return sized;
}

bool MenuButton::IsEqual(const MenuButton& other) const {
    if (_target_id != other._target_id || _thumbnail_id != other._thumbnail_id ||
        _thumbnail_offset != other._thumbnail_offset || _thumbnail_duration != other._thumbnail_duration ||
        _motion != other._motion || _text != other._text)
        return false;
    // Each button owns its clone, so comparing pointers would make a button differ from its own
    // copy. Clips count as equal when name, mark-in and duration agree, and a missing clip equals
    // only a missing clip.
    const Clip* a = _thumbnail_clip.Get();
    const Clip* b = other._thumbnail_clip.Get();
    if (!a || !b) return !a && !b;
    return a->GetName() == b->GetName() && a->GetMarkIn() == b->GetMarkIn() &&
           a->GetDuration(false) == b->GetDuration(false);
}

// Loading must read the fields in the order they are stored here. The motion flag goes third,
// before offset and duration, unlike the order of the constructor's arguments.
void MenuButton::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << LONG(_target_id) << LONG(_thumbnail_id) << LONG(_motion ? 1 : 0) << LONG(_thumbnail_offset.GetValue())
           << LONG(_thumbnail_duration.GetValue());
        ar << _text;
        ar.WriteObject(_thumbnail_clip.Get());
        return;
    }
    const UINT schema = ar.GetObjectSchema();
    LONG target = 0, thumbnail = 0, motion = 0, offset = 0, duration = 0;
    ar >> target >> thumbnail >> motion >> offset >> duration;
    _target_id = target;
    _thumbnail_id = thumbnail;
    _motion = motion != 0;
    _thumbnail_offset = offset;
    _thumbnail_duration = duration;
    // An archive of schema 1 ends after the five numbers, so the text is emptied first and stays
    // empty for it.
    _text.clear();
    if (schema >= 2) ar >> _text;
    if (schema >= 3) {
        SerializeRefPtr(ar, _thumbnail_clip);
    }
}

bool MenuButton::AppendXmlMenuButton(XmlNode& element) const {
    element.AppendChild("TargetId", int(_target_id), nullptr, true);
    element.AppendChild("ThumbnailId", int(_thumbnail_id), nullptr, true);
    element.AppendChild("Motion", std::string(_motion ? "true" : "false"), nullptr, true);
    // Offset and duration are left out when zero, so a reader has to take a missing element as
    // zero. The thumbnail clip has no XML form here.
    if (_thumbnail_offset != 0) element.AppendChild("ThumbnailOffset", _thumbnail_offset.FormatLong(), nullptr, true);
    if (_thumbnail_duration != 0)
        element.AppendChild("ThumbnailDuration", _thumbnail_duration.FormatLong(), nullptr, true);
    element.AppendChild("Text", _text, nullptr, true);
    return true;
}

// A missing element leaves its field as it was. The zeros that are not written therefore come back
// only when the button starts from its defaults, as in ReadXmlMenuButtonList.
bool MenuButton::ReadXmlMenuButton(const XmlElement& element) {
    int value = 0;
    if (element.GetChildInt("TargetId", value)) _target_id = value;
    if (element.GetChildInt("ThumbnailId", value)) _thumbnail_id = value;
    std::string text;
    if (element.GetChildText("Motion", text)) _motion = text == "true" || text == "1";
    if (element.GetChildText("ThumbnailOffset", text) && !text.empty()) _thumbnail_offset = Timecode(text.c_str());
    if (element.GetChildText("ThumbnailDuration", text) && !text.empty())
        _thumbnail_duration = Timecode(text.c_str());
    if (element.GetChildText("Text", text)) _text = text;
    return true;
}

// ---- MenuButtonList ------------------------------------------------------------------------------

MenuButtonList::MenuButtonList(const MenuButtonList& other) : RefObject(other) {
    *this = other;
}

MenuButtonList& MenuButtonList::operator=(const MenuButtonList& other) {
    if (this == &other) return *this;
    // The clones are gathered in a separate vector, so an exception while cloning leaves this list
    // as it was. Empty places are copied as nulls to keep the indexes.
    std::vector<RefPtr<MenuButton>> buttons;
    buttons.reserve(other._buttons.size());
    for (const RefPtr<MenuButton>& button : other._buttons)
        buttons.emplace_back(button ? static_cast<MenuButton*>(button->Clone()) : nullptr);
    _buttons = std::move(buttons);
    return *this;
}

RefObject* MenuButtonList::Clone() const {
    return new MenuButtonList(*this);
}

// Null stands both for an empty place and for an index outside the list.
MenuButton* MenuButtonList::GetAt(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return _buttons[static_cast<size_t>(index)].Get();
}

// Puts a button in its place or, with null, empties the place. Clearing index 2 of {A, null, B}
// leaves {A}, because the empty places now at the end are cut as well.
void MenuButtonList::SetAt(int index, MenuButton* button) {
    if (index < 0) throw std::invalid_argument("MenuButtonList::SetAt");
    if (index >= GetCount()) {
        if (button == nullptr) {
            // Nothing to empty beyond the end; only the cut at the end applies.
        } else {
            // The list grows just far enough: setting index 5 in a list of three makes six
            // entries, with 3 and 4 empty.
            _buttons.resize(static_cast<size_t>(index) + 1);
        }
    }
    // False only for a null beyond the end, where the list was not grown and there is nothing to
    // write.
    if (index < GetCount()) _buttons[static_cast<size_t>(index)] = button;
    if (button == nullptr) {
        while (!_buttons.empty() && !_buttons.back()) _buttons.pop_back();
    }
}

bool MenuButtonList::IsEqual(const MenuButtonList& other) const {
    if (GetCount() != other.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i) {
        const MenuButton* a = GetAt(i);
        const MenuButton* b = other.GetAt(i);
        if (!a || !b) {
            // Two empty places match; an empty place against a button does not.
            if (a || b) return false;
        } else if (!a->IsEqual(*b)) {
            return false;
        }
    }
    return true;
}

// Drops full pages without a button, so later buttons move up by whole pages and keep their place
// within the page. With three per page, {null, null, null, A, B} becomes {A, B}.
void MenuButtonList::RemoveEmptyPages(int items_per_page) {
    if (items_per_page <= 0) return;
    const size_t per = static_cast<size_t>(items_per_page);
    std::vector<RefPtr<MenuButton>> kept;
    for (size_t page = 0; page < _buttons.size(); page += per) {
        const size_t end = std::min(page + per, _buttons.size());
        const bool full_page = end - page == per;
        const bool empty = std::none_of(_buttons.begin() + long(page), _buttons.begin() + long(end),
                                        [](const RefPtr<MenuButton>& b) { return b != nullptr; });
        // A shorter last page is kept as it stands.
        if (empty && full_page) continue;
        kept.insert(kept.end(), _buttons.begin() + long(page), _buttons.begin() + long(end));
    }
    _buttons = std::move(kept);
}

// Rearranges the buttons for a new page layout: layout[k] is the old place on the page whose
// button goes to place k, and a negative entry takes none. Only linked buttons are carried over.
// With several pages each of them finds a place; with a single page, those the layout does not
// name are dropped.
void MenuButtonList::RemapButtons(const std::vector<int>& layout, bool multi_page) {
    if (layout.empty()) return;
    const size_t per = layout.size();
    std::vector<RefPtr<MenuButton>> old = std::move(_buttons);
    const size_t count = old.size();
    // Several pages are rounded up to whole ones: five buttons at four per page give 4 * ((5 + 3)
    // / 4) = 8 places. A single page has exactly the layout's places.
    const size_t n = multi_page ? per * ((count + per - 1) / per) : per;
    _buttons.assign(n, nullptr);
    // Also tells what is still to be placed: a button moved out of old leaves a null there and is
    // not found again, so none is placed twice.
    auto linked = [&old](size_t i) { return i < old.size() && old[i] && old[i]->IsLinked(); };
    for (size_t j = 0; j < n; ++j) {
        const int o = layout[j % per];
        if (o < 0) continue;
        // The same layout applies to each page. With layout {2, 0, 1}, place 4 is entry 1 of page
        // 1 and takes old index 0 + 3 * 1 = 3.
        const size_t i = static_cast<size_t>(o) + per * (j / per);
        if (i < count && linked(i)) _buttons[j] = std::move(old[i]);
    }
    if (!multi_page) return;
    // Buttons the layout did not name first try to keep their old index, if that place is still
    // free.
    for (size_t j = 0; j < n; ++j) {
        if (!_buttons[j] && linked(j)) _buttons[j] = std::move(old[j]);
    }
    // The rest fill the free places from the front in their old order. There are at least as many
    // places as old entries, so none is left over.
    size_t next = 0;
    for (size_t j = 0; j < n; ++j) {
        if (_buttons[j]) continue;
        while (next < count && !linked(next)) ++next;
        if (next >= count) return;
        _buttons[j] = std::move(old[next]);
    }
}

// Every place is written, empty ones included, so the count and the indexes survive a round trip.
void MenuButtonList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(_buttons.size());
        for (RefPtr<MenuButton>& button : _buttons) ar.WriteObject(button.Get());
        return;
    }
    std::vector<RefPtr<MenuButton>> buttons;
    for (ULONGLONG n = ar.ReadCount(); n > 0; --n) {
        RefPtr<MenuButton> button;
        SerializeRefPtr(ar, button);
        buttons.push_back(std::move(button));
    }
    _buttons = std::move(buttons);
}

bool MenuButtonList::AppendXmlMenuButtonList(XmlNode& parent) const {
    // An empty list writes no element, and reading takes a missing "ButtonList" as an empty list.
    if (_buttons.empty()) return true;
    XmlDocument* document = parent.GetDocument();
    RefPtr<XmlElement> list = document ? document->CreateElement("ButtonList", parent.Depth() + 1) : nullptr;
    if (!list || !list->GetDomNode()) {
        TracePrintf("MenuButtonList::AppendXmlMenuButtonList - Cannot create button list node.\n");
        return false;
    }
    for (const RefPtr<MenuButton>& button : _buttons) {
        // Empty places are not written, so {A, null, B} reads back from XML as {A, B}.
        if (!button) continue;
        RefPtr<XmlElement> element;
        if (!list->AppendChildElement("Button", &element, true) || !element) {
            TracePrintf("MenuButtonList::AppendXmlMenuButtonList - Cannot create button node.\n");
            return false;
        }
        button->AppendXmlMenuButton(*element);
        element->AppendLineBreak();
    }
    list->AppendLineBreak();
    return parent.AppendChild(list.Get());
}

bool MenuButtonList::ReadXmlMenuButtonList(const XmlElement& element) {
    // The old buttons go first, so the list is empty when nothing is found; that counts as
    // success.
    _buttons.clear();
    RefPtr<XmlElement> list;
    if (!element.FindChildElement("ButtonList", list) || !list) return true;
    RefPtr<XmlNodeList> nodes;
    if (!list->SelectNodes("Button", nodes) || !nodes) return true;
    RefPtr<XmlElement> child;
    while (nodes->NextElement(child)) {
        if (!child) continue;
        // A fresh button for each element gives the fields missing from the XML their defaults.
        RefPtr<MenuButton> button = new MenuButton;
        button->ReadXmlMenuButton(*child);
        _buttons.push_back(button);
    }
    return true;
}

}  // namespace fw
