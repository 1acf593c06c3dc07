/*
 * Implements the record that makes a layer a menu button, and the commands through which scripts
 * create and apply such records. A record comes from the `button_info` command, from a title file
 * or on demand, and is then attached to a node or kept by the style document. The style document
 * stores a duplicate of what it is given, so its current record is never the caller's object. The
 * group, replace and colour commands work on the active graphic document's button manager and do
 * nothing when there is no such document.
 */
#include "titler/model/button_info.h"

#include "titler/klang/command_tables.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kenum.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/model/button_manager.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(BUTTON_INFO, "btni")
IMPLEMENT_SERIAL(BUTTON_INFO, KOBJ, 1)

BUTTON_INFO::BUTTON_INFO() : KOBJ(&BUTTON_INFO::registration) {}

// The number keeps its default 0 here; the button manager's numbering pass gives the real one.
BUTTON_INFO::BUTTON_INFO(std::int32_t type, std::int32_t highlight) : KOBJ(&BUTTON_INFO::registration) {
    button_type = type == kButtonPreviousInLanguage ? kButtonPrevious : type;
    highlight_type = highlight;
}

void BUTTON_INFO::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The load branch below reads in this same order, so the two must change together.
        // Visibility, original number and box are not written; a freshly loaded record has their
        // defaults.
        ar << LONG(button_number) << LONG(0) << LONG(highlight_type) << LONG(button_type);
        return;
    }
    LONG number = 0, reserved = 0, highlight = 0, type = 0;
    ar >> number >> reserved >> highlight >> type;
    button_number = number;
    highlight_type = highlight;
    button_type = type;
}

ACTION* BUTTON_INFO::MakeAction() {
    KCOMMAND* maker = FindCommand("button_info");
    if (!maker)
        return nullptr;
    // Undoes the constructor's mapping: a stored -1 is written as -6, and running the action turns
    // -6 back into -1.
    const KVAL arguments[] = {KVAL(button_type == kButtonPrevious ? kButtonPreviousInLanguage : button_type),
                              KVAL(highlight_type)};
    return k_action_from_c_args(0, maker, arguments);
}

KOBJ* BUTTON_INFO::Duplicate() {
    auto* copy = new BUTTON_INFO;
    copy->button_type = button_type;
    copy->button_number = button_number;
    copy->highlight_type = highlight_type;
    copy->visible = visible;
    copy->orig_number = orig_number;
    return copy;
}

// Visibility, original number and box do not count, so two records can be equal while shown
// differently. Null or another kind of object gives 0.
int BUTTON_INFO::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* record = dynamic_cast<BUTTON_INFO*>(other);
    return record && record->button_type == button_type && record->button_number == button_number &&
           record->highlight_type == highlight_type;
}

// Copies the fields into this object instead of swapping the object, so layers that share the
// record keep sharing it and see the change. The box stays as it was.
int BUTTON_INFO::EditInPlace(KOBJ* other) {
    auto* record = dynamic_cast<BUTTON_INFO*>(other);
    if (!record)
        return 0;
    button_type = record->button_type;
    button_number = record->button_number;
    highlight_type = record->highlight_type;
    visible = record->visible;
    orig_number = record->orig_number;
    AssignSerial(this);
    return 1;
}

BUTTON_INFO* GetButtonRecord(DNODE* node, bool create) {
    if (!node)
        return nullptr;
    auto* record = dynamic_cast<BUTTON_INFO*>(node->GetButtonInfo());
    // An attached object of another kind also counts as no record here and is replaced when
    // `create` is set.
    if (!record && create) {
        record = new BUTTON_INFO;
        node->SetButtonInfo(record);
    }
    return record;
}

KOBJ* STYLE_DOC::GetButtonInfo() {
    if (!dynamic_cast<BUTTON_INFO*>(_button_info.get()))
        _button_info = new BUTTON_INFO;
    return _button_info.get();
}

// Null, or the record already held, returns before the undo step, so no empty undo entry is made.
void STYLE_DOC::SetButtonInfo(KOBJ* record) {
    if (!record || record == _button_info.get())
        return;
    // The undo state has to be taken before the member changes, or it would hold the new record.
    SaveDocForUndo(this);
    _button_info = record->Duplicate();
}

