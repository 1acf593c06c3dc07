#pragma once

// The title model's solid colour: a shader holding a colour in one of five spaces with an
// opacity (0 transparent to 100 opaque) and the packed 0xAARRGGBB value that the renderer uses,
// premultiplied by its alpha while colours are kept shaped. Also KBOX, the language's integer
// rectangle in pixels (y down), and the colour and box commands.

#include <cstdint>

#include "titler/model/shader.h"

namespace fw::titler {

enum : std::uint8_t { kSpaceRgb = 1, kSpaceHsv = 2, kSpaceHsl = 3, kSpaceYuv = 4, kSpaceNtsc = 5 };

// The codes of the `component` command.
enum : int {
    kComponentY, kComponentU, kComponentV, kComponentRed, kComponentGreen, kComponentBlue,
    kComponentHue, kComponentSaturation, kComponentValue, kComponentAlpha,
};

// Whether colours below full opacity are kept premultiplied (the `shaped_video` preference,
// on by default).
bool ColorsShaped();
void SetColorsShaped(bool on);

class KCOLOR : public SHADER {
    DECLARE_SERIAL(KCOLOR)
    KOBJ_DECLARE_REGISTRATION
public:
    KCOLOR();
    // Values in the language's units: rgb in percent, hue in degrees with saturation and
    // value in percent, yuv and ntsc as they are (see SetValues).
    KCOLOR(int space, double a, double b, double c, double opacity);
    // From a packed premultiplied value.
    explicit KCOLOR(std::uint32_t packed);
    // A copy, keeping the other's group.
    explicit KCOLOR(KCOLOR* other);

    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int IsShareable(CDocument*) override { return 1; }
    int IsEqual(KOBJ* other) override;
    // Takes the other colour's whole state.
    int EditInPlace(KOBJ* other) override;

    void SetValues(int space, double a, double b, double c, double opacity);
    void FromPacked(std::uint32_t packed);
    std::uint32_t Packed() const { return _packed; }
    // The colour itself, alpha always 255.
    std::uint32_t ToPacked() const;
    // One component as the `component` command answers it; space 0 is the colour's own.
    double Component(int component, int space) const;

    std::uint8_t Space() const { return _space; }
    // Stored units: rgb 0..1, hsv and hsl hue 0..1 (a turn) with the others 0..1, yuv and ntsc
    // as given.
    double C1() const { return _c1; }
    double C2() const { return _c2; }
    double C3() const { return _c3; }
    double Opacity() const { return _opacity; }
    std::uint8_t AlphaByte() const { return std::uint8_t(_packed >> 24); }

private:
    void Pack();

    std::uint32_t _packed = 0xFF000000u;
    double _c1 = 0, _c2 = 0, _c3 = 0, _opacity = 100;
    std::uint8_t _space = kSpaceRgb;
};

void SerializeColorPtr(KPTR<KCOLOR>& slot, CArchive& ar);

// The alpha byte of an opacity: opacity x 2.55 rounded half up.
std::uint8_t AlphaOfOpacity(double opacity);

class KBOX : public KOBJ {
    DECLARE_SERIAL(KBOX)
    KOBJ_DECLARE_REGISTRATION
public:
    KBOX() : KOBJ(&KBOX::registration) {}
    KBOX(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : KOBJ(&KBOX::registration), left(l), top(t), right(r), bottom(b) {}

    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override { return new KBOX(left, top, right, bottom); }
    int IsEqual(KOBJ* other) override;

    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Stores a copy of `object` as the global colour when it is a colour (1), else answers 0.
int SetGlobalColor(KOBJ* object);
KCOLOR* GlobalColor();

}  // namespace fw::titler
