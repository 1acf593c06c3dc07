/*
 * Builds the details, nodes and text fields of a title from script commands, and installs those
 * commands together with a few system variables. Parameter tables supply each command's keywords,
 * defaults and checks, and the handlers turn the resulting arguments into objects. A table matches
 * its handler by position, so records and C++ parameters must stay in the same order. Nodes and
 * fields can be attached at once to the active graphic document, while the brace commands move its
 * current node and keep a shared stack of entered nodes that EnteredField reads.
 * InstallModelCommands has to run before a script uses these commands.
 */
#include "titler/model/commands.h"

#include <vector>

#include "titler/klang/command_tables.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/param_routines.h"
#include "titler/klang/recorder.h"
#include "platform/system/clock.h"
#include "titler/klang/sysvar.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/preference.h"
#include "titler/model/presets_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/ramp.h"
#include "titler/model/texture.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

// The default is a name to look up, such as "white" or "identity", not a value held in the record.
// The lookup may give nothing, so the handlers still test these arguments for null.
constexpr std::uint32_t kObjectNamed = kTypeObject | kParNamedDefault;
// Carries no kParConstantDefault: a real default comes from the routine in the record's sixth
// slot, the slot that DefaultWordwrap fills for "wordwrap". Switches and choices keep an integer
// constant in the seventh slot instead.
constexpr std::uint32_t kRealDefault = kTypeReal;
constexpr std::uint32_t kSwitchDefault = kTypeInt | kParSwitch | kParConstantDefault;
constexpr std::uint32_t kChoiceDefault = kTypeChoice | kParConstantDefault;