BUTTON_INFO* CurrentButtonRecord() {
    STYLE_DOC* style = GetStyleDoc();
    // The static cast holds because `GetButtonInfo` replaces anything that is not a button record
    // before returning.
    return style ? static_cast<BUTTON_INFO*>(style->GetButtonInfo()) : nullptr;
}

namespace {

constexpr EnumChoice kButtonTypes[] = {
    {"normal", kButtonOrdinary, "Normal button", 0, 0},
    {"thumbnail", kButtonThumbnail, "Thumbnail button", 0, 0},
    {"prev", kButtonPreviousInLanguage, "Previous button for multi-page menu", 0, 0},
    {"next", kButtonNext, "Next button for multi-page menu", 0, 0},
    {"root", kButtonRoot, "Root button returns to main menu", 0, 0},
    {"disable", kButtonNone, "Not a button", kChoiceLast, 0},
};
constexpr EnumChoice kHighlightTypes[] = {
    {"box", kHighlightBox, "Highlight uses bounding box", 0, 0},
    {"alpha", kHighlightAlpha, "Highligh uses alpha image", 0, 0},
    {"underline", kHighlightUnderline, "Highlight uses underline", kChoiceLast, 0},
};
constexpr ParamRecord kButtonInfoParams[] = {
    {"button_type", nullptr, kTypeChoice | kParConstantDefault, nullptr, kButtonTypes, nullptr, kButtonOrdinary,
     nullptr, 0, nullptr, 0},
    {"highlight_type", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kHighlightTypes, nullptr,
     kHighlightAlpha, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kButtonReplaceParams[] = {
    {"button_info", nullptr, kTypeObject | kParLast, nullptr, nullptr, nullptr, 0, nullptr, KTag("btni"), nullptr,
     0},
};
constexpr ParamRecord kColourParams[] = {
    {"color", nullptr, kTypeObject | kParLast, nullptr, nullptr, nullptr, 0, nullptr, KTag("colr"), nullptr, 0},
};

BUTTON_INFO* button_info(std::int32_t button_type, std::int32_t highlight_type) {
    return new BUTTON_INFO(button_type, highlight_type);
}

void button_replace(BUTTON_INFO* record) {
    if (KGEN_DOC* document = ActiveGraphicDoc(); document && record)
        document->Buttons().ReplaceSelected(record);
}

// The reset after the colour change gives the layout a new serial and drops the cached highlight
// rectangles and neighbours.
void set_button_select(KCOLOR* colour) {
    if (KGEN_DOC* document = ActiveGraphicDoc(); document && colour) {
        document->SetSelectColor(colour);
        document->Buttons().Reset();
    }
}

void set_button_active(KCOLOR* colour) {
    if (KGEN_DOC* document = ActiveGraphicDoc(); document && colour) {
        document->SetActiveColor(colour);
        document->Buttons().Reset();
    }
}

void group() {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->Buttons().Group();
}

void ungroup() {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->Buttons().Ungroup();
}

void get_button_info(KVAL* destination, SYSVAR*) { k_set_object(CurrentButtonRecord(), destination); }

// Returns 0 and changes nothing when the value is not a button record or no style document exists.
int set_button_info(KVAL* value, SYSVAR*) {
    auto* record = dynamic_cast<BUTTON_INFO*>(k_object_or_null(value));
    STYLE_DOC* style = GetStyleDoc();
    if (!record || !style)
        return 0;
    style->SetButtonInfo(record);
    return 1;
}

}  // namespace

void InstallButtonCommands() {
    // The static's initializer runs once, on the first call, so calling this again registers
    // nothing twice.
    static const bool installed = [] {
        InstallHandler<&button_info>("button_info", kButtonInfoParams);
        InstallHandler<&button_replace>("button_replace", kButtonReplaceParams);
        InstallHandler<&set_button_select>("set_button_select", kColourParams);
        InstallHandler<&set_button_active>("set_button_active", kColourParams);
        InstallHandler<&group>("group");
        InstallHandler<&ungroup>("ungroup");
        SetSysvarRoutines("button_info", get_button_info, set_button_info);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
