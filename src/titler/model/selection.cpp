// The graphic document's selection: the `select` kinds, runs of letters, the selected text and
// operations applied to every selected node; the deletion of text; the field that editing
// applies to and the node under a point.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/object/utf.h"
#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kval.h"
#include "titler/klang/sysvar.h"
#include "titler/model/font.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/marker.h"
#include "titler/model/style_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"

namespace fw::titler {

namespace {

// The step to the next node is taken from the current one after f returns, so f must not detach
// the node it is given. Callers that remove nodes gather them into a list first, as
// ApplyToSelection does. The walk starts at the root itself, so callers that must leave it out
// test for ROOT.
template <class F>
void ForEachNode(KGEN_DOC* document, F&& f) {
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at))
            f(node);
}

// Both ends count. If last does not follow first among its siblings, the walk goes on to the end
// of the sibling list, and a null first gives true. The cast relies on the run's siblings being
// DNODEs.
bool AllSelected(DNODE* first, DNODE* last) {
    for (KNODE* at = first; at; at = at->Next()) {
        if (!static_cast<DNODE*>(at)->IsSelected())
            return false;
        if (at == last)
            break;
    }
    return true;
}

}  // namespace

// ---- Selection ----

void KGEN_DOC::SelectByKind(int kind) {
    // Kinds that name a place add to what is already selected, except the row, row end, tab end
    // and field kinds, which go through ToggleRun and can also clear. Callers that want exactly
    // one kind selected therefore clear first, as ApplyToSelection does.
    RecordDocModified(this);
    FIELD* field = GetTextField(0);
    LETTER* cursor = field ? field->GetCursorLetter() : nullptr;
    switch (kind) {
    case kSelectLetter:
    case kSelectNode:
    case kSelectCursorLetter:
        // The condition groups as (cursor-letter kind and a cursor exists) ? cursor : current
        // node, so the cursor-letter kind falls back to the current node when the field has no
        // cursor letter.
        if (DNODE* node = kind == kSelectCursorLetter && cursor ? cursor : CurrentNode())
            node->SetSelected(true);
        break;
    case kSelectWord:
        // The word is found by moving the real cursor to its two ends and reading the letter at
        // each. The end letter is the one after the word, so the run stops at its predecessor.
        // When both moves land on the same letter there is no word and nothing is selected. The
        // cursor stays at the word end.
        if (cursor) {
            TextCursor(kCursorWordBegin, 0, 0, false, false);
            LETTER* taken = GetCursorLetter();
            TextCursor(kCursorWordEnd, 0, 0, false, false);
            LETTER* end = GetCursorLetter();
            if (taken && end && taken != end)
                SetRunSelected(taken, end->PrevLetter(), true);
        }
        break;
    case kSelectRow:
        if (cursor)
            ToggleRun(cursor->RowStart(), cursor->RowEnd());
        break;
    case kSelectRowEnd:
        if (cursor)
            ToggleRun(cursor, cursor->RowEnd(true));
        break;
    case kSelectTabEnd:
        if (cursor) {
            LETTER* end = cursor->RowEnd(true);
            LETTER* last = cursor;
            // The walk stops before the next spacer or at the row end. With "ab", a tab, then "cd"
            // and the cursor on a, the run is a to b.
            while (last != end && last->NextLetter() && !last->NextLetter()->IsSpacer())
                last = last->NextLetter();
            // A spacer that is itself the row end still belongs to the last tab field of the row,
            // so the run is stretched by that one letter to take it in.
            if (last != end && last->NextLetter() == end)
                last = end;
            ToggleRun(cursor, last);
        }
        break;
    case kSelectField:
        if (field && field->FirstLetter())
            ToggleRun(field->FirstLetter(), field->LastLetter());
        break;
    case kSelectAll:
        SelectAll(1);
        break;
    case kSelectLetters:
        if (field)
            for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
                letter->SetSelected(true);
        break;
    case kSelectLayers:
        ForEachNode(this, [](DNODE* node) {
            if (dynamic_cast<LAYER*>(node))
                node->SetSelected(true);
        });
        break;
    case kSelectClear:
        SelectAll(0);
        break;
    case kSelectFont:
    case kSelectLook:
    case kSelectStyle:
        SelectByStyle(kind);
        break;
    case kSelectMore:
        mark_more = 1;
        break;
    case kSelectNoMore:
        mark_more = 0;
        break;
    default:
        // A kind not handled here returns without a recount, leaving the count and the views as
        // they were.
        return;
    }
    // The cases above set flags on nodes directly, so the stored count is brought back in line
    // here, which also asks for a redraw.
    RecountSelection();
}

// Clearing relies on selection_count: at zero it returns without looking at any node. Code that
// sets flags directly must therefore recount before a later clear can be relied on. The walk
// starts at the root's first child, so the root's own flag is not touched.
void KGEN_DOC::SelectAll(int flag) {
    if (flag == 0 && selection_count == 0)
        return;
    for (KNODE* at = GetRoot() ? GetRoot()->FirstChild() : nullptr; at; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at))
            node->SetSelected(flag != 0);
    if (flag == 0) {
        mark_more = 0;
        SetSelectionCount(0);
    } else {
        RecountSelection();
    }
}

