#pragma once

// The title's graphic tree. Every visible thing on a title page (the ROOT of a page, each layer,
// text field, shape and letter) is a DNODE: a tree node with a box, a look, a 3D transform, a
// visibility byte, menu-button information, the selection state and matrices and boxes cached
// by object serial. Operations that change a node record it for undo first and tell its
// document afterwards; on a node outside any document those steps are skipped. UI thread only.

#include <cstdint>
#include <string>
#include <utility>

#include "titler/klang/knode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/look.h"

namespace fw::titler {

class KGEN_DOC;
class KGEN_RENDERER;
class ROOT;
class FIELD;
class LETTER;
class MARKER_LIST;
class TABLIST;

// How a node hangs on the node before it in pre-order (the undo numbering).
enum : std::int32_t { kLinkRoot = 'h', kLinkFirstChild = 'd', kLinkSibling = 'r', kLinkElsewhere = 't' };
// Pinned corners of the corner-keeping operations.
enum : int { kCornerNone = -1, kCornerSw = 0, kCornerSe = 1, kCornerNe = 2, kCornerNw = 3 };
// Node flags in the object's flag word.
enum : std::uint32_t { kNodeSelected = 0x01, kNodeNoDefaultLook = 0x40 };

class DNODE : public KNODE {
    DECLARE_SERIAL(DNODE)
    KOBJ_DECLARE_REGISTRATION
public:
    DNODE();
    DNODE(KREGISTRATION* registration, FBOX* box, LOOK* look, TFORM* tform, std::uint8_t visible,
          KOBJ* button_info);
    ~DNODE() override;

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // Takes another node's look, visibility, button information, numbering, box and transform.
    int EditInPlace(KOBJ* other) override;
    int IsEqual(KOBJ* other) override;
    void Detach() override;
    // The `node` call that makes the node again.
    ACTION* MakeAction() override;

    virtual void MakePartsUnique();
    virtual void OnBecomeCurrent() {}
    virtual void OnLoseCurrent() {}
    // Attaches `node` relative to this one so that undo removes it again.
    virtual void AttachUndoable(DNODE* node, int code);
    virtual void SetStyle(FONT* font, LOOK* look, int flag);
    // Marks the node's document modified.
    virtual void Changed();
    virtual std::string GetDescription();
    virtual std::uint16_t GetCharCode() const { return 65; }
    // The anti-aliasing filter, its type and its scale the node is drawn with.
    virtual int GetFilter() const { return 1; }
    virtual int GetFilterType() const { return 3; }
    virtual int GetFilterScale() const { return 60; }
    // Metrics relative to the node's size unit, read by the look's details.
    virtual double GetEmSize() const { return 1.0; }
    virtual double GetAscent() const { return 0.0; }
    virtual double GetDescent() const { return 0.0; }
    virtual double GetCapHeight() const { return 0.0; }
    virtual double GetSize() const { return 1.0; }
    virtual double GetAdvance() const { return 1.0; }
    virtual double GetUnderlineThickness() const { return 0.1; }
    virtual double GetUnderlinePosition() const { return -0.1; }
    // 1 first, 2 inside, 3 last of a run of underlined or framed letters; 4 alone.
    virtual int GetRunPosition() const { return 4; }
    virtual DNODE* GetShaderSpanStart(DETAIL* detail) { (void)detail; return this; }
    virtual DNODE* GetShaderSpanEnd(DETAIL* detail) { (void)detail; return this; }
    virtual int GetGrainX() const { return 1; }
    virtual int GetGrainY() const { return 1; }
    virtual const MAT4& GetLocalMatrix();
    // A serial that is renewed whenever the node's box, look or place in the frame may have
    // changed: fills laid on the node are laid again when it moves on.
    virtual std::uint32_t GeometrySerial();
    // Brings the caches up to date and runs the look's shader hooks when it asks for them; the
    // number of details hooked (nonzero for fields and the ROOT, which hook nothing).
    virtual int ApplyShaderHooks();
    virtual void UpdateCaches();
    virtual void GetUnitBox(DBOX* box);
    virtual void GetNodeBox(DBOX* box) { GetUnitBox(box); }
    virtual void InvalidateScreenBox();
    virtual bool HitTest(DPOINT point, double* distance);
    virtual bool HitTestNear(DPOINT point, double* distance);
    // The editing markers the node shows in a view's marker list (handles for selected
    // layers, cursors and frames for fields, symbols for letters, guide lines for the ROOT).
    virtual void AddMarkers(MARKER_LIST* list);
    virtual void RemoveMarkers();
    // Lets the node's handle go, so that the next refresh makes it again.
    void DropHandles();

