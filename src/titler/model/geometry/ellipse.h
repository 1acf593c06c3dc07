#pragma once

// The title's ellipse layer: a shape whose outline is the ellipse inscribed in its box, hit
// exactly by the distances to its foci.

#include "titler/model/dnode.h"
#include "titler/model/geometry/curve_fitter.h"

namespace fw::titler {

class ELLIPSE : public SHAPE {
    DECLARE_SERIAL(ELLIPSE)
    KOBJ_DECLARE_REGISTRATION
public:
    ELLIPSE();
    ELLIPSE(FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same_priority, std::uint8_t show, std::uint8_t lock,
            KOBJ* button_info);
    ELLIPSE(const ELLIPSE& other) : SHAPE(other) {}

    KOBJ* Duplicate() override { return new ELLIPSE(*this); }
    int IsEqual(KOBJ* other) override;
    // The `ellipse` call that rebuilds the node.
    ACTION* MakeAction() override;
    // The outline polygon of the ellipse in the node's unit box, in 2048 units.
    TracedOutline BuildOutline();
    // Inside (or on) the ellipse; `distance` is from the box's centre.
    bool HitTest(DPOINT point, double* distance) override;
};

// A rectangular shape filling its box.
class RECTANGLE : public SHAPE {
    DECLARE_SERIAL(RECTANGLE)
    KOBJ_DECLARE_REGISTRATION
public:
    RECTANGLE();
    RECTANGLE(FBOX* box, LOOK* look, TFORM* tform, std::uint8_t same_priority, std::uint8_t show, std::uint8_t lock,
              KOBJ* button_info);
    RECTANGLE(const RECTANGLE& other) : SHAPE(other) {}

    KOBJ* Duplicate() override { return new RECTANGLE(*this); }
    int IsEqual(KOBJ* other) override;
    // The `rectangle` call that rebuilds the node.
    ACTION* MakeAction() override;
    // The outline of the unit box, in 2048 units.
    TracedOutline BuildOutline();
    // Inside its box, as it is drawn; `distance` is from the box's centre.
    bool HitTest(DPOINT point, double* distance) override;
};

// Whether `q` lies inside or on the ellipse inscribed in `box` (no transform).
bool InsideEllipse(const DBOX& box, DPOINT q);

// Gives `ellipse`, `rectangle` and `root` and `@root` their handlers.
void InstallEllipseHandler();

}  // namespace fw::titler
