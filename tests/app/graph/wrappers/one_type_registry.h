/*
 * Gives effect tests a registry with a single type owned by the caller, and a helper that builds a
 * use of a type from plain values. Lookups compare GUIDs, while questions about presets,
 * parameters, inputs and instances get an empty or false answer. The type must outlive the
 * registry, which keeps only a reference to it.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/effects/effect_manager.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"

namespace fw::test {

// A registry that knows one effect type and nothing of plug-ins.
class OneTypeRegistry : public EffectRegistry {
public:
    explicit OneTypeRegistry(EffectType& type) : _type(type) {}
    EffectType* FindType(const GUID& id) override { return id == _type.GetGuid() ? &_type : nullptr; }
    EffectType* FindAnalysisProducer(const GUID&) override { return nullptr; }
    // Echoes the GUID of the type passed in, without checking that it is the registered one.
    std::optional<EffectTypeFacts> Describe(const EffectType& type) override {
        EffectTypeFacts facts;
        facts.id = type.GetGuid();
        facts.flags = 1;
        return facts;
    }
    bool HasInstance(const EffectType&) override { return false; }
    std::optional<std::string> PresetName(const EffectType&) override { return std::nullopt; }
    bool ApplyPreset(const EffectType&, const std::string&) override { return false; }
    std::optional<EffectParameterInfo> ParameterInfo(const EffectType&, int) override { return std::nullopt; }
    std::optional<COleVariant> Parameter(const EffectType&, int) override { return std::nullopt; }
    std::optional<std::vector<int32_t>> InputInfo(const EffectType&, int, int, int) override {
        return std::nullopt;
    }
    void ReleaseOwner(void*) override {}
    void CollectUnusedInstances() override {}

private:
    EffectType& _type;
};

// A use of `type` whose first key frame holds `values`.
inline RefPtr<EffectUse> UseWithValues(EffectType& type, const std::vector<COleVariant>& values) {
    RefPtr<EffectUse> use(new EffectUse(&type));
    // Drops any key frames the new use starts with, so that the one added below is the first and
    // only one.
    use->RemoveAllKeyFrames();
    RefPtr<EffectKeyFrame> key(new EffectKeyFrame);
    // Parameters are added in the order of `values`: {50, 1} puts 50 at index 0 and 1 at index 1.
    for (const COleVariant& value : values) {
        RefPtr<EffectParam> param(new EffectParam);
        param->SetValue(value);
        key->AddParam(param.Get());
    }
    use->AddKeyFrame(key.Get());
    return use;
}

}  // namespace fw::test