// The kind is used as a character: '"' compares the font, '#' the look and '$' both. A null slot
// drops its comparison. Matching letters are added to the selection, and the others keep the state
// they had.
void KGEN_DOC::SelectByStyle(int character) {
    STYLE_DOC* style = GetStyleDoc(false);
    FONT* font = style && (character == '"' || character == '$') ? style->FontSlot() : nullptr;
    LOOK* look = style && (character == '#' || character == '$') ? style->LookSlot() : nullptr;
    ForEachNode(this, [&](DNODE* node) {
        auto* letter = dynamic_cast<LETTER*>(node);
        if (!letter)
            return;
        if (font && !(letter->GetFont() && letter->GetFont()->IsEqual(font)))
            return;
        // The same object matches at once, otherwise the contents are compared. A letter with no
        // look of its own does not match a look that is being sought.
        LOOK* own = letter->GetLook(false);
        if (look && !(own == look || (own && own->IsEqual(look))))
            return;
        letter->SetSelected(true);
    });
}

// A run that is partly selected becomes wholly selected, and is cleared only if it was complete.
// With two of three letters selected the first call selects the third, and a second call clears
// the three. The count is not updated here, so the caller has to recount.
void KGEN_DOC::ToggleRun(DNODE* first, DNODE* last) {
    if (!first)
        return;
    SetRunSelected(first, last, !AllSelected(first, last));
}

// Both ends are included. As in AllSelected, a last that does not follow first lets the run go on
// to the final sibling, so callers must pass the two in order.
void KGEN_DOC::SetRunSelected(DNODE* first, DNODE* last, bool flag) {
    for (KNODE* at = first; at; at = at->Next()) {
        static_cast<DNODE*>(at)->SetSelected(flag);
        if (at == last)
            break;
    }
}

// The two nodes may come in either order. The flags refer to their order along the run, not to the
// order of the arguments, so a drag to the left and one to the right treat the ends alike.
void KGEN_DOC::SelectRange(DNODE* from, DNODE* to, bool include_later, bool exclude_earlier) {
    if (!from || !to)
        return;
    // A single node is a range of its own only when neither end is left out.
    if (from == to) {
        if (include_later && !exclude_earlier)
            ToggleRun(from, to);
        return;
    }
    // Order the two along their run.
    DNODE* earlier = nullptr;
    DNODE* later = nullptr;
    // Walks forward from one node looking for the other, then the reverse. If neither walk meets
    // its target the two are not siblings, and nothing is selected.
    for (KNODE* at = from; at; at = at->Next())
        if (at == to) {
            earlier = from, later = to;
            break;
        }
    if (!earlier)
        for (KNODE* at = to; at; at = at->Next())
            if (at == from) {
                earlier = to, later = from;
                break;
            }
    if (!earlier)
        return;
    // For siblings A B C D with ends A and D, leaving out the later end gives A to C, and leaving
    // out the earlier gives B to D. With neighbours A and B and both ends left out, first is B and
    // last is A. The test below catches that, since ToggleRun would otherwise run from B to the
    // last sibling.
    DNODE* first = exclude_earlier ? static_cast<DNODE*>(earlier->Next()) : earlier;
    DNODE* last = include_later ? later : static_cast<DNODE*>(later->Previous());
    if (!first || !last)
        return;
    // An empty range (the later end left out right after the earlier one).
    if (!include_later && first == later)
        return;
    ToggleRun(first, last);
}

// A count of zero also ends mark-more mode, so that mode does not outlive the selection it adds
// to. The changed flag is raised even if the count is the same as before, because different nodes
// may now make it up.
void KGEN_DOC::SetSelectionCount(int count) {
    selection_count = count;
    if (count == 0)
        mark_more = 0;
    selection_changed = 1;
    RequestRedraw(1);
}

// The root is left out of the count even if its flag is set, so HasSelection and the count
// describe content nodes.
void KGEN_DOC::RecountSelection() {
    int count = 0;
    ForEachNode(this, [&](DNODE* node) {
        if (node->IsSelected() && !dynamic_cast<ROOT*>(node))
            ++count;
    });
    SetSelectionCount(count);
}

// First means first in tree order, so a selected field is found before its letters. Unlike the
// count, this search does not pass over a selected root.
DNODE* KGEN_DOC::GetFirstSelected() {
    DNODE* found = nullptr;
    for (KNODE* at = GetRoot(); at && !found; at = KNODE::NextInOrder(at, false))
        if (auto* node = dynamic_cast<DNODE*>(at); node && node->IsSelected())
            found = node;
    return found;
}

// Each selected node overwrites the one before it, so the whole tree is walked and the last in
// tree order remains. Null if nothing is selected.
DNODE* KGEN_DOC::GetLastSelected() {
    DNODE* found = nullptr;
    ForEachNode(this, [&](DNODE* node) {
        if (node->IsSelected())
            found = node;
    });
    return found;
}

