/*
 * Declines each effect command with false and ignores the arguments, so no effect or key changes.
 */
#include "app/pending/effects.h"

#include "common/bitmap/dib.h"

namespace fw::pending {

bool ExecuteMotionPanZoomCommand() { return false; }
bool ExecuteStaticPanZoomCommand(double, double, double) { return false; }
bool ExecuteModifyEffectWithParamsCommand(EffectType*, const VARIANT*, int32_t, int32_t) { return false; }

}  // namespace fw::pending
