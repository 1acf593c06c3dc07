#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

namespace fw {
class Asset;
class Clip;
class Dib;
class EffectType;
}  // namespace fw

// The transition-effects engine has not arrived yet; until it does it answers "none".
namespace fw::pending {

// Whether the engine runs on its hardware.
std::optional<bool> TransitionEngineOnHardware();

// Whether a transition's effect can run backwards; none while there are no transition effects.
std::optional<bool> TransitionCanReverse(const fw::Asset& transition);

}  // namespace fw::pending



// Transitions have not arrived yet: none can be prepared for a mixer's frame.
namespace fw::pending {

// Prepares the transition of `clip` for frames of that size and pixel aspect; false: there is none.
bool PrepareTransition(Clip& clip, int width, int height, double pixel_aspect);

}  // namespace fw::pending

// The transitions have not arrived yet: a transition clip has nothing to render it, and the video
// mixer passes its frames unchanged.
namespace fw {
class TransitionRenderer;
}  // namespace fw
namespace fw::pending {

// The renderer of a transition asset; none yet.
TransitionRenderer* GetTransitionRenderer(Asset& transition);

}  // namespace fw::pending

// The effect commands have not arrived yet: the photo tool's motion cannot be switched on or off,
// nor its keys changed. Each runs its command (pushed, the focus kept) and answers false while
// there is none.
namespace fw {
class EffectType;
}
namespace fw::pending {

bool ExecuteMotionPanZoomCommand();
bool ExecuteStaticPanZoomCommand(double offset_x, double offset_y, double scale);
bool ExecuteModifyEffectWithParamsCommand(EffectType* type, const VARIANT* values, int32_t count, int32_t track_filter);

}  // namespace fw::pending
