/*
 * Implements the ellipse and rectangle layers and the script commands that create them, along with
 * the `root` command and the @root variable. A command call runs through MakeShape, which builds
 * the node and, when it is to be attached, swaps refused shaders for black, moves the origin to
 * the centre of the box and hands the node to the document's root. MakeAction goes the other way
 * and writes a node back as a command call, so its argument list and the parameter table have to
 * stay in the same order. Hit tests first bring the page point into the units of the box.
 */
#include "titler/model/geometry/ellipse.h"

#include <cmath>
#include <string>

#include "titler/klang/command_tables.h"
#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"
#include "titler/model/geometry/curve.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(ELLIPSE, "elip")
IMPLEMENT_SERIAL(ELLIPSE, SHAPE, 1)

namespace {
// The attach code the tree reads as "a new layer of the page".
constexpr int kAttachNewLayer = kAttachLastChild;
}  // namespace

ELLIPSE::ELLIPSE() : SHAPE(&ELLIPSE::registration, nullptr, nullptr, nullptr, 0, 1, 0, nullptr) {}

ELLIPSE::ELLIPSE(FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same_priority, std::uint8_t show, std::uint8_t lock,
                 KOBJ* button_info)
    : SHAPE(&ELLIPSE::registration, box, look, tform, same_priority, show, lock, button_info) {}

int ELLIPSE::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    // The cast also yields null for a null `other`, so that compares as unequal.
    if (!dynamic_cast<ELLIPSE*>(other))
        return 0;
    return LAYER::IsEqual(other);
}

TracedOutline ELLIPSE::BuildOutline() {
    DBOX unit;
    GetUnitBox(&unit);
    // Unit coordinates are scaled to outline units, so an edge at 0.5 lands on 1024. The last
    // argument, 1 here and 0 for the rectangle, is all that sets the two outlines apart.
    KPTR<CURVE> outline(CURVE::FromBox(unit.left * 2048, unit.top * 2048, unit.right * 2048, unit.bottom * 2048, 1));
    return outline->ToPolydata(MAT4{});
}

bool InsideEllipse(const DBOX& box, DPOINT p) {
    const double a = (box.right - box.left) / 2, b = (box.top - box.bottom) / 2;
    const double cx = box.left + a, cy = box.bottom + b;
    // The foci lie f from the centre along the longer axis; fabs keeps the root real when the box
    // is taller than wide. Half axes 5 and 3 give f = 4. When they are equal f is 0 and both foci
    // stay at the centre, which makes the test a plain circle test.
    const double f = std::sqrt(std::fabs(a * a - b * b));
    DPOINT f1{cx, cy}, f2{cx, cy};
    if (a > b)
        f1.x -= f, f2.x += f;
    else if (a < b)
        f1.y -= f, f2.y += f;
    const double d = p.Distance(f1) + p.Distance(f2);
    const double major = a >= b ? a : b;
    // A point is inside when its distances to the foci add up to no more than the long axis. With
    // half axes 5 and 3 the point 3 above the centre has distances 5 and 5, so 100 <= 4 * 25 holds
    // and the edge counts as a hit. Half widths are positive only when right >= left and top >=
    // bottom.
    return d * d <= 4 * major * major;
}

namespace {

// The page point `q` in the units of a shape's box, placed on the page by `matrix`; with
// `distance`, how far `q` lies from the box's centre on the page.
DPOINT PointInBox(const DBOX& box, const MAT4& matrix, DPOINT q, double* distance) {
    DPOINT centre = box.Center();
    centre.TransformBy(matrix);
    // Measured after the centre went through the matrix, so the distance is in page units whatever
    // scale the shape has. A null pointer skips it.
    if (distance)
        *distance = centre.Distance(q);
    DPOINT p;
    // The point goes back through the matrix instead of the box going forward, so a rotated shape
    // can still be tested against its upright box.
    q.InverseTransform(&p, matrix);
    return p;
}

}  // namespace