    // Transform operations: each records the node for undo, makes the parts it changes unique,
    // creates a default transform or box when missing and ends with Changed.
    virtual void MoveOrigin(double x, double y, double z, bool relative);
    virtual void Translate(double x, double y, double z, bool relative);
    virtual void TranslateWithOrigin(double x, double y, double z, bool relative);
    virtual void Scale(double s, double sx, double sy, double sz, bool relative);
    virtual void ScaleKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner);
    virtual void MoveBox(double x, double y, double z, bool relative);
    virtual void SetBoxWidth(double width);
    virtual void SetBoxHeight(double height);
    virtual void ScaleBox(double s, double sx, double sy, double sz, bool relative);
    virtual void ScaleBoxKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner);
    virtual void Rotate(double rx, double ry, double rz, bool relative);
    virtual void Skew(const double (&k)[6], bool relative);
    virtual void SkewKeepingCorner(const double (&k)[6], int corner, bool relative);

    FBOX* GetFbox(bool create);
    void SetFbox(FBOX* box);
    // The box, the default box when the node has none.
    DBOX GetBox();
    TFORM* GetTform(bool create);
    void SetTform(TFORM* tform);
    KOBJ* GetButtonInfo() const { return _button_info.get(); }
    void SetButtonInfo(KOBJ* info) { _button_info = info; }
    std::uint8_t Visible() const { return _visible; }
    void SetVisible(std::uint8_t visible) { _visible = visible; }

    void SaveForUndo();
    // The selected look while selected and asked for, else the look.
    LOOK* GetLook(bool selected_state) const;
    void SetLook(LOOK* look);
    void SetLookSilently(LOOK* look);
    void ReplaceDetail(int index, DETAIL* detail);
    bool IsSelected() const { return (Flags() & kNodeSelected) != 0; }
    // 0 when nothing changed.
    int SetSelected(bool on);
    void ApplyDefaultLook();
    int RebuildSelectedLook();

    // Whether another node of the document would keep this node from a video or clip shader;
    // a refusal is shown on the status line unless `quiet`.
    bool CanUseVideoShader(KGEN_DOC* document, bool quiet);
    bool CanUseClipShader(KGEN_DOC* document, bool quiet);
    // Drops the cached glyphs of the node and its subtree.
    void ForgetGlyphs();
    void SetGlyph(KOBJ* glyph);
    KOBJ* GetGlyph() const { return _glyph.get(); }
    KOBJ* GetNodeExtra() const { return nullptr; }

    ROOT* GetRoot() const;
    KGEN_DOC* GetDoc() const;
    // Pre-order position from the ROOT, -1 outside a rooted tree.
    int GetNodeIndex() const;
    const MAT4& GetGlobalMatrix();
    void GetLocalBox(DBOX* box);
    void GetTransformedBox(DBOX* box);
    // The extent of the selected look's highlight frame, in node space.
    void GetHighlightBox(DBOX* box);
    const DBOX& GetScreenBox() const { return _screen_box; }
    void SetScreenBox(const DBOX& box) { _screen_box = box; }
    // The global matrix in the renderer's pixel space (`view`, changed at `renderer_serial`),
    // its translation reduced to the sub-pixel remainder of the node's grain; the whole pixels
    // go to PixelOrigin. Cached while neither the renderer nor the node's placement changed.
    const MAT4& GetRenderMatrix(const KGEN_RENDERER* renderer, const MAT4& view, std::uint32_t renderer_serial);
    void PixelOrigin(std::int32_t* x, std::int32_t* y) const { *x = _pixel_origin[0], *y = _pixel_origin[1]; }
    void SetPixelOrigin(std::int32_t x, std::int32_t y) { _pixel_origin[0] = x, _pixel_origin[1] = y; }
    // Whether the renderer's current pass draws the node.
    bool InRender() const { return _in_render; }
    void SetInRender(bool on) { _in_render = on; }

    std::int32_t node_number = 0;
    std::int32_t link_code = 0;

