#pragma once

// The output size that a glyph or picture is made for: (0, 0, width, height) in output pixels
// and the display aspect (width over height of the picture as shown) of the frame.

#include <cmath>

namespace fw::titler {

struct SizeBox {
    int width = 0, height = 0;
    double aspect = 0;

    bool IsEmpty() const { return width == 0 || height == 0 || aspect == 0; }
    // Height x aspect / width: the shape of one pixel (1 for square pixels).
    double PixelRatio() const { return width ? height * aspect / width : 1.0; }
    bool operator==(const SizeBox& other) const {
        return width == other.width && height == other.height && std::fabs(aspect - other.aspect) <= 0.000001;
    }
};

// The output frame of the current video standard (the current frame format). Renderers read it
// for their limits (twice the frame) and defaults.
SizeBox OutputFrame();
// Refuses a frame without area: answers false and keeps the current one.
bool SetOutputFrame(const SizeBox& frame);

// Once switched on (the `hires_record` command), glyphs, shells and ramps may exceed twice the
// output frame. There is no way back for the process.
bool HighResolutionRecording();
void SwitchOnHighResolutionRecording();

}  // namespace fw::titler