// Letters that belong to no field are ignored, and a document with no field letters gives true.
bool KGEN_DOC::AllLettersSelected() {
    bool all = true;
    ForEachNode(this, [&](DNODE* node) {
        if (auto* letter = dynamic_cast<LETTER*>(node); letter && letter->GetField() && !letter->IsSelected())
            all = false;
    });
    return all;
}

// A field whose letters are all selected takes the font and look of its first letter, so the
// field's own style follows a change made to its whole text. One unselected letter, or an empty
// field, leaves the field as it is. Looking at the first letter is enough after
// ApplyStyleToSelection, which has just given the letters the same style.
void KGEN_DOC::SyncFieldStyles() {
    ForEachNode(this, [](DNODE* node) {
        auto* field = dynamic_cast<FIELD*>(node);
        LETTER* first = field ? field->FirstLetter() : nullptr;
        if (!first)
            return;
        for (LETTER* letter = first; letter; letter = letter->NextLetter())
            if (!letter->IsSelected())
                return;
        // Compares the objects, not their contents: an equal font held in another object is still
        // taken over.
        if (first->GetFont() != field->GetFont()) {
            field->SaveForUndo();
            field->SetFont(first->GetFont());
        }
        if (first->GetLook(false) != field->GetLook(false))
            field->SetLook(first->GetLook(false));
    });
}

// Gathers text from the first selected letter onwards in tree order, crossing into later fields
// unless same_field is set. If the first selected node is not a letter, such as a selected field,
// the text is empty and both outputs are null.
std::u16string KGEN_DOC::SelectedText(bool same_field, LETTER** first_out, LETTER** last_out) {
    std::u16string text;
    auto* first = dynamic_cast<LETTER*>(GetFirstSelected());
    LETTER* last = nullptr;
    if (first) {
        FIELD* field = first->GetField();
        for (LETTER* letter = first; letter; letter = letter->NextLetterInTree()) {
            if (same_field && letter->GetField() != field)
                break;
            // Unselected letters are passed over rather than ending the text, so separate runs are
            // joined with nothing between them.
            if (!letter->IsSelected())
                continue;
            last = letter;
            const std::uint16_t code = letter->Code();
            // The tab test must come first, since a tab-like letter may have a code that is not a
            // tab character. Other blanks become a plain space, except codes 9 and 10, which are
            // kept. A letter a, a tab-like letter, a blank and a b give a, tab, space, b.
            if (letter->IsTabLike())
                text += u'\t';
            else if (letter->IsBlank() && code != 9 && code != 10)
                text += u' ';
            else
                text += char16_t(code);
        }
    }
    if (first_out)
        *first_out = first;
    if (last_out)
        *last_out = last;
    return text;
}

bool KGEN_DOC::CurrentLayerIsUnselectedField() {
    auto* field = dynamic_cast<FIELD*>(GetCurrentLayer());
    return field && !field->IsSelected();
}

DBOX KGEN_DOC::CurrentSelectionBox() {
    LAYER* layer = GetCurrentLayer();
    if (!layer)
        return {};
    // The layer's box is the starting value. A field that is not selected as a whole hands it to
    // GetSelectionBox, so the answer can describe the selected letters instead of the field.
    DBOX box = layer->GetBox();
    if (auto* field = dynamic_cast<FIELD*>(layer); field && !field->IsSelected())
        field->GetSelectionBox(&box, false);
    return box;
}

// Three scopes work on the present selection. Any other scope is a SelectByKind kind: it replaces
// the selection for the length of the call, and the earlier selection is not restored afterwards.
void KGEN_DOC::ApplyToSelection(int scope, const std::function<void(DNODE*)>& operation) {
    const bool temporary = scope != kSelectSelected && scope != kScopeWithChildren && scope != kScopeChildrenOnly;
    if (temporary) {
        // Clearing first matters because several kinds toggle. If the cursor row were already
        // selected, selecting it by row would clear it and the operation would find no nodes.
        SelectAll(0);
        SelectByKind(scope);
    }
    const int saved_more = mark_more;
    mark_more = 1;
    // Nodes are gathered before anything is run, so the operation may detach them without
    // upsetting the tree walk. The counted pointers keep detached nodes alive until the list goes.
    std::vector<KPTR<DNODE>> nodes;
    // Unselected direct children of selected parents come first, then the selected nodes. One pass
    // takes unselected nodes and the other selected ones, so no node is handled twice. For a
    // selected field F with letters a and b, of which b is selected, the order is a, F, b.
    if (scope == kScopeWithChildren || scope == kScopeChildrenOnly)
        ForEachNode(this, [&](DNODE* node) {
            auto* parent = dynamic_cast<DNODE*>(node->Parent());
            if (!node->IsSelected() && parent && parent->IsSelected())
                nodes.emplace_back(node);
        });
    if (scope != kScopeChildrenOnly)
        ForEachNode(this, [&](DNODE* node) {
            if (node->IsSelected() && !dynamic_cast<ROOT*>(node))
                nodes.emplace_back(node);
        });
    KPTR<DNODE> current(CurrentNode());
    for (KPTR<DNODE>& node : nodes)
        operation(node.get());
    // The operation may have moved the current node or removed it from the document, so it is
    // restored only if the document still owns it. Clearing _current first keeps SetCurrentNode
    // from finding the node already in place.
    if (!nodes.empty() && current && OwnsNode(current.get())) {
        _current = nullptr;
        SetCurrentNode(current.get());
    }
    mark_more = saved_more;
    if (temporary)
        SelectAll(0);
    RefreshViews();
}

