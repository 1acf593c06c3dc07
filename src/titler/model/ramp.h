#pragma once

// A colour ramp: a four-corner gradient with an opacity, a horizontal and vertical scale and an
// optional highlight band, spread over a letter, word, row or the whole page. The ramp is placed
// on the letters it paints as a quad in frame units; the renderer draws it once per output size
// through a fill glyph and paints it through the coverage of those letters.

#include <array>
#include <cstdint>

#include "titler/klang/kobj.h"
#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/shader.h"

namespace fw::titler {

class GLYPH_DESC;

struct RampPoint {
    double x = 0, y = 0;
    bool operator==(const RampPoint&) const = default;
};
// Corners in the order bottom-left, bottom-right, top-right, top-left (y grows upward).
using RampQuad = std::array<RampPoint, 4>;

class RAMP : public SHADER {
    DECLARE_SERIAL(RAMP)
    KOBJ_DECLARE_REGISTRATION
public:
    RAMP();
    // A null top-right takes the top-left colour, a null bottom-right the bottom-left one.
    RAMP(KCOLOR* top_left, KCOLOR* top_right, KCOLOR* bottom_left, KCOLOR* bottom_right, double opacity,
         double vscale, double hscale, bool hilight_enabled, double hilight_hoffset, double hilight_voffset,
         double hilight_direction, double hilight_thickness, KCOLOR* hilight_color, int group);

    void Serialize(CArchive& ar) override;
    ACTION* MakeAction() override;
    KOBJ* Duplicate() override;
    int IsEqual(KOBJ* other) override;
    int IsShareable(CDocument*) override { return 1; }
    int EditInPlace(KOBJ* other) override;

    // The fill glyph descriptor for the renderer's transform (built in the render folder).
    KOBJ* PrepareForRenderer(KOBJ* renderer) override;
    // Places the gradient's quad over the node's group for the detail.
    void ApplyHook(DNODE* node, DETAIL* detail) override;

    // The packed colours of the corners, bottom-left, bottom-right, top-right, top-left.
    std::array<std::uint32_t, 4> CornerColours() const;
    const RampQuad& Quad() const { return _quad; }
    void SetQuad(const RampQuad& quad) { _quad = quad; }
    KPTR<KOBJ>& FillDescriptor() { return _fill; }

    KPTR<KCOLOR> top_left, top_right, bottom_left, bottom_right;
    double opacity = 100, hscale = 100, vscale = 100;
    std::uint8_t hilight_enabled = 0;
    double hilight_hoffset = 0, hilight_voffset = 0, hilight_direction = 45, hilight_thickness = 6;
    KPTR<KCOLOR> hilight_color;

private:
    RampQuad _quad{};
    // The frame box the quad was laid in: a row or page ramp spans it.
    DBOX _placed_frame;
    KPTR<KOBJ> _fill;
};

// Rounds to the nearest multiple of 0.01, halves away from zero.
double RoundHundredth(double value);
// Degrees reduced into [0, 360).
double NormaliseDegrees(double degrees);

// Installs the `ramp` command.
void InstallRampHandler();

}  // namespace fw::titler