protected:
    DNODE(const DNODE& other);
    // The box's corners through the transform's matrix.
    void Corners(DPOINT (&corners)[4]);
    static DPOINT Corner(const DPOINT (&corners)[4], int corner);

    KPTR<FBOX> _box;
    KPTR<LOOK> _look;
    KPTR<TFORM> _tform;
    std::uint8_t _visible = 1;
    KPTR<KOBJ> _glyph;
    KPTR<KOBJ> _button_info;
    std::uint32_t _glyph_serial = 0;
    MAT4 _local_matrix;
    std::uint32_t _local_serial = 0;
    MAT4 _global_matrix;
    std::uint32_t _global_serial = 0;
    DBOX _look_extent;
    std::uint32_t _look_extent_serial = 0;
    DBOX _screen_box;
    std::uint32_t _screen_box_serial = 0;
    KPTR<LOOK> _selected_look;
    const KGEN_RENDERER* _render_owner = nullptr;
    MAT4 _render_matrix;
    std::uint32_t _render_serial = 0;
    std::int32_t _pixel_origin[2] = {0, 0};
    bool _in_render = false;
    KPTR<KOBJ> _handle;
};

// Splits a translation coordinate into whole pixels (rounded half away from zero) and a
// remainder in steps of 1/grain; a grain of 0 counts as 64.
void SnapToGrain(double value, int grain, std::int32_t* whole, double* fraction);
// The horizontal and vertical factors that refit a layer from extent b to extent a (mode 1
// shrinks only, 2 grows only, 3 keeps, others scale x alone).
void FitScale(double a, double b, int mode, double* sx, double* sy);

// The top of a page's tree; it knows its document.
class ROOT : public DNODE {
    DECLARE_SERIAL(ROOT)
    KOBJ_DECLARE_REGISTRATION
public:
    ROOT();
    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // A root is written as the `root` command, so that its text can be assigned to @root again.
    ACTION* MakeAction() override;
    bool HitTest(DPOINT point, double* distance) override;
    // The safe-title lines.
    void AddMarkers(MARKER_LIST* list) override;

    KGEN_DOC* Document() const { return _document; }
    void SetDocument(KGEN_DOC* document) { _document = document; }

private:
    KGEN_DOC* _document = nullptr;
};

// One layer of a page: a text field or a shape.
class LAYER : public DNODE {
    DECLARE_DYNAMIC(LAYER)
    KOBJ_DECLARE_REGISTRATION
public:
    LAYER(KREGISTRATION* registration, FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same_priority,
          std::uint8_t visible, std::uint8_t lock, KOBJ* button_info);

    void Serialize(CArchive& ar) override;
    void BeforeEdit(KOBJ* other) override;
    int EditInPlace(KOBJ* other) override;
    int IsEqual(KOBJ* other) override;
    // The same kind and box size, and a look like the other's.
    int Matches(KOBJ* other) override;

    virtual void GetLayerBox(DBOX* box, bool with_box);
    void AddMarkers(MARKER_LIST* list) override;
    virtual void SetLock(std::uint8_t lock) { _lock = lock; }
    virtual std::uint8_t GetLock() const { return _lock; }

    std::uint8_t same_priority = 0;

protected:
    LAYER(const LAYER& other);
    std::uint8_t _lock = 0;
};

class SHAPE : public LAYER, public SCALABLE {
    DECLARE_DYNAMIC(SHAPE)
public:
    using LAYER::LAYER;
    // Its box and transform rescale themselves; the shape is drawn anew.
    void Rescale(double) override { AssignSerial(this); }
    // Its look's extent, which is measured in the outline's units, placed on the page as the
    // renderer places the outline: one unit to the box's height, from the box's lower left corner.
    void GetLayerBox(DBOX* box, bool with_box) override;
};

