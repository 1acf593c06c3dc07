#pragma once

// The document of one title graphic: a tree of title nodes under a ROOT, a background, roll and
// crawl settings, two menu-button highlight colours, the current node, the selection count and
// the redraw region. Its file record is the body of a title image.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "titler/model/dnode.h"
#include "titler/model/folio_doc.h"
#include "titler/model/geometry/kcolor.h"

namespace fw::titler {

class BUTTON_MANAGER;
// The roll and crawl record kept first in the body.
class KGEN_DOC;

struct ROLLINFO {
    std::uint8_t kind_flags = 0;  // 0xC0 roll (15), 0x80 crawl (16), 0x40 multi-page (17)
    std::int32_t values[7] = {-1, -1, -1, -1, -1, -1, -1};
    // From computed flags: 16 crawl, 15 roll, else 17; 0 while not computed.
    int GetKind() const;
    void SetKind(int kind);
    void Reset();
    // Summarises the graphic for the host when not yet computed: the roll's height in output
    // pixels (else the frame's), and for a roll of one text field its rows, first baseline row
    // and last letter row. Values in order: height, first height, row count, first baseline row,
    // last letter row, reserved, height again.
    void Compute(KGEN_DOC& document);
    // Marks the record to be computed again; the first height is kept.
    void Invalidate() { kind_flags = 0; }
    void Serialize(CArchive& ar, CObject* owner);
};

enum : int { kEffectRoll = 15, kEffectCrawl = 16, kEffectStill = 17 };
enum : int { kTextFieldCreate = 1, kTextFieldRoot = 2, kTextFieldCursor = 4 };
// The view-update hint whose object is the document's changed box.
inline constexpr LPARAM kHintChangedBox = 0x4B47;
enum : std::uint8_t { kRollFlag = 0x01, kCrawlFlag = 0x02 };

class KGEN_DOC : public FOLIO_DOC {
    DECLARE_SERIAL(KGEN_DOC)
public:
    KGEN_DOC();
    ~KGEN_DOC() override;

    void Serialize(CArchive& ar) override;
    void DeleteContents() override;
    BOOL OnNewDocument() override;
    void SetModifiedFlag(BOOL modified = TRUE) override;
    std::uint32_t GetPictureCount(std::uint32_t* pages, std::uint32_t* extra) override;
    std::uint32_t GetSchema4Value() override { return std::uint32_t(selection_count); }
    void SetModified(bool modified) override;
    void NotifyChanged(bool modified);
    // A graphic goes out as an image in memory, never to a file of its own.
    void WriteAfterBody(CFile*) override {}
    bool SaveToFile(const std::string&, bool) override { return false; }

    ROOT* GetRoot();
    void SetRoot(ROOT* root);
    bool OwnsNode(const DNODE* node) const;
    DNODE* CurrentNode() const { return _current.get(); }
    void SetCurrentNode(DNODE* node);
    DNODE* CursorNode() const { return _cursor.get(); }
    void SetCursorNode(DNODE* node) { _cursor = node; }
    // A graphic has no limit on its number of layers.
    bool CanAddLayer() const { return true; }
    void SetFrameFormat(const FRAME_FORMAT& format);
    // Pre-order index and position code into every node (the undo numbering).
    void NumberNodes();
    // The node at a pre-order index (0 the ROOT), or none.
    DNODE* NodeAt(int index);
    void CountSelection();

