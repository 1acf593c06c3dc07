#pragma once

// The title model's solid colour: a shader holding a colour in one of five spaces with an
// opacity (0 transparent to 100 opaque) and the packed 0xAARRGGBB value that the renderer uses
// (premultiplied by the opacity).

#include <cstdint>

#include "titler/model/shader.h"

namespace fw::titler {

enum : std::uint8_t { kSpaceRgb = 1, kSpaceHsv = 2, kSpaceHsl = 3, kSpaceYuv = 4, kSpaceNtsc = 5 };

class KCOLOR : public SHADER {
    DECLARE_SERIAL(KCOLOR)
    KOBJ_DECLARE_REGISTRATION
public:
    KCOLOR();
    // Components in the space's own units (rgb: 0..1 each).
    KCOLOR(int space, double c1, double c2, double c3, double opacity);
    // From a packed premultiplied value.
    explicit KCOLOR(std::uint32_t packed);
    explicit KCOLOR(KCOLOR* other);

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;
    int IsShareable(CDocument*) override { return 1; }
    int IsEqual(KOBJ* other) override;
    // Takes the other colour's whole state.
    int EditInPlace(KOBJ* other) override;

    void SetValues(int space, double c1, double c2, double c3, double opacity);
    void FromPacked(std::uint32_t packed);
    std::uint32_t Packed() const { return _packed; }
    // The colour itself, alpha always 255.
    std::uint32_t ToPacked() const;

    std::uint8_t Space() const { return _space; }
    double C1() const { return _c1; }
    double C2() const { return _c2; }
    double C3() const { return _c3; }
    double Opacity() const { return _opacity; }

private:
    void Pack();

    std::uint32_t _packed = 0xFF000000u;
    double _c1 = 0, _c2 = 0, _c3 = 0, _opacity = 100;
    std::uint8_t _space = kSpaceRgb;
};

void SerializeColorPtr(KPTR<KCOLOR>& slot, CArchive& ar);

}  // namespace fw::titler