LAYER* FindNextLayer(DNODE* node, bool wrap);
// The next field among the node's following siblings (from the first one with `wrap`).
FIELD* FindNextFieldSibling(DNODE* node, bool wrap);
// The row that holds the letter moves so that it starts at x (or, vertically, at y); the
// letter becomes the cursor.
void MoveRowToX(FIELD* field, LETTER* letter, double x);
void MoveRowToY(FIELD* field, LETTER* letter, double y);
// 1-based position among the document's layers, 0 when absent.
int GetLayerNumber(LAYER* layer);

enum : std::uint8_t { kJustifyOff = 1, kJustifyLeft = 2, kJustifyRight = 3, kJustifyCenter = 4, kJustifyFull = 5,
                      kJustifySpread = 6, kJustifyTop = 7, kJustifyBottom = 8, kJustifyBaseline = 9 };
enum : std::uint8_t { kAutoSizeOff = 1, kScaleToFit = 2, kShrinkToFit = 3, kGrowWidth = 4, kGrowHeight = 5 };

// A layer of text: its children are LETTERs.
class FIELD : public LAYER, public SCALABLE {
    DECLARE_SERIAL(FIELD)
    KOBJ_DECLARE_REGISTRATION
public:
    FIELD();
    ~FIELD() override;

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // The `field` call with the field's settings; its letters follow it as its children.
    ACTION* MakeAction() override;
    void BeforeEdit(KOBJ* other) override;
    int EditInPlace(KOBJ* other) override;
    int IsEqual(KOBJ* other) override;
    void SetStyle(FONT* font, LOOK* look, int flag) override;
    void Changed() override;
    std::string GetDescription() override;
    bool HitTest(DPOINT point, double* distance) override;
    // The point lies in the field's box: its text area (the hit test answers only its frame).
    virtual bool ContainsPoint(DPOINT point);
    void Translate(double x, double y, double z, bool relative) override;
    void ScaleBox(double s, double sx, double sy, double sz, bool relative) override;
    void GetLayerBox(DBOX* box, bool with_box) override;
    // Its box, font and letters rescale themselves; the rows are laid out again in the new units.
    void Rescale(double factor) override;
    // The handle, the frame and baseline, and the text cursor.
    void AddMarkers(MARKER_LIST* list) override;
    void RemoveMarkers() override;

    FONT* GetFont() const { return _font.get(); }
    void SetFont(FONT* font) { _font = font; }
    KOBJ* GetPath() const { return _path.get(); }
    KOBJ* GetTablist() const { return _tablist.get(); }
    // Own copies of the baseline curve and the tab list (none for either keeps none).
    void SetTablist(TABLIST* tablist);
    void SetPathAndTablist(KOBJ* path, KOBJ* tablist) {
        _path = KOBJ::Dup(path);
        _tablist = KOBJ::Dup(tablist);
    }
    int GetDirection();
    bool IsVertical() { const int d = GetDirection(); return d == 3 || d == 4; }

