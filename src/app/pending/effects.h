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

// The effect manager and its registered effect types have not arrived yet: no type is found, and
// a type that is handed over has no plug-in to ask. These answer "none" or "failed".
namespace fw::pending {

EffectType* FindEffectType(const GUID& id);
// The registered type that produces an analysis output.
EffectType* FindAnalysisProducer(const GUID& output);

// What a registered type tells of itself.
struct EffectTypeFacts {
    GUID id{};
    GUID plugin_class{};
    uint32_t flags = 0;  // bit 0 audio; bits 7 up a listed effect; 0x100 pinned
    std::string name;
    std::string group;
};
std::optional<EffectTypeFacts> DescribeEffectType(const EffectType& type);

// The type's shared plug-in instance, asked through the plug-in interface.
bool EffectTypeHasInstance(const EffectType& type);
std::optional<std::string> EffectPresetName(const EffectType& type);
bool ApplyEffectPreset(const EffectType& type, const std::string& preset);
struct EffectParameterInfo {
    std::string name;
    std::string group;
    COleVariant fallback;
    uint32_t flags = 0;
};
std::optional<EffectParameterInfo> GetEffectParameterInfo(const EffectType& type, int index);
std::optional<COleVariant> GetEffectParameter(const EffectType& type, int index);
// Input `input` of pin `pin`: `count` values, or none when the plug-in has no such input.
std::optional<std::vector<int32_t>> GetEffectInputInfo(const EffectType& type, int pin, int input, int count);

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
