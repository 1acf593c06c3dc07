#pragma once

// The demultiplexer's module ("MpegDemuxFilter.ax"): its class table (the filter and its property
// page), its registration in the suite's auxiliary category, and its entry points.

#include "platform/object/module.h"

namespace fw::demux {

inline constexpr const char* kModuleFileName = "MpegDemuxFilter.ax";
inline constexpr DWORD kDemuxMerit = 0x200000;

const ModuleRecord& DemuxModule();

HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

}  // namespace fw::demux
