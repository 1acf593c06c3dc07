#pragma once

// Lists the colour and scaler libraries in the process's modules, as the program does at start, so
// that the filters can bind them.

#include "components/colour/colour_module.h"
#include "components/scaler/scaler_module.h"

namespace fw::video::test {

inline void ListLibraries() {
    RegisterModule(colour::ColourModule());
    RegisterModule(scaler::ScalerModule());
}

}  // namespace fw::video::test
