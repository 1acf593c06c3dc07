// The layers of a graphic by position: selecting, reordering and deleting them; the
// justification that the selection shows and the moves that justify it against the safe-title
// area; a field's own justification codes; and the style edits run as typed statements.

#include <cctype>
#include <cmath>
#include <typeinfo>
#include <string>
#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/texture.h"
#include "titler/model/marker.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

// Percentages are taken of the whole screen size and inset from each edge, with y growing upwards:
// on a screen 16 wide from -8 to 8, a safe_left of 10 puts the left edge at -8 + 1.6 = -6.4. The
// result is built in the order left, top, right, bottom.
DBOX SafeTitleBox() {
    const ScreenBox& screen = GetScreenBox();
    const MarkerPreferences& p = GetMarkerPreferences();
    const double w = screen.right - screen.left, h = screen.top - screen.bottom;
    return DBOX{screen.left + w * p.safe_left / 100, screen.top - h * p.safe_top / 100,
                screen.right - w * p.safe_right / 100, screen.bottom + h * p.safe_bottom / 100};
}

// ---- Layers by position ----

LAYER* KGEN_DOC::GetLayer(int n) {
    // Positions count from 1 and anything lower is taken as 1, so a caller that means "no layer"
    // by 0 has to test for it first. A position past the end gives null.
    if (n < 1)
        n = 1;
    int at = 0;
    for (LAYER* layer = GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        if (++at == n)
            return layer;
    return nullptr;
}

int KGEN_DOC::GetLayerCount() {
    int count = 0;
    for (LAYER* layer = GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        ++count;
    return count;
}

// Inverse of GetLayer; 0 means the layer was not met in the walk.
int KGEN_DOC::GetLayerPosition(LAYER* wanted) {
    int at = 0;
    for (LAYER* layer = GetFirstLayer(); layer; layer = FindNextLayer(layer, false)) {
        ++at;
        if (layer == wanted)
            return at;
    }
    return 0;
}

// The position is the place the layer has after the move. With A B C D, moving A to 3 leaves B C
// D, finds D as the third and attaches before it, giving B C A D. A place past the remaining
// layers finds nothing, and the layer goes last under its old parent.
void KGEN_DOC::MoveLayerTo(LAYER* layer, int position) {
    if (!layer || !OwnsNode(layer))
        return;
    // The reference keeps the layer alive while it hangs in no tree; its selection and parent are
    // read now because the detach takes it away from them.
    KPTR<LAYER> keep(layer);
    const bool selected = layer->IsSelected();
    DNODE* parent = dynamic_cast<DNODE*>(layer->Parent());
    layer->Detach();
    LAYER* before = position > 1 ? GetLayer(position) : GetFirstLayer();
    if (before)
        before->AttachUndoable(layer, kAttachBefore);
    else
        (parent ? parent : GetRoot())->AttachUndoable(layer, kAttachLastChild);
    SetCurrentNode(layer);
    // Puts back the state read before the detach, so a move neither selects nor deselects the
    // layer; the count is taken after that.
    layer->SetSelected(selected);
    RecountSelection();
}

namespace {

std::vector<LAYER*> SelectedLayers(KGEN_DOC* document) {
    std::vector<LAYER*> layers;
    for (LAYER* layer = document->GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        if (layer->IsSelected())
            layers.push_back(layer);
    return layers;
}

// Several selected layers, or a selected layer that is not a field, move as layers.
bool JustifiesAsLayers(const std::vector<LAYER*>& selected) {
    return selected.size() > 1 || (selected.size() == 1 && !dynamic_cast<FIELD*>(selected.front()));
}

// The union starts from a default box, which is what an empty list returns.
DBOX UnionBox(const std::vector<LAYER*>& layers) {
    DBOX box;
    for (LAYER* layer : layers)
        box.Union(layer->GetBox());
    return box;
}

}  // namespace

// Returns 1 to 9 laid out like a numeric keypad, bottom left 1 and top right 9, or 0 when either
// axis matches nothing. Centre on both axes is row 4 plus column 2 minus 1, which is 5.
int KGEN_DOC::GetJustifyState() {
    const std::vector<LAYER*> selected = SelectedLayers(this);
    if (JustifiesAsLayers(selected)) {
        const DBOX box = UnionBox(selected), safe = SafeTitleBox();
        // Edges reached by adding a computed distance seldom compare exactly equal, hence the
        // small tolerance.
        auto same = [](double a, double b) { return std::fabs(a - b) < 1e-9; };
        // Edges are tested before the centre, so a selection exactly as wide as the safe area
        // reads as left, although right and centre match too.
        const int column = same(box.left, safe.left) ? 1 : same(box.right, safe.right) ? 3
                         : same(box.Center().x, safe.Center().x) ? 2 : 0;
        const int row = same(box.top, safe.top) ? 7 : same(box.bottom, safe.bottom) ? 1
                      : same(box.Center().y, safe.Center().y) ? 4 : 0;
        return column == 0 || row == 0 ? 0 : row + column - 1;
    }
    // With one selected field, or nothing selected, the state comes from the codes stored in the
    // text field and not from where its box lies.
    FIELD* field = GetTextField(0);
    if (!field)
        return 0;
    const int column = field->horizontal == kJustifyLeft ? 1 : field->horizontal == kJustifyRight ? 3
                     : field->horizontal == kJustifyCenter ? 2 : 0;
    const int row = field->vertical == kJustifyTop ? 7 : field->vertical == kJustifyBottom ? 1
                  : field->vertical == kJustifyCenter ? 4 : 0;
    return column == 0 || row == 0 ? 0 : row + column - 1;
}

// The selection moves as one block: a single distance is worked out from the union box and applied
// to every layer, so the gaps between them stay. A code other than the three handled on an axis
// gives a distance of 0 there.
void KGEN_DOC::JustifyLayers(int horizontal, int vertical) {
    const std::vector<LAYER*> selected = SelectedLayers(this);
    if (JustifiesAsLayers(selected)) {
        const DBOX box = UnionBox(selected), safe = SafeTitleBox();
        if (box.Width() == 0 || box.Height() == 0)
            return;
        // With the union's left edge at -5 and the safe left at -6.4, left justification gives dx
        // = -1.4.
        const double dx = horizontal == kJustifyLeft ? safe.left - box.left
                        : horizontal == kJustifyRight ? safe.right - box.right
                        : horizontal == kJustifyCenter ? safe.Center().x - box.Center().x : 0;
        const double dy = vertical == kJustifyTop ? safe.top - box.top
                        : vertical == kJustifyBottom ? safe.bottom - box.bottom
                        : vertical == kJustifyCenter ? safe.Center().y - box.Center().y : 0;
        for (LAYER* layer : selected) {
            // The field's own layer codes are turned off before the move, and even when the
            // distance is zero, so that the position comes from the move and not from a stored
            // code.
            if (auto* field = dynamic_cast<FIELD*>(layer))
                field->SetLayerJustify(kJustifyOff, kJustifyOff);
            if (dx != 0 || dy != 0)
                layer->MoveBox(dx, dy, 0, true);
        }
        return;
    }
    if (FIELD* field = GetTextField(0)) {
        field->SetJustify(horizontal, vertical);
        field->LayoutIfNeeded();
    }
}

// ---- A field's justification codes ----

void FIELD::SetJustify(int h, int v) {
    // Two codes are requests and are not stored: 10 keeps the present code of that axis, and 11
    // turns the axis off while holding the letters where they are. A plain kJustifyOff turns it
    // off without holding them.
    if (h == 10)
        h = horizontal;
    if (v == 10)
        v = vertical;
    bool freeze = false;
    if (h == 11) {
        // There is something to hold only if the axis had a code in force; with 11 on an axis
        // already off, this stays false.
        freeze = freeze || horizontal != kJustifyOff;
        h = kJustifyOff;
    } else if (h != kJustifyOff) {
        // A horizontal code drops the fixed advances of spacers, so their set widths no longer
        // take part in the row. This also happens when 10 has resolved to a code that is not off.
        for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
            if (letter->IsSpacer() && (letter->fixed_advance_x != 0 || letter->fixed_advance_y != 0)) {
                letter->SaveForUndo();
                letter->fixed_advance_x = letter->fixed_advance_y = 0;
            }
    }
    if (v == 11) {
        freeze = freeze || vertical != kJustifyOff;
        v = kJustifyOff;
    }
    if (freeze) {
        // The letters keep where the old codes put them, as their own offsets.
        LayoutIfNeeded();
        // Positions are copied out after a fresh layout and before the codes change, since the
        // reformat overwrites layout_x and layout_y.
        std::vector<std::pair<LETTER*, DPOINT>> placed;
        for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter())
            placed.emplace_back(letter, DPOINT{letter->layout_x, letter->layout_y});
        SaveForUndo();
        horizontal = std::uint8_t(h), vertical = std::uint8_t(v);
        Reformat();
        for (auto& [letter, at] : placed) {
            // The difference is added to the offset the letter already has. A letter at x 3.0
            // under the old codes and 1.0 under the new ones gets 2.0 more in tx. Letters that
            // stay put get no undo record.
            const double ox = at.x - letter->layout_x, oy = at.y - letter->layout_y;
            if (std::fabs(ox) > 1e-9 || std::fabs(oy) > 1e-9) {
                letter->SaveForUndo();
                letter->tx += ox, letter->ty += oy;
            }
        }
        Changed();
        return;
    }
    if (h == horizontal && v == vertical)
        return;
    SaveForUndo();
    horizontal = std::uint8_t(h), vertical = std::uint8_t(v);
    Changed();
}

// Sets the second pair of codes, apart from those SetJustify handles; 10 and 11 have no special
// meaning here. Equal codes leave no undo record.
void FIELD::SetLayerJustify(int h, int v) {
    if (h == horizontal2 && v == vertical2)
        return;
    SaveForUndo();
    horizontal2 = std::uint8_t(h), vertical2 = std::uint8_t(v);
    Changed();
}

// Returns the number of rows and, if asked, the box around the letters. A field without letters
// gives 0 rows and its own box.
int FIELD::MeasureRows(DBOX* extent) {
    if (!FirstLetter()) {
        if (extent)
            *extent = GetBox();
        return 0;
    }
    LayoutIfNeeded();
    DBOX box;
    int rows = 0;
    for (LETTER* letter = FirstLetter(); letter; letter = letter->NextLetter()) {
        const double size = letter->GetFont() ? letter->GetFont()->size : 0;
        // A letter's height is estimated from its font size, 0.8 above the baseline and 0.2 below:
        // size 10 at y 0 spans 8 to -2. Without a font the box is flat.
        box.Union(DBOX{letter->layout_x, letter->layout_y + size * 0.8, letter->layout_x + letter->glyph_width,
                       letter->layout_y - size * 0.2});
        // A letter that both ends a row and carries a row mark counts once.
        if (letter->EndsRow() || letter->HasRowMark())
            ++rows;
    }
    if (extent)
        *extent = box;
    return rows;
}

// ---- Counts for the reveal effect, and the background as a layer ----

int KGEN_DOC::LetterCount(bool all) {
    int count = 0;
    // Letters outside any field are left out even when blanks are asked for.
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at); letter && letter->GetField() && (all || !letter->IsBlank()))
            ++count;
    return count;
}

