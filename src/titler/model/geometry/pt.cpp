/*
 * Stores, compares, scales and transforms a point, and can express it as a "point" command with
 * its three coordinates as arguments.
 */
#include "titler/model/geometry/pt.h"

#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(PT, "pt ")
IMPLEMENT_SERIAL(PT, KOBJ, 1)

void PT::Serialize(CArchive& ar) {
    // The schema step comes first in both directions, and the coordinates must be read in the
    // order they were written.
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << x << y << z;
        return;
    }
    ar >> x >> y >> z;
    AdjustOnLoad(ar);
}

ACTION* PT::MakeAction() {
    KCOMMAND* maker = FindCommand("point");
    if (!maker)
        return nullptr;
    const KVAL arguments[] = {KVAL(x), KVAL(y), KVAL(z)};
    return k_action_from_c_args(0, maker, arguments);
}

int PT::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    // Comparison is exact, without tolerance; null or another type gives 0.
    auto* point = dynamic_cast<PT*>(other);
    return point && point->x == x && point->y == y && point->z == z;
}

void PT::Rescale(double factor) {
    AssignSerial(this);
    x *= factor, y *= factor, z *= factor;
}

void SerializePtPtr(KPTR<PT>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

PT* TransformedPt(const PT* pt, const MAT4* matrix) {
    if (!pt)
        return nullptr;
    // Works on a copy, so `pt` keeps its coordinates.
    DVEC3 v = pt->Vector();
    if (matrix)
        v.TransformBy(*matrix);
    return new PT(v.x, v.y, v.z);
}

}  // namespace fw::titler
