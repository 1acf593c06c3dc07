/*
 * Keeps the process's current style, a font and a look, and passes changes between it, the active
 * graphic and the style commands. An edit runs as BeginEdit, a change to the object in the slot,
 * then StyleChanged, which refreshes the active text field and either gives the change to the
 * selection or marks it as meant for new text. Methods such as EditFontText build a command text
 * instead, whose handler comes back through those same steps. The setters record undo first and
 * store duplicates, so a caller's object is not tied to the style.
 */
#include "titler/model/style_doc.h"

#include <cstdio>
#include <vector>

#include "titler/klang/command_calls.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/edit.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/text_form.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/presets_doc.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"

namespace fw::titler {

IMPLEMENT_SERIAL(STYLE_DOC, FOLIO_DOC, 1)

namespace {

STYLE_DOC* g_style = nullptr;
// True only while g_style is a document that GetStyleDoc made itself; SetStyleDoc deletes the old
// document only in that case.
bool g_style_owned = false;

// What the text makes; a text that fails makes nothing and tells the user nothing.
template <class T>
KPTR<T> MadeBy(const char* text) {
    std::string error;
    QuietMessages quiet;
    KVAL made = k_execute_safe(text, error);
    return dynamic_cast<T*>(k_object_or_null(&made));
}

// What "font" makes, or the text fields' own default when the command gives nothing.
KPTR<FONT> DefaultFont() {
    // The fallback size follows the screen: a height of 1080 gives 180.
    KPTR<FONT> font = MadeBy<FONT>("font");
    return font ? font : KPTR<FONT>(new FONT("Arial", ScreenHeight() / 6));
}

// What "look" makes, or an opaque white face, the text fields' own default.
KPTR<LOOK> DefaultLook() {
    // The `look` command alone fails: a look needs details.
    KPTR<LOOK> look = MadeBy<LOOK>("look");
    if (look && look->GetDetailCount() > 0)
        return look;
    look = new LOOK;
    look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10, 0, kExportThis, 0), 0);
    look->Analyse();
    return look;
}

template <class T>
T* Duplicate(T* object) {
    return object ? static_cast<T*>(object->Duplicate()) : nullptr;
}

// Every node under `root`, parents before children.
template <class F>
void ForEachNode(KNODE* root, F&& visit) {
    for (KNODE* child = root->FirstChild(); child; child = child->Next()) {
        visit(child);
        ForEachNode(child, visit);
    }
}

// Null equals only null; two distinct objects are compared by content. The setters rely on this to
// skip both the undo record and the refresh when an equal style is set again.
bool Same(KOBJ* a, KOBJ* b) { return a == b || (a && b && a->IsEqual(b)); }

// Whether `changed` is the look, one of its details or a detail's shader.
bool PartOfLook(LOOK* look, KOBJ* changed) {
    if (!look || !changed)
        return false;
    if (changed == look)
        return true;
    for (int i = 0; i < look->GetDetailCount(); ++i) {
        DETAIL* detail = look->GetDetail(i);
        if (detail == changed || detail->shader.get() == changed)
            return true;
    }
    return false;
}

// Each letter gets a font duplicate of its own, so setting the size here touches neither the
// style's font nor another letter's. With `keep_sizes`, a letter of size 30 given a font of size
// 48 stays at 30; a letter that has no font yet takes 48.
void GiveLetter(LETTER* letter, FONT* font, LOOK* look, bool keep_sizes) {
    letter->SaveForUndo();
    if (font) {
        KPTR<FONT> own(Duplicate(font));
        if (keep_sizes && letter->GetFont())
            own->SetSize(letter->GetFont()->size);
        letter->SetFont(own.get());
    }
    if (look)
        letter->SetLook(look);
    letter->Changed();
}

}  // namespace

STYLE_DOC::STYLE_DOC() {
    kind = 3;
    kind_name = "Style";
}

// A document handed in through SetStyleDoc may be destroyed by its holder first, so it takes
// itself out of the global pointer. An owned one is deleted by SetStyleDoc, which overwrites the
// pointer straight afterwards.
STYLE_DOC::~STYLE_DOC() {
    if (g_style == this && !g_style_owned)
        g_style = nullptr;
}

// The remembered style in _saved_font and _saved_look is not cleared here, so RestoreStyle can
// still bring it back.
void STYLE_DOC::DeleteContents() {
    FOLIO_DOC::DeleteContents();
    _font = nullptr;
    _look = nullptr;
    _current_detail = 0;
}