bool ELLIPSE::HitTest(DPOINT q, double* distance) {
    const DBOX box = GetBox();
    return InsideEllipse(box, PointInBox(box, GetGlobalMatrix(), q, distance));
}

bool RECTANGLE::HitTest(DPOINT q, double* distance) {
    const DBOX box = GetBox();
    return box.Contains(PointInBox(box, GetGlobalMatrix(), q, distance));
}

namespace {

// The shape command's call that makes `shape` again.
ACTION* ShapeAction(SHAPE* shape, const char* command) {
    KCOMMAND* maker = FindCommand(command);
    if (!maker)
        return nullptr;
    const KFRAME* frame = k_current_frame();
    // Without a frame, or in one that is not learning, the parts are made unique before their
    // objects are read into the arguments below, so this has to come first.
    if (!frame || !(frame->flags & kFrameLearning))
        shape->MakePartsUnique();
    // The rebuilt node is attached only if this one has a parent and the current frame does not
    // forbid recording. With no frame the parent alone decides.
    const bool attach = shape->Parent() && !(frame && (frame->flags & kFrameNoRecord));
    // Positional, in the order of kEllipseParams: box, look, xform, same_priority, show, attach,
    // add, lock, button_info. `add` is fixed at 0, so a replay does not select and reorder layers.
    const KVAL arguments[] = {KVAL(static_cast<KOBJ*>(shape->GetFbox(true))),
                              KVAL(static_cast<KOBJ*>(shape->GetLook(false))),
                              KVAL(static_cast<KOBJ*>(shape->GetTform(true))), KVAL(std::int32_t(shape->same_priority)),
                              KVAL(std::int32_t(shape->Visible())),            KVAL(std::int32_t(attach ? 1 : 0)),
                              KVAL(std::int32_t(0)),                            KVAL(std::int32_t(shape->GetLock())),
                              KVAL(shape->GetButtonInfo())};
    return k_action_from_c_args(0, maker, arguments);
}

}  // namespace

ACTION* ELLIPSE::MakeAction() { return ShapeAction(this, "ellipse"); }

KOBJ_IMPLEMENT_REGISTRATION(RECTANGLE, "rect")
IMPLEMENT_SERIAL(RECTANGLE, SHAPE, 1)

RECTANGLE::RECTANGLE() : SHAPE(&RECTANGLE::registration, nullptr, nullptr, nullptr, 0, 1, 0, nullptr) {}

RECTANGLE::RECTANGLE(FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same_priority, std::uint8_t show,
                     std::uint8_t lock, KOBJ* button_info)
    : SHAPE(&RECTANGLE::registration, box, look, tform, same_priority, show, lock, button_info) {}

int RECTANGLE::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    if (!dynamic_cast<RECTANGLE*>(other))
        return 0;
    return LAYER::IsEqual(other);
}

ACTION* RECTANGLE::MakeAction() { return ShapeAction(this, "rectangle"); }

TracedOutline RECTANGLE::BuildOutline() {
    DBOX unit;
    GetUnitBox(&unit);
    KPTR<CURVE> outline(CURVE::FromBox(unit.left * 2048, unit.top * 2048, unit.right * 2048, unit.bottom * 2048, 0));
    return outline->ToPolydata(MAT4{});
}

