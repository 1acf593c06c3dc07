#pragma once

// The point object of the title model and of the language: x, y, z in title units.

#include "titler/klang/kobj.h"
#include "titler/model/geometry/vectors.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

class TFORM;

class PT : public KOBJ, public SCALABLE {
    DECLARE_SERIAL(PT)
    KOBJ_DECLARE_REGISTRATION
public:
    PT() : KOBJ(&PT::registration) {}
    PT(double px, double py, double pz) : KOBJ(&PT::registration), x(px), y(py), z(pz) {}

    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override { return new PT(x, y, z); }
    int IsEqual(KOBJ* other) override;
    // A new serial, then every coordinate times `factor`.
    void Rescale(double factor) override;

    DVEC3 Vector() const { return {x, y, z}; }

    double x = 0, y = 0, z = 0;
};

void SerializePtPtr(KPTR<PT>& slot, CArchive& ar);

// A new point: `pt` through the matrix, or a copy of it when `matrix` is none; none for none.
PT* TransformedPt(const PT* pt, const MAT4* matrix);

}  // namespace fw::titler
