#pragma once

// The AC-3 encoder's modules: "Ac3SoundEncoder.ax" with the 5.1 encoder filter, its registration
// and the raw entry to a process-wide encoding core, and the two-channel encoder's own module.

#include <cstdint>

#include "filters/ac3/encoder/ac3_encoder_core.h"
#include "platform/object/module.h"

namespace fw::ac3enc {

inline constexpr const char* kModuleFileName = "Ac3SoundEncoder.ax";
inline constexpr const char* kStereoModuleFileName = "Ac3StereoEncoder.ax";
inline constexpr DWORD kEncoderMerit = 0x200000;

const ModuleRecord& Ac3EncoderModule();
const ModuleRecord& Ac3StereoEncoderModule();

HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

// One command on the module's own core, which no filter shares; callers are serialised.
CoreResult ExtLink(uint32_t command, const CoreParams* params, uint32_t value);

}  // namespace fw::ac3enc
