#pragma once

// A scan-line seed fill over a 32-bit picture's alpha: marks the open region around a seed and
// paints it. A pixel is open while unmarked when its alpha is at most 4, or below 255 with no
// unmarked neighbour inside the picture of lower alpha; opaque pixels are never open.

#include <cstdint>
#include <vector>

#include "titler/model/button_manager.h"

namespace fw::titler {

class AlphaFill {
public:
    explicit AlphaFill(const ButtonPicture& picture);

    // Marks the connected open region around (column, row); nothing when the seed is opaque.
    void Fill(int column, int row, std::uint32_t colour);
    // Paints every marked pixel with the colour (red in the low byte, alpha in the top one).
    void PaintMarked();
    void FillAndPaint(int column, int row, std::uint32_t colour) {
        Fill(column, row, colour);
        PaintMarked();
    }
    bool Marked(int column, int row) const { return _mask[std::size_t(row) * std::size_t(_width) + column] != 0; }

private:
    std::uint8_t Alpha(int x, int y) const { return _picture.Row(y)[4 * x + 3]; }
    bool Open(int x, int y) const;
    void Mark(int x, int y) { _mask[std::size_t(y) * std::size_t(_width) + x] = 1; }

    ButtonPicture _picture;
    int _width, _height;
    std::uint32_t _colour = 0;
    std::vector<std::uint8_t> _mask;
};

// The bounds (from the top left) of the pixels whose alpha is at least `threshold`; empty when
// none.
RECT AlphaBounds(const ButtonPicture& picture, int threshold);

}  // namespace fw::titler
