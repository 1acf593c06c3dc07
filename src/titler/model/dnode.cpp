/*
 * Implements the base of the title's node tree, with its root and layers: storage, copying,
 * undoable edits of box and transform, selection and cached geometry. An edit typically saves the
 * node for undo, gives it its own copy of a shared part, changes that part and calls Changed,
 * which raises the serial and notifies the document. Readers later compare serials: the transform
 * feeds the local matrix, that feeds the global one, and global matrix and look extent feed the
 * screen box. A node reaches its document through the root at the top of its tree, so a detached
 * subtree has none.
 */
#include "titler/model/dnode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"
#include "titler/klang/recorder.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/style_doc.h"
#include "titler/model/undoer.h"

namespace fw::titler {
namespace {

// New geometry takes one sixth of the screen height, centred.
DBOX DefaultBox() {
    const double side = ScreenHeight() / 6;
    return {-side / 2, side / 2, side / 2, -side / 2};
}

bool Relative1(double s, double sx, double sy, double sz) { return s == 1 && sx == 1 && sy == 1 && sz == 1; }

// A handle dragged past the opposite edge asks for a scale of 0, which nothing could scale back
// from: keep a small positive factor.
double KeepPositive(double factor) {
    // kNoValue passes through untouched. A mirroring factor such as -0.5 keeps its sign, but one
    // too close to zero, such as -1e-9, comes back as +1e-6.
    constexpr double kSmallest = 1e-6;
    return factor == kNoValue || std::fabs(factor) >= kSmallest ? factor : kSmallest;
}

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(DNODE, "dnod")
IMPLEMENT_SERIAL(DNODE, KNODE, 1)

DNODE::DNODE() : KNODE(&DNODE::registration) { ApplyDefaultLook(); }

DNODE::DNODE(KREGISTRATION* registration_record, FBOX* box, LOOK* look, TFORM* tform, std::uint8_t visible,
             KOBJ* button_info)
    : KNODE(registration_record ? registration_record : &DNODE::registration),
      _box(box),
      _look(look),
      _tform(tform),
      _visible(visible),
      _button_info(button_info) {
    KOBJ::MakeUnique(_button_info.Slot());
    ApplyDefaultLook();
}

// Copies the node without its place in the tree: parent and children stay behind. Inside a
// constructor the call to EditInPlace reaches DNODE's version, so a derived class has to copy its
// own fields, as LAYER's copy constructor does.
DNODE::DNODE(const DNODE& other) : KNODE(other.GetRegistration()) {
    EditInPlace(const_cast<DNODE*>(&other));
    ApplyDefaultLook();
}

DNODE::~DNODE() = default;

// Storing and loading must go through the same fields in the same order. A memory image differs
// from a file: it may hold a null box or transform, and it also carries node_number and link_code.
void DNODE::Serialize(CArchive& ar) {
    KOBJ::Serialize(ar);
    const WORD schema = SerializeSchema(ar, this, 3);
    // The tree part: every child as an object reference, ended by a null reference.
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        for (KNODE* child = FirstChild(); child; child = child->Next())
            ar << static_cast<const CObject*>(child);
        ar << static_cast<const CObject*>(nullptr);
    } else {
        ReadChildren(ar, RUNTIME_CLASS(DNODE));
    }
    const bool file = ArchiveIsFile(ar);
    if (ar.IsStoring() && file) {
        // A file always holds a box and a transform; memory images keep the nulls.
        const bool no_box = !_box, no_tform = !_tform;
        // Remembers which parts were missing, so that the defaults created for the file are
        // dropped again and saving leaves the node as it was.
        if (no_box) {
            const DBOX box = DefaultBox();
            _box = new FBOX(box.left, box.top, box.right, box.bottom);
        }
        if (no_tform)
            _tform = new TFORM;
        SerializeFboxPtr(_box, ar);
        SerializeLookPtr(_look, ar);
        SerializeTformPtr(_tform, ar);
        if (no_box)
            _box = nullptr;
        if (no_tform)
            _tform = nullptr;
    } else {
        SerializeFboxPtr(_box, ar);
        SerializeLookPtr(_look, ar);
        SerializeTformPtr(_tform, ar);
    }
    // Titles are stored without their rendered glyphs.
    KPTR<KOBJ> no_glyph;
    if (ar.IsStoring()) {
        SerializeObjectPtr(no_glyph.Slot(), ar, nullptr);
        ar << static_cast<BYTE>(_visible) << static_cast<BYTE>(IsSelected() ? 1 : 0);
        if (!file)
            ar << static_cast<LONG>(node_number) << static_cast<LONG>(link_code);
        SerializeObjectPtr(_button_info.Slot(), ar, nullptr);
        return;
    }
    SerializeObjectPtr(no_glyph.Slot(), ar, nullptr);
    BYTE visible = 1;
    ar >> visible;
    _visible = visible;
    // Files of schema 1 hold no selection byte. Memory images have it regardless of the schema.
    if (schema >= 2 || !file) {
        BYTE selected = 0;
        ar >> selected;
        if (selected)
            SetFlags(kNodeSelected);
        else
            ClearFlags(kNodeSelected);
    }
    if (!file) {
        LONG number = 0, code = 0;
        ar >> number >> code;
        node_number = number, link_code = code;
    }
    if (schema >= 3)
        SerializeObjectPtr(_button_info.Slot(), ar, nullptr);
    // The look with the selection frame is not stored, so it is rebuilt from the flag just read.
    RebuildSelectedLook();
}

KOBJ* DNODE::Duplicate() { return new DNODE(*this); }

// Takes over the other node's state but not its children. The look is duplicated and the button
// info shared. A missing box or transform in the source leaves this node's own in place. The
// selection flag is copied without touching the document's selection count. Returns 0, with
// nothing changed, when the other object is not a DNODE.
int DNODE::EditInPlace(KOBJ* other) {
    auto* node = dynamic_cast<DNODE*>(other);
    if (!node)
        return 0;
    _look = static_cast<LOOK*>(KOBJ::Dup(node->_look.get()));
    _visible = node->_visible;
    _button_info = node->_button_info.get();
    node_number = node->node_number;
    link_code = node->link_code;
    if (node->_box)
        _box = static_cast<FBOX*>(KOBJ::Dup(node->_box.get()));
    if (node->_tform)
        _tform = static_cast<TFORM*>(KOBJ::Dup(node->_tform.get()));
    const bool selected = node->IsSelected();
    if (selected != IsSelected()) {
        if (selected)
            SetFlags(kNodeSelected);
        else
            ClearFlags(kNodeSelected);
    }
    // Built from the previous look, so it no longer fits. SetSelected rebuilds it for a selected
    // letter that lacks one.
    _selected_look = nullptr;
    return 1;
}

// Compares box, look, transform and visibility. Children, selection, numbers and button info do
// not count, and two missing parts are equal while one missing part is not.
int DNODE::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* node = dynamic_cast<DNODE*>(other);
    if (!node)
        return 0;
    auto same = [](KOBJ* a, KOBJ* b) { return (!a && !b) || (a && b && a->IsEqual(b)); };
    return same(_box.get(), node->_box.get()) && same(_look.get(), node->_look.get()) &&
           same(_tform.get(), node->_tform.get()) && _visible == node->_visible;
}