    // Text: the letters made from `text` (escape sequences choose fonts and looks).
    void FillFromText(const std::string& text);
    LETTER* FirstLetter() const;
    LETTER* LastLetter() const;
    // With a selection in the document, the field's first selected letter.
    LETTER* FirstSelectedLetter() const;
    static bool HasSelectedLetters(DNODE* node);
    // The rows by the layout's row numbers (0 without letters).
    int GetRowCount() const;
    // The union of the selected letters' boxes (highlight boxes when asked) through their local
    // matrices; true when it has no area.
    bool GetSelectionBox(DBOX* box, bool use_highlight);
    // 0 when the selected letters form one run inside a row or whole consecutive rows, else 1.
    void UpdateSelectionShape();
    std::int32_t selection_shape = 0;
    std::string GetHostText() const;
    std::string GetPlainText() const;
    std::string GetRowText(int row) const;
    int CountRows() const;
    int CountLetters(bool include_blank) const;
    int CountWords() const;
    // The n-th tab stop (from 1; counted from the end in a right-to-left field), or a default
    // stop at 0 (right in a right-to-left field, else left) when the list has fewer.
    std::pair<std::uint8_t, double> GetTabStop(int n);
    int GetTabCount() const;
    // Replace a row's letters, or all of them, with letters of `text` in the first replaced
    // letter's look and in its font (or the language's default typeface).
    void SetRowText(int row, const std::string& text);
    void SetText(const std::string& text);
    // The first letter of row n (rows counted by row ends), or none.
    LETTER* FirstLetterOfRow(int row) const;
    // The letter whose font and look new typing takes; `mode` below 0 takes the document's typing mode.
    LETTER* GetStyleLetter(int mode) const;
    // Gives letters with equal fonts or looks one shared object each.
    void ShareLetterStyles();
    LETTER* CursorLetter() const { return _cursor_letter.get(); }
    LETTER* GetCursorLetter() const { return _cursor_letter.get(); }
    // The end-of-text letter (a newline in the field's font) that an empty field or a new last
    // row starts from; with `only_when_room`, none when its row would fall below the box.
    LETTER* MakeInitialLetter(bool only_when_room);
    // The last letter; with `create` an empty field first gets its initial letter.
    LETTER* LastLetter(bool create);
    // The cursor's offset along the line (across it for vertical text).
    double GetCursorOffset() { return IsVertical() ? cursor_offset_across : cursor_offset_along; }
    void SetWordWrap(bool on);
    void SetFitMode(int mode);
    void MarkForLayout();
    // Each code equals the field's own, 10 matching anything.
    bool JustifyIs(int horizontal_code, int vertical_code) const;
    // Justification codes: 10 keeps a code; 11 freezes the letters where they stand and turns
    // it off.
    void SetJustify(int horizontal_code, int vertical_code);
    // Where the whole field sits as a layer.
    void SetLayerJustify(int horizontal_code, int vertical_code);
    // The laid-out letters' extent and the number of rows.
    int MeasureRows(DBOX* extent);
    // The cursor box takes the letter's cell (a point for a line end); the offsets go.
    void SetCursorFromLetter(LETTER* letter);
    // Where the I-beam stands on its letter and on which side: 'L', 'C' or 'R'.
    int CursorAnchor(DPOINT* point);
    // The cursor's box in the field, from its letter and the free offsets.
    DBOX cursor_box;
    // The field's editing markers for a list, in order: its handle, frame and baseline, tab ruler,
    // text cursor and the extent of its selection.
    void UpdateMarkers(MARKER_LIST* list);
    void UpdateHandles(MARKER_LIST* list);
    void UpdateFrameMarkers(MARKER_LIST* list);
    void UpdateTabListMarker(MARKER_LIST* list);
    void UpdateCursorMarker(MARKER_LIST* list);
    void UpdateSelectionExtent();
    // Lays the letters out again when a change asked for it.
    void LayoutIfNeeded();
    void SetCursorLetter(LETTER* letter);
    // Along and across the text direction.
    double cursor_offset_along = 0, cursor_offset_across = 0;
    void SetCursorOffset(double x);

    // Lays the letters out again: rows, pen positions, tabs, justification and fitting.
    void Reformat();
    // After typing: a growing line that passed the safe title area is held inside it and wraps.
    void ClampGrowWidth();
    // The layout's state, rebuilt by every Reformat but for the fit.
    struct LayoutState {
        double pen_x = 0, pen_y = 0;
        std::int32_t row_index = -1;
        double row_start = 0, row_end = 0;
        double baseline = 0;
        double first_row_offset = 0;
        LETTER* row_first_letter = nullptr;
        std::uint16_t run_direction = 1;
        std::uint8_t tab_flags = 0;
        std::uint16_t tab_index = 0;
        double first_baseline = 0;
        DBOX text_box;
        MAT4 fit_matrix;
        std::uint32_t fit_serial = 0;
    } layout;
    // The path curve as a transform spline spaced by distance, with the distance at the end of
    // each of its sections and its distance map; rebuilt when the path changes.
    struct PathTables {
        KPTR<KOBJ> spline, section_ends, distance_map;
        const KOBJ* source = nullptr;
        std::uint32_t serial = 0;
    } path_tables;
    // On a path: the length of the path's section that the row runs along (the last section
    // for later rows); 0 without a path.
    double PathRowLength(int row);