// Like ApplyToSelection, but a selected field stands for its letters: the operation runs once on
// the field and not on the letters inside it. Any scope other than the present selection is passed
// to SelectByKind and cleared afterwards.
void KGEN_DOC::ApplyToSelectedFields(int scope, const std::function<void(DNODE*)>& operation) {
    if (scope != kSelectSelected) {
        SelectAll(0);
        SelectByKind(scope);
    }
    std::vector<KPTR<DNODE>> nodes;
    bool in_selected_field = false;
    ForEachNode(this, [&](DNODE* node) {
        // Each layer met resets the flag, and the letters that follow it in tree order are judged
        // by it. This relies on a field being visited before its letters.
        if (dynamic_cast<LAYER*>(node))
            in_selected_field = dynamic_cast<FIELD*>(node) && node->IsSelected();
        if (!node->IsSelected() || dynamic_cast<ROOT*>(node))
            return;
        if (dynamic_cast<LETTER*>(node) && in_selected_field)
            return;
        nodes.emplace_back(node);
    });
    for (KPTR<DNODE>& node : nodes) {
        // Fields are saved for undo here, before the operation changes them. For other nodes that
        // is left to the operation.
        if (auto* field = dynamic_cast<FIELD*>(node.get()))
            field->SaveForUndo();
        operation(node.get());
    }
    if (scope != kSelectSelected)
        SelectAll(0);
    RefreshViews();
}

void KGEN_DOC::ApplyStyleToSelection(FONT* font, LOOK* look, int flag) {
    if (!HasSelection() || (!font && !look))
        return;
    // Children are included so that selecting a field restyles its letters as well. The field sync
    // must come after, because it reads the style the letters have just been given.
    ApplyToSelection(kScopeWithChildren, [&](DNODE* node) { node->SetStyle(font, look, flag); });
    SyncFieldStyles();
}

// ---- Fields, layers and the cursor ----

FIELD* KGEN_DOC::GetTextField(int flags) {
    // The field is looked for in this order: the one holding the cursor letter, the cursor node
    // itself, the next field after it in tree order, the first field of the document, and last a
    // new one if creating is allowed. With no flags the call neither creates a field nor moves the
    // cursor, and may return null.
    DNODE* cursor = CursorNode();
    if (auto* letter = dynamic_cast<LETTER*>(cursor))
        if (FIELD* field = letter->GetField()) {
            if (flags & kTextFieldCursor)
                if (field->GetCursorLetter() != letter)
                    field->SetCursorLetter(letter);
            return field;
        }
    // The flags build on each other: asking for a cursor implies creating, and creating implies
    // starting from the root. The tests must stay in this order for the first to reach the last.
    if (flags & kTextFieldCursor)
        flags |= kTextFieldCreate;
    if (flags & kTextFieldCreate)
        flags |= kTextFieldRoot;
    if ((flags & kTextFieldRoot) && !cursor)
        cursor = GetRoot();
    FIELD* field = dynamic_cast<FIELD*>(cursor);
    if (!field && cursor)
        for (KNODE* at = KNODE::NextInOrder(cursor, false); at && !field; at = KNODE::NextInOrder(at, false))
            field = dynamic_cast<FIELD*>(at);
    if (!field)
        field = GetFieldByIndex(1);
    if (!field) {
        if (!(flags & kTextFieldCreate) || !GetRoot())
            return nullptr;
        field = new FIELD;
        FONT* font = GetStyleDoc()->GetFont();
        const ScreenBox& screen = GetScreenBox();
        const double cx = (screen.left + screen.right) / 2, cy = (screen.top + screen.bottom) / 2;
        // The new box is a square the size of the style font, centred on the screen. Without a
        // font, a screen height of 6 gives a box of 1 by 1, from half a unit left of the centre to
        // half a unit right of it.
        const double w = font ? font->size : ScreenHeight() / 6, h = w;
        field->SetFbox(new FBOX(cx - w / 2, cy + h / 2, cx + w / 2, cy - h / 2));
        field->SetTform(new TFORM);
        // The style's font is duplicated, so the field does not hold the style document's own
        // object.
        field->SetFont(font ? static_cast<FONT*>(font->Duplicate()) : new FONT("Arial", ScreenHeight() / 6));
        field->horizontal = field->horizontal2 = kJustifyCenter;
        // It grows in width as it is typed into, and growing in width does not wrap.
        field->auto_size = kGrowWidth;
        field->wordwrap = 0;
        field->MoveOrigin(cx, cy, 0, false);
        GetRoot()->AttachUndoable(field, kAttachFirstChild);
    }
    if (flags & kTextFieldCursor) {
        // The remembered cursor letter is used only if it still belongs to this field. Otherwise
        // the cursor goes to the first letter, and an empty field is given an initial letter to
        // carry it.
        LETTER* letter = field->GetCursorLetter();
        if (!letter || letter->GetField() != field)
            letter = field->FirstLetter() ? field->FirstLetter() : field->MakeInitialLetter(false);
        if (letter)
            letter->MakeCursor(false);
    }
    return field;
}