void DNODE::Detach() {
    KGEN_DOC* document = GetDoc();
    // Holds a reference for the whole call, since unlinking from the parent could otherwise
    // release the last one while the method still runs.
    KPTR<DNODE> keep(this);
    if (document && document == ActiveGraphicDoc())
        if (UNDOER* undoer = GetUndoer()) {
            // Pending changes go into the undo record before the deletion, and both happen while
            // the node still has its place in the tree.
            undoer->FlushChangedNodes();
            undoer->SaveDeletedNode(this, true);
        }
    ForgetGlyphs();
    if (document) {
        // The count is corrected here because GetDoc finds no document once the node is unlinked.
        if (IsSelected() && !dynamic_cast<ROOT*>(this)) {
            ClearFlags(kNodeSelected);
            RebuildSelectedLook();
            --document->selection_count;
        }
        DNODE* current = document->CurrentNode();
        // The current node may be this one or lie below it. It moves to the next sibling, else the
        // previous one, else the parent, so that it does not point into the removed subtree.
        if (current && KNODE::IsAncestorOrSelf(this, current)) {
            DNODE* replacement = dynamic_cast<DNODE*>(Next());
            if (!replacement)
                replacement = dynamic_cast<DNODE*>(Previous());
            if (!replacement)
                replacement = dynamic_cast<DNODE*>(Parent());
            document->SetCurrentNode(replacement && document->OwnsNode(replacement) ? replacement : nullptr);
        }
        document->InvalidateBox(_screen_box);
    }
    KNODE::Detach();
}

ACTION* DNODE::MakeAction() {
    KCOMMAND* command = FindCommand("node");
    if (!command)
        return nullptr;
    // Outside learning the node gets its own parts first, so that later edits of them do not reach
    // into the arguments of other recorded actions.
    if (!k_is_learning())
        MakePartsUnique();
    const KVAL arguments[] = {KVAL(static_cast<KOBJ*>(_tform.get())), KVAL(std::int32_t(0)),
                              KVAL(std::int32_t(Parent() ? 1 : 0))};
    return k_action_from_c_args(0, command, arguments);
}

ACTION* ROOT::MakeAction() {
    KCOMMAND* command = FindCommand("root");
    if (!command)
        return nullptr;
    if (!k_is_learning())
        MakePartsUnique();
    const KVAL arguments[] = {KVAL(static_cast<KOBJ*>(_tform.get()))};
    return k_action_from_c_args(0, command, arguments);
}

void DNODE::MakePartsUnique() {
    KOBJ::MakeUnique(_box.Slot());
    KOBJ::MakeUnique(_look.Slot());
    KOBJ::MakeUnique(_tform.Slot());
    KOBJ::MakeUnique(_button_info.Slot());
}

// Here this node is the parent and the argument is the new child. Earlier deletions and changes
// are flushed before the child is attached, which keeps the undo records in the order of the
// edits.
void DNODE::AttachUndoable(DNODE* node, int code) {
    KGEN_DOC* document = GetDoc();
    const bool active = document && document == ActiveGraphicDoc();
    if (active)
        if (UNDOER* undoer = GetUndoer()) {
            undoer->FlushDeletedNodes();
            undoer->FlushChangedNodes();
            RecordDocModified(document);
        }
    Attach(node, code);
    if (active)
        RecordInsertedNode(node);
    // Called after attaching, since the child finds its document only through its new parent.
    node->Changed();
}

void DNODE::SetStyle(FONT*, LOOK* look, int) { SetLook(look); }

