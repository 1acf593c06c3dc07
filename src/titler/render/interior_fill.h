#pragma once

// The inside of a framed picture as a mask: the transparent region around the centre of a 32-bit
// picture is filled with a colour, climbing into the anti-aliased inner edge as far as the edge's
// alpha keeps falling towards the middle; everything else becomes transparent. Used for button
// highlights and the area a texture fills.

#include <cstdint>
#include <vector>

#include "platform/object/gdi_types.h"

namespace fw { class Dib; }

namespace fw::titler {

class InteriorFill {
public:
    // The picture must be 32 bits; it is filled in place.
    explicit InteriorFill(fw::Dib& picture);

    // `colour` is 0xAABBGGRR (red in the low byte). False when the picture is not 32 bits.
    bool FillFromCentre(std::uint32_t colour);
    // Seeds at (x, y) of the picture.
    bool FillFrom(int x, int y, std::uint32_t colour);

    // Whether the fill reached (x, y) (row 0 at the top).
    bool Marked(int x, int y) const { return _mask[std::size_t(y) * _width + std::size_t(x)] == 255; }

private:
    bool Fillable(int x, int y) const;
    std::uint8_t Alpha(int x, int y) const;
    void SeedFill(int x, int y);
    void BuildResult();

    fw::Dib& _picture;
    RECT _box{0, 0, 0, 0};
    int _width = 0, _height = 0;
    std::uint32_t _colour = 0;
    std::vector<std::uint8_t> _mask;
    std::vector<std::int32_t> _stack;
};

}  // namespace fw::titler