int KGEN_DOC::RowTotal() {
    int rows = 0;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            rows += field->GetRowCount();
    return rows;
}

int KGEN_DOC::WordCount() {
    int words = 0;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            for (LETTER* letter = field->FirstLetter(); letter;) {
                if (letter->IsBlank()) {
                    letter = letter->NextLetter();
                    continue;
                }
                ++words;
                // Jumps from the word's first letter past its last, so a word adds one however
                // long it is. The scan restarts in each field, so no word runs across two fields.
                letter = letter->WordEnd()->NextLetter();
            }
    return words;
}

bool KGEN_DOC::IsRowCentred() {
    LETTER* cursor = GetCursorLetter();
    LETTER* start = cursor ? cursor->RowStart() : nullptr;
    if (!start || start->Code() != 5)
        return false;
    LETTER* next = start->NextLetter();
    // A centring start letter alone is not enough: a following letter that is not a break must
    // have no horizontal offset of its own.
    return !next || next->IsBreakChar() || next->tx == 0;
}

// Swaps the background for plain black and puts the old shader on a full-screen rectangle. It does
// nothing for a background mode other than 0 or for a literal texture.
void KGEN_DOC::BackgroundToLayer() {
    SHADER* background = GetBackgroundShader();
    if (!background || GetBackgroundMode() != 0 || !GetRoot())
        return;
    if (auto* texture = dynamic_cast<TEXTURE*>(background); texture && texture->IsLiteral())
        return;
    // The old shader is held here because the background gives it up below, before the new face
    // takes it.
    KPTR<SHADER> old(background);
    SaveBackgroundShaderForUndo(this);
    SetBackgroundShader(new KCOLOR(0xFF000000u), 1);
    auto* look = new LOOK;
    KPTR<LOOK> keep_look(look);
    look->InsertDetail(new FACE(old.get(), 10.0, 0.0, kExportThis, 0), 0);
    const ScreenBox& screen = GetScreenBox();
    auto* layer = new RECTANGLE(new FBOX(screen.left, screen.top, screen.right, screen.bottom), look, new TFORM, 0, 1, 0,
                                nullptr);
    // The rectangle is built in screen coordinates, so its origin is moved to the middle of the
    // screen afterwards.
    layer->MoveOrigin((screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2, 0, false);
    GetRoot()->AttachUndoable(layer, kAttachLastChild);
    SelectAll(0);
    SetCurrentNode(layer);
    layer->SetSelected(true);
    RecountSelection();
}

void KGEN_DOC::LayoutStep() {
    // Nodes are refreshed before the box is read, so changes they add to it go out in this step.
    // The box is emptied only after the views have been handed its address.
    RefreshNodes();
    if (_redraw.Width() == 0 || _redraw.Height() == 0)
        return;
    RequestRedraw(0);
    ++_display_serial;
    // Each view adds the changed box (the hint) to its dirty area.
    UpdateAllViews(nullptr, kHintChangedBox, &_redraw);
    _redraw = DBOX{};
}

// Refreshing first means that whatever the refresh adds to the box is dropped too, and no view is
// told.
void KGEN_DOC::ClearChangedBox() {
    RefreshNodes();
    _redraw = DBOX{};
    redraw_level = 0;
}

// Works only on the active document while it is blank. Either argument may be null, which leaves
// that part of the style alone.
void KGEN_DOC::ApplyFontToBlank(FONT* font, LOOK* look) {
    if (this != ActiveGraphicDoc() || !IsBlank())
        return;
    FIELD* field = GetTextField(0);
    if (!field)
        return;
    auto restyle = [&](DNODE* node, FONT* own) {
        // The same font, or one equal to it, is skipped so that it makes no undo record. Otherwise
        // the field and the letter each get their own duplicate.
        if (font && own != font && !(own && own->IsEqual(font))) {
            node->SaveForUndo();
            if (auto* letter = dynamic_cast<LETTER*>(node))
                letter->SetFont(static_cast<FONT*>(font->Duplicate()));
            else
                field->SetFont(static_cast<FONT*>(font->Duplicate()));
            node->Changed();
        }
        if (look)
            node->SetLook(look);
    };
    restyle(field, field->GetFont());
    if (LETTER* first = field->FirstLetter())
        restyle(first, first->GetFont());
    field->MarkForLayout();
    field->LayoutIfNeeded();
    if (STYLE_DOC* style = GetStyleDoc(false))
        style->Refresh();
}

namespace {

// The texts of a layer as the user's language has them; without a translation table a text
// stays as it is.
std::string (*g_translate)(const std::string&) = [](const std::string& text) { return text; };

// Compares the whole text without regard to case; a text that merely contains the name does not
// match. The cast matters because std::tolower is undefined for negative char values.
bool IsProductName(const std::string& text) {
    std::string lower;
    for (char c : text)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == "talverne framewell";
}

}  // namespace

void SetTextTranslator(std::string (*translate)(const std::string&)) {
    // Null brings back the pass-through, so g_translate can be called without a test.
    g_translate = translate ? translate : [](const std::string& text) { return text; };
}

bool KGEN_DOC::TranslateLayerTexts() {
    bool changed = false;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false)) {
        auto* field = dynamic_cast<FIELD*>(at);
        // The exact type is compared, so classes derived from FIELD keep their text.
        if (!field || typeid(*field) != typeid(FIELD))
            continue;
        const int rows = field->CountRows();
        int replaced = 0;
        for (int row = 0; row < rows; ++row) {
            const std::string text = field->GetRowText(row);
            if (text.empty() || IsProductName(text))
                continue;
            const std::string translated = g_translate(text);
            if (translated != text) {
                field->SetRowText(row, translated);
                ++replaced;
                changed = true;
            }
        }
        // If some row was not replaced, the field's text is tried as a whole, which catches an
        // entry that spans rows. With 2 of 3 rows replaced, the text looked up is read after those
        // replacements. Empty rows and the product name count as not replaced.
        if (replaced < rows) {
            const std::string text = field->GetHostText();
            if (!text.empty() && !IsProductName(text)) {
                const std::string translated = g_translate(text);
                if (translated != text) {
                    field->SetText(translated);
                    changed = true;
                }
            }
        }
    }
    return changed;
}