// Geometry caches compare against the node's serial, so a new one makes the dependent values
// recompute on their next use. Nothing is recomputed here.
void DNODE::Changed() {
    AssignSerial(this);
    if (KGEN_DOC* document = GetDoc())
        document->NotifyChanged(true);
}

std::string DNODE::GetDescription() {
    std::string name;
    GetTypeName(name);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Recomputes when the transform's serial is newer than the cached matrix, then takes a fresh
// serial for the result. With the transform at 12 and the cache at 9, the matrix is rebuilt and
// may get 13, which in turn outdates the global matrix.
const MAT4& DNODE::GetLocalMatrix() {
    if (_tform) {
        if (_local_serial < _tform->Serial()) {
            _local_matrix = _tform->Matrix();
            _local_serial = NewObjectSerial();
        }
    } else if (_local_serial < Serial()) {
        _local_matrix = MAT4::Identity();
        _local_serial = NewObjectSerial();
    }
    return _local_matrix;
}

const MAT4& DNODE::GetGlobalMatrix() {
    const MAT4& local = GetLocalMatrix();
    auto* parent = dynamic_cast<DNODE*>(Parent());
    // The parent's matrix is used as last computed and is not refreshed here. Where ancestors may
    // have moved, they have to be brought up to date first, from the root down, as GeometrySerial
    // does.
    const std::uint32_t parent_serial = parent ? parent->_global_serial : 0;
    if (_global_serial < _local_serial || _global_serial < parent_serial || _global_serial == 0) {
        // Row-vector order: a point goes through the node's own matrix first and then through the
        // parent's. A global serial of 0 means the matrix was not computed yet.
        _global_matrix = parent ? local * parent->_global_matrix : local;
        _global_serial = NewObjectSerial();
    }
    return _global_matrix;
}

std::uint32_t DNODE::GeometrySerial() {
    // Each matrix builds on its parent's: refreshed from the root down, so that a second call
    // with nothing moved gives the same serial.
    std::vector<DNODE*> chain;
    for (DNODE* n = this; n; n = dynamic_cast<DNODE*>(n->Parent()))
        chain.push_back(n);
    for (auto n = chain.rbegin(); n != chain.rend(); ++n)
        (*n)->GetGlobalMatrix();
    // Takes the newest of the serials that shape the node's picture. When just a parent moves, the
    // node's own serial stays the same but its global serial rises, so the result still changes.
    std::uint32_t serial = std::max(Serial(), _global_serial);
    if (_box)
        serial = std::max(serial, _box->Serial());
    if (LOOK* look = GetLook(true))
        serial = std::max(serial, look->Serial());
    return serial;
}

// Refreshes the caches, then lets the shaders of the look's details act on this node. Fields and
// roots stop after the refresh and return 1. A look without hook flags returns 0, and otherwise
// the number of details is returned.
int DNODE::ApplyShaderHooks() {
    UpdateCaches();
    if (dynamic_cast<FIELD*>(this) || dynamic_cast<ROOT*>(this))
        return 1;
    LOOK* look = GetLook(true);
    if (!look || !(look->Flags() & (kLookNodeHooks | kLookNodeHooks2)))
        return 0;
    for (int i = 0; i < look->GetDetailCount(); ++i) {
        DETAIL* detail = look->GetDetail(i);
        if (detail->shader)
            detail->shader->ApplyHook(this, detail);
    }
    return look->GetDetailCount();
}

void DNODE::UpdateCaches() {
    LOOK* look = GetLook(true);
    // Hooks work on this node's details, so a look shared with other nodes is separated first.
    if (look && (look->Flags() & (kLookNodeHooks | kLookNodeHooks2)))
        KOBJ::MakeUnique(_look.Slot());
    if (look && (_look_extent_serial < Serial() || _look_extent_serial < look->Serial())) {
        LookExtent extent;
        _look_extent = extent.Compute(this, false, nullptr, false, false);
        _look_extent_serial = NewObjectSerial();
    }
    const MAT4& global = GetGlobalMatrix();
    KGEN_DOC* document = GetDoc();
    // The screen box depends on both the global matrix and the look extent, so either one being
    // newer makes it stale.
    if (_screen_box_serial < _global_serial || _screen_box_serial < _look_extent_serial) {
        // The old place is invalidated before the box is overwritten and the new place after it,
        // so both get repainted when a node moves.
        if (document)
            document->InvalidateBox(_screen_box);
        _screen_box = _look_extent.Transform(global);
        const double xx = global.m[0][0], xy = global.m[0][1], yx = global.m[1][0], yy = global.m[1][1];
        if (xy != 0 || yx != 0 || global.m[0][2] != 0 || global.m[1][2] != 0 || global.m[2][0] != 0 ||
            global.m[2][1] != 0) {
            const double lx = std::hypot(xx, xy), ly = std::hypot(yx, yy);
            // The sine of the angle between the transformed axes: 1 for a plain rotation, less
            // when skewed. At 30 degrees it is 0.5, so the inverse is 2 and a box 100 wide grows
            // by 50 on each side. An axis of zero length gives 0, which the next line caps at a
            // factor of 1000000 instead of dividing by it.
            const double s = lx > 0 && ly > 0 ? std::fabs(xx * yy - xy * yx) / (lx * ly) : 0.0;
            const double inverse = std::fabs(s) <= kEpsilon ? 1000000.0 : 1.0 / s;
            const double widen = _screen_box.Width() * (inverse - 1) * 0.5;
            _screen_box.left -= widen;
            _screen_box.right += widen;
        }
        if (document)
            document->InvalidateBox(_screen_box);
        _screen_box_serial = NewObjectSerial();
    }
    // The box stays as it is here. Its serial alone is moved past the display's.
    if (document && _screen_box_serial < document->DisplaySerial())
        _screen_box_serial = NewObjectSerial();
}

// Scales the box to height 1 and keeps its proportions: 200 by 100 becomes 2 wide. A box of zero
// height gets width 0 instead of a division by zero.
void DNODE::GetUnitBox(DBOX* box) {
    const DBOX b = GetBox();
    const double height = b.top - b.bottom;
    *box = {0, 1, height != 0 ? (b.right - b.left) / height : 0, 0};
}

void DNODE::InvalidateScreenBox() {
    if (KGEN_DOC* document = GetDoc())
        document->InvalidateBox(_screen_box);
    Changed();
}

// Takes the point back into the node's own units and tests it against the untransformed box, so
// rotated and skewed nodes are hit by their true outline. The distance to the centre is filled in
// even on a miss. A matrix without an inverse, such as one flattened to a line, cannot be hit.
bool DNODE::HitTest(DPOINT point, double* distance) {
    MAT4 m = _tform ? _tform->Matrix() : MAT4::Identity();
    if (auto* parent = dynamic_cast<DNODE*>(Parent()))
        m = m * parent->GetGlobalMatrix();
    DBOX box;
    GetNodeBox(&box);
    const DPOINT centre = m.Apply(box.Center());
    *distance = std::hypot(point.x - centre.x, point.y - centre.y);
    MAT4 inverse;
    if (!m.Inverse(&inverse))
        return false;
    return box.Contains(inverse.Apply(point));
}

bool DNODE::HitTestNear(DPOINT, double* distance) {
    *distance = 1000 * ScreenHeight();
    return false;
}

void DNODE::AddMarkers(MARKER_LIST*) {}

void DNODE::RemoveMarkers() { _handle = nullptr; }

void DNODE::DropHandles() { _handle = nullptr; }

// A relative move by zero returns early, leaving no undo record and no new serial. An absolute
// zero is a real position and goes on.
void DNODE::MoveOrigin(double x, double y, double z, bool relative) {
    if (relative && x == 0 && y == 0 && z == 0)
        return;
    SaveForUndo();
    // The undo copy is taken before the edit, and a transform shared with another node is
    // separated so that only this node moves.
    KOBJ::MakeUnique(_tform.Slot());
    GetTform(true)->SetOrigin(x, y, z, relative);
    Changed();
}

void DNODE::Translate(double x, double y, double z, bool relative) {
    if (relative && x == 0 && y == 0 && z == 0)
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_tform.Slot());
    GetTform(true)->SetTranslation(x, y, z, relative);
    Changed();
}

