#pragma once

// The DV filter module: the decoder and encoder filters and their property pages, served by class
// id, and their registration with the filter mapper.

#include "platform/object/module.h"

namespace fw::dvfilter {

const ModuleRecord& DvCodecModule();

HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

}  // namespace fw::dvfilter
