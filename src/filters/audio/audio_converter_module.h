#pragma once

// The audio converter as a loadable module: "AudioConverterLib.dll" with its six entries "MixlaneCreate",
// "MixlaneClose", "MixlaneInit", "MixlaneDeinit", "MixlaneSequence" and "MixlaneGetLast".

#include "platform/object/module.h"

namespace fw::audioconv {

const ModuleRecord& AudioConverterModule();

}  // namespace fw::audioconv