// In a relative move the origin travels with the node, so later rotation and scaling still turn
// about the same point of it.
void DNODE::TranslateWithOrigin(double x, double y, double z, bool relative) {
    Translate(x, y, z, relative);
    MoveOrigin(x, y, z, relative);
}

void DNODE::Scale(double s, double sx, double sy, double sz, bool relative) {
    if (relative && Relative1(s, sx, sy, sz))
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_tform.Slot());
    GetTform(true)->SetScale(KeepPositive(s), KeepPositive(sx), KeepPositive(sy), KeepPositive(sz), relative);
    Changed();
}

// The corners go through the node's own transform but not the parent's, so they are in the
// parent's units, the ones a translation is given in.
void DNODE::Corners(DPOINT (&corners)[4]) {
    const DBOX b = GetBox();
    const MAT4 m = _tform ? _tform->Matrix() : MAT4::Identity();
    corners[kCornerSw] = m.Apply({b.left, b.bottom});
    corners[kCornerSe] = m.Apply({b.right, b.bottom});
    corners[kCornerNe] = m.Apply({b.right, b.top});
    corners[kCornerNw] = m.Apply({b.left, b.top});
}

DPOINT DNODE::Corner(const DPOINT (&corners)[4], int corner) {
    return corners[std::clamp(corner, 0, 3)];
}

void DNODE::ScaleKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) {
    if (relative && Relative1(s, sx, sy, sz))
        return;
    DPOINT before[4], after[4];
    Corners(before);
    Scale(s, sx, sy, sz, relative);
    Corners(after);
    if (corner == kCornerNone)
        return;
    // The corner is held by moving the scaled node back. If it stood at x 10 and scaling took it
    // to x 4, the node is moved by +6.
    const DPOINT b = Corner(before, corner), a = Corner(after, corner);
    TranslateWithOrigin(b.x - a.x, b.y - a.y, 0, true);
}

void DNODE::MoveBox(double x, double y, double z, bool relative) {
    SaveForUndo();
    FBOX* fbox = GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    // MakeUnique may have put a copy into the slot, so the pointer is read again before the box is
    // changed.
    fbox = _box.get();
    // An absolute position refers to the left and top edges: with the left edge at 10, an x of 25
    // gives a move of 15.
    const double dx = relative ? x : x - fbox->box.left;
    const double dy = relative ? y : y - fbox->box.top;
    fbox->box.Offset(dx, dy);
    AssignSerial(fbox);
    // A field moved away no longer stands where its layer justification would put it.
    if (auto* field = dynamic_cast<FIELD*>(this); field && (dx != 0 || dy != 0))
        field->horizontal2 = field->vertical2 = kJustifyOff;
    // The origin moves with the box.
    MoveOrigin(dx, dy, relative ? z : 0, true);
    Changed();
}