// The last entry of a choice list carries kChoiceLast. An entry added at the end has to take that
// flag over from the one before it.
constexpr EnumChoice kExportChoices[] = {
    {"previous", kExportPrevious, "Export the shape exported from the previous detail", 0, 0},
    {"this", kExportThis, "Export this detail's shape only", 0, 0},
    {"merged", kExportMerged,
     "Export the shape exported from the previous detail, merged with this detail's shape", kChoiceLast, 0},
};
constexpr EnumChoice kImportChoices[] = {
    {"previous", kImportPrevious, "Import the shape exported by the previous detail", 0, 0},
    {"face", kImportFace, "Import the shape exported by the previous face", 0, 0},
    {"underline", kImportUnderline, "Import the shape exported by the previous underline", 0, 0},
    {"frame", kImportFrame, "Import the shape exported by the last frame", kChoiceLast, 0},
};
constexpr EnumChoice kUnderlineShapes[] = {
    {"square", 1, "Underline has squared ends", 0, 0},
    {"round", 2, "Underline has rounded ends", kChoiceLast, 0},
};
constexpr EnumChoice kFrameShapes[] = {
    {"square", 1, "Frame has squared ends", 0, 0},
    {"round", 2, "Frame has rounded ends", kChoiceLast, 0},
};
// The numbers differ from the underline and frame shapes: here round is 1 and square is 2, there
// square is 1 and round is 2. A shape value can't be carried from one kind of detail to another
// without translating it.
constexpr EnumChoice kEdgeShapes[] = {
    {"round", 1, nullptr, 0, 0},
    {"square", 2, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kEdgeTypes[] = {
    {"filled", 1, "Edge from character outline outward, fill interior", 0, 0},
    {"outer", 2, "Edge from character outline outward", 0, 0},
    {"inner", 3, "Edge from character outline inward", 0, 0},
    {"border", 4, "Outer edge plus inner edge", kChoiceLast, 0},
};
constexpr EnumChoice kShadowTypes[] = {
    {"drop", 1, "Standard drop shadow", 0, 0},
    {"deep", 2, "Deep shadow (extruded shadow)", kChoiceLast, 0},
};

// The colour argument is the name of the default, not a packed value. The handlers repeat the same
// colour as a packed number for ShaderOr, so changing one means changing the other.
#define K_SHADER(colour) {"shader", nullptr, kObjectNamed, nullptr, nullptr, nullptr, 0, colour, KTag("shdr"), nullptr, 0}
#define K_BLUR {"blur", nullptr, kRealDefault, CheckPercentReal, nullptr, FW_DEFAULT_REAL(0.0), 0, nullptr, 0, nullptr, 0}
#define K_REAL(name, value, check) {name, nullptr, kRealDefault, check, nullptr, FW_DEFAULT_REAL(value), 0, nullptr, 0, nullptr, 0}
#define K_SWITCH(name, value) {name, nullptr, kSwitchDefault, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
#define K_CHOICE(name, choices, value) {name, nullptr, kChoiceDefault, nullptr, choices, nullptr, value, nullptr, 0, nullptr, 0}
// Copies the record and adds kParLast to the copy, which marks the end of a table. A parameter
// appended to a table must take over the K_LAST wrapper. The record has to be passed as a K_ macro
// call, because the commas of a bare braced list would split it into several macro arguments.
#define K_LAST(record) [] { ParamRecord r = record; r.flags |= kParLast; return r; }()

// The default priorities rank the details ten apart: face 10, underline 20, edge 30, shadow 40,
// frame 50. A script can therefore place a detail between two others, for example at 25, without
// restating the rest.
const ParamRecord kFace[] = {
    K_SHADER("white"), K_BLUR, K_SWITCH("hide", 0), K_REAL("priority", 10.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)),
    K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
// Exporting "merged" by default lets later details treat text and underline as one shape. With
// face, underline, edge in that order and no options, the face exports its own shape, the
// underline exports that shape joined with its own, and the edge, which imports "previous", works
// on both.
const ParamRecord kUnderline[] = {
    K_SHADER("underline_shader"), K_BLUR, K_CHOICE("shape", kUnderlineShapes, 1),
    K_REAL("height", 100.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)), K_REAL("width", 0.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)),
    K_REAL("offset", 0.0, nullptr), K_SWITCH("spaces", 1), K_SWITCH("hide", 0),
    K_REAL("priority", 20.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)), K_LAST(K_CHOICE("export", kExportChoices, kExportMerged)),
};
// A frame has no "import" keyword, and by default it exports only its own shape. A detail that
// follows it and imports "previous" therefore gets the frame; "face" or "underline" has to be
// named to reach the shapes before it.
const ParamRecord kFrame[] = {
    K_SHADER("blue"), K_BLUR, K_CHOICE("shape", kFrameShapes, 1), K_SWITCH("descender", 1),
    K_REAL("height", 140.0, nullptr), K_REAL("width", 20.0, nullptr), K_REAL("hzoffset", 0.0, nullptr),
    K_REAL("vtoffset", 0.0, nullptr), K_SWITCH("spaces", 1), K_SWITCH("hide", 0),
    K_REAL("priority", 50.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)), K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
const ParamRecord kEdge[] = {
    K_SHADER("black"), K_BLUR, K_CHOICE("shape", kEdgeShapes, 1), K_CHOICE("type", kEdgeTypes, 1),
    K_REAL("size", 4.0, nullptr), K_SWITCH("hide", 0), K_REAL("priority", 30.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)),
    K_CHOICE("import", kImportChoices, kImportPrevious), K_LAST(K_CHOICE("export", kExportChoices, kExportThis)),
};
// Imports from the previous detail and exports the merged shape, so a second shadow after the
// first works by default on the first one's shape as well as on what that one was cast from.
const ParamRecord kShadow[] = {
    K_SHADER("black"), K_BLUR, K_CHOICE("type", kShadowTypes, 1), K_REAL("direction", 135.0, nullptr),
    K_REAL("distance", 10.0, nullptr), K_SWITCH("hide", 0), K_REAL("priority", 40.0, FW_CHECK_REAL_RANGE(0.0, 1000.0)),
    K_CHOICE("import", kImportChoices, kImportPrevious), K_LAST(K_CHOICE("export", kExportChoices, kExportMerged)),
};
// By default a node is attached as a child; "insert" matters only while "attach" is on, as node()
// tests attach first.
const ParamRecord kNode[] = {
    {"xform", nullptr, kObjectNamed, nullptr, nullptr, nullptr, 0, "identity", KTag("xfrm"), nullptr, 0},
    K_SWITCH("insert", 0),
    K_LAST(K_SWITCH("attach", 1)),
};

