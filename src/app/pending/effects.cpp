#include "app/pending/effects.h"

#include "common/bitmap/dib.h"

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

namespace fw::pending {

RefPtr<Dib> RenderPanZoomStill(Clip&, int, int, int, double, double, double) {
    return nullptr;
}

}  // namespace fw::pending

namespace fw::pending {

EffectType* FindEffectType(const GUID&) {
    return nullptr;
}
EffectType* FindAnalysisProducer(const GUID&) {
    return nullptr;
}
std::optional<EffectTypeFacts> DescribeEffectType(const EffectType&) {
    return std::nullopt;
}
bool EffectTypeHasInstance(const EffectType&) {
    return false;
}
std::optional<std::string> EffectPresetName(const EffectType&) {
    return std::nullopt;
}
bool ApplyEffectPreset(const EffectType&, const std::string&) {
    return false;
}
std::optional<EffectParameterInfo> GetEffectParameterInfo(const EffectType&, int) {
    return std::nullopt;
}
std::optional<COleVariant> GetEffectParameter(const EffectType&, int) {
    return std::nullopt;
}
std::optional<std::vector<int32_t>> GetEffectInputInfo(const EffectType&, int, int, int) {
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
