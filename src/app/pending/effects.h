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