// Keeps the left edge and moves the right one, with the width held between 0.002 and 2 screen
// heights. The origin keeps its relative place: in a box from 0 to 100 with the origin at 25, a
// width of 200 puts it at 50.
void DNODE::SetBoxWidth(double width) {
    const double h = ScreenHeight();
    width = std::clamp(width, 0.002 * h, 2 * h);
    SaveForUndo();
    GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    DBOX& b = _box->box;
    const double old_width = b.right - b.left;
    b.right = b.left + width;
    AssignSerial(_box.get());
    const double origin_x = GetTform(true)->Param(kOx);
    if (old_width != 0)
        MoveOrigin(b.left + (origin_x - b.left) / old_width * width, kNoValue, kNoValue, false);
    Changed();
}

// Keeps the top edge and moves the bottom one. The origin stays at the same fraction below the
// top: with top 100, bottom 0 and origin 50, a height of 200 gives bottom -100 and origin 0.
void DNODE::SetBoxHeight(double height) {
    const double h = ScreenHeight();
    height = std::clamp(height, 0.002 * h, 2 * h);
    SaveForUndo();
    GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    DBOX& b = _box->box;
    const double old_height = b.top - b.bottom;
    b.bottom = b.top - height;
    AssignSerial(_box.get());
    const double origin_y = GetTform(true)->Param(kOy);
    if (old_height != 0)
        MoveOrigin(kNoValue, b.top - (b.top - origin_y) / old_height * height, kNoValue, false);
    Changed();
}

// Resizes the box itself where Scale changes the transform. The factors multiply the present size,
// whatever the last argument says, and their sign is dropped, so a negative factor does not
// mirror.
void DNODE::ScaleBox(double s, double sx, double sy, double, bool) {
    SaveForUndo();
    GetFbox(true);
    KOBJ::MakeUnique(_box.Slot());
    TFORM* tform = GetTform(true);
    // A scale of 0 would collapse the box for good: keep a sliver.
    const double kMinimum = 1e-6;
    const double fx = std::max(std::fabs(s * sx), kMinimum), fy = std::max(std::fabs(s * sy), kMinimum);
    const double tx = tform->Param(kTx), ty = tform->Param(kTy);
    // The pivot before translation. With origin 60 and translation 10 it is 50, so a box from 0 to
    // 100 scaled by 2 becomes -50 to 150, and -40 to 160 once the translation is added.
    const double cx = tform->Param(kOx) - tx, cy = tform->Param(kOy) - ty;
    DBOX& b = _box->box;
    b = {cx - fx * (cx - b.left) + tx, cy + fy * (b.top - cy) + ty, cx + fx * (b.right - cx) + tx,
         cy - fy * (cy - b.bottom) + ty};
    AssignSerial(_box.get());
    // The translation is now part of the box, so it is set back to zero. Left in place it would
    // count twice.
    Translate(0, 0, 0, false);
    Changed();
}

void DNODE::ScaleBoxKeepingCorner(double s, double sx, double sy, double sz, bool relative, int corner) {
    if (relative && Relative1(s, sx, sy, sz))
        return;
    DPOINT before[4], after[4];
    Corners(before);
    ScaleBox(s, sx, sy, sz, relative);
    Corners(after);
    if (corner == kCornerNone)
        return;
    const DPOINT b = Corner(before, corner), a = Corner(after, corner);
    MoveBox(b.x - a.x, b.y - a.y, 0, true);
}

void DNODE::Rotate(double rx, double ry, double rz, bool relative) {
    // A shape whose look has node hooks is not rotated. The call returns without an undo record,
    // and Skew does the same.
    if (dynamic_cast<SHAPE*>(this) && _look && (_look->Flags() & kLookNodeHooks))
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_tform.Slot());
    GetTform(true)->SetRotation(rx, ry, rz, relative);
    Changed();
}

void DNODE::Skew(const double (&k)[6], bool relative) {
    if (dynamic_cast<SHAPE*>(this) && _look && (_look->Flags() & kLookNodeHooks))
        return;
    SaveForUndo();
    KOBJ::MakeUnique(_tform.Slot());
    GetTform(true)->SetSkew(k, relative);
    Changed();
}

void DNODE::SkewKeepingCorner(const double (&k)[6], int corner, bool relative) {
    DPOINT before[4], after[4];
    Corners(before);
    Skew(k, relative);
    if (corner == kCornerNone)
        return;
    Corners(after);
    const DPOINT b = Corner(before, corner), a = Corner(after, corner);
    const double h = ScreenHeight();
    // The correction is applied only when it is under one screen height in both directions. Beyond
    // that the skewed node stays where it landed.
    if (std::fabs(b.x - a.x) < h && std::fabs(b.y - a.y) < h)
        TranslateWithOrigin(b.x - a.x, b.y - a.y, 0, true);
}

FBOX* DNODE::GetFbox(bool create) {
    if (!_box && create) {
        const DBOX box = DefaultBox();
        _box = new FBOX(box.left, box.top, box.right, box.bottom);
    }
    return _box.get();
}

void DNODE::SetFbox(FBOX* box) { _box = box; }

// A node without a box reports the default one without storing it. GetFbox with create set is what
// makes it permanent.
DBOX DNODE::GetBox() { return _box ? _box->box : DefaultBox(); }