    std::uint8_t wordwrap = 0;
    std::uint8_t horizontal = kJustifyOff, vertical = kJustifyOff;
    std::uint8_t horizontal2 = kJustifyOff, vertical2 = kJustifyOff;
    std::uint8_t auto_size = kAutoSizeOff;
    std::int32_t maintain_aspect = 0;
    double extra_space = 4;
    std::string text;
    std::uint8_t string_usage = 0;
    double frequency = 0;
    std::int32_t needs_layout = 0;
    std::uint32_t last_refresh = 0;
    std::int32_t direction = 0;

private:
    FIELD(const FIELD& other);
    KPTR<FONT> _font;
    KPTR<KOBJ> _path;
    KPTR<KOBJ> _tablist;
    KPTR<LETTER> _cursor_letter;
    KPTR<KOBJ> _frame_marker, _baseline_marker, _cursor_marker, _tablist_marker;
};

// Letter flags (the low byte is recomputed from the code).
enum : std::uint32_t {
    kLetterBlank = 0x01,
    kLetterSpacer = 0x02,
    kLetterNewline = 0x04,
    kLetterFlag8 = 0x08,
    kLetterControl = 0x10,
    kLetterWrapEnd = 0x20,
    kLetterRowMark = 0x40,
    kLetterCombined = 0x80,
    kLetterFineGrain = 0x10000,
    kLetterRecheck = 0x20000,
};

// One character of a text field.
class LETTER : public DNODE, public SCALABLE {
    DECLARE_SERIAL(LETTER)
    KOBJ_DECLARE_REGISTRATION
public:
    LETTER();
    LETTER(std::uint16_t code, FONT* font, LOOK* look, double tx, double ty);
    ~LETTER() override;

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // The `letter` call that makes the letter again (`newline` or `text_control` for a control
    // letter while learning).
    ACTION* MakeAction() override;
    // The letter that takes this one's place takes its screen box; this one's is emptied.
    void BeforeEdit(KOBJ* other) override;
    int EditInPlace(KOBJ* other) override;
    int IsEqual(KOBJ* other) override;
    void MakePartsUnique() override;
    std::uint16_t GetCharCode() const override { return shown_code; }
    int GetFilter() const override { return _font ? _font->filter : DNODE::GetFilter(); }
    int GetFilterType() const override { return _font ? _font->filtertype : DNODE::GetFilterType(); }
    int GetFilterScale() const override { return _font ? _font->filterscale : DNODE::GetFilterScale(); }
    // The metrics of the font's typeface in ems, the letter's unit (none without a typeface).
    double GetEmSize() const override;
    double GetAscent() const override;
    double GetDescent() const override;
    double GetCapHeight() const override;
    double GetSize() const override { return _font ? _font->size : 1.0; }
    double GetAdvance() const override;
    double GetUnderlineThickness() const override;
    double GetUnderlinePosition() const override;

