#pragma once

// A disc-menu button's record. Any layer can be a menu button: what makes it one is the record
// its node holds. Layers that hold the same record form one button. The record travels with its
// layer in title files; the menu-button manager numbers the buttons and keeps their boxes.

#include <cstdint>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class DNODE;

// Button types; the numbers of the three page buttons and the root button are their types.
enum : std::int32_t {
    kButtonOrdinary = 0,
    kButtonThumbnail = 1,
    kButtonPrevious = -1,
    kButtonNext = -2,
    kButtonNone = -3,
    kButtonAny = -4,
    kButtonUnassigned = -5,
    kButtonPreviousInLanguage = -6,
    kButtonRoot = -7,
};
// Highlight types.
enum : std::int32_t { kHighlightBox = 0, kHighlightAlpha = 1, kHighlightUnderline = 2 };

class BUTTON_INFO : public KOBJ {
    DECLARE_SERIAL(BUTTON_INFO)
    KOBJ_DECLARE_REGISTRATION
public:
    // The empty record: not a button, alpha highlight.
    BUTTON_INFO();
    // The command language's record: its previous-page type -6 becomes -1.
    BUTTON_INFO(std::int32_t type, std::int32_t highlight);

    // Four 32-bit integers: number, a reserved 0, highlight type, button type.
    void Serialize(CArchive& ar) override;
    // `button_info` with the types, the previous-page type written as -6.
    ACTION* MakeAction() override;
    // Everything but the box.
    KOBJ* Duplicate() override;
    int IsEqual(KOBJ* other) override;
    int EditInPlace(KOBJ* other) override;

    using KOBJ::Matches;
    // A button (not type -3) whose number is `id`, or any button for -4.
    bool Matches(std::int32_t id) const {
        return button_type != kButtonNone && (button_number == id || id == kButtonAny);
    }
    bool IsThumbnail() const { return button_type == kButtonThumbnail; }

    std::int32_t GetButtonType() const { return button_type; }
    void SetButtonType(std::int32_t type) { button_type = type; }
    std::int32_t GetButtonNumber() const { return button_number; }
    void SetButtonNumber(std::int32_t number) { button_number = number; }
    std::int32_t GetHighlightType() const { return highlight_type; }
    std::int32_t GetVisible() const { return visible; }
    void SetVisible(std::int32_t flag) { visible = flag; }
    std::int32_t GetOrigNumber() const { return orig_number; }
    void SetOrigNumber(std::int32_t number) { orig_number = number; }
    const DBOX& GetBox() const { return box; }
    void SetBox(const DBOX& value) { box = value; }

    std::int32_t button_type = kButtonNone;
    std::int32_t button_number = 0;
    std::int32_t highlight_type = kHighlightAlpha;
    std::int32_t visible = 1;
    std::int32_t orig_number = kButtonUnassigned;
    DBOX box;
};

// The node's button record, or none; with `create` a record is made on demand when it has none.
BUTTON_INFO* GetButtonRecord(DNODE* node, bool create = false);

// The style document's current record, made on demand.
BUTTON_INFO* CurrentButtonRecord();

// `button_info`, `button_replace`, `set_button_select`, `set_button_active`, `group`,
// `ungroup` and `@button_info`.
void InstallButtonCommands();

}  // namespace fw::titler