// The index starts at 1 and follows tree order. Zero, a negative index or one past the last field
// gives null.
FIELD* KGEN_DOC::GetFieldByIndex(int index) {
    int n = 0;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at); field && ++n == index)
            return field;
    return nullptr;
}

// Climbs from the current node, which counts itself, so a current letter yields the layer that
// holds it.
LAYER* KGEN_DOC::GetCurrentLayer() const {
    for (KNODE* at = CurrentNode(); at; at = at->Parent())
        if (auto* layer = dynamic_cast<LAYER*>(at))
            return layer;
    return nullptr;
}

LAYER* KGEN_DOC::GetFirstLayer() {
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* layer = dynamic_cast<LAYER*>(at))
            return layer;
    return nullptr;
}

// Repairs the field's cursor letter as it reads it. If none is remembered, or it has left the
// field, the current node is taken when it lies in this field, otherwise the field's last letter,
// and the choice is stored for later calls.
LETTER* KGEN_DOC::GetCursorLetter() {
    FIELD* field = GetTextField(0);
    if (!field)
        return nullptr;
    LETTER* letter = field->GetCursorLetter();
    if (!letter || letter->GetField() != field) {
        letter = dynamic_cast<LETTER*>(CurrentNode());
        if (!letter || letter->GetField() != field)
            letter = field->LastLetter(true);
        field->SetCursorLetter(letter);
    }
    return letter;
}

void KGEN_DOC::RefreshNodes() {
    ForEachNode(this, [](DNODE* node) {
        if (auto* field = dynamic_cast<FIELD*>(node))
            field->LayoutIfNeeded();
    });
}

DPOINT KGEN_DOC::GetCursorPosition() {
    FIELD* field = GetTextField(0);
    LETTER* letter = field ? field->GetCursorLetter() : nullptr;
    if (!letter)
        return {};
    // The letter's layout position is read next, so a pending layout has to be done first or the
    // cursor would be placed by old positions.
    field->LayoutIfNeeded();
    DPOINT point{letter->layout_x + letter->tx, letter->layout_y + letter->ty};
    // In vertical text the offset runs downwards. As y grows upwards, it is subtracted.
    if (field->IsVertical())
        point.y -= field->GetCursorOffset();
    else
        point.x += field->GetCursorOffset();
    return field->GetGlobalMatrix().Apply(point);
}

DPOINT KGEN_DOC::GetCursorPixel() {
    const DPOINT point = GetCursorPosition();
    const ScreenBox& screen = GetScreenBox();
    const double width = frame_format.Width(), height = frame_format.Height();
    // A screen box with no width or height would divide by zero, so the origin is returned.
    if (screen.right == screen.left || screen.top == screen.bottom)
        return {};
    // Pixels count down from the top, so y is turned over. With a screen from -4 to 4 across and 3
    // to -3 down, and a frame of 800 by 600, the point (1, 2) gives x = 5 * 800 / 8 = 500 and y =
    // 1 * 600 / 6 = 100.
    return {(point.x - screen.left) * width / (screen.right - screen.left),
            (screen.top - point.y) * height / (screen.top - screen.bottom)};
}

