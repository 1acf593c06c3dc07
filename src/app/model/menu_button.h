#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class Clip;
class Dib;
class XmlNode;
class XmlElement;

// What one button of a disc menu does: the clip it leads to and the clip whose picture it shows,
// both by link id (0: none), where that picture is taken, whether it moves, and its caption.
class MenuButton : public RefObject {
    DECLARE_SERIAL(MenuButton)
    FW_DECLARE_MEMCLASS()

public:
    MenuButton() = default;
    MenuButton(int32_t target_id, int32_t thumbnail_id, Timecode thumbnail_offset, Timecode thumbnail_duration,
               bool motion);
    // The thumbnail clip is cloned, not shared.
    MenuButton(const MenuButton& other);
    MenuButton& operator=(const MenuButton& other);

    RefObject* Clone() const override;
    // Schema 3: ids, motion, offset, duration, caption, thumbnail clip; schemas 1 and 2 load without
    // the last one or two.
    void Serialize(CArchive& ar) override;

    int32_t GetTargetId() const { return _target_id; }
    // 0 also clears the thumbnail.
    void SetTargetId(int32_t id);
    int32_t GetThumbnailId() const { return _thumbnail_id; }
    void SetThumbnailId(int32_t id);
    Timecode GetThumbnailOffset() const { return _thumbnail_offset; }
    void SetThumbnailOffset(Timecode offset);
    Timecode GetThumbnailDuration() const { return _thumbnail_duration; }
    void SetThumbnailDuration(Timecode duration) { _thumbnail_duration = duration; }
    bool GetMotion() const { return _motion; }
    void SetMotion(bool motion) { _motion = motion; }
    const std::string& GetText() const { return _text; }
    void SetText(const std::string& text) { _text = text; }
    bool IsTargetMenu() const { return _target_is_menu; }
    void SetTargetIsMenu(bool is_menu) { _target_is_menu = is_menu; }
    bool IsLinked() const { return _target_id > 0; }

    Clip* GetThumbnailClip() const { return _thumbnail_clip.Get(); }
    void SetThumbnailClip(Clip* clip) { _thumbnail_clip = clip; }
    // The thumbnail clip's picture at that size; null without a thumbnail clip.
    RefPtr<Dib> GetThumbnailPicture(int width, int height);

    // Everything but the menu mark; thumbnail clips by name, mark-in and duration.
    bool IsEqual(const MenuButton& other) const;

    // The children of a "Button" element.
    bool AppendXmlMenuButton(XmlNode& element) const;
    bool ReadXmlMenuButton(const XmlElement& element);

private:
    void DropThumbnailClip() { _thumbnail_clip = nullptr; }

    int32_t _target_id = 0;
    int32_t _thumbnail_id = 0;
    Timecode _thumbnail_offset = 0;
    Timecode _thumbnail_duration = 0;
    bool _motion = false;
    std::string _text;
    RefPtr<Clip> _thumbnail_clip;
    bool _target_is_menu = false;
};

// The buttons of one menu by place: place i is place i % per-page on page i / per-page. An empty
// place holds no button.
class MenuButtonList : public RefObject {
    DECLARE_SERIAL(MenuButtonList)
    FW_DECLARE_MEMCLASS()

public:
    MenuButtonList() = default;
    // Clones every button.
    MenuButtonList(const MenuButtonList& other);
    MenuButtonList& operator=(const MenuButtonList& other);

    RefObject* Clone() const override;
    // A count, then one object reference a place. Places are read one by one and kept only once
    // all are in, so a count larger than the data ends at its end and changes nothing.
    void Serialize(CArchive& ar) override;

    int GetCount() const { return static_cast<int>(_buttons.size()); }
    // Null for an empty place or an index outside the list.
    MenuButton* GetAt(int index) const;
    // Grows the list as needed; emptying a place cuts off the empty places at the end. A negative
    // index throws std::invalid_argument.
    void SetAt(int index, MenuButton* button);
    bool IsEqual(const MenuButtonList& other) const;

    // Takes out every page of `items_per_page` places that holds no button.
    void RemoveEmptyPages(int items_per_page);
    // Keeps the linked buttons with their places when the menu's title changes: `layout[k]` is the
    // old place of a page whose button becomes place k, negative for a new place. Unlinked buttons
    // are dropped. `layout` must not be empty.
    void RemapButtons(const std::vector<int>& layout, bool multi_page);

    // A "ButtonList" element with one "Button" per button, as the parent's last child; nothing for
    // an empty list.
    bool AppendXmlMenuButtonList(XmlNode& parent) const;
    // The "Button" children of the element's "ButtonList", at consecutive places.
    bool ReadXmlMenuButtonList(const XmlElement& element);

private:
    std::vector<RefPtr<MenuButton>> _buttons;
};

}  // namespace fw
