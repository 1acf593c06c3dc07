// Moving selected text into text fields of its own (`text_to_field`): each run of selected
// letters becomes a new field at the run's place, and the text left behind keeps its place.

#include <cmath>
#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/tablist.h"
#include "titler/model/undoer.h"

namespace fw::titler {

namespace {

// Pairs a selected letter with its copy in the new field, so that their positions can be compared
// after layout. The originals stay in the tree until RemoveSelectedLetters runs, which keeps
// `source` usable.
struct Placed {
    LETTER* source;
    LETTER* copy;
};

// The letter's cell in graphic units.
DBOX LetterBox(LETTER* letter) {
    FIELD* field = letter->GetField();
    const double size = letter->GetFont() ? letter->GetFont()->size : 0;
    // The cell reaches 0.8 of the font size above the baseline and 0.2 below it: size 50 at
    // layout_y 100 gives 140 to 90. A letter without a font gets a cell of no height.
    const DBOX cell{letter->layout_x, letter->layout_y + size * 0.8, letter->layout_x + letter->glyph_width,
                    letter->layout_y - size * 0.2};
    return field ? cell.Transform(field->GetGlobalMatrix()) : cell;
}

DPOINT GraphicPosition(LETTER* letter) {
    FIELD* field = letter->GetField();
    const DPOINT at{letter->layout_x, letter->layout_y};
    return field ? field->GetGlobalMatrix().Apply(at) : at;
}

}  // namespace

// Copies the next run of selected letters at or after `start` into a new field and returns the
// letter where the following call resumes, or null at the end. The originals are neither detached
// nor deselected here, so positions can still be read from them.
LETTER* KGEN_DOC::SplitSelection(LETTER* start, bool multiple) {
    LETTER* first = start;
    // Selected breaks are passed over, so a run begins with a real letter and a selection of
    // breaks alone makes no field.
    while (first && !(first->IsSelected() && !first->IsBreakChar()))
        first = first->NextLetterInTree();
    if (!first)
        return nullptr;
    // The run: following selected letters (with `multiple`, in one field up to a break).
    std::vector<LETTER*> run;
    LETTER* after = first;
    // `first` passes both tests, so the run holds at least one letter and `after` moves beyond it,
    // which lets the caller's loop end. Without `multiple` a run may cross fields and breaks.
    for (LETTER* at = first; at; at = at->NextLetterInTree()) {
        if (!at->IsSelected() || (multiple && (at->GetField() != first->GetField() || at->IsBreakChar())))
            break;
        run.push_back(at);
        after = at->NextLetterInTree();
    }
    DBOX box;
    for (LETTER* letter : run)
        if (!letter->IsBreakChar())
            box.Union(LetterBox(letter));
    auto* field = new FIELD;
    field->SetFbox(new FBOX(box.left, box.top, box.right, box.bottom));
    field->SetTform(new TFORM);
    field->SetFont(first->GetFont() ? static_cast<FONT*>(first->GetFont()->Duplicate()) : nullptr);
    if (first->GetLook(false))
        field->SetLookSilently(first->GetLook(false));
    field->SetTablist(new TABLIST);
    field->horizontal = field->vertical = field->horizontal2 = field->vertical2 = kJustifyOff;
    GetRoot()->AttachUndoable(field, kAttachLastChild);
    std::vector<Placed> placed;
    int row_ends = 0;
    for (LETTER* letter : run) {
        if (multiple && letter->IsBreakChar())
            continue;
        auto* copy = static_cast<LETTER*>(letter->Duplicate());
        // Manual offsets are cleared so that the correction below is measured from the plain
        // layout position.
        copy->tx = copy->ty = 0;
        field->Attach(copy, kAttachLastChild);
        // The new field hangs last under the root, where the search for the next run can reach it;
        // a copy left selected would be split out again.
        copy->SetSelected(false);
        placed.push_back({letter, copy});
        row_ends += letter->EndsRow() || letter->HasRowMark();
    }
    // A spacer before the run sets how the new field justifies its rows.
    if (LETTER* before = first->PrevLetter(); before && before->IsSpacer()) {
        switch (before->TabKind()) {
        case kTabKindCenter: field->horizontal = kJustifyCenter; break;
        case kTabKindRight: field->horizontal = kJustifyRight; break;
        case kTabKindLeft: field->horizontal = kJustifyLeft; break;
        default: break;
        }
    }
    if (row_ends <= 1)
        field->horizontal2 = 0;
    // The new field's text must end its row, so a break is added when the copied run brought none.
    if (!field->LastLetter() || !field->LastLetter()->EndsRow())
        field->Attach(new LETTER(10, field->GetFont(), field->GetLook(false), 0, 0), kAttachLastChild);
    field->Reformat();
    // The field moves so that its first letter stands where the original stood; each other
    // copy that still lands elsewhere along its row is moved back by a manual offset.
    MAT4 inverse;
    // The inverse matrix takes graphic positions into the field's own space. With an identity
    // matrix, an original at x 120 and its copy at 100 give dx 20, and the box moves by 20.
    if (!placed.empty() && field->GetGlobalMatrix().Inverse(&inverse)) {
        const Placed& lead = placed.front();
        const DPOINT want = inverse.Apply(GraphicPosition(lead.source));
        const double dx = want.x - lead.copy->layout_x, dy = want.y - lead.copy->layout_y;
        if (std::fabs(dx) > 1e-9 || std::fabs(dy) > 1e-9) {
            field->GetFbox(true)->box.Offset(dx, dy);
            field->Reformat();
        }
        // The inverse is taken again because the box may have moved since the first one.
        if (field->GetGlobalMatrix().Inverse(&inverse))
            for (const Placed& p : placed) {
                const double off = inverse.Apply(GraphicPosition(p.source)).x - p.copy->layout_x;
                if (std::fabs(off) > 1e-9 && !p.copy->IsSpacer())
                    p.copy->tx = off;
            }
    }
    field->Changed();
    SetCurrentNode(field);
    field->SetSelected(true);
    return after;
}

// Removes a field's selected letters without shifting the others. A field left with nothing but
// breaks is detached whole.
void KGEN_DOC::RemoveSelectedLetters(FIELD* field) {
    bool any_selected = false, any_kept = false;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        any_selected = any_selected || letter->IsSelected();
        any_kept = any_kept || (!letter->IsSelected() && !letter->IsBreakChar());
    }
    if (!any_selected)
        return;
    KPTR<FIELD> keep(field);
    if (!any_kept) {
        field->Detach();
        return;
    }
    // The tab widths below come from layout positions, which must be current before a letter goes.
    field->LayoutIfNeeded();
    const bool rtl = field->GetDirection() == 2;
    bool removed_text = false;
    // Detaching waits until the walk is over, since it would cut the chain that NextLetter
    // follows.
    std::vector<KPTR<LETTER>> doomed;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter()) {
        if (letter->IsSelected()) {
            doomed.emplace_back(letter);
            removed_text = removed_text || !letter->IsBreakChar();
            continue;
        }
        // One tab fills each gap: with the box's left at 100 and the kept letter at 260 it gets
        // 160. A kept break clears the flag, so text removed just before a break leaves no tab.
        if (removed_text && !letter->IsBreakChar()) {
            // The kept text stays where it stood: a positioning tab carries it there.
            const DBOX box = field->GetBox();
            auto* tab = new LETTER(rtl ? 2 : 11, letter->GetFont(), letter->GetLook(false),
                                   field->IsVertical() ? 0 : letter->layout_x - box.left,
                                   field->IsVertical() ? box.top - letter->layout_y : 0);
            letter->AttachUndoable(tab, kAttachBefore);
        }
        removed_text = false;
    }
    for (KPTR<LETTER>& letter : doomed)
        letter->Detach();
    field->MarkForLayout();
    field->LayoutIfNeeded();
}