void STYLE_DOC::Serialize(CArchive& ar) {
    FOLIO_DOC::Serialize(ar);
    const bool file = ArchiveIsFile(ar);
    SerializeSchema(ar, this, 1);
    SerializeFontPtr(_font, ar);
    SerializeLookPtr(_look, ar);
    if (ar.IsStoring()) {
        // In a real file the switch tells whether glyphs follow, so it is worked out from what
        // SaveToFile has collected. In other archives the present value is kept as it is.
        if (file)
            glyph_switch = _glyphs.HasGlyphs() ? 1 : 0;
        ar << static_cast<BYTE>(glyph_switch);
        if (file && glyph_switch)
            _glyphs.WriteDescriptors(ar);
        if (!file) {
            ar << static_cast<DWORD>(_current_detail);
            SerializeObjectPtr(_button_info.Slot(), ar, nullptr);
        }
    } else {
        BYTE glyphs = 0;
        ar >> glyphs;
        glyph_switch = glyphs;
        // Glyphs are loaded only when this document is the one the archive is being read for. The
        // font carries the file's path and the look just for the load; the look is taken off again
        // on both the normal and the failing way out.
        if (file && _font && GetArchiveStyleDoc(ar) == this) {
            // The font's letters may take the glyphs that this file carries for it.
            _font->name = GetPathName();
            _font->look = _look;
            ValueGlyphOwner owner = FontGlyphOwner(_font.get());
            try {
                GetGlyphCache().LoadOwnerGlyphs(ar, &owner, glyph_switch != 0);
            } catch (...) {
                _font->look = nullptr;
                throw;
            }
            _font->look = nullptr;
        }
        if (!file) {
            DWORD detail = 0;
            ar >> detail;
            // The look has been read by now, so the index can be limited against its details. A
            // stored value too large for a signed number turns negative and becomes 0.
            _current_detail = LimitDetail(std::int32_t(detail));
            SerializeObjectPtr(_button_info.Slot(), ar, nullptr);
        }
    }
    AfterSerialize();
}

bool STYLE_DOC::SaveToFile(const std::string& path, bool silent) {
    // Collecting comes before the save because Serialize takes the glyph switch and descriptors
    // from _glyphs, and WriteAfterBody writes the glyphs themselves. They are dropped afterwards
    // whether or not the save succeeded.
    _glyphs.Collect(GetFont(), GetLook());
    const bool saved = FOLIO_DOC::SaveToFile(path, silent);
    _glyphs.Reset();
    return saved;
}

void STYLE_DOC::WriteAfterBody(CFile* file) {
    FOLIO_DOC::WriteAfterBody(file);
    if (glyph_switch)
        _glyphs.WriteGlyphs(*file);
}

BOOL STYLE_DOC::OnNewDocument() {
    DeleteContents();
    KPTR<FONT> font = DefaultFont();
    KPTR<LOOK> look = DefaultLook();
    SetStyle(font.get(), look.get());
    if (KGEN_DOC* graphic = ActiveGraphicDoc(); graphic && graphic->HasSelection())
        ApplyStyleToSelection(graphic, _font.get(), _look.get(), false);
    // This has to come last: SetStyle ends in Refresh, which marks the document modified when the
    // font lacks glyphs.
    SetModified(false);
    return TRUE;
}

// Not a plain getter: filling an empty slot goes through SetFont, which records undo and may
// change the active text field. Refresh reads _font directly, so this does not call itself again.
// Use FontSlot to look without these effects.
FONT* STYLE_DOC::GetFont() {
    if (!_font) {
        // An unset style is the first preset's.
        PRESETS_DOC* presets = GetPresetsDoc();
        KPTR<FONT> font = presets ? presets->GetFont(1) : nullptr;
        if (!font)
            font = DefaultFont();
        SetFont(font.get());
    }
    return _font.get();
}

LOOK* STYLE_DOC::GetLook() {
    if (!_look) {
        PRESETS_DOC* presets = GetPresetsDoc();
        KPTR<LOOK> look = presets ? presets->GetLook(1) : nullptr;
        if (!look)
            look = DefaultLook();
        SetLook(look.get());
    }
    return _look.get();
}

