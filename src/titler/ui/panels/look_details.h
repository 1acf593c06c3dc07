#pragma once

// What the look panels and the look editor share about a look's details.

namespace fw::titler {

class LOOK;

// A look is simple when it has fewer than two faces, edges and shadows and no frame.
bool IsSimpleLook(LOOK* look);
// The direction button (0..7, 45 degrees each) of a shadow angle: the step below it, or the next
// one from 22 degrees past it; 8 comes round to 0.
int DirectionOfAngle(double degrees);

}  // namespace fw::titler
