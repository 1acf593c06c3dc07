/*
 * Moves, scales, turns and skews the nodes that a command's `what` picks, and walks and edits the
 * node tree. The constexpr tables describe each command's parameters, and InstallPlacementCommands
 * binds a table to its handler. A placement handler looks up the active document, passes a lambda
 * with one DNODE operation to the document's selection walk, and in many cases syncs the field
 * styles afterwards. With no active document the placement handlers do nothing. The tree handlers
 * take a node from the command, check its type and change the tree while a guard keeps attach
 * errors soft.
 */
#include "titler/render/placement_commands.h"

#include "titler/klang/command_tables.h"
#include "titler/klang/kenum.h"
#include "titler/klang/kerror.h"
#include "titler/klang/param_routines.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

namespace {

// The row with kChoiceLast ends the list, so a row added at the end must take the flag over. The
// same holds for the other choice tables here.
constexpr EnumChoice kWhat[] = {
    {"cursor", kSelectCursorLetter, "The cursor character", 0, 0},
    {"selected", kSelectSelected, "All selected characters/layers", 0, 0},
    {"word", kSelectWord, "The cursor word", 0, 0},
    {"row", kSelectRow, "The cursor row", 0, 0},
    {"rowend", kSelectRowEnd, "From cursor character to end of row", 0, 0},
    {"tabend", kSelectTabEnd, "From cursor character to end of tab field", 0, 0},
    {"all", kSelectAll, "All characters in all text fields", 0, 0},
    {"field", kSelectField, "All characters in current field", 0, 0},
    {"font", kSelectFont, "All characters that match the current font", 0, 0},
    {"look", kSelectLook, "All characters that match the current look", 0, 0},
    {"style", kSelectStyle, "All characters that match the current style", kChoiceLast, 0},
};
constexpr EnumChoice kPin[] = {
    {"none", kCornerNone, nullptr, 0, 0}, {"nw", kCornerNw, nullptr, 0, 0}, {"ne", kCornerNe, nullptr, 0, 0},
    {"se", kCornerSe, nullptr, 0, 0},     {"sw", kCornerSw, nullptr, kChoiceLast, 0},
};

// These macros fill whole ParamRecord entries by position. They are undefined again after the
// tables, so their short names do not reach the handlers below.
#define FW_REAL(name, value) {name, nullptr, kTypeReal, nullptr, nullptr, FW_DEFAULT_REAL(value), 0, nullptr, 0, nullptr, 0}
#define FW_WHAT(last) \
    {"what", nullptr, kTypeChoice | kParConstantDefault | (last), nullptr, kWhat, nullptr, kSelectSelected, nullptr, 0, nullptr, 0}
#define FW_PIN {"pin", nullptr, kTypeChoice | kParConstantDefault, nullptr, kPin, nullptr, kCornerNone, nullptr, 0, nullptr, 0}
// `last` is 0 or kParLast, and the final record of each table must carry kParLast. A switch
// defaults to 0, and the handlers compare it with 1.
#define FW_SWITCH(name, last) \
    {name, nullptr, kTypeInt | kParSwitch | kParConstantDefault | (last), nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0}

// The records stand in the order of the handler's arguments: x, y, what for origin. Changing the
// order in one place means changing it in the other.
constexpr ParamRecord kOriginParams[] = {FW_REAL("x", 0.0), FW_REAL("y", 0.0), FW_WHAT(kParLast)};
// Shared by translate, move and position, so a parameter added here must be added to all three
// handlers.
constexpr ParamRecord kShiftParams[] = {FW_REAL("x", 0.0), FW_REAL("y", 0.0), FW_WHAT(0), FW_SWITCH("pixel", kParLast)};
// The factors default to 1.0 and the pin to no corner, so a script names just the values it wants
// to change.
constexpr ParamRecord kScaleParams[] = {FW_REAL("s", 1.0), FW_REAL("sx", 1.0),       FW_REAL("sy", 1.0),
                                        FW_PIN,            FW_WHAT(0),               FW_SWITCH("absolute", kParLast)};
constexpr ParamRecord kSizeParams[] = {FW_REAL("s", 1.0), FW_REAL("sx", 1.0), FW_REAL("sy", 1.0), FW_PIN,
                                       FW_WHAT(kParLast)};
constexpr ParamRecord kWidthParams[] = {FW_REAL("width", 0.0), FW_WHAT(kParLast)};
constexpr ParamRecord kHeightParams[] = {FW_REAL("height", 0.0), FW_WHAT(kParLast)};
// Unlike scale and skew, rotate has no pin parameter.
constexpr ParamRecord kRotateParams[] = {FW_REAL("rz", 0.0), FW_WHAT(0), FW_SWITCH("absolute", kParLast)};
constexpr ParamRecord kSkewParams[] = {FW_REAL("skew", 0.0), FW_PIN, FW_WHAT(0), FW_SWITCH("absolute", kParLast)};

// The letter codes go unchanged to KNODE::WalkToKind, except 's', which `tree` handles itself by
// not walking at all.
constexpr EnumChoice kDirections[] = {
    {"select", 's', "Select a node", 0, 0},
    {"left", 'l', "Select previous sibling", 0, 0},
    {"right", 'r', "Select next sibling", 0, 0},
    {"up", 'u', "Select parent", 0, 0},
    {"down", 'd', "Select first child", 0, 0},
    {"end", 'e', "Select last child", 0, 0},
    {"home", 'h', "Select root", 0, 0},
    {"a", 'a', "Select first sibling", 0, 0},
    {"z", 'z', "Select last sibling", 0, 0},
    {"next", 'n', "Select next node in hierarchy", 0, 0},
    {"previous", 'p', "Select previous node in hierarchy", kChoiceLast, 0},
};
// The kinds of title node by their class tags; -1 (the default) is any node.
constexpr EnumChoice kNodeKinds[] = {
    {"node", std::int32_t(KTag("dnod")), nullptr, 0, 0},      {"root", std::int32_t(KTag("root")), nullptr, 0, 0},
    {"layer", std::int32_t(KTag("layr")), nullptr, 0, 0},     {"field", std::int32_t(KTag("tfld")), nullptr, 0, 0},
    {"letter", std::int32_t(KTag("tltr")), nullptr, 0, 0},    {"ellipse", std::int32_t(KTag("elip")), nullptr, 0, 0},
    {"rectangle", std::int32_t(KTag("rect")), nullptr, 0, 0}, {"spline", std::int32_t(KTag("spln")), nullptr, kChoiceLast, 0},
};
// `detach` tests for 0 and 2 and treats the rest as "all", so these numbers must agree with its
// branches.
constexpr EnumChoice kDetachWhat[] = {
    {"node", 0, "Just the node", 0, 0},
    {"all", 1, "Node and its children", 0, 0},
    {"children", 2, "Just the children", kChoiceLast, 0},
};

// The parameter's name is passed a second time as the name of its default. The object may be
// undefined, so the handlers test it for null.
#define FW_NODE(name, last) \
    {name, nullptr, kTypeObject | kParNamedDefault | kParMayBeUndefined | (last), nullptr, nullptr, nullptr, 0, name, 0, nullptr, 0}
// The default type, -1, is not one of the kNodeKinds values; `tree` tests for it before it looks
// up a class.
constexpr ParamRecord kTreeParams[] = {
    {"direction", nullptr, kTypeChoice | kParConstantDefault, nullptr, kDirections, nullptr, 's', nullptr, 0, nullptr, 0},
    FW_NODE("node", 0),
    {"type", nullptr, kTypeChoice | kParConstantDefault, nullptr, kNodeKinds, nullptr, -1, nullptr, 0, nullptr, 0},
    FW_SWITCH("wrap", kParLast),
};
constexpr ParamRecord kAttachParams[] = {FW_NODE("node", 0), FW_NODE("attachnode", 0), FW_SWITCH("insert", kParLast)};
// The node here has no named default, unlike the FW_NODE records, and `what` defaults to 1, the
// node with its children.
constexpr ParamRecord kDetachParams[] = {
    {"node", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"what", nullptr, kTypeChoice | kParConstantDefault | kParLast, nullptr, kDetachWhat, nullptr, 1, nullptr, 0, nullptr, 0},
};

#undef FW_NODE
#undef FW_REAL
#undef FW_WHAT
#undef FW_PIN
#undef FW_SWITCH

KGEN_DOC* Document() { return ActiveGraphicDoc(); }

// No current layer counts as not locked.
bool CurrentLayerLocked(KGEN_DOC* document) {
    LAYER* layer = document->GetCurrentLayer();
    return layer && layer->GetLock();
}

// Dots and lines converted to world units.
void FromPixels(double* x, double* y) {
    // On a screen 8 units wide with a format 640 dots wide, x = 320 becomes 4. Each axis has its
    // own ratio, and a format size of zero leaves that axis unconverted instead of dividing by it.
    const ScreenBox& screen = GetScreenBox();
    const FRAME_FORMAT& format = GetCurrentFrameFormat();
    if (format.Width() > 0)
        *x = *x * (screen.right - screen.left) / format.Width();
    if (format.Height() > 0)
        *y = *y * screen.Height() / format.Height();
}

// The selection as KGEN_DOC::ApplyToSelection takes it, but a selected letter whose field is
// selected too is left alone, so that a field and its letters do not move twice.
void ApplyToTopSelection(KGEN_DOC* document, int what, const std::function<void(DNODE*)>& operation) {
    // The test reads the field's own selected flag, whatever `what` is. With a field and three of
    // its letters selected, the operation skips the letters; letters of an unselected field are
    // passed on.
    document->ApplyToSelection(what, [&](DNODE* node) {
        if (auto* letter = dynamic_cast<LETTER*>(node))
            if (FIELD* field = letter->GetField(); field && field->IsSelected())
                return;
        operation(node);
    });
}

// Common body of translate, move and position, which differ in the DNODE member they pass. All of
// these members must therefore keep the same signature.
void Shift(double x, double y, std::int32_t what, std::int32_t pixel,
           void (DNODE::*operation)(double, double, double, bool)) {
    KGEN_DOC* document = Document();
    if (!document)
        return;
    // The conversion comes before the walk because the lambda reads x and y by reference, and it
    // must happen just once for all nodes.
    if (pixel == 1)
        FromPixels(&x, &y);
    ApplyToTopSelection(document, what, [&](DNODE* node) { (node->*operation)(x, y, 0, true); });
}

// Goes through the plain selection walk, so a letter is handled even if its field is selected too.
// MoveOrigin gets false as its last argument, where Shift passes true.
void origin(double x, double y, std::int32_t what) {
    if (KGEN_DOC* document = Document())
        document->ApplyToSelection(what, [&](DNODE* node) { node->MoveOrigin(x, y, 0, false); });
}

void translate(double x, double y, std::int32_t what, std::int32_t pixel) { Shift(x, y, what, pixel, &DNODE::Translate); }

void move(double x, double y, std::int32_t what, std::int32_t pixel) {
    Shift(x, y, what, pixel, &DNODE::TranslateWithOrigin);
}

// Does nothing while the current layer is locked. That check is made here because Shift, which
// translate and move share, does not make it.
void position(double x, double y, std::int32_t what, std::int32_t pixel) {
    KGEN_DOC* document = Document();
    if (!document || CurrentLayerLocked(document))
        return;
    Shift(x, y, what, pixel, &DNODE::MoveBox);
}

// The corner of a box: sw left-bottom, se right-bottom, ne right-top, nw left-top.
DPOINT Corner(const DBOX& box, int pin) {
    // Any value without a case, kCornerNone included, gives the nw corner; Pinned is called with a
    // real corner.
    switch (pin) {
    case kCornerSw: return {box.left, box.bottom};
    case kCornerSe: return {box.right, box.bottom};
    case kCornerNe: return {box.right, box.top};
    default: return {box.left, box.top};
    }
}

// A field is measured by its layout's text box taken through the global matrix, any other layer by
// its own transformed box.
DBOX LayerBox(LAYER* layer) {
    DBOX box;
    if (auto* field = dynamic_cast<FIELD*>(layer))
        box = field->layout.text_box.Transform(field->GetGlobalMatrix());
    else
        layer->GetTransformedBox(&box);
    return box;
}

// Scale or size with a pinned corner. When letters of an unselected field are what is selected,
// the field's corner is kept by moving the letters back after the plain operation.
void Pinned(KGEN_DOC* document, std::int32_t what, int pin, const std::function<void(DNODE*, int)>& operation) {
    LAYER* layer = document->GetCurrentLayer();
    auto* field = dynamic_cast<FIELD*>(layer);
    // Without a current field, or with the field itself selected, each node keeps its own corner
    // and no correction is needed.
    if (!field || field->IsSelected()) {
        document->ApplyToSelection(what, [&](DNODE* node) { operation(node, pin); });
        return;
    }
    // The corner has to be measured before the operation changes the letters, since it is the
    // place they are moved back to.
    const DPOINT before = Corner(LayerBox(field), pin);
    // The letters get kCornerNone, because pinning each letter to its own corner would not hold
    // the corner of the field.
    document->ApplyToSelection(what, [&](DNODE* node) { operation(node, kCornerNone); });
    // Syncing comes before the second measurement, so that `after` is taken from the field in its
    // synced state.
    document->SyncFieldStyles();
    // If the current layer is now another one, `layer` and `field` may no longer be the ones to
    // measure, so the correction is left out.
    if (document->GetCurrentLayer() != layer)
        return;
    // A corner at x = 10 before and 14 after moves the letters by -4. The field is not selected on
    // this path, so the plain selection walk is enough.
    const DPOINT after = Corner(LayerBox(field), pin);
    document->ApplyToSelection(
        what, [&](DNODE* node) { node->TranslateWithOrigin(before.x - after.x, before.y - after.y, 0, true); });
}

// `absolute` 1 clears the relative flag handed to the node; any other value leaves it set. A
// locked current layer stops the command before anything changes.
void scale(double s, double sx, double sy, std::int32_t pin, std::int32_t what, std::int32_t absolute) {
    KGEN_DOC* document = Document();
    if (!document || CurrentLayerLocked(document))
        return;
    const bool relative = absolute != 1;
    if (pin == kCornerNone) {
        document->ApplyToSelection(what, [&](DNODE* node) { node->Scale(s, sx, sy, 1.0, relative); });
        document->SyncFieldStyles();
    } else {
        // Pinned decides which corner the lambda receives: the given pin, or kCornerNone when it
        // corrects the position itself. The lambda must therefore handle both.
        Pinned(document, what, pin, [&](DNODE* node, int corner) {
            if (corner == kCornerNone)
                node->Scale(s, sx, sy, 1.0, relative);
            else
                node->ScaleKeepingCorner(s, sx, sy, 1.0, relative, corner);
        });
    }
    document->RefreshViews();
}

// Built like scale but on the box operations, and with no absolute form: the relative flag is a
// fixed true.
void size(double s, double sx, double sy, std::int32_t pin, std::int32_t what) {
    KGEN_DOC* document = Document();
    if (!document || CurrentLayerLocked(document))
        return;
    if (pin == kCornerNone) {
        document->ApplyToSelection(what, [&](DNODE* node) { node->ScaleBox(s, sx, sy, 1.0, true); });
        document->SyncFieldStyles();
        return;
    }
    Pinned(document, what, pin, [&](DNODE* node, int corner) {
        if (corner == kCornerNone)
            node->ScaleBox(s, sx, sy, 1.0, true);
        else
            node->ScaleBoxKeepingCorner(s, sx, sy, 1.0, true, corner);
    });
}

// `value` goes to each node as it is, with no conversion from pixels and no relative form. The
// styles are synced once, after the last node.
void width(double value, std::int32_t what) {
    if (KGEN_DOC* document = Document()) {
        document->ApplyToSelection(what, [&](DNODE* node) { node->SetBoxWidth(value); });
        document->SyncFieldStyles();
    }
}

void height(double value, std::int32_t what) {
    if (KGEN_DOC* document = Document()) {
        document->ApplyToSelection(what, [&](DNODE* node) { node->SetBoxHeight(value); });
        document->SyncFieldStyles();
    }
}

// Only the turn about z comes from the command; the x and y angles are 0.
void rotate(double rz, std::int32_t what, std::int32_t absolute) {
    if (KGEN_DOC* document = Document()) {
        document->ApplyToSelection(what, [&](DNODE* node) { node->Rotate(0, 0, rz, absolute != 1); });
        document->SyncFieldStyles();
    }
}

void skew(double angle, std::int32_t pin, std::int32_t what, std::int32_t absolute) {
    if (KGEN_DOC* document = Document()) {
        // The node operations take six skew values; the command sets the first and leaves the
        // others at 0. The array outlives the walk, so the lambda can refer to it.
        const double k[6] = {angle, 0, 0, 0, 0, 0};
        document->ApplyToSelection(what, [&](DNODE* node) {
            if (pin == kCornerNone)
                node->Skew(k, absolute != 1);
            else
                node->SkewKeepingCorner(k, pin, absolute != 1);
        });
        document->SyncFieldStyles();
    }
}

// ---- the node tree

// Tree errors are reported to the command ("Attach failed: ...") while one of these lives.
struct SoftAttachErrors {
    // Declared just before a tree change, so the flag is cleared on each way out, exceptions
    // included. Guards must not be nested, because the inner destructor would already switch the
    // flag off.
    SoftAttachErrors() { KNODE::SetAttachErrorsSoft(true); }
    ~SoftAttachErrors() { KNODE::SetAttachErrorsSoft(false); }
    // A copy would clear the flag when it died, while the first guard was still in use.
    SoftAttachErrors(const SoftAttachErrors&) = delete;
    SoftAttachErrors& operator=(const SoftAttachErrors&) = delete;
};

// Returns the node reached, or null when no node was given and there is no document or current
// node to start from. The number in the k_param_error call is the parameter's zero-based place in
// kTreeParams.
KOBJ* tree(std::int32_t direction, KOBJ* given, std::int32_t type, std::int32_t wrap) {
    KGEN_DOC* document = Document();
    DNODE* node = nullptr;
    if (given) {
        node = dynamic_cast<DNODE*>(given);
        if (!node)
            k_param_error(KRoutineOf<&tree>, 1, "Node required");
    } else if (document) {
        node = document->CurrentNode();
    }
    if (!node)
        return nullptr;
    // For "select" there is no walk, so `type` and `wrap` have no effect on it.
    if (direction != 's') {
        const CRuntimeClass* kind = type == -1 ? nullptr : FindClass(std::uint32_t(type));
        // Type -1, a tag with no class and a class outside DNODE all fall back to DNODE, which
        // accepts every title node.
        if (!kind || !kind->IsDerivedFrom(RUNTIME_CLASS(DNODE)))
            kind = RUNTIME_CLASS(DNODE);
        // When the walk finds nothing, `node` stays at the starting point, which is then selected
        // and returned.
        if (auto* found = dynamic_cast<DNODE*>(KNODE::WalkToKind(node, kind, direction, wrap == 1)))
            node = found;
    }
    // Only a node of the graphic's own tree can be its current node.
    if (document && document->OwnsNode(node))
        document->SetCurrentNode(node);
    return node;
}

// The target is the given node or, without one, the document's cursor node and finally its root. A
// null `given` is ignored, but an object that is no DNODE is an error.
void attach(KOBJ* given, KOBJ* given_to, std::int32_t insert) {
    if (!given)
        return;
    auto* node = dynamic_cast<DNODE*>(given);
    if (!node)
        k_param_error(KRoutineOf<&attach>, 0, "Node required");
    DNODE* to = nullptr;
    if (given_to) {
        to = dynamic_cast<DNODE*>(given_to);
        if (!to)
            k_param_error(KRoutineOf<&attach>, 1, "Node required");
        // A target that belongs to no document is left alone, without an error.
        if (!to->GetDoc())
            return;
    } else {
        KGEN_DOC* document = Document();
        if (!document)
            return;
        // A missing cursor node is first set from the current node, and this stays in the document
        // after the command. The root is used if there is still none.
        if (!document->CursorNode())
            document->SetCursorNode(document->CurrentNode());
        to = document->CursorNode();
        if (!to)
            to = document->GetRoot();
    }
    // Holds a reference while the tree changes. It is declared before the guard, so it is released
    // after the guard has cleared the error flag.
    KPTR<DNODE> keep(node);
    SoftAttachErrors soft;
    // `insert` 1 wraps the node around the target; any other value makes it the last child.
    to->AttachUndoable(node, insert == 1 ? kAttachWrap : kAttachLastChild);
}

void detach(KOBJ* given, std::int32_t what) {
    if (!given)
        return;
    auto* node = dynamic_cast<DNODE*>(given);
    if (!node)
        k_param_error(KRoutineOf<&detach>, 0, "Node required");
    // The parent may hold the last other reference to the node, so this one keeps the node alive
    // until the operation has returned.
    KPTR<DNODE> keep(node);
    SoftAttachErrors soft;
    if (what == 0)
        node->Unwrap();
    else if (what == 2)
        node->DetachChildren();
    else
        node->Detach();
}


}  // namespace

// Each command name is tied to its handler and its parameter table. The tables have static
// storage, so pointers to them stay valid for the whole run.
void InstallPlacementCommands() {
    InstallHandler<&origin>("origin", kOriginParams);
    InstallHandler<&translate>("translate", kShiftParams);
    InstallHandler<&move>("move", kShiftParams);
    InstallHandler<&position>("position", kShiftParams);
    InstallHandler<&scale>("scale", kScaleParams);
    InstallHandler<&size>("size", kSizeParams);
    InstallHandler<&width>("width", kWidthParams);
    InstallHandler<&height>("height", kHeightParams);
    InstallHandler<&rotate>("rotate", kRotateParams);
    InstallHandler<&skew>("skew", kSkewParams);
    InstallHandler<&tree>("tree", kTreeParams);
    InstallHandler<&attach>("attach", kAttachParams);
    InstallHandler<&detach>("detach", kDetachParams);
}

}  // namespace fw::titler