void STYLE_DOC::StoreFont(FONT* font) {
    if (!font) {
        _font = nullptr;
        return;
    }
    if (_font)
        _previous_size = _font->size;
    _font = Duplicate(font);
    if (!_font->typeface.empty())
        SetTitle(_font->typeface);
}

void STYLE_DOC::StoreLook(LOOK* look) {
    _look = Duplicate(look);
    if (_look)
        _look->Analyse();
    // The new look may have fewer details than the old one, so the index is limited again: index 4
    // with a look of two details becomes 1.
    _current_detail = LimitDetail(_current_detail);
}

void STYLE_DOC::SetFont(FONT* font) {
    if (Same(font, _font.get()))
        return;
    SaveDocForUndo(this);
    StoreFont(font);
    if (font)
        Refresh();
}

void STYLE_DOC::SetLook(LOOK* look) {
    if (Same(look, _look.get()))
        return;
    SaveDocForUndo(this);
    StoreLook(look);
    Refresh();
}

// Font and look change under one undo record and one refresh, unlike SetFont followed by SetLook.
// A null font leaves the present font in place.
void STYLE_DOC::SetStyle(FONT* font, LOOK* look) {
    const bool font_changed = !Same(font, _font.get()), look_changed = !Same(look, _look.get());
    if (!font_changed && !look_changed)
        return;
    SaveDocForUndo(this);
    if (font_changed && font)
        StoreFont(font);
    if (look_changed)
        StoreLook(look);
    Refresh();
}

// The active graphic's text field takes the style for the text typed next.
void STYLE_DOC::Refresh() {
    KGEN_DOC* graphic = ActiveGraphicDoc();
    if (graphic) {
        // The current node may be the field itself or a letter inside it; both lead to the same
        // field. For another kind of node the graphic is left alone.
        DNODE* current = graphic->CurrentNode();
        auto* field = dynamic_cast<FIELD*>(current);
        if (!field)
            if (auto* letter = dynamic_cast<LETTER*>(current))
                field = letter->GetField();
        if (field) {
            FONT* font = _font.get();
            if (font && !Same(field->GetFont(), font)) {
                field->SaveForUndo();
                field->SetFont(Duplicate(font));
                field->Changed();
            }
            if (_look && !Same(field->GetLook(false), _look.get())) {
                field->SaveForUndo();
                field->SetLookSilently(_look.get());
            }
        }
    }
    // A style whose file lacks its glyphs has something to save.
    if (_font && _look && _font->GlyphsMissing(_look.get()))
        SetModified(true);
    // The new serial lets a holder of an earlier StyleSerial value see that the style has moved
    // on.
    _serial = NewObjectSerial();
    // The panels show the new style on the editor's next idle pass.
    RequestEditorIdle();
}

// Gives a usable index, or 0 when there is no look or no detail. With three details, 5 becomes 2
// and -1 becomes 0.
int STYLE_DOC::LimitDetail(int index) {
    const int count = _look ? _look->GetDetailCount() : 0;
    if (count == 0 || index < 0)
        return 0;
    return index >= count ? count - 1 : index;
}

void STYLE_DOC::SetCurrentDetail(int index) {
    if (index < 0)
        return;
    SaveDocForUndo(this);
    _current_detail = LimitDetail(index);
}

DETAIL* STYLE_DOC::GetDetail(int index) { return _look ? _look->GetDetail(index) : nullptr; }

void STYLE_DOC::BeginEdit() {
    SaveDocForUndo(this);
    // Both slots are filled first, so code after BeginEdit can use _font and _look without a null
    // test. This also settles the defaults before they are kept as the previous style.
    GetFont();
    GetLook();
    // The previous pointers share the old objects until MakeUnique gives the slots their own.
    // Without that step an edit in place would change the previous font too, and StyleChanged
    // could not tell that the size had changed. Detail pointers taken before this call may belong
    // to the old look.
    _previous_font = _font;
    _previous_look = _look;
    KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_font.Slot()));
    KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_look.Slot()));
}

