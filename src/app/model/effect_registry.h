#pragma once

// What the movie model and the program's filters need of the effect manager, which lives above
// them: the registered effect types, what their plug-ins tell of them, and the pooled instances.
// The manager installs itself here when it is made; until then every answer is "none".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graph/sync.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

namespace fw {

class Clip;
class Dib;
class EffectType;

// What a registered type tells of itself.
struct EffectTypeFacts {
    GUID id{};
    GUID plugin_class{};
    uint32_t flags = 0;  // bit 0 audio; bits 7 up a listed effect; 0x100 pinned
    std::string name;
    std::string group;
};

struct EffectParameterInfo {
    std::string name;
    std::string group;
    COleVariant fallback;
    uint32_t flags = 0;
    int kind = -1;  // the control the effect tool shows
    COleVariant minimum;
    COleVariant maximum;
    COleVariant step;
};

class EffectRegistry {
public:
    virtual ~EffectRegistry() = default;

    virtual EffectType* FindType(const GUID& id) = 0;
    // The first type of that (translated) name.
    virtual EffectType* FindTypeByName(const std::string&) const { return nullptr; }
    // The registered type that produces an analysis output.
    virtual EffectType* FindAnalysisProducer(const GUID& output) = 0;
    virtual std::optional<EffectTypeFacts> Describe(const EffectType& type) = 0;
    // Questions to the type's shared plug-in instance.
    virtual bool HasInstance(const EffectType& type) = 0;
    virtual std::optional<std::string> PresetName(const EffectType& type) = 0;
    virtual bool ApplyPreset(const EffectType& type, const std::string& preset) = 0;
    virtual std::optional<EffectParameterInfo> ParameterInfo(const EffectType& type, int index) = 0;
    virtual std::optional<COleVariant> Parameter(const EffectType& type, int index) = 0;
    // Input `input` of pin `pin`: `count` values, or none when the plug-in has no such input.
    virtual std::optional<std::vector<int32_t>> InputInfo(const EffectType& type, int pin, int input, int count) = 0;
    // The instances that `owner` (a processing filter's IEffectProcess) took become free.
    virtual void ReleaseOwner(void* owner) = 0;
    // Lets go of the instances of the types that no clip of the movie uses.
    virtual void CollectUnusedInstances() = 0;
};

// The installed registry, or null.
EffectRegistry* GetEffectRegistry();
void SetEffectRegistry(EffectRegistry* registry);
// What makes the run's registry on first use, when none is installed; the effect manager names
// itself here.
using EffectRegistryMaker = EffectRegistry* (*)();
void SetEffectRegistryMaker(EffectRegistryMaker maker);

// The one process-wide lock that serialises effect processing against changes of effect lists,
// the preview effect and live parameter changes.
CCritSec& GetEffectLock();

// The registry's answers, made on first use; "none" while there is no registry.
EffectType* FindEffectType(const GUID& id);
EffectType* FindEffectTypeByName(const std::string& name);
EffectType* FindAnalysisProducer(const GUID& output);
std::optional<EffectTypeFacts> DescribeEffectType(const EffectType& type);
bool EffectTypeHasInstance(const EffectType& type);
std::optional<std::string> EffectPresetName(const EffectType& type);
bool ApplyEffectPreset(const EffectType& type, const std::string& preset);
std::optional<EffectParameterInfo> GetEffectParameterInfo(const EffectType& type, int index);
std::optional<COleVariant> GetEffectParameter(const EffectType& type, int index);
std::optional<std::vector<int32_t>> GetEffectInputInfo(const EffectType& type, int pin, int input, int count);
// False while there is no registry.
bool ReleaseUnusedEffectInstances();

// The still of `clip` drawn through the pan-and-zoom effect at one framing (zoom `scale`, offsets
// `x` and `y` for both its start and its end), `width` x `height` at `bit_count` bits; null when
// the effect is not registered or the still cannot be drawn. The effect manager draws it.
RefPtr<Dib> RenderPanZoomStill(Clip& clip, int width, int height, int bit_count, double scale, double x, double y);

}  // namespace fw
