/*
 * Answers the effect manager's questions from the running program, passing them on to the
 * installed effect tool, the view state, an edit command and the metadata store. Analysis data
 * takes two calls in a fixed order: AnalysisCaptureWanted accepts a kind and remembers it, then
 * StoreAnalysis files the data under that kind. The tool pointer is shared by the whole process
 * and borrowed, so whoever installed it has to take it back before the tool is destroyed.
 */
#include "app/effects/effect_host.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "app/graph/analysis/metadata.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/effect_list.h"
#include "app/model/view_state.h"

namespace fw {
namespace {

// The analysis kind in values 1 to 4 of a pin's description.
GUID KindOf(const int32_t* values) {
    GUID kind{};
    kind.Data1 = uint32_t(values[1]);
    // The third value carries two fields: 0x00020001 gives Data2 = 1 and Data3 = 2.
    kind.Data2 = uint16_t(uint32_t(values[2]) & 0xFFFF);
    kind.Data3 = uint16_t(uint32_t(values[2]) >> 16);
    std::memcpy(kind.Data4, &values[3], 4);
    std::memcpy(kind.Data4 + 4, &values[4], 4);
    return kind;
}

std::atomic<EffectToolAccess*> g_effect_tool{nullptr};

}  // namespace

void InstallEffectToolAccess(EffectToolAccess* access) { g_effect_tool.store(access); }

HWND AppEffectHost::GetEffectToolWindow() {
    // Loaded once, so the null check and the call see the same pointer even if another thread
    // replaces it.
    EffectToolAccess* tool = g_effect_tool.load();
    return tool != nullptr ? tool->Window(true) : nullptr;
}

Clip* AppEffectHost::GetEffectToolClip() {
    EffectToolAccess* tool = g_effect_tool.load();
    return tool != nullptr ? tool->GetClip() : nullptr;
}

bool AppEffectHost::PreviewGraphLacksEffect(Clip* clip, EffectType* type) {
    return GetViewState().PreviewLacksEffect(clip, type);
}

void AppEffectHost::ModifySelectedEffect(EffectType* type, int32_t id, const VARIANT& value) {
    // A plug-in's own editor changes the value at once, with no step on the undo stack.
    ModifyEffectCommand(type, 0, 0, id, value).Execute(false, true);
}

EffectType* AppEffectHost::CaptureRequestType() {
    // With no type named here, the manager's CollectUnusedInstances spares nothing on account of a
    // capture.
    return nullptr;
}

std::optional<EffectHost::AnalysisData> AppEffectHost::FindAnalysis(const std::string& path, const GUID& kind,
                                                                    int32_t first, int32_t length,
                                                                    const std::vector<COleVariant>& params) {
    MetadataRecord* record = GetMetadataManager()->FindOrLoad(path, kind, first, length, &params);
    if (record == nullptr || record->data.empty())
        return std::nullopt;
    // The data pointer leads into the record's own buffer, so it holds good while the record and
    // its bytes stay unchanged.
    return AnalysisData{record->data.data(), int32_t(record->data.size()), record->startFrame, record->frameCount};
}

bool AppEffectHost::AnalysisCaptureWanted(const int32_t* values) {
    MetadataCalculator* calculator = GetMetadataManager()->GetCalculator();
    if (values == nullptr || calculator == nullptr || calculator->IsDone())
        return false;
    const GUID kind = KindOf(values);
    if (!calculator->IsMetadataKind(kind))
        return false;
    // StoreAnalysis ignores its own values argument and takes the kind from here.
    _pending_kind = kind;
    return true;
}

void AppEffectHost::StoreAnalysis(const int32_t*, int32_t first, int32_t length, const void* data, int32_t size,
                                  const std::vector<COleVariant>& params, const std::string& path) {
    if (data == nullptr || size <= 0 || length <= 0)
        return;
    auto record = std::make_unique<MetadataRecord>();
    record->kind = _pending_kind;
    record->startFrame = first;
    record->frameCount = length;
    record->dataSize = size;
    record->sourcePath = path;
    record->params = std::make_unique<std::vector<COleVariant>>(params);
    const auto* bytes = static_cast<const uint8_t*>(data);
    record->data.assign(bytes, bytes + size);
    // The record is given up here, so this function no longer frees it.
    GetMetadataManager()->AddRecord(record.release());
    if (MetadataCalculator* calculator = GetMetadataManager()->GetCalculator())
        calculator->SetDone();
}

EffectHost* GetAppEffectHost() {
    static AppEffectHost host;
    return &host;
}

}  // namespace fw