// Expects the object that sits in the slot now, or a part of the look; anything else is ignored.
// The look is analysed again before Refresh hands it to the text field.
void STYLE_DOC::StyleChanged(KOBJ* changed, int apply) {
    const bool font_changed = changed && changed == _font.get();
    const bool look_changed = !font_changed && PartOfLook(_look.get(), changed);
    if (!font_changed && !look_changed)
        return;
    if (look_changed)
        _look->Analyse();
    const int detail = _current_detail;
    Refresh();
    // Letters keep their own sizes unless the edit changed the size. Turning on bold in a size 40
    // font leaves selected letters of 30 and 50 as they are; changing 40 to 48 sets them all to
    // 48.
    const bool same_size = !_previous_font || !_font || _previous_font->size == _font->size;
    KGEN_DOC* graphic = ActiveGraphicDoc();
    if (apply && graphic && graphic->HasSelection()) {
        // Letters take the change and new text goes on in it.
        if (dynamic_cast<LETTER*>(graphic->GetFirstSelected()))
            RememberStyle();
        ApplyStyleToSelection(graphic, font_changed ? _font.get() : nullptr, look_changed ? _look.get() : nullptr,
                              same_size);
        apply_to_new_text = 0;
    } else {
        // With `apply` at 0 and a selection present, the style is changed but not remembered, so
        // RestoreStyle still returns to the earlier one.
        if (!graphic || !graphic->HasSelection())
            RememberStyle();
        apply_to_new_text = 1;
    }
    _current_detail = LimitDetail(detail);
    _serial = NewObjectSerial();
}

void STYLE_DOC::InsertDetail(DETAIL* detail, int index) {
    BeginEdit();
    _look->InsertDetail(detail, index);
    _current_detail = LimitDetail(index);
    StyleChanged(_look.get(), 1);
}

void STYLE_DOC::RemoveDetail(int index) {
    BeginEdit();
    if (index >= 0 && index < _look->GetDetailCount())
        _look->RemoveDetail(index);
    // Removing the last of three details (index 2) leaves two, and the limit moves the current
    // detail to index 1. Removing an earlier one makes its successor current.
    _current_detail = LimitDetail(index);
    StyleChanged(_look.get(), 1);
}

void STYLE_DOC::EditCurrentDetail(const std::string& params) {
    // Commands count details from 1 while _current_detail counts from 0: index 2 is sent as
    // `detail_edit 3`, and the handler takes the 1 off again.
    k_execute_learned(("detail_edit " + std::to_string(_current_detail + 1) + " " + params).c_str());
}

void STYLE_DOC::EditFontText(const std::string& params) { k_execute_learned(("font_edit " + params).c_str()); }

void STYLE_DOC::EditLookText(const std::string& params) { k_execute_learned(("look_edit " + params).c_str()); }

void STYLE_DOC::EditLayerText(const std::string& params) { k_execute_learned(("layer_edit " + params).c_str()); }

void STYLE_DOC::SetCurrentDetailShader(SHADER* shader) {
    DETAIL* detail = GetDetail(_current_detail);
    if (!detail || !shader || (detail->shader && detail->shader->IsEqual(shader)))
        return;
    EditCurrentDetail("shader=(" + ObjectText(shader) + ")");
}

DETAIL* STYLE_DOC::SetKindShader(std::uint32_t kind, SHADER* shader) {
    BeginEdit();
    DETAIL* detail = _look->SetKindShader(kind, shader);
    // A negative index means the look does not hold the detail, as after a removal; the current
    // index then stays, limited to the details that are left.
    if (const int index = _look->DetailIndex(detail); index >= 0)
        _current_detail = index;
    _current_detail = LimitDetail(_current_detail);
    StyleChanged(_look.get(), 0);
    return detail;
}

void STYLE_DOC::RememberStyle() {
    // The earlier letter style is recorded before it is overwritten. The copies are duplicates, so
    // later edits of the current style do not reach them.
    RecordLetterStyle(this);
    _saved_font = Duplicate(GetFont());
    _saved_look = Duplicate(GetLook());
}

void STYLE_DOC::RestoreStyle() {
    if (_saved_font && _saved_look)
        SetStyle(_saved_font.get(), _saved_look.get());
    else if (_saved_font)
        SetFont(_saved_font.get());
    else if (_saved_look)
        SetLook(_saved_look.get());
}

void STYLE_DOC::SetBold(int value) {
    SaveDocForUndo(this);
    GetFont();
    // The font is made the slot's own before the flag is written, so another holder of the same
    // object, such as _previous_font, keeps its old flag. Any value but 0 counts as 1.
    KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_font.Slot()));
    _font->bold = value ? 1 : 0;
}

