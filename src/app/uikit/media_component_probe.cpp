#include "app/foundation/media_component_probe.h"

#include <cstdint>

#include "app/uikit/component_installer.h"

namespace fw {
namespace {

// The entry the check calls with the lowest version it takes; non-zero: present.
int IsComponentInstalled(uint32_t /*minimum_version*/) { return 1; }

const NamedEntry kEntries[] = {
    {ComponentInstaller::kProbeEntry, reinterpret_cast<FARPROC>(&IsComponentInstalled)},
};

const ModuleRecord kModule{ComponentInstaller::kProbeLibrary, {}, kEntries};

}  // namespace

const ModuleRecord& MediaComponentProbeModule() { return kModule; }

}  // namespace fw