// Used for arguments that may stay undefined. They reach field() as null, unlike the named
// defaults above, and field() chooses the replacement itself.
constexpr std::uint32_t kObjectOptional = kTypeObject | kParMayBeUndefined;
constexpr EnumChoice kHorizontalChoices[] = {
    {"off", kJustifyOff, nullptr, 0, 0},     {"left", kJustifyLeft, nullptr, 0, 0},
    {"right", kJustifyRight, nullptr, 0, 0}, {"center", kJustifyCenter, nullptr, 0, 0},
    {"full", kJustifyFull, nullptr, 0, 0},   {"spread", kJustifySpread, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kVerticalChoices[] = {
    {"off", kJustifyOff, nullptr, 0, 0},       {"center", kJustifyCenter, nullptr, 0, 0},
    {"full", kJustifyFull, nullptr, 0, 0},     {"top", kJustifyTop, nullptr, 0, 0},
    {"bottom", kJustifyBottom, nullptr, 0, 0}, {"baseline", kJustifyBaseline, nullptr, kChoiceLast, 0},
};
constexpr EnumChoice kAutoSizeChoices[] = {
    {"off", kAutoSizeOff, nullptr, 0, 0},         {"scale_to_fit", kScaleToFit, nullptr, 0, 0},
    {"shrink_to_fit", kShrinkToFit, nullptr, 0, 0}, {"grow_width", kGrowWidth, nullptr, 0, 0},
    {"grow_height", kGrowHeight, nullptr, kChoiceLast, 0},
};
// Value 0 is special in field(): only then is the string put into the field as its text. With the
// other values it is stored but not laid out there, since it is a name, a macro or a request.
constexpr EnumChoice kStringUsageChoices[] = {
    {"string", 0, "String is text to initialize the field with", 0, 0},
    {"query", 1, "String is automation field name. Automation server is queried when page is recalled", 0, 0},
    {"macro", 2, "String is macro that returns text for field", 0, 0},
    {"replace", 3, "String is automation field name. Use this for template fields", 0, 0},
    {"sql", 4, "String is an SQL request. Database is queried when page is recalled", kChoiceLast, 0},
};
// The tag is four characters long, so a shorter one is padded with a space, as in "tab ".
#define K_OBJECT(name, tag) {name, nullptr, kObjectOptional, nullptr, nullptr, nullptr, 0, nullptr, KTag(tag), nullptr, 0}

// New fields wrap as the preferences say.
void DefaultWordwrap(KVAL* destination) { k_set_int(PREFERENCE::Get()->wordwrap ? 1 : 0, destination); }

// The objects whose system variables belong to the style, tab and button kits are taken from
// them when given; left out, the field takes its own defaults.
const ParamRecord kField[] = {
    K_OBJECT("box", "fbox"), K_OBJECT("look", "look"),
    {"xform", nullptr, kObjectNamed, nullptr, nullptr, nullptr, 0, "identity", KTag("xfrm"), nullptr, 0},
    K_OBJECT("font", "font"), K_OBJECT("baseline", "curv"), K_OBJECT("tablist", "tab "),
    K_CHOICE("horizontal", kHorizontalChoices, kJustifyOff), K_CHOICE("vertical", kVerticalChoices, kJustifyOff),
    K_CHOICE("horizontal2", kHorizontalChoices, kJustifyOff), K_CHOICE("vertical2", kVerticalChoices, kJustifyOff),
    // The older keywords of two settings stay accepted, as the command's own table has them.
    {"extra_space", nullptr, kRealDefault, nullptr, nullptr, FW_DEFAULT_REAL(4.0), 0, nullptr, 0, "spacejustify", 0},
    {"wordwrap", nullptr, kTypeInt | kParSwitch, nullptr, nullptr, DefaultWordwrap, 0, nullptr, 0, nullptr, 0},
    {"auto_size", nullptr, kChoiceDefault, nullptr, kAutoSizeChoices, nullptr, 1, nullptr, 0, "autosize", 0},
    {"string", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    K_CHOICE("string_usage", kStringUsageChoices, 0), K_REAL("frequency", 0.0, nullptr), K_SWITCH("same_priority", 0),
    K_SWITCH("show", 1), K_SWITCH("attach", 1), K_SWITCH("add", 0), K_SWITCH("maintain_aspect", 0),
    K_SWITCH("lock", 0), K_LAST(K_OBJECT("button_info", "btni")),
};

// The title-safe area: the screen box less a tenth on every side.
FBOX* SafeBox() {
    const ScreenBox& screen = GetScreenBox();
    // With left 0, right 1920, top 1080 and bottom 0, dx is 192 and dy is 108, giving the box 192,
    // 972, 1728, 108. The sign of dy follows the direction of the vertical axis, so the box
    // shrinks inward whichever way that axis runs.
    const double dx = (screen.right - screen.left) * 0.1, dy = (screen.top - screen.bottom) * 0.1;
    return new FBOX(screen.left + dx, screen.top - dy, screen.right - dx, screen.bottom + dy);
}

// A shader argument, or the colour that its default names when the variable gave none.
SHADER* ShaderOr(SHADER* given, std::uint32_t packed) { return given ? given : new KCOLOR(packed); }

// Keeps the low eight bits only, so 255 survives and 256 becomes 0. The choice and switch values
// in the tables must stay within 0 to 255.
std::uint8_t Byte(std::int32_t value) { return static_cast<std::uint8_t>(value); }

KOBJ* face(SHADER* shader, double blur, std::int32_t hide, double priority, std::int32_t export_mode) {
    return new FACE(ShaderOr(shader, 0xFFFFFFFFu), priority, blur, Byte(export_mode), Byte(hide));
}

KOBJ* underline(SHADER* shader, double blur, std::int32_t shape, double height, double width, double offset,
                std::int32_t spaces, std::int32_t hide, double priority, std::int32_t export_mode) {
    auto* detail = new UNDERLINE;
    detail->shader = ShaderOr(shader, 0xFFFFFFFFu);
    detail->blur = blur, detail->shape = Byte(shape), detail->height = height, detail->width = width;
    detail->offset = offset, detail->spaces = Byte(spaces), detail->hide = Byte(hide);
    detail->priority = priority, detail->export_mode = Byte(export_mode);
    return detail;
}

KOBJ* frame(SHADER* shader, double blur, std::int32_t shape, std::int32_t descender, double height, double width,
            double hzoffset, double vtoffset, std::int32_t spaces, std::int32_t hide, double priority,
            std::int32_t export_mode) {
    // The packed fallback is opaque blue, matching the table's "blue": the top byte is the opacity
    // and the lowest byte is blue.
    auto* detail = new FRAME(ShaderOr(shader, 0xFF0000FFu), priority, blur, Byte(export_mode), Byte(hide));
    detail->shape = Byte(shape), detail->descender = Byte(descender), detail->height = height;
    detail->width = width, detail->hzoffset = hzoffset, detail->vtoffset = vtoffset, detail->spaces = Byte(spaces);
    return detail;
}

KOBJ* edge(SHADER* shader, double blur, std::int32_t shape, std::int32_t type, double size, std::int32_t hide,
           double priority, std::int32_t import, std::int32_t export_mode) {
    auto* detail = new EDGE;
    detail->shader = ShaderOr(shader, 0xFF000000u);
    detail->blur = blur, detail->shape = Byte(shape), detail->type = Byte(type), detail->size = size;
    detail->hide = Byte(hide), detail->priority = priority, detail->import = Byte(import);
    detail->export_mode = Byte(export_mode);
    return detail;
}

KOBJ* shadow(SHADER* shader, double blur, std::int32_t type, double direction, double distance, std::int32_t hide,
             double priority, std::int32_t import, std::int32_t export_mode) {
    auto* detail = new SHADOW;
    detail->shader = ShaderOr(shader, 0xFF000000u);
    detail->blur = blur, detail->type = Byte(type), detail->direction = direction, detail->distance = distance;
    detail->hide = Byte(hide), detail->priority = priority, detail->import = Byte(import);
    detail->export_mode = Byte(export_mode);
    return detail;
}

// Creates a transform node and, if asked, hangs it on the document's current node. Without a
// document, without a current node or with attach off, the node is returned unattached. The
// current node isn't moved here; a following "{" does that by entering the last child.
KOBJ* node(TFORM* xform, std::int32_t insert, std::int32_t attach) {
    auto* created = new DNODE(nullptr, nullptr, nullptr, xform ? xform : new TFORM, 1, nullptr);
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* cursor = document ? document->CurrentNode() : nullptr;
    if (attach && cursor) {
        // Wrapping needs a parent to hold the new node. On a root, "insert" therefore falls back
        // to adding an ordinary last child.
        if (insert && cursor->Parent())
            cursor->AttachUndoable(created, kAttachWrap);
        else
            cursor->AttachUndoable(created, kAttachLastChild);
    }
    return created;
}

// "{" and "}": the nodes that follow a "{" are made inside the node made last, up to the "}". A
// node without children (a root just assigned) keeps the current node where it is. Making the
// nodes inside may move the current node (a letter becomes the text cursor), so "}" returns to
// the parent of the node its "{" entered.
std::vector<KPTR<DNODE>>& EnteredNodes() {
    static std::vector<KPTR<DNODE>> entered;
    return entered;
}

// Makes the current node's last child current and records it. With current node A and last child
// B, "{" makes B current and pushes B, so the nodes made next attach under B. Returns null and
// pushes nothing when there is no current node.
KOBJ* EnterNode() {
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* current = document ? document->CurrentNode() : nullptr;
    if (!current)
        return nullptr;
    if (auto* child = dynamic_cast<DNODE*>(current->LastChild()))
        document->SetCurrentNode(child);
    // Pushed after the move, so the entry is the node actually entered. When there was no child to
    // enter, the unchanged current node is pushed, which keeps each such "{" paired with an entry
    // for its "}".
    EnteredNodes().emplace_back(document->CurrentNode());
    return document->CurrentNode();
}

// Takes the innermost entry off the stack and makes its parent current. If B was entered from A
// and a letter deep inside B is now current, the result is still A, not the letter's parent.
KOBJ* LeaveNode() {
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* current = document ? document->CurrentNode() : nullptr;
    if (!current)
        return nullptr;
    KPTR<DNODE> entered;
    if (!EnteredNodes().empty()) {
        entered = EnteredNodes().back();
        EnteredNodes().pop_back();
    }
    // The stack is shared by all documents, so an entry counts only if the active document owns
    // it. Otherwise, or with an empty stack, the step up starts from the current node.
    DNODE* from = entered && document->OwnsNode(entered.get()) ? entered.get() : current;
    // A node without a parent, such as a root, leaves the current node where it is.
    if (auto* parent = dynamic_cast<DNODE*>(from->Parent()))
        document->SetCurrentNode(parent);
    return document->CurrentNode();
}

// Without a style document the default underline paints opaque white.
void get_underline_shader(KVAL* destination, SYSVAR*) { k_set_object(NewUnderlineShader(), destination); }

// Runs the face command itself, so the face gets the remaining defaults of kFace, such as priority
// 10. The command must be installed by the time the variable is read, not when the variable is
// registered.
void get_whiteface(KVAL* destination, SYSVAR*) {
    KVAL made = k_execute("face @white");
    k_copy_val(&made, destination);
}

// Builds a field in a set order: geometry and look first, then font and settings, then the text,
// and last the attachment to the document. Box, transform, font and button information are
// duplicated, so later changes to the script's own objects don't reach the field through them.
KOBJ* field(FBOX* box, LOOK* look, TFORM* xform, FONT* font, KOBJ* baseline, KOBJ* tablist, std::int32_t horizontal,
            std::int32_t vertical, std::int32_t horizontal2, std::int32_t vertical2, double extra_space,
            std::int32_t wordwrap, std::int32_t auto_size, const char* text, std::int32_t string_usage,
            double frequency, std::int32_t same_priority, std::int32_t show, std::int32_t attach, std::int32_t add,
            std::int32_t maintain_aspect, std::int32_t lock, KOBJ* button_info) {
    auto* created = new FIELD;
    KPTR<FIELD> keep(created);
    created->SetFbox(box ? static_cast<FBOX*>(box->Duplicate()) : SafeBox());
    if (look)
        created->SetLookSilently(look);
    created->SetTform(xform ? static_cast<TFORM*>(xform->Duplicate()) : new TFORM);
    // Without a font the field takes the style's current one.
    STYLE_DOC* style = GetStyleDoc(false);
    FONT* style_font = style ? style->FontSlot() : nullptr;
    if (!font)
        font = style_font;
    // Last resort when neither the command nor the style gives a font: a sixth of the screen
    // height, so 180 on a screen 1080 high.
    created->SetFont(font ? static_cast<FONT*>(font->Duplicate()) : new FONT("Arial", ScreenHeight() / 6));
    created->SetPathAndTablist(baseline, tablist);
    created->horizontal = Byte(horizontal), created->vertical = Byte(vertical);
    created->horizontal2 = Byte(horizontal2), created->vertical2 = Byte(vertical2);
    created->extra_space = extra_space;
    // The table's default routine normally supplies this value; kNoInt covers an argument that
    // arrives without one, and the preference decides again.
    created->wordwrap = Byte(wordwrap == kNoInt ? PREFERENCE::Get()->wordwrap : wordwrap);
    created->auto_size = Byte(auto_size);
    // A null string becomes an empty one, which the tests below rely on.
    created->text = text ? text : "";
    created->string_usage = Byte(string_usage);
    created->frequency = frequency;
    created->same_priority = Byte(same_priority);
    created->SetVisible(Byte(show));
    created->maintain_aspect = maintain_aspect;
    created->SetLock(Byte(lock));
    if (button_info)
        created->SetButtonInfo(KOBJ::Dup(button_info));
    // The time is noted for a literal text and for any other usage, even with an empty string. A
    // plain field with no text keeps its initial last_refresh.
    if (created->string_usage != 0 || !created->text.empty())
        created->last_refresh = GetTickCount();
    // Comes after box, font and the layout settings have been set, so the letters are made with
    // their final values.
    if (created->string_usage == 0 && !created->text.empty())
        created->FillFromText(created->text);
    KGEN_DOC* document = ActiveGraphicDoc();
    if (attach && document) {
        // Checked before anything is attached, so reaching the layer limit stops the command with
        // the document's tree unchanged.
        if (!document->CanAddLayer())
            ThrowError("%s", ModelMessage(kMsgTooManyLayers).c_str());
        // The origin is moved to the middle of the box before the field joins the root. For a box
        // from 192 to 1728 across and 108 to 972 up, that is 960, 540.
        const DPOINT centre = created->GetBox().Center();
        created->MoveOrigin(centre.x, centre.y, 0, false);
        // The field has to be the root's last child before the commands below run, because they
        // find it as the "last" layer. "add" has no effect when the field isn't attached.
        document->GetRoot()->AttachUndoable(created, kAttachLastChild);
        // The new field becomes the selected layer, in front of the others.
        if (add)
            k_execute("layer_select last\nlayer_position to_front");
    }
    return created;
}

// The text cursor's row, from 1; -1 without a cursor letter.
void get_row_number(KVAL* destination, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    auto* letter = document ? dynamic_cast<LETTER*>(document->CurrentNode()) : nullptr;
    // Layout has to run before the row is read below, as it may change which row a letter falls
    // in.
    if (FIELD* field = letter ? letter->GetField() : nullptr)
        field->LayoutIfNeeded();
    k_set_int(letter ? letter->row + 1 : -1, destination);
}

// Moves the text cursor to the start of a row (from 1) of the current text field.
int set_row_number(KVAL* value, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    const std::int32_t row = k_int(value);
    auto* current = document ? dynamic_cast<LETTER*>(document->CurrentNode()) : nullptr;
    FIELD* field = current ? current->GetField() : nullptr;
    if (!field || row <= 0)
        return 0;
    field->LayoutIfNeeded();
    // Letters are walked in text order, so the first match is the start of the row. Rows are
    // stored from 0: a request for row 3 looks for a letter whose row is 2.
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->row == row - 1) {
            letter->MakeCursor(false);
            return 1;
        }
    return 0;
}

}  // namespace

// Gives the field whose braces are open around the current node, or null. Only the innermost entry
// is looked at, so inside a further node entered within the field the answer is null.
FIELD* EnteredField() {
    KGEN_DOC* document = ActiveGraphicDoc();
    DNODE* current = document ? document->CurrentNode() : nullptr;
    const auto& entered = EnteredNodes();
    if (entered.empty() || !current)
        return nullptr;
    // An entry left by a text that stopped with an error names a node that is no longer current.
    DNODE* node = entered.back().get();
    // Ownership is tested first, so the walk through ancestors is made only for a node of the
    // active document.
    if (!document->OwnsNode(node) || !KNODE::IsAncestorOrSelf(node, current))
        return nullptr;
    return dynamic_cast<FIELD*>(node);
}

// Connects the command names to their handlers and tables, and the variables to their routines. A
// new command of this kind needs a table in the handler's parameter order and a line here.
void InstallModelCommands() {
    InstallPreferenceCommand();
    InstallFontCommand();
    InstallLookHandler();
    InstallHandler<&field>("field", kField);
    SetSysvarRoutines("row_number", get_row_number, set_row_number);
    // The underline command's default shader names this variable, so the two names must stay the
    // same. It is registered without a set routine.
    SetSysvarRoutines("underline_shader", get_underline_shader, nullptr);
    SetSysvarRoutines("whiteface", get_whiteface, nullptr);
    InstallHandler<&face>("face", kFace);
    InstallHandler<&underline>("underline", kUnderline);
    InstallHandler<&frame>("frame", kFrame);
    InstallHandler<&edge>("edge", kEdge);
    InstallHandler<&shadow>("shadow", kShadow);
    InstallHandler<&node>("node", kNode);
    InstallHandler<&EnterNode>("{");
    InstallHandler<&LeaveNode>("}");
    InstallRampHandler();
    InstallTextureHandlers();
    InstallBackgroundCommands();
    InstallUndoHandlers();
    InstallTextCommands();
    InstallStyleCommands();
    InstallPresetCommands();
    // The active graphic's current node and attach point are no sharing of a node.
    SetDocumentReferenceCounter([](const KOBJ* object) {
        KGEN_DOC* document = ActiveGraphicDoc();
        if (!document || !object)
            return 0;
        // Gives 0, 1 or 2: an object that is both the current node and the attach point counts
        // twice.
        return int(document->CurrentNode() == object) + int(document->CursorNode() == object);
    });
    // The preferences exist from the start, before anything reads them.
    PREFERENCE::Get();
}

}  // namespace fw::titler
