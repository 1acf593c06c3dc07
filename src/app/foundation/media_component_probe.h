#pragma once

#include "platform/object/module.h"

namespace fw {

// The probe library that the optional-component check asks whether the media component of the
// music tools is there. On this system the music tools need nothing outside the program, so the
// probe answers that every version asked for is present.
const ModuleRecord& MediaComponentProbeModule();

}  // namespace fw
