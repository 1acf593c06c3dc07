#pragma once

// The style document: the font and look that new text takes, the detail of the look being
// edited and the style remembered for new text. The font and look panels and the style commands
// (`look_replace`, `look_edit`, `font_edit`, `detail_set`, `detail_edit`, `detail_insert`,
// `detail_delete`) work on it; when the active graphic has a selection, a style change goes to
// the selection as well. Every change is recorded for undo before it happens. UI thread only.

#include <cstdint>
#include <string>

#include "titler/model/folio_doc.h"
#include "titler/model/font.h"
#include "titler/model/look.h"
#include "titler/render/glyph.h"

namespace fw::titler {

class KGEN_DOC;

class STYLE_DOC : public FOLIO_DOC {
    DECLARE_SERIAL(STYLE_DOC)
public:
    STYLE_DOC();
    ~STYLE_DOC() override;

    // Schema 1: the font and look as object references and the glyph switch; outside real files
    // the current detail index follows.
    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    // A style file also carries the letter glyphs that the glyph cache holds for its font and look.
    bool SaveToFile(const std::string& path, bool silent) override;
    void WriteAfterBody(CFile* file) override;
    // The style of "font" and "look", also given to the active graphic's selection.
    BOOL OnNewDocument() override;

    // The current font or look; when none is set the default one is set first.
    FONT* GetFont();
    LOOK* GetLook();
    // Without the default: what the slot holds.
    FONT* FontSlot() const { return _font.get(); }
    LOOK* LookSlot() const { return _look.get(); }
    // Nothing when unchanged; else recorded for undo and a duplicate stored.
    void SetFont(FONT* font);
    void SetLook(LOOK* look);
    void SetStyle(FONT* font, LOOK* look);
    void Refresh();
    int CurrentDetail() const { return _current_detail; }
    void SetCurrentDetail(int index);
    DETAIL* GetDetail(int index);
    // Records for undo, keeps the previous style and makes both slots the document's own.
    void BeginEdit();
    // After a change of the font, the look, one of its details or a detail's shader: the
    // selection of the active graphic takes it when `apply` is set and there is one, else the
    // style is remembered for new text.
    void StyleChanged(KOBJ* changed, int apply);
    void InsertDetail(DETAIL* detail, int index);
    void RemoveDetail(int index);
    // Run parameter texts as commands typed by the user.
    void EditCurrentDetail(const std::string& params);
    void EditFontText(const std::string& params);
    void EditLookText(const std::string& params);
    void EditLayerText(const std::string& params);
    // The current detail takes the shader (through `detail_edit`) unless it already has an
    // equal one.
    void SetCurrentDetailShader(SHADER* shader);
    // The look's detail of that kind takes the shader (none removes the detail), and becomes
    // the current detail; new text takes the look, the selection does not.
    DETAIL* SetKindShader(std::uint32_t kind, SHADER* shader);
    // The current style becomes the style for new text (the letter font and look); undo puts
    // the earlier one back.
    void RememberStyle();
    // The letter font and look become current; nothing when neither is held.
    void RestoreStyle();
    // The style follows the text's style letter (the first selected letter, else the letter the
    // cursor types with); without a selection, and unless `auto_select` is on and the last
    // change went to a selection, it returns to the remembered style for new text.
    void SyncFromText(KGEN_DOC* document);
    void SetBold(int value);
    void SetItalic(int value);
    void SetSmallCap(int value);
    // A typeface (empty: unchanged) and size (0: unchanged) for the selection (`font_change`)
    // or, without one, for the style (`font_edit`).
    void ApplyFont(const std::string& typeface, double size);
    // The style for new text, replaced with no other effect (undo puts it back this way).
    void SetLetterFont(FONT* font) { _saved_font = font; }
    void SetLetterLook(LOOK* look) { _saved_look = look; }

    // The current menu-button record (`@button_info`), made on demand; storing takes a copy
    // after recording the style for undo, unless it is already the current one.
    KOBJ* GetButtonInfo();
    void SetButtonInfo(KOBJ* record);

    FONT* LetterFont() const { return _saved_font.get(); }
    LOOK* LetterLook() const { return _saved_look.get(); }
    std::uint32_t StyleSerial() const { return _serial; }
    // 1 when the last change went only to the style document, 0 when it went to a selection.
    std::int32_t apply_to_new_text = 1;
    std::uint8_t glyph_switch = 0;

private:
    void StoreFont(FONT* font);
    void StoreLook(LOOK* look);
    int LimitDetail(int index);

    KPTR<FONT> _font;
    KPTR<LOOK> _look;
    std::int32_t _current_detail = 0;
    std::uint32_t _serial = 0;
    KPTR<FONT> _saved_font, _previous_font;
    KPTR<LOOK> _saved_look, _previous_look;
    double _previous_size = 0;
    KPTR<KOBJ> _button_info;
    StyleGlyphWriter _glyphs;
};

// The style document (kind 3); with `create` it is made on first use.
STYLE_DOC* GetStyleDoc(bool create = true);
// Replaces the process's style document (a test's own, or none).
void SetStyleDoc(STYLE_DOC* document);

// The selected nodes of the graphic take the font and/or look; letters keep their own size when
// `keep_sizes` is set. A selected text field gives them to all its letters and its new text.
void ApplyStyleToSelection(KGEN_DOC* document, FONT* font, LOOK* look, bool keep_sizes);

// Gives the style commands their handlers; safe to call more than once.
void InstallStyleCommands();

}  // namespace fw::titler
