#pragma once

// The AC-3 decoder's module ("Ac3SoundDecoder.ax"): its class table (the decoder filter and its
// status page), registration, and the raw entry to a process-wide decoding core.

#include <cstdint>

#include "filters/ac3/ac3_decode_core.h"
#include "platform/object/module.h"

namespace fw::ac3 {

inline constexpr const char* kModuleFileName = "Ac3SoundDecoder.ax";
inline constexpr DWORD kFilterMerit = 0x800000;
inline constexpr DWORD kAuxiliaryMerit = 0x200000;

const ModuleRecord& Ac3DecoderModule();

HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

// One core command on the module's shared core, serialised between callers. `code` holds the
// version in its low 16 bits and the status in its high 16 bits; `info` is the header command's
// frame information. The request's words must hold the whole frame that its header announces.
struct ExtLinkResult {
    uint32_t code;
    const uint16_t* info;
};
ExtLinkResult ExtLink(uint32_t command, const Ac3CoreRequest* request);

}  // namespace fw::ac3