// One walk from start through stop, both included, keeps three candidates: the best direct hit,
// the nearest letter that is close, and the nearest other miss. They are preferred in that order.
// A null start means the root, and a null stop means the end of the tree. With exact set the third
// is not kept, but a close letter can still be returned.
DNODE* KGEN_DOC::HitTestNode(DPOINT point, DNODE* start, DNODE* stop, bool exact, bool letters_only) {
    // Every candidate must come nearer than a thousand frame heights.
    const double limit = 1000 * ScreenHeight();
    DNODE* best_on = nullptr;
    double best_on_distance = limit;
    bool letter_on = false;
    LETTER* best_near_letter = nullptr;
    double best_near_letter_distance = limit;
    DNODE* best_near = nullptr;
    double best_near_distance = limit;
    const bool scrolling = IsRoll() || (RollFlags() & kCrawlFlag);
    KNODE* from = start ? start : GetRoot();
    for (KNODE* at = from; at; at = KNODE::NextInOrder(at, false)) {
        auto* node = dynamic_cast<DNODE*>(at);
        if (node && !dynamic_cast<ROOT*>(node)) {
            auto* letter = dynamic_cast<LETTER*>(node);
            // A letter is judged by its parent's lock, any other node by its own, so the contents
            // of a locked layer cannot be hit.
            auto* layer = dynamic_cast<LAYER*>(letter ? node->Parent() : node);
            bool skip = (layer && layer->GetLock()) || (letters_only && !letter);
            // The point is taken into the field's own space to be compared with its box, which
            // keeps letters outside the box from being hit. Scrolling pages skip this test. If the
            // matrix has no inverse the letter stays a candidate.
            if (letter && !skip && !scrolling) {
                FIELD* field = letter->GetField();
                MAT4 inverse;
                if (field && field->GetGlobalMatrix().Inverse(&inverse)) {
                    const DPOINT p = inverse.Apply(point);
                    const DBOX b = field->GetBox();
                    skip = !(p.x >= b.left && p.x <= b.right && p.y >= b.bottom && p.y <= b.top);
                }
            }
            if (!skip) {
                double distance = 0, near_distance = 0;
                if (node->HitTest(point, &distance)) {
                    // A letter beats every other node; once one is found only a nearer letter
                    // replaces it.
                    if (letter && !letter_on) {
                        // The first letter is measured against the limit, not the best distance so
                        // far. With a layer hit at 2, a letter at 5 still takes over. After that a
                        // letter at 3 replaces it, while a layer at 1 does not.
                        if (distance < limit)
                            best_on = node, best_on_distance = distance, letter_on = true;
                    } else if ((letter || !letter_on) && distance < best_on_distance) {
                        // On equal distances the node met first in tree order stays.
                        best_on = node, best_on_distance = distance;
                    }
                } else if (node->HitTestNear(point, &near_distance)) {
                    if (letter && near_distance < best_near_letter_distance) {
                        // An invisible letter is replaced by the next visible one in its field,
                        // but is still ranked by its own distance. If no visible letter follows,
                        // it is dropped.
                        LETTER* visible = letter;
                        while (visible && !visible->Visible())
                            visible = visible->NextLetter();
                        if (visible)
                            best_near_letter = visible, best_near_letter_distance = near_distance;
                    }
                } else if (!exact && distance < best_near_distance) {
                    // This ranks by the distance HitTest left behind when it missed, not by the
                    // one from HitTestNear.
                    best_near = node, best_near_distance = distance;
                }
            }
        }
        if (at == stop)
            break;
    }
    if (best_on) {
        auto* letter = dynamic_cast<LETTER*>(best_on);
        // With the I-beam pointer a point past the middle of a letter means the gap after it, so
        // the next letter is returned. The last letter has no next and is returned itself.
        if (letter && letter->Visible() && GetMarkerPreferences().ibeam && letter->IsAfterMidpoint(point) && letter->NextLetter())
            return letter->NextLetter();
        return best_on;
    }
    return best_near_letter ? best_near_letter : best_near;
}

LETTER* KGEN_DOC::HitTestLetter(DPOINT point, DNODE* start, DNODE* stop, bool exact) {
    return dynamic_cast<LETTER*>(HitTestNode(point, start, stop, exact, true));
}

void KGEN_DOC::RefreshViews() { RequestRedraw(2); }

FIELD* CurrentTextField() {
    KGEN_DOC* document = ActiveGraphicDoc();
    return document ? document->GetTextField(0) : nullptr;
}

// With create set, the cursor flag is used, which both makes a field if there is none and puts the
// cursor in it. Null is still possible when no graphic document is active.
FIELD* CurrentTextField(bool create) {
    KGEN_DOC* document = ActiveGraphicDoc();
    return document ? document->GetTextField(create ? kTextFieldCursor : 0) : nullptr;
}

// ---- Deleting text ----

void DeleteFieldLetter(FIELD* field, LETTER* letter) {
    if (!field || !letter)
        return;
    // The next letter is read before anything is detached, since afterwards the letter could no
    // longer lead to it.
    LETTER* cursor = field->GetCursorLetter();
    LETTER* next = letter->NextLetter();
    if (letter->Code() == 10) {
        // A newline with nothing after it is the field's end-of-text letter and is kept.
        if (!next)
            return;
        if (letter == cursor && field->GetCursorOffset() != 0) {
            // The newline becomes a positioning tab at the cursor's place.
            field->LayoutIfNeeded();
            letter->SaveForUndo();
            const double offset = field->GetCursorOffset();
            letter->SetCode(11);
            letter->tx = offset;
            letter->Changed();
            next->MakeCursor(false);
            field->MarkForLayout();
            return;
        }
    } else if (letter == cursor && letter->Code() == 11) {
        // Deleting at a positioning tab takes one font size off it at a time, but not past the
        // cursor, and removes it once half a size or less would remain. With size 10, a position
        // of 34 and offset 0, it goes to 24, then 14. The next step would leave 4, which is not
        // above 5, so the tab is detached below.
        field->LayoutIfNeeded();
        const double h = letter->GetFont() ? letter->GetFont()->size : 0;
        const double p = field->IsVertical() ? letter->ty : letter->tx;
        const double d = std::max(p - h, field->GetCursorOffset());
        if (d > h / 2) {
            letter->SaveForUndo();
            if (field->IsVertical())
                letter->ty = d;
            else
                letter->tx = d;
            letter->Changed();
            // Once the cursor is within one font size of the shortened tab's end, it moves on to
            // the next letter. With size 10 and offset 20, a tab cut from 34 to 24 does so, as 30
            // is at least 24.
            if (field->GetCursorOffset() + h >= d && next)
                next->MakeCursor(false);
            field->MarkForLayout();
            return;
        }
    }
    // Detaching may drop the last reference held by the tree, so this one keeps the letter alive
    // until the function ends.
    KPTR<LETTER> keep(letter);
    const bool was_cursor = letter == cursor;
    letter->Detach();
    if (was_cursor)
        (next ? next : field->LastLetter(true))->MakeCursor(false);
    field->MarkForLayout();
}

