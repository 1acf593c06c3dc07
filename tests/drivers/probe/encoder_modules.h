#pragma once

namespace fw::probe {

// The graph runtime, the colour library, the codec module and the encoders' engine and library.
void RegisterEncoderModules();

}  // namespace fw::probe
