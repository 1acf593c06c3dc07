// The setting for the transition engine's hardware acceleration. Unset, it follows what the engine
// suggests, so it is defined beside the engine rather than with the other preferences.
#include "app/foundation/settings.h"
#include "app/model/transitions/qfx_manager.h"

namespace fw {
namespace {

constexpr char kPreferences[] = "Preferences";

}  // namespace

int32_t Settings::GetQfxAccelerate() {
    QfxManager* engine = GetQfxManager(false);
    const bool hardware = engine && engine->IsHardwareSuggested();
    return GetUserInt(kPreferences, "Qfx acclerate", hardware ? 1 : 0);
}

}  // namespace fw
