#pragma once

// The K commands and system variables that the geometry kit serves.

namespace fw::titler {

// Gives the colour, box, curve and point commands their handlers and the colour constants and
// @screenbox their routines. Once is enough; later calls do nothing.
void InstallGeometryHandlers();

}  // namespace fw::titler
