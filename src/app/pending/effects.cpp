#include "app/pending/effects.h"

namespace fw::pending {

std::optional<bool> TransitionEngineOnHardware() {
    return std::nullopt;
}

bool ReleaseUnusedEffectInstances() {
    return false;
}

std::optional<bool> TransitionCanReverse(const fw::Asset&) {
    return std::nullopt;
}

}  // namespace fw::pending