TFORM* DNODE::GetTform(bool create) {
    if (!_tform && create)
        _tform = new TFORM;
    return _tform.get();
}

void DNODE::SetTform(TFORM* tform) { _tform = tform; }

void DNODE::SaveForUndo() {
    if (UNDOER* undoer = GetUndoer())
        undoer->SaveNode(this);
}

// The selected look is returned only when asked for, and only if the node is selected and that
// look has been built. Otherwise the plain look comes back, which may be null.
LOOK* DNODE::GetLook(bool selected_state) const {
    if (selected_state && IsSelected() && _selected_look)
        return _selected_look.get();
    return _look.get();
}

// The node shares the given look instead of copying it, and a null look is ignored.
void DNODE::SetLook(LOOK* look) {
    if (!look)
        return;
    SaveForUndo();
    _look = look;
    _selected_look = nullptr;
    RebuildSelectedLook();
    Changed();
}

// Leaves no undo record and accepts null, which leaves the node without a look.
void DNODE::SetLookSilently(LOOK* look) {
    _look = look;
    _selected_look = nullptr;
    RebuildSelectedLook();
}

void DNODE::ReplaceDetail(int index, DETAIL* detail) {
    SaveForUndo();
    KOBJ::MakeUnique(_look.Slot());
    if (LOOK* look = GetLook(true))
        look->ReplaceDetail(index, detail);
    Changed();
}

int DNODE::SetSelected(bool on) {
    // A letter can carry the selection flag without its selected look, as after EditInPlace. It
    // then passes this test and gets the look rebuilt, while the unchanged flag keeps it from
    // being counted twice.
    if (on == IsSelected() && (on == (_selected_look.get() != nullptr) || !dynamic_cast<LETTER*>(this))) {
        return 0;
    }
    if (dynamic_cast<ROOT*>(this))
        return 1;
    const bool changed = on != IsSelected();
    if (on)
        SetFlags(kNodeSelected);
    else
        ClearFlags(kNodeSelected);
    KGEN_DOC* document = GetDoc();
    // Without a document the flag is still set or cleared, but there is no count to keep, and the
    // result is 0.
    if (!document)
        return 0;
    RebuildSelectedLook();
    if (changed) {
        document->selection_count += on ? 1 : -1;
        document->selection_changed = 1;
    }
    return 1;
}

void DNODE::ApplyDefaultLook() {
    // A new node without a look shares the style's current one.
    if ((Flags() & kNodeNoDefaultLook) || _look)
        return;
    STYLE_DOC* style = GetStyleDoc(false);
    if (!style || !style->LookSlot())
        return;
    _look = style->LookSlot();
    _selected_look = nullptr;
    RebuildSelectedLook();
}

int DNODE::RebuildSelectedLook() {
    // While DNODE's constructor runs, the object is not yet a LETTER, so a call made from there
    // ends here.
    if (!dynamic_cast<LETTER*>(this))
        return 0;
    if (!_look)
        return 1;
    if (IsSelected()) {
        auto* look = static_cast<LOOK*>(_look->Duplicate());
        _selected_look = look;
        auto* frame = new FRAME(new KCOLOR(0x400000FFu), 9, 0, kExportPrevious, 0);
        frame->height = 100, frame->width = 0, frame->descender = 0;
        // The selection frame goes in as detail 0, where GetHighlightBox looks for it. It is added
        // to a duplicate, so the letter's real look stays free of it.
        look->InsertDetail(frame, 0);
    } else {
        _selected_look = nullptr;
    }
    AssignSerial(this);
    KGEN_DOC* document = GetDoc();
    // Selecting is not an edit of the title, yet Changed notifies the document as if it were. A
    // document that was unmodified before is therefore set back to unmodified.
    const bool modified = document && document->IsModified();
    Changed();
    if (document && !modified) {
        document->CDocument::SetModifiedFlag(FALSE);
        document->UpdateTitle();
    }
    return 1;
}

namespace {

// Whether a node other than `except` in the document paints a detail with a shader of that class.
bool OtherNodeUses(KGEN_DOC* document, DNODE* except, const char* shader_class) {
    // The class is looked up by name at run time. If no such class is registered, no node can be
    // using it.
    const CRuntimeClass* wanted = CRuntimeClass::FromName(shader_class);
    if (!document || !wanted)
        return false;
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false)) {
        auto* node = dynamic_cast<DNODE*>(at);
        if (!node || node == except)
            continue;
        // Shapes count, and so do letters other than breaks. Fields and the root are passed over
        // even though they may hold a look.
        const bool counts = dynamic_cast<SHAPE*>(node) ||
                            (dynamic_cast<LETTER*>(node) && !static_cast<LETTER*>(node)->IsBreakChar());
        LOOK* look = node->GetLook(false);
        if (!counts || !look)
            continue;
        for (int i = 0; i < look->GetDetailCount(); ++i)
            if (SHADER* shader = look->GetDetail(i)->shader.get(); shader && shader->IsKindOf(wanted))
                return true;
    }
    return false;
}

// Returns false in both cases, so a caller can return its result directly. The quiet flag
// suppresses just the message.
bool Refuse(const char* text, bool quiet) {
    if (!quiet)
        if (MessageServices* services = GetMessageServices())
            services->ShowMessage(text, false);
    return false;
}

}  // namespace

