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
#include "titler/model/geometry/tform.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"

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
    if (!dynamic_cast<ELLIPSE*>(other))
        return 0;
    return LAYER::IsEqual(other);
}

TracedOutline ELLIPSE::BuildOutline() {
    DBOX unit;
    GetUnitBox(&unit);
    KPTR<CURVE> outline(CURVE::FromBox(unit.left * 2048, unit.top * 2048, unit.right * 2048, unit.bottom * 2048, 1));
    return outline->ToPolydata(MAT4{});
}

bool InsideEllipse(const DBOX& box, DPOINT p) {
    const double a = (box.right - box.left) / 2, b = (box.top - box.bottom) / 2;
    const double cx = box.left + a, cy = box.bottom + b;
    const double f = std::sqrt(std::fabs(a * a - b * b));
    DPOINT f1{cx, cy}, f2{cx, cy};
    if (a > b)
        f1.x -= f, f2.x += f;
    else if (a < b)
        f1.y -= f, f2.y += f;
    const double d = p.Distance(f1) + p.Distance(f2);
    const double major = a >= b ? a : b;
    return d * d <= 4 * major * major;
}

bool ELLIPSE::HitTest(DPOINT q, double* distance) {
    const DBOX box = GetBox();
    const MAT4& matrix = GetGlobalMatrix();
    DPOINT centre = box.Center();
    centre.TransformBy(matrix);
    if (distance)
        *distance = centre.Distance(q);
    DPOINT p;
    q.InverseTransform(&p, matrix);
    return InsideEllipse(box, p);
}

ACTION* ELLIPSE::MakeAction() {
    KCOMMAND* maker = FindCommand("ellipse");
    if (!maker)
        return nullptr;
    const KFRAME* frame = k_current_frame();
    if (!frame || !(frame->flags & kFrameLearning))
        MakePartsUnique();
    const bool attach = Parent() && !(frame && (frame->flags & kFrameNoRecord));
    const KVAL arguments[] = {KVAL(static_cast<KOBJ*>(GetFbox(true))), KVAL(static_cast<KOBJ*>(GetLook(false))),
                              KVAL(static_cast<KOBJ*>(GetTform(true))), KVAL(std::int32_t(same_priority)),
                              KVAL(std::int32_t(Visible())),          KVAL(std::int32_t(attach ? 1 : 0)),
                              KVAL(std::int32_t(0)),                   KVAL(std::int32_t(GetLock())),
                              KVAL(GetButtonInfo())};
    return k_action_from_c_args(0, maker, arguments);
}

namespace kshape {

// A default read from a system variable that may not be served yet: then the part is left out
// and the node uses its own default.
template <const char* Name>
void SysvarDefault(KVAL* destination) {
    SYSVAR* record = sysvar_lookup(Name, 0);
    if (!record || ((record->flags & kSysGetter) && !record->getter))
        return;
    k_get_sysvar(record, destination);
}
constexpr char kSafeFbox[] = "@safefbox", kLook[] = "@look", kIdentity[] = "@identity", kButtonInfo[] = "@button_info";

ELLIPSE* ellipse(FBOX* box, LOOK* look, TFORM* xform, std::int32_t same_priority, std::int32_t show,
                 std::int32_t attach, std::int32_t add, std::int32_t lock, KOBJ* button_info) {
    auto flag = [](std::int32_t v, std::uint8_t otherwise) { return v == kNoInt ? otherwise : std::uint8_t(v != 0); };
    auto* node = new ELLIPSE(box, look, xform, flag(same_priority, 0), flag(show, 1), flag(lock, 0), button_info);
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!flag(attach, 1) || !document)
        return node;
    if (!document->CanAddLayer())
        ThrowError("Too many layers!");
    const DPOINT centre = node->GetBox().Center();
    node->MoveOrigin(centre.x, centre.y, 0, false);
    if (ROOT* root = document->GetRoot())
        root->AttachUndoable(node, kAttachNewLayer);
    if (flag(add, 0))
        k_execute("layer_select 4 0\nlayer_position 8 0");
    return node;
}

#define FW_FLAG(name, value) \
    {name, nullptr, kTypeInt | kParSwitch | kParConstantDefault, nullptr, nullptr, nullptr, value, nullptr, 0, nullptr, 0}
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
    static const bool installed = [] {
        InstallHandler<&kshape::ellipse>("ellipse", kshape::kEllipseParams);
        return true;
    }();
    (void)installed;
}

}  // namespace fw::titler
