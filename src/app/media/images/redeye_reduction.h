#pragma once

namespace fw {

class Dib;

// A rectangle of a picture in fractions of its width (left, width) and height (top, height).
struct FloatRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// Removes red eyes from one rectangle of a still picture through the red-eye correction
// component, which the process creates on first use and keeps. A rectangle reaching past the
// right or bottom edge is clipped there. True when the rectangle was corrected and written back;
// false when the component cannot be created or reports failure, and the picture is unchanged.
// Not for concurrent use: the still-image asset calls it on its own thread.
bool RedeyeReduceImage(Dib* picture, const FloatRect& rect);

// Lets go of the component (at exit, and in tests).
void ReleaseRedeyeComponent();

}  // namespace fw