    // Brings the letter's metrics up to date before it is laid out or drawn: the code it shows
    // (after composition with the next letter, ligatures, contextual shaping and small
    // capitals), its glyph and row directions, its glyph width and its advance. Cached until the
    // letter, its look or its font change, or a neighbour asks for a recheck.
    void UpdateMetrics();
    // 1 left to right, 2 right to left: by the character's own direction, else by the letters
    // before it, else by the font's orientation.
    int GetGlyphDirection() const;
    // Accent composition and ligatures with the next letter; true when anything changed. The
    // next letter may be deleted.
    bool ComposeWithNext();
    bool UpdateShownCode();
    bool UpdateAdvance();
    // Asks for the metrics to be looked at again although nothing of the letter changed.
    void SetRecheck(bool on);
    // Marks a letter drawn as part of the one before it.
    void SetCombined(bool on);
    // By the detail's shader group: the word, run, row or the letter itself.
    DNODE* GetShaderSpanStart(DETAIL* detail) override;
    DNODE* GetShaderSpanEnd(DETAIL* detail) override;
    // The letter's place in a run of underlined or framed letters (run by the field layout).
    void UpdateRunPosition();
    // The first letter of the letter's row, and the letter that ends it (or the last letter).
    LETTER* RowStart();
    LETTER* RowEnd();
    // With `create`, a row that runs to the field's end without an ending letter (or ends in a
    // wrapped spacer) gets the field's initial letter, which is returned.
    LETTER* RowEnd(bool create);
    // The letter after the row's end (none after the last row), and the previous row's start.
    LETTER* NextRowStart();
    LETTER* PrevRowStart();
    // Words are runs of letters between separators (blanks and control letters).
    LETTER* WordStart();
    LETTER* WordEnd();
    LETTER* SkipSeparatorsBack();
    LETTER* SkipSeparatorsForward();
    // The neighbouring letter anywhere in the graphic.
    LETTER* NextLetterInTree();
    LETTER* PrevLetterInTree();
    // A left tab, or a newline in a field justified off or left: the cursor may stand beyond it.
    bool AllowsCursorOffset();
    // Setting only sets the flag; clearing trades spacing with the end of the following run.
    void SetRowMark(bool on);
    // Its font's height times the leading percentage.
    double GetLineSpacing() const;
    // The row that the letter ends moves away from the one above by `offset` (a private font).
    void AddLineSpacing(double offset);
    // Kerning as a percentage of the font size, in a private font; spacers keep theirs.
    void Kern(double amount);
    // The row's soft ends (word wrap, wrapped tabs) become newlines; `both_ends` also the end.
    void HardenRow(bool both_ends);
    // A font kerning or leading, or a kern offset, away from zero.
    bool HasXOffset() const;
    bool HasYOffset() const;
    bool RowEndHasOffsets() const;
    // The letter's edges along the row; without `with_kern` its own kern offset is left out.
    double NearX(bool with_kern) const;
    double NearY(bool with_kern) const;
    double FarX(bool with_kern) const;
    double FarY(bool with_kern) const;
    void SetFixedAdvance(double x, double y);
    void SetOnPath(bool on);
    // The em-to-field matrix of the letter's glyph.
    MAT4 GetPlacement();
    // The letter's look extent where its field's layout puts it, in world units.
    DBOX GetPlacedBox();
    void UpdatePlacement();
    MAT4 GlyphAdjustment() const;
    std::uint32_t GeometrySerial() override;
    // Where the text cursor or a letter marker is drawn, in graphic units; with
    // `use_style_font` in the size of the style's font.
    MAT4 CursorMatrix(bool use_style_font);
    // How far a point (graphic units) lies past a letter the cursor may stand beyond.
    double OffsetBeyond(DPOINT point);
    // Plain tabs (code 9) before the letter in its row, in the whole row, and the letter's stop
    // number (0 without stops); the kind a spacer letter places by.
    int TabsBefore();
    int TabsInRow();
    int TabIndex();
    int TabKind();
    // The letter itself when it ends a row, else the next control letter but a fixed spacer (or
    // the field's last letter).
    LETTER* NextControl();
    // The next letter before the next control letter that is the field's decimal character.
    LETTER* FindDecimalPoint();
    // A tab letter becomes a fixed spacer of its current width.
    void FreezeSpacer();
    int GetRunPosition() const override { return run_position; }
    int GetGrainX() const override;
    int GetGrainY() const override;
    void Rescale(double factor) override { tx *= factor, ty *= factor; }
    // A letter has no box or origin of its own: scaling goes to its font's size and width,
    // rotating and skewing to the font's rotation and slant, and box edits do nothing.
    void Scale(double s, double sx, double sy, double sz, bool relative) override;
    void ScaleKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) override;
    void ScaleBox(double s, double sx, double sy, double sz, bool relative) override;
    void ScaleBoxKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) override;
    void MoveBox(double, double, double, bool) override {}
    void SetBoxWidth(double) override {}
    void SetBoxHeight(double) override {}
    void Rotate(double rx, double ry, double rz, bool relative) override;
    void Skew(const double (&k)[6], bool relative) override;
    void SkewKeepingCorner(const double (&k)[6], int corner, bool relative) override;
    void MoveOrigin(double, double, double, bool) override {}
    void TranslateWithOrigin(double x, double y, double z, bool relative) override { Translate(x, y, z, relative); }
    // The newline or tab symbol of a break letter in the current field.
    void AddMarkers(MARKER_LIST* list) override;
    void RemoveMarkers() override;

    std::uint16_t Code() const { return _code; }
    // Clears the low flag byte and recomputes the code's bits.
    void SetCode(std::uint16_t code);
    std::uint32_t LetterFlags() const { return _flags; }
    void SetLetterFlags(std::uint32_t flags) { _flags |= flags; }
    void ClearLetterFlags(std::uint32_t flags) { _flags &= ~flags; }
    FONT* GetFont() const { return _font.get(); }
    void SetFont(FONT* font) { _font = font; }

    bool IsBlank() const { return _flags & kLetterBlank; }
    bool IsSpacer() const { return _flags & kLetterSpacer; }
    bool IsWrapEnd() const { return _flags & kLetterWrapEnd; }
    bool HasRowMark() const { return _flags & kLetterRowMark; }
    bool EndsRow() const { return _flags & (kLetterNewline | kLetterWrapEnd); }
    bool IsTabLike() const { return _flags & (kLetterSpacer | kLetterFlag8); }
    bool IsBreakChar() const { return (_flags & kLetterControl) || ((_flags & kLetterRowMark) && _code == 32); }

    FIELD* GetField() const;
    LETTER* NextLetter() const;
    LETTER* PrevLetter() const;
    // Whether the point lies past the middle of the letter in its writing direction.
    bool IsAfterMidpoint(DPOINT point);
    // The letter's box where the layout put it, in graphic space: its advance wide, from a quarter
    // of its size below the baseline to its size above.
    DBOX LaidOutBox();
    // On the letter where it is laid out; the distance is from the middle of that box.
    bool HitTest(DPOINT point, double* distance) override;
    // Makes the letter the document's current node; with `temporary`, only for a selection update.
    void MakeCursor(bool temporary);
    // Two row-ending letters trade kerning and font height when theirs differ.
    static void SwapFontKerning(LETTER* a, LETTER* b);
    // Case of the code: 0 upper at a word start, 1 lower, 2 upper.
    void ChangeCase(int mode);

    double tx = 0, ty = 0, tz = 0;
    std::uint16_t shown_code = 0;
    std::uint16_t glyph_direction = 1;
    std::int32_t row_direction = -1;
    std::int32_t row = 0;
    std::uint8_t run_position = 4;
    // Set by the letter's metrics and the field layout, in the field's units (y up): the pen
    // position of the letter, its advance vector along the row, its own glyph width and its
    // advance with kerning.
    double layout_x = 0, layout_y = 0;
    double fixed_advance_x = 0, fixed_advance_y = 0;
    double glyph_width = 0, advance = 0;
    // The shift that centres a glyph in a fixed figure width (monospaced or digit spacing).
    double centring_offset = 0;

private:
    LETTER(const LETTER& other);
    std::uint16_t _code = 0;
    KPTR<FONT> _font;
    std::uint32_t _flags = 0;
    KPTR<KOBJ> _marker;
    MAT4 _placement;
    std::uint32_t _placement_changed = 0;
    std::uint32_t _metrics_serial = 0;
};

// The two-letter code of the language the editor's texts are in ("US" when none was set).
const std::string& GetLanguageCode();
void SetLanguageCode(const std::string& code);
// The typeface that new letters of that language take, and whether bold; empty keeps the font.
struct LanguageTypeface {
    const char* typeface;
    bool bold;
};
LanguageTypeface DefaultTypefaceFor(const std::string& language);

void SerializeNodePtr(KPTR<DNODE>& slot, CArchive& ar);
void SerializeRootPtr(KPTR<ROOT>& slot, CArchive& ar);

}  // namespace fw::titler
