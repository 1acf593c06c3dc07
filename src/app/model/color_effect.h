#pragma once

#include <cstdint>

#include "app/foundation/ref_object.h"

namespace fw {

class Dib;

// The colour setting of a clip in older projects: a mode and four adjustments, each neutral at
// 0.5. Current projects hold the same as a colour effect use, which the effect mapper makes from
// it; the class still reads and writes its archive form and can apply itself to a picture of 24 or
// 32 bits (blue, green, red order; a fourth byte is left to the contrast pass alone).
class ColorEffect : public RefObject {
    DECLARE_SERIAL(ColorEffect)
    FW_DECLARE_MEMCLASS()

public:
    enum Mode : int32_t { kNormal = 0, kBlackAndWhite = 1, kSepia = 2, kColourise = 3 };

    ColorEffect() = default;
    ColorEffect(const ColorEffect& other);

    RefObject* Clone() const override;
    void Serialize(CArchive& ar) override;
    bool operator==(const ColorEffect& other) const;

    // Applies the adjustments in place; 1 in every case.
    virtual int Apply(Dib* picture) const;
    void ApplyHsv(Dib* picture) const;
    void ApplyContrast(Dib* picture) const;

    int32_t _mode = kNormal;
    float _hue = 0.5f;  // a shift in modes 0 and 1, the hue itself in mode 3
    float _saturation = 0.5f;
    float _lightness = 0.5f;
    float _contrast = 0.5f;
};

}  // namespace fw