void STYLE_DOC::SetItalic(int value) {
    SaveDocForUndo(this);
    GetFont();
    KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_font.Slot()));
    _font->italic = value ? 1 : 0;
}

void STYLE_DOC::SetSmallCap(int value) {
    SaveDocForUndo(this);
    GetFont();
    KOBJ::MakeUnique(reinterpret_cast<KOBJ**>(_font.Slot()));
    _font->small_cap = value ? 1 : 0;
}

void STYLE_DOC::ApplyFont(const std::string& typeface, double size) {
    // Selected letters keep their own bold, italic and the rest: only the typeface and size change.
    if (KGEN_DOC* graphic = ActiveGraphicDoc(); graphic && graphic->HasSelection()) {
        const KVAL arguments[] = {KVAL(typeface.empty() ? nullptr : typeface.c_str()), KVAL(size)};
        call_font_change(kPerformNow, arguments);
        return;
    }
    std::string params;
    if (!typeface.empty()) {
        std::string name = typeface;
        QuoteText(name);
        params += "typeface=" + name + " ";
    }
    if (size != 0) {
        std::string number;
        FormatReal(number, size);
        params += "size=" + number + " ";
    }
    // An empty typeface and a size of 0 each add nothing to the text; when both are left out, no
    // command is run.
    if (!params.empty())
        EditFontText(params);
}

STYLE_DOC* GetStyleDoc(bool create) {
    if (!g_style && create) {
        // The pointer is set before OnNewDocument runs, so a call of GetStyleDoc made during that
        // step finds this document instead of making a second one.
        g_style = new STYLE_DOC;
        g_style_owned = true;
        g_style->OnNewDocument();
    }
    return g_style;
}

void SetStyleDoc(STYLE_DOC* document) {
    if (g_style_owned)
        delete g_style;
    g_style = document;
    g_style_owned = false;
}

void ApplyStyleToSelection(KGEN_DOC* document, FONT* font, LOOK* look, bool keep_sizes) {
    ROOT* root = document ? document->GetRoot() : nullptr;
    if (!root || (!font && !look))
        return;
    // The selection is gathered completely before a node is changed, so the changes cannot disturb
    // the walk through the tree.
    std::vector<DNODE*> selected;
    ForEachNode(root, [&](KNODE* node) {
        if (auto* d = dynamic_cast<DNODE*>(node); d && d->IsSelected())
            selected.push_back(d);
    });
    for (DNODE* d : selected) {
        if (auto* letter = dynamic_cast<LETTER*>(d)) {
            GiveLetter(letter, font, look, keep_sizes);
        } else if (auto* field = dynamic_cast<FIELD*>(d)) {
            field->SaveForUndo();
            if (font)
                field->SetFont(Duplicate(font));
            if (look)
                field->SetLookSilently(look);
            for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
                if (!letter->IsSelected())
                    GiveLetter(letter, font, look, keep_sizes);
            field->Changed();
        } else if (look) {
            d->SaveForUndo();
            d->SetLook(look);
            d->Changed();
        }
    }
}

// The style commands.

