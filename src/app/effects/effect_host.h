#pragma once

// What the effect manager needs of the running program: the effect tool for plug-in editors, the
// preview graph, the undoable change of a value that a plug-in's own editor makes, and the store of
// analysis records for the effects that produce or read them. Without windows (in a test) the tool
// and the graph answer "none".

#include "app/effects/effect_manager.h"

namespace fw {

// The effect tool as the host reaches it. The tools install it when the program is loaded; without
// it there is no effect tool.
class EffectToolAccess {
public:
    virtual ~EffectToolAccess() = default;
    // The tool's window, the tool made first when `create` is true; null without one.
    virtual HWND Window(bool create) = 0;
    // The clip the tool edits; null without a tool or a clip.
    virtual Clip* GetClip() = 0;
};

// Null takes it back. The object stays the caller's.
void InstallEffectToolAccess(EffectToolAccess* access);

class AppEffectHost : public EffectHost {
public:
    HWND GetEffectToolWindow() override;
    Clip* GetEffectToolClip() override;
    bool PreviewGraphLacksEffect(Clip* clip, EffectType* type) override;
    void ModifySelectedEffect(EffectType* type, int32_t id, const VARIANT& value) override;
    EffectType* CaptureRequestType() override;
    std::optional<AnalysisData> FindAnalysis(const std::string& path, const GUID& kind, int32_t first, int32_t length,
                                             const std::vector<COleVariant>& params) override;
    bool AnalysisCaptureWanted(const int32_t* values) override;
    void StoreAnalysis(const int32_t* values, int32_t first, int32_t length, const void* data, int32_t size,
                       const std::vector<COleVariant>& params, const std::string& path) override;

private:
    GUID _pending_kind{};
};

// The program's host, which the run's effect manager is made with.
EffectHost* GetAppEffectHost();

}  // namespace fw