    // Selection. Kinds are the values of the `select` command.
    void SelectByKind(int kind);
    // 0 deselects everything (nothing happens without a selection); 1 selects every node.
    void SelectAll(int flag);
    void SelectByStyle(int character);
    // Selects the sibling run from first to last unless all of it is selected; then deselects it.
    void ToggleRun(DNODE* first, DNODE* last);
    // The whole rest of the run when `last` is not met.
    void SetRunSelected(DNODE* first, DNODE* last, bool flag);
    // The text cursor's shifted moves: toggles the run between the two letters.
    void SelectRange(DNODE* from, DNODE* to, bool include_later, bool exclude_earlier);
    void SetSelectionCount(int count);
    void RecountSelection();
    bool HasSelection() const { return selection_count != 0; }
    DNODE* GetFirstSelected();
    DNODE* GetLastSelected();
    bool AllLettersSelected();
    void SyncFieldStyles();
    // The selected letters' text; tab-like letters as tab, other blanks but line feed as blank.
    std::u16string SelectedText(bool same_field, LETTER** first = nullptr, LETTER** last = nullptr);
    bool CurrentLayerIsUnselectedField();
    DBOX CurrentSelectionBox();
    // Calls `operation` for every node of the scope (a `select` kind, or 31, 44, 45 for the
    // current selection: 44 and 45 also take unselected children of selected nodes, 45 only them).
    void ApplyToSelection(int scope, const std::function<void(DNODE*)>& operation);
    void ApplyToSelectedFields(int scope, const std::function<void(DNODE*)>& operation);
    void ApplyStyleToSelection(FONT* font, LOOK* look, int flag);
    // What the style bar shows; each answers 0 without a document. The styled nodes are the
    // selected layers and letters, or the style's current font when the current node is an
    // unselected letter or nothing is selected. 0 when none has small capitals, 1 when all
    // that have a font have them, 2 when mixed.
    static int SmallCapState(KGEN_DOC* document);
    // 1 when the first styled font may take small capitals.
    static int CanSmallCap(KGEN_DOC* document);
    // Over the selected nodes' looks: 0 when none has a shown detail of the kind (its tag), 1
    // when all have, 2 when some have.
    static int DetailState(KGEN_DOC* document, std::uint32_t tag);
    // Set while a move of the text cursor extends the selection.
    bool InSelectionUpdate() const { return _selection_update; }
    void SetSelectionUpdate(bool on) { _selection_update = on; }

    // The layer that holds the current node, and the first layer in tree order.
    LAYER* GetCurrentLayer() const;
    LAYER* GetFirstLayer();
    // The current field's cursor letter, made again when the field lost it.
    LETTER* GetCursorLetter();
    // Brings the layout of every field that needs it up to date.
    void RefreshNodes();
    // The text cursor in screen units and in frame-buffer pixels ((0, 0) without a field).
    DPOINT GetCursorPosition();
    DPOINT GetCursorPixel();
    // The node under a graphic point (see the view's mouse handling); with `letters_only` only
    // letters answer. `start` and `stop` limit the walk to a run of the tree.
    DNODE* HitTestNode(DPOINT point, DNODE* start, DNODE* stop, bool exact, bool letters_only);
    LETTER* HitTestLetter(DPOINT point, DNODE* start, DNODE* stop, bool exact);
    // Layers by position from 1 (n below 1 gives the first; none past the end).
    LAYER* GetLayer(int n);
    int GetLayerCount();
    // 0 when the layer is not one of the document's.
    int GetLayerPosition(LAYER* layer);
    // Takes the layer out and puts it back before the layer now at that position (last when
    // there is none, first for 1 and below); it becomes current and keeps its selection.
    void MoveLayerTo(LAYER* layer, int position);
    // The keypad code (7 8 9 / 4 5 6 / 1 2 3, 0 none) of the selected layers against the
    // safe-title box, or of the current field's own justification.
    int GetJustifyState();
    // Moves the selected layers to the justification against the safe-title box, or sets the
    // current field's own.
    void JustifyLayers(int horizontal, int vertical);
    // The nth field (from 1) in tree order.
    FIELD* GetFieldByIndex(int index);
    // Removes the row's spacers and manual x offsets; mode 4 then starts it with a centre-row
    // mark, mode 3 with a right tab as wide as the field.
    void CenterRow(LETTER* letter, int mode);
    // Turns every spacer letter into a fixed spacer of its width.
    void RefreshLetters();
    // The cursor to the nth tab column of its row (tabs are added when the row has fewer);
    // Tab and back Tab; whether the cursor's row holds a spacer.
    void TabTo(int n);
    void NextTab();
    void PrevTab();
    bool CursorRowHasSpacer();
    // Clipboard items: the selected nodes (with their children), the style, its font or look,
    // the current field's tab stops, and plain text typed in at the cursor.
    int CanCopyKind(int kind) override;
    int CanPasteKind(int kind) override;
    int GetCopyKind() override;
    int GetPasteKind() override;
    int CopyKind(int kind, bool cut, CArchive& ar, std::string* text) override;
    int PasteKind(int kind, CArchive& ar) override;
    int PasteText(const std::string& text) override;
    // How far the next paste moves pasted layers, so repeated pastes do not cover each other.
    DPOINT paste_offset;
    // For the reveal effect: letters (blanks only with `all`), rows and words of all fields.
    int LetterCount(bool all);
    int RowTotal();
    int WordCount();
    // The cursor's row starts with a centring mark.
    bool IsRowCentred();
    // A shown background becomes a full-screen rectangle layer painted with it.
    void BackgroundToLayer();
    // Every layer goes (saved for undo); the background stays.
    void ClearKeepBackground();
    // Every run of selected letters becomes a field of its own at the run's place (with
    // `multiple` a run also ends at a control letter or a field's end); the rest stays put.
    void TextToField(bool multiple);
    // One run from `start` into a new field; the letter after the run, or none.
    LETTER* SplitSelection(LETTER* start, bool multiple);
    // The field loses its selected letters (all of it when nothing else is left).
    void RemoveSelectedLetters(FIELD* field);
    // The pending changes reach the views: each gets the changed box (hint kHintChangedBox
    // with the DBOX) for its dirty area, and the box starts empty again.
    void LayoutStep();
    // Forgets the pending changes.
    void ClearChangedBox();
    // The style panel's font on a blank graphic: its field and first letter take it.
    void ApplyFontToBlank(FONT* font, LOOK* look);
    // Each text field's rows (or whole text) in the user's language; whether any changed.
    bool TranslateLayerTexts();
    // Asks the views to draw the document's nodes again.
    void RefreshViews();