void TextDelete(int what) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    // Noted before the deletion, because the current node may be among those removed. The cursor
    // is put back later only if it was on a letter to begin with.
    const bool on_letter = dynamic_cast<LETTER*>(document->CurrentNode()) != nullptr;
    FIELD* field = document->GetTextField(0);
    if (what == kSelectLetter) {
        if (field)
            DeleteFieldLetter(field, document->GetCursorLetter());
    } else if (what == kSelectPrevious) {
        if (field) {
            LETTER* cursor = document->GetCursorLetter();
            // A non-zero offset puts the cursor beyond the letter's own position. At a newline a
            // backspace then only steps left and removes nothing. At a positioning tab it steps
            // left and deletes the tab. Otherwise the letter before the cursor goes, and at the
            // start of the text nothing does.
            if (cursor && field->GetCursorOffset() != 0 && cursor->Code() == 10) {
                TextCursor(kCursorLeft, 0, 0, false, false);
            } else if (cursor && field->GetCursorOffset() != 0 && cursor->Code() == 11) {
                TextCursor(kCursorLeft, 0, 0, false, false);
                DeleteFieldLetter(field, cursor);
            } else if (LETTER* before = cursor ? cursor->PrevLetter() : nullptr) {
                DeleteFieldLetter(field, before);
            }
        }
    } else {
        // Deleting the selection takes in children, so the letters of a selected field are handled
        // before the field itself.
        const int scope = what == kSelectSelected ? kScopeWithChildren : what;
        document->ApplyToSelection(scope, [what](DNODE* node) {
            auto* letter = dynamic_cast<LETTER*>(node);
            // The letter that ends the row stays, so deleting to the row end does not join the
            // next row to this one.
            if (what == kSelectRowEnd && letter && letter->EndsRow())
                return;
            if (!node->Parent())
                return;
            // The owning field is read before Detach, while the letter is still in it, so that it
            // can be marked for layout afterwards.
            FIELD* owner = letter ? letter->GetField() : nullptr;
            if (letter && owner && letter->Code() == 10 && !letter->NextLetter())
                return;  // a field keeps its end-of-text letter
            KPTR<DNODE> keep(node);
            node->Detach();
            if (owner)
                owner->MarkForLayout();
        });
    }
    // The field may itself have been deleted, so the cursor is restored only if the document still
    // owns it. GetCursorLetter supplies a replacement if the old cursor letter was removed.
    if (on_letter && field && document->OwnsNode(field)) {
        LETTER* cursor = document->GetCursorLetter();
        if (cursor && document->CurrentNode() != cursor)
            cursor->MakeCursor(false);
    }
    // Detached nodes leave the tree with their selected flags set, so the stored count has to be
    // taken again.
    document->RecountSelection();
    document->SetModified(true);
    if (field && document->OwnsNode(field))
        field->LayoutIfNeeded();
}

