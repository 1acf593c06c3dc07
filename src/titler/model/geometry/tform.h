#pragma once

// Boxes and transforms as counted objects of the title: FBOX holds a node's box in screen units,
// TFORM a placement (origin, scale, rotation, translation and skew along three axes) and the
// matrix they compose to.

#include <array>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

// A value given as this leaves its component unchanged.
inline constexpr double kNoValue = 123987654332465.84;

class FBOX : public KOBJ, public SCALABLE {
    DECLARE_SERIAL(FBOX)
    KOBJ_DECLARE_REGISTRATION
public:
    FBOX();
    FBOX(double left, double top, double right, double bottom);

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    // The `fbox` call (top, bottom, left, right).
    ACTION* MakeAction() override;
    int IsShareable(CDocument*) override { return 1; }
    int IsEqual(KOBJ* other) override;
    void Rescale(double factor) override;

    DBOX box;
};

// The params in stored order: origin 0-2, scale 3-5, rotation 6-8 (degrees), translation 9-11,
// skew 12-17 (kxy, kxz, kyx, kyz, kzx, kzy; degrees).
enum : int { kOx, kOy, kOz, kSx, kSy, kSz, kRx, kRy, kRz, kTx, kTy, kTz, kKxy, kKxz, kKyx, kKyz, kKzx, kKzy, kParamCount };

class TFORM : public KOBJ, public SCALABLE {
    DECLARE_SERIAL(TFORM)
    KOBJ_DECLARE_REGISTRATION
public:
    // The identity.
    TFORM();
    // The `xform` values in their order (ox, oy, oz, s, sx, sy, sz, rx, ry, rz, tx, ty, tz, kxy,
    // kxz, kyx, kyz, kzx, kzy): the scales stored are s x sx, s x sy, s x sz; then kept
    // two-dimensional.
    TFORM(const double (&values)[19], bool local);

    void Serialize(CArchive& ar) override;
    // The `xform` call that rebuilds the transform.
    ACTION* MakeAction() override;
    // A two-dimensional transform keeps what it is edited into two-dimensional.
    void BeforeEdit(KOBJ* other) override;
    int EditInPlace(KOBJ* other) override;
    KOBJ* Duplicate() override;
    int IsEqual(KOBJ* other) override;
    void Rescale(double factor) override;

    // Zeroes the z origin and translation, the x and y rotations and the z skews, naming the
    // last one found on the status line.
    void RestrictTo2D();
    // Every param within epsilon of its default.
    bool IsIdentityParams() const;
    bool IsLocal() const { return _local != 0; }
    bool IsTwoDimensional() const { return _two_dimensional != 0; }

    // Each leaves a component given as kNoValue alone and adds to the old value when relative.
    void SetOrigin(double x, double y, double z, bool relative);
    void SetTranslation(double x, double y, double z, bool relative);
    void SetScale(double s, double sx, double sy, double sz, bool relative);
    void SetRotation(double rx, double ry, double rz, bool relative);
    void SetSkew(const double (&k)[6], bool relative);

    double Param(int index) const { return _params[index]; }
    const MAT4& Matrix() const { return _matrix; }

private:
    void Changed();

    std::array<double, kParamCount> _params{0, 0, 0, 1, 1, 1};
    MAT4 _matrix;
    std::uint8_t _local = 0;
    std::uint8_t _two_dimensional = 0;
};

// The identity shared by nodes without a transform of their own, made on first use.
TFORM* GetSharedIdentity();
// The relative-rotation rule applied to a plain (rx, ry, rz) triple; axis 0 x, 1 y, 2 z.
void AddRotationToAngles(double (&angles)[3], int axis, double v);
// Rotation y first, then x, then z: Ry Rx Rz.
MAT4 EulerMatrix(double rz, double rx, double ry);
// The (rz, rx, ry) of EulerMatrix, in degrees.
void ToEulerAngles(const MAT4& m, double* rz, double* rx, double* ry);

void SerializeFboxPtr(KPTR<FBOX>& slot, CArchive& ar);
void SerializeTformPtr(KPTR<TFORM>& slot, CArchive& ar);

}  // namespace fw::titler
