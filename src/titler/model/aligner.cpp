/*
 * Arranges the eligible layers of a document by comparing each layer's box, or the box of its
 * menu-button group, with that of a reference layer or with the outermost two groups. Each
 * operation walks the layers through First and Next, which share one cursor, and works out its
 * offsets or factors before it changes a layer, because boxes are read live and a move would alter
 * later readings. With apply false the same path only reports whether there is something to do.
 * The command handlers at the end run these operations on the active graphic.
 */
#include "titler/model/aligner.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/model/button_info.h"
#include "titler/model/kgen_doc.h"

namespace fw::titler {

// The null and ownership tests come first, so Reference can pass on whatever the document calls
// its current layer, even none at all.
bool ALIGNER::IsEligible(LAYER* layer) const {
    if (!layer || !_document->OwnsNode(layer))
        return false;
    if (layer->IsSelected())
        return true;
    auto* field = dynamic_cast<FIELD*>(layer);
    if (!field)
        return false;
    // A letter that is merely current also counts, so a field being edited takes part without any
    // of its text being selected.
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->IsSelected() || letter == _document->CurrentNode())
            return true;
    return false;
}

// Restarts the shared cursor. Two walks on one ALIGNER can't be nested, since the inner one would
// carry the outer one's position away.
LAYER* ALIGNER::First() {
    _at = _document->GetFirstLayer();
    while (_at && !IsEligible(_at))
        _at = FindNextLayer(_at, false);
    return _at;
}

// Once the walk has ended the cursor stays null, so a further call returns null again instead of
// starting over.
LAYER* ALIGNER::Next() {
    do
        _at = _at ? FindNextLayer(_at, false) : nullptr;
    while (_at && !IsEligible(_at));
    return _at;
}

LAYER* ALIGNER::Reference() const {
    LAYER* layer = _document->GetCurrentLayer();
    return IsEligible(layer) ? layer : nullptr;
}

DBOX ALIGNER::WorkingBox(LAYER* layer) const {
    // A numbered menu-button record stands for its whole group: the union of the boxes of the
    // layers that hold it, taken as they are now rather than as of the last numbering, since
    // moves made since then are not in the record yet. A record not yet numbered has no box,
    // and the layer's own box stands for it, as it does for a layer without a record.
    auto* record = dynamic_cast<BUTTON_INFO*>(layer->GetButtonInfo());
    if (!record || record->box.IsEmpty())
        return layer->GetBox();
    DBOX group;
    // The walk uses its own variable and leaves _at alone, which lets callers ask for a box in the
    // middle of a First/Next loop. Members count whether or not they are eligible.
    for (LAYER* member = _document->GetFirstLayer(); member; member = FindNextLayer(member, false))
        if (member->GetButtonInfo() == record) {
            DBOX box;
            member->GetLayerBox(&box, true);
            group.Union(box);
        }
    return group;
}

// Keys are compared by address: layers holding the same record share a key, and a layer without
// one is a group of its own.
const KOBJ* ALIGNER::GroupKey(LAYER* layer) {
    KOBJ* info = layer->GetButtonInfo();
    return info ? info : layer;
}

// Offsets are the reference's coordinate minus the layer's: with left edges at 100 and 130,
// kAlignLeft gives dx = -30. An unknown part leaves both offsets at 0, and the result is 0.
int ALIGNER::Align(int part, bool apply) {
    LAYER* reference = Reference();
    if (!reference)
        return 0;
    const DBOX b = WorkingBox(reference);
    // Every box is taken before anything moves, so that the layers of one group all move alike.
    std::vector<std::pair<LAYER*, DBOX>> layers;
    // Only the reference itself is left out. Others in its numbered group have the same working
    // box, so their offset comes out as 0 and they stay put.
    for (LAYER* layer = First(); layer; layer = Next())
        if (layer != reference)
            layers.emplace_back(layer, WorkingBox(layer));
    int moved = 0;
    for (const auto& [layer, a] : layers) {
        double dx = 0, dy = 0;
        switch (part) {
        case kAlignLeft: dx = b.left - a.left; break;
        case kAlignCenter: dx = b.Center().x - a.Center().x; break;
        case kAlignRight: dx = b.right - a.right; break;
        case kAlignTop: dy = b.top - a.top; break;
        case kAlignMiddle: dy = b.Center().y - a.Center().y; break;
        case kAlignBottom: dy = b.bottom - a.bottom; break;
        default: break;
        }
        if (dx != 0 || dy != 0) {
            if (apply)
                layer->MoveBox(dx, dy, 0, true);
            moved = 1;
        }
    }
    return moved;
}