    // What the document knows of the picture files its textures name.
    struct PictureRecords {
        // Pictures that could not be read or found, each once, for the load report.
        std::vector<std::string> missing;
        // Pictures named by the textures last written to a file, each once.
        std::vector<std::string> referenced;
        // Pictures read from a file: the name as stored and the name used.
        std::vector<std::pair<std::string, std::string>> located;
        // Set once a texture of the newest form was read: the document then writes that form.
        bool newest_texture_format = false;

        void NoteMissing(const std::string& name);
        void NoteReferenced(const std::string& name);
    };
    PictureRecords& PictureBookkeeping() { return _pictures; }

    // A picture shown under the background shader while it is not hidden.
    SHADER* GetSubBackground() const { return _sub_background_hidden ? nullptr : _sub_background.get(); }
    void SetSubBackground(SHADER* picture, bool hidden);

    SHADER* GetBackgroundShader() const { return _background.get(); }
    int GetBackgroundMode() const { return _background_mode; }
    void SetBackgroundShader(SHADER* shader, int mode);
    void SetBackgroundMode(int mode);
    KCOLOR* GetSelectColor();
    KCOLOR* GetActiveColor();
    void SetSelectColor(KCOLOR* color);
    void SetActiveColor(KCOLOR* color);

    // The menu buttons of the graphic; reset whenever the document is marked changed or unchanged.
    BUTTON_MANAGER& Buttons();
    // Adds a menu button showing the picture file, centred at `at` or on the frame, as one undo
    // step; its link comes from the file's name. False when the picture cannot be read or the
    // command is refused.
    bool AddMenuButtonFromFile(const std::string& path, const DPOINT* at = nullptr);
    // Places the picture file as a new picture object, the same way but no button; given a box,
    // the picture is fitted into it (its proportions kept) and centred there.
    bool AddPictureObject(const std::string& path, const DPOINT* at = nullptr, const DBOX* within = nullptr);

