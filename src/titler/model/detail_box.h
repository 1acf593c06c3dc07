#pragma once

// The box of a node as one detail of its look paints it, where that box stands in the frame,
// and the serial that changes whenever either may have changed. Ramps and textures lay their
// fills on it.

#include <cstdint>

#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class DETAIL;
class DNODE;

class DetailBox {
public:
    enum : int {
        kPlain = 0x01,       // a shadow's box without its displacement
        kToBaseline = 0x02,  // the box ends at the node's baseline
    };

    // False when the node paints nothing of its own (a letter without width, an empty box).
    bool Compute(DNODE* node, DETAIL* detail, int flags = 0);

    DBOX box;                  // in the node's own units: ems for a letter
    MAT4 transform;            // from the node's units to frame units
    std::uint32_t serial = 0;  // the node's geometry serial
};

// How far a shadow detail carries what it paints on the node, in frame units: for a drop shadow
// the move of the box's first corner, for any other kind the longest move of its four corners.
// `drop` tells which. Zero for a detail that is not a shadow or a node without a box.
DPOINT ShadowDisplacement(DNODE* node, DETAIL* detail, bool* drop);

}  // namespace fw::titler