// The reference's whole group is left out here, not just the reference. Factors are ratios of
// working boxes, so a reference 200 wide and a layer 50 wide give sx = 4, and the members of a
// numbered group share one factor.
int ALIGNER::MakeSame(int dimension, bool apply) {
    LAYER* reference = Reference();
    if (!reference)
        return 0;
    const DBOX b = WorkingBox(reference);
    const KOBJ* reference_key = GroupKey(reference);
    std::vector<std::pair<LAYER*, DBOX>> layers;
    for (LAYER* layer = First(); layer; layer = Next())
        if (GroupKey(layer) != reference_key)
            layers.emplace_back(layer, WorkingBox(layer));
    int changed = 0;
    for (const auto& [layer, a] : layers) {
        double sx = 1, sy = 1;
        // A box without width can't be scaled to one, so its factor stays 1 and the division by
        // zero is avoided.
        if (dimension == kSameWidth || dimension == kSameSize)
            sx = a.Width() != 0 ? b.Width() / a.Width() : 1;
        if (dimension == kSameHeight || dimension == kSameSize)
            sy = a.Height() != 0 ? b.Height() / a.Height() : 1;
        if (sx != 1 || sy != 1) {
            if (apply)
                layer->ScaleBoxKeepingCorner(1, sx, sy, 1, true, kCornerSw);
            changed = 1;
        }
    }
    return changed;
}

// The answer doesn't depend on the direction. The walk stops at the third distinct key, as two
// groups have nothing between them to space.
int ALIGNER::WouldEvenSpace(int) {
    std::unordered_set<const KOBJ*> keys;
    for (LAYER* layer = First(); layer; layer = Next())
        if (keys.insert(GroupKey(layer)).second && keys.size() == 3)
            return 1;
    return 0;
}

// The test for three groups also protects the code below: front and back exist, and n - 1 is at
// least 2.
int ALIGNER::EvenSpace(int direction, bool apply) {
    if (!WouldEvenSpace(direction))
        return 0;
    if (!apply)
        return 1;
    // One layer per group takes part in sorting and spacing, while the full list lets the move
    // reach each eligible member.
    std::vector<LAYER*> representatives, eligible;
    std::unordered_set<const KOBJ*> keys;
    for (LAYER* layer = First(); layer; layer = Next()) {
        eligible.push_back(layer);
        if (keys.insert(GroupKey(layer)).second)
            representatives.push_back(layer);
    }
    auto centre = [this, direction](LAYER* layer) {
        const DPOINT c = WorkingBox(layer).Center();
        return direction == kSpaceDown ? c.y : c.x;
    };
    // Groups with equal centres keep the order in which the walk found them.
    std::stable_sort(representatives.begin(), representatives.end(),
                     [&](LAYER* a, LAYER* b) { return centre(a) < centre(b); });
    const std::size_t n = representatives.size();
    const double first = centre(representatives.front()), last = centre(representatives.back());
    // The moves are worked out before any layer moves, so that a group's members all move alike.
    std::vector<double> offsets(n, 0.0);
    // Centres at 0, 10 and 100 give the middle group 1 * 100 / 2 + 0 - 10 = 40, which brings it to
    // 50. The first and last groups are outside the loop and don't move.
    for (std::size_t i = 1; i + 1 < n; ++i)
        offsets[i] = double(i) * (last - first) / double(n - 1) + first - centre(representatives[i]);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const KOBJ* key = GroupKey(representatives[i]);
        for (LAYER* layer : eligible)
            if (GroupKey(layer) == key && offsets[i] != 0)
                layer->MoveBox(direction == kSpaceDown ? 0 : offsets[i], direction == kSpaceDown ? offsets[i] : 0, 0,
                               true);
    }
    return 1;
}

namespace {

// The final entry carries kChoiceLast; a choice added at the end has to take that flag over.
constexpr EnumChoice kParts[] = {
    {"left", kAlignLeft, nullptr, 0, 0},     {"center", kAlignCenter, nullptr, 0, 0},
    {"right", kAlignRight, nullptr, 0, 0},   {"top", kAlignTop, nullptr, 0, 0},
    {"middle", kAlignMiddle, nullptr, 0, 0}, {"bottom", kAlignBottom, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kDirections[] = {
    {"across", kSpaceAcross, nullptr, 0, 0},
    {"down", kSpaceDown, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kDimensions[] = {
    {"width", kSameWidth, nullptr, 0, 0},
    {"height", kSameHeight, nullptr, 0, 0},
    {"size", kSameSize, nullptr, kChoiceLast, 0},
};
constexpr ParamRecord kAlignParams[] = {
    {"part", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kParts, nullptr, kAlignLeft, nullptr, 0,
     nullptr, 0},
};
constexpr ParamRecord kEvenSpaceParams[] = {
    {"direction", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kDirections, nullptr, kSpaceAcross,
     nullptr, 0, nullptr, 0},
};
constexpr ParamRecord kMakeSameParams[] = {
    {"dimension", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kDimensions, nullptr, kSameSize,
     nullptr, 0, nullptr, 0},
};

// The ALIGNER lives for one command, so no cursor is carried over to the next.
void align(std::int32_t part) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        ALIGNER(document).Align(part, true);
}

void even_space(std::int32_t direction) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        ALIGNER(document).EvenSpace(direction, true);
}

void make_same(std::int32_t dimension) {
    if (KGEN_DOC* document = ActiveGraphicDoc())
        ALIGNER(document).MakeSame(dimension, true);
}

}  // namespace

void InstallAlignCommands() {
    InstallHandler<&align>("align", kAlignParams);
    InstallHandler<&even_space>("even_space", kEvenSpaceParams);
    InstallHandler<&make_same>("make_same", kMakeSameParams);
}

}  // namespace fw::titler
