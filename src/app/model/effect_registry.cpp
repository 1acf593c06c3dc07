/*
 * Passes the model's questions about effect types to whichever EffectRegistry is installed, so
 * that the model needs no direct link to the effect manager. The free functions fetch the registry
 * through RegistryForUse, which may have one made, and turn a missing registry into null, false or
 * an empty optional. Callers therefore can't tell "no registry" from a registry that has no
 * answer.
 */
#include "app/model/effect_registry.h"

#include <atomic>

namespace fw {
namespace {

std::atomic<EffectRegistry*> g_registry{nullptr};
std::atomic<EffectRegistryMaker> g_maker{nullptr};

// The registry for a question of the model: the installed one, else the run's one made now.
EffectRegistry* RegistryForUse() {
    // The maker runs only while nothing is installed, and its result is not stored here. The
    // registry it makes has to call SetEffectRegistry, or the next question runs the maker again.
    if (EffectRegistry* registry = g_registry.load())
        return registry;
    const EffectRegistryMaker maker = g_maker.load();
    return maker != nullptr ? maker() : nullptr;
}

}  // namespace

EffectRegistry* GetEffectRegistry() {
    return g_registry.load();
}

void SetEffectRegistry(EffectRegistry* registry) {
    // Stores the bare pointer without taking ownership. After a null is set, the next question
    // falls back to the maker.
    g_registry = registry;
}

void SetEffectRegistryMaker(EffectRegistryMaker maker) {
    g_maker = maker;
}

CCritSec& GetEffectLock() {
    // Built on the first call, so code that runs during static initialisation can use it too.
    static CCritSec lock;
    return lock;
}

EffectType* FindEffectType(const GUID& id) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->FindType(id) : nullptr;
}

EffectType* FindEffectTypeByName(const std::string& name) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr && !name.empty() ? registry->FindTypeByName(name) : nullptr;
}

EffectType* FindAnalysisProducer(const GUID& output) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->FindAnalysisProducer(output) : nullptr;
}

std::optional<EffectTypeFacts> DescribeEffectType(const EffectType& type) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->Describe(type) : std::nullopt;
}

bool EffectTypeHasInstance(const EffectType& type) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr && registry->HasInstance(type);
}

std::optional<std::string> EffectPresetName(const EffectType& type) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->PresetName(type) : std::nullopt;
}

bool ApplyEffectPreset(const EffectType& type, const std::string& preset) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr && registry->ApplyPreset(type, preset);
}

std::optional<EffectParameterInfo> GetEffectParameterInfo(const EffectType& type, int index) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->ParameterInfo(type, index) : std::nullopt;
}

std::optional<COleVariant> GetEffectParameter(const EffectType& type, int index) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->Parameter(type, index) : std::nullopt;
}

std::optional<std::vector<int32_t>> GetEffectInputInfo(const EffectType& type, int pin, int input, int count) {
    EffectRegistry* registry = RegistryForUse();
    return registry != nullptr ? registry->InputInfo(type, pin, input, count) : std::nullopt;
}

bool ReleaseUnusedEffectInstances() {
    // Asks for the installed registry only: a clean-up should not create a registry just to find
    // nothing to release.
    EffectRegistry* registry = GetEffectRegistry();
    if (registry == nullptr)
        return false;
    registry->CollectUnusedInstances();
    return true;
}

}  // namespace fw
