/*
 * Keeps the numbered font and look pairs in one shared document and moves them between the current
 * style, the text on the page, archives and the control settings. The slots are parallel vectors
 * that fill when read: asking for an empty slot makes its built-in default and keeps it. The
 * command handlers reach the document through GetPresetsDoc, then store with SetPreset, apply with
 * SelectPreset or gather pairs with CollectPresets. Stored presets are K text, so loading first
 * checks that a text is a lone font or look expression and only then executes it.
 */
#include "titler/model/presets_doc.h"

#include "titler/control/control_settings.h"
#include "titler/klang/frame.h"
#include "titler/klang/text_form.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/lexer.h"
#include "titler/klang/perform.h"
#include "titler/render/typeface.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"
#include "titler/klang/utils.h"

namespace fw::titler {
namespace {

// Either made by GetPresetsDoc and owned here, or handed in through SetPresetsDoc and only
// borrowed; g_owned tells which.
PRESETS_DOC* g_presets = nullptr;
bool g_owned = false;

// The built-in fonts of presets 1 to 24, as `font` calls.
constexpr const char* kFontDefaults[24] = {
    "font", "font", "font \"Times New Roman\"", "font \"Courier New\"", "font", "font", "font", "font",
    "font -bold", "font", "font \"Courier New\" -bold", "font \"Times New Roman\" size=60",
    "font size=60 -italic", "font size=60 -bold -italic", "font \"Courier New\" size=60 -bold",
    "font \"Times New Roman\" size=60 -bold -italic", "font size=60", "font size=60", "font -bold -italic",
    "font -bold", "font -bold", "font size=60 -bold", "font \"Courier New\" size=60",
    "font \"Times New Roman\" size=60",
};
// Positions in the look table, with preset n at entry n - 1. Preset 3 takes look 90, and presets 7
// to 24 take look 0.
constexpr int kLookDefaults[24] = {10, 33, 90, 104, 146, 225, 0, 0, 0, 0, 0, 0,
                                   0,  0,  0,  0,   0,   0,   0, 0, 0, 0, 0, 0};

// The commands a stored preset may call: the font and look makers and the makers of their parts.
constexpr const char* kStyleMakers[] = {"font", "look",  "face",    "underline", "frame", "edge", "shadow",
                                        "rgb",  "hsv",   "yuv",     "ramp",      "texture", "xform"};

// Whether a stored text is one `font` or `look` expression (per `head`) that calls only such
// makers: no assignment, no second statement, no other command. A call stands at the start or
// just after an opening parenthesis; other words are values.
bool IsStyleExpression(const std::string& text, const char* head) {
    // With the head "look", a text that begins "look (frame" goes on, since frame stands just
    // after a parenthesis and is one of the makers. The command pick_style in that same place
    // makes the whole text fail.
    const char* at = text.c_str();
    int previous = 0;
    bool first = true, after_system_variable = false;
    for (;;) {
        KVAL token;
        at = k_next_token(at, text.c_str(), false, &token);
        // The text passes only if its head word was met, so a text without tokens is refused.
        if (!at || token.kind == kTokEndOfText)
            return !first;
        // Both values describe the tokens before this one, so they are taken before previous and
        // the flag are overwritten.
        const bool call_place = first || previous == kTokOpen;
        const bool system_variable = after_system_variable;
        previous = token.kind;
        after_system_variable = false;
        if (token.kind == kTokEndOfLine) {
            // Only a line end that ends the text.
            KVAL rest;
            // Looks one token ahead without moving `at`, so the next turn of the loop reads the
            // end of the text itself.
            k_next_token(at, text.c_str(), false, &rest);
            if (rest.kind != kTokEndOfText)
                return false;
            continue;
        }
        // "name=value" names an argument; "=" after a system variable would assign to it.
        if (token.kind == kTokError || token.kind == kTokMember || (token.kind == kTokAssign && system_variable))
            return false;
        // A quoted string counts as a value even when it spells a command, and for the same reason
        // it cannot serve as the head.
        const bool word = token.kind == kString && !(token.marks & kMarkQuoted);
        if (first && !word)
            return false;
        if (!word)
            continue;
        const std::string name = k_string(&token);
        if (name[0] == '$')
            return false;
        // Holds for one token only, because just an "=" that directly follows the variable would
        // assign to it.
        after_system_variable = name[0] == '@';
        if (first) {
            if (name != head)
                return false;
            first = false;
            continue;
        }
        // A word in a call place that names no known command is passed over like a value; only
        // known commands outside the list of makers end the check.
        if (call_place && !after_system_variable && FindCommand(name.c_str()) &&
            std::none_of(std::begin(kStyleMakers), std::end(kStyleMakers), [&](const char* maker) { return name == maker; }))
            return false;
    }
}

// The object a stored preset text makes, when it is such an expression and makes one.
template <class T>
KPTR<T> ReadStyleText(const std::string& text, const char* head) {
    // The check has to come before k_execute_safe, which would otherwise run whatever the text
    // calls.
    if (text.empty() || !IsStyleExpression(text, head))
        return {};
    std::string error;
    KVAL made = k_execute_safe(text.c_str(), error);
    // The cast gives null when the expression made an object of another type, and LoadPresets then
    // puts the default in its place.
    return KPTR<T>(dynamic_cast<T*>(k_object_or_null(&made)));
}

// Two nulls are the same and a null differs from a set object; IsEqual is called only when both
// are set and are not the same object.
bool SameObject(KOBJ* a, KOBJ* b) { return a == b || (a && b && a->IsEqual(b)); }

constexpr ParamRecord kNumberParams[] = {
    {"number", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

// PRESETS_DOC ignores a number out of range without a word, so the commands check it here first to
// give the user an error.
void CheckNumber(const void* routine, std::int32_t number) {
    if (number < 1 || number > PRESETS_DOC::kMaxPresets)
        k_param_error(routine, 1, "Style numbers are 1 to %d", PRESETS_DOC::kMaxPresets);
}

void set_style_preset(std::int32_t number);
void select_style_preset(std::int32_t number);

void set_style_preset(std::int32_t number) {
    CheckNumber(KRoutineOf<&set_style_preset>, number);
    if (PRESETS_DOC* presets = GetPresetsDoc()) {
        // Two nulls make SetPreset take both the font and the look from the current style.
        presets->SetPreset(number, nullptr, nullptr);
        ShowStatusString(ModelMessage(kMsgPresetStored, int(number)));
    }
}

void select_style_preset(std::int32_t number) {
    CheckNumber(KRoutineOf<&select_style_preset>, number);
    PRESETS_DOC* presets = GetPresetsDoc();
    if (!presets)
        return;
    KGEN_DOC* graphic = ActiveGraphicDoc();
    // Read before SelectPreset, which changes the selected text. The same answer then picks the
    // first message and sets apply_to_new_text: 0 when the preset went to a selection, 1 when it
    // is meant for text still to be typed.
    const bool selection = graphic && graphic->HasSelection();
    if (selection)
        ShowStatusString(ModelMessage(kMsgPresetToSelection, int(number)));
    presets->SelectPreset(number);
    if (STYLE_DOC* style = GetStyleDoc(false))
        style->apply_to_new_text = selection ? 0 : 1;
    ShowStatusString(ModelMessage(kMsgPresetSelected, int(number)));
}

// The letter whose style is picked up: the first selected letter of the graphic's text field
// when there is a selection, else the cursor letter.
LETTER* StyleSourceLetter(KGEN_DOC* graphic) {
    if (!graphic)
        return nullptr;
    if (!graphic->HasSelection())
        return graphic->GetCursorLetter();
    FIELD* field = graphic->GetTextField(0);
    if (!field)
        return nullptr;
    // NextInOrder would walk on past the end of the field, so the loop stops at the first node
    // that no longer lies below it.
    for (KNODE* at = field->FirstChild(); at && KNODE::IsAncestorOrSelf(field, at); at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at); letter && letter->IsSelected())
            return letter;
    return nullptr;
}

void PickStyle(bool take_font, bool take_look, unsigned message) {
    STYLE_DOC* style = GetStyleDoc(false);
    if (!style)
        return;
    // The undo record must be taken while the style still has its old font and look.
    SaveDocForUndo(style);
    LETTER* letter = StyleSourceLetter(ActiveGraphicDoc());
    if (!letter)
        return;
    // Equal values leave the style as it is, which is what taking them would give.
    if (FONT* font = letter->GetFont(); take_font && font)
        style->SetFont(font);
    if (LOOK* look = letter->GetLook(false); take_look && look)
        style->SetLook(look);
    ShowStatusString(ModelMessage(message));
}

void pick_style() { PickStyle(true, true, kMsgPickedStyle); }
void pick_font() { PickStyle(true, false, kMsgPickedFont); }
void pick_look() { PickStyle(false, true, kMsgPickedLook); }

void pick_presets() {
    PRESETS_DOC* presets = GetPresetsDoc();
    KGEN_DOC* graphic = ActiveGraphicDoc();
    if (presets && graphic)
        presets->CollectPresets(graphic);
}

}  // namespace

IMPLEMENT_SERIAL(PRESETS_DOC, FOLIO_DOC, 1)

PRESETS_DOC::PRESETS_DOC() : _fonts(kMaxPresets), _looks(kMaxPresets), _fallback(kMaxPresets, 0) {
    // The three vectors get their full length in the initialiser list and are not resized
    // afterwards, so slot n - 1 exists for each n from 1 to kMaxPresets.
    kind = 6;
    kind_name = "Presets";
}

PRESETS_DOC::~PRESETS_DOC() {
    // Only a borrowed document has to clear the pointer as it goes. An owned one is deleted by
    // SetPresetsDoc, which gives the pointer its new value right after.
    if (g_presets == this && !g_owned)
        g_presets = nullptr;
}

void PRESETS_DOC::Serialize(CArchive& ar) {
    FOLIO_DOC::Serialize(ar);
    SerializeSchema(ar, this, 1);
    const bool file = ArchiveIsFile(ar);
    // Both directions go through the same 24 pairs, font before look, and an empty slot is passed
    // along too, so the archive layout does not depend on how many presets are filled. Presets
    // from 25 up are not archived.
    for (int n = 1; n <= kCollectedPresets; ++n) {
        KPTR<FONT>& font = _fonts[std::size_t(n - 1)];
        KPTR<LOOK>& look = _looks[std::size_t(n - 1)];
        // A style file that holds no glyphs of the preset is no use to it.
        if (ar.IsStoring() && file && font && font->GlyphsMissing(look.get()))
            font->name.clear();
        SerializeFontPtr(font, ar);
        SerializeLookPtr(look, ar);
        if (ar.IsStoring())
            continue;
        if (look)
            look->IsLegal();
        if (file && font && font->GlyphsMissing(look.get())) {
            // The name has to be reported before the next line clears it.
            load_report.AddMissingFile(font->name);
            font->name.clear();
        }
    }
    AfterSerialize();
}

BOOL PRESETS_DOC::OnNewDocument() {
    // The calls are made for their side effect of filling the slot; the pointers they return are
    // not needed.
    for (int n = 1; n <= kCollectedPresets; ++n) {
        GetFont(n);
        GetLook(n);
    }
    SetModified(false);
    return TRUE;
}

// A slot counts only when it has both its font and its look. With presets 1 to 6 filled the count
// is 6, and calling GetFont(7) and GetLook(7) raises it to 7, because reading creates the
// defaults.
int PRESETS_DOC::GetCount() const {
    for (int i = 0; i < kMaxPresets; ++i)
        if (!_fonts[std::size_t(i)] || !_looks[std::size_t(i)])
            return i;
    return kMaxPresets;
}

KPTR<FONT> PRESETS_DOC::DefaultFont(int n) {
    std::string error;
    // Numbers outside 1 to 24 take the first entry: preset 4 gives Courier New, preset 30 the
    // plain font call.
    KVAL made = k_execute_safe(kFontDefaults[n >= 1 && n <= 24 ? n - 1 : 0], error);
    if (auto* font = dynamic_cast<FONT*>(k_object_or_null(&made)))
        return KPTR<FONT>(font);
    // Without the font command (the language not set up), the default typeface at the default size.
    return KPTR<FONT>(new FONT(TYPEFACE::DefaultFontName(), ScreenHeight() / 6));
}

KPTR<LOOK> PRESETS_DOC::DefaultLook(int n) {
    const int index = kLookDefaults[n >= 1 && n <= 24 ? n - 1 : 0];
    LOOK_TABLE& table = GetLookTable();
    // A look table too short for the wanted index gives its first look instead, and the slot is
    // flagged for UsedFallback. With 200 looks in the table, preset 6 wants look 225 and gets look
    // 0. Here n must lie in 1 to kMaxPresets, since it indexes _fallback directly.
    if (index >= table.GetCount()) {
        _fallback[std::size_t(n - 1)] = 1;
        return table.CopyLook(0);
    }
    return table.CopyLook(index);
}

FONT* PRESETS_DOC::GetFont(int n) {
    if (n < 1 || n > kMaxPresets)
        return nullptr;
    // The slot is taken by reference so that a default made now stays in it, and later calls
    // return the same object until the slot is set again.
    auto& slot = _fonts[std::size_t(n - 1)];
    if (!slot)
        slot = DefaultFont(n);
    return slot.get();
}

LOOK* PRESETS_DOC::GetLook(int n) {
    if (n < 1 || n > kMaxPresets)
        return nullptr;
    auto& slot = _looks[std::size_t(n - 1)];
    if (!slot)
        slot = DefaultLook(n);
    return slot.get();
}

// Compares addresses, not values, so an equal copy is not found; FindPreset is the search by
// value. A null font skips the loop and gives 0.
int PRESETS_DOC::IndexOfFont(FONT* font) {
    for (int n = 1; font && n <= kMaxPresets; ++n)
        if (GetFont(n) == font)
            return n;
    return 0;
}

int PRESETS_DOC::IndexOfLook(LOOK* look) {
    for (int n = 1; look && n <= GetCount(); ++n)
        if (GetLook(n) == look)
            return n;
    return 0;
}

int PRESETS_DOC::FindPreset(FONT* font, LOOK* look) {
    if (!font && !look)
        return 0;
    // Slots below the count are filled already, so this search creates no defaults. A null font or
    // look matches any preset, which allows a search by one of the two.
    for (int n = 1; n <= GetCount(); ++n)
        if ((!font || SameObject(GetFont(n), font)) && (!look || SameObject(GetLook(n), look)))
            return n;
    return 0;
}

void PRESETS_DOC::SetFont(int n, FONT* font) {
    if (n < 1 || n > kMaxPresets)
        return;
    auto& slot = _fonts[std::size_t(n - 1)];
    // Setting an equal font leaves the modified flag alone, but the slot still gets a new object,
    // so a pointer from an earlier GetFont should not be kept across this call.
    if (!SameObject(slot.get(), font))
        SetModified(true);
    // The slot keeps its own copy, so later edits of the caller's font do not reach the preset.
    // The copy is made before the old object is let go, so passing the slot's own font works.
    slot = font ? static_cast<FONT*>(font->Duplicate()) : nullptr;
}

void PRESETS_DOC::SetLook(int n, LOOK* look) {
    if (n < 1 || n > kMaxPresets)
        return;
    auto& slot = _looks[std::size_t(n - 1)];
    if (!SameObject(slot.get(), look))
        SetModified(true);
    slot = look ? static_cast<LOOK*>(look->Duplicate()) : nullptr;
}

void PRESETS_DOC::SetPreset(int n, FONT* font, LOOK* look) {
    if (n < 1 || n > kMaxPresets)
        return;
    STYLE_DOC* style = GetStyleDoc(false);
    // The style document is needed only to stand in for a missing argument; with both font and
    // look given, the preset is stored without one.
    if ((!font || !look) && !style)
        return;
    SetLook(n, look ? look : style->GetLook());
    SetFont(n, font ? font : style->GetFont());
    // The look was chosen now and no longer stands in for one the table lacked.
    _fallback[std::size_t(n - 1)] = 0;
    _current = n;
}

int PRESETS_DOC::InsertPreset(int position) {
    const int count = GetCount();
    if (count >= kMaxPresets)
        return 0;
    if (position < 1 || position > count + 1)
        position = count + 1;
    // Goes from the top down so that no slot is overwritten before it is copied. With 6 presets
    // and position 3, slots 5, 4, 3 and 2 move to 6, 5, 4 and 3. The count is below the maximum
    // here, so the top index is in range.
    for (int i = count; i >= position; --i) {
        _fonts[std::size_t(i)] = _fonts[std::size_t(i - 1)];
        _looks[std::size_t(i)] = _looks[std::size_t(i - 1)];
        _fallback[std::size_t(i)] = _fallback[std::size_t(i - 1)];
    }
    // An emptied slot differs from any font or look, so SetPreset marks the document modified even
    // when the style equals the preset that stood here.
    _fonts[std::size_t(position - 1)] = nullptr;
    _looks[std::size_t(position - 1)] = nullptr;
    SetPreset(position, nullptr, nullptr);
    return position;
}

// The index is 0-based, unlike the preset numbers elsewhere. With 6 presets and index 2, slots 3
// to 5 move down to 2 to 4, slot 5 is emptied and presets 4 to 6 become 3 to 5.
int PRESETS_DOC::RemovePreset(int index) {
    const int count = GetCount();
    if (index < 0 || index >= count)
        return 0;
    for (int i = index; i + 1 < count; ++i) {
        _fonts[std::size_t(i)] = _fonts[std::size_t(i + 1)];
        _looks[std::size_t(i)] = _looks[std::size_t(i + 1)];
        _fallback[std::size_t(i)] = _fallback[std::size_t(i + 1)];
    }
    _fonts[std::size_t(count - 1)] = nullptr;
    _looks[std::size_t(count - 1)] = nullptr;
    _current = index <= 0 ? 0 : index - 1;
    SetModified(true);
    return 1;
}

int PRESETS_DOC::FindCurrent() {
    STYLE_DOC* style = GetStyleDoc(false);
    if (!style)
        return 0;
    FONT* font = style->GetFont();
    LOOK* look = style->GetLook();
    // The current preset is tried first so that equal presets do not make the number jump: when 2
    // and 5 are equal and 5 is current, the answer stays 5.
    if (_current >= 1 && _current <= kMaxPresets && SameObject(GetFont(_current), font) &&
        SameObject(GetLook(_current), look))
        return _current;
    for (int n = 1; n <= kMaxPresets; ++n)
        if (SameObject(GetFont(n), font) && SameObject(GetLook(n), look))
            return _current = n;
    return 0;
}

void PRESETS_DOC::SelectPreset(int n) {
    if (n < 1 || n > kMaxPresets) {
        _current = 0;
        return;
    }
    _current = n;
    FONT* font = GetFont(n);
    LOOK* look = GetLook(n);
    // Done before the font goes to the style and the selection, so both get it with the name
    // already emptied.
    if (font && font->GlyphsMissing(look))
        font->name.clear();
    if (STYLE_DOC* style = GetStyleDoc(false)) {
        style->SetStyle(font, look);
        // When the style follows the text at the cursor, new text keeps to that instead.
        if (!GetAutoSelect())
            style->RememberStyle();
    }
    if (KGEN_DOC* graphic = ActiveGraphicDoc(); graphic && graphic->HasSelection())
        ApplyStyleToSelection(graphic, font, look, false);
}

void PRESETS_DOC::CollectPresets(KGEN_DOC* graphic) {
    if (!graphic)
        return;
    // The next slot to fill. Presets below it were taken or confirmed in this run; those from it
    // upwards are left from before.
    int next = 1;
    for (KNODE* at = graphic->GetRoot(); at && next <= kCollectedPresets; at = KNODE::NextInOrder(at, false)) {
        auto* letter = dynamic_cast<LETTER*>(at);
        if (!letter || letter->IsBreakChar() || !letter->GetFont() || !letter->GetLook(false))
            continue;
        const int found = FindPreset(letter->GetFont(), letter->GetLook(false));
        // A match at or above `next` is an old preset that this run may still overwrite, so the
        // pair is stored again lower down. With next at 3, a letter equal to preset 2 is skipped,
        // while one equal only to old preset 5 goes into slot 3.
        if (found == 0 || found >= next)
            SetPreset(next++, letter->GetFont(), letter->GetLook(false));
    }
    SelectPreset(1);
}

void PRESETS_DOC::LoadDefaults() {
    // All slots are emptied, not just the first six, so that the count ends at kDefaultPresets.
    for (int n = 1; n <= kMaxPresets; ++n)
        _fonts[std::size_t(n - 1)] = nullptr, _looks[std::size_t(n - 1)] = nullptr;
    for (int n = 1; n <= kDefaultPresets; ++n) {
        GetFont(n);
        GetLook(n);
    }
    _current = 0;
    SetModified(false);
}

namespace {
// Builds the settings name of one half of a preset: "font" and 12 give "font12".
std::string PresetName(const char* kind, int n) { return kind + std::to_string(n); }
}  // namespace

void PRESETS_DOC::LoadPresets() {
    for (int n = 1; n <= kMaxPresets; ++n)
        _fonts[std::size_t(n - 1)] = nullptr, _looks[std::size_t(n - 1)] = nullptr;
    _current = 0;
    const ControlSettings& settings = GetControlSettings();
    int read = 0;
    for (int n = 1; n <= kMaxPresets; ++n) {
        const std::string font_text = settings.ReadStyle(PresetName("font", n));
        const std::string look_text = settings.ReadStyle(PresetName("look", n));
        // Either half missing ends the list: with font1 to font4 stored but no look3, two presets
        // are read.
        if (font_text.empty() || look_text.empty())
            break;
        // A text that is no font or look expression, or fails, leaves the built-in default in its
        // place, so that the presets after it are kept (the next save writes them all again).
        KPTR<FONT> read_font = ReadStyleText<FONT>(font_text, "font");
        KPTR<LOOK> read_look = ReadStyleText<LOOK>(look_text, "look");
        _fonts[std::size_t(n - 1)] = read_font ? read_font : DefaultFont(n);
        _looks[std::size_t(n - 1)] = read_look ? read_look : DefaultLook(n);
        ++read;
    }
    // A pair whose text could not be read still counts, so this happens only when the first pair
    // is missing.
    if (read == 0)
        LoadDefaults();
    SetModified(false);
}

int PRESETS_DOC::SavePresets() {
    const ControlSettings& settings = GetControlSettings();
    const int count = GetCount();
    for (int n = 1; n <= count; ++n) {
        // The slots are read directly, as each one below the count is known to be filled.
        FONT* font = _fonts[std::size_t(n - 1)].get();
        LOOK* look = _looks[std::size_t(n - 1)].get();
        // A preset that cannot be written as text would read back empty: the stored one stays.
        const std::string font_text = font ? ObjectText(font) : std::string();
        const std::string look_text = look ? ObjectText(look) : std::string();
        if (font_text.empty() || look_text.empty())
            return 0;
        settings.WriteStyle(PresetName("font", n), font_text);
        settings.WriteStyle(PresetName("look", n), look_text);
    }
    // Clears what a longer list left behind, up to the first number with neither half. With 4
    // presets now and 6 stored, pairs 5 and 6 go and the loop ends at 7; a lone half is deleted as
    // well.
    for (int n = count + 1; n <= kMaxPresets; ++n) {
        const bool font = settings.HasStyle(PresetName("font", n)), look = settings.HasStyle(PresetName("look", n));
        if (!font && !look)
            break;
        settings.DeleteStyle(PresetName("font", n));
        settings.DeleteStyle(PresetName("look", n));
    }
    return 1;
}

PRESETS_DOC* GetPresetsDoc(bool create) {
    if (!g_presets && create) {
        // The pointer is set before LoadDefaults runs the font commands, so a call that comes back
        // here meanwhile finds this document. With create false the result may be null.
        g_presets = new PRESETS_DOC;
        g_owned = true;
        g_presets->LoadDefaults();
    }
    return g_presets;
}

// The document passed in stays the caller's to delete. After a null, the next GetPresetsDoc call
// makes a fresh one.
void SetPresetsDoc(PRESETS_DOC* document) {
    if (g_owned)
        delete g_presets;
    g_presets = document;
    g_owned = false;
}

void InstallPresetCommands() {
    // The static initialiser runs once, so repeated calls do not install the handlers again.
    static const bool installed = [] {
        InstallHandler<&set_style_preset>("set_style_preset", kNumberParams);
        InstallHandler<&select_style_preset>("select_style_preset", kNumberParams);
        InstallHandler<&pick_style>("pick_style");
        InstallHandler<&pick_font>("pick_font");
        InstallHandler<&pick_look>("pick_look");
        InstallHandler<&pick_presets>("pick_presets");
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
