#pragma once

#include <optional>

namespace fw {
class Asset;
}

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