namespace {

// The last entry carries kChoiceLast, so a new choice goes before it or takes over the flag.
constexpr EnumChoice kSelectChoices[] = {
    {"none", kSelectNone, nullptr, 0, 0},
    {"letter", kSelectLetter, "Select the cursor letter", 0, 0},
    {"node", kSelectNode, nullptr, 0, 0},
    {"word", kSelectWord, "Select the cursor word", 0, 0},
    {"row", kSelectRow, "Select the cursor row", 0, 0},
    {"rowend", kSelectRowEnd, "Select from cursor through end of row", 0, 0},
    {"tabend", kSelectTabEnd, "Select from cursor to end of tab field", 0, 0},
    {"field", kSelectField, "Select the current field", 0, 0},
    {"all", kSelectAll, "Select all characters in all text fields", 0, 0},
    {"letters", kSelectLetters, "Select all characters in the current text field", 0, 0},
    {"layers", kSelectLayers, "Select all layers", 0, 0},
    {"clear", kSelectClear, "Clear all selected characters", 0, 0},
    {"font", kSelectFont, "Select all characters that match the current font", 0, 0},
    {"look", kSelectLook, "Select all characters that match the current look", 0, 0},
    {"style", kSelectStyle, "Select all characters that match the current style", 0, 0},
    {"more", kSelectMore, "Enter mark more mode. Add new selections to the currently selected items.", 0, 0},
    {"nomore", kSelectNoMore, "Exit mark more mode.", kChoiceLast, 0},
};
// Differs from the select list in "previous" and "selected", which TextDelete handles itself. The
// other values, apart from "letter", are passed on as SelectByKind kinds.
constexpr EnumChoice kDeleteChoices[] = {
    {"letter", kSelectLetter, "Delete the cursor letter", 0, 0},
    {"word", kSelectWord, "Delete the cursor word", 0, 0},
    {"row", kSelectRow, "Delete the cursor row", 0, 0},
    {"rowend", kSelectRowEnd, "Delete from cursor to end of row", 0, 0},
    {"tabend", kSelectTabEnd, "Delete from cursor to end of tab field", 0, 0},
    {"field", kSelectField, "Delete all text from current field", 0, 0},
    {"previous", kSelectPrevious, "Delete the character to the left of cursor character", 0, 0},
    {"all", kSelectAll, "Delete all text from all fields", 0, 0},
    {"selected", kSelectSelected, "Delete all selected text", kChoiceLast, 0},
};
constexpr ParamRecord kSelectParams[] = {
    {"what", nullptr, kTypeChoice | kParLast, nullptr, kSelectChoices, nullptr, 0, nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kTextDeleteParams[] = {
    {"what", nullptr, kTypeChoice | kParLast, nullptr, kDeleteChoices, nullptr, 0, nullptr, 0, nullptr, 0},
};

// The style document follows the text after the selection has changed. It is not created for this
// if there is none.
void select(std::int32_t what) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return;
    document->SelectByKind(what);
    if (STYLE_DOC* style = GetStyleDoc(false))
        style->SyncFromText(document);
}

void text_delete(std::int32_t what) { TextDelete(what); }

// The fonts of the styled nodes, in tree order.
std::vector<FONT*> StyledFonts(KGEN_DOC* document) {
    std::vector<FONT*> fonts;
    auto* current_letter = dynamic_cast<LETTER*>(document->CurrentNode());
    // With nothing selected, or the current letter outside the selection, the style document's
    // font stands in for the nodes. The list is then that one font, or empty if there is none.
    if (!document->HasSelection() || (current_letter && !current_letter->IsSelected())) {
        if (STYLE_DOC* style = GetStyleDoc(false))
            if (FONT* font = style->GetFont())
                fonts.push_back(font);
        return fonts;
    }
    // One entry per selected letter or field that has a font, so a font shared by several nodes
    // appears several times and the counts taken from the list are counts of nodes.
    ForEachNode(document, [&](DNODE* node) {
        if (!node->IsSelected())
            return;
        FONT* font = nullptr;
        if (auto* letter = dynamic_cast<LETTER*>(node))
            font = letter->GetFont();
        else if (auto* field = dynamic_cast<FIELD*>(node))
            font = field->GetFont();
        if (font)
            fonts.push_back(font);
    });
    return fonts;
}

// 0 for none, 1 for all, 2 for some: 3 of 3 gives 1 and 2 of 3 gives 2. Zero is tested first, so
// an empty set, 0 of 0, reads as none and not as all.
int StateOf(int having, int of) { return having == 0 ? 0 : having == of ? 1 : 2; }

// Takes selected text from all fields, not just the first. With no active document the result is
// an empty string.
void get_selected(KVAL* destination, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    const std::string text = document ? Utf16ToUtf8(document->SelectedText(false)) : std::string();
    k_set_string(text.c_str(), destination);
}

}  // namespace

int KGEN_DOC::SmallCapState(KGEN_DOC* document) {
    if (!document)
        return 0;
    const std::vector<FONT*> fonts = StyledFonts(document);
    const auto having = std::count_if(fonts.begin(), fonts.end(), [](FONT* font) { return font->small_cap != 0; });
    return StateOf(int(having), int(fonts.size()));
}

int KGEN_DOC::CanSmallCap(KGEN_DOC* document) {
    // Every typeface is an installed outline face, and each of them takes small capitals: only
    // a missing styled font says no.
    return document && !StyledFonts(document).empty() ? 1 : 0;
}

// Counts selected nodes that have a look, so those without one do not turn "all" into "some". With
// three nodes selected, one without a look and one of the other two holding the detail, it is 1 of
// 2 and the state is 2. A hidden detail counts as absent.
int KGEN_DOC::DetailState(KGEN_DOC* document, std::uint32_t tag) {
    if (!document)
        return 0;
    int looks = 0, having = 0;
    ForEachNode(document, [&](DNODE* node) {
        LOOK* look = node->IsSelected() && !dynamic_cast<ROOT*>(node) ? node->GetLook(false) : nullptr;
        if (!look)
            return;
        ++looks;
        for (int i = 0; i < look->GetDetailCount(); ++i)
            if (DETAIL* detail = look->GetDetail(i); detail && detail->Tag() == tag && !detail->IsHidden()) {
                ++having;
                // Stops at the first match, so a look with two such details is counted once and
                // the count cannot exceed the number of looks.
                break;
            }
    });
    return StateOf(having, looks);
}

// The commands and the system variable are unknown to scripts until this has run. "selected" is
// given a routine for reading and none for writing.
void InstallSelectionCommands() {
    InstallHandler<&select>("select", kSelectParams);
    InstallHandler<&text_delete>("text_delete", kTextDeleteParams);
    SetSysvarRoutines("selected", get_selected, nullptr);
}

}  // namespace fw::titler