// Other nodes with a video shader are no obstacle. A clip shader on another node is.
bool DNODE::CanUseVideoShader(KGEN_DOC* document, bool quiet) {
    if (dynamic_cast<FIELD*>(this) || dynamic_cast<ROOT*>(this))
        return Refuse("Can't use video shader on a FIELD.", quiet);
    if (OtherNodeUses(document, this, "CLIP_SHDR"))
        return Refuse("Clip shader in use. Can't use video shader.", quiet);
    return true;
}

// A clip shader excludes both a second clip shader and a video shader on other nodes. This node
// itself is left out of the search, so its own shader can be replaced.
bool DNODE::CanUseClipShader(KGEN_DOC* document, bool quiet) {
    if (dynamic_cast<FIELD*>(this) || dynamic_cast<ROOT*>(this))
        return Refuse("Can't use CAP shader on a FIELD.", quiet);
    if (OtherNodeUses(document, this, "CLIP_SHDR"))
        return Refuse("CAP shader already being used.", quiet);
    if (OtherNodeUses(document, this, "VIDEO_SHDR"))
        return Refuse("Video shader in use. Can't use CAP shader.", quiet);
    return true;
}

// Drops the rendered glyph here and in the whole subtree. The new serial tells users of the glyph
// that it has changed.
void DNODE::ForgetGlyphs() {
    if (KGEN_DOC* document = GetDoc())
        document->InvalidateBox(_screen_box);
    _glyph = nullptr;
    _glyph_serial = NewObjectSerial();
    for (KNODE* child = FirstChild(); child; child = child->Next())
        if (auto* node = dynamic_cast<DNODE*>(child))
            node->ForgetGlyphs();
}

void DNODE::SetGlyph(KOBJ* glyph) {
    _glyph = glyph;
    _glyph_serial = NewObjectSerial();
}

// Climbs to the topmost node and returns null if that is not a ROOT, as in a subtree that has been
// detached.
ROOT* DNODE::GetRoot() const {
    const KNODE* top = this;
    while (top->Parent())
        top = top->Parent();
    return dynamic_cast<ROOT*>(const_cast<KNODE*>(top));
}

KGEN_DOC* DNODE::GetDoc() const {
    ROOT* root = GetRoot();
    return root ? root->Document() : nullptr;
}

// Counts in tree order from the root, which has index 0. Without a root the result is -1.
int DNODE::GetNodeIndex() const {
    ROOT* root = GetRoot();
    if (!root)
        return -1;
    int index = 0;
    for (KNODE* node = root; node; node = KNODE::NextInOrder(node, false), ++index)
        if (node == this)
            return index;
    return -1;
}

void DNODE::GetLocalBox(DBOX* box) {
    DBOX node_box;
    GetNodeBox(&node_box);
    *box = node_box.Transform(GetLocalMatrix());
}

void DNODE::GetHighlightBox(DBOX* box) {
    LOOK* look = GetLook(true);
    // Detail 0 is the selection frame only in the selected look. In the plain look it would be an
    // ordinary detail, so the box is left empty then.
    DETAIL* highlight = _selected_look && look == _selected_look.get() ? look->GetDetail(0) : nullptr;
    LookExtent extent;
    *box = highlight ? extent.Compute(this, false, highlight, false, false) : DBOX{};
}

void DNODE::GetTransformedBox(DBOX* box) {
    DBOX node_box;
    GetNodeBox(&node_box);
    *box = node_box.Transform(GetGlobalMatrix());
}

// Splits a position into whole units and a fraction rounded to 1/grain. With grain 4, 10.3 becomes
// 10 and 0.25, and 10.9 carries over to 11 and 0. Negative values mirror this, so -10.3 gives -10
// and -0.25. A grain of 0 counts as 64.
void SnapToGrain(double value, int grain, std::int32_t* whole, double* fraction) {
    const int g = grain ? grain : 64;
    const double half = 1.0 / (2.0 * g);
    const double shifted = value >= 0 ? value + half : value - half;
    const double truncated = std::trunc(shifted);
    *whole = static_cast<std::int32_t>(truncated);
    *fraction = std::trunc((shifted - truncated) * g) / g;
}

// Mode 1 can only shrink and mode 2 only enlarge: a 100 and b 200 give 0.5 in mode 1 and 1 in mode
// 2. Mode 3 keeps the size, and other modes scale the width alone. A zero b gives a ratio of 1.
void FitScale(double a, double b, int mode, double* sx, double* sy) {
    const double r = b != 0 ? a / b : 1.0;
    switch (mode) {
    case 1: *sx = *sy = b > a ? r : 1.0; break;
    case 2: *sx = *sy = b <= a ? r : 1.0; break;
    case 3: *sx = *sy = 1.0; break;
    default: *sx = r, *sy = 1.0; break;
    }
}

const MAT4& DNODE::GetRenderMatrix(const KGEN_RENDERER* renderer, const MAT4& view, std::uint32_t renderer_serial) {
    const MAT4& global = GetGlobalMatrix();
    // The view is not compared, so a caller with a new view has to pass a newer renderer serial.
    // The cache holds the matrix of one renderer, and another one replaces it.
    if (renderer == _render_owner && _render_serial > renderer_serial && _render_serial > _global_serial)
        return _render_matrix;
    _render_owner = renderer;
    _render_serial = NewObjectSerial();
    _render_matrix = global * view;
    const bool straight = std::fabs(_render_matrix.m[0][1]) <= kEpsilon;
    // The node's own grain applies while its horizontal axis is level. A tilted one is snapped to
    // 64ths.
    const int gx = straight ? GetGrainX() : 64, gy = straight ? GetGrainY() : 64;
    // The whole pixels go to the pixel origin and the matrix keeps just the fraction, so an offset
    // of 10.3 at grain 4 leaves 0.25 in the matrix.
    SnapToGrain(_render_matrix.m[3][0], gx, &_pixel_origin[0], &_render_matrix.m[3][0]);
    SnapToGrain(_render_matrix.m[3][1], gy, &_pixel_origin[1], &_render_matrix.m[3][1]);
    return _render_matrix;
}