// ---- Style edits as statements ----

void RunLayerEdit(const std::string& parameters) { k_execute_learned(("layer_edit " + parameters).c_str()); }
// The parameters are appended as they are, so the caller supplies them in statement syntax. The
// joined string lives until the call returns, which keeps c_str() valid.
void RunFontEdit(const std::string& parameters) { k_execute_learned(("font_edit " + parameters).c_str()); }
void RunLookEdit(const std::string& parameters) { k_execute_learned(("look_edit " + parameters).c_str()); }

namespace {

void justify_text(std::int32_t horizontal, std::int32_t vertical) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    FIELD* current = document->GetTextField(0);
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at); field && field->IsSelected()) {
            field->SetJustify(horizontal, vertical);
            field->LayoutIfNeeded();
        }
    // The current field is handled here only when it is not selected, so the loop and this branch
    // do not both justify it.
    if (current && !current->IsSelected()) {
        current->SetJustify(horizontal, vertical);
        current->LayoutIfNeeded();
    }
}

// With one selected field or none selected, JustifyLayers passes the codes on to SetJustify, where
// 10 and 11 have their special meaning.
void justify_layer(std::int32_t horizontal, std::int32_t vertical) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->JustifyLayers(horizontal, vertical);
}

void layer_select(std::int32_t which, std::int32_t number) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    LAYER* current = document->GetCurrentLayer();
    LAYER* chosen = nullptr;
    switch (which) {
    // The number is tested because GetLayer would turn 0 or less into the first layer.
    case 0: chosen = number >= 1 ? document->GetLayer(number) : nullptr; break;
    case 1: chosen = current ? FindNextLayer(current, false) : document->GetFirstLayer(); break;
    case 2:
        if (!current) {
            chosen = document->GetLayer(document->GetLayerCount());
        } else {
            const int position = document->GetLayerPosition(current);
            // At the first layer there is no previous one; asking for position 0 would return the
            // first layer again.
            chosen = position > 1 ? document->GetLayer(position - 1) : nullptr;
        }
        break;
    case 3: chosen = document->GetFirstLayer(); break;
    case 4: chosen = document->GetLayer(document->GetLayerCount()); break;
    default: break;
    }
    // Stepping beyond either end, or an unknown code, stops here, before anything is recorded or
    // deselected.
    if (!chosen)
        return;
    RecordSelection();
    RecordCursor();
    // With mark_more on, the choice adds to the selection, and choosing a selected layer takes it
    // out again. That layer still becomes the current one.
    const bool toggle_off = document->mark_more && chosen->IsSelected();
    if (!document->mark_more)
        document->SelectAll(0);
    document->SetCurrentNode(chosen);
    chosen->SetSelected(!toggle_off);
    // A menu-button group is selected as one.
    if (KOBJ* group = chosen->GetButtonInfo())
        for (LAYER* layer = document->GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
            if (layer != chosen && layer->GetButtonInfo() == group)
                layer->SetSelected(!toggle_off);
    document->RecountSelection();
}

