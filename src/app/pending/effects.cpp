#include "app/pending/effects.h"

namespace fw::pending {

std::optional<bool> TransitionEngineOnHardware() {
    return std::nullopt;
}

}  // namespace fw::pending