    int GetEffectKind() const { return _effect_kind; }
    void SetEffectKind(int kind);
    std::uint8_t RollFlags() const { return _roll_flags; }
    bool IsRoll() const { return _roll_flags & kRollFlag; }
    void SetRoll(bool on);
    void SetCrawl(bool on);
    // The first text field, or none.
    FIELD* GetTextField() const;
    // The text cursor goes to the end of the first text field (its end letter made when needed).
    void CursorToTextEnd();
    // The field that text editing applies to: the cursor letter's field, the current field,
    // the next field in tree order or the first one. kTextFieldCreate makes one when there is
    // none; kTextFieldCursor also puts the text cursor into it.
    FIELD* GetTextField(int flags);
    ROLLINFO& RollInfo() { _roll_info.Compute(*this); return _roll_info; }
    // The contents changed: the record is computed again when next asked for.
    void InvalidateRollInfo();
    // The field's letters, blanks as spaces.
    std::string GetText() const;

    void InvalidateBox(const DBOX& box) { _redraw.Union(box); }
    // The views have taken the changed area.
    void ClearRedrawRegion() { _redraw = DBOX{}; }
    const DBOX& RedrawRegion() const { return _redraw; }
    std::uint32_t DisplaySerial() const { return _display_serial; }
    // Nothing but the root, or one text field that holds nothing or a single newline.
    bool IsBlank() const;
    // 1 for a still; for a roll the content's height in screens, rounded up.
    int GetPageCount();
    // For layers 1, 2, ...: the first 20 characters of each layer's text and a space, until the
    // text is longer than 50 characters.
    std::string GetShortTitle() const;

    // Records the graphic as K text into the macro text: with `clear_first` the text begins by
    // clearing the graphic; with `to_editor` it also goes into the macro editor's document. A K
    // error on the way leaves what was recorded and is passed on.
    const std::string& LearnGraphic(bool clear_first, bool to_editor = false);
    // The text the last recording gave; emptied whenever the graphic is marked changed.
    std::string macro_text;

    int selection_count = 0;
    int selection_changed = 0;
    int mark_more = 0;
    // On: typing inserts before the cursor; off: it overwrites the cursor letter.
    int insert_mode = 1;
    int body_schema = 0;
    std::uint32_t setting_w = 1;
    std::uint8_t setting_b = 0, setting_c = 1, setting_d = 0;
    bool loaded = false;

private:
    KPTR<ROOT> _root;
    KPTR<SHADER> _background;
    PictureRecords _pictures;
    KPTR<SHADER> _sub_background;
    bool _sub_background_hidden = true;
    int _background_mode = 1;
    std::uint8_t _roll_flags = 0;
    KPTR<KCOLOR> _select_color, _active_color;
    KPTR<DNODE> _current, _cursor;
    DBOX _redraw;
    std::uint32_t _display_serial = 0;
    ROLLINFO _roll_info;
    int _effect_kind = kEffectStill;
    int _checkpoint_modified = 0, _last_modified = 0, _notifying = 0;
    bool _selection_update = false;
    std::unique_ptr<BUTTON_MANAGER> _buttons;
};

// Copies `source` into `target` through a memory image; false (after reporting, with `target`
// left a new graphic) when it cannot be read back.
bool CopyGraphicDocument(KGEN_DOC* target, KGEN_DOC* source);

// How layer texts are translated into the user's language (none keeps them as they are).
void SetTextTranslator(std::string (*translate)(const std::string&));

// The graphic document that K commands act on; the editor sets it.
KGEN_DOC* ActiveGraphicDoc();
void SetActiveGraphicDoc(KGEN_DOC* document);
// Where the `channel` command's output assignment goes (the editor's channel manager).
using ChannelOutputHandler = void (*)(int usage);
void SetChannelOutputHandler(ChannelOutputHandler handler);
class TEXTURE;
// A picture background covers the screen box, its anchor in the middle.
void PlaceBackgroundTexture(TEXTURE* texture);
class RAMP;
// A gradient background spreads over the screen box, its corners at the box's corners.
void PlaceBackgroundRamp(RAMP* ramp);
// The picture or video file becomes the graphic's background, shown; an empty path leaves it
// without a background.
void SetBackgroundPicture(KGEN_DOC* document, const std::string& path);
// Installs the background commands (`background_shader`, `replace_background`, `replace_texture`,
// `colorbars`, `unshape`, `duplicate_line`, `motion_suppress`, `mask_key_luma`, `mask_key_color`).
void InstallBackgroundCommands();

}  // namespace fw::titler
