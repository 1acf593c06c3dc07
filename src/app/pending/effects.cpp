#include "app/pending/effects.h"

#include "common/bitmap/dib.h"

namespace fw::pending {

std::optional<bool> TransitionEngineOnHardware() {
    return std::nullopt;
}

std::optional<bool> TransitionCanReverse(const fw::Asset&) {
    return std::nullopt;
}

}  // namespace fw::pending


namespace fw::pending {

bool PrepareTransition(Clip&, int, int, double) {
    return false;
}

}  // namespace fw::pending

namespace fw::pending {

TransitionRenderer* GetTransitionRenderer(Asset&) {
    return nullptr;
}

}  // namespace fw::pending

namespace fw::pending {

bool ExecuteMotionPanZoomCommand() { return false; }
bool ExecuteStaticPanZoomCommand(double, double, double) { return false; }
bool ExecuteModifyEffectWithParamsCommand(EffectType*, const VARIANT*, int32_t, int32_t) { return false; }

}  // namespace fw::pending