void layer_position(std::int32_t command, std::int32_t number) {
    KGEN_DOC* document = ActiveGraphicDoc();
    LAYER* layer = document ? document->GetCurrentLayer() : nullptr;
    if (!layer)
        return;
    const int position = document->GetLayerPosition(layer), count = document->GetLayerCount();
    int target = position;
    switch (command) {
    case 5: target = number; break;
    // From the first place this gives 0, and from the last the next case gives count + 1.
    // MoveLayerTo takes these as first and last, so the order stays the same.
    case 6: target = position - 1; break;
    case 7: target = position + 1; break;
    case 8: target = 1; break;
    case 9: target = count; break;
    default: return;
    }
    if (target == position)
        return;
    // The layer is taken out first, so a later place counts without it.
    document->MoveLayerTo(layer, target);
}

void layer_delete() {
    KGEN_DOC* document = ActiveGraphicDoc();
    LAYER* layer = document ? document->GetCurrentLayer() : nullptr;
    if (!layer)
        return;
    // Holds the layer through the recount and the redraw, after the tree has let go of it.
    KPTR<LAYER> keep(layer);
    layer->Detach();
    document->RecountSelection();
    document->RefreshViews();
}

void bgd_to_layer() {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->BackgroundToLayer();
}

}  // namespace

// The handlers are local to this file, so statements reach them through the names given here; a
// name must match what the statements use.
void InstallLayerCommands() {
    InstallHandler<&bgd_to_layer>("bgd_to_layer");
    InstallHandler<&justify_text>("justify_text");
    InstallHandler<&justify_layer>("justify_layer");
    InstallHandler<&layer_select>("layer_select");
    InstallHandler<&layer_position>("layer_position");
    InstallHandler<&layer_delete>("layer_delete");
}

}  // namespace fw::titler