namespace {

constexpr ParamRecord kLookReplaceParams[] = {
    {"look", nullptr, kTypeObject | kParLast, nullptr, nullptr, nullptr, 0, nullptr, KTag("look"), nullptr, 0},
};
constexpr ParamRecord kParamsList[] = {
    {"params", nullptr, kTypeAny | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
// The index counts from 1 and has a constant default of 1, the first detail. The index of
// `detail_delete` has no such default.
constexpr ParamRecord kDetailSetParams[] = {
    {"index", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kDetailEditParams[] = {
    {"index", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr, 0},
    {"params", nullptr, kTypeAny | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kDetailInsertParams[] = {
    {"detail", nullptr, kTypeObject, nullptr, nullptr, nullptr, 0, nullptr, KTag("detl"), nullptr, 0},
    {"index", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 1, nullptr, 0, nullptr,
     0},
};
constexpr ParamRecord kDetailDeleteParams[] = {
    {"index", nullptr, kTypeInt | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};

// Copies the list items out in order, one k_next_item call for each. A negative count gives an
// empty list.
std::vector<KVAL> TakeItems(KListCount params) {
    std::vector<KVAL> items(std::size_t(params.count > 0 ? params.count : 0));
    for (auto& item : items)
        k_copy_val(k_next_item(), &item);
    return items;
}

void EditWith(KOBJ* object, KListCount params) {
    std::vector<KVAL> items = TakeItems(params);
    if (!items.empty())
        k_edit_object(object, items, {});
}

// The current node of the active graphic, with style objects of its own, takes the parameters.
void layer_edit(KListCount params) {
    KGEN_DOC* graphic = ActiveGraphicDoc();
    DNODE* node = graphic ? graphic->CurrentNode() : nullptr;
    if (!node) {
        // The items are taken off the list even though there is no node to use them.
        TakeItems(params);
        return;
    }
    node->SaveForUndo();
    // The node gets duplicates of its look and font before the edit, so objects it may share with
    // other nodes or with the style stay unchanged. The undo record is made earlier still, while
    // the node holds the old ones.
    if (LOOK* look = node->GetLook(false))
        node->SetLookSilently(KPTR<LOOK>(Duplicate(look)).get());
    if (auto* letter = dynamic_cast<LETTER*>(node); letter && letter->GetFont())
        letter->SetFont(KPTR<FONT>(Duplicate(letter->GetFont())).get());
    else if (auto* field = dynamic_cast<FIELD*>(node); field && field->GetFont())
        field->SetFont(Duplicate(field->GetFont()));
    EditWith(node, params);
    node->Changed();
    graphic->SetModified(true);
}

void look_replace(LOOK* look) {
    STYLE_DOC* style = GetStyleDoc();
    if (!style || !look)
        return;
    // BeginEdit keeps the old style as the previous one. SetLook then stores a duplicate, so
    // StyleChanged is given the slot's object and not `look`, which it would not recognise.
    style->BeginEdit();
    style->SetLook(look);
    style->StyleChanged(style->LookSlot(), 1);
}

void look_edit(KListCount params) {
    STYLE_DOC* style = GetStyleDoc();
    if (!style)
        return;
    style->BeginEdit();
    EditWith(style->LookSlot(), params);
    style->StyleChanged(style->LookSlot(), 1);
}

void font_edit(KListCount params) {
    STYLE_DOC* style = GetStyleDoc();
    if (!style)
        return;
    style->BeginEdit();
    EditWith(style->FontSlot(), params);
    style->StyleChanged(style->FontSlot(), 1);
}

void detail_set(std::int32_t index) {
    // Index 0 becomes -1, which SetCurrentDetail ignores; an index past the end selects the last
    // detail.
    if (STYLE_DOC* style = GetStyleDoc())
        style->SetCurrentDetail(index - 1);
}

void detail_edit(std::int32_t index, KListCount params) {
    STYLE_DOC* style = GetStyleDoc();
    if (!style)
        return;
    if (!style->GetLook()->GetDetail(index - 1)) {
        TakeItems(params);
        char text[64];
        std::snprintf(text, sizeof text, "No detail at position %d", index);
        k_param_error(KRoutineOf<&detail_edit>, 1, text);
    }
    style->BeginEdit();
    // The detail is fetched again because BeginEdit may have put a new look in the slot; the one
    // tested above could belong to the previous look.
    DETAIL* detail = style->LookSlot()->GetDetail(index - 1);
    EditWith(detail, params);
    style->StyleChanged(detail, 1);
}

void detail_insert(DETAIL* detail, std::int32_t index) {
    if (STYLE_DOC* style = GetStyleDoc(); style && detail)
        style->InsertDetail(detail, index - 1);
}

void detail_delete(std::int32_t index) {
    // RemoveDetail checks the range, so an index outside the look removes nothing.
    if (STYLE_DOC* style = GetStyleDoc())
        style->RemoveDetail(index - 1);
}

}  // namespace

void InstallStyleCommands() {
    // The initialiser of a static local runs once, so later calls install nothing again.
    static const bool installed = [] {
        InstallHandler<&layer_edit>("layer_edit", kParamsList);
        InstallHandler<&look_replace>("look_replace", kLookReplaceParams);
        InstallHandler<&look_edit>("look_edit", kParamsList);
        InstallHandler<&font_edit>("font_edit", kParamsList);
        InstallHandler<&detail_set>("detail_set", kDetailSetParams);
        InstallHandler<&detail_edit>("detail_edit", kDetailEditParams);
        InstallHandler<&detail_insert>("detail_insert", kDetailInsertParams);
        InstallHandler<&detail_delete>("detail_delete", kDetailDeleteParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