KOBJ_IMPLEMENT_REGISTRATION(ROOT, "root")
IMPLEMENT_SERIAL(ROOT, DNODE, 1)

ROOT::ROOT() : DNODE(&ROOT::registration, nullptr, nullptr, nullptr, 1, nullptr) {}

void ROOT::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DNODE::Serialize(ar);
}

KOBJ* ROOT::Duplicate() {
    auto* root = new ROOT;
    root->EditInPlace(this);
    return root;
}

bool ROOT::HitTest(DPOINT, double* distance) {
    *distance = 1000 * ScreenHeight();
    return false;
}

KOBJ_IMPLEMENT_REGISTRATION(LAYER, "layr")
IMPLEMENT_DYNAMIC(LAYER, DNODE)
IMPLEMENT_DYNAMIC(SHAPE, LAYER)

LAYER::LAYER(KREGISTRATION* registration_record, FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same,
             std::uint8_t visible, std::uint8_t lock, KOBJ* button_info)
    : DNODE(registration_record, box, look, tform, visible, button_info), same_priority(same), _lock(lock) {
    // Box and transform exist from the start, so the layer does not depend on the defaults that
    // are handed out for missing ones.
    GetFbox(true);
    GetTform(true);
}

LAYER::LAYER(const LAYER& other) : DNODE(other), same_priority(other.same_priority), _lock(other._lock) {}

void LAYER::Serialize(CArchive& ar) {
    // Schema 2 is written only for a locked layer. One without a lock is stored in the schema 1
    // form, and loading it yields lock 0.
    const WORD schema = SerializeSchema(ar, this, ar.IsLoading() || _lock ? 2 : 1);
    DNODE::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(same_priority);
        if (_lock)
            ar << static_cast<BYTE>(_lock);
        return;
    }
    BYTE same = 0, lock = 0;
    ar >> same;
    if (schema >= 2)
        ar >> lock;
    same_priority = same, _lock = lock;
}

// Has to run before the edit, while the two priorities can still be compared.
void LAYER::BeforeEdit(KOBJ* other) {
    if (auto* layer = dynamic_cast<LAYER*>(other); layer && layer->same_priority != same_priority)
        InvalidateScreenBox();
}

// Position plays no part: two layers of the same class and size with matching looks match wherever
// they stand.
int LAYER::Matches(KOBJ* other) {
    auto* layer = dynamic_cast<LAYER*>(other);
    if (!layer || !SameClass(layer))
        return 0;
    const DBOX mine = GetBox(), theirs = layer->GetBox();
    if (mine.Width() != theirs.Width() || mine.Height() != theirs.Height())
        return 0;
    LOOK* look = GetLook(false);
    LOOK* other_look = layer->GetLook(true);
    return (!look && !other_look) || (look && other_look && look->Matches(other_look));
}

int LAYER::EditInPlace(KOBJ* other) {
    auto* layer = dynamic_cast<LAYER*>(other);
    if (!layer || !DNODE::EditInPlace(other))
        return 0;
    same_priority = layer->same_priority;
    _lock = layer->_lock;
    return 1;
}

int LAYER::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* layer = dynamic_cast<LAYER*>(other);
    return layer && layer->same_priority == same_priority && layer->_lock == _lock && DNODE::IsEqual(other);
}

void LAYER::GetLayerBox(DBOX* box, bool) {
    UpdateCaches();
    *box = _screen_box;
}

void SHAPE::GetLayerBox(DBOX* box, bool with_box) {
    UpdateCaches();
    const DBOX b = GetBox();
    const double height = b.top - b.bottom;
    if (height <= 0 || b.right <= b.left) {
        LAYER::GetLayerBox(box, with_box);
        return;
    }
    *box = _look_extent.Transform(MAT4::Scaling(height, height, 1) * MAT4::Translation(b.left, b.bottom, 0) *
                                  GetGlobalMatrix());
}

LAYER* FindNextLayer(DNODE* node, bool wrap) {
    // When wrapping, the search ends on coming back to the start node, which is itself not
    // returned.
    for (KNODE* at = KNODE::NextInOrder(node, wrap); at && at != node; at = KNODE::NextInOrder(at, wrap))
        if (auto* layer = dynamic_cast<LAYER*>(at))
            return layer;
    return nullptr;
}

// Layers are numbered from 1 in tree order, so 0 is free to mean a null layer or one outside a
// rooted tree.
int GetLayerNumber(LAYER* layer) {
    ROOT* root = layer ? layer->GetRoot() : nullptr;
    if (!root)
        return 0;
    int number = 0;
    for (KNODE* at = root; at; at = KNODE::NextInOrder(at, false))
        if (auto* l = dynamic_cast<LAYER*>(at)) {
            ++number;
            if (l == layer)
                return number;
        }
    return 0;
}

void SerializeNodePtr(KPTR<DNODE>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }
void SerializeRootPtr(KPTR<ROOT>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

}  // namespace fw::titler