namespace kshape {

// A default read from a system variable that may not be served yet: then the part is left out
// and the node uses its own default.
template <const char* Name>
void SysvarDefault(KVAL* destination) {
    SYSVAR* record = sysvar_lookup(Name, 0);
    // A variable that is served by a getter but has none installed yet cannot be read, so the
    // destination stays untouched, as it does for an unknown name.
    if (!record || ((record->flags & kSysGetter) && !record->getter))
        return;
    k_get_sysvar(record, destination);
}
// Named arrays because a string literal cannot be a template argument, while an array with static
// storage can.
constexpr char kSafeFbox[] = "@safefbox", kLook[] = "@look", kIdentity[] = "@identity", kButtonInfo[] = "@button_info";

// Whether a detail of the look is filled by a shader of that class.
bool LookUses(LOOK* look, const CRuntimeClass* shader_class) {
    // A null look or an unknown class ends the loop at once and counts as not used; details
    // without a shader are passed over.
    for (int i = 0; look && shader_class && i < look->GetDetailCount(); ++i)
        if (SHADER* shader = look->GetDetail(i)->shader.get(); shader && shader->IsKindOf(shader_class))
            return true;
    return false;
}

// A video or clip shader that the document does not let the new node use (the reason shows on
// the status line) is painted black instead, in a look of the node's own so that the look it was
// given keeps its shaders.
void KeepAllowedShaders(SHAPE* node, KGEN_DOC* document) {
    LOOK* look = node->GetLook(false);
    const CRuntimeClass* video = CRuntimeClass::FromName("VIDEO_SHDR");
    const CRuntimeClass* clip = CRuntimeClass::FromName("CLIP_SHDR");
    // Permission is asked only when the look really holds such a shader, so a plain look brings up
    // no message about video or clips.
    const bool no_video = LookUses(look, video) && !node->CanUseVideoShader(document, false);
    const bool no_clip = LookUses(look, clip) && !node->CanUseClipShader(document, false);
    // Past this point the look is known to be non-null, since LookUses answers false for a null
    // one, and it can be duplicated without another test.
    if (!no_video && !no_clip)
        return;
    KPTR<LOOK> own(static_cast<LOOK*>(look->Duplicate()));
    for (int i = 0; i < own->GetDetailCount(); ++i) {
        SHADER* shader = own->GetDetail(i)->shader.get();
        // Only the refused kind is replaced: with video refused and clips allowed, a clip shader
        // in the same look stays.
        if (!shader || !((no_video && shader->IsKindOf(video)) || (no_clip && shader->IsKindOf(clip))))
            continue;
        // The black shader goes into a copy of the detail, which then takes the old one's place,
        // so the detail found in the look is not itself altered.
        auto* detail = static_cast<DETAIL*>(own->GetDetail(i)->Duplicate());
        detail->shader = new KCOLOR(0xFF000000u);
        own->ReplaceDetail(i, detail);
    }
    node->SetLookSilently(own.get());
}

// A new shape of that kind, attached as a layer of the active graphic unless asked otherwise.
template <class Shape>
Shape* MakeShape(FBOX* box, LOOK* look, TFORM* xform, std::int32_t same_priority, std::int32_t show,
                 std::int32_t attach, std::int32_t add, std::int32_t lock, KOBJ* button_info) {
    // An omitted argument (kNoInt) takes the default, and any other non-zero value becomes 1.
    // Comparing before the cast matters: 256 cut down to a byte would read as 0.
    auto flag = [](std::int32_t v, std::uint8_t otherwise) { return v == kNoInt ? otherwise : std::uint8_t(v != 0); };
    auto* node = new Shape(box, look, xform, flag(same_priority, 0), flag(show, 1), flag(lock, 0), button_info);
    KGEN_DOC* document = ActiveGraphicDoc();
    // With `attach` off or no active document the bare node is returned, with its look and origin
    // as given.
    if (!flag(attach, 1) || !document)
        return node;
    if (!document->CanAddLayer())
        ThrowError("%s", ModelMessage(kMsgTooManyLayers).c_str());
    // Done before the attach, so the node joins the tree with the shaders it is allowed to keep.
    KeepAllowedShaders(node, document);
    const DPOINT centre = node->GetBox().Center();
    // The origin goes to the middle of the box: one spanning 0 to 4 across and 0 to 2 up gets (2,
    // 1).
    node->MoveOrigin(centre.x, centre.y, 0, false);
    if (ROOT* root = document->GetRoot())
        root->AttachUndoable(node, kAttachNewLayer);
    // The script finds the layer by position. It relies on the attach above having made the node
    // the last child, so it cannot run earlier.
    if (flag(add, 0))
        k_execute("layer_select last\nlayer_position to_front");
    return node;
}

ELLIPSE* ellipse(FBOX* box, LOOK* look, TFORM* xform, std::int32_t same_priority, std::int32_t show,
                 std::int32_t attach, std::int32_t add, std::int32_t lock, KOBJ* button_info) {
    return MakeShape<ELLIPSE>(box, look, xform, same_priority, show, attach, add, lock, button_info);
}

RECTANGLE* rectangle(FBOX* box, LOOK* look, TFORM* xform, std::int32_t same_priority, std::int32_t show,
                     std::int32_t attach, std::int32_t add, std::int32_t lock, KOBJ* button_info) {
    return MakeShape<RECTANGLE>(box, look, xform, same_priority, show, attach, add, lock, button_info);
}

// A root with the default look: one white face.
ROOT* root(TFORM* xform) {
    auto* made = new ROOT;
    // The root gets a copy, so later changes to its transform do not reach the object the script
    // passed in.
    if (xform)
        made->SetTform(static_cast<TFORM*>(xform->Duplicate()));
    auto* look = new LOOK;
    // Holds the look while it is filled and handed over.
    KPTR<LOOK> keep(look);
    look->InsertDetail(new FACE(new KCOLOR(0xFFFFFFFFu), 10.0, 0.0, kExportThis, 0), 0);
    made->SetLookSilently(look);
    return made;
}

void GetRoot(KVAL* destination, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    if (document)
        k_set_object(document->GetRoot(), destination);
    else
        k_set_null(destination);
}

int SetRoot(KVAL* value, SYSVAR*) {
    KGEN_DOC* document = ActiveGraphicDoc();
    // Anything that is not a ROOT, null included, comes out of the cast as null. A root that
    // already has a parent is refused too, since it belongs to another tree. The result 0 means
    // nothing was changed.
    auto* made = dynamic_cast<ROOT*>(k_object_or_null(value));
    if (!document || !made || made->Parent())
        return 0;
    document->SetRoot(made);
    return 1;
}

constexpr ParamRecord kRootParams[] = {
    {"xform", nullptr, kTypeObject | kParMayBeUndefined | kParLast, nullptr, nullptr, &SysvarDefault<kIdentity>, 0,
     nullptr, KTag("xfrm"), nullptr, 0},
};

#define FW_FLAG(name, value) \
    {name, nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
// Shared by both shape commands, in the order of their C++ parameters. The numbers in the switches
// are the defaults that apply when the script leaves them out, and kParLast must stay on the final
// record.
constexpr ParamRecord kEllipseParams[] = {
    {"box", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, &SysvarDefault<kSafeFbox>, 0, nullptr, KTag("fbox"), nullptr, 0},
    {"look", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, &SysvarDefault<kLook>, 0, nullptr, KTag("look"), nullptr, 0},
    {"xform", nullptr, kTypeObject | kParMayBeUndefined, nullptr, nullptr, &SysvarDefault<kIdentity>, 0, nullptr, KTag("xfrm"), nullptr, 0},
    FW_FLAG("same_priority", 0), FW_FLAG("show", 1), FW_FLAG("attach", 1), FW_FLAG("add", 0), FW_FLAG("lock", 0),
    {"button_info", nullptr, kTypeObject | kParMayBeUndefined | kParLast, nullptr, nullptr, &SysvarDefault<kButtonInfo>, 0, nullptr,
     KTag("btni"), nullptr, 0},
};
#undef FW_FLAG

}  // namespace kshape

void InstallEllipseHandler() {
    // The static initialiser runs once, so repeated calls install nothing a second time.
    static const bool installed = [] {
        InstallHandler<&kshape::ellipse>("ellipse", kshape::kEllipseParams);
        InstallHandler<&kshape::rectangle>("rectangle", kshape::kEllipseParams);
        InstallHandler<&kshape::root>("root", kshape::kRootParams);
        SetSysvarRoutines("root", kshape::GetRoot, kshape::SetRoot);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
