#pragma once

#include <optional>

#include "platform/object/ref_ptr.h"

namespace fw {
class Asset;
class Clip;
class Dib;
}  // namespace fw

// The transition-effects engine has not arrived yet; until it does it answers "none".
namespace fw::pending {

// Whether the engine runs on its hardware.
std::optional<bool> TransitionEngineOnHardware();


// The effect manager lets go of the effect instances that no clip of the movie uses; false while
// there is no effect manager.
bool ReleaseUnusedEffectInstances();

// Whether a transition's effect can run backwards; none while there are no transition effects.
std::optional<bool> TransitionCanReverse(const fw::Asset& transition);

}  // namespace fw::pending

// The effect manager has not arrived yet: a still cannot be drawn through the pan-and-zoom effect.
namespace fw::pending {

// The still of `clip` drawn with the pan-and-zoom effect, start and end both at (scale, x, y).
RefPtr<Dib> RenderPanZoomStill(Clip& clip, int width, int height, int bit_count, double scale, double x, double y);

}  // namespace fw::pending
