#pragma once

#include <optional>

// The transition-effects engine has not arrived yet; until it does it answers "none".
namespace fw::pending {

// Whether the engine runs on its hardware.
std::optional<bool> TransitionEngineOnHardware();

}  // namespace fw::pending