void KGEN_DOC::TextToField(bool multiple) {
    RefreshNodes();
    FIELD* source = nullptr;
    for (KNODE* at = GetRoot(); at && !source; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at); field && FIELD::HasSelectedLetters(field))
            source = field;
    if (!source)
        return;
    RecordDocModified(this);
    const int saved_more = mark_more;
    mark_more = 1;
    // The list is made before splitting, so the new fields are not in it, and removal comes last
    // because SplitSelection needs the originals in place.
    std::vector<FIELD*> fields;
    for (KNODE* at = GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* field = dynamic_cast<FIELD*>(at))
            fields.push_back(field);
    for (LETTER* next = source->FirstSelectedLetter(); next;)
        next = SplitSelection(next, multiple);
    for (FIELD* field : fields)
        RemoveSelectedLetters(field);
    mark_more = saved_more;
    RecountSelection();
}

namespace {

constexpr ParamRecord kTextToFieldParams[] = {
    {"multiple", nullptr, kTypeInt | kParSwitch | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 0, nullptr,
     0, nullptr, 0},
};

void text_to_field(std::int32_t multiple) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        document->TextToField(multiple == 1);
}

}  // namespace

void InstallTextToFieldCommand() { InstallHandler<&text_to_field>("text_to_field", kTextToFieldParams); }

}  // namespace fw::titler
