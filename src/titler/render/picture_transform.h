#pragma once

// Renders a picture through a 2-D affine matrix (row vectors: x' = x m0 + y m4 + m12,
// y' = x m1 + y m5 + m13, in pixel units, pixel centres at +0.5) into a destination buffer,
// sampling the premultiplied source bilinearly; quality 0 takes the nearest pixel. Pixels that
// map outside the source stay as they were. False when the matrix cannot be inverted.

#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class FBUF;

bool RenderThroughMatrix(const FBUF& source, const MAT4& matrix, FBUF& destination, int quality);

}  // namespace fw::titler
